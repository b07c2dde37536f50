// The view's creation, handler registration, building, release, its reaction to new rectangles,
// and the attributes that choose what it draws with (sets, base colour, palette, gradients).
// Drawing lives in CViewDraw.cpp and CViewImages.cpp, popups in CViewPopups.cpp, closing and
// errors in CViewClosing.cpp.
#include "UI/CView.h"

#include <cmath>

#include "UI/CSectorMap.h"
#include "UI/CViewColors.h"
#include "UI/CWindowSharedData.h"
#include "UI/Resources/CBrushSetObject.h"
#include "UI/Resources/CImageSetObject.h"
#include "UI/CDynamicPalette.h"
#include "UI/Resources/CPaletteObject.h"

namespace qen {

namespace {

// The bodies of the static handlers: the virtual method, with a location line added to its error.
template <CErrorCode (CView::*Method)(CAttribute&)>
CErrorCode callAttr(CObject* object, CAttribute& attribute) {
  // Each static attribute or event entry casts the object to CView and calls the member. A
  // returned error gets a location line added, and success passes through as an empty code.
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

// The areas differ when any one of the four coordinates moved.
bool rectangleMoved(const CRectangle& a, const CRectangle& b) noexcept {
  return moved(a.x, b.x) || moved(a.y, b.y) || moved(a.width, b.width) || moved(a.height, b.height);
}

constexpr double Pi = 3.14159265358979323846;

// The set of the resource object that the view's attribute names (none for an empty attribute),
// after which the view is redrawn. The set held before stays when the name finds no such object.
template <class TObject, class TSet>
CErrorCode takeSetNamedBy(CView& view, const char* attribute, TSet* (TObject::*getSet)() const,
                          const TSet*& set) {
  cptr<TObject*> object;
  if (auto err = view.findObjectByAttr(object, attribute, false)) return QEN_ERR(std::move(err), view.getFullName(), "");
  // A found object gives its set, and an empty lookup result gives a null set. In both cases the
  // view is redrawn.
  set = object ? (object.get()->*getSet)() : nullptr;
  view.redrawAll();
  return {};
}

}  // namespace

CObject* CView::create() { return new CView; }

// The base class's handlers are registered first, then the view's own attributes and events, so
// these names are added to the inherited ones.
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

// Gives up this view's reference to its colour record, which may be shared with other views.
CView::~CView() { dropColors(); }

// --- building ------------------------------------------------------------------------------------------

CErrorCode CView::init() {
  // The base building runs first. The window's shared data is required, and a failed lookup fails
  // the whole building.
  if (auto err = CViewBase::init()) return QEN_ERR(std::move(err), getFullName(), "");
  cptr<CWindowSharedData*> shared;
  if (auto err = findObjectChecked(shared, "ui.window-shared-data")) return QEN_ERR(std::move(err), getFullName(), "");
  windowSharedData = shared;
  isAutoRatio = getBoolAttribute("is-auto-ratio");
  isDebugArea = getBoolAttribute("debug-area");
  // Colours are set up before the root and parent are checked, since the checks below may return
  // early.
  if (auto err = initColors()) return err;
  rootCView = dynamic_cast<CView*>(getRootView());
  if (!rootCView) return QEN_ERR({}, getFullName(), "@qenstr_CView_init_NoRootView Unable to find root view.");
  // A child view needs a CView as its direct parent object; a root view instead gets its palette
  // and the draggable flag.
  if (getParentView()) {
    parentCView = dynamic_cast<CView*>(getParent());
    if (!parentCView) return QEN_ERR({}, getFullName(), "@qenstr_CView_init_NoSectorMap Unable to find sector map.");
  } else {
    parentCView = nullptr;
    if (auto err = initRootPalette()) return QEN_ERR(std::move(err), getFullName(), "");
    isWindowDraggable = getBoolAttribute("is-window-draggable");
  }
  // Only the first building adds regions: region 0 later takes the clip rectangle and the default
  // region the total one (see handleViewAreaUpdate). A second init therefore adds none.
  if (clipRegions.getItemCount() == 0) {
    addClipRegion();
    defaultClipRegion = addClipRegion();
  }
  // A sharer leaves the record as its owner configured it.
  if (!hasSharedColors) initOwnColors();
  return {};
}

CErrorCode CView::initColors() {
  dropColors();
  const CString& shared = getStringAttribute("shared-color");
  // Only a child view may share. The owner named by "shared-color" must be a CView whose colour
  // record already exists.
  if (getParentView() && !shared.isEmpty()) {
    auto* owner = dynamic_cast<CView*>(findObject(shared));
    if (!owner || !owner->viewColors)
      return QEN_ERR({}, getFullName(), "@qenstr_CView_init_NoSharedColor Unable to find shared color.");
    viewColors = owner->viewColors;
    // The extra reference is given back by dropColors, so the record lives as long as any of its
    // holders.
    viewColors->retain();
    hasSharedColors = true;
  } else {
    viewColors = new CViewColors;
    if (!viewColors)
      return QEN_ERR({}, getFullName(), "@qenstr_CView_init_OutOfMemory Out of memory for the view's colours.");
  }
  const CString& disabled = getStringAttribute("disabled-color");
  // On a shared record this also changes the owner's disabled colours, since both views hold the
  // same record.
  if (!disabled.isEmpty()) viewColors->setDisabledColorNames(disabled);
  return {};
}

CErrorCode CView::initRootPalette() {
  // A named static palette takes precedence: the dynamic palette is then neither listened to nor
  // set on the record.
  if (!getStringAttribute("palette").isEmpty()) return updatePalette();
  cptr<CObject*> palette;
  if (auto err = findObjectChecked(palette, "ui.palette")) return err;
  // The root view follows the dynamic palette's announcements; its colour record looks colours
  // up there while no static palette is set.
  listenObject(palette->getFullName(), "dynamic-palette-updated", "dynamic-palette-updated");
  if (viewColors) viewColors->setDynamicPalette(dynamic_cast<CDynamicPalette*>(palette.get()));
  return {};
}

void CView::initOwnColors() {
  // Links the record to the root's colours; for the root view itself rootCView is this view.
  viewColors->setRootColors(rootCView->viewColors);
  viewColors->setBaseColorName("Panel");
  const CStateData* data = getStateData();
  viewColors->setColorState(data ? data->baseMorphState.colorState : CString());
  CStructArray<CString, 32> slots;
  // Slots are separated by '|', and "." leaves a slot empty. For example, "Red|.|Blue" sets slot 0
  // to Red, clears slot 1 and sets slot 2 to Blue.
  getStringAttribute("color-slots").split(slots, '|', true);
  for (int i = 0; i < slots.getItemCount(); ++i)
    viewColors->setSlotColor(i, slots[i] == "." ? CString() : slots[i]);
}

CErrorCode CView::initAttrs() {
  if (auto err = CViewBase::initAttrs()) return QEN_ERR(std::move(err), getFullName(), "");
  // The compact size is computed only after the base class has read the attributes it depends on.
  if (auto err = static_cast<CViewAreaUpdateHandler*>(this)->updateCompactSize())
    return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CView::initChilds() {
  if (auto err = CViewBase::initChilds()) return QEN_ERR(std::move(err), getFullName(), "");
  // Only the root, after all children are built, runs the delayed operations and tells its window
  // that content is ready.
  if (!getParentView()) {
    if (auto err = updateDelayedOperations()) return QEN_ERR(std::move(err), getFullName(), "");
    if (CObject* window = findObject(getStringAttribute("window"))) {
      if (auto err = window->runEvent("content-ready")) return QEN_ERR(std::move(err), getFullName(), "");
    }
  }
  // Every view announces itself once its children are built.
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
    // The view is removed from the sector map under the clip area it was last registered with.
    if (CSectorMap* map = getSectorMap()) map->deleteView(this, area->getClipArea());
  }
  CViewBase::performRelease();
}

// Before building finds the shared data, time reads 0.
double CView::getTime() { return windowSharedData ? windowSharedData->getFrameTime() : 0.0; }

// --- visibility and rectangles ------------------------------------------------------------------------

CErrorCode CView::handleVisibilityUpdate() {
  // After delayed operations run, the view becomes the hover view only if it is the one under the
  // pointer.
  if (auto err = updateDelayedOperations()) return QEN_ERR(std::move(err), getFullName(), "");
  CWindowSharedData* shared = CWindowSharedData::findFrom(*this);
  if (!shared) return {};
  const CPoint& pointer = shared->getHIDInfo().mousePos;
  if (shared->getViewAt(pointer.x, pointer.y, false) != this) return {};
  if (auto err = shared->setHoverView(this)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CView::onRequestViewAreaUpdates() {
  // Once requested, area updates stay on for the rest of the view's life.
  isViewAreaUpdateRequested = true;
  return {};
}

CErrorCode CView::handleViewAreaUpdate(const CRectangle& total, const CRectangle& clip) {
  if (auto err = CViewBase::handleViewAreaUpdate(total, clip)) return QEN_ERR(std::move(err), getFullName(), "");
  // Only when init added the default region: region 0 gets the rounded clip, the default region
  // the rounded total, and all regions then update.
  if (clipRegions.getItemCount() > defaultClipRegion && defaultClipRegion > 0) {
    CRectangleShort rounded;
    rounded.importRound(clip);
    clipRegions[0].setOwnRect(rounded);
    rounded.importRound(total);
    clipRegions[defaultClipRegion].setOwnRect(rounded);
    for (int i = 0; i < clipRegions.getItemCount(); ++i) clipRegions[i].doUpdate();
  }
  // The map needs the old clip to move the view, so this runs before lastClipArea is overwritten.
  if (CSectorMap* map = getSectorMap()) map->moveView(this, lastClipArea, clip);
  // The change is judged against the previous areas before they are replaced.
  const bool changed = rectangleMoved(lastClipArea, clip) || rectangleMoved(lastTotalArea, total);
  lastClipArea = clip;
  lastTotalArea = total;
  if (!getParentView()) {
    if (auto err = updateRootWindowBounds()) return QEN_ERR(std::move(err), getFullName(), "");
  }
  // The event goes out only to views that asked for it, and only when an area really moved.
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
  // Any other target of "window", or none, leaves the bounds alone.
  if (!window || window->getTag() != "ui:window-renderer") return {};
  return window->runEvent("update-window-bounds");
}

CErrorCode CView::fitScrollRatios() {
  const CViewArea* area = getViewArea();
  if (!area) return {};
  // A compact size below 1 means full visibility. Otherwise the visible share is clamped to 0..1,
  // and anything above 0.99 snaps to 1. For example, 300 of 400 gives 0.75, while 398 of 400 gives
  // 1.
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
  // Keeps offset plus ratio within 1. For example, with rx 0.75 an offset of 0.4 becomes 0.25.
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
  // Without a vertical scroller bar child, the wheel event is dropped without error.
  auto* bar = dynamic_cast<CView*>(findObject(".scroller-v.bar"));
  if (!bar) return {};
  if (auto err = bar->runEvent("mouse-wheel", params)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// --- what the view draws with: sets, base colour, palette, gradients ---------------------------------------

CErrorCode CView::attrBrushSet(CAttribute&) {
  return takeSetNamedBy(*this, "brush-set", &CBrushSetObject::getBrushSet, brushSet);
}

CErrorCode CView::attrImageSet(CAttribute&) {
  return takeSetNamedBy(*this, "image-set", &CImageSetObject::getImageSet, imageSet);
}

// Sets the image set directly, not through the attribute, and redraws.
void CView::setOwnImageSet(const CImageSet* set) {
  imageSet = set;
  redrawAll();
}

CErrorCode CView::attrImageSetRange(CAttribute&) {
  // The image set range changes the compact size, so it is recomputed before redrawing.
  if (auto err = static_cast<CViewAreaUpdateHandler*>(this)->updateCompactSize())
    return QEN_ERR(std::move(err), getFullName(), "");
  redrawAll();
  return {};
}

CErrorCode CView::attrColor(CAttribute& attribute) {
  // A sharer never changes the base colour of the record it shares, and nothing happens before a
  // record exists.
  if (hasSharedColors || !viewColors) return {};
  viewColors->setBaseColorName(attribute.getString());
  redrawAll();
  return {};
}

CErrorCode CView::attrPalette(CAttribute&) {
  // Palettes belong to the root only; child views ignore the attribute.
  if (getParentView()) return {};
  if (auto err = updatePalette()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CView::updatePalette() {
  if (getParentView()) return {};
  const CString name = getStringAttribute("palette");
  if (name.isEmpty()) return {};
  // The palette object is looked up under the shared object by "pal." plus the name. For example,
  // "dark" is looked up as "pal.dark".
  CString objectName("pal.");
  objectName.append(name);
  CObject* shared = CObject::SharedObject.get();
  auto* object = shared ? dynamic_cast<CPaletteObject*>(shared->findObject(objectName)) : nullptr;
  if (!object)
    return QEN_ERR({}, getFullName(), "@qenstr_CView_updatePalette_NoPaletteObj Unable to find palette object '%1'.",
                   name);
  if (!object->getPalette())
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CView_updatePalette_NoPalette Unable to find palette in palette object '%1'.", name);
  if (viewColors) viewColors->setPalette(object->getPalette());
  redrawAll();
  return {};
}

CErrorCode CView::onDynamicPaletteUpdated() {
  // Each view below the root marks its record dirty and redraws, recursing through all child
  // objects.
  markColorsDirtyBelow(this);
  return {};
}

void CView::markColorsDirtyBelow(CObject* object) {
  // Only the root listens to the palette, but every record below it holds looked-up colours.
  if (auto* view = dynamic_cast<CView*>(object)) {
    if (view->viewColors) view->viewColors->markDirty();
    view->redrawAll();
  }
  const auto& childs = object->getChilds();
  for (int i = 0; i < childs.getItemCount(); ++i) markColorsDirtyBelow(childs[i]);
}

// --- gradient animation ------------------------------------------------------------------------------

double CView::getGradientPhaseAt(double elapsed) { return 0.5 + 0.5 * std::sin(elapsed * 20 / Pi - Pi / 2); }

CErrorCode CView::attrIsGradientAnimated(CAttribute& attribute) {
  const bool animated = attribute.getBool(false);
  // Setting the same value again does nothing, so the window is never listened to twice.
  if (animated == isGradientAnimated) return {};
  isGradientAnimated = animated;
  if (animated) {
    // Animation time counts from now. The window's render event drives the "gradient-timer" event.
    gradientStartTime = getTime();
    const CString window = getWindowName();
    if (!window.isEmpty()) listenObject(window, "render", "gradient-timer");
  }
  CErrorCode result;
  // Passes the flag to child CViews that are not read-only, stopping at the first one that fails.
  forEachChildView([&result, animated](CViewBasePlacement* child) {
    if (!dynamic_cast<CView*>(child) || child->isReadOnly()) return true;
    result = child->setAttributePlain<int>("is-gradient-animated", animated ? 1 : 0, true);
    return !result;
  });
  if (result) return QEN_ERR(std::move(result), getFullName(), "");
  return {};
}

CErrorCode CView::onGradientTimer() {
  if (isGradientAnimated) {
    if (viewColors) viewColors->setGradientPhase(getGradientPhaseAt(getTime() - gradientStartTime));
  } else {
    if (viewColors) viewColors->setGradientPhase(0);
    const CString window = getWindowName();
    if (!window.isEmpty()) unlistenObject(window, "render");
  }
  redrawAll();
  return {};
}

}  // namespace qen
