#pragma once
// The input layer of every view: the flags the window's input dispatch reads (click-through,
// focusable, intercepting) and the view's input events. By default an input event runs the view
// commands bound to its name, and entering and leaving keep the state "hover" in step with the
// pointer; controls override the handlers. Interface thread only.
#include "UI/CViewBaseState.h"

namespace qen {

class CViewBaseCtlEvents : public CViewBaseState {
 public:
  /// Click-through until init reads the mark-up; the other flags false.
  CViewBaseCtlEvents();
  ~CViewBaseCtlEvents() override;

  /// The placement attributes, the state events "set-state", "timer" and "unset-state", then
  /// "is-click-through" and the input events.
  static void registerHandlers(CObjectHandlers& handlers);
  /// The registered handlers: each calls the virtual method of its name and adds a location
  /// line (no object name) to its error.
  static CErrorCode _attrIsClickThrough(CObject* object, CAttribute& attribute);
  static CErrorCode _onBlur(CObject* object);
  static CErrorCode _onFocus(CObject* object, CEventParams& params);
  static CErrorCode _onKeyPress(CObject* object, CEventParams& params);
  static CErrorCode _onKeyRelease(CObject* object, CEventParams& params);
  static CErrorCode _onMouseCancel(CObject* object);
  static CErrorCode _onMouseCancelR(CObject* object);
  static CErrorCode _onMouseEnter(CObject* object);
  static CErrorCode _onMouseExit(CObject* object);
  static CErrorCode _onMouseTopExit(CObject* object);
  static CErrorCode _onMouseMove(CObject* object, CEventParams& params);
  static CErrorCode _onMousePress(CObject* object, CEventParams& params);
  static CErrorCode _onMousePressR(CObject* object, CEventParams& params);
  static CErrorCode _onMouseRelease(CObject* object, CEventParams& params);
  static CErrorCode _onMouseReleaseR(CObject* object, CEventParams& params);
  static CErrorCode _onMouseWheel(CObject* object, CEventParams& params);
  static CErrorCode _onMouseXButtonPress(CObject* object, CEventParams& params);
  static CErrorCode _onMouseXButtonRelease(CObject* object, CEventParams& params);

  /// After the state layer's: reads the five input flags from the view's attributes (a missing
  /// attribute reads false). Only "is-click-through" follows later changes.
  CErrorCode init() override;

  // ---- virtual operations of the layer, in slot order ----

  /// "is-click-through": the view passes its clicks to its nearest ancestor that takes them.
  virtual CErrorCode attrIsClickThrough(CAttribute& attribute);
  /// Focus, keys, the wheel, the extra buttons and "mouse-top-exit" do nothing here.
  virtual CErrorCode onBlur();
  virtual CErrorCode onFocus(CEventParams& params);
  virtual CErrorCode onKeyPress(CEventParams& params);
  virtual CErrorCode onKeyRelease(CEventParams& params);
  /// Presses, releases, cancels and moves run the view commands of their event name.
  virtual CErrorCode onMouseCancel();
  virtual CErrorCode onMouseCancelR();
  /// Runs the commands of "mouse-enter", then sets the state "hover" (not when they failed).
  virtual CErrorCode onMouseEnter();
  /// Runs the commands of "mouse-exit", then unsets the state "hover" (not when they failed).
  virtual CErrorCode onMouseExit();
  virtual CErrorCode onMouseTopExit();
  virtual CErrorCode onMouseMove(CEventParams& params);
  virtual CErrorCode onMousePress(CEventParams& params);
  virtual CErrorCode onMousePressR(CEventParams& params);
  virtual CErrorCode onMouseRelease(CEventParams& params);
  virtual CErrorCode onMouseReleaseR(CEventParams& params);
  virtual CErrorCode onMouseWheel(CEventParams& params);
  virtual CErrorCode onMouseXButtonPress(CEventParams& params);
  virtual CErrorCode onMouseXButtonRelease(CEventParams& params);

  /// Gives up the keyboard focus of the view's window: runs "focus-lost" on the window named
  /// by the root view's "window"; nothing when there is no such object.
  CErrorCode resetFocus();

  /// The input flags for the window's input dispatch: click-through, may take the keyboard
  /// focus, intercepts the pointer from a press to its release, lets its descendants have
  /// events while intercepting, keeps hover tracking while intercepting.
  bool getIsClickThrough() const noexcept { return isClickThrough; }
  bool getIsFocusable() const noexcept { return isFocusable; }
  bool getIsIntercepting() const noexcept { return isIntercepting; }
  bool getIsInterceptingAllowChilds() const noexcept { return isInterceptingAllowChilds; }
  bool getIsInterceptingHoverOther() const noexcept { return isInterceptingHoverOther; }

 private:
  // Runs the commands of eventName with a location line for an error.
  CErrorCode runCommandsOf(const char* eventName, CEventParams* params);

  bool isClickThrough = true;
  bool isFocusable = false;
  bool isIntercepting = false;
  bool isInterceptingAllowChilds = false;
  bool isInterceptingHoverOther = false;
};

}  // namespace qen
