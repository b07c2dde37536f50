#pragma once
// The engine that turns drags, wheel steps, scaling, direct settings and resets of a control
// into changes of an interface parameter ("ui:ui-param-controller"). It works on automation
// values (0..1), can change several elements at once and, while multi-change is on, the same
// elements in several channel groups. An inline, click-through view inside its control that
// draws nothing; the control calls it from its mouse handlers.
#include "Core/CArray.h"
#include "Core/CMap.h"
#include "Core/CTarget.h"
#include "Core/cptr.h"
#include "UI/CDragInfo.h"
#include "UI/CView.h"

namespace qen {

class CGlobalSettings;
class CUIParam;

/// See the file comment. Interface thread only; the update timer ticks on the same thread.
class CUIParamController : public CView {
 public:
  /// How a drag maps pointer motion to values.
  enum EChangeMode : int {
    /// Values move away from or towards the axis.
    ChangeModeScale = 0,
    /// Values move by the same amount.
    ChangeModeShift = 1,
    /// The owner sets the value (setValueManually); move does nothing.
    ChangeModeManual = 2,
  };

  /// Creator of "ui:ui-param-controller".
  static CObject* create();
  /// CView's handlers, then "update-fps" and the scale and timer events.
  static void registerHandlers(CObjectHandlers& handlers);
  static CErrorCode _attrUpdateFPS(CObject* object, CAttribute& attribute);
  static CErrorCode _onAdvanceScale(CObject* object, CEventParams& params);
  static CErrorCode _onFinishScale(CObject* object);
  static CErrorCode _onScale(CObject* object, CEventParams& params);
  static CErrorCode _onStartScale(CObject* object, CEventParams& params);
  static CErrorCode _onUpdateTimer(CObject* object);

  CUIParamController() = default;
  ~CUIParamController() override = default;

  /// Reads "is-axis-zero", "use-first-element-reset" and "sensitivity" and binds the global
  /// settings.
  CErrorCode init() override;

  /// "update-fps": above 0 drags queue their values for an update timer of that rate; 0 or
  /// below removes the timer, writing what is still queued first.
  virtual CErrorCode attrUpdateFPS(CAttribute& attribute);
  virtual CErrorCode onAdvanceScale(CEventParams& params);
  virtual CErrorCode onFinishScale();
  virtual CErrorCode onScale(CEventParams& params);
  virtual CErrorCode onStartScale(CEventParams& params);
  /// Writes the queued values (the change stays open until finish).
  virtual CErrorCode onUpdateTimer();

  /// Starts a drag of count elements from first (-1: all) in a mode, following linked's drag
  /// when given. Nothing without a parameter or without the global settings.
  void startDrag(EChangeMode mode, int first, int count, CUIParamController* linked);
  /// Continues a drag from the pointer's motion; with autoLimits the drag stops accumulating
  /// beyond 0..1.
  void move(bool isShiftKey, bool isInvert, bool autoLimits);
  /// Ends a drag: writes what is queued, closes the change, stops the drag.
  void finish();
  /// Sets every dragged element to a value, in manual mode only.
  void setValueManually(double value);
  /// One wheel step of amount x on count elements from first, as one (combinable) change.
  void shift(double x, int first, int count, bool isShiftKey);
  /// Scales the values of count elements from first about the axis at once.
  void scale(double factor, int first, int count);
  /// Resets count elements from first, each with an undo record of its own.
  void reset(int first, int count);

  /// The number of elements the controller works on.
  int getUIElementCount();
  double getParamAutomation(int element);
  double getParamReal(int element);
  /// Writes one value of an element, and moves the changed groups' elements by the same amount.
  void setParamAutomation(int element, double value);
  /// The midpoint of the lowest and highest values (0.5 with "is-axis-zero" or no elements).
  double calcAxis();
  /// Reads the changed groups from "active-audio-groups" while multi-change is on.
  void prepareMultiChange();
  /// Opens the change of a drag on the parameter, unless a linked drag of the same bridge does.
  void startUIParamChange();
  /// Finds the parameters named by "ui-param" and "ui-param-count" while they are unknown.
  void updateUIParams();

  /// Changes in several channel groups on or off; set by the owning control.
  void setIsMultiChange(bool on) noexcept { isMultiChange = on; }
  bool getIsMultiChange() const noexcept { return isMultiChange; }
  bool getIsDragging() const noexcept { return isDragging; }
  bool getIsChangeOpen() const noexcept { return isChangeOpen; }
  double getAxis() const noexcept { return axis; }
  double getDragStep() const noexcept { return dragStep; }
  const CArray<double, 32>& getStartValues() const noexcept { return startValues; }
  const CArray<int, 32>& getChangedGroups() const noexcept { return changedGroups; }
  CDragInfo& getDrag() noexcept { return drag; }
  CUIParam* getUIParam() const noexcept { return uiParam; }
  CObject* getUpdateTimer() const noexcept { return updateTimer; }

 private:
  /// Resolves -1 for the first element or the count to all elements.
  void resolveRange(int& first, int& count);
  /// True when the parameter's first converter steps in whole real units.
  bool isDiscrete();
  /// The value index the controller works on.
  int valueIndex() const noexcept { return isSecondValue ? 1 : 0; }
  /// Queues or writes one value of a drag.
  void putValue(int element, double value, bool roundDiscrete);

  double dragStep = 0;
  double axis = 0.5;
  EChangeMode changeMode = ChangeModeShift;
  CMap<int, double> queuedValues;
  CDragInfo drag;
  CArray<double, 32> startValues;
  int firstElement = 0;
  CTarget<CGlobalSettings*> globalSettings;
  bool isAxisZero = false;
  bool isChangeOpen = false;
  bool isDragging = false;
  bool isCursorWrap = false;
  bool isMultiChange = false;
  bool isSecondValue = false;
  bool useFirstElementReset = false;
  CUIParamController* linked = nullptr;
  CArray<int, 32> changedGroups;
  double sensitivity = 1.0;
  cptr<CUIParam*> uiParam;
  cptr<CUIParam*> countParam;
  CObject* updateTimer = nullptr;
};

}  // namespace qen
