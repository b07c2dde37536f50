/*
 * Creates the swatch and, once its children are built, fills an index-to-colour map from the
 * children flagged "is-color"; getColor then only reads that map and gives an empty text for a
 * missing index.
 */
#include "UI/CColorSwatch.h"

namespace qen {

CObject* CColorSwatch::create() { return new CColorSwatch; }

CErrorCode CColorSwatch::initChilds() {
  if (auto err = CObject::initChilds()) return QEN_ERR(std::move(err), getFullName(), "");
  const auto& childs = getChilds();
  for (int i = 0; i < childs.getItemCount(); ++i) {
    const CObject* child = childs[i];
    if (child->getBoolAttribute("is-color")) colors[child->getIntAttribute("index")] = child->getStringAttribute("color");
  }
  return {};
}

CString CColorSwatch::getColor(int index) const {
  auto found = colors.find(index);
  return found == colors.end() ? CString() : found.value();
}

}  // namespace qen
