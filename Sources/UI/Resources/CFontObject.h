#pragma once
// The mark-up object (tag "font") that owns the fonts of one family, one per style. Each style
// is a child named after it, with "is-font-style" true and the font's own "file".
#include "Core/CErrorCode.h"
#include "Core/CInitArray.h"
#include "Core/CObject.h"
#include "Core/CPtrKeeper.h"
#include "Core/CString.h"
#include "Other/CFont.h"

namespace qen {

/// Five font slots by style, empty where the family lacks the style (users take the regular
/// font for those). Filled while the shared tree is built, then only read.
class CFontObject : public CObject {
 public:
  /// The slots, in order.
  enum EStyle { StyleBold, StyleBoldItalic, StyleItalic, StyleRegular, StyleSuperscript, StyleCount };

  /// A new object without fonts; null when memory runs out.
  static CObject* create();
  /// The slot of a style name ("bold", "bold-italic", "italic", "regular", "superscript"), or -1.
  static int getStyleIndex(const CString& style) noexcept;

  /// Frees the fonts.
  ~CFontObject() override = default;

  /// Runs CObject::initChilds, makes the five slots and loads, for each child whose
  /// "is-font-style" reads true, the font of its "file" into the slot of the style its name
  /// ends in. An unknown style fails with "Unknown font style '%1'."; a failed load keeps the
  /// partly loaded font in its slot. Either stops at that child; fonts loaded before stay.
  CErrorCode initChilds() override;
  /// Loads every style's font again, at the interface scale now set (LocalSettings), as
  /// initChilds did. Only while nothing draws with the fonts: the old ones are freed.
  CErrorCode reloadFonts();

  /// The font of a style slot, or null when the slot is empty or style is not one.
  CFont* getFont(int style) const noexcept {
    return style >= 0 && style < fonts.getItemCount() ? fonts[style].get() : nullptr;
  }

 private:
  CInitArray<CPtrKeeper<CFont*>, 32> fonts;
};

}  // namespace qen
