/*
 * Drives one interface parameter from a control's gestures by writing automation values through
 * the parameter, found lazily by the "ui-param" attribute. A drag runs startDrag, then move or
 * setValueManually, then finish. startDrag snapshots the start values and the axis. Each move
 * recomputes every element from that snapshot and writes it through putValue. putValue either
 * queues the value for the update timer or opens the change once and writes it. Wheel steps,
 * scaling and resets each make a complete change of their own. While multi-change is on, every
 * write is repeated as a delta in the groups prepareMultiChange read.
 */
#include "UI/Controls/CUIParamController.h"

#include "Audio/CAudioParamConverter.h"
#include "UI/CGlobalSettings.h"
#include "UI/CParamBridge.h"
#include "UI/CUIParam.h"
#include "UI/CValueList.h"
#include "UI/EventParams.h"

namespace qen {

using C = CUIParamController;

namespace {

/// The integer a text parameter names; -1 when it is missing or no number.
int elementParam(CEventParams& params, const char* name) {
  // ok reports whether the text parsed; missing or bad text yields -1, which the range code reads
  // as all elements.
  bool ok = false;
  const int value = getTextParam(params, name).getInt(-1, &ok);
  return ok ? value : -1;
}

}  // namespace

CObject* C::create() { return new CUIParamController; }

void C::registerHandlers(CObjectHandlers& handlers) {
  CView::registerHandlers(handlers);
  handlers.regAttr("update-fps", &C::_attrUpdateFPS);
  handlers.regEvent("advance-scale", &C::_onAdvanceScale);
  handlers.regEvent("finish-scale", &C::_onFinishScale);
  handlers.regEvent("scale", &C::_onScale);
  handlers.regEvent("start-scale", &C::_onStartScale);
  handlers.regEvent("update-timer", &C::_onUpdateTimer);
}

// Each static thunk casts the object back to this class, calls the member and adds the object's
// full name to any error.
CErrorCode C::_attrUpdateFPS(CObject* object, CAttribute& attribute) {
  if (auto err = static_cast<C*>(object)->attrUpdateFPS(attribute)) return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}

CErrorCode C::_onAdvanceScale(CObject* object, CEventParams& params) {
  if (auto err = static_cast<C*>(object)->onAdvanceScale(params)) return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}

CErrorCode C::_onFinishScale(CObject* object) {
  if (auto err = static_cast<C*>(object)->onFinishScale()) return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}

CErrorCode C::_onScale(CObject* object, CEventParams& params) {
  if (auto err = static_cast<C*>(object)->onScale(params)) return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}

CErrorCode C::_onStartScale(CObject* object, CEventParams& params) {
  if (auto err = static_cast<C*>(object)->onStartScale(params)) return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}

CErrorCode C::_onUpdateTimer(CObject* object) {
  if (auto err = static_cast<C*>(object)->onUpdateTimer()) return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}

CErrorCode C::init() {
  if (auto err = CView::init()) return QEN_ERR(std::move(err), getFullName(), "");
  // These three attributes are read once here; later code uses only the copied fields.
  isAxisZero = getBoolAttribute("is-axis-zero");
  useFirstElementReset = getBoolAttribute("use-first-element-reset");
  sensitivity = getDoubleAttribute("sensitivity");
  // startDrag and shift read the settings through get() and do nothing while it is null.
  globalSettings.bindRequired(this, "ui.global-settings", CString::EmptyString, nullptr, CString::EmptyString);
  return {};
}

// --- references and helpers ---

void C::updateUIParams() {
  // A control surface limits scale drags to the points its selection allows; without one every
  // element is scaled.
  if (!uiParam) {
    // A lookup error is only logged, so a missing parameter leaves uiParam null and every caller
    // returns early; once found it is never looked up again.
    if (auto err = findObjectByAttr(uiParam, "ui-param", false)) err->echoLines();
    // A two-value element makes valueIndex 1, so all reads and writes use the second value.
    if (uiParam) isSecondValue = uiParam->getElementSize() == 2;
  }
  if (!countParam) {
    if (auto err = findObjectByAttr(countParam, "ui-param-count", false)) err->echoLines();
  }
}

int C::getUIElementCount() {
  // A count parameter, when present, decides the element count instead of the parameter's own.
  if (countParam) return int(CAudioParamConverter::nearest(double(countParam->getRealValue(0, -1))));
  if (uiParam) return uiParam->getElementCount(-1);
  return 0;
}

double C::getParamAutomation(int element) { return uiParam ? uiParam->getAutomationValue(element, -1)[valueIndex()] : 0.0; }

double C::getParamReal(int element) { return uiParam ? uiParam->getRealValue(element, -1)[valueIndex()] : 0.0; }

// The other changed groups get the same delta rather than the same value: old 0.4 and new 0.5 move
// another group's 0.3 to 0.4.
void C::setParamAutomation(int element, double value) {
  if (!uiParam) return;
  const int k = valueIndex();
  CSubDouble values = uiParam->getAutomationValue(element, -1);
  const double old = values[k];
  values[k] = value;
  uiParam->setAutomationValue(element, values, -1);
  for (int i = 0; i < changedGroups.getItemCount(); ++i) {
    const int group = changedGroups[i];
    // The current group was already written through group -1 above.
    if (group == uiParam->getCurrentGroup()) continue;
    CSubDouble other = uiParam->getAutomationValue(element, group);
    other[k] += value - old;
    uiParam->setAutomationValue(element, other, group);
  }
}

// For values 0.2, 0.6 and 0.4 the axis is (0.2 + 0.6) / 2 = 0.4.
double C::calcAxis() {
  if (isAxisZero) return 0.5;
  double lowest = 1, highest = 0;
  const int n = getUIElementCount();
  for (int e = 0; e < n; ++e) {
    const double v = getParamAutomation(e);
    if (v < lowest) lowest = v;
    if (v > highest) highest = v;
  }
  return (lowest + highest) / 2;
}

void C::prepareMultiChange() {
  // Cleared first, so with multi-change off the list stays empty and writes touch only the current
  // group.
  changedGroups.clear();
  if (!isMultiChange) return;
  auto* list = dynamic_cast<CValueList*>(findObject(getStringAttribute("active-audio-groups")));
  if (!list) return;
  const CStructArray<CString, 32>& values = list->getValues(true);
  for (int i = 0; i < values.getItemCount(); ++i) {
    CStructArray<CString, 32> pieces;
    values[i].split(pieces, ';', true);
    // Each entry must split into exactly two pieces on ';'; others are skipped.
    if (pieces.getItemCount() != 2) continue;
    bool ok = false;
    const int number = pieces[1].getInt(0, &ok);
    // The second piece is a 1-based group number, stored 0-based: "x;3" gives group 2; an
    // unparsable number gives -1.
    changedGroups.add(ok ? number - 1 : -1);
  }
}

void C::startUIParamChange() {
  if (isChangeOpen || !uiParam) return;
  prepareMultiChange();
  // A follower on the same bridge with no extra groups writes inside its leader's change;
  // isChangeOpen stays false, so finish closes nothing.
  if (changedGroups.getItemCount() == 0 && linked && linked->uiParam &&
      linked->uiParam->getBridge() == uiParam->getBridge())
    return;
  uiParam->startChange(false, -1, &changedGroups);
  isChangeOpen = true;
}

void C::resolveRange(int& first, int& count) {
  if (first == -1 || count == -1) {
    first = 0;
    count = getUIElementCount();
  }
}

bool C::isDiscrete() {
  if (!uiParam || !uiParam->isActive() || !uiParam->getBridge()) return false;
  const CAudioParamInfo* info = uiParam->getBridge()->getParamInfo();
  const CAudioParamConverter* converter = info ? info->getConverter(0) : nullptr;
  return converter && converter->getIsDiscrete();
}

// With a timer the value waits in queuedValues, where a later value for the same element replaces
// the earlier one, until onUpdateTimer writes it.
void C::putValue(int element, double value, bool roundDiscrete) {
  if (updateTimer) {
    queuedValues[element] = value;
    return;
  }
  startUIParamChange();
  if (roundDiscrete && isDiscrete()) {
    CParamBridge* bridge = uiParam->getBridge();
    const int k = valueIndex();
    // Rounding goes automation to real, to the nearest whole real, then back; a real 2.6 is
    // written as the automation value of 3.
    const double real = double(CAudioParamConverter::nearest(bridge->convertAutomationToRealValue(value, k)));
    value = bridge->convertRealToAutomationValue(real, k);
  }
  setParamAutomation(element, value);
}

// --- drags ---

void C::startDrag(EChangeMode mode, int first, int count, CUIParamController* linkedController) {
  updateUIParams();
  if (!uiParam) return;
  // Without the settings there is no drag step; the reference has logged the missing object.
  CGlobalSettings* settings = globalSettings.get();
  if (!settings) return;
  // For example, a drag factor of 0.005 and a sensitivity of 2 give a step of 0.01 per unit of
  // pointer offset.
  dragStep = settings->getDragFactor() * (linkedController ? linkedController->sensitivity : sensitivity);
  changeMode = mode;
  // Unlike resolveRange, this keeps the caller's count when the range is given, and the count
  // sizes startValues.
  if (first == -1 || count == -1) {
    firstElement = 0;
    count = getUIElementCount();
  } else {
    firstElement = first;
  }
  startValues.clear();
  // Moves are computed from this snapshot, not from the current values, so each move sets values
  // from the press onwards.
  for (int i = 0; i < count; ++i) startValues.add(getParamAutomation(firstElement + i));
  // The axis stays fixed for the whole drag.
  axis = calcAxis();
  isCursorWrap = mode != ChangeModeManual;
  linked = linkedController;
  // A follower leaves the pointer to its leader: putting it back when the follower stops in the
  // middle of the leader's drag would make the leader's next step jump.
  const bool isReturning = mode != ChangeModeManual && !linked;
  if (auto err = drag.start(dynamic_cast<CView*>(getParent()), linked ? &linked->drag : nullptr, true, isReturning,
                            isReturning))
    err->echoLines();
  // The change is opened lazily by the first putValue.
  isChangeOpen = false;
  isDragging = true;
}

void C::move(bool isShiftKey, bool isInvert, bool autoLimits) {
  if (!isDragging || changeMode == ChangeModeManual) return;
  updateUIParams();
  if (!uiParam) return;
  drag.update(isShiftKey);
  // Only a leader wraps the cursor; a follower reads its leader's drag.
  if (isCursorWrap && !linked) drag.wrapAroundCursor();
  double d = drag.offset.y;
  if (isInvert) d = -d;
  for (int i = 0; i < startValues.getItemCount(); ++i) {
    const int element = firstElement + i;
    double v;
    // Shift example: start 0.5, step 0.01, offset 10 give 0.4.
    if (changeMode == ChangeModeShift)
      v = startValues[i] - dragStep * d;
    else
      v = axis + (startValues[i] - axis) * (1 - dragStep * d);
    // Beyond 0..1, with a tolerance of 0.0001, the drag's limits are set, and the value is passed
    // on as computed.
    if (autoLimits && (v < -0.0001 || v > 1.0001)) drag.setMinMaxAuto();
    putValue(element, v, true);
  }
}

void C::setValueManually(double value) {
  if (!uiParam || !isDragging || changeMode != ChangeModeManual) return;
  for (int i = 0; i < startValues.getItemCount(); ++i) putValue(firstElement + i, value, false);
}

void C::finish() {
  // Queued values are written first, so they still fall inside the open change that is closed
  // next.
  if (updateTimer) {
    if (auto err = onUpdateTimer()) err->echoLines();
  }
  if (isChangeOpen) {
    // isChangeOpen is set only after startChange on a non-null uiParam.
    uiParam->finishChange();
    isChangeOpen = false;
  }
  if (isDragging) drag.stop();
  startValues.clear();
  isDragging = false;
  linked = nullptr;
}

// --- single changes ---

void C::shift(double x, int first, int count, bool isShiftKey) {
  // A wheel step is ignored while a drag's change is open.
  if (isChangeOpen) return;
  updateUIParams();
  if (!uiParam) return;
  resolveRange(first, count);
  double step;
  if (isDiscrete()) {
    // The step is the automation value of real 1.0, or of -1.0; x of 0.01 or less, 0 included,
    // counts as a step down.
    step = uiParam->getBridge()->convertRealToAutomationValue(x > 0.01 ? 1.0 : -1.0, valueIndex());
  } else {
    // Continuous steps need the wheel factor; the reference has logged a missing settings object.
    CGlobalSettings* settings = globalSettings.get();
    if (!settings) return;
    // For example, x = 1, a wheel factor of 0.02 and a shift factor of 0.1 give a step of 0.002.
    step = x * settings->getWheelFactor();
    if (isShiftKey) step *= settings->getShiftFactor();
  }
  prepareMultiChange();
  // An element index is passed only when a single element changes, otherwise -1.
  uiParam->startChange(true, count == 1 ? first : -1, &changedGroups);
  for (int e = first; e < first + count; ++e) {
    double v = getParamAutomation(e) + step;
    v = v < 0 ? 0 : (v < 1 ? v : 1);
    setParamAutomation(e, v);
  }
  uiParam->finishChange();
  // A running drag's start values move with the step, so its next move does not undo the wheel
  // step.
  for (int i = 0; i < startValues.getItemCount(); ++i) {
    const int element = firstElement + i;
    if (element >= first && element < first + count) startValues[i] += step;
  }
}

void C::scale(double factor, int first, int count) {
  updateUIParams();
  if (!uiParam) return;
  // The axis spans all elements even when only a sub-range is scaled, and it replaces a drag's
  // axis; factor 2 about 0.5 moves 0.6 to 0.7.
  axis = calcAxis();
  resolveRange(first, count);
  prepareMultiChange();
  uiParam->startChange(false, -1, &changedGroups);
  for (int e = first; e < first + count; ++e) setParamAutomation(e, (getParamAutomation(e) - axis) * factor + axis);
  uiParam->finishChange();
}

void C::reset(int first, int count) {
  updateUIParams();
  if (!uiParam) return;
  resolveRange(first, count);
  if (count < 1) return;
  for (int e = first; e < first + count; ++e) {
    // Uses the groups left by the last prepareMultiChange, since reset does not call it; without
    // any groups the current group (-1) is reset.
    if (changedGroups.getItemCount() > 0) {
      for (int i = 0; i < changedGroups.getItemCount(); ++i)
        uiParam->reset(e, true, useFirstElementReset, changedGroups[i], -1);
    } else {
      uiParam->reset(e, true, useFirstElementReset, -1, -1);
    }
  }
}

// --- handlers ---

CErrorCode C::onUpdateTimer() {
  for (auto it = queuedValues.begin(); it != queuedValues.end(); ++it) {
    // Only the first call opens the change; later calls return at isChangeOpen.
    startUIParamChange();
    setParamAutomation(it.key(), it.value());
  }
  queuedValues.clear();
  return {};
}

CErrorCode C::attrUpdateFPS(CAttribute& attribute) {
  // A missing attribute reads as 0, which removes the timer.
  const int fps = attribute.getInt(0);
  if (fps > 0) {
    if (updateTimer) {
      // An existing timer only gets the new rate.
      if (auto err = updateTimer->setAttributePlain<int>("fps", fps, true)) return QEN_ERR(std::move(err), getFullName(), "");
      return {};
    }
    CEventParams attrs;
    attrs[CString("fps")] = fps;
    CObject* made = nullptr;
    if (auto err = createChild(made, getStringAttribute("timer-tag"), "update-timer", true, &attrs))
      return QEN_ERR(std::move(err), getFullName(), "");
    updateTimer = made;
    // The timer's "tick" runs this view's "update-timer" event, which calls onUpdateTimer.
    listenObject(updateTimer->getFullName(), "tick", "update-timer");
    return {};
  }
  if (!updateTimer) return {};
  // Values the timer has not written yet are written now rather than lost with it.
  if (auto err = onUpdateTimer()) return QEN_ERR(std::move(err), getFullName(), "");
  // Listening stops before release, so no tick reaches a released timer.
  unlistenObject(updateTimer->getFullName(), "tick");
  updateTimer->release();
  updateTimer = nullptr;
  return {};
}

CErrorCode C::onStartScale(CEventParams& params) {
  startDrag(ChangeModeScale, elementParam(params, "element"), elementParam(params, "element-count"), nullptr);
  return {};
}

CErrorCode C::onAdvanceScale(CEventParams& params) {
  // Event scaling never inverts and never sets automatic limits.
  move(getBoolParam(params, "is-shift", false), false, false);
  return {};
}

CErrorCode C::onFinishScale() {
  finish();
  return {};
}

CErrorCode C::onScale(CEventParams& params) {
  // A missing "scale" gives factor 0, which sets every element to the axis.
  scale(getDoubleParam(params, "scale", 0.0), elementParam(params, "element"), elementParam(params, "element-count"));
  return {};
}

}  // namespace qen
