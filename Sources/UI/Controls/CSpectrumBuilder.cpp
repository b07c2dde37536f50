#include "UI/Controls/CSpectrumBuilder.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "UI/Controls/CSineGen.h"
#include "UI/Controls/SpectrumInterpolation.h"

namespace qen {

const double CSpectrumBuilder::SmoothingBandwidth[SmoothingModes] = {
    1.0 / 6, 1.0 / 5, 1.0 / 4, 1.0 / 3, 1.0 / 2, 2.0 / 3, 3.0 / 4, 1.0, 1.5, 2.0, 2.5, 1.0 / 9, 1.0 / 12};
const int CSpectrumBuilder::SmoothingStepsPerOctave[SmoothingModes] = {24, 24, 24, 12, 12, 12, 12,
                                                                        6,  6,  6,  6,  24, 24};

namespace {

constexpr double TwoPi = 6.283185307179586476925286766559;
constexpr double Ln10 = 2.302585092994045684017991454684;
/// Level and magnitude of a smoothing-grid point whose window starts beyond the last bin.
constexpr double EmptyWindowLevel = -200.0;
constexpr double EmptyWindowMagnitude = 1e-10;
/// More smoothing-grid points than any finite frequency range needs.
constexpr double MaxGridPoints = 1 << 24;

/// floor(v) as an index within 0 .. top.
int clampedIndex(double v, int top) noexcept {
  if (!(v > 0.0)) return 0;
  return v >= double(top) ? top : int(v);
}

}  // namespace

struct CSpectrumBuilder::CSource {
  /// The levels in dB and, for means, the magnitudes (count each).
  const double* levels = nullptr;
  const double* magnitudes = nullptr;
  int count = 0;
  /// Position and lower edge of point 0, in indexes into the levels.
  double position = 0.0;
  double edge = 0.0;
  /// Between neighbouring points: a factor (bins) or a difference (smoothing grid).
  double step = 0.0;
  bool stepIsFactor = false;
  /// Points from this position on are not drawn.
  double limit = 0.0;
  /// Storage of the build's own arrays.
  CBuffer<double, 48> levelStorage;
  CBuffer<double, 48> magnitudeStorage;
};

void CSpectrumBuilder::updateSpectrumSum() {
  const int n = std::min(channelActive.getItemCount(), channelSpectra.getItemCount());
  if (!sumSpectrum.get()) sumSpectrum = new CAudioVizDataSpectrum;
  sumSampleRate = 0.0;
  sumBinCount = 0;
  CAudioVizDataSpectrum* sum = sumSpectrum.get();
  if (!sum) return;  // the allocator refused: no sum

  int first = 0;
  while (first < n && !channelActive[first]) ++first;
  bool byMaximum = false;
  if (first < n) {
    const CAudioVizDataSpectrum& channel = channelSpectra[first];
    sum->sampleRate = channel.sampleRate;
    sum->fftSize = channel.fftSize;
    sum->spectrumMode = channel.spectrumMode;
    sum->duration = channel.duration;
    sumSampleRate = channel.sampleRate;
    sumBinCount = channel.getValueCount();
    byMaximum = channel.spectrumMode == 1 || channel.spectrumMode == 3;
  }
  if (sumBinCount == 0 || !sum->setValueCount(sumBinCount)) {
    (void)sum->setValueCount(0);
    sumBinCount = 0;
    return;
  }

  double* out = sum->values.getData();
  int taken = 0;
  for (int i = first; i < n; ++i) {
    if (!channelActive[i]) continue;
    const CAudioVizDataSpectrum& channel = channelSpectra[i];
    // The first active channel sets the bin count and rate the others must match (a rate that
    // is not a number matches nothing, not even itself).
    if (i != first && (channel.getValueCount() != sumBinCount || !(channel.sampleRate == sumSampleRate))) continue;
    const double* in = channel.values.getData();
    if (taken == 0) {
      std::memcpy(out, in, std::size_t(sumBinCount) * sizeof(double));
    } else if (byMaximum) {
      for (int k = 0; k < sumBinCount; ++k) out[k] = std::max(out[k], in[k]);
    } else {
      for (int k = 0; k < sumBinCount; ++k) out[k] += in[k];
    }
    ++taken;
  }
  if (!byMaximum && taken > 1) {
    const double share = 1.0 / taken;
    for (int k = 0; k < sumBinCount; ++k) out[k] *= share;
  }
}

void CSpectrumBuilder::buildSpectrum(bool usePeak, bool mapToPixels) {
  updateSpectrumSum();
  sumInLevels = false;
  const int fftSize = sumSpectrum.get() ? sumSpectrum->fftSize : 0;
  // A sum from another instance or a file may carry a rate that is no number or a length
  // below 1; neither can give a finite curve. The comparisons are written so that a frequency
  // that is no number fails them too.
  if (!std::isfinite(sumSampleRate) || fftSize < 1 || !std::isfinite(maxFreq) || 2 * minFreq > sumSampleRate ||
      !(minFreq > 0.0) || !(minFreq < maxFreq) || pointCount < 2 || sumBinCount < 2) {
    clearPoints();
    return;
  }
  const double ratio = std::exp(std::log(maxFreq / minFreq) / (pointCount - 1));
  const double binsPerHz = (sumBinCount - 1) * 2.0 / sumSampleRate;
  CSource source;
  const bool smoothed = smoothing >= 1 && smoothing <= SmoothingModes;
  if (!updateGridOffsets(ratio) ||
      !(smoothed ? prepareGrid(smoothing, binsPerHz, source) : prepareBins(usePeak, ratio, binsPerHz, source)) ||
      (mapToPixels && std::fabs(maxLevel - minLevel) <= DBL_EPSILON)) {
    clearPoints();
    return;
  }
  writePoints(source, usePeak, mapToPixels);
}

bool CSpectrumBuilder::updateGridOffsets(double ratio) {
  const int fftSize = sumSpectrum->fftSize;
  if (gridOffsets.getCapacity() == pointCount && gridMinFreq == minFreq && gridMaxFreq == maxFreq &&
      gridFftSize == fftSize)
    return true;
  gridOffsets.adopt(nullptr, 0);
  if (!gridOffsets.allocinit(pointCount)) {
    gridMinFreq = -1.0;
    return false;
  }
  gridFftSize = fftSize;
  gridMinFreq = minFreq;
  gridMaxFreq = maxFreq;
  // A 2048-point transform is the reference: longer ones spread the same power over more bins.
  const double lengthOffset = 10.0 * std::log10(fftSize / 2048.0);
  const double firstOctave = std::log2(minFreq / 1000.0);
  const double octavesPerPoint = std::log2(ratio);
  for (int i = 0; i < pointCount; ++i) gridOffsets[i] = slope * (firstOctave + i * octavesPerPoint) + lengthOffset;
  return true;
}

bool CSpectrumBuilder::prepareBins(bool usePeak, double ratio, double binsPerHz, CSource& source) {
  double* values = sumSpectrum->values.getData();
  if (usePeak) {
    // The peak needs no magnitudes: the levels take the sum's place, no array is taken.
    for (int k = 0; k < sumBinCount; ++k) values[k] = CLevelDB::fromMagnitude(values[k]);
    sumInLevels = true;
    source.levels = values;
  } else {
    if (!source.levelStorage.allocinit(sumBinCount)) return false;
    for (int k = 0; k < sumBinCount; ++k) source.levelStorage[k] = CLevelDB::fromMagnitude(values[k]);
    source.levels = source.levelStorage.getData();
    source.magnitudes = values;
  }
  source.count = sumBinCount;
  source.position = minFreq * binsPerHz;
  source.edge = source.position / std::sqrt(ratio);
  source.step = ratio;
  source.stepIsFactor = true;
  source.limit = sumBinCount;
  return true;
}

bool CSpectrumBuilder::prepareGrid(int mode, double binsPerHz, CSource& source) {
  const double stepsPerOctave = SmoothingStepsPerOctave[mode - 1];
  const double windowRatio = std::exp2(1.5 * SmoothingBandwidth[mode - 1]);
  // Logarithm to the base of the grid's step ratio 2^(1/stepsPerOctave).
  auto gridSteps = [stepsPerOctave](double x) { return std::log2(x) * stepsPerOctave; };
  const double low = std::ceil(gridSteps(1000.0 / minFreq)) + 1;
  const double high = std::ceil(gridSteps(maxFreq / 1000.0)) + 2;
  if (!std::isfinite(low) || !std::isfinite(high) || low + high + 1 > MaxGridPoints) return false;
  const int nLow = int(low);
  const int gridCount = nLow + int(high) + 1;
  if (!source.levelStorage.allocinit(gridCount) || !source.magnitudeStorage.allocinit(gridCount)) return false;

  const int bins = sumBinCount;
  const double* values = sumSpectrum->values.getData();
  CBuffer<double, 48> binLevels;  // made when the first narrow window needs them
  for (int j = 0; j < gridCount; ++j) {
    const double centre = 1000.0 * std::exp2((j - nLow) / stepsPerOctave) * binsPerHz;
    const double lo = centre / windowRatio;
    const double hi = 2 * centre - lo;
    const double width = hi - lo;
    const double firstBin = std::ceil(lo);
    double magnitude = EmptyWindowMagnitude;
    if (firstBin < bins) {
      const int first = int(firstBin);
      const int last = std::max(first, clampedIndex(std::floor(hi), bins - 1));
      double weighted = 0.0, weights = 0.0;
      CSineGen weight;
      if (last - first >= 12) {
        // A Hann window over [lo, hi] at the bins it covers.
        weight.init(TwoPi / width, 1.0, TwoPi * (firstBin - lo) / width - TwoPi / 4);
        for (int b = first; b <= last; ++b) {
          const double w = weight.next();
          weighted += w * values[b];
          weights += w;
        }
      } else {
        // Too few bins for the window's shape: twelve sub-samples of the interpolated levels.
        if (binLevels.getCapacity() == 0) {
          if (!binLevels.allocinit(bins)) return false;
          for (int k = 0; k < bins; ++k) binLevels[k] = CLevelDB::fromMagnitude(values[k]);
        }
        weight.init(TwoPi / 12, 1.0, -TwoPi / 4);
        const double dx = width / 12;
        double x = lo;
        for (int k = 0; k <= 12 && x < hi && std::floor(x) < bins; ++k, x += dx) {
          const double w = weight.next();
          weighted += w * std::exp(interpolateLevels(binLevels.getData(), bins, x) * (Ln10 / 20));
          weights += w;
        }
      }
      if (!(weights > 0.0)) {
        weights = 1.0;
        weighted = EmptyWindowMagnitude;
      }
      magnitude = weighted / weights;
      source.levelStorage[j] = CLevelDB::fromMagnitude(magnitude);
    } else {
      source.levelStorage[j] = EmptyWindowLevel;
    }
    source.magnitudeStorage[j] = magnitude;
  }

  source.levels = source.levelStorage.getData();
  source.magnitudes = source.magnitudeStorage.getData();
  source.count = gridCount;
  source.step = gridSteps(maxFreq / minFreq) / (pointCount - 1);
  source.position = nLow - gridSteps(1000.0 / minFreq);
  source.edge = source.position - source.step / 2;
  source.stepIsFactor = false;
  source.limit = nLow - gridSteps(2000.0 / sumSampleRate) + source.step;
  return true;
}

void CSpectrumBuilder::writePoints(const CSource& source, bool usePeak, bool mapToPixels) {
  clearPoints();
  if (!points.allocinit(pointCount)) return;
  const int count = source.count;
  double position = source.position;
  double edge = source.edge;
  for (int i = 0; i < pointCount; ++i) {
    if (!(position < source.limit)) {
      (void)points.increaseCapacity(i);  // shrinking never fails
      return;
    }
    const double nextEdge = source.stepIsFactor ? edge * source.step : source.edge + (i + 1) * source.step;
    const double span = nextEdge - edge;

    double range = 0.0;
    if (span >= 1) {
      const int lo = clampedIndex(std::floor(edge), count - 1);
      const int hi = std::max(lo + 1, clampedIndex(std::floor(nextEdge), count));
      if (usePeak) {
        range = source.levels[lo];
        for (int k = lo + 1; k < hi; ++k) range = std::max(range, source.levels[k]);
      } else {
        double total = 0.0;
        for (int k = lo; k < hi; ++k) total += source.magnitudes[k];
        range = CLevelDB::fromMagnitude(total / (hi - lo));
      }
    }
    const double interpolated = span < 4 ? interpolateLevels(source.levels, count, position) : 0.0;
    double level = range;
    if (span < 1) {
      level = interpolated;
    } else if (span < 4) {
      const double a = (span - 1) / 3;
      level = a * range + (1 - a) * interpolated;
    }

    const double total = level + gridOffsets[i] + gainShift;
    const double y =
        mapToPixels ? topY + (bottomY - topY) * (1 - (total - minLevel) / (maxLevel - minLevel)) : total;
    points[i] = CPoint(originX + i, y);
    position = source.stepIsFactor ? position * source.step : source.position + (i + 1) * source.step;
    edge = nextEdge;
  }
}

void CSpectrumBuilder::getLevelAt(int index, CLevelDB& level) const noexcept {
  if (index < 0 || index >= points.getCapacity()) {
    level.db = NoLevel;
    return;
  }
  level.db = minLevel + (bottomY - points[index].y) / (bottomY - topY) * (maxLevel - minLevel);
}

}  // namespace qen
