#pragma once
// One forward real FFT of a power-of-two length on 64-bit samples: its tables are made once,
// so a transform costs only the arithmetic. The spectrum display takes such objects from the
// pool of CDSPRealFFTKeeper, which keeps one per length and holder.
#include <cstdint>

#include "Core/CBuffer.h"
#include "Core/CMemoryBlockPoolAllocator.h"
#include "Core/CPtrKeeper.h"

namespace qen {

/// A forward real FFT of size = 2^order samples. The transform is unscaled and writes the
/// packed order the spectrum display reads: element 0 is the real part of bin 0, element 1
/// the real part of bin size/2, then the real and imaginary parts of bins 1 .. size/2 - 1 in
/// pairs (bin k = sum of x[n]·e^(-2πi·k·n/size)). Used by one holder at a time; a transform
/// takes no lock and allocates nothing.
class CDSPRealFFT {
 public:
  /// The largest order an object can have.
  static constexpr int MaxOrder = 30;

  /// A transform of 2^order samples with its tables. Null for an order outside 0..MaxOrder or
  /// when the allocator refuses any of its memory (no half-made object is returned). The
  /// caller owns the object.
  static CDSPRealFFT* create(int order) noexcept;
  /// Frees the tables and deletes the chain of objects that next holds.
  ~CDSPRealFFT();
  CDSPRealFFT(const CDSPRealFFT&) = delete;
  CDSPRealFFT& operator=(const CDSPRealFFT&) = delete;

  /// Transforms the size samples of data in place into the packed order. Order 0 leaves the
  /// sample as it is; order 1 gives the sum and the difference of the two samples.
  void forward(double* data) noexcept { forward(data, data); }
  /// Transforms size samples of source into destination (which may be source itself).
  void forward(const double* source, double* destination) noexcept;

  /// Objects live in the block pool; new gives null when it is exhausted.
  static void* operator new(std::size_t bytes) noexcept { return CMemoryBlockPoolAllocator::allocmem(bytes); }
  static void operator delete(void* p) noexcept { CMemoryBlockPoolAllocator::freemem(p); }

  /// log2 of the length.
  std::int32_t order = 0;
  /// The length, 1 << order.
  std::int32_t size = 1;
  /// 1 / size, for callers that want the transform scaled.
  double scale = 1.0;
  /// The next free object of the same order while this one lies in the pool.
  CPtrKeeper<CDSPRealFFT*> next;

 private:
  explicit CDSPRealFFT(int order) noexcept;
  /// Takes and fills the tables and the work buffer; false when the allocator refuses one.
  bool setUp() noexcept;
  /// The radix-2 passes over the half-length complex sequence in the work buffer.
  void transformHalf() noexcept;
  /// Turns the half-length complex spectrum in the work buffer into the packed real one.
  void splitInto(double* destination) const noexcept;

  /// Twiddle factors as (re, im) pairs: each radix-2 pass's in turn (half-length 2, 4, ...),
  /// then those of the final split, e^(-2πi·k/size) for k = 0 .. size/4.
  CFixedBuffer<double> twiddles;
  /// Bit-reversed index of every point of the half-length complex sequence.
  CFixedBuffer<std::int32_t> bitReversed;
  /// The half-length complex sequence while a transform runs.
  CFixedBuffer<double> work;
  /// Offset in twiddles of the split's factors.
  std::int32_t splitTwiddles = 0;
};

}  // namespace qen
