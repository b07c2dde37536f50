#pragma once
// A one-line label ("ui:caption"): the title in the regular style of a font object, with
// inline image tags "[IMG=set#image:colour]", aligned left, centred or right, sizing itself to
// its text. No wrapping and no other mark-up: "[[]" shows one "[" (text escaped with
// CTextWrapper::escapeMarkup), any other bracket is logged and skipped.
#include "Core/CMap.h"
#include "UI/CView.h"

namespace qen {

class CColor;
class CFont;
class CFontObject;
class CImageLayer;

/// See the file comment. Attributes and preparation run on the interface thread; draw runs on
/// the render workers and only reads.
class CCaption : public CView {
 public:
  /// Creator of "ui:caption".
  static CObject* create();
  /// The view's handlers, then "font-name", "text-alignment", "text-color" and "title".
  static void registerHandlers(CObjectHandlers& handlers);
  static CErrorCode _attrFontName(CObject* object, CAttribute& attribute);
  static CErrorCode _attrTextAlignment(CObject* object, CAttribute& attribute);
  static CErrorCode _attrTextColor(CObject* object, CAttribute& attribute);
  static CErrorCode _attrTitle(CObject* object, CAttribute& attribute);

  CCaption() = default;
  ~CCaption() override = default;

  /// The view's step, then colour slot 0 from "text-color".
  CErrorCode initChilds() override;
  /// Fills the colour map (text colour and the image tags' colours); false without a font
  /// or title.
  bool prepareDraw() override;
  /// Draws each glyph and image at its aligned position.
  void draw(CSector& sector) const override;

  /// "font-name": the font object of that name; empty or unknown names fail.
  virtual CErrorCode attrFontName(CAttribute& attribute);
  /// "text-alignment": "right", "center", else left; redraws on a change.
  virtual CErrorCode attrTextAlignment(CAttribute& attribute);
  /// "text-color": colour slot 0, the text colour; redraws.
  virtual CErrorCode attrTextColor(CAttribute& attribute);
  /// "title": a new text is measured and redrawn.
  virtual CErrorCode attrTitle(CAttribute& attribute);
  /// Sets "compact-width" and "compact-height" (interface units) from the title's extent.
  CErrorCode updateCompactSize() override;

  /// The element of the title at position: a glyph's or image's first layer (or null), the
  /// image's colour name (empty for a glyph); position moves to the element's last character.
  /// Malformed tags are logged and skipped up to the next "]".
  void getImageAtPos(const CFont* font, int& position, const CImageLayer*& layer, CString& colorName) const;

  /// The regular font, or null when there is no font object or (logged once) it has none.
  const CFont* getRegularFont() const;
  const CString& getTitle() const noexcept { return title; }
  int getAlignment() const noexcept { return alignment; }

 private:
  CMap<CString, const CColor*> colorMap;
  CFontObject* fontObject = nullptr;
  CString title;
  signed char alignment = -1;
  mutable bool isMissingRegularLogged = false;
};

}  // namespace qen
