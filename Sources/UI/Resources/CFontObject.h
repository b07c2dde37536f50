#pragma once
// The mark-up object (tag "font") that owns the fonts of one family, one per style. Each style
// is a child named after it, with "is-font-style" true and the font's own "file".
#include "Core/CErrorCode.h"
#include "Core/CInitArray.h"
#include "Core/CObject.h"
#include "Core/CPtrKeeper.h"
#include "Core/CString.h"
#include "Core/CStructArray.h"
#include "Other/CFont.h"
#include "Core/CFirstUseLoad.h"

namespace qen {

/// Five font slots by style, empty where the family lacks the style (users take the regular
/// font for those). Building the object maps its children to the slots and reads no font; the
/// fonts are read and checked at the first use of any of them, from any thread, then only read.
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

  /// Runs CObject::initChilds and notes, for each child whose "is-font-style" reads true, the
  /// slot of the style its name ends in and its "file", for the first use to load. An unknown
  /// style fails with "Unknown font style '%1'." and stops there; the styles noted before stay.
  CErrorCode initChilds() override;
  /// Has the next use load every noted style's font again, at the interface scale set then;
  /// the fonts held stay until then. Only while nothing draws with the fonts.
  void reloadOnNextUse() noexcept { firstUse.forget(); }

  /// The font of a style slot, or null when the slot is empty or style is not one. The first
  /// use since the styles were noted (or reloadOnNextUse) loads the noted fonts in the
  /// children's order into fresh slots; a font that fails keeps what it read in its slot and
  /// stops the load (later styles stay empty), and the error, carrying the object's full name,
  /// is written to the log once and kept (getLoadError).
  CFont* getFont(int style) const;
  /// The kept failure of the last load, or null.
  const CErrorCodeInfo* getLoadError() const noexcept { return firstUse.getError(); }

 private:
  /// A style's name, its slot and the resource of its font.
  struct CStyleFile {
    CString style;
    int slot = 0;
    CString file;
  };

  CErrorCode loadFonts() const;

  CStructArray<CStyleFile, 8> styleFiles;
  CFirstUseLoad firstUse;
  mutable CInitArray<CPtrKeeper<CFont*>, 32> fonts;
};

}  // namespace qen
