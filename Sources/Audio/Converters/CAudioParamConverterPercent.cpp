// The percent converter.
#include "Audio/Converters/CAudioParamConverterPercent.h"

namespace qen {

CObject* CAudioParamConverterPercent::create() { return new CAudioParamConverterPercent; }

double CAudioParamConverterPercent::convertStringToReal(const CAudioParamInfo& info, int i, const CString& text,
                                                        bool* ok) const {
  // parseTyped gets the minimum, converted to percent, as its fallback, so it is multiplied back
  // by 0.01 below; with a minimum of 0.25 it passes 25. The result is then clamped, so "150" gives
  // 1.5, which is cut to the maximum.
  return clampToRange(info, i, parseTyped(text, getMin(info, i) * 100.0, ok) * 0.01);
}

double CAudioParamConverterPercent::convertStringToRealInit(const CAudioParamInfo&, int, const CString& text,
                                                            bool* ok) const {
  // Mark-up texts use no range and are not clamped: "50" gives 0.5, "250" gives 2.5.
  return parseReal(text, 0.0, ok) * 0.01;
}

CString CAudioParamConverterPercent::convertRealToString(const CAudioParamInfo&, int, double x, const CAudioParamData*,
                                                         int mode) const {
  // Compact lists show whole percent and other texts one decimal, so 0.1234 is 12.34 percent
  // before formatting.
  return mode == FormatCompact ? integerText(x * 100.0) : decimalsText(x * 100.0, 1);
}

double CAudioParamConverterPercent::convertAutomationToDisplay(const CAudioParamInfo& info, int i, double v) const {
  // The automation value goes through the inherited convertAutomationToReal first, so the display
  // follows the base mapping of the range.
  return convertAutomationToReal(info, i, v) * 100.0;
}

double CAudioParamConverterPercent::convertDisplayToReal(const CAudioParamInfo&, int, double d) const { return d * 0.01; }

}  // namespace qen
