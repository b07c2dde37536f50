#pragma once
// A picture whose image is computed ("ui:overlay-gradient"): a strip 32 pixels wide and as
// high as the view (3 to 1024 rows) that the picture tiles. In mask mode it is white with an
// alpha rising from the top to full at mid-height and falling back towards the bottom, drawn in
// the view colour; in colour mode a three-stop gradient of "rgb-color1" to "rgb-color3".
#include "Core/CPtrKeeper.h"
#include "Other/CImageSet.h"
#include "UI/Controls/CPicture.h"

namespace qen {

class CImageLayer;

/// See the file comment. The strip is rebuilt during layout when the height changes by more
/// than one pixel; drawing only reads it.
class CGradient : public CPicture {
 public:
  /// Creator of "ui:overlay-gradient".
  static CObject* create();

  CGradient() = default;
  ~CGradient() override;

  /// Reads "is-rgb-mode" and "rgb-color1" to "rgb-color3" once and installs an empty image.
  CErrorCode init() override;
  /// The gradient draws its own image: an "image-set" changes nothing.
  CErrorCode attrImageSet(CAttribute& attribute) override;
  /// Lays the picture out, then rebuilds the strip for the new height when needed.
  CErrorCode handleViewAreaUpdate(const CRectangle& total, const CRectangle& clip) override;

  /// The generated layer (null before init) and the height it was last built for (0 before).
  const CImageLayer* getGradientLayer() const noexcept { return gradientLayer; }
  int getBuiltHeight() const noexcept { return builtHeight; }

 private:
  // Fills and compiles the strip for height rows; fails only when memory runs out.
  CErrorCode rebuild(int height);

  CImageLayer* gradientLayer = nullptr;
  CPtrKeeper<CImageSet*> gradientImageSet;
  bool isRgbMode = false;
  int builtHeight = 0;
  int rgbColor1 = 0, rgbColor2 = 0, rgbColor3 = 0;
};

}  // namespace qen
