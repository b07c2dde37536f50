#pragma once
// The frame engine of the spectrum view's wave-file analysis: frames assembled in per-channel
// rings, a periodic Hann window from a recursive oscillator, a pooled real FFT, and the
// magnitudes folded into one spectrum record by maximum or sum.
#include "Audio/CAudioVizData.h"
#include "Core/CBuffer.h"
#include "Core/CStructArray.h"
#include "UI/Controls/CDSPRealFFTKeeper.h"

namespace qen {

/// One analysis of channels channels with N = fftSize (a power of two, 2 .. 2^30): a frame is
/// analysed every hop frames fed, holding the last N frames of each channel, oldest first (zeros
/// before the first). Allocates only in setUp. Used by one thread; the FFT object comes from
/// the shared pool and goes back to it with the analysis.
class CSpectrumWaveAnalysis {
 public:
  /// Takes an FFT object of the length from the pool (hop at least 1).
  CSpectrumWaveAnalysis(int channels, int fftSize, int hop, bool isMaxHold);

  /// Takes the input blocks, the zeroed rings, the window, the work array and the N/2 + 1
  /// zeroed result values; false when memory or the FFT object was refused.
  bool setUp();
  /// Feeds count frames of the input blocks; true when a frame completed while isEnd is set
  /// (the reading ends there).
  bool feed(int count, bool isEnd);
  /// Divides an average by the spectra added (frames times channels); a maximum stays.
  void finish();

  /// Per channel one block of CWaveFile::BlockFrames frames, which the caller fills.
  CStructArray<CBuffer<double, 48>, 32> blocks;
  /// The folded magnitudes; the caller fills in the record's other fields.
  CAudioVizDataSpectrum result;
  /// Frames analysed so far.
  long long analysed = 0;

 private:
  // Copies m frames into the ring at the write position, wrapping.
  void copyToRing(const double* source, int m, double* ring) const;
  // Windows each channel's ring, transforms it and folds it into the result.
  void analyse();

  const int channels;
  const int size;
  const int hop;
  const bool isMaxHold;
  int needed;
  int ringPos = 0;
  long long added = 0;
  CStructArray<CFixedBuffer<double>, 32> rings;
  CFixedBuffer<double> window;
  CFixedBuffer<double> work;
  // Given back to the pool on every way out.
  CDSPRealFFTKeeper fft;
};

}  // namespace qen
