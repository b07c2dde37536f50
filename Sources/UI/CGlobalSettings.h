#pragma once
// The interface's global preferences as ready-to-use values (tag "ui:global-settings", the
// interface's object "ui.global-settings"): the sensitivity factors of drags, wheel steps and
// fine adjustment, and the flags of tablet mode, knob labels, the virtual keyboard, the radial
// knob mode and wheel use on lists. Each attribute is bound in the mark-up to a shared
// preference; its handler recomputes the member at once. Controls read the members whenever
// they need them.
#include "Core/CObject.h"

namespace qen {

/// See the file comment. Interface thread only; the handlers never fail and send nothing.
class CGlobalSettings : public CObject {
 public:
  /// Every member at its initial value: factors 0, frames per second 0, labels and the virtual
  /// keyboard shown, every other flag off.
  static CObject* create();
  /// CObject's handlers, then one handler per preference attribute.
  static void registerHandlers(CObjectHandlers& handlers);
  static CErrorCode _attrDragPrecision(CObject* object, CAttribute& attribute);
  static CErrorCode _attrFramesPerSecond(CObject* object, CAttribute& attribute);
  static CErrorCode _attrIsMouseWheelOnLists(CObject* object, CAttribute& attribute);
  static CErrorCode _attrMouseWheelPrecision(CObject* object, CAttribute& attribute);
  static CErrorCode _attrOversamplingLevel(CObject* object, CAttribute& attribute);
  static CErrorCode _attrRadialKnobMode(CObject* object, CAttribute& attribute);
  static CErrorCode _attrShiftKeyPrecision(CObject* object, CAttribute& attribute);
  static CErrorCode _attrShowKnobLabels(CObject* object, CAttribute& attribute);
  static CErrorCode _attrShowVirtualKeyboard(CObject* object, CAttribute& attribute);
  static CErrorCode _attrTabletMode(CObject* object, CAttribute& attribute);

  /// "drag-precision" p (0 when unreadable): the drag factor becomes 0.05 × 0.02^p.
  virtual CErrorCode attrDragPrecision(CAttribute& attribute);
  /// "frames-per-second" (0 when unreadable).
  virtual CErrorCode attrFramesPerSecond(CAttribute& attribute);
  /// "is-mouse-wheel-on-lists".
  virtual CErrorCode attrIsMouseWheelOnLists(CAttribute& attribute);
  /// "mouse-wheel-precision" q (0 when unreadable): the wheel factor becomes 0.2 × 0.025^q.
  virtual CErrorCode attrMouseWheelPrecision(CAttribute& attribute);
  /// "oversampling-level" (0 when unreadable).
  virtual CErrorCode attrOversamplingLevel(CAttribute& attribute);
  /// "radial-knob-mode".
  virtual CErrorCode attrRadialKnobMode(CAttribute& attribute);
  /// "shift-key-precision" s (0 when unreadable): the fine-adjustment factor becomes
  /// 1 / (1.5 × (20/3)^s), about 0.6667 at 0 and 0.1 at 1.
  virtual CErrorCode attrShiftKeyPrecision(CAttribute& attribute);
  /// "show-knob-labels".
  virtual CErrorCode attrShowKnobLabels(CAttribute& attribute);
  /// "show-virtual-keyboard".
  virtual CErrorCode attrShowVirtualKeyboard(CAttribute& attribute);
  /// "tablet-mode": drags never hide, move, centre or wrap the cursor while it is true.
  virtual CErrorCode attrTabletMode(CAttribute& attribute);

  /// Automation change per unit of pointer motion while dragging.
  double getDragFactor() const noexcept { return dragFactor; }
  int getFramesPerSecond() const noexcept { return framesPerSecond; }
  bool getIsMouseWheelOnLists() const noexcept { return isMouseWheelOnLists; }
  bool getIsRadialKnobMode() const noexcept { return isRadialKnobMode; }
  bool getIsShowKnobLabels() const noexcept { return isShowKnobLabels; }
  bool getIsShowVirtualKeyboard() const noexcept { return isShowVirtualKeyboard; }
  bool getIsTabletMode() const noexcept { return isTabletMode; }
  /// Automation change per wheel step.
  double getWheelFactor() const noexcept { return wheelFactor; }
  int getOversamplingLevel() const noexcept { return oversamplingLevel; }
  /// The factor a drag multiplies pointer motion by while fine adjustment is asked for.
  double getShiftFactor() const noexcept { return shiftFactor; }

 private:
  double dragFactor = 0;
  int framesPerSecond = 0;
  bool isMouseWheelOnLists = false;
  bool isRadialKnobMode = false;
  bool isShowKnobLabels = true;
  bool isShowVirtualKeyboard = true;
  bool isTabletMode = false;
  double wheelFactor = 0;
  int oversamplingLevel = 0;
  double shiftFactor = 0;
};

}  // namespace qen
