// Zooming, panning and scrolling of the control surface's scrollable base views (through their
// "offset-x", "offset-y", "ratio-x" and "ratio-y"), the auto-scroll timer that keeps the edited
// points in sight and follows an area selection past the edge, and range changes.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "Core/CConsole.h"
#include "UI/CMinMax.h"
#include "UI/CViewArea.h"
#include "UI/Controls/CControlSurfaceEvents.h"
#include "UI/EventParams.h"

namespace qen {

using C = CControlSurfaceEvents;

namespace {

// A point is kept this many pixels inside the visible part.
constexpr double ScrollMargin = 20.0;
// The share of the remaining distance each auto-scroll tick moves.
constexpr double ScrollStep = 0.15;

// One axis of a base view: its offset and ratio (0 and 1 when it does not scroll), minimum
// ratio and whole length.
struct CScrollAxis {
  // Offset and ratio are normalised to the whole length; size is the total area's length along the
  // axis.
  double offset = 0;
  double ratio = 1;
  double minRatio = CViewArea::DefaultMinRatio;
  double size = 0;
};

CScrollAxis readAxis(CView* view, bool isY) {
  CScrollAxis axis;
  const CViewArea* area = view ? view->getViewArea() : nullptr;
  // With no view or no view area the defaults stay: offset 0, ratio 1, size 0.
  if (!area) return axis;
  axis.minRatio = isY ? area->getVirtualMinRatioY() : area->getVirtualMinRatioX();
  axis.size = isY ? area->getTotalArea().height : area->getTotalArea().width;
  // A view that does not scroll still reports its minimum ratio and size, but keeps offset 0 and
  // ratio 1.
  if (area->getIsScrollable()) {
    axis.offset = area->getValue(isY ? CViewArea::virtualOffsetY : CViewArea::virtualOffsetX);
    axis.ratio = area->getValue(isY ? CViewArea::virtualRatioY : CViewArea::virtualRatioX);
  }
  return axis;
}

const char* offsetName(bool isY) { return isY ? "offset-y" : "offset-x"; }
const char* ratioName(bool isY) { return isY ? "ratio-y" : "ratio-x"; }

// Zooms one axis of view to the span between two normalised positions.
CErrorCode zoomAxis(CView* view, bool isY, double a, double b) {
  const CScrollAxis axis = readAxis(view, isY);
  double low = std::min(a, b);
  double span = std::fabs(b - a);
  // A span below the minimum is widened around its centre. Example with minRatio 0.1: a = 0.40, b
  // = 0.42 gives low = 0.40 - 0.04 = 0.36 and span = 0.1.
  if (span < axis.minRatio) {
    low -= (axis.minRatio - span) / 2;
    span = axis.minRatio;
  }
  // A span widened near the start begins at the start, not before it.
  low = std::max(low, 0.0);
  // A window that would run past 1 is pulled back to end at 1. Example: low 0.95 with span 0.1
  // gives offset 0.9.
  const double offset = low + span <= 1 ? low : 1 - span;
  if (auto err = view->setAttribute(CString(ratioName(isY)), span, true)) return err;
  if (auto err = view->setAttribute(CString(offsetName(isY)), offset, true)) return err;
  return {};
}

// Writes the view's whole range back.
CErrorCode unzoomAxis(CView* view, bool isY) {
  if (auto err = view->setAttribute(CString(offsetName(isY)), 0.0, true)) return err;
  if (auto err = view->setAttribute(CString(ratioName(isY)), 1.0, true)) return err;
  return {};
}

CErrorCode panAxis(CView* view, bool isY, double by) {
  const CScrollAxis axis = readAxis(view, isY);
  // The new offset is clamped to 0..1 - ratio. Example: offset 0.8, ratio 0.3, by 0.1 gives 0.9,
  // which is cut to 0.7.
  double moved = std::max(0.0, axis.offset + by);
  if (axis.ratio + moved > 1) moved = 1 - axis.ratio;
  return view->setAttribute(CString(offsetName(isY)), moved, true);
}

// The offset that brings the pixel position p of the axis 20 pixels inside its visible part,
// starting from offset; offset itself when p is already that far inside.
double scrollTarget(const CScrollAxis& axis, double offset, double p) {
  // The visible window is converted into the same units as p.
  const double start = axis.size * offset;
  const double visible = axis.size * axis.ratio;
  double to = 0;
  // Example with size 1000, offset 0.2, ratio 0.3 (start 200, visible 300): p = 490 lies past 480,
  // so to = 210 and the result is 0.21. Any p from 220 to 480 keeps 0.2, and p = 210 gives 0.19.
  if (p > start - ScrollMargin + visible)
    to = p + ScrollMargin - visible;
  else if (p >= start + ScrollMargin)
    return offset;
  else
    to = p - ScrollMargin;
  double result = std::max(0.0, offset + (to - start) / axis.size);
  if (axis.ratio + result > 1) result = 1 - axis.ratio;
  return result;
}

}  // namespace

CErrorCode C::_onAutoScrollTimer(CObject* object) {
  // Static callbacks cast the object to this class and wrap any error with the object's name.
  if (auto err = static_cast<C*>(object)->onAutoScrollTimer())
    return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}

CErrorCode C::_onMinMaxUpdate(CObject* object, CEventParams& params) {
  if (auto err = static_cast<C*>(object)->onMinMaxUpdate(params))
    return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}

// --- zoom and pan -------------------------------------------------------------------------------------------

CErrorCode C::zoomIn(const CPoint& end) {
  const double dx = (end.x - zoomAreaStartX) * plotArea.width;
  const double dy = (end.y - zoomAreaStartY) * plotArea.height;
  // Drags shorter than 10 units of the plot area, measured diagonally, are ignored so that a click
  // does not zoom.
  if (std::sqrt(dx * dx + dy * dy) < 10) return {};
  if (CView* base = scrollerBaseViewX.get()) {
    if (auto err = zoomAxis(base, false, zoomAreaStartX, end.x)) return QEN_ERR(std::move(err), getFullName(), "");
  }
  // Zooming changes the Y axis through scrollerBaseViewYAlt, while the scrolling below uses
  // scrollerBaseViewY.
  if (CView* base = scrollerBaseViewYAlt.get()) {
    if (auto err = zoomAxis(base, true, zoomAreaStartY, end.y)) return QEN_ERR(std::move(err), getFullName(), "");
  }
  return {};
}

CErrorCode C::zoomOut() {
  if (CView* base = scrollerBaseViewX.get()) {
    if (auto err = unzoomAxis(base, false)) return QEN_ERR(std::move(err), getFullName(), "");
  }
  if (CView* base = scrollerBaseViewYAlt.get()) {
    if (auto err = unzoomAxis(base, true)) return QEN_ERR(std::move(err), getFullName(), "");
  }
  // Any scroll toward points still in progress stops, so it cannot undo the unzoom.
  isScrollingToPoint = false;
  return {};
}

CErrorCode C::zoomPan(double dx, double dy) {
  if (CView* base = scrollerBaseViewX.get()) {
    if (auto err = panAxis(base, false, dx)) return QEN_ERR(std::move(err), getFullName(), "");
  }
  if (CView* base = scrollerBaseViewYAlt.get()) {
    if (auto err = panAxis(base, true, dy)) return QEN_ERR(std::move(err), getFullName(), "");
  }
  return {};
}

// --- scrolling to the points --------------------------------------------------------------------------------

void C::scrollToPointStart() {
  // Before init stage 4 nothing starts. Otherwise the targets begin at the current offsets, which
  // are 0 for a missing view.
  if (getInitStage() < 4) return;
  scrollStateX = readAxis(scrollerBaseViewX.get(), false).offset;
  scrollStateY = readAxis(scrollerBaseViewY.get(), true).offset;
  isScrollingToPoint = true;
}

void C::scrollToPoint(double x, double y, bool fromCurrent) {
  if (CView* base = scrollerBaseViewX.get()) {
    const CScrollAxis axis = readAxis(base, false);
    // fromCurrent starts from the view's offset; otherwise the call starts from the target built
    // so far, so several points refine one target. An axis with a size under 0.1 keeps its state.
    if (axis.size >= 0.1) scrollStateX = scrollTarget(axis, fromCurrent ? axis.offset : scrollStateX, x * axis.size);
  }
  if (CView* base = scrollerBaseViewY.get()) {
    const CScrollAxis axis = readAxis(base, true);
    // Normalised y is flipped: y = 1 maps to pixel 0 and y = 0 maps to axis.size.
    if (axis.size >= 0.1)
      scrollStateY = scrollTarget(axis, fromCurrent ? axis.offset : scrollStateY, (1 - y) * axis.size);
  }
}

CErrorCode C::scrollToPointAdvance() {
  bool isMoving = false;
  auto advance = [&](CView* base, bool isY, double target) -> CErrorCode {
    if (!base) return {};
    const CScrollAxis axis = readAxis(base, isY);
    // Each tick moves 15% of the remaining distance, capped at 1 - ratio. Example: from 0 toward
    // 0.4 the next offset is 0.06.
    const double next = std::min((1 - ScrollStep) * axis.offset + ScrollStep * target, 1 - axis.ratio);
    const CString name(offsetName(isY));
    // The step is compared with the offset attribute last written (0 if absent); a change within
    // DBL_EPSILON is not written and counts as settled.
    const double written = base->findAttribute(name) ? base->getDoubleAttribute(name) : 0;
    if (std::fabs(written - next) <= DBL_EPSILON) return {};
    isMoving = true;
    return base->setAttribute(name, next, true);
  };
  if (auto err = advance(scrollerBaseViewX.get(), false, scrollStateX)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = advance(scrollerBaseViewY.get(), true, scrollStateY)) return QEN_ERR(std::move(err), getFullName(), "");
  // Scrolling ends only when neither axis wrote a new offset this tick.
  if (!isMoving) isScrollingToPoint = false;
  return {};
}

CErrorCode C::onAutoScrollTimer() {
  // Auto-scroll is off in slider, bandwidth and dyn modes and while drawing freehand.
  if (isSliderMode || isBandwidthMode || isDynMode || isFreehandDrawing) return {};
  const CViewArea* area = getViewArea();
  if (!area) return {};
  const double width = area->getTotalArea().width, height = area->getTotalArea().height;
  if (width < 0.1 || height < 0.1) return {};

  // During an area selection each tick scrolls toward the cursor from the current offsets, then
  // updates the selection at the cursor so the selection keeps growing past the edge.
  if (isAreaSelecting) {
    CPoint cursor;
    getCursorCoords(cursor, false);
    scrollToPointStart();
    scrollToPoint(cursor.x / width, 1 - cursor.y / height, true);
    if (auto err = scrollToPointAdvance()) return QEN_ERR(std::move(err), getFullName(), "");
    if (auto err = handleSelectArea(cursor.x, cursor.y)) return QEN_ERR(std::move(err), getFullName(), "");
    return {};
  }
  if (!isScrollingToPoint) return {};
  // The selected points in order, then the active point, which has the last word.
  bool isFirst = true;
  // Only the first point starts from the live offset; each later point adjusts the target built so
  // far, and the active point is applied last.
  for (int i = 0; i < selection->getSelectedPointCount(false); ++i) {
    const CCSPointStruct* point = getPointStruct(selection->getSelectedPoint(i, false));
    if (!point) continue;
    scrollToPoint(point->x, point->y, isFirst);
    isFirst = false;
  }
  if (const CCSPointStruct* active = getPointStruct(selection->getActivePoint()))
    scrollToPoint(active->x, active->y, isFirst);
  if (auto err = scrollToPointAdvance()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// --- ranges -------------------------------------------------------------------------------------------------

CErrorCode C::onMinMaxUpdate(CEventParams& params) {
  const CString& sender = getTextParam(params, "sender");
  CTarget<CMinMax*> changed;
  // The range is found by binding to the sender's name. An unknown sender is only logged and
  // returns no error.
  changed.bind(this, sender, CString(), nullptr, CString());
  CMinMax* range = changed.get();
  if (!range) {
    const CString name(sender.convertToASCII());
    const CString owner(getFullName().convertToASCII());
    // snprintf cuts a longer message to fit the 1024-byte line.
    char line[1024];
    if (owner.isEmpty())
      std::snprintf(line, sizeof line, "Unable to find min/max object: %s",
                    reinterpret_cast<const char*>(name.narrowData()));
    else
      std::snprintf(line, sizeof line, "Unable to find min/max object: %s // %s",
                    reinterpret_cast<const char*>(name.narrowData()), reinterpret_cast<const char*>(owner.narrowData()));
    CConsole::writeToLog(line);
    return {};
  }
  for (int i = 0; i < layers.getItemCount(); ++i) {
    CCSLayerStruct& layer = layers[i];
    // Ranges are matched by pointer; paramXY is updated once when either axis matches, while
    // paramX and paramY follow their own axis.
    const bool isOnX = layer.minMaxX.get() == range;
    const bool isOnY = layer.minMaxY.get() == range;
    if (layer.paramXY && (isOnX || isOnY)) {
      if (auto err = updateParamState(i, layer.paramXY, 0, 0)) return QEN_ERR(std::move(err), getFullName(), "");
    }
    if (isOnX && layer.paramX) {
      if (auto err = updateParamState(i, layer.paramX, 0, 0)) return QEN_ERR(std::move(err), getFullName(), "");
    }
    if (isOnY && layer.paramY) {
      if (auto err = updateParamState(i, layer.paramY, 0, 0)) return QEN_ERR(std::move(err), getFullName(), "");
    }
  }
  return {};
}

}  // namespace qen
