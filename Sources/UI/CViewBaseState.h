#pragma once
// The state layer of every view: named view states ("ui:view-state" children) that set
// attributes of the view while they are set, animated transitions of "opacity", "width" and
// "height" (cosine ease) and cross-fades ("morphs") of the colour state and image-set range,
// which advance on every "render" of the view's window, and the view commands ("ui:view-command"
// children) bound to event names. Interface thread only.
#include "Core/CArray.h"
#include "Core/CAttribute.h"
#include "Core/CMap.h"
#include "Core/CPtrKeeper.h"
#include "Core/CString.h"
#include "UI/CViewBasePlacement.h"

namespace qen {

class CViewBaseState : public CViewBasePlacement {
 public:
  /// A look of the view: the set states' names (joined by blanks in key order), its colour
  /// state and its image-set range.
  struct CMorphState {
    CString stateNames;
    CString colorState;
    CString imageSetRange;
  };

  /// The cross-fade from one look to another; source equals target (by state names) while
  /// none runs.
  struct CMorphTransition {
    CMorphState source;      // the look being left
    double progress = 0;     // 0 to 1, from source towards target
    CMorphState target;      // the look being reached
    CMorphState pending;     // the look asked for last; the next target
    double duration = 0;     // seconds, for the morph that starts from pending
    double startTime = 0;    // seconds on the view's clock
    double endTime = 0;
  };

  /// One animated numeric attribute.
  struct CSimpleTransition {
    CString attrName;            // the attribute it drives
    double currentValue = 0;     // the value last computed
    bool isFinished = true;      // the transition has ended
    bool isPercent = false;      // the values are percentages, written with "%"
    bool isEndPercent = false;   // the end text ended in "%"
    double startValue = 0;
    double endValue = 0;
    double startTime = 0;        // seconds on the view's clock
    double endTime = 0;
  };

  /// The three animated attributes, in the order they advance.
  struct CSimpleTransitions {
    CSimpleTransition opacity;
    CSimpleTransition width;
    CSimpleTransition height;
  };

  /// Everything the layer keeps for a view with states or commands.
  class CStateData : public CCheckedObject {
   public:
    /// View commands bound to each event name, in registration order, each once.
    CMap<CString, CArray<CObject*, 32>> commandsByEvent;
    /// The names of the set states (values always true), in key order.
    CMap<CString, bool> setStates;
    /// The view's own look ("color-state", "image-set-range"; no state names).
    CMorphState baseMorphState;
    /// The view's own value of every attribute a registered state changes, and of "duration"
    /// and "morph-duration".
    CMap<CString, CAttribute> baseAttrs;
    bool isMorphing = false;
    bool isSimpleRunning = false;
    CMorphTransition morphTransition;
    CSimpleTransitions simpleTransitions;
    /// The registered "ui:view-state" objects by state name.
    CMap<CString, const CObject*> statesByName;
  };

  /// No state data.
  CViewBaseState();
  /// Frees the state data.
  ~CViewBaseState() override;

  /// Handlers of "set-state", "timer" and "unset-state"; registered by the input layer.
  static CErrorCode _onSetState(CObject* object, CEventParams& params);
  static CErrorCode _onTimer(CObject* object);
  static CErrorCode _onUnsetState(CObject* object, CEventParams& params);

  /// After the placement layer's: creates the state data when the view has "color-state",
  /// "image-set-range" or a true "has-view-states".
  CErrorCode init() override;
  /// After CObject's: applies the states set so far, with transitions.
  CErrorCode initChilds() override;

  // ---- virtual operations of the layer, in slot order ----

  /// The view's clock in seconds, which transitions read; 0 in this layer.
  virtual double getTime();
  /// "set-state" and "unset-state": set or unset the states named by the parameter "state"
  /// (names separated by blanks), with transitions.
  virtual CErrorCode onSetState(CEventParams& params);
  /// "timer" (the window's "render"): advances the running transitions; when all have ended,
  /// runs the commands of "state-ready" and stops listening to "render".
  virtual CErrorCode onTimer();
  virtual CErrorCode onUnsetState(CEventParams& params);

  // ---- states ----

  /// The state data, made on the first call; null when the heap refuses it.
  CStateData* createStateData();
  /// The state data; null for a view without states or commands.
  CStateData* getStateData() const noexcept { return stateData.get(); }
  /// Registers a state object under name (a later one of the same name replaces it) and
  /// remembers the view's own values of the attributes it sets.
  CErrorCode addViewState(const CString& name, const CObject* object);
  /// Forgets the state object registered under name; the remembered values stay.
  void removeViewState(const CString& name);
  /// The values a state object sets: "duration", "morph-duration" (doubles) and each attribute
  /// named in its "state-attrs". Fails for an empty list or a reserved name in it.
  CErrorCode getViewStateAttrs(const CObject* object, CEventParams& attrs) const;
  /// Set, unset or toggle the states named in names (separated by blanks) and apply the
  /// result; immediate applies it without transitions. Nothing without state data. Toggling
  /// unsets only when the whole text is one set state.
  CErrorCode setState(const CString& names, bool immediate);
  CErrorCode unsetState(const CString& names, bool immediate);
  CErrorCode toggleState(const CString& names, bool immediate);
  /// True when the state is set.
  bool isStateSet(const CString& name) const;
  /// True while a morph or a simple transition runs.
  bool isTransitionRunning() const noexcept;
  /// Recomputes the view's attributes from its own values and the set states and applies
  /// them (the animated ones through transitions). Nothing before the view's initChilds.
  CErrorCode parseState(bool immediate);

  // ---- transitions ----

  /// Starts driving the attribute name from its current value to endText over duration
  /// seconds. Values of different units ("%" or not) take the end value at once.
  CErrorCode startSimpleTransition(CSimpleTransition& transition, const CString& name, const CString& endText,
                                   double duration);
  /// One step: the eased value is written to the attribute; stillRunning is set while the end
  /// time is not passed.
  CErrorCode advanceSimpleTransition(CSimpleTransition& transition, bool& stillRunning);
  /// Steps "opacity", "width" and "height"; all advance, the first error is returned.
  CErrorCode advanceSimpleTransitions();
  /// Asks for a cross-fade to the look state; one that runs goes on and state becomes the next.
  CErrorCode startMorphTransition(const CMorphState& state, double duration);
  /// One step of the cross-fade; it ends early past 95 % and continues to the pending look.
  void advanceMorphTransition();
  /// The cosine ease from from to to between the two times, at the view's clock.
  double calcTransition(double from, double to, double startTime, double endTime);

  // ---- commands ----

  /// Binds command to eventName (once). Fails only when the state data cannot be made.
  CErrorCode addViewCommand(const CString& eventName, CObject* command);
  /// Unbinds command; an event left without commands is forgotten.
  void removeViewCommand(const CString& eventName, CObject* command);
  /// Runs the commands bound to eventName in order; params are the parameters of the event
  /// that caused the run, or null. The first error ends the run and is returned.
  CErrorCode runCommand(const CString& eventName, CEventParams* params);
  /// True when a command is bound to eventName.
  bool hasCommand(const CString& eventName) const;

 protected:
  /// The full name of the view's window: the root view's "window"; empty without one.
  CString getWindowName() const;

 private:
  CErrorCode changeStates(const CString& names, bool immediate, bool set);
  CErrorCode runOneCommand(CObject* command, const CString& eventName, CEventParams* params);
  CErrorCode runCommandEvent(CObject* command, const CString& eventName, CEventParams* params);
  CErrorCode buildCommandParams(CObject* command, CEventParams* forwarded, CEventParams& params) const;
  CErrorCode writeSimpleValue(CSimpleTransition& transition, double value, bool percent);
  // Listening to the window's "render" with the handler "timer".
  void listenToRender();
  void stopListeningToRender();
  // After a transition started: listen to "render" while it runs, else run "state-ready".
  CErrorCode listenOrBeReady(bool running);

  CPtrKeeper<CStateData*> stateData;
};

}  // namespace qen
