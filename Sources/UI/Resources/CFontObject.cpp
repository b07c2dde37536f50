#include "UI/Resources/CFontObject.h"

#include <utility>

namespace qen {

CObject* CFontObject::create() { return new CFontObject; }

int CFontObject::getStyleIndex(const CString& style) noexcept {
  static const char* const Names[StyleCount] = {"bold", "bold-italic", "italic", "regular", "superscript"};
  for (int i = 0; i < StyleCount; ++i)
    if (style == Names[i]) return i;
  return -1;
}

CErrorCode CFontObject::initChilds() {
  if (auto err = CObject::initChilds()) return QEN_ERR(std::move(err), getFullName(), "");
  return reloadFonts();
}

CErrorCode CFontObject::reloadFonts() {
  fonts.clear();
  fonts.setItemCount(StyleCount);
  for (int i = 0; i < getChilds().getItemCount(); ++i) {
    const CObject* child = getChilds()[i];
    if (!child->getBoolAttribute("is-font-style")) continue;
    const CString& childName = child->getFullName();
    const CString style = childName.substr(childName.rfindChar('.') + 1);
    const int slot = getStyleIndex(style);
    if (slot < 0)
      return QEN_ERR({}, getFullName(), "@qenstr_CFontObject_initChilds_UnknownFontStyle Unknown font style '%1'.",
                     style);
    fonts[slot] = new CFont;
    if (!fonts[slot])
      return QEN_ERR({}, getFullName(), "@qenstr_CFontObject_initChilds_OutOfMemory Unable to allocate the font '%1'.",
                     style);
    if (auto err = fonts[slot]->loadSet(child->getStringAttribute("file")))
      return QEN_ERR(std::move(err), getFullName(), "");
  }
  return {};
}

}  // namespace qen
