#pragma once
// A host extension of Kadrin's own, which only the tests' CLAP host offers: the clock that the
// editor's main loop reads instead of the monotonic one, so that a test drives the time of the
// main loop's timers and of the holds of edit gestures. Hosts that do not offer it get the
// monotonic clock.

namespace qen {

/// The id under which a host offers a CLAPHostMainClock.
inline constexpr char CLAPHostMainClockId[] = "com.quenvar.kadrin.main-loop-clock";

/// The host's clock for the plug-in's main loop: seconds from any start, never going back, read
/// on the main thread.
struct CLAPHostMainClock {
  double (*now)();
};

}  // namespace qen
