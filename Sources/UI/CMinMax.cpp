/*
 * Keeps a minimum and a maximum and maps normalised positions into them through CValueConverter,
 * using the log flag and power read in init. The limits come either from the "min" and "max"
 * attributes or from child interface parameters that register themselves by name. Every path ends
 * in setLimits, which sends "min-max-update" only when a limit moves by more than 2^-52.
 * Activating or deactivating a registered parameter re-reads the limits at once, and a registered
 * range parameter is used in place of the min and max pair.
 */
#include "UI/CMinMax.h"

#include <cmath>

#include "Core/CValueConverter.h"
#include "UI/CParamBridge.h"
#include "UI/CUIParam.h"

namespace qen {

using C = CMinMax;

namespace {

/// Two values count as equal within 2^-52.
bool sameValue(double a, double b) noexcept { return std::fabs(a - b) <= 0x1p-52; }

}  // namespace

CObject* C::create() { return new CMinMax; }

void C::registerHandlers(CObjectHandlers& handlers) { CObject::registerHandlers(handlers); }

CErrorCode C::init() {
  if (auto err = CObject::init()) return QEN_ERR(std::move(err), getFullName(), "");
  isLog = getBoolAttribute("is-log");
  // A missing or zero power would divide by zero in the power step.
  bool ok = false;
  const double power = getStringAttribute("scale-power").getDouble(0.0, &ok);
  // Example: "2" gives a power of 2, while "0", an empty attribute or text that is no number all
  // give 1.
  scalePower = ok && power != 0.0 && std::isfinite(power) ? power : 1.0;
  return {};
}

CErrorCode C::initChilds() {
  if (auto err = CObject::initChilds()) return QEN_ERR(std::move(err), getFullName(), "");
  // Sent only after CObject::initChilds has succeeded, so it follows the children's
  // initialisation.
  if (auto err = sendEvent("min-max-ready", false)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

void C::registerParam(CUIParam* param) {
  const CString name = param->getName();
  // An unknown name is ignored, and a second parameter with a known name replaces the first one
  // held.
  if (name == "ui-param-min")
    minParam = param;
  else if (name == "ui-param-max")
    maxParam = param;
  else if (name == "ui-param-param-min-max")
    rangeParam = param;
}

void C::setParamActive(CUIParam* param, bool active) {
  if (param == minParam) isMinActive = active;
  if (param == maxParam) isMaxActive = active;
  if (param == rangeParam) isRangeActive = active;
  // A parameter that is none of the three changes no flag and causes no reload; reload errors are
  // only echoed because this path returns nothing.
  if (param != minParam && param != maxParam && param != rangeParam) return;
  if (auto err = updateFromUIParam()) err->echoLines();
}

void C::activateParam(CUIParam* param) { setParamActive(param, true); }

void C::deactivateParam(CUIParam* param) { setParamActive(param, false); }

CErrorCode C::updateParamState(CUIParam*, int, int) {
  if (auto err = updateFromUIParam()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::setLimits(double newMin, double newMax) {
  // Both limits must be unchanged to skip; if only one moved, both are stored and one event is
  // sent.
  if (sameValue(newMin, minValue) && sameValue(newMax, maxValue)) return {};
  minValue = newMin;
  maxValue = newMax;
  if (auto err = sendEvent("min-max-update", false)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::attrMin(CAttribute& attribute) {
  const double value = attribute.getDouble(0.0);
  if (sameValue(value, minValue)) return {};
  if (auto err = setLimits(value, maxValue)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::attrMax(CAttribute& attribute) {
  const double value = attribute.getDouble(0.0);
  if (sameValue(value, maxValue)) return {};
  if (auto err = setLimits(minValue, value)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::updateFromUIParam() {
  double newMin = 0, newMax = 0;
  // The range parameter is used when present: while it is inactive or has no bridge, the limits
  // become 0 and 0 and the min and max parameters are not consulted.
  if (rangeParam) {
    CParamBridge* bridge = rangeParam->getBridge();
    if (isRangeActive && bridge) {
      // Automation positions 0 and 1 of value index 0 give the display values at the two ends of
      // the parameter's range.
      newMin = bridge->convertAutomationToDisplayValue(0.0, 0);
      newMax = bridge->convertAutomationToDisplayValue(1.0, 0);
    }
  } else if (minParam && maxParam) {
    // Both must be active; if either is inactive the limits become 0 and 0.
    if (isMinActive && isMaxActive) {
      newMin = minParam->getDisplayValue(double(minParam->getAutomationValue(0, -1)), 0);
      newMax = maxParam->getDisplayValue(double(maxParam->getAutomationValue(0, -1)), 0);
    }
  } else {
    // With no range parameter and no full pair, nothing changes, so limits set by attribute stay.
    return {};
  }
  if (auto err = setLimits(newMin, newMax)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

double C::getValueAtNormalizedPos(double position) const {
  return CValueConverter::convertAutomationToReal(position, minValue, maxValue, isLog, scalePower);
}

bool C::isActive() const {
  // A parameter not registered does not count as inactive, and the range parameter is not checked
  // here.
  if (minParam && !minParam->checkActiveState()) return false;
  if (maxParam && !maxParam->checkActiveState()) return false;
  return true;
}

}  // namespace qen
