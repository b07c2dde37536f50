/*
 * Runs a rotary parameter control. The shown value of one element of a UI parameter picks an image
 * from an image-set range, and mouse input drives a CUIParamController child through linear or
 * radial drags, wheel steps and double-click resets. Knobs named in "linked-knob" are bound lazily
 * and follow this knob's drags, with this knob as their leader. While Alt is held during a press,
 * a multi-change popup lists the element's value in each active audio group. Layout turns the
 * geometry fractions into pixels, prepareDraw picks the images and colours, and draw only reads
 * them.
 */
#include "UI/Controls/CKnob.h"

#include <cmath>

#include "Core/Application.h"
#include "Core/CObjectLookup.h"
#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "Other/CImageSet.h"
#include "UI/CColorSwatch.h"
#include "UI/CGlobalSettings.h"
#include "UI/CUIParam.h"
#include "UI/CValueList.h"
#include "UI/CViewArea.h"
#include "UI/CViewColors.h"
#include "UI/Controls/CKnobLabels.h"
#include "UI/Controls/CUIParamController.h"
#include "UI/EventParams.h"

namespace qen {

using C = CKnob;

CObject* C::create() { return new CKnob; }

// Only the "element" attribute handler is added to CView's.
void C::registerHandlers(CObjectHandlers& handlers) {
  CView::registerHandlers(handlers);
  handlers.regAttr("element", &C::_attrElement);
}

// --- building ---

CErrorCode C::init() {
  if (auto err = CView::init()) return QEN_ERR(std::move(err), getFullName(), "");
  // The swatch is found through the "color-swatch" attribute and the settings by a fixed name;
  // later code reads each one only when it is bound.
  colorSwatch.bindRequired(this, CString::EmptyString, CString::EmptyString, nullptr, CString("color-swatch"));
  globalSettings.bindRequired(this, CString("ui.global-settings"), CString::EmptyString, nullptr, CString::EmptyString);
  isLinkedDrag = linkInverse = false;
  isLinkInversed = getBoolAttribute("is-link-inversed");
  isMultiChangeShown = false;
  // Centre and radii are fractions here; handleViewAreaUpdate turns them into pixels.
  centerX = getDoubleAttribute("center-x");
  centerY = getDoubleAttribute("center-y");
  zoneStart = getDoubleAttribute("zone-start");
  zoneEnd = getDoubleAttribute("zone-end");
  innerRadius = getDoubleAttribute("inner-radius");
  outerRadius = getDoubleAttribute("outer-radius");
  colorIndex = getIntAttribute("color-index");
  element = getIntAttribute("element");
  if (CViewColors* colors = getViewColors()) {
    colors->setColor(0, CString::EmptyString);
    colors->setColor(1, CString("Indicator"));
    // Without the swatch the absolute name stays bare rather than reading through nothing.
    CString swatchColor;
    if (CColorSwatch* swatch = colorSwatch.operator->()) swatchColor = swatch->getColor(colorIndex);
    CString name("/");
    name += swatchColor;
    colors->setColor(2, name);
  }
  return {};
}

CErrorCode C::initChilds() {
  if (auto err = CView::initChilds()) return QEN_ERR(std::move(err), getFullName(), "");
  cptr<CUIParamController*> found;
  if (auto err = findObjectChecked(found, CString(".ui-param-controller"))) return QEN_ERR(std::move(err), getFullName(), "");
  controller = found;
  knobLabels.bindRequired(this, CString(".knob-labels"), CString::EmptyString, nullptr, CString::EmptyString);
  multiChangeView.bindByAttr(this, CString("knob-multichange"), CString::EmptyString, nullptr);
  // Runs last, so the disabled state reflects the element and the parameter once the children are
  // known.
  if (auto err = checkActivity()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

void C::releaseListeners() {
  // Targets are erased from the end, which keeps the remaining indices valid, and this happens
  // before CView releases its own listeners.
  for (int i = linkedKnobs.getItemCount() - 1; i >= 0; --i) linkedKnobs.erase(i);
  linkedKnobs.clear();
  CView::releaseListeners();
}

// --- the parameter host ---

void C::registerParam(CUIParam* param) {
  const CString& fullName = param->getStringAttribute("full-name");
  // Only the last dotted piece counts. "a.b.ui-param" is taken and "a.ui-param2" is not, a name
  // without a dot is compared whole, and a later match replaces an earlier one.
  const int dot = fullName.rfindChar('.');
  const CString last = dot < 0 ? fullName : fullName.substr(dot + 1);
  if (last == "ui-param") uiParam = param;
}

void C::activateParam(CUIParam* param) {
  if (param != uiParam) return;
  // Errors are echoed, because these notifications return nothing.
  if (auto err = checkActivity()) err->echoLines();
}

void C::deactivateParam(CUIParam* param) {
  if (param != uiParam) return;
  if (auto err = checkActivity()) err->echoLines();
}

CErrorCode C::updateParamState(CUIParam* param, int first, int count) {
  if (element < 0 || !param || param != uiParam) return {};
  // A count of 0 matches any element. Otherwise the element must lie in first..first+count-1;
  // first 4 with count 3 covers 4 to 6.
  if (count > 0 && (element < first || element > first + count - 1)) return {};
  const double v = uiParam->getAutomationValue(element, -1)[0];
  // Changes within the double epsilon (2^-52) are ignored, so only real changes redraw.
  if (std::fabs(v - shownValue) > 2.220446049250313e-16) {
    shownValue = v;
    redrawAll();
  }
  return {};
}

CErrorCode C::attrElement(CAttribute& attribute) {
  const int n = attribute.getInt(0);
  // An unchanged element returns early, without rechecking activity or rereading the value.
  if (n == element) return {};
  element = n;
  if (auto err = checkActivity()) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = updateParamState(uiParam, 0, 0)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::checkActivity() {
  // Without a parameter, only a negative element disables the knob.
  const bool disabled = (uiParam && !uiParam->checkActiveState()) || element < 0;
  if (auto err = setIsDisabled(disabled)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// --- layout and drawing ---

const CString& C::rangeName() const {
  const CStateData* data = getStateData();
  // A morph transition's source range, when set, takes precedence over the "image-set-range"
  // attribute.
  if (data && !data->morphTransition.source.imageSetRange.isEmpty()) return data->morphTransition.source.imageSetRange;
  return getStringAttribute("image-set-range");
}

CErrorCode C::handleViewAreaUpdate(const CRectangle& total, const CRectangle& clip) {
  if (auto err = CView::handleViewAreaUpdate(total, clip)) return QEN_ERR(std::move(err), getFullName(), "");
  getAlignedImageCoords(0, true, -1, -1, getDefaultClipRegion(), imagePosition);
  const CViewArea* area = getViewArea();
  const double w = area ? area->getTotalArea().width : total.width;
  const double h = area ? area->getTotalArea().height : total.height;
  pixelCenterX = w * centerX;
  pixelCenterY = h * centerY;
  // Both radii scale with the width, so the zones stay circular whatever the height: width 40 and
  // inner-radius 0.2 give 8 pixels.
  pixelInnerRadius = w * innerRadius;
  pixelOuterRadius = w * outerRadius;
  // The empty range (0, -1) stays when the set lacks the name, and prepareDraw then draws nothing.
  rangeFirst = 0;
  rangeLast = -1;
  if (const CImageSet* set = getImageSet()) {
    auto found = set->getRanges().find(rangeName());
    if (found != set->getRanges().end()) {
      rangeFirst = found.value().first;
      rangeLast = found.value().last;
    }
  }
  return {};
}

bool C::prepareDraw() {
  if (rangeLast < rangeFirst) return false;
  const double c = shownValue < 0 ? 0.0 : (shownValue > 1 ? 1.0 : shownValue);
  // The clamped value picks a step within the range span: first 10, last 110 and value 0.456 give
  // round(45.6) = 46.
  const int step = int(std::lround(c * (rangeLast - rangeFirst)));
  drawData.positionImage = getImageNoContext(step, true);
  if (!drawData.positionImage) drawData.positionImage = getImageNoContext(0, true);
  // Image 0 serves both as the fallback position image and as the base whose third layer is drawn.
  drawData.baseImage = getImageNoContext(0, true);
  if (!drawData.positionImage || !drawData.baseImage) return false;
  // Images with too few layers draw nothing rather than reading past their layer lists.
  if (drawData.positionImage->getLayerCount() < 2 || drawData.baseImage->getLayerCount() < 3) return false;
  drawData.layerColors.clear();
  CViewColors* colors = getViewColors();
  // Colours are updated before the lookup, so each layer gets the current colour for its colour
  // number.
  if (colors) colors->update();
  for (int i = 0; i < 3; ++i) {
    const CImageLayer* layer = i < 2 ? drawData.positionImage->getLayer(i) : drawData.baseImage->getLayer(2);
    drawData.layerColors.add(colors ? colors->getColor(layer->getColorNumber()) : nullptr);
  }
  return true;
}

void C::draw(CSector& sector) const {
  // Only prepareDraw fills layerColors. The base layer is drawn last, over the two position
  // layers.
  if (drawData.layerColors.getItemCount() < 3) return;
  for (int i = 0; i < 3; ++i) {
    const CImageLayer* layer = i < 2 ? drawData.positionImage->getLayer(i) : drawData.baseImage->getLayer(2);
    drawImageLayer(sector, layer, imagePosition, getDefaultClipRegion(), drawData.layerColors[i], 1.0, false, false);
  }
}

// --- input ---

CErrorCode C::onMousePress(CEventParams& params) {
  // With Ctrl held, a left press also starts the linked knobs.
  if (auto err = press(params, getBoolParam(params, "is-ctrl", false))) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::onMousePressR(CEventParams& params) {
  // A right-button drag always takes the linked knobs along.
  if (auto err = press(params, true)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::press(CEventParams& params, bool isLinkOn) {
  if (getIsDisabled()) return {};
  const double x = getDoubleParam(params, "x", 0), y = getDoubleParam(params, "y", 0);
  const bool isDoubleClick = getBoolParam(params, "is-double-click", false);
  const bool isFromLevelMeter = getBoolParam(params, "is-from-level-meter", false);
  // The multi-group flag is set before the drag starts, so that a radial drag's first value
  // and a reset already reach every active group.
  if (auto err = updateMultiChangeVisibility(getBoolParam(params, "is-alt", false)))
    return QEN_ERR(std::move(err), getFullName(), "");
  const double dx = x - pixelCenterX, dy = y - pixelCenterY, d2 = dx * dx + dy * dy;
  // A press from the level meter counts as inner wherever it lands, which forces a linear drag.
  const bool isInner = d2 < pixelInnerRadius * pixelInnerRadius || isFromLevelMeter;
  // Example with centre (20, 20), inner 8 and outer 18: a press at (30, 20) has d2 100, outside
  // the inner circle but inside the ring, so it may start a radial drag. Beyond 18 no drag starts,
  // but the popup is still updated.
  if (isInner || d2 < pixelOuterRadius * pixelOuterRadius) {
    startDrag(isInner, x, y, isDoubleClick, nullptr);
    checkLinkedKnob(isLinkOn, x, y, isDoubleClick);
  }
  if (auto err = updateMultiChange()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::onMouseMove(CEventParams& params) {
  if (getIsDisabled() || dragMode == DragNone) return {};
  const double x = getDoubleParam(params, "x", 0), y = getDoubleParam(params, "y", 0);
  const int button = getIntParam(params, "button", 0);
  const bool isButtonL = getBoolParam(params, "is-button-l", false);
  const bool isButtonR = getBoolParam(params, "is-button-r", false);
  const bool isCtrl = getBoolParam(params, "is-ctrl", false);
  const bool isMeterInverse = getBoolParam(params, "is-from-level-meter-and-inverse", false);
  // The other mouse button pressed during a drag gives fine steps.
  const bool fine = getBoolParam(params, "is-shift", false) || (button == 'L' && isButtonR) || (button == 'R' && isButtonL);
  // Right button or Ctrl keeps the followers dragging. They move inversely with right button plus
  // Ctrl, or with "is-link-inversed" with right button alone, and the level-meter flag flips this.
  const bool link = button == 'R' || isCtrl;
  bool inverse = isLinkInversed ? (button == 'R' && !isCtrl) : (button == 'R' && isCtrl);
  if (isMeterInverse) inverse = !inverse;
  // A change of direction stops and restarts the followers at this point, and the next call then
  // settles the current link state.
  if (inverse != linkInverse) {
    linkInverse = inverse;
    checkLinkedKnob(false, x, y, false);
    checkLinkedKnob(true, x, y, false);
  }
  checkLinkedKnob(link, x, y, false);
  for (int i = 0; i < linkedKnobs.getItemCount(); ++i) {
    CKnob* other = linkedKnob(i);
    if (!other) continue;
    // Followers show their popups only while linked and while this knob's popup is shown.
    if (auto err = other->updateMultiChangeVisibility(isMultiChangeShown && isLinkedDrag))
      return QEN_ERR(std::move(err), getFullName(), "");
  }
  if (dragMode == DragLinear) {
    // Followers get the inverse flag, while this knob gets the level-meter one.
    controller->move(fine, isMeterInverse, !isLinkedDrag);
    if (isLinkedDrag) {
      for (int i = 0; i < linkedKnobs.getItemCount(); ++i)
        if (CKnob* other = linkedKnob(i)) other->controller->move(fine, inverse, false);
    }
  } else {
    // In radial mode each knob turns the same pointer position into a value measured against its
    // own centre.
    setOuterValue(x, y);
    if (isLinkedDrag) {
      for (int i = 0; i < linkedKnobs.getItemCount(); ++i)
        if (CKnob* other = linkedKnob(i)) other->setOuterValue(x, y);
    }
  }
  if (auto err = updateMultiChange()) return QEN_ERR(std::move(err), getFullName(), "");
  for (int i = 0; i < linkedKnobs.getItemCount(); ++i) {
    CKnob* other = linkedKnob(i);
    if (!other) continue;
    if (auto err = other->updateMultiChange()) return QEN_ERR(std::move(err), getFullName(), "");
  }
  return {};
}

CErrorCode C::onMouseRelease(CEventParams&) {
  if (getIsDisabled()) return {};
  stopDrag();
  if (auto err = updateMultiChangeVisibility(false)) return QEN_ERR(std::move(err), getFullName(), "");
  for (int i = 0; i < linkedKnobs.getItemCount(); ++i) {
    CKnob* other = linkedKnob(i);
    if (!other) continue;
    if (auto err = other->updateMultiChangeVisibility(false)) return QEN_ERR(std::move(err), getFullName(), "");
  }
  return {};
}

CErrorCode C::onMouseReleaseR(CEventParams& params) {
  // A right release ends the drag the same way as a left one.
  if (auto err = onMouseRelease(params)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::onMouseWheel(CEventParams& params) {
  if (getIsDisabled() || element < 0 || !controller) return {};
  const double delta = getDoubleParam(params, "delta", 0);
  const bool isShift = getBoolParam(params, "is-shift", false);
  // Linked knobs are bound after this knob shifts and before Ctrl shifts them, and they shift with
  // this knob's element number.
  controller->shift(delta, element, 1, isShift);
  updateLinkedKnob();
  if (getBoolParam(params, "is-ctrl", false)) {
    for (int i = 0; i < linkedKnobs.getItemCount(); ++i)
      if (CKnob* other = linkedKnob(i)) other->controller->shift(delta, element, 1, isShift);
  }
  return {};
}

CErrorCode C::onMouseEnter() {
  if (getIsDisabled()) return {};
  updateLinkedKnob();
  CKnobLabels* labels = knobLabels.get();
  CGlobalSettings* settings = globalSettings.get();
  // Labels are shown only when the global setting asks for them, but they are hidden on every
  // exit.
  if (labels && settings && settings->getIsShowKnobLabels()) {
    if (auto err = labels->setState(CString("show"), false)) return QEN_ERR(std::move(err), getFullName(), "");
  }
  return {};
}

CErrorCode C::onMouseExit() {
  if (getIsDisabled()) return {};
  updateLinkedKnob();
  if (CKnobLabels* labels = knobLabels.get()) {
    if (auto err = labels->unsetState(CString("show"), false)) return QEN_ERR(std::move(err), getFullName(), "");
  }
  return {};
}

// --- drags ---

void C::startDrag(bool forceLinear, double x, double y, bool isDoubleClick, CKnob* leader) {
  if (getIsDisabled() || element < 0 || !controller) return;
  // A double click resets the element and leaves dragMode as it was.
  if (isDoubleClick) {
    // The groups of an earlier change must not decide which groups this reset reaches.
    controller->prepareMultiChange();
    controller->reset(element, 1);
  } else {
    CGlobalSettings* settings = globalSettings.get();
    // Radial mode needs the global setting and no forced linear drag; the press point already sets
    // a value.
    if (settings && settings->getIsRadialKnobMode() && !forceLinear) {
      dragMode = DragRadial;
      controller->startDrag(CUIParamController::ChangeModeManual, element, 1, nullptr);
      setOuterValue(x, y);
    } else {
      dragMode = DragLinear;
      // A follower's linear drag gets the leader's controller; a direct drag gets none.
      controller->startDrag(CUIParamController::ChangeModeShift, element, 1, leader ? leader->controller : nullptr);
    }
  }
  // Each drag starts unlinked, and checkLinkedKnob then decides whether followers join.
  isLinkedDrag = false;
  linkInverse = false;
  updateLinkedKnob();
}

void C::setOuterValue(double x, double y) {
  if (!controller) return;
  // f runs over [0, 1], with 0.5 at angle 0. Angles between zoneEnd and zoneStart form the dead
  // arc, and the live arc has length 1 + zoneEnd - zoneStart.
  const double f = std::atan2(y - pixelCenterY, x - pixelCenterX) / (2 * M_PI) + 0.5;
  const double length = 1 + zoneEnd - zoneStart;
  double v;
  // Example with zoneStart 0.625 and zoneEnd 0.375 (length 0.75): f 0.75 gives 0.167, and f 0.2
  // wraps to (1 - 0.625 + 0.2) / 0.75 = 0.767. In the dead arc, f 0.45 snaps to 1 and f 0.55 to 0,
  // by which side of the middle each lies on.
  if (f > zoneEnd && f < zoneStart)
    v = f > (zoneStart + zoneEnd) * 0.5 ? 0.0 : 1.0;
  else if (f <= zoneEnd)
    v = (1 - zoneStart + f) / length;
  else
    v = (f - zoneStart) / length;
  controller->setValueManually(v);
}

void C::stopDrag() {
  dragMode = DragNone;
  if (controller) controller->finish();
  // The shown value is reread after finish, and followers are stopped only if they were linked.
  if (auto err = updateParamState(uiParam, 0, 0)) err->echoLines();
  if (isLinkedDrag) {
    for (int i = 0; i < linkedKnobs.getItemCount(); ++i)
      if (CKnob* other = linkedKnob(i)) other->stopDrag();
    isLinkedDrag = linkInverse = false;
  }
}

// --- linked knobs ---

CKnob* C::linkedKnob(int index) {
  CKnob* other = linkedKnobs[index].get();
  // Unbound targets and knobs without a controller, such as knobs before their initChilds, come
  // back as null and are skipped by the callers.
  return other && other->controller ? other : nullptr;
}

void C::checkLinkedKnob(bool on, double x, double y, bool isDoubleClick) {
  // Only transitions act here: followers either start with this knob as leader in the same linear
  // or radial mode, or all stop.
  if (on && !isLinkedDrag) {
    isLinkedDrag = true;
    for (int i = 0; i < linkedKnobs.getItemCount(); ++i)
      if (CKnob* other = linkedKnob(i)) other->startDrag(dragMode == DragLinear, x, y, isDoubleClick, this);
  } else if (!on && isLinkedDrag) {
    for (int i = 0; i < linkedKnobs.getItemCount(); ++i)
      if (CKnob* other = linkedKnob(i)) other->stopDrag();
    isLinkedDrag = false;
  }
}

void C::updateLinkedKnob() {
  // Binding happens only while the list is empty, so a list that stays empty is retried on each
  // call.
  if (linkedKnobs.getItemCount() > 0) return;
  CObject* parent = getParent();
  if (!parent) return;
  CStructArray<CString, 32> pieces;
  getStringAttribute("linked-knob").split(pieces, ' ', false);
  for (int i = 0; i < pieces.getItemCount(); ++i) {
    // Names are relative to the parent: "gain pan" binds "gain.knob-base" and "pan.knob-base", and
    // this knob's own name is skipped.
    CString name = pieces[i];
    name += ".knob-base";
    const CString full = parent->buildObjectName(name);
    if (full == getFullName()) continue;
    CTarget<CKnob*>& target = linkedKnobs.add();
    target.bindRequired(this, full, CString::EmptyString, nullptr, CString::EmptyString);
  }
}

// --- multichange ---

CErrorCode C::updateMultiChangeVisibility(bool show) {
  CView* view = multiChangeView.get();
  if (!view) return {};
  // Only changes of visibility act, and the controller's multi-change flag follows the popup.
  if (show && !isMultiChangeShown) {
    if (auto err = view->setState(CString("show"), false)) return QEN_ERR(std::move(err), getFullName(), "");
    if (controller) controller->setIsMultiChange(true);
    isMultiChangeShown = true;
  } else if (!show && isMultiChangeShown) {
    if (auto err = view->unsetState(CString("show"), false)) return QEN_ERR(std::move(err), getFullName(), "");
    if (controller) controller->setIsMultiChange(false);
    isMultiChangeShown = false;
  }
  return {};
}

CErrorCode C::obtainGroupValueList(CStructArray<CString, 32>& names, CStructArray<CString, 32>& values) {
  names.clear();
  values.clear();
  if (!uiParam) return {};
  cptr<CValueList*> list;
  if (auto err = findObjectByAttr(list, CString("active-audio-groups"), true)) return QEN_ERR(std::move(err), getFullName(), "");
  const CStructArray<CString, 32>& groups = list->getValues(true);
  for (int i = 0; i < groups.getItemCount(); ++i) {
    CStructArray<CString, 32> pieces;
    // Each group entry has the form "name;number"; entries that do not split into two pieces are
    // skipped.
    groups[i].split(pieces, ';', true);
    if (pieces.getItemCount() != 2) continue;
    bool ok = false;
    const int number = pieces[1].getInt(0, &ok);
    names.add(pieces[0]);
    CString text;
    // The 1-based number picks the group index: "Drums;3" reads group 2, and a non-number reads
    // -1.
    uiParam->getStringValue(element, text, 0, ok ? number - 1 : -1, 0);
    values.add(text);
  }
  return {};
}

CErrorCode C::updateMultiChange() {
  CView* view = multiChangeView.get();
  if (!view || !isMultiChangeShown) return {};
  CStructArray<CString, 32> names, values;
  if (auto err = obtainGroupValueList(names, values)) return QEN_ERR(std::move(err), getFullName(), "");
  cptr<CView*> items;
  if (auto err = view->findObjectChecked(items, CString(".items"))) return QEN_ERR(std::move(err), getFullName(), "");
  const int n = names.getItemCount();
  int c = items->getChilds().getItemCount();
  // Rows are created until there is one per group, and surplus rows are released from the end,
  // before each row gets its name and value.
  for (; c < n; ++c) {
    CView* made = nullptr;
    if (auto err = items->createChild(made, view->getStringAttribute("multichange-item-tag"), CString("item"), true))
      return QEN_ERR(std::move(err), getFullName(), "");
  }
  for (int i = c - 1; i >= n; --i) {
    if (CObject* child = items->getChilds()[i]) child->releaseBridged();
  }
  for (int j = 0; j < n && j < items->getChilds().getItemCount(); ++j) {
    CObject* item = items->getChilds()[j];
    if (auto err = item->setAttribute(CString("group-name"), names[j], true)) return QEN_ERR(std::move(err), getFullName(), "");
    if (auto err = item->setAttribute(CString("value"), values[j], true)) return QEN_ERR(std::move(err), getFullName(), "");
  }
  CViewArea* area = view->getViewArea();
  if (!area) return {};
  // Pending layout is applied first, so the popup's width is known before it is placed.
  if (auto err = area->updateDelayedOperations()) return QEN_ERR(std::move(err), getFullName(), "");
  const CViewArea* own = getViewArea();
  const CView* root = getRootCView();
  const double x = own ? own->getTotalArea().x : 0, w = own ? own->getTotalArea().width : 0;
  const double m = area->getTotalArea().width;
  const double r = root && root->getViewArea() ? root->getViewArea()->getTotalArea().width : 0;
  // The popup is centred under the knob but kept within the root's width. x 100, w 40 and a popup
  // 120 wide give -40; at x 10 it is pushed to -10, the root's left edge.
  const double left = std::min(r - x - m, std::max(-x, (w - m) * 0.5));
  CGlobalSettings* settings = globalSettings.get();
  // The popup sits higher when knob labels are shown, and both offsets are scaled by
  // LocalSettings.
  const double top = (settings && settings->getIsShowKnobLabels() ? -62 : -50) * LocalSettings;
  area->setOuterBorderLeft(left);
  area->setOuterBorderTop(top);
  return {};
}

}  // namespace qen
