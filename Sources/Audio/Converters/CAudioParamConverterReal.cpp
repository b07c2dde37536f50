// The plain number converter.
#include "Audio/Converters/CAudioParamConverterReal.h"

#include <cmath>

namespace qen {

CObject* CAudioParamConverterReal::create() { return new CAudioParamConverterReal; }

CErrorCode CAudioParamConverterReal::init() {
  // The base step runs first. Its error is wrapped with this converter's name and returned before
  // "decimals" is read.
  if (auto err = CAudioParamConverter::init()) return QEN_ERR(std::move(err), getFullName(), "");
  decimals = getIntAttribute("decimals");
  // Values outside 0 to 10 fail init. The message quotes the attribute's text, not the parsed
  // number.
  if (decimals < 0 || decimals > 10)
    return QEN_ERR({}, getFullName(), "@qenstr_CAudioParamConverterReal_init_InvalidDecimals Invalid decimals %1 specified.",
                   getStringAttribute("decimals"));
  return {};
}

double CAudioParamConverterReal::convertStringToReal(const CAudioParamInfo& info, int i, const CString& text,
                                                     bool* ok) const {
  // The real value is the display value, so the fallback is the minimum itself, and the result is
  // clamped.
  return clampToRange(info, i, parseTyped(text, getMin(info, i), ok));
}

double CAudioParamConverterReal::convertStringToRealInit(const CAudioParamInfo&, int, const CString& text,
                                                         bool* ok) const {
  return parseReal(text, 0.0, ok);
}

CString CAudioParamConverterReal::convertRealToString(const CAudioParamInfo&, int, double x, const CAudioParamData*,
                                                      int mode) const {
  // The size is rounded in tenths and the sign is ignored. 9.94 gives 99 tenths and one decimal,
  // and 12.3 gives 123 tenths and a whole number; -5 is treated like 5.
  if (mode == FormatCompact) return nearest(std::fabs(x) * 10.0) < 100 ? decimalsText(x, 1) : integerText(x);
  // Outside compact lists, "decimals" sets the digits; init keeps it within 0 to 10.
  return decimalsText(x, decimals);
}

}  // namespace qen
