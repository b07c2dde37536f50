#pragma once
// Which points and which segment of a control surface are selected, and the only road by which
// the surface's active point is requested and changed: a request writes the point's number
// into its layer's "ui-param-sel", whose change comes back as the next active point. The
// surface keeps one selection per selection context.
#include "Core/CErrorCode.h"
#include "Core/CInitArray.h"
#include "UI/Controls/CControlSurfaceStructs.h"

namespace qen {

class CControlSurfaceBase;
class CUIParam;

/// See the file comment. A plain class owned by its surface; interface thread only.
class CControlSurfaceSelection {
 public:
  using CPointList = CInitArray<CCSPointIndex, 32>;

  CControlSurfaceSelection() = default;
  CControlSurfaceSelection(const CControlSurfaceSelection&) = delete;
  CControlSurfaceSelection& operator=(const CControlSurfaceSelection&) = delete;

  /// Stores the surface (once, at creation). Never fails.
  CErrorCode setControlSurface(CControlSurfaceBase* owner);

  /// The size of clickedPoints (clicked) or selectedPoints.
  int getSelectedPointCount(bool clicked) const noexcept;
  /// The i-th entry of the chosen list.
  CCSPointIndex& getSelectedPoint(int i, bool clicked) noexcept;
  CPointList& getSelectedPoints(bool clicked) noexcept { return clicked ? clickedPoints : selectedPoints; }
  /// The surface's active point.
  CCSPointIndex& getActivePoint() noexcept;

  /// Adds a valid point of a selectable layer (once); clicked also adds it to clickedPoints,
  /// otherwise removes it from there.
  void selectPoint(const CCSPointIndex& index, bool clicked);
  /// Removes the index from selectedPoints and clickedPoints.
  void clearSelectedPoint(const CCSPointIndex& index);
  /// Empties selectedPoints and clickedPoints; with releaseActive the active point is released
  /// through its layer's "ui-param-sel". Redraws the surface.
  void clearSelectedPoints(bool releaseActive);
  /// Ends a segment selection: the points held at the press come back.
  void clearSelectedSegment();
  /// A click at (x, y), view pixels: selects (or with toggle deselects) the point hit, else the
  /// segment hit. Never fails.
  CErrorCode selectPointAt(double x, double y, bool toggle, bool editableOnly);
  /// Selects only index and requests it as the active point.
  void selectPointAndMakeActive(const CCSPointIndex& index);
  /// Makes the next (+1) or previous (-1) point in drawing order from left to right the active
  /// point, wrapping around. Never fails.
  CErrorCode selectNextActivePoint(int step);
  /// True when a selected point's hit rectangle contains (x, y).
  bool hasSelectedPointsAt(double x, double y) const;
  /// Asks the layers' "ui-param-sel" parameters to make index the active point.
  void requestActivePoint(const CCSPointIndex& index);
  /// Stores index as the surface's next active point.
  void setNextActivePoint(const CCSPointIndex& index);
  /// Makes a requested next active point current (start of a drawing pass); errors are logged.
  void actualizeNextActivePoint();
  /// Makes index the active point (undefined when not valid) and writes "curpos-band-sel";
  /// nothing in simple XY mode. Fails when the attribute cannot be written.
  CErrorCode updateActivePoint(const CCSPointIndex& index, bool clearNext);
  /// Drops every entry of selectedPoints and clickedPoints that is no longer valid.
  void validateSelectedPoints();
  void rememberStateBeforeSweep();
  void restoreStateBeforeSweep();
  /// Whether element of param may take part in a scale drag: always without a selection, else
  /// only for a layer's "ui-param-xy" or "ui-param-y" whose point of that index is selected.
  bool canScalePoint(const CUIParam* param, int element) const;

  CPointList selectedPoints;
  CPointList segmentPoints;
  CPointList clickedPoints;
  CPointList pointsAtPress;
  CPointList pointsBeforeSweep;
  int selectedSegment = -1;
  CControlSurfaceBase* surface = nullptr;

 private:
  /// True when the layer's points can be selected.
  bool isLayerSelectable(int layer) const;
};

}  // namespace qen
