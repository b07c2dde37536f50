// The gain converter.
#include "Audio/Converters/CAudioParamConverterGain.h"

#include <cmath>

namespace qen {

CObject* CAudioParamConverterGain::create() { return new CAudioParamConverterGain; }

CErrorCode CAudioParamConverterGain::init() {
  // The base converter is initialized first, and its failure is passed on with this object's name.
  if (auto err = CAudioParamConverterLog::init()) return QEN_ERR(std::move(err), getFullName(), "");
  decimals = getIntAttribute("decimals");
  // decimals sets the number of decimals for the default format and must lie from 0 to 10. The
  // error reports the attribute's text.
  if (decimals < 0 || decimals > 10)
    return QEN_ERR({}, getFullName(), "@qenstr_CAudioParamConverterGain_init_InvalidDecimals Invalid 'decimals' attribute value %1 specified.",
                   getStringAttribute("decimals"));
  return {};
}

double CAudioParamConverterGain::convertStringToReal(const CAudioParamInfo& info, int i, const CString& text,
                                                     bool* ok) const {
  bool parsed = false;
  // The typed text is a level in decibels, turned into a factor by exp(dB / DecibelsPerNeper) and
  // then clamped; 0 dB gives the factor 1. Text that does not parse gives the minimum with ok
  // false.
  const double decibels = parseTyped(text, 0.0, &parsed);
  if (ok) *ok = parsed;
  if (!parsed) return getMin(info, i);
  return clampToRange(info, i, std::exp(decibels / DecibelsPerNeper));
}

double CAudioParamConverterGain::convertStringToRealInit(const CAudioParamInfo&, int, const CString& text,
                                                         bool* ok) const {
  // Left unclamped. When parseReal gives its 0 dB default, the factor is 1.
  return std::exp(parseReal(text, 0.0, ok) / DecibelsPerNeper);
}

CString CAudioParamConverterGain::convertRealToString(const CAudioParamInfo&, int, double x, const CAudioParamData*,
                                                      int mode) const {
  // No factor of 0 or below has a level in decibels; a rounded infinity would read as a number.
  if (!(x > 0.0)) return "-inf";
  // This is the inverse of the conversion in convertStringToReal: the factor 1 reads as 0 dB.
  const double decibels = DecibelsPerNeper * std::log(x);
  if (mode == FormatPrecise) return decimalsText(decibels, 2);
  // Compact lists show one decimal below 9.95 dB in magnitude and an integer above that. Example:
  // -6.02 reads "-6.0", -12.04 reads "-12".
  if (mode == FormatCompact) return nearest(std::fabs(decibels) * 10.0) < 100 ? decimalsText(decibels, 1) : integerText(decibels);
  return decimalsText(decibels, decimals);
}

double CAudioParamConverterGain::convertAutomationToDisplay(const CAudioParamInfo& info, int i, double v) const {
  // The display value is the decibel level of the real factor that the automation value maps to.
  return DecibelsPerNeper * std::log(convertAutomationToReal(info, i, v));
}

double CAudioParamConverterGain::convertDisplayToReal(const CAudioParamInfo&, int, double d) const {
  // This is the inverse of convertAutomationToDisplay's last step, turning displayed decibels back
  // into a factor.
  return std::exp(d / DecibelsPerNeper);
}

}  // namespace qen
