#pragma once
// The drawing of the control surface: the geometry of its points, segments and sliders rebuilt
// from the model, and once per frame a queue of image, fill and line operations that every
// sector then plays. In slider mode it also keeps the sliders' hairline rulers in step.
#include "Core/CPtrKeeper.h"
#include "UI/Controls/CColorizedBandColor.h"
#include "UI/Controls/CControlSurfaceEvents.h"

namespace qen {

class CBrush;

/// See the file comment. Interface thread, except draw (any render worker, read-only).
class CControlSurfaceVisual : public CControlSurfaceEvents {
 public:
  /// One prepared drawing operation.
  struct CDrawQueueItem {
    enum Kind { Image = 0, Fill = 1, PolyLine = 2 };
    int kind = Image;
    int image = 0;
    CPreparedColors imageColors;
    CPointInt position;
    int clipRegion = 0;
    double opacity = 1.0;
    bool tileH = false, tileV = false;
    /// The view's colour index of a fill or line.
    int colorIndex = 0;
    CPoint points[2];
    const CBrush* brush = nullptr;
  };

  CControlSurfaceVisual() = default;
  ~CControlSurfaceVisual() override = default;

  /// The base's handling, then the plot area, the geometry and the hairlines.
  CErrorCode handleViewAreaUpdate(const CRectangle& total, const CRectangle& clip) override;
  /// Rebuilds the queue; false when the surface shows nothing (the queue stays).
  bool prepareDraw() override;
  /// Plays the queue into the sector.
  void draw(CSector& sector) const override;
  /// Rebuilds the drawn points, segments, sliders and point labels; fails without a swatch.
  CErrorCode updateControlSurface() override;
  /// Recomputes plotArea (thumb margins in slider mode); the rulers follow a change.
  void updateActualArea();
  /// Slider mode: one hairline child (with two rulers) per slider, placed at its thumb.
  CErrorCode updateHairlines();
  /// Gives every bound ruler the pixel span of plotArea.
  void updateRulers();

  /// The queue of the last prepareDraw, in drawing order.
  const CStructArray<CDrawQueueItem, 32>& getDrawQueue() const noexcept { return drawQueue; }

 private:
  struct CSliderDraw {
    int imageBase = 200;
    CPointInt endA, endB, thumb;
    int clipRegion = -1;
  };
  void queueImage(int image, const CPointInt& position, int clipRegion, double opacity, bool tileH, bool tileV,
                  const CColor* color);
  void queueFill(int clipRegion, int colorIndex);
  void queueLine(const CPoint& a, const CPoint& b, const CBrush* brush, int colorIndex);
  // Pixel position of a normalised point over plotArea.
  CPoint toPixels(double x, double y) const;
  // The point's colour name with "_Hover" while hovered.
  bool isHoveredForDraw(const CCSDrawPoint& point) const;
  // Queues a draw point's own image (and thumb shadow) in the view's clip region.
  void queuePoint(int drawIndex);

  CStructArray<CDrawQueueItem, 32> drawQueue;
  CStructArray<CColorizedBandColor, 32> bandColors;
  CSliderDraw sliderDraws[MaxSliders];
};

}  // namespace qen
