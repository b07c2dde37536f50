/*
 * Links a brush-set object's "file" attribute to its load-on-first-use set. The setter only
 * records the resource name, and getBrushSet performs the load, tagging any failure with the
 * object's full name.
 */
#include "UI/Resources/CBrushSetObject.h"

#include <utility>

namespace qen {

CObject* CBrushSetObject::create() { return new CBrushSetObject; }

void CBrushSetObject::registerHandlers(CObjectHandlers& handlers) {
  CObject::registerHandlers(handlers);
  handlers.regAttr("file", &CBrushSetObject::_attrFile);
}

CErrorCode CBrushSetObject::_attrFile(CObject* object, CAttribute& attribute) {
  if (auto err = static_cast<CBrushSetObject*>(object)->attrFile(attribute))
    return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}

CErrorCode CBrushSetObject::attrFile(CAttribute& attribute) {
  brushSet.setFile(*this, attribute);
  return {};
}

CBrushSet* CBrushSetObject::getBrushSet() const {
  // The lambda adds this object's location to a failed load's error before the set logs it once
  // and keeps it.
  return brushSet.get(*this, [this](CErrorCode err) { return QEN_ERR(std::move(err), getFullName(), ""); });
}

}  // namespace qen
