#pragma once
// The percent converter ("audio:cvt-percent"): real values are fractions, display values and
// texts percent.
#include "Audio/CAudioParamConverter.h"

namespace qen {

/// Fractions shown and typed as percent, linear.
class CAudioParamConverterPercent : public CAudioParamConverter {
 public:
  /// Creator of "audio:cvt-percent": a converter with the default attributes.
  static CObject* create();

  /// Typed percent as a fraction, clamped; the minimum when the text does not parse.
  double convertStringToReal(const CAudioParamInfo& info, int i, const CString& text, bool* ok) const override;
  /// Mark-up percent as a fraction; 0 when it does not parse.
  double convertStringToRealInit(const CAudioParamInfo& info, int i, const CString& text, bool* ok) const override;
  /// x in percent: one decimal, whole numbers in compact lists.
  CString convertRealToString(const CAudioParamInfo& info, int i, double x, const CAudioParamData* data,
                              int mode) const override;
  /// The real value times 100.
  double convertAutomationToDisplay(const CAudioParamInfo& info, int i, double v) const override;
  /// Percent d as a fraction.
  double convertDisplayToReal(const CAudioParamInfo& info, int i, double d) const override;
};

}  // namespace qen
