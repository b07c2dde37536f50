#pragma once
// The process-wide pool of real-FFT objects: setting up a transform is costly, so objects are
// made once per length and handed out again after their holders give them back. The pool is
// emptied when the module is unloaded.
#include "Core/CHostHeldCount.h"
#include "Core/CPtrKeeper.h"
#include "Core/CSyncObject.h"
#include "UI/Controls/CDSPRealFFT.h"

namespace qen {

/// Scoped holder of one pooled FFT object: it returns the object to the pool when it goes out
/// of scope. Any thread may acquire and return objects.
class CDSPRealFFTKeeper {
 public:
  /// One free list per order 0 .. CDSPRealFFT::MaxOrder.
  static constexpr int OrderCount = CDSPRealFFT::MaxOrder + 1;

  /// Holds nothing.
  CDSPRealFFTKeeper() noexcept = default;
  /// Holds fft (from acquire; null holds nothing) until destruction.
  explicit CDSPRealFFTKeeper(CDSPRealFFT* fft) noexcept : fft(fft) {}
  /// Returns the held object, if any, to the pool of its order.
  ~CDSPRealFFTKeeper();
  CDSPRealFFTKeeper(const CDSPRealFFTKeeper&) = delete;
  CDSPRealFFTKeeper& operator=(const CDSPRealFFTKeeper&) = delete;

  /// An object of the order: the one returned last to the pool, else a new one. Null for an
  /// order outside 0 .. MaxOrder or when the allocator refuses a new object's memory. The
  /// caller hands it to a keeper, which returns it.
  static CDSPRealFFT* acquire(int order) noexcept;

  /// The held object, or null.
  CDSPRealFFT* get() const noexcept { return fft; }
  CDSPRealFFT* operator->() const noexcept { return fft; }

  /// Heads of the free lists, one per order; each owns its chain (linked through next).
  static CPtrKeeper<CDSPRealFFT*> FFTObjects[OrderCount];
  /// Guards every list.
  static CStaticKeptWhileHostHeld<CSyncObject> StateSync;

 private:
  CDSPRealFFT* fft = nullptr;
};

}  // namespace qen
