/*
 * Loads a palette at once when attrFile is called, and tags a failure with the object's full name.
 */
#include "UI/Resources/CPaletteObject.h"

#include <utility>

#include "UI/Resources/ResourceSetFile.h"

namespace qen {

CErrorCode CPaletteObject::attrFile(CAttribute& attribute) {
  if (auto err = replaceSetFromFile(*this, attribute, palette)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

}  // namespace qen
