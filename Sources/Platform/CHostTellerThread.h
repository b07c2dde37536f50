#pragma once
// A thread of the plug-in's own that tells a host what it must hear when no run loop of the host
// drives the main loop: outside every call of the host into the plug-in and every lock of ours.
#include <functional>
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

/// One thread at a time for the process, started by a request that finds none and ended as soon
/// as nothing waits; while it runs it keeps the module mapped, whatever the host does with the
/// module meanwhile (a host may unload it while the thread is inside its handler). A host
/// without a run loop of its own (no editor open, a renderer, a host that loads plug-ins off its
/// main thread) may hold a lock of its own across its calls into the plug-in, reading calls too,
/// and take it in its handlers: a call into the host from the plug-in's own thread then waits
/// until the host's call returned, where one made inside it would hang the host. Such a host
/// also may call again late or never: the teller does not wait for it.
class CHostTellerThread {
 public:
  /// Has telling's tell run soon on the teller's thread (once for several requests before it
  /// runs). Any thread but the audio thread (takes a lock and may start the thread).
  static void request(const std::shared_ptr<CHostTelling>& telling);
  /// True on the teller's thread: the host's calls it makes there (reading the values again) are
  /// inside a telling.
  static bool isTellerThread() noexcept;
  /// Waits until every request made before has been told (tests); false when seconds pass
  /// first.
  static bool waitUntilTold(double seconds);
};

}  // namespace qen
