// The converter base: attributes and the linear mapping.
#include "Audio/CAudioParamConverter.h"

#include "Audio/CAudioParamInfo.h"

namespace qen {

CErrorCode CAudioParamConverter::initChilds() {
  if (auto err = CObject::initChilds()) return QEN_ERR(std::move(err), getFullName(), "");
  label = getStringAttribute("label");
  isDiscrete = getBoolAttribute("is-discrete");
  return {};
}

double CAudioParamConverter::getMin(const CAudioParamInfo& info, int i) noexcept {
  return i >= 0 && i < info.minValues.getItemCount() ? info.minValues[i] : 0.0;
}

double CAudioParamConverter::getMax(const CAudioParamInfo& info, int i) noexcept {
  return i >= 0 && i < info.maxValues.getItemCount() ? info.maxValues[i] : 1.0;
}

double CAudioParamConverter::convertAutomationToReal(const CAudioParamInfo& info, int i, double v) const {
  const double lo = getMin(info, i);
  return lo + (getMax(info, i) - lo) * v;
}

double CAudioParamConverter::convertRealToAutomation(const CAudioParamInfo& info, int i, double x) const {
  const double lo = getMin(info, i);
  return (x - lo) / (getMax(info, i) - lo);
}

double CAudioParamConverter::convertAutomationToDisplay(const CAudioParamInfo& info, int i, double v) const {
  return convertAutomationToReal(info, i, v);
}

}  // namespace qen
