#pragma once
// The frequency converter ("audio:cvt-freq"): real values in hertz on a logarithmic scale,
// texts with a "k" for thousands.
#include "Audio/CAudioParamConverter.h"

namespace qen {

/// Frequencies: typed texts may have a "k" or "K" (thousands) before the unit, as read-outs
/// do above 999.5 Hz (9999.5 Hz in compact lists).
class CAudioParamConverterFreq : public CAudioParamConverterLog {
 public:
  /// Creator of "audio:cvt-freq": a converter with the default attributes.
  static CObject* create();

  /// The typed text in hertz ("2.00k Hz", "1 kHz", "2000"), clamped; the minimum when it does
  /// not parse.
  double convertStringToReal(const CAudioParamInfo& info, int i, const CString& text, bool* ok) const override;
  /// The same unclamped; 0 when it does not parse.
  double convertStringToRealInit(const CAudioParamInfo& info, int i, const CString& text, bool* ok) const override;
  /// convertRealToStringS(x, mode).
  CString convertRealToString(const CAudioParamInfo& info, int i, double x, const CAudioParamData* data,
                              int mode) const override;

  /// The text of a frequency x in hertz in a format mode; usable without a converter object.
  static CString convertRealToStringS(double x, int mode);
};

}  // namespace qen
