#pragma once
// Colour names by small integer index ("ui:color-swatch"): views that draw in several indexed
// colours (knobs, the control surface, the spectrum) ask it for the name of an index and look
// the name up in their palette.
#include "Core/CMap.h"
#include "Core/CObject.h"

namespace qen {

/// See the file comment. Filled once, from its children, while it is built; read-only after.
class CColorSwatch : public CObject {
 public:
  /// Creator of "ui:color-swatch" (an empty swatch).
  static CObject* create();

  CColorSwatch() = default;
  ~CColorSwatch() override = default;

  /// Builds the children, then maps "index" to "color" of each child whose "is-color" is true
  /// (a later child of the same index wins).
  CErrorCode initChilds() override;

  /// The colour name of an index; empty when the swatch has none.
  CString getColor(int index) const;

 private:
  CMap<int, CString> colors;
};

}  // namespace qen
