#pragma once
// Counters of calls and elapsed clock ticks for up to five measured code sections, printed to
// the log when the executable is unloaded. A development facility: the plug-in measures nothing.
#include <atomic>
#include <cstdint>

namespace qen {

/// Totals of one measured section. Calls may be added from any thread.
class CBenchmarkSlot {
 public:
  constexpr CBenchmarkSlot() noexcept = default;
  /// Writes the totals to the log (nothing when no call was counted).
  ~CBenchmarkSlot();
  CBenchmarkSlot(const CBenchmarkSlot&) = delete;
  CBenchmarkSlot& operator=(const CBenchmarkSlot&) = delete;

  /// Counts one call that took elapsedTicks ticks of the monotonic clock.
  void addCall(std::uint64_t elapsedTicks) noexcept {
    calls.fetch_add(1, std::memory_order_relaxed);
    ticks.fetch_add(elapsedTicks, std::memory_order_relaxed);
  }
  /// Forgets the calls counted so far.
  void clear() noexcept {
    calls.store(0, std::memory_order_relaxed);
    ticks.store(0, std::memory_order_relaxed);
  }
  /// The number of calls counted.
  std::uint64_t getCalls() const noexcept { return calls.load(std::memory_order_relaxed); }
  /// The summed duration of the calls, in ticks.
  std::uint64_t getTicks() const noexcept { return ticks.load(std::memory_order_relaxed); }
  /// Writes "BENCH index: ..." with the totals to the log; nothing when no call was counted.
  void echoTotals(int index) const;

 private:
  std::atomic<std::uint64_t> calls{0};
  std::atomic<std::uint64_t> ticks{0};
};

/// Number of benchmark slots.
inline constexpr int BenchmarkSlotCount = 5;
/// The slots, zero at start-up; at unload they print from the last to the first.
extern CBenchmarkSlot BenchmarkSlots[BenchmarkSlotCount];
/// Ticks per second of the clock the slots count in (the monotonic clock's nanoseconds).
extern const double BenchmarkPerfFrequency;

/// Measures the scope it lives in and adds it as one call to a slot.
class CBenchmarkScope {
 public:
  /// Starts measuring for the slot at index (0 to BenchmarkSlotCount - 1).
  explicit CBenchmarkScope(int index) noexcept;
  /// Adds the elapsed ticks as one call.
  ~CBenchmarkScope();
  CBenchmarkScope(const CBenchmarkScope&) = delete;
  CBenchmarkScope& operator=(const CBenchmarkScope&) = delete;

 private:
  CBenchmarkSlot& slot;
  std::uint64_t start;
};

}  // namespace qen
