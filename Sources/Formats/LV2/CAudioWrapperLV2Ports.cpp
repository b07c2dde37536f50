#include "Formats/LV2/CAudioWrapperLV2Ports.h"

#include <cmath>
#include <cstdio>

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

double CAudioWrapperLV2Ports::automationValueOf(CAudioExtParam& param, bool isEnable, float portValue) noexcept {
  if (isEnable) return portValue > 0.5f ? 0.0 : 1.0;
  // The shortest text that reads back as the port's float, parsed by the converter as a typed
  // value: a short text lives in the string's own buffer, so nothing comes from the heap.
  char text[32];
  std::snprintf(text, sizeof text, "%.7g", double(portValue));
  return param.getAutomationValueFromString(CString(text));
}

}  // namespace qen
