#pragma once
// How far the audio side has got: the blocks it has begun and finished, so the main thread can
// tell whether a change it made has been processed.
#include <atomic>
#include <cstdint>

namespace qen {

/// Counts the blocks of one instance's audio side. Blocks run one after another on the audio
/// thread, which writes the counts; any thread reads them.
class CAudioBlockCounter {
 public:
  /// A block begins, before it takes the parameter changes waiting for the audio thread.
  void blockStarted() noexcept { started.fetch_add(1); }  // audio thread
  /// That block has been processed whole.
  void blockFinished() noexcept { finished.fetch_add(1); }  // audio thread

  /// A mark of now, taken after a change was handed to the audio side. Any thread.
  std::uint64_t mark() const noexcept { return started.load(); }
  /// True once a block that began after mark was taken has been processed whole: it carried
  /// every change handed over before the mark. Any thread.
  bool processedSince(std::uint64_t mark) const noexcept { return finished.load() > mark; }

 private:
  std::atomic<std::uint64_t> started{0};
  std::atomic<std::uint64_t> finished{0};
};

}  // namespace qen
