#pragma once
// The plain number converter ("audio:cvt-real"): the real value is what is shown and typed.
#include "Audio/CAudioParamConverter.h"

namespace qen {

/// Numbers shown with "decimals" digits (0 to 10), linear.
class CAudioParamConverterReal : public CAudioParamConverter {
 public:
  /// Creator of "audio:cvt-real": a converter with the default attributes.
  static CObject* create();

  /// Runs the base step, then reads and checks "decimals".
  CErrorCode init() override;
  /// The typed number, clamped; the minimum when it does not parse.
  double convertStringToReal(const CAudioParamInfo& info, int i, const CString& text, bool* ok) const override;
  /// The mark-up number; 0 when it does not parse.
  double convertStringToRealInit(const CAudioParamInfo& info, int i, const CString& text, bool* ok) const override;
  /// x with decimals digits; in compact lists one decimal below 9.95 in size, else whole.
  CString convertRealToString(const CAudioParamInfo& info, int i, double x, const CAudioParamData* data,
                              int mode) const override;

  /// Digits after the point of read-outs ("decimals").
  int getDecimals() const noexcept { return decimals; }

 private:
  int decimals = 0;
};

}  // namespace qen
