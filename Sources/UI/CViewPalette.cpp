// What a view draws with: the attributes that choose its brush set, image set and range, base
// colour and palette, the root view's palette, and the animated gradients.
#include <cmath>

#include "UI/CView.h"
#include "UI/CViewColors.h"
#include "UI/Resources/CBrushSetObject.h"
#include "UI/Resources/CImageSetObject.h"
#include "UI/Resources/CPaletteObject.h"

namespace qen {

namespace {

constexpr double Pi = 3.14159265358979323846;

// The set of the resource object that the view's attribute names (none for an empty attribute),
// after which the view is redrawn. The set held before stays when the name finds no such object.
template <class TObject, class TSet>
CErrorCode takeSetNamedBy(CView& view, const char* attribute, TSet* (TObject::*getSet)() const noexcept,
                          const TSet*& set) {
  cptr<TObject*> object;
  // On a lookup error the method returns before touching set or redrawing.
  if (auto err = view.findObjectByAttr(object, attribute, false)) return QEN_ERR(std::move(err), view.getFullName(), "");
  set = object ? (object.get()->*getSet)() : nullptr;
  view.redrawAll();
  return {};
}

}  // namespace

CErrorCode CView::attrBrushSet(CAttribute&) {
  return takeSetNamedBy(*this, "brush-set", &CBrushSetObject::getBrushSet, brushSet);
}

CErrorCode CView::attrImageSet(CAttribute&) {
  return takeSetNamedBy(*this, "image-set", &CImageSetObject::getImageSet, imageSet);
}

// The range picks which images are measured, so the compact size is recomputed (through the
// CViewAreaUpdateHandler base) before redrawing.
CErrorCode CView::attrImageSetRange(CAttribute&) {
  if (auto err = static_cast<CViewAreaUpdateHandler*>(this)->updateCompactSize())
    return QEN_ERR(std::move(err), getFullName(), "");
  redrawAll();
  return {};
}

CErrorCode CView::attrColor(CAttribute& attribute) {
  // A view whose colours are shared, or that has none, ignores "color" and reports success.
  if (hasSharedColors || !viewColors) return {};
  viewColors->setBaseColorName(attribute.getString());
  redrawAll();
  return {};
}

// Only the root view applies "palette"; a child view returns success without doing anything.
CErrorCode CView::attrPalette(CAttribute&) {
  if (getParentView()) return {};
  if (auto err = updatePalette()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// The palette is looked up as "pal." plus the attribute, in the shared object; for example "dark"
// finds "pal.dark". An empty name does nothing. A missing object or palette returns an error
// without redrawing.
CErrorCode CView::updatePalette() {
  if (getParentView()) return {};
  const CString name = getStringAttribute("palette");
  if (name.isEmpty()) return {};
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

// Marking the colours dirty makes them recompute on the next update, which prepareDrawImage calls
// before reading slot colours.
CErrorCode CView::onDynamicPaletteUpdated() {
  if (viewColors) viewColors->markDirty();
  redrawAll();
  return {};
}

// --- gradient animation ------------------------------------------------------------------------------

double CView::getGradientPhaseAt(double elapsed) { return 0.5 + 0.5 * std::sin(elapsed * 20 / Pi - Pi / 2); }

// An unchanged value returns early, so the animation's start time is not reset. Turning the
// animation on routes the window's "render" to "gradient-timer". Turning it off stops nothing
// here; the next onGradientTimer resets the phase and unlistens. The value is pushed to each CView
// child that is not read-only, and the walk stops at the first error.
CErrorCode CView::attrIsGradientAnimated(CAttribute& attribute) {
  const bool animated = attribute.getBool(false);
  if (animated == isGradientAnimated) return {};
  isGradientAnimated = animated;
  if (animated) {
    gradientStartTime = getTime();
    const CString window = getWindowName();
    if (!window.isEmpty()) listenObject(window, "render", "gradient-timer");
  }
  CErrorCode result;
  forEachChildView([&result, animated](CViewBasePlacement* child) {
    if (!dynamic_cast<CView*>(child) || child->isReadOnly()) return true;
    result = child->setAttributePlain<int>("is-gradient-animated", animated ? 1 : 0, true);
    return !result;
  });
  if (result) return QEN_ERR(std::move(result), getFullName(), "");
  return {};
}

// While animated, the phase follows the time since gradientStartTime. Once off, it is reset to 0
// and the render listening ends, so this runs at most once more.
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
