#include "Formats/LV2/CAudioWrapperLV2Ports.h"

#include <cmath>
#include <limits>

#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamConverter.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamSync.h"
#include "Audio/Converters/CAudioParamConverterEnum.h"

namespace qen {

namespace {

const CAudioParamConverter* converterOf(const CAudioExtParam& param) noexcept {
  const CAudioParam* audioParam = param.getParam();
  const CAudioParamInfo* info = audioParam ? audioParam->getInfo() : nullptr;
  return info ? info->getConverter(0) : nullptr;
}

// A name made of letters, digits and underscores, not starting with a digit.
CString symbolOf(const CString& name) {
  CString symbol;
  for (int i = 0; i < name.getLength(); ++i) {
    const auto c = name[i];
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9' && i > 0);
    symbol += plain ? char(c) : '_';
  }
  return symbol.isEmpty() ? CString("param") : symbol;
}

// The number with the fewest significant digits that is still this float, as the float's
// shortest text reads back: a port carrying 1.2 sets 1.2, as a typed "1.2" does in the VST3
// form, not 1.20000005. Worked out in doubles: a whole number divided or multiplied by an exact
// power of ten is rounded once, to the double nearest the decimal.
double decimalValueOf(float value) noexcept {
  const double exact = value;
  if (!std::isfinite(exact) || exact == 0.0) return exact;
  static constexpr double Powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                      1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  constexpr int MaxShift = int(sizeof Powers / sizeof Powers[0]) - 1;
  const int exponent = int(std::floor(std::log10(std::fabs(exact))));
  for (int digits = 1; digits <= 9; ++digits) {
    const int shift = digits - 1 - exponent;  // the decimal places kept
    if (shift > MaxShift || shift < -MaxShift) break;
    const double decimal = shift >= 0 ? std::round(exact * Powers[shift]) / Powers[shift]
                                      : std::round(exact / Powers[-shift]) * Powers[-shift];
    if (float(decimal) == value) return decimal;
  }
  return exact;
}

}  // namespace

bool CAudioWrapperLV2Ports::isBypass(const CAudioExtParam& param) { return param.getExtName() == BypassName; }

double CAudioWrapperLV2Ports::portValueOf(CAudioExtParam& param, double automation) {
  const CAudioParamConverter* converter = converterOf(param);
  if (!converter) return automation;
  if (isBypass(param)) return automation >= 0.5 ? 0.0 : 1.0;
  CAudioParamSync sync(param.getParam(), nullptr);
  return converter->convertAutomationToDisplay(*param.getParam()->getInfo(), 0, automation);
}

double CAudioWrapperLV2Ports::currentPortValue(CAudioExtParam& param) {
  return portValueOf(param, param.getLastAutomationValue());
}

CAudioWrapperLV2Ports::CControlInfo CAudioWrapperLV2Ports::describe(CAudioExtParam& param) {
  CControlInfo info;
  info.symbol = symbolOf(param.getName());
  info.name = param.getExtName();
  info.label = param.getLabel();
  info.isEnable = isBypass(param);
  const CAudioParamConverter* converter = converterOf(param);
  if (info.isEnable) {
    info.symbol = "enabled";
    info.name = "Enabled";
    info.label = CString();
    info.minimum = 0.0;
    info.maximum = 1.0;
    info.defaultValue = portValueOf(param, param.getDefAutomationValue());
    info.isInteger = true;
    return info;
  }
  info.minimum = portValueOf(param, 0.0);
  info.maximum = portValueOf(param, 1.0);
  info.defaultValue = portValueOf(param, param.getDefAutomationValue());
  if (!converter) return info;
  info.isInteger = converter->getIsDiscrete();
  // Hosts draw a logarithmic port's slider evenly in its ratio: true when the middle of the
  // automation range shows the geometric mean of the ends.
  const double middle = portValueOf(param, 0.5);
  if (info.minimum > 0.0 && info.maximum > info.minimum) {
    const double mean = std::sqrt(info.minimum * info.maximum);
    info.isLogarithmic = std::fabs(middle - mean) <= 1e-9 * info.maximum;
  }
  if (dynamic_cast<const CAudioParamConverterEnum*>(converter)) {
    CAudioParamSync sync(param.getParam(), nullptr);
    const CAudioParamInfo& paramInfo = *param.getParam()->getInfo();
    const double first = std::round(CAudioParamConverter::getMin(paramInfo, 0));
    const double last = std::round(CAudioParamConverter::getMax(paramInfo, 0));
    for (double real = first; real <= last; real += 1.0) {
      const double automation = converter->convertRealToAutomation(paramInfo, 0, real);
      CScalePoint point;
      point.value = converter->convertAutomationToDisplay(paramInfo, 0, automation);
      point.label = converter->convertRealToString(paramInfo, 0, real, nullptr, CAudioParamConverter::FormatNormal);
      info.scalePoints.push_back(point);
    }
  }
  return info;
}

CAudioWrapperLV2Ports::CPortConversion CAudioWrapperLV2Ports::conversionOf(CAudioExtParam& param) {
  CPortConversion conversion;
  conversion.isEnable = isBypass(param);
  if (!param.getParam()) return conversion;
  CAudioParamSync sync(param.getParam(), nullptr);
  conversion.info = param.getParam()->getInfo();
  conversion.converter = conversion.info ? conversion.info->getConverter(0) : nullptr;
  return conversion;
}

double CAudioWrapperLV2Ports::automationValueOf(const CPortConversion& conversion,
                                                float portValue) noexcept {  // audio thread
  if (std::isnan(portValue)) return std::numeric_limits<double>::quiet_NaN();
  // An LV2 host enables a plug-in with any value above 0.
  if (conversion.isEnable) return portValue > 0.0f ? 0.0 : 1.0;
  const CAudioParamConverter* converter = conversion.converter;
  if (!converter || !conversion.info) return 0.5;
  const CAudioParamInfo& info = *conversion.info;
  double real = CAudioParamConverter::clampToRange(info, 0, converter->convertDisplayToReal(info, 0, decimalValueOf(portValue)));
  if (converter->getIsDiscrete())
    real = CAudioParamConverter::clampToRange(info, 0, double(CAudioParamConverter::nearest(real)));
  const double automation = converter->convertRealToAutomation(info, 0, real);
  return CAudioParamConverter::clamp(automation, 0.0, 1.0);
}

}  // namespace qen
