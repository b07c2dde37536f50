#pragma once
// When the resource objects read what they hold: not while the shared tree is built (a module a
// host only scans, or only runs audio through, never reads its artwork), but when something
// first asks for it, on whichever thread that is: a view taking its set while an editor is
// built, a caption reaching for its font while it draws.
#include <atomic>

#include "Core/CErrorCode.h"
#include "Core/CSyncObject.h"

namespace qen {

/// Runs a load once, at its first use, and keeps its outcome. Safe from any thread: first users
/// that meet wait for the one that loads; later users read one flag.
class CFirstUseLoad {
 public:
  CFirstUseLoad() noexcept = default;
  CFirstUseLoad(const CFirstUseLoad&) = delete;
  CFirstUseLoad& operator=(const CFirstUseLoad&) = delete;

  /// Runs load (a callable returning CErrorCode) unless it has run since construction or the
  /// last forget. Its failure is written to the log once, here, and kept for getError.
  template <class TLoad>
  void ensure(TLoad&& load) const {
    if (done.load(std::memory_order_acquire)) return;
    CSyncKeeper keeper(lock);
    if (done.load(std::memory_order_relaxed)) return;
    error = load();
    if (error) error->echoLines();
    done.store(true, std::memory_order_release);
  }

  /// True once the load has run (successfully or not).
  bool hasRun() const noexcept { return done.load(std::memory_order_acquire); }
  /// The kept failure of the load that ran, or null.
  const CErrorCodeInfo* getError() const noexcept { return hasRun() ? error.get() : nullptr; }
  /// Makes the next ensure run its load again. Only while no other thread uses the owner.
  void forget() noexcept {
    error.reset();
    done.store(false, std::memory_order_release);
  }

 private:
  mutable std::atomic<bool> done{false};
  mutable CSyncObject lock;
  mutable CErrorCode error;
};

}  // namespace qen
