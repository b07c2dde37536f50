// The view's creation, handler registration, building, release and its reaction to new
// rectangles. Colours and resource attributes live in CViewPalette.cpp, drawing in
// CViewDraw.cpp and CViewImages.cpp.
#include "UI/CView.h"

#include <cmath>

#include "UI/CSectorMap.h"
#include "UI/CViewColors.h"

namespace qen {

namespace {

// The bodies of the static handlers: the virtual method, with a location line added to its error.
template <CErrorCode (CView::*Method)(CAttribute&)>
CErrorCode callAttr(CObject* object, CAttribute& attribute) {
  if (auto err = (static_cast<CView*>(object)->*Method)(attribute)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

template <CErrorCode (CView::*Method)()>
CErrorCode callEvent(CObject* object) {
  if (auto err = (static_cast<CView*>(object)->*Method)()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

template <CErrorCode (CView::*Method)(CEventParams&)>
CErrorCode callEventParams(CObject* object, CEventParams& params) {
  if (auto err = (static_cast<CView*>(object)->*Method)(params)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// True when a coordinate moved by more than 2^-52, or either is no number.
bool moved(double a, double b) noexcept { return !(std::fabs(a - b) <= 2.220446049250313e-16); }

bool rectangleMoved(const CRectangle& a, const CRectangle& b) noexcept {
  return moved(a.x, b.x) || moved(a.y, b.y) || moved(a.width, b.width) || moved(a.height, b.height);
}

}  // namespace

CObject* CView::create() { return new CView; }

void CView::registerHandlers(CObjectHandlers& handlers) {
  CViewBaseCtlEvents::registerHandlers(handlers);
  handlers.regAttr("brush-set", &_attrBrushSet);
  handlers.regAttr("color", &_attrColor);
  handlers.regAttr("image-set", &_attrImageSet);
  handlers.regAttr("image-set-range", &_attrImageSetRange);
  handlers.regAttr("is-gradient-animated", &_attrIsGradientAnimated);
  handlers.regAttr("palette", &_attrPalette);
  handlers.regEvent("close-window", &_onCloseWindow);
  handlers.regEvent("dynamic-palette-updated", &_onDynamicPaletteUpdated);
  handlers.regEvent("gradient-timer", &_onGradientTimer);
  handlers.regEvent("pre-close-window", &_onPreCloseWindow);
  handlers.regEvent("popup-closed", &_onPopupClosed);
  handlers.regEvent("popup-created", &_onPopupCreated);
  handlers.regEvent("popup-result", &_onPopupResult);
  handlers.regEvent("popup-toggle", &_onPopupToggle);
  handlers.regEvent("request-view-area-updates", &_onRequestViewAreaUpdates);
}

CErrorCode CView::_attrBrushSet(CObject* o, CAttribute& a) { return callAttr<&CView::attrBrushSet>(o, a); }
CErrorCode CView::_attrColor(CObject* o, CAttribute& a) { return callAttr<&CView::attrColor>(o, a); }
CErrorCode CView::_attrImageSet(CObject* o, CAttribute& a) { return callAttr<&CView::attrImageSet>(o, a); }
CErrorCode CView::_attrImageSetRange(CObject* o, CAttribute& a) { return callAttr<&CView::attrImageSetRange>(o, a); }
CErrorCode CView::_attrIsGradientAnimated(CObject* o, CAttribute& a) {
  return callAttr<&CView::attrIsGradientAnimated>(o, a);
}
CErrorCode CView::_attrPalette(CObject* o, CAttribute& a) { return callAttr<&CView::attrPalette>(o, a); }
CErrorCode CView::_onCloseWindow(CObject* o) { return callEvent<&CView::onCloseWindow>(o); }
CErrorCode CView::_onDynamicPaletteUpdated(CObject* o) { return callEvent<&CView::onDynamicPaletteUpdated>(o); }
CErrorCode CView::_onGradientTimer(CObject* o) { return callEvent<&CView::onGradientTimer>(o); }
CErrorCode CView::_onPreCloseWindow(CObject* o, CEventParams& p) { return callEventParams<&CView::onPreCloseWindow>(o, p); }
CErrorCode CView::_onPopupClosed(CObject* o) { return callEvent<&CView::onPopupClosed>(o); }
CErrorCode CView::_onPopupCreated(CObject* o, CEventParams& p) { return callEventParams<&CView::onPopupCreated>(o, p); }
CErrorCode CView::_onPopupResult(CObject* o, CEventParams& p) { return callEventParams<&CView::onPopupResult>(o, p); }
CErrorCode CView::_onPopupToggle(CObject* o, CEventParams& p) { return callEventParams<&CView::onPopupToggle>(o, p); }
CErrorCode CView::_onRequestViewAreaUpdates(CObject* o) { return callEvent<&CView::onRequestViewAreaUpdates>(o); }

CView::CView() = default;

CView::~CView() { dropColors(); }

// --- building ------------------------------------------------------------------------------------------

CErrorCode CView::init() {
  if (auto err = CViewBase::init()) return QEN_ERR(std::move(err), getFullName(), "");
  isAutoRatio = getBoolAttribute("is-auto-ratio");
  isDebugArea = getBoolAttribute("debug-area");
  if (auto err = initColors()) return err;
  rootCView = dynamic_cast<CView*>(getRootView());
  if (!rootCView) return QEN_ERR({}, getFullName(), "@qenstr_CView_init_NoRootView Unable to find root view.");
  if (getParentView()) {
    parentCView = dynamic_cast<CView*>(getParent());
    if (!parentCView) return QEN_ERR({}, getFullName(), "@qenstr_CView_init_NoSectorMap Unable to find sector map.");
  } else {
    parentCView = nullptr;
    if (auto err = initRootPalette()) return QEN_ERR(std::move(err), getFullName(), "");
    isWindowDraggable = getBoolAttribute("is-window-draggable");
  }
  if (clipRegions.getItemCount() == 0) {
    addClipRegion();
    defaultClipRegion = addClipRegion();
  }
  if (!hasSharedColors) initOwnColors();
  return {};
}

CErrorCode CView::initColors() {
  dropColors();
  const CString& shared = getStringAttribute("shared-color");
  if (getParentView() && !shared.isEmpty()) {
    auto* owner = dynamic_cast<CView*>(findObject(shared));
    if (!owner || !owner->viewColors)
      return QEN_ERR({}, getFullName(), "@qenstr_CView_init_NoSharedColor Unable to find shared color.");
    viewColors = owner->viewColors;
    viewColors->retain();
    hasSharedColors = true;
  } else {
    viewColors = new CViewColors;
    if (!viewColors)
      return QEN_ERR({}, getFullName(), "@qenstr_CView_init_OutOfMemory Out of memory for the view's colours.");
  }
  const CString& disabled = getStringAttribute("disabled-color");
  if (!disabled.isEmpty()) viewColors->setDisabledColorNames(disabled);
  return {};
}

CErrorCode CView::initRootPalette() {
  if (!getStringAttribute("palette").isEmpty()) return updatePalette();
  cptr<CObject*> palette;
  if (auto err = findObjectChecked(palette, "ui.palette")) return err;
  // The root view follows the dynamic palette's announcements; its colours take part in the
  // record's look-ups together with the palette's class.
  listenObject(palette->getFullName(), "dynamic-palette-updated", "dynamic-palette-updated");
  return {};
}

void CView::initOwnColors() {
  viewColors->setRootColors(rootCView->viewColors);
  viewColors->setBaseColorName("Panel");
  const CStateData* data = getStateData();
  viewColors->setColorState(data ? data->baseMorphState.colorState : CString());
  CStructArray<CString, 32> slots;
  getStringAttribute("color-slots").split(slots, '|', true);
  for (int i = 0; i < slots.getItemCount(); ++i)
    viewColors->setSlotColor(i, slots[i] == "." ? CString() : slots[i]);
}

CErrorCode CView::initAttrs() {
  if (auto err = CViewBase::initAttrs()) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = static_cast<CViewAreaUpdateHandler*>(this)->updateCompactSize())
    return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CView::initChilds() {
  if (auto err = CViewBase::initChilds()) return QEN_ERR(std::move(err), getFullName(), "");
  if (!getParentView()) {
    if (auto err = updateDelayedOperations()) return QEN_ERR(std::move(err), getFullName(), "");
    if (CObject* window = findObject(getStringAttribute("window"))) {
      if (auto err = window->runEvent("content-ready")) return QEN_ERR(std::move(err), getFullName(), "");
    }
  }
  if (auto err = sendEvent("view-ready", false)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// --- release ------------------------------------------------------------------------------------------------

void CView::dropColors() noexcept {
  CViewColors::release(viewColors);
  viewColors = nullptr;
  hasSharedColors = false;
}

void CView::performRelease() {
  // Each view holds a reference: a record outlives its owner while a sharer still draws with it.
  dropColors();
  if (CViewArea* area = getViewArea()) {
    if (CSectorMap* map = getSectorMap()) map->deleteView(this, area->getClipArea());
  }
  CViewBase::performRelease();
}

// --- visibility and rectangles ------------------------------------------------------------------------

CErrorCode CView::handleVisibilityUpdate() {
  if (auto err = updateDelayedOperations()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CView::onRequestViewAreaUpdates() {
  isViewAreaUpdateRequested = true;
  return {};
}

CErrorCode CView::handleViewAreaUpdate(const CRectangle& total, const CRectangle& clip) {
  if (auto err = CViewBase::handleViewAreaUpdate(total, clip)) return QEN_ERR(std::move(err), getFullName(), "");
  if (clipRegions.getItemCount() > defaultClipRegion && defaultClipRegion > 0) {
    CRectangleShort rounded;
    rounded.importRound(clip);
    clipRegions[0].setOwnRect(rounded);
    rounded.importRound(total);
    clipRegions[defaultClipRegion].setOwnRect(rounded);
    for (int i = 0; i < clipRegions.getItemCount(); ++i) clipRegions[i].doUpdate();
  }
  if (CSectorMap* map = getSectorMap()) map->moveView(this, lastClipArea, clip);
  const bool changed = rectangleMoved(lastClipArea, clip) || rectangleMoved(lastTotalArea, total);
  lastClipArea = clip;
  lastTotalArea = total;
  if (!getParentView()) {
    if (auto err = updateRootWindowBounds()) return QEN_ERR(std::move(err), getFullName(), "");
  }
  if (changed && isViewAreaUpdateRequested) {
    if (auto err = sendEvent("view-area-update", false)) return QEN_ERR(std::move(err), getFullName(), "");
  }
  if (getIsScrollable()) {
    if (isAutoRatio) {
      if (auto err = fitScrollRatios()) return QEN_ERR(std::move(err), getFullName(), "");
    }
    if (auto err = redrawScrollers()) return QEN_ERR(std::move(err), getFullName(), "");
  }
  return {};
}

CErrorCode CView::updateRootWindowBounds() {
  // Only a window renderer keeps the bounds of its window; it is known by its tag.
  CObject* window = findObjectInternal(getStringAttribute("window"));
  if (!window || window->getTag() != "ui:window-renderer") return {};
  return window->runEvent("update-window-bounds");
}

CErrorCode CView::fitScrollRatios() {
  const CViewArea* area = getViewArea();
  if (!area) return {};
  auto ratio = [](double visible, double compact) {
    if (compact < 1) return 1.0;
    const double r = std::fmin(std::fmax(visible / compact, 0.0), 1.0);
    return r > 0.99 ? 1.0 : r;
  };
  const double rx = ratio(area->getClipArea().width, area->getValue(CViewArea::compactSizeX));
  const double ry = ratio(area->getClipArea().height, area->getValue(CViewArea::compactSizeY));
  const double offsetX = getDoubleAttribute("offset-x"), offsetY = getDoubleAttribute("offset-y");
  if (auto err = setAttribute("ratio-x", rx, true)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = setAttribute("ratio-y", ry, true)) return QEN_ERR(std::move(err), getFullName(), "");
  if (1 - rx < offsetX) {
    if (auto err = setAttribute("offset-x", 1 - rx, true)) return QEN_ERR(std::move(err), getFullName(), "");
  }
  if (1 - ry < offsetY) {
    if (auto err = setAttribute("offset-y", 1 - ry, true)) return QEN_ERR(std::move(err), getFullName(), "");
  }
  return {};
}

CErrorCode CView::redrawScrollers() {
  if (auto err = sendEvent("update-scroller", false)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CView::resendWheelEventToScroller(CEventParams& params) {
  if (!getIsScrollable()) return {};
  auto* bar = dynamic_cast<CView*>(findObject(".scroller-v.bar"));
  if (!bar) return {};
  if (auto err = bar->runEvent("mouse-wheel", params)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// --- popups and closing: the window layer gives these their work ----------------------------------------

CErrorCode CView::onCloseWindow() { return {}; }
CErrorCode CView::onPreCloseWindow(CEventParams&) { return {}; }
CErrorCode CView::onPopupClosed() { return {}; }
CErrorCode CView::onPopupCreated(CEventParams&) { return {}; }
CErrorCode CView::onPopupToggle(CEventParams&) { return {}; }
CErrorCode CView::onPopupResult(CEventParams&) { return {}; }

}  // namespace qen
