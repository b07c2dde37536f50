#pragma once
// The editing core of the interface-colour editor ("ui:color-picker"): the user picks one
// editable colour of the dynamic palette in a list and edits it with a hue strip, a
// saturation-and-brightness field, a hexadecimal read-out and two sliders (contrast and
// opacity). The picker draws nothing itself: it finds its working views by name, moves their
// markers, recolours the field's fill and writes "tone", "contrast" and "opacity" into the
// palette's colour on the ticks of its update timer, at most once each per tick.
#include "Core/CRectangle.h"
#include "Core/CTarget.h"
#include "UI/CView.h"

namespace qen {

class CColorFill;
class CDynamicColor;
class CPicture;
class CReadOut;
class CTextView;
class CUIParam;
class CUpdateTimer;
class CValueList;

/// See the file comment. Interface thread only (events, mouse input and timer ticks); no locks.
class CColorPicker : public CView {
 public:
  /// A new picker: all references unbound, all flags false, positions 0. The creator of
  /// "ui:color-picker".
  static CObject* create();
  /// CView's handlers, then the picker's six events.
  static void registerHandlers(CObjectHandlers& handlers);
  /// The registered event handlers: each calls the virtual of its name and adds a location line.
  static CErrorCode _onColorReadOutChanged(CObject* object) {
    if (auto err = static_cast<CColorPicker*>(object)->onColorReadOutChanged())
      return QEN_ERR(std::move(err), object->getFullName(), "");
    return {};
  }
  static CErrorCode _onColorIndexUpdate(CObject* object) {
    if (auto err = static_cast<CColorPicker*>(object)->onColorIndexUpdate())
      return QEN_ERR(std::move(err), object->getFullName(), "");
    return {};
  }
  static CErrorCode _onContrastUpdate(CObject* object) {
    if (auto err = static_cast<CColorPicker*>(object)->onContrastUpdate())
      return QEN_ERR(std::move(err), object->getFullName(), "");
    return {};
  }
  static CErrorCode _onOpacityUpdate(CObject* object) {
    if (auto err = static_cast<CColorPicker*>(object)->onOpacityUpdate())
      return QEN_ERR(std::move(err), object->getFullName(), "");
    return {};
  }
  static CErrorCode _onPaletteUpdatedFromParam(CObject* object) {
    if (auto err = static_cast<CColorPicker*>(object)->onPaletteUpdatedFromParam())
      return QEN_ERR(std::move(err), object->getFullName(), "");
    return {};
  }
  static CErrorCode _onUpdateTimer(CObject* object) {
    if (auto err = static_cast<CColorPicker*>(object)->onUpdateTimer())
      return QEN_ERR(std::move(err), object->getFullName(), "");
    return {};
  }

  CColorPicker() = default;
  /// Unbinds every reference (withdrawing its subscriptions).
  ~CColorPicker() override;

  /// After CView's: binds the eleven references by their attributes (required), puts the
  /// markers at hue 1, saturation 0 and brightness 1, subscribes to the list view, the
  /// read-out, the two parameters, the timer and "ui.palette", and imports the selected colour.
  CErrorCode initChilds() override;
  /// Withdraws the references' subscriptions while the children they name still exist, then
  /// CView's.
  void releaseListeners() override;

  // ---- input: drags that begin in the field or the strip ----
  CErrorCode onMouseMove(CEventParams& params) override;
  CErrorCode onMousePress(CEventParams& params) override;
  CErrorCode onMouseRelease(CEventParams& params) override;

  // ---- the picker's events, in slot order ----
  /// "color-readout-changed" (the read-out's "text-changed"): writes a text of one to six
  /// hexadecimal digits into the edited colour's "tone" at once; any other text changes nothing.
  virtual CErrorCode onColorReadOutChanged();
  /// "color-index-update" (the list view's "selected-paragraph-changed"): imports the colour.
  virtual CErrorCode onColorIndexUpdate();
  /// "contrast-update", "opacity-update" (the sliders' "value-changed"): marks the write.
  virtual CErrorCode onContrastUpdate();
  virtual CErrorCode onOpacityUpdate();
  /// "palette-updated-from-param" (from "ui.palette"): imports the colour again.
  virtual CErrorCode onPaletteUpdatedFromParam();
  /// "update-timer" (the timer's "tick"): carries out the marked writes. An edited colour that
  /// does not resolve logs "target null" and ends the tick successfully.
  virtual CErrorCode onUpdateTimer();

  // ---- working steps ----
  /// RGB (0..1 each) to hue, saturation and value (0..1 each); a grey gives hue and saturation 0.
  static void convertRGB2HSV(double r, double g, double b, double& h, double& s, double& v);
  /// A text of one to six hexadecimal digits as the colour 0 .. 0xffffff; false for any other
  /// text (longer numbers would lose their upper bits when split into bytes).
  static bool parseColorText(const CString& text, int& color);
  /// Makes the colour selected in the list the edited one and takes its tone, contrast and
  /// opacity; a selection that names no colour changes nothing.
  CErrorCode importValuesFromSelectedColor();
  /// Saturation and brightness from a point of the field (view pixels, relative to it), clamped
  /// to the field; moves its marker.
  void setGradientPos(const CPoint& point);
  /// Hue from a point of the strip (view pixels; x unused); recolours the fill and moves the
  /// strip's marker.
  void setSpectrumPos(const CPoint& point);
  /// Writes the colour of the markers into the read-out as six lower-case hexadecimal digits.
  CErrorCode updateReadoutFromGradSpec();
  /// Places the markers from the read-out's colour text (nothing for a text that is no colour,
  /// or while the timer writes the tone).
  CErrorCode updateGradSpecFromReadout();

  // ---- state ----
  double getHue() const noexcept { return hue; }
  double getSaturation() const noexcept { return hsvSaturation; }
  double getValue() const noexcept { return hsvValue; }
  bool getIsReadoutDirty() const noexcept { return isReadoutDirty; }
  bool getIsContrastDirty() const noexcept { return isContrastDirty; }
  bool getIsOpacityDirty() const noexcept { return isOpacityDirty; }
  bool getIsUpdatingColor() const noexcept { return isUpdatingColor; }
  bool getIsDragging() const noexcept { return isDraggingGrad || isDraggingSpec; }
  /// The palette colour being edited; null when none resolves.
  CDynamicColor* getEditedColor() { return editedColor.get(); }

 private:
  // Writes "target null" (with " // " and the full name) to the log.
  void logTargetNull() const;
  // Sets an attribute of the edited colour; the caller has resolved it.
  static CErrorCode setColorAttribute(CDynamicColor* color, const char* name, const CString& value);
  // The read-out's title, or empty (after the reference's log lines) without a read-out.
  CString readoutText();
  // Sets the read-out's title; nothing (after the log lines) without a read-out.
  CErrorCode setReadoutText(const CString& text);
  // The position of the cursor relative to the picture, and whether it lies inside; false
  // without the picture.
  static bool cursorIn(CTarget<CPicture*>& picture, CPoint& point);
  void unbindAll();

  CTarget<CColorFill*> colorFill;
  CTarget<CValueList*> colorList;
  CTarget<CTextView*> colorListObject;
  CTarget<CReadOut*> colorReadout;
  CTarget<CUIParam*> contrastParam;
  CTarget<CPicture*> grad;
  CTarget<CPicture*> gradSelector;
  double hsvSaturation = 0;
  double hsvValue = 0;
  bool isUpdatingColor = false;
  bool isDraggingGrad = false;
  bool isDraggingSpec = false;
  CTarget<CUIParam*> opacityParam;
  bool isReadoutDirty = false;
  bool isContrastDirty = false;
  bool isOpacityDirty = false;
  CTarget<CPicture*> spec;
  double hueColor[3] = {0, 0, 0};
  CTarget<CPicture*> specSelector;
  CTarget<CDynamicColor*> editedColor;
  CTarget<CUpdateTimer*> updateTimer;
  // The hue of the strip's position, kept for the read-outs of the state.
  double hue = 0;
};

}  // namespace qen
