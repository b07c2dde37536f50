#pragma once
// Which threads are inside a call of the host into the plug-in, counted per thread.
#include <thread>

namespace qen {

/// The host's calls into the plug-in that are open, per thread, for the whole process: a host
/// may call from several threads at once (its GUI thread, a control surface's or a display's
/// thread, its processing thread) and hold a lock of its own across any of those calls, so
/// whether a thread may call the host back depends only on that thread's own open calls. A
/// fixed table: no heap, no lock, usable on the audio thread. Any thread.
class CHostCallThreads {
 public:
  /// Threads followed at once; a further thread is counted too, but then every thread counts
  /// as inside a call until it has left.
  static constexpr int MaxThreads = 32;

  /// The calling thread enters a host call (nests).
  static void enter() noexcept;
  /// The calling thread leaves the host call it entered last.
  static void leave() noexcept;
  /// True while a host call is open on the calling thread.
  static bool isInside() noexcept;
  /// True while a host call is open on thread.
  static bool isInside(std::thread::id thread) noexcept;
};

}  // namespace qen
