#pragma once
// A view filled with a colour its owner assigns directly ("ui:color-fill"); the colour picker
// puts one under its gradient for the current hue.
#include "Other/CColor.h"
#include "UI/CView.h"

namespace qen {

/// See the file comment. The owner assigns the colour on the interface thread, between frames.
class CColorFill : public CView {
 public:
  /// Creator of "ui:color-fill".
  static CObject* create();

  CColorFill() = default;
  ~CColorFill() override = default;

  /// Fills the visible area with the colour's full shade (a disabled view with its disabled
  /// colour). A colour never assigned has no shade table and draws nothing.
  void draw(CSector& sector) const override;

  /// The colour to fill with; the owner assigns it (CColor::assign).
  CColor& getFillColor() noexcept { return color; }

 private:
  CColor color;
};

}  // namespace qen
