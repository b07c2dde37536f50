/*
 * Runs the spectrum analysis of wave-file frames in a fixed order: the constructor takes a pooled
 * FFT object, setUp allocates every buffer, then the caller fills blocks and calls feed for each
 * block, and finish once at the end. feed copies frames into per-channel rings until hop new
 * frames have come, then analyse windows each ring oldest frame first, transforms it and folds it
 * into result. All channels share one write position, ringPos, which moves once per copy step.
 */
#include "UI/Controls/CSpectrumWaveAnalysis.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "Other/CWaveFile.h"
#include "UI/Controls/CSineGen.h"
#include "UI/Controls/CSpectrum.h"

namespace qen {

using C = CSpectrumWaveAnalysis;

C::CSpectrumWaveAnalysis(int channels, int fftSize, int hop, bool isMaxHold)
    : channels(channels),
      size(fftSize),
      hop(hop),
      isMaxHold(isMaxHold),
      needed(hop),
      fft(CDSPRealFFTKeeper::acquire(getBitOccupancy(std::uint32_t(fftSize - 1)))) {}

bool C::setUp() {
  for (int c = 0; c < channels; ++c) {
    if (!blocks.add().allocinit(CWaveFile::BlockFrames)) return false;
    CFixedBuffer<double>& ring = rings.add();
    if (!ring.allocate(size)) return false;
    fillArray(ring.getData(), size, 0.0, 1);
  }
  if (!window.allocate(size) || !work.allocate(size) || !result.setValueCount(size / 2 + 1)) return false;
  // The result must start at zero because each frame's spectrum is folded into it, either by
  // maximum or by sum.
  fillArray(result.values.getData(), size / 2 + 1, 0.0, 1);
  // A periodic Hann window whose sum is sqrt(2): offset sqrt(2)/N, from phase -pi/2.
  CSineGen oscillator;
  oscillator.init(2 * M_PI / size, 2 * M_SQRT2 / size, -M_PI / 2);
  for (int k = 0; k < size; ++k) window.getData()[k] = oscillator.next();
  // The FFT object is checked last, so setUp returns false for a refused FFT object as well as for
  // refused memory.
  return fft.get() != nullptr;
}

bool C::feed(int count, bool isEnd) {
  int used = 0;
  while (used < count) {
    // Copying at most needed frames makes a frame complete exactly at each hop. For example, with
    // hop 256, needed 256 and count 1000, frames complete at 256, 512 and 768, and the last 232
    // frames leave needed at 24.
    const int m = std::min(count - used, needed);
    for (int c = 0; c < channels; ++c) copyToRing(blocks[c].getData() + used, m, rings[c].getData());
    // The position moves only after every channel is copied, because copyToRing reads it for each
    // channel.
    ringPos = int((ringPos + (long long)m) % size);
    used += m;
    needed -= m;
    if (needed > 0) continue;
    analyse();
    needed = hop;
    // With isEnd set, feed returns at the first completed frame, and the rest of the block is not
    // used.
    if (isEnd) return true;
  }
  return false;
}

void C::finish() {
  // A maximum stays as it is. With added at zero, nothing was summed and there is nothing to
  // divide.
  if (isMaxHold || added == 0) return;
  for (int i = 0; i < result.getValueCount(); ++i) result.values[i] /= double(added);
}

void C::copyToRing(const double* source, int m, double* ring) const {
  long long pos = ringPos;
  // Of more than N frames only the last N can stay.
  if (m > size) {
    source += m - size;
    pos = (pos + m - size) % size;
    m = size;
  }
  while (m > 0) {
    const int n = int(std::min<long long>(m, size - pos));
    std::memcpy(ring + pos, source, sizeof(double) * std::size_t(n));
    source += n;
    m -= n;
    pos = (pos + n) % size;
  }
}

void C::analyse() {
  const double* w = window.getData();
  double* x = work.getData();
  const int bins = size / 2 + 1;
  for (int c = 0; c < channels; ++c) {
    const double* ring = rings[c].getData();
    // The oldest frame sits at ringPos, so x is filled from ringPos to the end first and then from
    // the start of the ring.
    const int tail = size - ringPos;
    for (int k = 0; k < tail; ++k) x[k] = ring[ringPos + k] * w[k];
    for (int k = tail; k < size; ++k) x[k] = ring[k - tail] * w[k];
    fft->forward(x);
    if (isMaxHold) {
      DSP_specmax(x, result.values.getData(), bins);
    } else {
      DSP_specadd(x, result.values.getData(), bins);
      // added counts one spectrum per channel and frame, and finish divides by that count.
      ++added;
    }
  }
  ++analysed;
}

}  // namespace qen
