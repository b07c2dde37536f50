#pragma once
// The word that moves whenever a window's frame may have work beyond the ticks' own listeners: a
// sector marked dirty, an object queued for layout, update or redraw, a new visualisation
// listener, and any subscription made or withdrawn in a notify server. An update timer group
// lets its ticks pass only while the word has not moved since its last full tick began, so an
// idle tick looks at this one word instead of at each source; after a few such ticks it suspends
// its system timer until the word moves, so an idle editor costs its host no timer call at all.
#include <atomic>
#include <cstdint>

namespace qen {

class CMainLoop;

/// One word for the process: a raise in one interface costs the others one full tick. Any thread
/// but the audio thread (a raise that finds sleeping timers resumes them under a lock).
class CTickWork {
 public:
  static void raise() noexcept {
    Raises.fetch_add(1, std::memory_order_seq_cst);
    if (SleeperCount.load(std::memory_order_seq_cst) != 0) wakeSleepers();
  }
  /// A number that moves on with every raise.
  static std::uint64_t read() noexcept { return Raises.load(std::memory_order_acquire); }

  /// Suspends `timer` of `loop` until the word moves on from `word`, then resumes it (its next
  /// firing one period after the raise). False, and nothing suspended, when the word has moved
  /// already or the loop does not know the timer. Main thread of the loop.
  static bool sleepUntilRaised(CMainLoop& loop, std::uint64_t timer, std::uint64_t word);
  /// Forgets a sleeping timer without resuming it (it is being removed). Main thread.
  static void forgetSleeper(CMainLoop& loop, std::uint64_t timer) noexcept;
  /// True while `timer` of `loop` sleeps until a raise.
  static bool isSleeping(const CMainLoop& loop, std::uint64_t timer) noexcept;

 private:
  // Resumes and forgets every sleeping timer.
  static void wakeSleepers() noexcept;

  static inline std::atomic<std::uint64_t> Raises{0};
  static inline std::atomic<int> SleeperCount{0};
};

}  // namespace qen
