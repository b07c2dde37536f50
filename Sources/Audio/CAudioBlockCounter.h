#pragma once
// How far the audio side has got: the blocks it has begun and finished, so the main thread can
// tell whether a change it made has been processed, and the times processing stopped.
#include <atomic>
#include <cstdint>

namespace qen {

/// Counts the blocks of one instance's audio side. Blocks run one after another on the audio
/// thread, which writes the counts; any thread reads them.
class CAudioBlockCounter {
 public:
  /// A block begins, before it takes the parameter changes waiting for the audio thread.
  /// The audio thread is the only writer, so a plain store does: a locked read-modify-write
  /// would cost more than the rest of a small idle block's bookkeeping. The lock the block
  /// then takes its changes under orders this store before them.
  void blockStarted() noexcept {  // audio thread
    started.store(started.load(std::memory_order_relaxed) + 1, std::memory_order_release);
  }
  /// That block has been processed whole.
  void blockFinished() noexcept {  // audio thread
    finished.store(finished.load(std::memory_order_relaxed) + 1, std::memory_order_release);
  }
  /// Processing stopped: the blocks that come after it belong to another run. Called by the one
  /// thread that stops processing.
  void processingStopped() noexcept { stops.fetch_add(1, std::memory_order_release); }

  /// A mark of now, taken after a change was handed to the audio side. Any thread.
  std::uint64_t mark() const noexcept { return started.load(); }
  /// True once a block that began after mark was taken has been processed whole: it carried
  /// every change handed over before the mark. Any thread.
  bool processedSince(std::uint64_t mark) const noexcept { return finished.load() > mark; }
  /// The times processing stopped so far. Any thread.
  std::uint64_t stopCount() const noexcept { return stops.load(std::memory_order_acquire); }

 private:
  std::atomic<std::uint64_t> started{0};
  std::atomic<std::uint64_t> finished{0};
  std::atomic<std::uint64_t> stops{0};
};

}  // namespace qen
