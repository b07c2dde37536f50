#pragma once
// The drag record that controls embed to turn pointer motion into deltas: motion measured
// against a last position, scaled for fine adjustment, limited (per step or by clamping the
// offset), with the cursor hidden during the drag, wrapped around the screen edge, and put
// back where the drag started. All positions are global top-down screen pixels. Main thread.
#include "Core/CRectangle.h"
#include "Core/CTarget.h"
#include "UI/CHIDInfo.h"

namespace qen {

class CGlobalSettings;
class CView;

class CDragInfo : public CHIDInfoUpdateHandler {
 public:
  /// Inactive, no limits, zero positions and deltas, no view, the settings unbound.
  CDragInfo();
  /// Stops the drag and gives up the settings reference.
  ~CDragInfo() override;
  CDragInfo(const CDragInfo&) = delete;
  CDragInfo& operator=(const CDragInfo&) = delete;

  /// Starts (or restarts) a drag of view: limits and freezes cleared, deltas and offsets zero,
  /// the anchor the parent's or the input record's last event position. Always succeeds.
  CErrorCode start(CView* view, CDragInfo* parent, bool isVertical, bool isHideCursor, bool isCursorReturned);
  /// Ends an active drag: puts the cursor back on the anchor when asked (not in tablet mode)
  /// and shows a cursor this drag hid. Nothing when inactive.
  void stop();
  /// Measures the motion since the last update (or follows the parent) into delta, scaled by
  /// the fine-adjustment factor with isFine, applies the limits, and hides the cursor when
  /// asked. Nothing when inactive.
  void update(bool isFine);
  /// After a programmatic cursor move: the next delta is measured from the anchor.
  void handleMouseMove() override;
  /// Wraps the cursor around the screen edge through the view's window, without a delta.
  void wrapAroundCursor();
  /// Moves the cursor back to the anchor (hiding it first when asked).
  void moveCursorToOrigin();
  /// Moves the cursor to the centre of rect (view coordinates) and anchors the drag there.
  void center(const CRectangle& rect);
  /// Distance of the last event position from the anchor; 0 without view.
  double getCursorDistance() const;
  /// Step-limited mode: motion on the main axis stays within [min, max] of the offset.
  void setMinMax(double min, double max);
  /// Clamp mode: the offset on the main axis cannot pass back over 0 from where it is now.
  void setMinMaxAuto();
  /// Clamp mode: rect (moved by the offset) keeps overlapping bounds.
  void setMinMaxFromRect(const CRectangle& bounds, const CRectangle& rect);
  /// Applies the limits and freezes to delta, rawOffset, offset and totalOffset.
  void applyDeltaLimits();

  bool getIsActive() const noexcept { return isActive; }
  bool getIsCursorHidden() const noexcept { return isCursorHidden; }
  CView* getView() const noexcept { return view; }
  CDragInfo* getParent() const noexcept { return parent; }

  /// Which limits are in force, and the limits.
  bool hasMinX = false, hasMinY = false, hasMaxX = false, hasMaxY = false;
  double minX = 0, minY = 0, maxX = 0, maxY = 0;
  /// True after setMinMax (limits cut the steps), false after the clamping setters.
  bool isStepLimited = false;
  /// Axes frozen by the owning control; start clears them.
  bool isFrozenX = false, isFrozenY = false;
  /// The step delta of the last update, after scaling and limits.
  CPoint delta;
  /// Position the next delta is measured from; where the drag started.
  CPoint lastPos;
  CPoint anchor;
  /// Accumulated delta after limits, before limits, and before limits with frozen totals.
  CPoint offset;
  CPoint rawOffset;
  CPoint totalOffset;
  /// What an owner puts in place of offset and totalOffset on a frozen axis.
  CPoint frozenOffset;
  CPoint frozenTotal;

 private:
  // The input record of the view's interface; null without view or shared window data.
  CHIDInfo* getHIDInfo() const;
  bool isTabletMode();
  double getFineFactor();
  // Hides the cursor for the drag when it hides the cursor and has not yet.
  void hideCursorForReturn();

  CTarget<CGlobalSettings*> globalSettings;
  bool isCursorHidden = false;
  bool isCursorReturned = false;
  bool isActive = false;
  bool isVertical = false;
  CDragInfo* parent = nullptr;
  bool isHideCursor = false;
  CView* view = nullptr;
};

}  // namespace qen
