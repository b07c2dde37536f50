// The time converter.
#include "Audio/Converters/CAudioParamConverterTime.h"

#include <cmath>

namespace qen {

CObject* CAudioParamConverterTime::create() { return new CAudioParamConverterTime; }

CErrorCode CAudioParamConverterTime::init() {
  if (auto err = CAudioParamConverter::init()) return QEN_ERR(std::move(err), getFullName(), "");
  isLog = getBoolAttribute("is-log");
  scale = getDoubleAttribute("scale");
  isExact = getBoolAttribute("is-exact");
  preciseDecimals = getBoolAttribute("is-precise") ? 1 : 0;
  // The negated test also fails a NaN scale.
  if (!(scale > 0.0))
    return QEN_ERR({}, getFullName(), "@qenstr_CAudioParamConverterTime_init_InvalidScale Invalid scale %1 specified.",
                   decimalsText(scale, 4));
  return {};
}

double CAudioParamConverterTime::convertAutomationToReal(const CAudioParamInfo& info, int i, double v) const {
  const double lo = getMin(info, i), hi = getMax(info, i);
  // This is lo × (hi / lo)^v, so both ends must be above 0. With lo 0.001, hi 1 and v 0.5 it gives
  // about 0.0316.
  if (isLog) return keptInRange(info, i, v, std::exp(std::log(lo) + std::log(hi / lo) * v));
  if (isExact) return keptInRange(info, i, v, lo + (hi - lo) * v);
  // This is a square law, lo + (hi − lo) × v². Over 0 to 1, v 0.5 gives 0.25.
  return keptInRange(info, i, v, lo + v * ((hi - lo) * v));
}

double CAudioParamConverterTime::convertRealToAutomation(const CAudioParamInfo& info, int i, double x) const {
  const double lo = getMin(info, i), hi = getMax(info, i);
  if (isLog) return std::log(x / lo) / std::log(hi / lo);
  if (isExact) return (x - lo) / (hi - lo);
  // The square root undoes the square law: 0.25 over 0 to 1 gives 0.5.
  return std::sqrt(std::fabs((x - lo) / (hi - lo)));
}

double CAudioParamConverterTime::convertAutomationToDisplay(const CAudioParamInfo& info, int i, double v) const {
  return convertAutomationToReal(info, i, v) / scale;
}

double CAudioParamConverterTime::convertDisplayToReal(const CAudioParamInfo&, int, double d) const { return d * scale; }

double CAudioParamConverterTime::convertStringToReal(const CAudioParamInfo& info, int i, const CString& text,
                                                     bool* ok) const {
  // The text is in display units, and the fallback min / scale multiplies back to the minimum.
  // With scale 0.001, "250" gives 0.25 s.
  return clampToRange(info, i, parseTyped(text, getMin(info, i) / scale, ok) * scale);
}

double CAudioParamConverterTime::convertStringToRealInit(const CAudioParamInfo&, int, const CString& text,
                                                         bool* ok) const {
  return parseReal(text, 0.0, ok) * scale;
}

CString CAudioParamConverterTime::convertRealToString(const CAudioParamInfo&, int, double x, const CAudioParamData*,
                                                      int mode) const {
  const double display = x / scale;
  // The display magnitude is rounded to a whole number for the compact cases.
  const long long size = nearest(std::fabs(display));
  if (mode == FormatCompact) {
    if (size < 10) return decimalsText(display, 1);
    if (size < 100) return integerText(display);
    // From 100 display units up, compact lists show thousands marked "*": 1500 shows "1.5*".
    return decimalsText(x * 0.001 / scale, 1) + "*";
  }
  // The digits go by the text, not the value: 9.496 shows "9.50", and "9.50" read back shows
  // "9.50" again rather than "9.5".
  const auto textBelow = [display](double limit, int decimals) {
    const double unit = std::pow(10.0, decimals);
    // The rounded digits are compared, not the value. With 2 decimals, 9.994 gives 999, below
    // 1000, and keeps "9.99". 9.996 gives 1000, so it falls to the one-decimal case.
    return nearest(std::fabs(display) * unit) < nearest(limit * unit);
  };
  // "is-exact" always takes the two-decimal form (three with "is-precise"), whatever the size.
  if (isExact || textBelow(10.0, 2 + preciseDecimals)) return decimalsText(display, 2 + preciseDecimals);
  if (textBelow(100.0, 1 + preciseDecimals)) return decimalsText(display, 1 + preciseDecimals);
  // From 100 up there are no decimals unless "is-precise" adds one.
  return decimalsText(display, preciseDecimals);
}

}  // namespace qen
