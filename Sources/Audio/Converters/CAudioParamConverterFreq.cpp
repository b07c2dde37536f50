// The frequency converter.
#include "Audio/Converters/CAudioParamConverterFreq.h"

namespace qen {

CObject* CAudioParamConverterFreq::create() { return new CAudioParamConverterFreq; }

double CAudioParamConverterFreq::convertStringToReal(const CAudioParamInfo& info, int i, const CString& text,
                                                     bool* ok) const {
  // Text that does not parse falls back to the minimum before clamping.
  return clampToRange(info, i, parseTyped(text, getMin(info, i), ok, true));
}

double CAudioParamConverterFreq::convertStringToRealInit(const CAudioParamInfo&, int, const CString& text,
                                                         bool* ok) const {
  return parseTyped(text, 0.0, ok, true);
}

CString CAudioParamConverterFreq::convertRealToString(const CAudioParamInfo&, int, double x, const CAudioParamData*,
                                                      int mode) const {
  return convertRealToStringS(x, mode);
}

CString CAudioParamConverterFreq::convertRealToStringS(double x, int mode) {
  if (mode == FormatPrecise) return decimalsText(x, 2);
  if (mode == FormatCompact) {
    // Tenths are compared so the threshold matches the rounded read-out. Example: 1234 Hz is 12340
    // tenths and reads "1.2k"; 25000 Hz reads "25k"; 999.96 Hz rounds to 10000 tenths and reads
    // "1.0k".
    const long long tenths = nearest(x * 10.0);
    if (tenths < 10000) return integerText(x);
    if (tenths < 100000) return decimalsText(x * 0.001, 1) + "k";
    return integerText(x * 0.001) + "k";
  }
  // Below 99.95 Hz one decimal is shown, below 999.5 Hz an integer, below 9995 Hz two decimals
  // with k, and otherwise one decimal with k. Examples: 440 gives "440", 2000 gives "2.00k", 12000
  // gives "12.0k".
  if (nearest(x * 10.0) < 1000) return decimalsText(x, 1);
  if (nearest(x) < 1000) return integerText(x);
  if (nearest(0.1 * x) < 1000) return decimalsText(x * 0.001, 2) + "k";
  return decimalsText(x * 0.001, 1) + "k";
}

}  // namespace qen
