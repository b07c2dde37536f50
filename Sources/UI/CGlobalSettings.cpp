/*
 * Each preference attribute reaches a static handler registered under its mark-up name, which
 * casts the object to CGlobalSettings, calls the virtual handler and wraps any error with the
 * object's full name. The handlers read the attribute and store a value ready for controls to use.
 * The three precision attributes are mapped exponentially, so each unit of the setting multiplies
 * the factor by a constant ratio.
 */
#include "UI/CGlobalSettings.h"

#include <cmath>

namespace qen {

using C = CGlobalSettings;

CObject* C::create() { return new CGlobalSettings; }

void C::registerHandlers(CObjectHandlers& handlers) {
  // The base handlers are registered first, so CObject's own attributes and events stay available
  // next to these.
  CObject::registerHandlers(handlers);
  handlers.regAttr("drag-precision", &C::_attrDragPrecision);
  handlers.regAttr("frames-per-second", &C::_attrFramesPerSecond);
  handlers.regAttr("is-mouse-wheel-on-lists", &C::_attrIsMouseWheelOnLists);
  handlers.regAttr("mouse-wheel-precision", &C::_attrMouseWheelPrecision);
  handlers.regAttr("oversampling-level", &C::_attrOversamplingLevel);
  handlers.regAttr("radial-knob-mode", &C::_attrRadialKnobMode);
  handlers.regAttr("shift-key-precision", &C::_attrShiftKeyPrecision);
  handlers.regAttr("show-knob-labels", &C::_attrShowKnobLabels);
  handlers.regAttr("show-virtual-keyboard", &C::_attrShowVirtualKeyboard);
  handlers.regAttr("tablet-mode", &C::_attrTabletMode);
}

CErrorCode C::_attrDragPrecision(CObject* object, CAttribute& attribute) {
  // The cast relies on this handler being registered only for CGlobalSettings objects; the
  // handlers here return no error, so the wrapping only matters for an override that fails.
  if (auto err = static_cast<C*>(object)->attrDragPrecision(attribute)) return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}

CErrorCode C::_attrFramesPerSecond(CObject* object, CAttribute& attribute) {
  if (auto err = static_cast<C*>(object)->attrFramesPerSecond(attribute)) return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}

CErrorCode C::_attrIsMouseWheelOnLists(CObject* object, CAttribute& attribute) {
  if (auto err = static_cast<C*>(object)->attrIsMouseWheelOnLists(attribute)) return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}

CErrorCode C::_attrMouseWheelPrecision(CObject* object, CAttribute& attribute) {
  if (auto err = static_cast<C*>(object)->attrMouseWheelPrecision(attribute)) return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}

CErrorCode C::_attrOversamplingLevel(CObject* object, CAttribute& attribute) {
  if (auto err = static_cast<C*>(object)->attrOversamplingLevel(attribute)) return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}

CErrorCode C::_attrRadialKnobMode(CObject* object, CAttribute& attribute) {
  if (auto err = static_cast<C*>(object)->attrRadialKnobMode(attribute)) return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}

CErrorCode C::_attrShiftKeyPrecision(CObject* object, CAttribute& attribute) {
  if (auto err = static_cast<C*>(object)->attrShiftKeyPrecision(attribute)) return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}

CErrorCode C::_attrShowKnobLabels(CObject* object, CAttribute& attribute) {
  if (auto err = static_cast<C*>(object)->attrShowKnobLabels(attribute)) return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}

CErrorCode C::_attrShowVirtualKeyboard(CObject* object, CAttribute& attribute) {
  if (auto err = static_cast<C*>(object)->attrShowVirtualKeyboard(attribute)) return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}

CErrorCode C::_attrTabletMode(CObject* object, CAttribute& attribute) {
  if (auto err = static_cast<C*>(object)->attrTabletMode(attribute)) return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}

CErrorCode C::attrDragPrecision(CAttribute& attribute) {
  // exp(log a + p·log b) is a·b^p: p = 0 gives 0.05, p = 0.5 about 0.00707 and p = 1 gives 0.001,
  // so a higher precision makes each unit of motion change the value less.
  dragFactor = std::exp(std::log(0.05) + attribute.getDouble(0) * std::log(0.02));
  return {};
}

CErrorCode C::attrFramesPerSecond(CAttribute& attribute) {
  // An unreadable value stores 0; no range is checked.
  framesPerSecond = attribute.getInt(0);
  return {};
}

CErrorCode C::attrIsMouseWheelOnLists(CAttribute& attribute) {
  // The read falls back to false, so an unreadable value turns a flag off, even the labels and
  // virtual keyboard flags that start on.
  isMouseWheelOnLists = attribute.getBool(false);
  return {};
}

CErrorCode C::attrMouseWheelPrecision(CAttribute& attribute) {
  // 0.2 × 0.025^q: q = 0 gives 0.2 per wheel step, q = 0.5 about 0.0316 and q = 1 gives 0.005.
  wheelFactor = std::exp(std::log(0.2) + attribute.getDouble(0) * std::log(0.025));
  return {};
}

CErrorCode C::attrOversamplingLevel(CAttribute& attribute) {
  // Stored as read, 0 when unreadable, with no range check.
  oversamplingLevel = attribute.getInt(0);
  return {};
}

CErrorCode C::attrRadialKnobMode(CAttribute& attribute) {
  isRadialKnobMode = attribute.getBool(false);
  return {};
}

CErrorCode C::attrShiftKeyPrecision(CAttribute& attribute) {
  // The reciprocal of 1.5 × (20/3)^s, so a higher s divides the motion more: s = 0.5 gives 1 /
  // (1.5 × 2.582), about 0.258.
  shiftFactor = 1.0 / std::exp(std::log(1.5) + attribute.getDouble(0) * std::log(20.0 / 3.0));
  return {};
}

CErrorCode C::attrShowKnobLabels(CAttribute& attribute) {
  isShowKnobLabels = attribute.getBool(false);
  return {};
}

CErrorCode C::attrShowVirtualKeyboard(CAttribute& attribute) {
  isShowVirtualKeyboard = attribute.getBool(false);
  return {};
}

CErrorCode C::attrTabletMode(CAttribute& attribute) {
  isTabletMode = attribute.getBool(false);
  return {};
}

}  // namespace qen
