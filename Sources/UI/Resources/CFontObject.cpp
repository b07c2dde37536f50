/*
 * Maps a font family's style children to five fixed slots, and loads the fonts lazily. initChilds
 * records each style's slot and file and resets the first-use state. getFont then runs loadFonts
 * once through firstUse, and the fonts array is refilled on every load.
 */
#include "UI/Resources/CFontObject.h"

#include <utility>

namespace qen {

CObject* CFontObject::create() { return new CFontObject; }

int CFontObject::getStyleIndex(const CString& style) noexcept {
  // The order matches EStyle, so the index found is the slot: "bold-italic" gives 1,
  // StyleBoldItalic.
  static const char* const Names[StyleCount] = {"bold", "bold-italic", "italic", "regular", "superscript"};
  for (int i = 0; i < StyleCount; ++i)
    if (style == Names[i]) return i;
  return -1;
}

CErrorCode CFontObject::initChilds() {
  if (auto err = CObject::initChilds()) return QEN_ERR(std::move(err), getFullName(), "");
  // Clearing and forgetting lets a repeated initChilds replace the noted styles, and makes the
  // next getFont load them afresh.
  styleFiles.clear();
  firstUse.forget();
  for (int i = 0; i < getChilds().getItemCount(); ++i) {
    const CObject* child = getChilds()[i];
    if (!child->getBoolAttribute("is-font-style")) continue;
    const CString& childName = child->getFullName();
    // The style is the last part of the child's full name, e.g. "fonts.sans.italic" gives
    // "italic".
    const CString style = childName.substr(childName.rfindChar('.') + 1);
    const int slot = getStyleIndex(style);
    if (slot < 0)
      return QEN_ERR({}, getFullName(), "@qenstr_CFontObject_initChilds_UnknownFontStyle Unknown font style '%1'.",
                     style);
    CStyleFile& noted = styleFiles.add();
    noted.style = style;
    noted.slot = slot;
    noted.file = child->getStringAttribute("file");
  }
  return {};
}

CFont* CFontObject::getFont(int style) const {
  if (style < 0 || style >= StyleCount) return nullptr;
  firstUse.ensure([this] { return loadFonts(); });
  return style < fonts.getItemCount() ? fonts[style].get() : nullptr;
}

CErrorCode CFontObject::loadFonts() const {
  // Starting from empty slots drops fonts of an earlier load, so a style no longer noted reads
  // null.
  fonts.clear();
  fonts.setItemCount(StyleCount);
  for (int i = 0; i < styleFiles.getItemCount(); ++i) {
    const CStyleFile& noted = styleFiles[i];
    // The slot comes from the style's name, not the children's order, so a family listing
    // "regular" first still fills slot 3.
    CPtrKeeper<CFont*>& slot = fonts[noted.slot];
    slot = new CFont;
    if (!slot)
      return QEN_ERR({}, getFullName(), "@qenstr_CFontObject_initChilds_OutOfMemory Unable to allocate the font '%1'.",
                     noted.style);
    // A failing font stays in its slot as read, and the styles after it are never loaded.
    if (auto err = slot->loadSet(noted.file)) return QEN_ERR(std::move(err), getFullName(), "");
  }
  return {};
}

}  // namespace qen
