#include "UI/CGlobalSettings.h"

#include <cmath>

namespace qen {

CObject* CGlobalSettings::create() { return new CGlobalSettings; }

void CGlobalSettings::registerHandlers(CObjectHandlers& handlers) {
  CObject::registerHandlers(handlers);
  handlers.regAttr("shift-key-precision", &CGlobalSettings::_attrShiftKeyPrecision);
  handlers.regAttr("tablet-mode", &CGlobalSettings::_attrTabletMode);
}

CErrorCode CGlobalSettings::_attrShiftKeyPrecision(CObject* object, CAttribute& attribute) {
  if (auto err = static_cast<CGlobalSettings*>(object)->attrShiftKeyPrecision(attribute))
    return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}

CErrorCode CGlobalSettings::_attrTabletMode(CObject* object, CAttribute& attribute) {
  if (auto err = static_cast<CGlobalSettings*>(object)->attrTabletMode(attribute))
    return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}

CErrorCode CGlobalSettings::attrShiftKeyPrecision(CAttribute& attribute) {
  shiftFactor = 1.0 / std::exp(std::log(1.5) + attribute.getDouble(0) * std::log(20.0 / 3.0));
  return {};
}

CErrorCode CGlobalSettings::attrTabletMode(CAttribute& attribute) {
  isTabletMode = attribute.getBool(false);
  return {};
}

}  // namespace qen
