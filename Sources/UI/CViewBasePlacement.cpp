// The placement layer's building step, its links in the view tree, the z-index rule, opacity,
// disabled state and redraw requests. The attribute handlers live in CViewBasePlacementAttrs.cpp.
#include "UI/CViewBasePlacement.h"

#include <cfloat>
#include <cmath>
#include <cstdio>

#include "UI/CSectorMap.h"

namespace qen {

CViewBasePlacement::CViewBasePlacement() = default;

// The area goes first because it is created with this view as its update handler and takes part in
// the window's expression system; the redraw rectangles and a root view's sector map are plain
// data and may follow.
CViewBasePlacement::~CViewBasePlacement() {
  // The area leaves the expression system and the pending lists before anything it may name.
  viewArea.reset();
  redrawRects.clear();
  sectorMap.reset();
}

// --- building ---------------------------------------------------------------------------------

CErrorCode CViewBasePlacement::init() {
  // CObject's own building step must succeed first, since every attribute read below depends on
  // it; its error gets the view's full name as location.
  if (auto err = CObject::init()) return QEN_ERR(std::move(err), getFullName(), "");
  // All four values restart at 1 so the cumulative updates at the end of either branch start from
  // a known own value, even on a repeated init.
  opacity = cumulativeOpacity = drawOpacity = cumulativeDrawOpacity = 1.0;
  setDebug(getBoolAttribute("debug"));
  setName(getFullName());
  // Both branches wrap their own errors, so they are returned unchanged here.
  if (auto err = getBoolAttribute("is-root-view") ? initRootView() : initChildView()) return err;
  return {};
}

void CViewBasePlacement::createArea(CViewArea* parentArea, bool scrollable) {
  // The previous area is destroyed before the new one is built, so a repeated init never holds two
  // areas for the same view.
  viewArea.reset();
  viewArea = new CViewArea(this, parentArea, scrollable);
}

CErrorCode CViewBasePlacement::initRootView() {
  createArea(nullptr, false);
  // Child views copy this pointer from their parent, so the root's init must run before any
  // descendant's.
  rootView = this;
  parentView = nullptr;
  isDecorative = getBoolAttribute("is-decorative");
  isDynamic = false;
  zIndex = 0;
  sectorMap = new CSectorMap;
  if (!viewArea || !viewArea->getExpressionSystem() || !sectorMap)
    return QEN_ERR({}, getFullName(), "@qenstr_CViewBasePlacement_init_OutOfMemory Out of memory for the view's layout.");
  // At the root the product is just the own value, so both cumulative opacities become 1 here.
  updateCumulativeOpacity();
  updateCumulativeDrawOpacity();
  return {};
}

CErrorCode CViewBasePlacement::initChildView() {
  // A parent that is an object but not a view casts to null and fails the init.
  parentView = dynamic_cast<CViewBasePlacement*>(getParent());
  if (!parentView)
    return QEN_ERR({}, getFullName(), "@qenstr_CViewBasePlacement_init_NoParentView Unable to locate parent view.");
  // The parent must already be initialized; an uninitialized parent has a null root view and fails
  // here.
  rootView = parentView->rootView;
  if (!rootView)
    return QEN_ERR({}, getFullName(), "@qenstr_CViewBasePlacement_init_NoRootView Unable to locate root view.");
  isScrollable = getBoolAttribute("is-scrollable");
  createArea(parentView->getViewArea(), isScrollable);
  if (!viewArea)
    return QEN_ERR({}, getFullName(), "@qenstr_CViewBasePlacement_init_OutOfMemory Out of memory for the view's layout.");

  // An explicit nonzero level wins; otherwise a positive parent level grows by one per generation
  // (parent 2 gives child 3), a negative one is copied unchanged (-1 stays -1), and zero leaves
  // the area's default.
  const int unclipLevel = getIntAttribute("unclip-level");
  if (unclipLevel != 0) {
    viewArea->setUnclipLevel(unclipLevel);
  } else if (CViewArea* parentArea = parentView->getViewArea()) {
    const int parentLevel = parentArea->getUnclipLevel();
    if (parentLevel > 0) viewArea->setUnclipLevel(parentLevel + 1);
    if (parentLevel < 0) viewArea->setUnclipLevel(parentLevel);
  }

  isDecorative = getBoolAttribute("is-decorative");
  // Dynamic is inherited down the tree, but "is-force-non-dynamic" overrides both the parent and
  // the view's own flag.
  isDynamic = parentView->isDynamic || getBoolAttribute("is-dynamic");
  if (getBoolAttribute("is-force-non-dynamic")) isDynamic = false;
  // Must follow the dynamic flag, because the default z-index base depends on it.
  zIndex = computeZIndex();
  updateCumulativeOpacity();
  updateCumulativeDrawOpacity();
  return {};
}

int CViewBasePlacement::computeZIndex() const {
  // "-1 ^" places a view relative to another one (here just below its parent); any other
  // text is added to the default stacking order under the parent.
  int z = -1;
  const CString text = getStringAttribute("z-index");
  const int blank = text.findChar(' ');
  // With a blank, the part after it names a target view and the part before is an offset: a target
  // at 5000 with offset -1 gives 4999. A missing target is logged and the default rule applies
  // instead.
  if (blank >= 0) {
    const CString targetName = text.substr(blank + 1);
    auto* target = dynamic_cast<CViewBasePlacement*>(findObjectInternal(targetName));
    if (target) {
      z = target->zIndex + text.substr(0, blank).getInt(0);
    } else {
      char line[1024];
      std::snprintf(line, sizeof line, "Z-index target not found: %s",
                    reinterpret_cast<const char*>(targetName.convertToASCII().narrowData()));
      logLine(line);
    }
  }
  if (z != -1) return z;
  // Default rule: the parent's child base attribute, or the parent's own z-index when that is 0.
  int base = parentView->getIntAttribute(isDynamic ? "z-index-dynamic-childs" : "z-index-static-childs");
  if (base == 0) base = parentView->zIndex;
  // The parent's child count at the time this view initializes, so later children stack above
  // earlier ones.
  const int siblings = parentView->getChilds().getItemCount();
  // Example: a static third child of the root (root z 0, no base attribute, 3 children) with
  // "z-index" 2 gives 0 + 1000 + 3 + 300000 + 2 = 301003.
  base += (isDynamic ? 1500 : 1000) + siblings;
  if (parentView == rootView) base += siblings * 100000;
  return base + text.getInt(0);
}

// --- queries ------------------------------------------------------------------------------------

CSectorMap* CViewBasePlacement::getSectorMap() const noexcept { return rootView ? rootView->sectorMap.get() : nullptr; }

CViewBasePlacement* CViewBasePlacement::fromArea(const CViewArea* area) {
  if (!area) return nullptr;
  // The area was created with its view as update handler, so the cast recovers the view; a handler
  // of another type gives null.
  return dynamic_cast<CViewBasePlacement*>(area->getUpdateHandler());
}

const CString& CViewBasePlacement::getHint() const { return getStringAttribute("hint"); }

const CString& CViewBasePlacement::getRedirectViewName() const { return getStringAttribute("redirect-get-view-at"); }

CErrorCode CViewBasePlacement::updateDelayedOperations() {
  if (!viewArea) return {};
  if (auto err = viewArea->updateDelayedOperations()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CViewArea::EPlacement CViewBasePlacement::getPlacement() const noexcept {
  return viewArea ? viewArea->getPlacement() : CViewArea::PlacementNone;
}

CRectangle CViewBasePlacement::getClipArea() const { return viewArea ? viewArea->getClipArea() : CRectangle(); }
double CViewBasePlacement::getDrawOriginX() const { return viewArea ? viewArea->getTotalArea().x : 0; }
double CViewBasePlacement::getDrawOriginY() const { return viewArea ? viewArea->getTotalArea().y : 0; }
double CViewBasePlacement::getDrawSizeX() const { return viewArea ? viewArea->getTotalArea().width : 0; }
double CViewBasePlacement::getDrawSizeY() const { return viewArea ? viewArea->getTotalArea().height : 0; }

// --- disabled state -------------------------------------------------------------------------------

CErrorCode CViewBasePlacement::setIsDisabled(bool disabled) {
  // An unchanged flag runs no event and requests no redraw.
  if (disabled == isDisabled) return {};
  isDisabled = disabled;
  // Runs on enabling as well as disabling; if it fails, the flag is already changed but nothing is
  // redrawn or passed down.
  if (auto err = runEvent("mouse-exit")) return QEN_ERR(std::move(err), getFullName(), "");
  redrawAll();
  redrawAllChilds();
  if (auto err = updateCumulativeDisabledState()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CViewBasePlacement::updateCumulativeDisabledState() {
  CErrorCode result;
  // A CErrorCode that tests true is an error, so returning its negation stops the walk at the
  // first failing child.
  forEachChildView([&result](CViewBasePlacement* child) {
    result = child->updateCumulativeDisabledState();
    return !result;
  });
  if (result) return QEN_ERR(std::move(result), getFullName(), "");
  return {};
}

bool CViewBasePlacement::getIsDisabled() const noexcept {
  // Walks the whole ancestor chain on each call, costing one step per tree level.
  for (const CViewBasePlacement* view = this; view; view = view->parentView)
    if (view->isDisabled) return true;
  return false;
}

// --- opacity --------------------------------------------------------------------------------------

void CViewBasePlacement::setOpacity(double value) {
  if (std::fabs(value - opacity) <= DBL_EPSILON) return;
  opacity = value;
  updateCumulativeOpacity();
  redrawAll();
}

void CViewBasePlacement::setDrawOpacity(double value) {
  if (std::fabs(value - drawOpacity) <= DBL_EPSILON) return;
  drawOpacity = value;
  updateCumulativeDrawOpacity();
  redrawAll();
}

void CViewBasePlacement::updateCumulativeOpacity() {
  updateCumulative(&CViewBasePlacement::opacity, &CViewBasePlacement::cumulativeOpacity);
}

void CViewBasePlacement::updateCumulativeDrawOpacity() {
  updateCumulative(&CViewBasePlacement::drawOpacity, &CViewBasePlacement::cumulativeDrawOpacity);
}

void CViewBasePlacement::updateCumulative(double CViewBasePlacement::*own, double CViewBasePlacement::*product) {
  double value = 1.0;
  // The product is rebuilt from every ancestor's own value, not from the parent's product: parent
  // 0.5 and child 0.8 give 0.4.
  for (const CViewBasePlacement* view = this; view; view = view->parentView) value *= view->*own;
  const bool changed = std::fabs(value - this->*product) > DBL_EPSILON;
  // The product is stored even when unchanged; only a real change costs a walk over the subtree.
  this->*product = value;
  if (!changed) return;
  forEachChildView([own, product](CViewBasePlacement* child) {
    child->updateCumulative(own, product);
    return true;
  });
}

// --- redraw requests ------------------------------------------------------------------------------

void CViewBasePlacement::redrawAll() {
  // A zero frame makes the next preparation treat the view as never prepared.
  lastPrepareFrame = 0;
  isRedrawAll = true;
  if (viewArea && viewArea->getExpressionSystem()) viewArea->getExpressionSystem()->redrawObject(viewArea.get());
}

void CViewBasePlacement::redrawArea(const CRectangle& rectangle) {
  if (rectangle.isEmpty()) return;
  // Once the whole view and at least one rectangle are queued, further rectangles add nothing.
  // With the whole view queued and no rectangle, the rectangle is still added, but
  // takeRedrawRequest then uses the clip area.
  if (isRedrawAll && redrawRects.getItemCount() > 0) return;
  lastPrepareFrame = 0;
  CRectangle inWindow = rectangle;
  if (viewArea) {
    // The rectangle is moved from view coordinates into window pixels using the area's total
    // origin.
    inWindow.x += viewArea->getTotalArea().x;
    inWindow.y += viewArea->getTotalArea().y;
  }
  redrawRects.add(inWindow);
  if (viewArea && viewArea->getExpressionSystem()) viewArea->getExpressionSystem()->redrawObject(viewArea.get());
}

void CViewBasePlacement::redrawAllChilds() {
  forEachChildView([](CViewBasePlacement* child) {
    child->redrawAll();
    child->redrawAllChilds();
    return true;
  });
}

void CViewBasePlacement::takeRedrawRequest(CSectorMap& map) {
  // Queuing the whole view or queuing nothing both fall back to the clip rectangle.
  if (isRedrawAll || redrawRects.getItemCount() == 0) {
    map.updateSectors(getClipArea(), this);
  } else {
    for (int i = 0; i < redrawRects.getItemCount(); ++i) map.updateSectors(redrawRects[i], this);
  }
  // Both kinds of request are cleared, so the next redraw starts from an empty queue.
  isRedrawAll = false;
  redrawRects.clear();
}

}  // namespace qen
