#pragma once
// A thread of the plug-in's own that tells a host what it must hear when no run loop of the host
// drives the main loop: outside every call of the host into the plug-in and every lock of ours.
#include <memory>

namespace qen {

/// What a teller runs: the flush of one instance's queue of calls into the host. Held by the
/// teller while it runs, so the instance may go meanwhile.
class CHostTelling {
 public:
  virtual ~CHostTelling() = default;
  /// Makes the calls queued so far; on the teller's thread, with no lock of ours held.
  virtual void tell() = 0;
};

/// One thread for the process, started once and asleep while nothing waits. A host without a
/// run loop of its own (no editor open, a renderer, a host that loads plug-ins off its main
/// thread) may hold a lock of its own across its calls into the plug-in, reading calls too, and
/// take it in its handlers: a call into the host from the plug-in's own thread then waits until
/// the host's call returned, where one made inside it would hang the host. Such a host also may
/// call again late or never: the teller does not wait for it.
///
/// Once the thread exists the module stays loaded for the rest of the process (a host's dlclose
/// leaves it mapped and runs none of its static objects' ends), so the thread never returns into
/// unmapped code and never runs the module's teardown; it never ends, and at the process's exit
/// it tells nothing more.
class CHostTellerThread {
 public:
  /// Keeps the module loaded and starts the thread, unless that was done before in this
  /// process; true when the thread runs. Called where a host first may need it (an instance
  /// given a handler), so that a telling later only wakes it: the one call that makes a thread
  /// and asks the loader. Any thread but the audio thread.
  static bool start();
  /// Has telling's tell run soon on the teller's thread (once for several requests before it
  /// runs): queues it and wakes the thread, starting it first if nothing did. Any thread but the
  /// audio thread (takes a lock).
  static void request(const std::shared_ptr<CHostTelling>& telling);
  /// True on the teller's thread: the host's calls it makes there (reading the values again) are
  /// inside a telling.
  static bool isTellerThread() noexcept;
  /// Waits until every request made before has been told (tests); false when seconds pass
  /// first.
  static bool waitUntilTold(double seconds);
};

}  // namespace qen
