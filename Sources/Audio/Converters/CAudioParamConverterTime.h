#pragma once
// The time converter ("audio:cvt-time"): real values in seconds, display values and texts in
// units of "scale" seconds (0.001 shows milliseconds).
#include "Audio/CAudioParamConverter.h"

namespace qen {

/// Times on a square-law scale, or a linear one ("is-exact") or a logarithmic one ("is-log");
/// "scale" (required, above 0) is the display unit in seconds; "is-precise" adds a decimal.
class CAudioParamConverterTime : public CAudioParamConverter {
 public:
  /// Creator of "audio:cvt-time": a converter with the default attributes.
  static CObject* create();

  /// Runs the base step, then reads "is-log", "scale", "is-exact" and "is-precise"; a scale of
  /// 0 or below (also an absent one) fails.
  CErrorCode init() override;
  /// Typed display units as seconds, clamped; the minimum when the text does not parse.
  double convertStringToReal(const CAudioParamInfo& info, int i, const CString& text, bool* ok) const override;
  /// Mark-up display units as seconds; 0 when the text does not parse.
  double convertStringToRealInit(const CAudioParamInfo& info, int i, const CString& text, bool* ok) const override;
  /// x in display units, with two decimals while the text stays below 10, one below 100
  /// ("is-precise": one more); in compact lists large values in thousands, marked "*".
  CString convertRealToString(const CAudioParamInfo& info, int i, double x, const CAudioParamData* data,
                              int mode) const override;
  /// Logarithmic (is-log), linear (is-exact) or square-law mapping of the range.
  double convertAutomationToReal(const CAudioParamInfo& info, int i, double v) const override;
  /// The inverse of convertAutomationToReal; not clamped.
  double convertRealToAutomation(const CAudioParamInfo& info, int i, double x) const override;
  /// The real value in display units.
  double convertAutomationToDisplay(const CAudioParamInfo& info, int i, double v) const override;
  /// d display units in seconds.
  double convertDisplayToReal(const CAudioParamInfo& info, int i, double d) const override;

  /// The display unit in seconds ("scale").
  double getScale() const noexcept { return scale; }

 private:
  bool isLog = false;
  double scale = 1.0;
  bool isExact = false;
  // Extra decimals of read-outs: 0, or 1 with "is-precise".
  int preciseDecimals = 0;
};

}  // namespace qen
