#pragma once
// A soft circular light laid over what is already drawn ("ui:spotlight-base"): each pixel of
// the view's area moves towards the light colour by a weight that falls off smoothly with its
// distance from a centre. Centre, offsets and radius are texts in percent or logical pixels,
// worked out again at every layout.
#include "UI/CView.h"

namespace qen {

class CColor;

/// See the file comment. init and the layout run on the interface thread; draw runs on the
/// render workers for several sectors at once and only reads the fields the layout settled.
class CSpotlightBase : public CView {
 public:
  /// Weight of a full light: blending works in fractions of 32768.
  static constexpr int FullWeight = 32768;

  /// Creator of "ui:spotlight-base".
  static CObject* create();

  CSpotlightBase() = default;
  ~CSpotlightBase() override = default;

  /// Reads "brightness", the light colour "color" (static palette, else dynamic palette) and
  /// "use-window-size-center".
  CErrorCode init() override;
  /// Works out centre and radius from "center-x", "center-y", "offset-x", "offset-y" and
  /// "radius".
  CErrorCode handleViewAreaUpdate(const CRectangle& total, const CRectangle& clip) override;
  /// Blends the view's part of the sector towards the light. Draws nothing without a colour
  /// with shade tables or with a radius that gives no finite fall-off. Allocates nothing.
  void draw(CSector& sector) const override;

  /// The blending weight (0 … 32768) of a pixel at distance d for the weight at the centre a and
  /// the fall-off E = 1.5 / radius.
  static int weightAt(double a, double e, double d) noexcept;

  double getCenterX() const noexcept { return centerX; }
  double getCenterY() const noexcept { return centerY; }
  double getRadius() const noexcept { return radius; }
  const CColor* getLightColor() const noexcept { return lightColor; }

 private:
  // A percentage of base for a text ending in "%", else the number in logical pixels.
  static double measure(const CString& text, double base);

  double brightness = 0;
  double centerX = 0;
  double centerY = 0;
  const CColor* lightColor = nullptr;
  double radius = 0;
  bool useWindowSizeCenter = false;
};

}  // namespace qen
