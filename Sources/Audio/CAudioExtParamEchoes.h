#pragma once
// The values of a host-automation parameter that the plug-in told a host which sends every value
// it is told back to the processing side a block or two later (a VST3 host passes the
// controller's edits on to the processor), until each comes back.
#include <atomic>
#include <cmath>
#include <cstdint>

namespace qen {

/// The values told to the host and not yet sent back, oldest first, each with the count of the
/// host's blocks begun when it was told. A host value equal to one of them is the host sending
/// it back: no change of the host's, answered once. A value the host already sent back, or one
/// it was never told, is a change of its own. Changed under the parameter's lock; isEmpty may be
/// read on any thread.
class CAudioExtParamEchoes {
 public:
  /// The most values kept: a host sends each back in its next block.
  static constexpr int MaxValues = 8;
  /// The host's blocks begun after a value was told within which it may still come back; one not
  /// back by then is forgotten, so that a host which sends nothing back has its own change to
  /// that value taken. Counted from the telling, which waits for the main thread's run loop, not
  /// from the change, and by blocks, not by audio, as a host sends back per block at any length.
  static constexpr std::uint64_t WaitBlocks = 16;
  /// How far a value sent back may lie from the one told (a host that keeps it as a float).
  static constexpr double Tolerance = 1e-6;

  /// The host is told value as blocks host blocks have begun.
  void add(double value, std::uint64_t blocks) noexcept {
    int n = count.load(std::memory_order_relaxed);
    if (n == MaxValues) n = drop(1, n);
    values[n] = {value, blocks};
    count.store(n + 1, std::memory_order_relaxed);
  }
  /// Forgets every value: a change of the host's own came after them.
  void clear() noexcept { count.store(0, std::memory_order_relaxed); }
  /// Whether the host value value, arriving as blocks host blocks have begun, sends back a value
  /// the host was told: the oldest such is answered, with those told before it (a host sends
  /// them back in order, or only the last of a block). A value that matches none is a change of
  /// the host's own, which forgets them all.
  bool isEcho(double value, std::uint64_t blocks) noexcept {
    const int n = count.load(std::memory_order_relaxed);
    int first = 0;
    while (first < n && blocks > values[first].blocks + WaitBlocks) ++first;
    int match = first;
    while (match < n && std::fabs(values[match].value - value) > Tolerance) ++match;
    drop(match < n ? match + 1 : n, n);
    return match < n;
  }
  /// True while no value is waited for. Any thread.
  bool isEmpty() const noexcept { return count.load(std::memory_order_relaxed) == 0; }

 private:
  // Forgets the n oldest of the held values; returns the count left.
  int drop(int n, int held) noexcept {
    for (int i = n; i < held; ++i) values[i - n] = values[i];
    count.store(held - n, std::memory_order_relaxed);
    return held - n;
  }

  struct CValue {
    double value;
    std::uint64_t blocks;
  };
  CValue values[MaxValues]{};
  // Written under the parameter's lock; read without it by a host that looks whether a value
  // that is no news may be one sent back.
  std::atomic<int> count{0};
};

}  // namespace qen
