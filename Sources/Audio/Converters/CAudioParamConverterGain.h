#pragma once
// The gain converter ("audio:cvt-gain"): real values are linear amplitude factors on a
// logarithmic scale, display values and texts decibels.
#include "Audio/CAudioParamConverter.h"

namespace qen {

/// Gains: typed texts and read-outs in decibels with "decimals" digits (0 to 10).
class CAudioParamConverterGain : public CAudioParamConverterLog {
 public:
  /// Decibels of a factor: this number times its natural logarithm.
  static constexpr double DecibelsPerNeper = 8.685889638065037;

  /// Creator of "audio:cvt-gain": a converter with the default attributes.
  static CObject* create();

  /// Runs the logarithmic converter's step, then reads and checks "decimals".
  CErrorCode init() override;
  /// Typed decibels as a factor, clamped; the minimum with ok false when they do not parse.
  double convertStringToReal(const CAudioParamInfo& info, int i, const CString& text, bool* ok) const override;
  /// Mark-up decibels as a factor, unclamped; 0 dB (1.0) when they do not parse.
  double convertStringToRealInit(const CAudioParamInfo& info, int i, const CString& text, bool* ok) const override;
  /// The decibels of x; "-inf" for a factor of 0 or below.
  CString convertRealToString(const CAudioParamInfo& info, int i, double x, const CAudioParamData* data,
                              int mode) const override;
  /// The decibels of the real value.
  double convertAutomationToDisplay(const CAudioParamInfo& info, int i, double v) const override;
  /// The factor of d decibels (0 for minus infinity).
  double convertDisplayToReal(const CAudioParamInfo& info, int i, double d) const override;

  /// Digits after the point of read-outs ("decimals").
  int getDecimals() const noexcept { return decimals; }

 private:
  int decimals = 0;
};

}  // namespace qen
