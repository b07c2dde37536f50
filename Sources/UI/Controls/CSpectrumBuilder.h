#pragma once
// Turns the per-channel spectra of one spectrum display into one sum spectrum and that into
// the display curve: one point per pixel column on a logarithmic frequency axis, tilted by a
// slope in dB per octave around 1000 Hz, optionally smoothed over a fraction of an octave, with
// levels mapped onto the display's dB range.
#include <cstdint>

#include "Audio/CAudioVizData.h"
#include "Core/CArray.h"
#include "Core/CBuffer.h"
#include "Core/CPtrKeeper.h"
#include "Core/CRectangle.h"
#include "Core/CStructArray.h"
#include "UI/Controls/CLevelDB.h"

namespace qen {

/// The curve builder of one spectrum curve. Its owner fills the channel records and the
/// display members, calls buildSpectrum and then reads points, sumSpectrum or getLevelAt. A
/// plain class used on the interface thread only; it draws nothing and locks nothing.
class CSpectrumBuilder {
 public:
  /// Number of smoothing modes (1 .. SmoothingModes); 0 means no smoothing.
  static constexpr int SmoothingModes = 13;
  /// Smoothing bandwidth of each mode, in octaves (index mode - 1).
  static const double SmoothingBandwidth[SmoothingModes];
  /// Smoothing-grid steps per octave of each mode (index mode - 1).
  static const int SmoothingStepsPerOctave[SmoothingModes];
  /// What getLevelAt answers outside the curve.
  static constexpr double NoLevel = -400.0;

  /// Every count, number and flag zero; allocates nothing.
  CSpectrumBuilder() noexcept = default;
  ~CSpectrumBuilder() = default;
  CSpectrumBuilder(const CSpectrumBuilder&) = delete;
  CSpectrumBuilder& operator=(const CSpectrumBuilder&) = delete;

  /// Rebuilds sumSpectrum, sumSampleRate and sumBinCount from the active channels: those of
  /// the first active channel's bin count and sample rate, combined by maximum when its mode
  /// is 1 or 3, else by mean. With no usable channel the sum has no values.
  void updateSpectrumSum();
  /// Rebuilds the sum and then points. With usePeak a point covering several bins shows their
  /// highest level, else the level of their mean magnitude; with mapToPixels y is a pixel row
  /// between topY and bottomY, else the level in dB. Unusable input gives an empty curve.
  void buildSpectrum(bool usePeak, bool mapToPixels);
  /// The level at curve point index (its x minus originX), read back from its row after a build
  /// with mapToPixels; NoLevel for an index outside the curve.
  void getLevelAt(int index, CLevelDB& level) const noexcept;
  /// True when the last build replaced sumSpectrum's values by their levels in dB (peak
  /// levels without smoothing); false while they are magnitudes.
  bool sumHoldsLevels() const noexcept { return sumInLevels; }
  /// Number of points of the last curve.
  int getPointCount() const noexcept { return points.getCapacity(); }

  /// One record per channel, filled by the owner.
  CStructArray<CAudioVizDataSpectrum, 32> channelSpectra;
  /// Per channel: its record takes part in the sum.
  CArray<bool, 32> channelActive;
  /// The built curve, one point per column.
  CBuffer<CPoint, 48> points;
  /// Tilt in dB per octave, pivot 1000 Hz. After changing it set gridMinFreq to -1.
  double slope = 0.0;
  /// 0 none, 1 .. SmoothingModes a smoothing mode; any other value builds without smoothing.
  std::int32_t smoothing = 0;
  /// Frequencies of the first and the last curve point, Hz.
  double minFreq = 0.0;
  double maxFreq = 0.0;
  /// Curve points wanted (the display width in pixels).
  std::int32_t pointCount = 0;
  /// dB at the bottom and at the top of the display.
  double minLevel = 0.0;
  double maxLevel = 0.0;
  /// dB added to every level.
  double gainShift = 0.0;
  /// x of the first point; point i has x = originX + i.
  double originX = 0.0;
  /// Rows that show maxLevel and minLevel.
  double topY = 0.0;
  double bottomY = 0.0;
  /// Per curve point: slope term plus transform-length normalisation, dB (kept between builds).
  CBuffer<double, 48> gridOffsets;
  /// The transform length and frequency range gridOffsets were computed for.
  std::int32_t gridFftSize = 0;
  double gridMinFreq = 0.0;
  double gridMaxFreq = 0.0;
  /// Sample rate of the current sum; 0 when there is none.
  double sumSampleRate = 0.0;
  /// Bins of the current sum; 0 when there is none.
  std::int32_t sumBinCount = 0;
  /// The sum record, made on first use.
  CPtrKeeper<CAudioVizDataSpectrum*> sumSpectrum;

 private:
  /// The levels the curve is read from, in bins or smoothing-grid steps, and where the curve's
  /// points fall on them.
  struct CSource;

  /// Fills gridOffsets for the current keys unless they were computed for them; false when
  /// the allocator refused room.
  bool updateGridOffsets(double ratio);
  /// The bin levels, the magnitudes for means and the point positions without smoothing.
  bool prepareBins(bool usePeak, double ratio, double binsPerHz, CSource& source);
  /// The smoothing grid's levels and magnitudes and the point positions on it.
  bool prepareGrid(int mode, double binsPerHz, CSource& source);
  /// Writes the points from the source; stops at its limit.
  void writePoints(const CSource& source, bool usePeak, bool mapToPixels);
  /// Empties the curve.
  void clearPoints() noexcept { points.adopt(nullptr, 0); }

  bool sumInLevels = false;
};

}  // namespace qen
