#pragma once
// The values of a host-automation parameter that the plug-in told a host which sends every value
// it is told back to the processing side a block or two later (a VST3 host passes the
// controller's edits on to the processor), until each comes back.
#include <atomic>
#include <cmath>
#include <cstdint>
#include <ctime>

namespace qen {

/// The values told to the host and not yet sent back, oldest first, each with where the host
/// stood when it was told. A host value equal to one of them is the host sending it back: no
/// change of the host's, answered once. A value the host already sent back, one it was never
/// told, or one it sends after the wait, is a change of its own. Changed under the parameter's
/// lock; isEmpty may be read on any thread.
class CAudioExtParamEchoes {
 public:
  /// Where the host stands, in 8 bytes, so that each parameter's values stay as small as they
  /// were with a count of blocks alone (a host may hold many instances): its run, the count of
  /// its blocks begun with WaitBlocks + 1 added for each time processing stopped (a stop ends
  /// every wait), and the clock (now()) in milliseconds. Both wrap around; only their
  /// differences count, as signed 32-bit numbers: a wait longer than 24 days would be read
  /// wrongly, and every wait ends within a second.
  struct CHostMark {
    std::uint32_t run = 0;
    std::uint32_t milliseconds = 0;

    /// The mark of blocks begun, stops of processing and the clock at seconds.
    static CHostMark of(std::uint64_t blocks, std::uint64_t stops, double seconds) noexcept {
      return {std::uint32_t(blocks + stops * (WaitBlocks + 1)), std::uint32_t(std::int64_t(seconds * 1e3 + 0.5))};
    }
  };

  /// The most values kept: a host sends each back in its next block.
  static constexpr int MaxValues = 8;
  /// A told value is waited for only while the host runs: for the host's blocks begun after its
  /// telling up to WaitBlocks, for WaitSeconds at most, and not across a stop of processing. One
  /// not back by then is forgotten, so that a host which sends nothing back has its own change to
  /// that value taken (an undo, its own control, its lane) once the first of these passed, and
  /// at once after processing stopped. 16 blocks serve a host that sends back in its next block
  /// or two with room for a slow telling (blocks of 64 frames: 23 ms at 44.1 kHz); counted by
  /// blocks, not by audio, as a host sends back per block at any length.
  static constexpr std::uint64_t WaitBlocks = 16;
  /// 0.25 s serve a host that sends back in its next block at up to 8,192 frames (186 ms at
  /// 44.1 kHz, 64 ms left for a late block) or in its next two at up to 4,096. A host that sends
  /// nothing back has its own change taken 0.25 s after the telling at the latest, whatever its
  /// blocks, also where none came since (its transport stopped with processing on). A value sent
  /// back later (blocks longer than that) is taken as the host's own: the instance steps back to
  /// it until the host sends the newer steps back too.
  static constexpr double WaitSeconds = 0.25;
  static constexpr std::int32_t WaitMilliseconds = std::int32_t(WaitSeconds * 1e3);
  /// How far a value sent back may lie from the one told (a host that keeps it as a float).
  static constexpr double Tolerance = 1e-6;

  /// The clock of the waits, in seconds: the monotonic clock at the resolution of the system's
  /// tick (a few milliseconds, ample for waits of a quarter second), or the one a test set. Any
  /// thread, the audio thread too: a read of the vDSO's tick, with no system call and no read of
  /// the time stamp counter (a fifth of the full clock's cost on a virtual machine).
  using Clock = double (*)();
  static double now() noexcept {
    if (Clock clock = TestClock.load(std::memory_order_relaxed)) return clock();
    timespec tick;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &tick);
    return double(tick.tv_sec) + double(tick.tv_nsec) * 1e-9;
  }
  /// Sets the clock of the waits (null: the monotonic clock again). For tests.
  static void setClock(Clock clock) noexcept { TestClock.store(clock, std::memory_order_relaxed); }

  /// The host is told value where it stands at told.
  void add(double value, const CHostMark& told) noexcept {
    int n = count.load(std::memory_order_relaxed);
    if (n == MaxValues) n = drop(1, n);
    values[n] = {value, told};
    count.store(n + 1, std::memory_order_relaxed);
  }
  /// Forgets every value: a change of the host's own came after them.
  void clear() noexcept { count.store(0, std::memory_order_relaxed); }
  /// Whether the host value value, arriving where the host stands at now, sends back a value the
  /// host was told and still waited for: the oldest such is answered, with those told before it
  /// (a host sends them back in order, or only the last of a block). A value that matches none is
  /// a change of the host's own, which forgets them all.
  bool isEcho(double value, const CHostMark& now) noexcept {
    const int n = count.load(std::memory_order_relaxed);
    int first = 0;
    while (first < n && isOver(values[first].told, now)) ++first;
    int match = first;
    while (match < n && std::fabs(values[match].value - value) > Tolerance) ++match;
    drop(match < n ? match + 1 : n, n);
    return match < n;
  }
  /// True while no value is waited for. Any thread.
  bool isEmpty() const noexcept { return count.load(std::memory_order_relaxed) == 0; }

 private:
  // Whether the wait for a value told at told is over where the host stands at now. The values
  // are held in the order told, so those whose wait is over come first.
  static bool isOver(const CHostMark& told, const CHostMark& now) noexcept {
    return std::int32_t(now.run - told.run) > std::int32_t(WaitBlocks) ||
           std::int32_t(now.milliseconds - told.milliseconds) > WaitMilliseconds;
  }
  // Forgets the n oldest of the held values; returns the count left.
  int drop(int n, int held) noexcept {
    for (int i = n; i < held; ++i) values[i - n] = values[i];
    count.store(held - n, std::memory_order_relaxed);
    return held - n;
  }

  struct CValue {
    double value;
    CHostMark told;
  };
  CValue values[MaxValues]{};
  // Written under the parameter's lock; read without it by a host that looks whether a value
  // that is no news may be one sent back.
  std::atomic<int> count{0};
  static inline std::atomic<Clock> TestClock{nullptr};
};

}  // namespace qen
