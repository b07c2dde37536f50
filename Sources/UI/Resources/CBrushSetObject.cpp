#include "UI/Resources/CBrushSetObject.h"

#include <utility>

#include "UI/Resources/ResourceSetFile.h"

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
  if (auto err = replaceSetFromFile(*this, attribute, brushSet)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

}  // namespace qen
