#pragma once
// The records every layer of the control surface works on (points, layers, drawn points and
// segments, pending linked moves, auto filter-type rules) and the first class of the surface's
// chain, which declares them and adds nothing to the view.
#include "Core/CArray.h"
#include "Core/CInitArray.h"
#include "Core/CRectangle.h"
#include "Core/CString.h"
#include "Core/CTarget.h"
#include "UI/CView.h"

namespace qen {

class CColor;
class CColorSwatch;
class CMinMax;
class CUIParam;

/// Names one point of a surface: a layer index and a point index; (-1, -1) is undefined.
struct CCSPointIndex {
  int layer = -1;
  int point = -1;

  CCSPointIndex() noexcept = default;
  CCSPointIndex(int layer, int point) noexcept : layer(layer), point(point) {}
  /// True when neither field is -1.
  bool isDefined() const noexcept { return layer != -1 && point != -1; }
  bool operator==(const CCSPointIndex& other) const noexcept { return layer == other.layer && point == other.point; }
  bool operator!=(const CCSPointIndex& other) const noexcept { return !(*this == other); }
};

/// One point of a layer; positions are normalised 0..1 over the plot area (0 left and bottom).
struct CCSPointStruct {
  double bw = 0;
  /// Character code of the layer's first point label; point i shows baseChar + i.
  int baseChar = 49;
  int color = 0;
  double dyn = 0;
  /// Rounded real value of the filter-mode parameter; -1 when none.
  int filterMode = -1;
  /// Image kind: 0 "point", 3 "anchor".
  int image = 0;
  bool isFixedX = false;
  bool isFixedY = false;
  double x = 0;
  double y = 0;
};

/// The surface's working record of one layer; owned by the surface's layer list. Flags change
/// only through the surface's layer setters.
struct CCSLayerStruct {
  CCSLayerStruct() = default;
  ~CCSLayerStruct();
  CCSLayerStruct(const CCSLayerStruct&) = delete;
  CCSLayerStruct& operator=(const CCSLayerStruct&) = delete;

  /// Slot i of the point list, growing the list with copies of defaultPoint up to i + 1 slots;
  /// pointCount does not change. Null for a negative i.
  CCSPointStruct* getPoint(int i);

  CTarget<CColorSwatch*> colorSwatch;
  CCSPointStruct defaultPoint;
  CString filterModeValueList;
  double freeformDrawingDistanceThreshold = 0.05;
  int freeformDrawingPointCount = 60;
  bool isInactive = false;
  bool isDragSegments = false;
  bool isEditable = false;
  bool isFreeformDrawing = false;
  bool arePointsHidden = false;
  bool isSorted = false;
  bool isVertical = false;
  bool isVisible = true;
  CString linkedLayer;
  double minDistance = -1;
  CTarget<CMinMax*> minMaxX;
  CTarget<CMinMax*> minMaxY;
  CTarget<CMinMax*> minMaxYAlt;
  CString name;
  /// Points in use; an index is valid only below it, whatever the size of points.
  int pointCount = 0;
  /// Point indices in drawing and stepping order.
  CArray<int, 32> order;
  CUIParam* paramCount = nullptr;
  CUIParam* paramXY = nullptr;
  CUIParam* paramX = nullptr;
  CUIParam* paramY = nullptr;
  CUIParam* paramBW = nullptr;
  CUIParam* paramDyn = nullptr;
  CUIParam* paramFilterMode = nullptr;
  CUIParam* paramPrevFilterMode = nullptr;
  CUIParam* paramSel = nullptr;
  CUIParam* paramHover = nullptr;
  CUIParam* paramReset = nullptr;
  CUIParam* paramFreeformDrawing = nullptr;
  CUIParam* paramHidePoints = nullptr;
  CInitArray<CCSPointStruct, 32> points;
};

/// One drawn point, rebuilt by every drawing pass; the hit tests use it.
struct CCSDrawPoint {
  double x = 0, y = 0;
  CString colorName;
  int imageX = 0, imageY = 0;
  bool isAnchor = false;
  int imageNumber = 0;
  bool isFilterOff = false;
  bool isInRange = false;
  CCSPointIndex index;
  double hitLeft = 0, hitTop = 0, hitWidth = 0, hitHeight = 0;

  /// True when (px, py) lies in the hit rectangle (left and top inclusive).
  bool hits(double px, double py) const noexcept {
    return px >= hitLeft && py >= hitTop && px < hitLeft + hitWidth && py < hitTop + hitHeight;
  }
};

/// A drawn point's state at the last weak update.
struct CCSDrawPointLast {
  double x = 0, y = 0;
  CCSPointIndex index;
  bool wasHovered = false;
  bool wasSelected = false;
};

/// One drawn segment between two neighbouring points of a layer.
struct CCSSegmentStruct {
  const CColor* color = nullptr;
  CCSPointIndex start;
  CCSPointIndex end;
  /// The two end positions in view pixels (start, end).
  CPoint points[2];
};

/// A pending move of a point of a linked layer, in automation units.
struct CCSLinkedChangeStruct {
  double dx = 0, dy = 0;
  bool moveX = false, moveY = false;
  CCSPointIndex index;
};

/// One rule of "add-band-auto-types": new points whose rounded real x lies in
/// rangeLow..rangeHigh get filterType.
struct CAddBandAutoTypeStruct {
  int filterType = 0;
  int rangeLow = 0;
  int rangeHigh = 0;
};

/// The first class of the surface's chain: declares the records, adds no data.
class CControlSurfaceStructs : public CView {
 public:
  /// The largest distance (pixels) at which a segment counts as hit.
  static constexpr double MaxDistToSegment = 6.0;
  /// Within this distance (pixels) of either end a segment does not count as hit.
  static constexpr double MinDistToSegmentVertex = 12.0;

  CControlSurfaceStructs() = default;
  ~CControlSurfaceStructs() override = default;
};

}  // namespace qen
