/*
 * Implements a scroll-bar thumb that mirrors and edits the offset (start of the visible part) and
 * ratio (visible fraction) of a scrolled view along one axis, all kept as fractions of the bar.
 * Values from the view arrive through "update-scroller", or from the bound UI parameters through
 * handleUIParam. Both end in updateScroller, which sets the bar's offset, ratio, thumbPosition and
 * thumbSize without writing back. Mouse, wheel, timer and event input calls setScrollOffset or
 * setScrollRatio with notify, which writes the view's attributes and the bound parameters. After
 * every state change, updateAreas turns the thumb fractions into the clip regions and hit
 * rectangles that hitPart, prepareDraw and draw read.
 */
#include "UI/Controls/CScrollerBar.h"

#include <cfloat>
#include <cmath>

#include "UI/CExpressionSystem.h"
#include "UI/CUIParam.h"
#include "UI/CViewArea.h"
#include "UI/CViewColors.h"
#include "UI/EventParams.h"

namespace qen {

using C = CScrollerBar;

namespace {

// Values of the "button" event parameter that onMouseMove compares against.
constexpr int ButtonLeft = 'L';
constexpr int ButtonRight = 'R';
// Below this length along the axis the bar has no room for a thumb and ignores input.
constexpr double MinLength = 0.1;
// Ticks an auto-scroll waits after its start before the first step.
constexpr int AutoScrollDelay = 4;
// Seconds after init during which the parent's "shown" changes without its transition.
constexpr double ImmediateShownPeriod = 1.0;

// A coordinate rounded to one decimal, then to whole pixels.
double roundPixel(double v) { return std::round(CPoint::preroundCoord(v)); }

// An absolute tolerance, applied to fractions of the bar (0 .. 1), where it keeps a repeated set
// of the same value from notifying and redrawing again.
bool isSame(double a, double b) { return std::fabs(a - b) <= DBL_EPSILON; }

}  // namespace

CObject* C::create() { return new CScrollerBar; }

// The names are bound to the static wrappers declared in the header, each of which forwards to the
// virtual of the same name.
void C::registerHandlers(CObjectHandlers& handlers) {
  CView::registerHandlers(handlers);
  handlers.regEvent("change-ratio-by", &_onChangeRatioBy);
  handlers.regEvent("scroll", &_onScroll);
  handlers.regEvent("scroll-by", &_onScrollBy);
  handlers.regEvent("scroll-start", &_onScrollStart);
  handlers.regEvent("scroll-stop", &_onScrollStop);
  handlers.regEvent("scroll-timer", &_onScrollTimer);
  handlers.regEvent("scrolled-view-changed", &_onScrolledViewChanged);
  handlers.regEvent("switch-snapshot", &_onSwitchSnapshot);
  handlers.regEvent("update-scroller", &_onUpdateScroller);
}

C::CScrollerBar() = default;

// The drag is stopped before the targets are released, as releaseListeners also does.
C::~CScrollerBar() {
  drag.stop();
  scrolledView.reset();
  scrollTimer.reset();
}

// --- building ---------------------------------------------------------------------------------------------

CErrorCode C::init() {
  if (auto err = CView::init()) return QEN_ERR(std::move(err), getFullName(), "");
  // Both parameters are optional: a missing one leaves the bar enabled; an inactive one still
  // disables it.
  disableWhenUnbound = false;
  // The returned slot ids are what boundParam and writeParam look up later.
  offsetSlot = registerUIParam(CString(".ui-param-offset"), true);
  ratioSlot = registerUIParam(CString(".ui-param-ratio"), true);
  isResizeable = getBoolAttribute("is-resizeable");
  isShowRealRange = getBoolAttribute("is-show-real-range");
  isSnapshotsEnabled = getBoolAttribute("is-snapshots-enabled");
  isVertical = getBoolAttribute("is-vertical");
  // Read by updateShownState to choose between an immediate and a transitioned change of "shown".
  creationTime = getTime();
  // One clip region per EImage index; realRangeRegion stays 0 unless the marker is shown.
  for (int& region : imageRegions) region = addClipRegion();
  if (isShowRealRange) realRangeRegion = addClipRegion();
  if (CViewColors* colors = getViewColors()) {
    colors->setSlotColor(0, CString());
    colors->setSlotColor(1, CString("Edge"));
  }
  CView* parent = getParentCView();
  // A resizeable bar shows its parent once here, and updateShownState never hides it again.
  if (isResizeable && parent) {
    if (auto err = parent->setState(CString("shown"), true)) return QEN_ERR(std::move(err), getFullName(), "");
  }
  if (CObject* owner = getParent()) {
    scrolledView.bind(owner, CString(), CString("scrolled-view-changed"), this, CString("scrolled-view"));
    const CString& name = owner->getStringAttribute("scrolled-view");
    if (!name.isEmpty()) {
      // The name is resolved relative to the owner and kept so that releaseListeners can unlisten
      // the same object.
      listenedViewName = owner->buildObjectName(name);
      listenObject(listenedViewName, CString("update-scroller"), CString("update-scroller"));
    }
  }
  return {};
}

CErrorCode C::initChilds() {
  if (auto err = CView::initChilds()) return QEN_ERR(std::move(err), getFullName(), "");
  // The timer's "tick" is re-routed to this bar's "scroll-timer" event, which runs onScrollTimer.
  scrollTimer.bindRequired(this, CString(), CString(), nullptr, CString("scroll-timer"));
  scrollTimer.listen(CString("tick"), CString("scroll-timer"));
  return {};
}

void C::releaseListeners() {
  drag.stop();
  scrolledView.reset();
  scrollTimer.reset();
  // Clearing the name makes a second call skip the unlisten.
  if (!listenedViewName.isEmpty()) unlistenObject(listenedViewName, CString("update-scroller"));
  listenedViewName = CString();
  CView::releaseListeners();
}

// --- geometry ---------------------------------------------------------------------------------------------

double C::getLength() const { return isVertical ? getDrawSizeY() : getDrawSizeX(); }

// The defaults of 0 and 1 mean the whole content is visible, which leads updateShownState to hide
// a non-resizeable bar.
void C::readScrolledView(CView* view, double& viewOffset, double& viewRatio) const {
  viewOffset = 0;
  viewRatio = 1;
  const CViewArea* area = view ? view->getViewArea() : nullptr;
  if (!area || !area->getIsScrollable()) return;
  viewOffset = area->getValue(isVertical ? CViewArea::virtualOffsetY : CViewArea::virtualOffsetX);
  viewRatio = area->getValue(isVertical ? CViewArea::virtualRatioY : CViewArea::virtualRatioX);
}

double C::getMinRatio(CView* view) const {
  const CViewArea* area = view ? view->getViewArea() : nullptr;
  // Without a view area, the bar falls back to the area's default minimum.
  if (!area) return CViewArea::DefaultMinRatio;
  return isVertical ? area->getVirtualMinRatioY() : area->getVirtualMinRatioX();
}

int C::imageLength(int image) const {
  int width = 0, height = 0;
  getFirstLayerSize(image, true, width, height);
  return isVertical ? height : width;
}

// thumbPosition and thumbSize are fractions, and p and s are their pixel values. Example: length
// 200, position 0.25, size 0.5 gives p = 50 and s = 100. With 8-pixel caps, the start cap covers
// 50..58, the end cap 142..150, and the body covers 58..142. On a bar that is not resizeable, h4
// and h3 are 0, so the body's hit area covers the whole thumb.
void C::updateAreas() {
  const double length = getLength();
  // A bar with no usable length keeps its previous regions and rectangles.
  if (length < MinLength) return;
  const double thickness = isVertical ? getDrawSizeX() : getDrawSizeY();
  const double p = thumbPosition * length, s = thumbSize * length;
  const int c2 = imageLength(ImageStartCap), c1 = imageLength(ImageEndCap);
  const int h4 = isResizeable ? imageLength(ImageStartHandle) : 0;
  const int h3 = isResizeable ? imageLength(ImageEndHandle) : 0;
  // A span along the axis across the whole bar, in view coordinates.
  auto span = [&](double from, double size) {
    return isVertical ? CRectangle(0, from, thickness, size) : CRectangle(from, 0, size, thickness);
  };
  // The caps snap to whole pixels, and the body's length is rounded to fill exactly the gap
  // between them.
  const double startCap = roundPixel(p), endCap = roundPixel(p + s - c1);
  const double bodyStart = CPoint::preroundCoord(startCap + c2);
  changeClipRegion(imageRegions[ImageStartCap], span(startCap, c2));
  changeClipRegion(imageRegions[ImageEndCap], span(endCap, c1));
  changeClipRegion(imageRegions[ImageBody], span(bodyStart, std::round(endCap - bodyStart)));
  changeClipRegion(imageRegions[ImageStartHandle], span(p, h4));
  changeClipRegion(imageRegions[ImageEndHandle], span(p + s - h3, h3));
  partRects[PartStartHandle] = span(p, h4);
  partRects[PartBody] = span(p + h4, s - h4 - h3);
  partRects[PartEndHandle] = span(p + s - h3, h3);
  if (isShowRealRange) {
    // The marker shows the real offset and ratio, which differ from the thumb once the thumb has
    // been enlarged to its minimum. It is drawn across the middle fifth (0.4 .. 0.6) of the
    // thickness.
    const CRectangle along = span(offset * length, ratio * length);
    changeClipRegion(realRangeRegion, isVertical ? CRectangle(0.4 * thickness, along.y, 0.2 * thickness, along.height)
                                                 : CRectangle(along.x, 0.4 * thickness, along.width, 0.2 * thickness));
  }
  for (int image = 0; image < ImageCount; ++image)
    getAlignedImageCoords(image, true, isVertical ? 0 : -1, isVertical ? -1 : 0, imageRegions[image], imagePoints[image]);
}

// Parts are tested in index order and the first match wins. Zero-width handle rectangles never
// match, because x < right() fails for them.
int C::hitPart(double x, double y) const {
  for (int part = 0; part < PartCount; ++part) {
    const CRectangle& r = partRects[part];
    if (x >= r.x && x < r.right() && y >= r.y && y < r.bottom()) return part;
  }
  return PartNone;
}

// --- offset and ratio -------------------------------------------------------------------------------------

CUIParam* C::boundParam(int slot) const {
  auto* node = slots.findNode(slot);
  CUIParam* param = node ? node->value.param : nullptr;
  // An inactive parameter is treated as unbound by every caller.
  return param && param->isActive() ? param : nullptr;
}

void C::writeParam(int slot, double value) const {
  if (CUIParam* param = boundParam(slot)) param->setAutomationValue(0, CSubDouble(value));
}

void C::redrawWithView(CView* view) {
  redrawAll();
  if (view) view->redrawAll();
}

CErrorCode C::setScrollOffset(double value, bool notify, bool moveThumb) {
  CView* view = scrolledView.get();
  if (!view) return {};
  // The offset is clamped to 0 .. 1 - ratio. Example: with ratio 0.3, a value of 0.9 becomes 0.7.
  const double next = value < 0 ? 0.0 : std::fmin(1 - ratio, value);
  if (isSame(next, offset)) return {};
  const double d = next - offset;
  offset = next;
  if (moveThumb) {
    double t = thumbPosition + d;
    // Example of an enlarged thumb: offset 0.4, ratio 0.1, thumbPosition 0.3, thumbSize 0.2,
    // scrolling to 0.5. The half step gives t = 0.35, but the visible end 0.6 lies past 0.55, so t
    // = 0.4 and the thumb 0.4..0.6 still covers 0.5..0.6.
    if (thumbSize > ratio) {
      // An enlarged thumb moves half as fast, but never leaves the visible range behind.
      t = thumbPosition + d / 2;
      if (d < 0 && t > next) t = next;
      if (d > 0 && next + ratio > t + thumbSize) t = next + ratio - thumbSize;
    }
    thumbPosition = std::fmin(std::fmax(t, 0.0), 1 - thumbSize);
  }
  // Without notify, as when updateScroller takes the view's own values, nothing is written back to
  // the view or the parameters.
  if (notify) {
    if (auto err = view->setAttribute(CString(isVertical ? "offset-y" : "offset-x"), offset, true))
      return QEN_ERR(std::move(err), getFullName(), "");
    writeParam(offsetSlot, offset);
  }
  updateAreas();
  redrawWithView(view);
  return {};
}

CErrorCode C::setScrollRatio(double value, int anchor, bool notify, bool) {
  CView* view = scrolledView.get();
  const double length = getLength();
  if (!view || length < MinLength) return {};
  // m is the minimum thumb size as a fraction. Length 200 gives m = 0.2; a bar shorter than 40
  // pixels gives m = 1.
  const double m = std::fmin(length, MinThumbLength) / length;
  const double r = std::fmin(std::fmax(value, getMinRatio(view)), 1.0);
  if (isSame(r, ratio)) return {};
  double d = r - ratio;
  const double q = ratio;
  // An anchor of -1 (end handle) keeps the start: the offset stays, and the ratio is cut to 1 -
  // offset so the end cannot pass 1. A minimum-size thumb moves forward only when the visible end
  // would pass its end.
  if (anchor < 0) {
    ratio = std::fmin(r, 1 - offset);
    if (ratio > m) {
      thumbPosition = offset;
      thumbSize = ratio;
    } else {
      thumbSize = m;
      if (ratio > q && offset - m + ratio > thumbPosition) thumbPosition = offset - m + ratio;
    }
  } else if (anchor > 0) {
    if (offset - d < 0) d = offset;
    ratio = q + d;
    const double oldOffset = offset, newOffset = offset - d;
    if (ratio > m) {
      thumbSize = ratio;
      thumbPosition = std::fmin(std::fmax(newOffset, 0.0), 1 - ratio);
    } else {
      const bool keepStart = ratio > q && thumbPosition > oldOffset && thumbPosition + thumbSize > ratio + oldOffset;
      thumbPosition = keepStart ? oldOffset : thumbPosition + thumbSize - m;
      thumbSize = m;
    }
    // moveThumb is false because the thumb has already been placed above.
    if (auto err = setScrollOffset(newOffset, notify, false)) return QEN_ERR(std::move(err), getFullName(), "");
  } else {
    ratio = r;
    // An anchor of 0 keeps the centre: offset - d/2. Example: offset 0.4, ratio 0.2 going to 0.4
    // gives 0.3, and the centre stays at 0.5. Near the end, the range is pinned to 1 - r instead.
    const double next = offset > 1.01 - r ? 1 - r : offset - d / 2;
    if (auto err = setScrollOffset(next, notify, false)) return QEN_ERR(std::move(err), getFullName(), "");
    centerThumb(m);
  }
  // The view receives the ratio after any offset change made above.
  if (notify) {
    if (auto err = view->setAttribute(CString(isVertical ? "ratio-y" : "ratio-x"), ratio, true))
      return QEN_ERR(std::move(err), getFullName(), "");
    writeParam(ratioSlot, ratio);
  }
  if (auto err = updateShownState()) return QEN_ERR(std::move(err), getFullName(), "");
  updateAreas();
  redrawWithView(view);
  return {};
}

void C::centerThumb(double minSize) {
  // Example: ratio 0.1, offset 0.5, minSize 0.2 gives position 0.45. The thumb 0.45..0.65 is then
  // centred on the visible centre 0.55, clamped so it stays inside 0 .. 1 - minSize.
  if (minSize > ratio) {
    thumbSize = minSize;
    thumbPosition = std::fmin(std::fmax((ratio - minSize) / 2 + offset, 0.0), 1 - minSize);
  } else {
    thumbSize = ratio;
    thumbPosition = offset;
  }
}

CErrorCode C::updateShownState() {
  CView* parent = getParentCView();
  if (isResizeable || !parent) return {};
  const bool immediate = getTime() - creationTime < ImmediateShownPeriod;
  // A ratio of 1 means the whole content is visible, so the parent's "shown" is cleared.
  if (isSame(ratio, 1.0)) {
    if (auto err = parent->unsetState(CString("shown"), immediate)) return QEN_ERR(std::move(err), getFullName(), "");
  } else {
    if (auto err = parent->setState(CString("shown"), immediate)) return QEN_ERR(std::move(err), getFullName(), "");
  }
  return {};
}

CErrorCode C::updateScroller() {
  CView* view = scrolledView.get();
  if (!view) return {};
  double viewOffset, viewRatio;
  readScrolledView(view, viewOffset, viewRatio);
  // The offset is set, then the ratio, then the offset again. The first call is clamped by the old
  // ratio (an old ratio of 1 forces 0), and the centre-anchored ratio change moves the offset. The
  // final call therefore lands on the view's exact offset.
  if (auto err = setScrollOffset(viewOffset, false, true)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = setScrollRatio(viewRatio, 0, false)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = setScrollOffset(viewOffset, false, true)) return QEN_ERR(std::move(err), getFullName(), "");
  updateAreas();
  return {};
}

CErrorCode C::switchSnapshot() {
  if (!isSnapshotsEnabled) return {};
  CView* view = scrolledView.get();
  if (!view) return {};
  // The bar holds two stored {offset, ratio} pairs, both starting as {0, 1}, so the first switch
  // shows the whole content. The bar's own offset and ratio are not set here.
  readScrolledView(view, snapshots[snapshotIndex][0], snapshots[snapshotIndex][1]);
  snapshotIndex = 1 - snapshotIndex;
  const double nextOffset = snapshots[snapshotIndex][0], nextRatio = snapshots[snapshotIndex][1];
  if (auto err = view->setAttribute(CString(isVertical ? "offset-y" : "offset-x"), nextOffset, true))
    return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = view->setAttribute(CString(isVertical ? "ratio-y" : "ratio-x"), nextRatio, true))
    return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = view->redrawScrollers()) return QEN_ERR(std::move(err), getFullName(), "");
  writeParam(offsetSlot, nextOffset);
  writeParam(ratioSlot, nextRatio);
  // The thumb jumps, so a hover left over from the old position is cleared.
  setHoveredPart(PartNone);
  redrawAll();
  return {};
}

// --- drags ------------------------------------------------------------------------------------------------

CErrorCode C::startDrag(double x, double y, bool isSecondButton, bool isPan, bool isPagingAllowed) {
  const double length = getLength();
  for (int part = 0; part < PartCount; ++part) {
    const bool isHit = isPan ? part == PartBody : hitPart(x, y) == part;
    if (!isHit || part == draggedPart) continue;
    draggedPart = part;
    // The cursor is hidden when the pointer's movement would not match the thumb's movement: the
    // second button, pan, a handle, or an enlarged thumb, which setScrollOffset moves at half
    // speed. Popup drags never hide it.
    isHiddenCursorDrag =
        (isSecondButton || isPan || part != PartBody || thumbSize > ratio) && !isPopupDrag;
    if (auto err = drag.start(this, nullptr, isVertical, isHiddenCursorDrag, false))
      return QEN_ERR(std::move(err), getFullName(), "");
    // On a bar that is not resizeable, the pointer travel is limited to what the offset can move.
    // Example: length 200, offset 0.2, ratio 0.3 gives -40 .. 100 pixels.
    if (!isResizeable) drag.setMinMax(-offset * length, (1 - ratio - offset) * length);
    panCounter = 0;
    break;
  }
  // A left press beside the thumb pages towards the press. A right press never pages, which is why
  // endPressR sends no "scroll-stop".
  if (draggedPart == PartNone && isPagingAllowed && !isSecondButton) {
    const CRectangle& body = partRects[PartBody];
    const bool isBefore = isVertical ? y < body.y : x < body.x;
    CEventParams params;
    params[CString("delta")] = (isBefore ? -1.0 : 1.0) * ratio * 10;
    if (auto err = runEvent(CString("scroll-start"), params)) return QEN_ERR(std::move(err), getFullName(), "");
  }
  return {};
}

void C::setHoveredPart(int part) {
  // The bar redraws only when the hovered part actually changes.
  if (part == hoveredPart) return;
  hoveredPart = part;
  redrawAll();
}

void C::endPopupDrag() {
  if (!isPopupDrag) return;
  isPopupDrag = false;
  drag.stop();
  draggedPart = PartNone;
  if (CView* view = scrolledView.get()) view->redrawAll();
}

CErrorCode C::endPress(bool isPan) {
  isPressed = false;
  // A hidden cursor is put back on the dragged part before the drag stops, so it reappears on the
  // thumb.
  if (drag.getIsCursorHidden() && draggedPart != PartNone) drag.center(partRects[draggedPart]);
  draggedPart = PartNone;
  if (isPan) setHoveredPart(PartNone);
  drag.stop();
  // "scroll-stop" is sent on every release, so any paging started by the press ends.
  if (auto err = runEvent(CString("scroll-stop"))) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

void C::endPressR(bool isPan) {
  if (draggedPart != PartNone) {
    if (isPan)
      setHoveredPart(PartNone);
    else
      drag.center(partRects[draggedPart]);
  }
  draggedPart = PartNone;
  drag.stop();
}

// --- input ------------------------------------------------------------------------------------------------

CErrorCode C::onMousePress(CEventParams& params) {
  if (auto err = CView::onMousePress(params)) return QEN_ERR(std::move(err), getFullName(), "");
  // A drag that entered from a popup ends when a real press arrives.
  endPopupDrag();
  isPressed = true;
  if (!scrolledView.get()) return {};
  const bool isPan = getBoolParam(params, "is-pan", false);
  // With snapshots enabled, a double click switches position instead of starting a drag.
  if (getBoolParam(params, "is-double-click", false) && !isPan && isSnapshotsEnabled) {
    if (auto err = switchSnapshot()) return QEN_ERR(std::move(err), getFullName(), "");
    return {};
  }
  const double x = getDoubleParam(params, "x", 0), y = getDoubleParam(params, "y", 0);
  if (auto err = startDrag(x, y, false, isPan, true)) return QEN_ERR(std::move(err), getFullName(), "");
  if (isPan) setHoveredPart(PartBody);
  return {};
}

CErrorCode C::onMousePressR(CEventParams& params) {
  if (auto err = CView::onMousePressR(params)) return QEN_ERR(std::move(err), getFullName(), "");
  const bool isPan = getBoolParam(params, "is-pan", false);
  const double x = getDoubleParam(params, "x", 0), y = getDoubleParam(params, "y", 0);
  if (auto err = startDrag(x, y, true, isPan, true)) return QEN_ERR(std::move(err), getFullName(), "");
  if (isPan) setHoveredPart(PartBody);
  return {};
}

CErrorCode C::onMouseMove(CEventParams& params) {
  if (auto err = CView::onMouseMove(params)) return QEN_ERR(std::move(err), getFullName(), "");
  const double length = getLength();
  if (length < MinLength) return {};
  const double x = getDoubleParam(params, "x", 0), y = getDoubleParam(params, "y", 0);
  const bool isPan = getBoolParam(params, "is-pan", false);
  const int button = getIntParam(params, "button", 0);
  CView* root = getRootCView();
  // The left button is held but this bar saw no press: a drag that moved in inside a popup window
  // starts here, with paging off. startDrag skips a part that is already dragged, so repeated
  // moves do not restart it.
  if (button == ButtonLeft && !isPressed && root && root->getBoolAttribute("is-popup-window")) {
    isPopupDrag = true;
    if (auto err = startDrag(x, y, false, isPan, false)) return QEN_ERR(std::move(err), getFullName(), "");
  }
  int hovered = hoveredPart;
  // During a drag or pan, the hover stays on its part.
  if (draggedPart == PartNone && !isPan) hovered = hitPart(x, y);
  if (draggedPart != PartNone) {
    drag.update(getBoolParam(params, "is-shift", false));
    if (isHiddenCursorDrag) {
      const bool isOutside = isVertical ? (y < 0 || y > length) : (x < 0 || x > length);
      // A pan recentres the hidden cursor on every tenth move; any other drag does so once the
      // pointer leaves the bar's length.
      if (isPan ? ++panCounter % 10 == 0 : isOutside) drag.moveCursorToOrigin();
    }
    // The step of this update: the thumb follows the pointer's movement since the last one.
    const double f = (isVertical ? drag.delta.y : drag.delta.x) / length;
    CErrorCode err;
    if (draggedPart == PartEndHandle) {
      err = setScrollRatio(ratio + f, -1, true);
    } else if (draggedPart == PartStartHandle) {
      // Moving the start handle towards the start (negative f) grows the ratio while keeping the
      // end.
      err = setScrollRatio(ratio - f, 1, true);
    } else if (button == ButtonRight && isResizeable) {
      // A right-button drag on a resizeable bar zooms about the centre. The sign is flipped on a
      // vertical bar.
      err = setScrollRatio(ratio + (isVertical ? -f : f), 0, true);
    } else {
      err = setScrollOffset(offset + f, true, true);
    }
    if (err) return QEN_ERR(std::move(err), getFullName(), "");
  }
  setHoveredPart(hovered);
  return {};
}

CErrorCode C::onMouseRelease(CEventParams& params) {
  if (auto err = CView::onMouseRelease(params)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = endPress(getBoolParam(params, "is-pan", false))) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::onMouseReleaseR(CEventParams& params) {
  if (auto err = CView::onMouseReleaseR(params)) return QEN_ERR(std::move(err), getFullName(), "");
  endPressR(getBoolParam(params, "is-pan", false));
  return {};
}

// A press dragged off a bar that does not intercept ends in a cancel instead of the release:
// the gesture ends the same way, so neither paging nor a hidden cursor outlives the press.
CErrorCode C::onMouseCancel() {
  if (auto err = CView::onMouseCancel()) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = endPress(false)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::onMouseCancelR() {
  if (auto err = CView::onMouseCancelR()) return QEN_ERR(std::move(err), getFullName(), "");
  endPressR(false);
  return {};
}

CErrorCode C::onMouseExit() {
  setHoveredPart(PartNone);
  endPopupDrag();
  return {};
}

CErrorCode C::onMouseWheel(CEventParams& params) {
  // The wheel is ignored during a drag.
  if (draggedPart != PartNone) return {};
  setHoveredPart(PartNone);
  const double delta = getDoubleParam(params, "delta", 0);
  // A resizeable bar zooms by 0.1 × delta; any other bar scrolls against delta, so a delta of 1
  // moves the offset by -0.1.
  CErrorCode err = isResizeable ? setScrollRatio(ratio + 0.1 * delta, 0, true) : setScrollOffset(offset - 0.1 * delta, true, true);
  if (err) return QEN_ERR(std::move(err), getFullName(), "");
  // The hover is recomputed at the pointer after the thumb has moved.
  if (auto moved = onMouseMove(params)) return QEN_ERR(std::move(moved), getFullName(), "");
  return {};
}

// --- the bar's events -------------------------------------------------------------------------------------

CErrorCode C::onChangeRatioBy(CEventParams& params) {
  if (!isResizeable) return {};
  if (auto err = setScrollRatio(ratio + getDoubleParam(params, "delta", 0), 0, true))
    return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::onScroll(CEventParams& params) {
  if (auto err = setScrollOffset(getDoubleParam(params, "offset", 0), true, true))
    return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::onScrollBy(CEventParams& params) {
  if (auto err = setScrollOffset(offset + getDoubleParam(params, "delta", 0), true, true))
    return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::onScrollStart(CEventParams& params) {
  // Paging passes ±10 × ratio, so each step is one visible range. Example: ratio 0.25 gives a
  // delta of 2.5 and a step of 0.25.
  autoScrollStep = 0.1 * getDoubleParam(params, "delta", 0);
  if (auto err = onScrollTimer()) return QEN_ERR(std::move(err), getFullName(), "");
  autoScrollDelay = AutoScrollDelay;
  isAutoScrollActive = true;
  return {};
}

CErrorCode C::onScrollStop() {
  autoScrollDelay = 0;
  isAutoScrollActive = false;
  return {};
}

CErrorCode C::onScrollTimer() {
  if (!isAutoScrollActive) return {};
  if (autoScrollDelay > 0) {
    --autoScrollDelay;
    return {};
  }
  // setScrollOffset clamps, so steps at either end change nothing while the timer keeps ticking
  // until "scroll-stop".
  if (auto err = setScrollOffset(offset + autoScrollStep, true, true)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::onScrolledViewChanged() {
  // Only when both parameters are bound and active does the view take their stored values. A
  // layout is then requested so that handleViewAreaUpdate refits the thumb.
  if (scrolledView.get() && boundParam(offsetSlot) && boundParam(ratioSlot)) {
    CUIParamChangeData change;
    if (auto err = handleUIParam(change)) return QEN_ERR(std::move(err), getFullName(), "");
  }
  if (CViewArea* area = getViewArea()) area->requestUpdate();
  return {};
}

CErrorCode C::onSwitchSnapshot() {
  if (auto err = switchSnapshot()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::onUpdateScroller() {
  // While a part is dragged, the view's echo of the drag is ignored, so it cannot fight the
  // pointer.
  if (draggedPart != PartNone) return {};
  if (auto err = updateScroller()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::handleUIParam(const CUIParamChangeData& change) {
  if (change.elementCount != 0) return {};
  CView* view = scrolledView.get();
  CUIParam* offsetParam = boundParam(offsetSlot);
  CUIParam* ratioParam = boundParam(ratioSlot);
  if (!view || !offsetParam || !ratioParam) return {};
  const double nextRatio = ratioParam->getAutomationValue(0);
  const double nextOffset = offsetParam->getAutomationValue(0);
  if (auto err = view->setAttribute(CString(isVertical ? "ratio-y" : "ratio-x"), nextRatio, true))
    return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = view->setAttribute(CString(isVertical ? "offset-y" : "offset-x"), nextOffset, true))
    return QEN_ERR(std::move(err), getFullName(), "");
  // The bar then takes back from the view the values the view accepted.
  if (auto err = updateScroller()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// --- layout and drawing -----------------------------------------------------------------------------------

CErrorCode C::handleViewAreaUpdate(const CRectangle& total, const CRectangle& clip) {
  if (auto err = CView::handleViewAreaUpdate(total, clip)) return QEN_ERR(std::move(err), getFullName(), "");
  // A thumb sized for another length is fitted to this one about the visible range's centre,
  // so that the thumb keeps its minimum length and shows the ratio again.
  const double length = getLength();
  // This must be read before laidOutLength is overwritten.
  const bool hadNoLength = laidOutLength < MinLength;
  laidOutLength = length;
  if (length >= MinLength) {
    // Example: with ratio 0.1 at length 200 the thumb is 0.2. Shrinking the bar to 100 makes the
    // minimum 0.4, so centerThumb refits the thumb.
    const double minSize = std::fmin(length, MinThumbLength) / length;
    if (!isSame(thumbSize, std::fmax(ratio, minSize))) centerThumb(minSize);
    // The scrolled view's first "update-scroller" may have come while the bar had no length
    // and could take no ratio: it takes the view's values now.
    if (hadNoLength && draggedPart == PartNone) {
      if (auto err = updateScroller()) return QEN_ERR(std::move(err), getFullName(), "");
    }
  }
  updateAreas();
  return {};
}

bool C::prepareDraw() {
  drawData.colors.clear();
  CViewColors* colors = getViewColors();
  // The current colour state is saved, switched for each image, and restored afterwards.
  const CString shown = colors ? colors->getStateName(colors->getCurrentState()) : CString();
  auto prepare = [&](int image, const char* state) {
    if (colors) colors->setColorState(CString(state));
    prepareDrawImage(image, true, drawData.colors[image]);
  };
  const char* bodyState = hoveredPart == PartBody ? "Hilite" : "";
  // The caps share the body's state so the whole thumb highlights together.
  for (int image : {ImageBody, ImageEndCap, ImageStartCap}) prepare(image, bodyState);
  // Handles are prepared only on a resizeable bar; draw skips any image without prepared colours.
  if (isResizeable) {
    prepare(ImageEndHandle, hoveredPart == PartEndHandle ? "Hover" : "");
    prepare(ImageStartHandle, hoveredPart == PartStartHandle ? "Hover" : "");
  }
  if (colors) colors->setColorState(shown);
  return true;
}

void C::draw(CSector& sector) const {
  auto drawOne = [&](int image, bool tile) {
    auto* node = drawData.colors.findNode(image);
    if (!node) return;
    // Only the body tiles, along the bar's axis. The drawing order puts the caps over the body,
    // the handles over the caps, and the marker last.
    drawImage(sector, image, true, node->value, imagePoints[image], imageRegions[image], 1.0, tile && !isVertical,
              tile && isVertical, false);
  };
  drawOne(ImageBody, true);
  drawOne(ImageEndCap, false);
  drawOne(ImageStartCap, false);
  if (isResizeable) {
    drawOne(ImageEndHandle, false);
    drawOne(ImageStartHandle, false);
  }
  if (isShowRealRange) drawInvertedRect(sector, realRangeRegion);
}

}  // namespace qen
