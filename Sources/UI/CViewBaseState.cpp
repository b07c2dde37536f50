// The state layer of a view: the state data, registering state objects, setting and unsetting
// states and recomputing the view's attributes from them; the transitions (the cosine ease, the
// animated attributes and the cross-fade between looks, stepped on the window's "render"); and
// the view commands bound to event names.
#include "UI/CViewBaseState.h"

#include <cmath>
#include <cstdio>

#include "Core/CSharedAttribute.h"

namespace qen {

namespace {

// Names a state may not list among the attributes it sets.
const char* const ReservedStateAttrs[] = {"full-name", "state-attrs", "state-name", "duration", "morph-duration"};

// The name is compared exactly with each of the five reserved names.
bool isReserved(const CString& name) {
  for (const char* reserved : ReservedStateAttrs)
    if (name == reserved) return true;
  return false;
}

CString stateParam(CEventParams& params) {
  auto state = params.find("state");
  // A missing "state" parameter gives an empty name, and changeStates does nothing with an empty
  // name.
  return state == params.end() ? CString() : CString(state.value().getString());
}

double durationOf(CEventParams& attrs, const char* name) {
  auto entry = attrs.find(name);
  // A missing entry gives 0, and so does a non-numeric one.
  return entry == attrs.end() ? 0.0 : entry.value().getDouble(0.0);
}

constexpr double Pi = 3.14159265358979323846;

// A morph this far along ends early and moves on to the look asked for since.
constexpr double MorphEndProgress = 0.95;

// A value text: the number (0 when it is none), and whether it ended in "%" (which is not part
// of the number).
struct CValueText {
  double value = 0;
  bool isPercent = false;
};

CValueText readValueText(const CString& text) {
  CValueText result;
  result.isPercent = CViewBasePlacement::isPercentText(text);
  const CString number = result.isPercent ? text.substr(0, text.getLength() - 1) : text;
  // "50%" gives 50 with isPercent set, and "12" gives 12. Percent values stay on the 0..100 scale,
  // unlike convertStringToPercents, which divides by 100.
  result.value = number.getDouble(0);
  return result;
}

// A command attribute as text (a copy: running the command may change its attributes).
CString textOf(const CObject* command, const char* name) { return command->getStringAttribute(name); }

}  // namespace

CViewBaseState::CViewBaseState() = default;

CViewBaseState::~CViewBaseState() = default;

CErrorCode CViewBaseState::_onSetState(CObject* object, CEventParams& params) {
  // The object is cast without a type check, so register this handler only on CViewBaseState
  // objects. The two handlers below do the same.
  if (auto err = static_cast<CViewBaseState*>(object)->onSetState(params)) return QEN_ERR(std::move(err), qen::getFullName(), "");
  return {};
}

CErrorCode CViewBaseState::_onTimer(CObject* object) {
  if (auto err = static_cast<CViewBaseState*>(object)->onTimer()) return QEN_ERR(std::move(err), qen::getFullName(), "");
  return {};
}

CErrorCode CViewBaseState::_onUnsetState(CObject* object, CEventParams& params) {
  if (auto err = static_cast<CViewBaseState*>(object)->onUnsetState(params))
    return QEN_ERR(std::move(err), qen::getFullName(), "");
  return {};
}

// --- building ------------------------------------------------------------------------------------------

CErrorCode CViewBaseState::init() {
  // The placement layer initialises first. Here state data is created only for a view that has
  // color-state, image-set-range or has-view-states. Other views keep stateData null until a state
  // or command is added.
  if (auto err = CViewBasePlacement::init()) return QEN_ERR(std::move(err), getFullName(), "");
  const CString colorState = getStringAttribute("color-state");
  const CString imageSetRange = getStringAttribute("image-set-range");
  if (colorState.isEmpty() && imageSetRange.isEmpty() && !getBoolAttribute("has-view-states")) return {};
  CStateData* data = createStateData();
  if (!data)
    return QEN_ERR({}, getFullName(), "@qenstr_CViewBaseState_init_OutOfMemory Out of memory for the view's states.");
  data->baseMorphState.colorState = colorState;
  data->baseMorphState.imageSetRange = imageSetRange;
  CMorphTransition& morph = data->morphTransition;
  // All three looks start equal, so their stateNames match and no morph counts as running.
  morph.source = morph.target = morph.pending = data->baseMorphState;
  return {};
}

CErrorCode CViewBaseState::initChilds() {
  if (auto err = CObject::initChilds()) return QEN_ERR(std::move(err), getFullName(), "");
  // Children are initialised before this first parseState. parseState returns early while
  // getInitStage() is below 3.
  if (auto err = parseState(false)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CViewBaseState::CStateData* CViewBaseState::createStateData() {
  // The data is created on the first call and owned by stateData. Later calls return the same
  // object.
  if (!stateData) stateData = new CStateData;
  return stateData.get();
}

// --- registered states --------------------------------------------------------------------------------

CErrorCode CViewBaseState::addViewState(const CString& name, const CObject* object) {
  CStateData* data = createStateData();
  if (!data)
    return QEN_ERR({}, getFullName(), "@qenstr_CViewBaseState_init_OutOfMemory Out of memory for the view's states.");
  // Registering the same name again replaces the object stored for it.
  data->statesByName[name] = object;
  CEventParams attrs;
  // The state's attributes are read here, so an empty or reserved state-attrs list is reported
  // when the state is registered.
  if (auto err = getViewStateAttrs(object, attrs)) return QEN_ERR(std::move(err), getFullName(), "");
  for (auto it = attrs.begin(); it != attrs.end(); ++it) {
    if (it.key() == "state-name") continue;
    // For each attribute the state may set, baseAttrs stores the view's current value, overwriting
    // any earlier entry. parseState starts from these values. The entries also include duration
    // and morph-duration, which getViewStateAttrs always adds.
    data->baseAttrs[it.key()].assignOptimal(getStringAttribute(it.key()));
  }
  return {};
}

void CViewBaseState::removeViewState(const CString& name) {
  // Only the name is dropped. The values this state stored in baseAttrs stay there.
  if (stateData) stateData->statesByName.erase(name);
}

CErrorCode CViewBaseState::getViewStateAttrs(const CObject* object, CEventParams& attrs) const {
  attrs.clear();
  CStructArray<CString, 32> names;
  // state-attrs lists the names of the attributes the state sets, separated by spaces.
  object->getStringAttribute("state-attrs").split(names, ' ', false);
  if (names.getItemCount() == 0)
    return QEN_ERR({}, getFullName(), "@qenstr_CViewBaseState_addViewState_NoStateAttrs The state-attrs attribute is empty in %1",
                   object->getFullName());
  // duration and morph-duration are always included, read as doubles. Listing them again in
  // state-attrs is rejected as reserved.
  attrs["duration"] = object->getDoubleAttribute("duration");
  attrs["morph-duration"] = object->getDoubleAttribute("morph-duration");
  for (int i = 0; i < names.getItemCount(); ++i) {
    if (isReserved(names[i]))
      return QEN_ERR({}, getFullName(),
                     "@qenstr_CViewBaseState_addViewState_ReservedStateName Reserved attribute name specified in "
                     "state-attrs in %1",
                     object->getFullName());
    // Each value is copied as text from the state object.
    attrs[names[i]].assignOptimal(object->getStringAttribute(names[i]));
  }
  return {};
}

// --- setting states -----------------------------------------------------------------------------------------

bool CViewBaseState::isStateSet(const CString& name) const {
  return stateData && stateData->setStates.find(name) != stateData->setStates.end();
}

bool CViewBaseState::isTransitionRunning() const noexcept {
  return stateData && (stateData->isMorphing || stateData->isSimpleRunning);
}

CErrorCode CViewBaseState::changeStates(const CString& names, bool immediate, bool set) {
  if (!stateData || names.isEmpty()) return {};
  CStructArray<CString, 32> pieces;
  names.split(pieces, ' ', true);
  for (int i = 0; i < pieces.getItemCount(); ++i) {
    // An empty names text or missing state data is handled above by doing nothing. Otherwise each
    // space-separated name is added to or removed from setStates.
    if (set)
      stateData->setStates[pieces[i]] = true;
    else
      stateData->setStates.erase(pieces[i]);
  }
  // parseState runs after every change, even when no name was actually added or removed.
  if (auto err = parseState(immediate)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CViewBaseState::setState(const CString& names, bool immediate) {
  return changeStates(names, immediate, true);
}

CErrorCode CViewBaseState::unsetState(const CString& names, bool immediate) {
  return changeStates(names, immediate, false);
}

CErrorCode CViewBaseState::toggleState(const CString& names, bool immediate) {
  if (!stateData || names.isEmpty()) return {};
  // The whole argument is passed to isStateSet, so for "a b" the lookup is for the single key "a
  // b". The result applies to every name in the list.
  return changeStates(names, immediate, !isStateSet(names));
}

// States set or unset by events always animate, because immediate is false.
CErrorCode CViewBaseState::onSetState(CEventParams& params) { return setState(stateParam(params), false); }

CErrorCode CViewBaseState::onUnsetState(CEventParams& params) { return unsetState(stateParam(params), false); }

// --- applying the states -------------------------------------------------------------------------------------

CErrorCode CViewBaseState::parseState(bool immediate) {
  // Nothing is applied before init stage 3. initChilds makes the first pass.
  if (!stateData || getInitStage() < 3) return {};
  CStateData& data = *stateData;
  // Merging starts from the base values, so an attribute that no set state overrides returns to
  // its stored base value.
  CEventParams working(data.baseAttrs);
  double duration = durationOf(working, "duration");
  double morphDuration = durationOf(working, "morph-duration");

  CString stateNames;
  // The merge may run attribute handlers that change the set states: walk a copy.
  const CMap<CString, bool> setStates(data.setStates);
  // States are merged in the map's iteration order. A later state wins for a shared attribute, and
  // its duration and morph-duration replace the earlier ones rather than adding up.
  for (auto state = setStates.begin(); state != setStates.end(); ++state) {
    // stateNames records every set name, registered or not, separated by spaces. It is the key
    // that tells looks apart in the morph.
    if (!stateNames.isEmpty()) stateNames += ' ';
    stateNames.append(state.key());
    auto registered = data.statesByName.find(state.key());
    // A name with no registered object still counts in stateNames but changes no attribute.
    if (registered == data.statesByName.end()) continue;
    CEventParams attrs;
    if (auto err = getViewStateAttrs(registered.value(), attrs)) return QEN_ERR(std::move(err), getFullName(), "");
    duration = durationOf(attrs, "duration");
    morphDuration = durationOf(attrs, "morph-duration");
    for (auto it = attrs.begin(); it != attrs.end(); ++it) {
      const CString& name = it.key();
      if (name == "duration" || name == "morph-duration") continue;
      if (name != "color-state") {
        working[name] = it.value();
        continue;
      }
      // Colour states add up ("Active" and "Hover" give "ActiveHover"); "/Hover" replaces.
      const CString value = it.value().getString();
      CString combined;
      // Only a '/' as the first character means replace, and the text after it becomes the whole
      // colour state. Otherwise the value is appended in the order the states are merged.
      if (value.getLength() > 0 && value[0] == '/') {
        combined = value.substr(1);
      } else {
        combined = working["color-state"].getString();
        combined.append(value);
      }
      working["color-state"].assignOptimal(combined);
    }
  }
  // immediate sets both durations to 0, so the first step of each transition already reaches its
  // end.
  if (immediate) duration = morphDuration = 0;

  // The new look starts as a copy of the current source look, so any field not set below keeps its
  // value.
  CMorphState look = data.morphTransition.source;
  look.stateNames = stateNames;
  bool morphNeeded = false;
  for (auto it = working.begin(); it != working.end(); ++it) {
    const CString& name = it.key();
    const CString value = it.value().getString();
    CSimpleTransitions& simple = stateData->simpleTransitions;
    // color-state and image-set-range are not set as attributes. They go into the look, and a
    // single morph starts after the loop.
    if (name == "color-state") {
      look.colorState = value;
      morphNeeded = true;
    } else if (name == "image-set-range") {
      look.imageSetRange = value;
      morphNeeded = true;
    } else if (name == "opacity" || name == "width" || name == "height") {
      CSimpleTransition& transition =
          name == "opacity" ? simple.opacity : (name == "width" ? simple.width : simple.height);
      if (auto err = startSimpleTransition(transition, name, value, duration))
        return QEN_ERR(std::move(err), getFullName(), "");
    } else if (auto err = setAttribute(name, value, true)) {
      return QEN_ERR(std::move(err), getFullName(), "");
    }
  }
  if (morphNeeded) {
    if (auto err = startMorphTransition(look, morphDuration)) return QEN_ERR(std::move(err), getFullName(), "");
  }
  return {};
}

// --- transitions: the ease, simple transitions and morphs ------------------------------------------------

double CViewBaseState::getTime() { return 0.0; }

double CViewBaseState::calcTransition(double from, double to, double startTime, double endTime) {
  // A span of zero or less returns the end value at once. Otherwise progress p is clamped to 0..1.
  if (endTime - startTime <= 0) return to;
  double p = (getTime() - startTime) / (endTime - startTime);
  if (p < 0) p = 0;
  if (p > 1) p = 1;
  // sin(pπ − π/2) equals −cos(pπ), so the weight is (1 − cos pπ)/2, slow at both ends. From 0 to
  // 10, p of 0.25 gives about 1.46, 0.5 gives 5 and 1 gives 10.
  return from + (to - from) * (1 + std::sin(p * Pi - Pi / 2)) * 0.5;
}

// --- listening to the window ---------------------------------------------------------------------------

CString CViewBaseState::getWindowName() const {
  const CViewBasePlacement* root = getRootView();
  // The root view's "window" attribute names the object whose render events step the transitions.
  // With no root or an empty name there are no timer steps.
  return root ? root->getStringAttribute("window") : CString();
}

void CViewBaseState::listenToRender() {
  const CString window = getWindowName();
  // The window's render events are routed to this object's "timer" handler.
  if (!window.isEmpty()) listenObject(window, "render", "timer");
}

void CViewBaseState::stopListeningToRender() {
  const CString window = getWindowName();
  if (!window.isEmpty()) unlistenObject(window, "render");
}

CErrorCode CViewBaseState::listenOrBeReady(bool running) {
  // When nothing is still running, the transition already finished inside its start call, so
  // state-ready runs now instead of on a later frame.
  if (running) {
    listenToRender();
    return {};
  }
  if (auto err = runCommand("state-ready", nullptr)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// --- simple transitions ----------------------------------------------------------------------------------

CErrorCode CViewBaseState::writeSimpleValue(CSimpleTransition& transition, double value, bool percent) {
  // Percent values stay on the 0..100 scale of readValueText and are written back as text ending
  // in '%'. Plain values are written as doubles.
  if (percent) {
    CString text;
    text.convertIntToStringDec(std::llround(value * 10000), 4);
    text += '%';
    if (auto err = setAttribute(transition.attrName, text, true)) return QEN_ERR(std::move(err), getFullName(), "");
  } else if (auto err = setAttributePlain<double>(transition.attrName, value, true)) {
    return QEN_ERR(std::move(err), getFullName(), "");
  }
  return {};
}

CErrorCode CViewBaseState::startSimpleTransition(CSimpleTransition& transition, const CString& name,
                                                 const CString& endText, double duration) {
  if (!stateData) return {};
  const double now = getTime();
  transition.attrName = name;
  transition.isFinished = false;
  transition.startTime = now;
  // A duration of 0 makes the end time equal the start time, so calcTransition returns the end
  // value on the first step.
  transition.endTime = now + duration;
  // A transition started while another one runs on the attribute goes on from the value reached.
  CValueText start;
  // With no such attribute, the start is 0 and not a percent.
  if (CAttribute* current = findAttribute(name)) {
    start = readValueText(current->getString());
    // For a plain number, the attribute's own double is used instead of the parsed text.
    if (!start.isPercent) start.value = current->getDouble(0);
  }
  const CValueText end = readValueText(endText);
  transition.startValue = start.value;
  transition.endValue = end.value;
  transition.isPercent = start.isPercent;
  transition.isEndPercent = end.isPercent;
  if (start.isPercent != end.isPercent) {
    // Values of different units cannot be eased: the end value applies at once.
    transition.startValue = transition.currentValue = end.value;
    transition.isPercent = end.isPercent;
    transition.isFinished = true;
    if (auto err = writeSimpleValue(transition, end.value, end.isPercent)) return QEN_ERR(std::move(err), getFullName(), "");
  }
  // The flag is set before the first step. advanceSimpleTransitions clears it again if every
  // transition has finished.
  stateData->isSimpleRunning = true;
  // The first step runs at once, so the attribute already changes during this call.
  if (auto err = advanceSimpleTransitions()) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = listenOrBeReady(stateData->isSimpleRunning)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CViewBaseState::advanceSimpleTransitions() {
  if (!stateData) return {};
  // The flag is recomputed on every step: it is true if any of the three transitions is still at
  // or before its end time.
  stateData->isSimpleRunning = false;
  CSimpleTransitions& simple = stateData->simpleTransitions;
  CErrorCode first;
  // All three transitions are stepped even if one fails. Only the first error is returned.
  for (CSimpleTransition* transition : {&simple.opacity, &simple.width, &simple.height}) {
    bool running = false;
    CErrorCode err = advanceSimpleTransition(*transition, running);
    if (running) stateData->isSimpleRunning = true;
    if (err && !first) first = std::move(err);
  }
  if (first) return QEN_ERR(std::move(first), getFullName(), "");
  return {};
}

CErrorCode CViewBaseState::advanceSimpleTransition(CSimpleTransition& transition, bool& stillRunning) {
  // A finished transition is skipped and does not write its attribute again.
  if (transition.isFinished) return {};
  double value = calcTransition(transition.startValue, transition.endValue, transition.startTime, transition.endTime);
  // The eased value never passes the end value in the direction of travel.
  if (transition.endValue >= transition.startValue)
    value = std::fmin(value, transition.endValue);
  else
    value = std::fmax(value, transition.endValue);
  // Once the time is strictly past the end, the exact end value is written and the transition
  // finishes. At or before the end time it still counts as running.
  if (getTime() > transition.endTime) {
    value = transition.endValue;
    transition.isFinished = true;
  } else {
    stillRunning = true;
  }
  transition.currentValue = value;
  if (auto err = writeSimpleValue(transition, value, transition.isPercent)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// --- morphs ---------------------------------------------------------------------------------------------------

CErrorCode CViewBaseState::startMorphTransition(const CMorphState& state, double duration) {
  if (!stateData) return {};
  CMorphTransition& morph = stateData->morphTransition;
  // A new target and timing are taken only when no morph is running, meaning source and target
  // stateNames are equal. Otherwise the new look waits in pending, and the running morph keeps its
  // timing.
  if (morph.source.stateNames == morph.target.stateNames) {
    const double now = getTime();
    morph.target = state;
    morph.startTime = now;
    morph.endTime = now + duration;
  }
  morph.pending = state;
  // The duration is kept for the next leg, which advanceMorphTransition starts from pending.
  morph.duration = duration;
  stateData->isMorphing = true;
  advanceMorphTransition();
  if (auto err = listenOrBeReady(stateData->isMorphing)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

void CViewBaseState::advanceMorphTransition() {
  if (!stateData) return;
  CMorphTransition& morph = stateData->morphTransition;
  // Equal stateNames mean the source look already is the target, so there is nothing to fade.
  if (morph.source.stateNames == morph.target.stateNames) {
    stateData->isMorphing = false;
  } else {
    morph.progress = calcTransition(0.0, 1.0, morph.startTime, morph.endTime);
    // Past MorphEndProgress, the target becomes the source and pending becomes the new target,
    // starting a new leg of morph.duration. If pending has the same stateNames as the old target,
    // the next step finds the looks equal and stops.
    if (morph.progress > MorphEndProgress) {
      const double now = getTime();
      morph.source = morph.target;
      morph.target = morph.pending;
      morph.startTime = now;
      morph.endTime = now + morph.duration;
      morph.progress = 0;
    }
  }
  // The view is redrawn on every step, including the one that ends the morph.
  redrawAll();
}

CErrorCode CViewBaseState::onTimer() {
  if (!stateData) return {};
  // The morph is stepped before the simple transitions, and both are stepped on the same render
  // event.
  if (stateData->isMorphing) advanceMorphTransition();
  if (stateData->isSimpleRunning) {
    if (auto err = advanceSimpleTransitions()) return QEN_ERR(std::move(err), getFullName(), "");
  }
  if (isTransitionRunning()) return {};
  // The transitions are over: "state-ready" runs once, whether or not its commands fail, so a
  // failing command cannot end every later frame of the window.
  CErrorCode err = runCommand("state-ready", nullptr);
  stopListeningToRender();
  if (err) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// --- view commands ----------------------------------------------------------------------------------------

CErrorCode CViewBaseState::addViewCommand(const CString& eventName, CObject* command) {
  CStateData* data = createStateData();
  if (!data)
    return QEN_ERR({}, getFullName(), "@qenstr_CViewBaseState_init_OutOfMemory Out of memory for the view's states.");
  // addUnique keeps each command at most once per event.
  data->commandsByEvent[eventName].addUnique(command);
  return {};
}

void CViewBaseState::removeViewCommand(const CString& eventName, CObject* command) {
  if (!stateData) return;
  auto entry = stateData->commandsByEvent.find(eventName);
  if (entry == stateData->commandsByEvent.end()) return;
  entry.value().remove(command);
  // An event left with no commands is removed, so hasCommand then reports false for it.
  if (entry.value().getItemCount() == 0) stateData->commandsByEvent.eraseNode(entry.node());
}

CErrorCode CViewBaseState::runCommand(const CString& eventName, CEventParams* params) {
  if (!stateData) return {};
  auto entry = stateData->commandsByEvent.find(eventName);
  // Missing state data, or no commands bound to the event, counts as success.
  if (entry == stateData->commandsByEvent.end()) return {};
  // Commands may bind or release commands while they run: walk a copy and skip those that
  // were unbound in the meantime.
  const CArray<CObject*, 32> commands(entry.value());
  for (int i = 0; i < commands.getItemCount(); ++i) {
    auto bound = stateData->commandsByEvent.find(eventName);
    // The entry is looked up again for each command, because an earlier command may have removed
    // this one or the whole event. The first failing command stops the ones after it.
    if (bound == stateData->commandsByEvent.end() || bound.value().find(commands[i]) < 0) continue;
    if (auto err = runOneCommand(commands[i], eventName, params)) return QEN_ERR(std::move(err), getFullName(), "");
  }
  return {};
}

bool CViewBaseState::hasCommand(const CString& eventName) const {
  return stateData && stateData->commandsByEvent.find(eventName) != stateData->commandsByEvent.end();
}

CErrorCode CViewBaseState::runOneCommand(CObject* command, const CString& eventName, CEventParams* params) {
  const CString conditionSet = textOf(command, "condition-state-set");
  // Each condition is one whole state name checked with isStateSet. Either condition also blocks
  // the command while a transition is running.
  if (!conditionSet.isEmpty() && (!isStateSet(conditionSet) || isTransitionRunning())) return {};
  const CString conditionUnset = textOf(command, "condition-state-unset");
  if (!conditionUnset.isEmpty() && (isStateSet(conditionUnset) || isTransitionRunning())) return {};

  // Actions run in a fixed order: run-event, the set, unset and toggle-state actions, set-attr,
  // toggle-attr, then reset-shared-attr. Each runs only when its attribute is non-empty, and a
  // failing action skips the rest.
  if (!textOf(command, "run-event").isEmpty()) {
    if (auto err = runCommandEvent(command, eventName, params)) return err;
  }

  const struct {
    const char* attribute;
    CErrorCode (CViewBaseState::*change)(const CString&, bool);
  } stateActions[] = {{"set-state", &CViewBaseState::setState},
                      {"unset-state", &CViewBaseState::unsetState},
                      {"toggle-state", &CViewBaseState::toggleState}};
  for (const auto& action : stateActions) {
    const CString names = textOf(command, action.attribute);
    if (names.isEmpty()) continue;
    // The state target is looked up for each action. If it is not found, or is not a
    // CViewBaseState, the action is skipped without error. The change is animated.
    auto* target = dynamic_cast<CViewBaseState*>(findObject(textOf(command, "state-target")));
    if (!target) continue;
    if (auto err = (target->*action.change)(names, false)) return err;
  }

  const CString setAttr = textOf(command, "set-attr");
  if (!setAttr.isEmpty()) {
    CObject* target = findObject(textOf(command, "set-attr-target"));
    // When the target cannot be found, the attribute is set on this view.
    if (!target) target = this;
    if (auto err = target->setAttribute(setAttr, textOf(command, "set-attr-value"), true)) return err;
  }

  const CString toggleAttr = textOf(command, "toggle-attr");
  if (!toggleAttr.isEmpty()) {
    CObject* target = findObject(textOf(command, "toggle-attr-target"));
    if (!target) target = this;
    // A true value becomes 0, and any other value becomes 1.
    const int toggled = target->getBoolAttribute(toggleAttr) ? 0 : 1;
    if (auto err = target->setAttributePlain<int>(toggleAttr, toggled, true)) return err;
  }

  const CString sharedName = textOf(command, "reset-shared-attr");
  if (!sharedName.isEmpty()) {
    // reset-shared-attr must name a CSharedAttribute, which is reset to its def-value. Any other
    // object, or none, is ignored.
    if (auto* shared = dynamic_cast<CSharedAttribute*>(findObject(sharedName))) {
      if (auto err = shared->setValue(shared->getStringAttribute("def-value"))) return err;
    }
  }
  return {};
}

CErrorCode CViewBaseState::runCommandEvent(CObject* command, const CString& eventName, CEventParams* params) {
  const CString event = textOf(command, "run-event");
  const bool isBridged = command->getBoolAttribute("is-run-event-bridged");
  CStructArray<CString, 32> targetNames;
  // run-event-target lists target names separated by spaces, and the event goes to each in turn.
  textOf(command, "run-event-target").split(targetNames, ' ', true);
  for (int i = 0; i < targetNames.getItemCount(); ++i) {
    CObject* target = findObject(targetNames[i]);
    CEventParams eventParams;
    // The params are rebuilt for every target, before the target is checked. A param error
    // therefore stops the command even when the target is unknown.
    if (auto err = buildCommandParams(command, params, eventParams)) return err;
    // A missing target is logged together with the triggering event name, then skipped.
    if (!target) {
      char line[1024];
      std::snprintf(line, sizeof line, "Target not found: '%s' (command %s)",
                    reinterpret_cast<const char*>(targetNames[i].convertToASCII().narrowData()),
                    reinterpret_cast<const char*>(eventName.convertToASCII().narrowData()));
      logLine(line);
      continue;
    }
    // A bridged run passes this view's full name and ignores the result. A direct run stops at the
    // first error.
    if (isBridged) {
      target->runEventBridged(getFullName(), event, eventParams);
    } else if (auto err = target->runEvent(event, eventParams)) {
      return err;
    }
  }
  return {};
}

CErrorCode CViewBaseState::buildCommandParams(CObject* command, CEventParams* forwarded, CEventParams& params) const {
  // run-event-params names an object, looked up from the command, whose children must all be
  // ui:param-data. Each child adds one param from its attr and value, and a later child overwrites
  // an earlier one with the same attr.
  if (const CObject* source = command->findObject(textOf(command, "run-event-params"))) {
    const auto& childs = source->getChilds();
    for (int i = 0; i < childs.getItemCount(); ++i) {
      const CObject* child = childs[i];
      if (child->getTag() != "ui:param-data")
        return QEN_ERR({}, getFullName(),
                       "@qenstr_CViewBaseState_runCommand_NoParamData Unexpected tag '%1', expected <param>.",
                       child->getTag());
      params[child->getStringAttribute("attr")].assignOptimal(child->getStringAttribute("value"));
    }
    const CString popupTag = source->getStringAttribute("popup-tag");
    // The object's popup-tag is copied as a param too when it is set.
    if (!popupTag.isEmpty()) params["popup-tag"].assignOptimal(popupTag);
  }
  const CString forwardNames = textOf(command, "run-event-forward-params");
  // Forwarded params are copied by name from the incoming event, and names missing there are
  // skipped. A forwarded value overwrites a param of the same name from run-event-params.
  if (forwardNames.isEmpty() || !forwarded) return {};
  CStructArray<CString, 32> names;
  forwardNames.split(names, ' ', true);
  for (int i = 0; i < names.getItemCount(); ++i) {
    auto value = forwarded->find(names[i]);
    if (value != forwarded->end()) params[names[i]] = value.value();
  }
  return {};
}

}  // namespace qen
