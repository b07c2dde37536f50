#pragma once
// The rotary control ("ui:knob"): one pre-rendered image per value step of its image-set range,
// tinted with three view colours (the knob, its indicator and a swatch colour). The user drags
// it vertically (linear) or around its ring (radial, with the global "radial-knob-mode"),
// turns the wheel, or double-clicks to reset. The value changes themselves are made by the
// child drag-to-value controller ".ui-param-controller" on the child interface parameter
// "ui-param"; the knob chooses the kind of drag, feeds it the pointer and redraws when the
// parameter reports a new value. It fades its scale labels in while hovered, drags the knobs
// named by "linked-knob" along while Ctrl is held (or the right button drags), and with Alt at
// the press changes every active audio group at once while a multichange view lists them.
#include "Core/CArray.h"
#include "Core/CRectangle.h"
#include "Core/CStructArray.h"
#include "Core/CTarget.h"
#include "UI/CUIParamUpdateHandler.h"
#include "UI/CView.h"

namespace qen {

class CColor;
class CColorSwatch;
class CGlobalSettings;
class CImage;
class CKnobLabels;
class CUIParam;
class CUIParamController;

/// See the file comment. Interface thread only; draw reads what prepareDraw settled and runs on
/// the render workers.
class CKnob : public CView, public CUIParamUpdateHandler {
 public:
  using CObject::operator new;
  using CObject::operator delete;

  /// What draw needs, settled by prepareDraw: one colour per drawn layer, the image of the
  /// value (layers 0 and 1) and the range's first image (layer 2). The images are not owned.
  struct CDrawData {
    CArray<const CColor*, 32> layerColors;
    const CImage* positionImage = nullptr;
    const CImage* baseImage = nullptr;
  };

  /// Drag modes.
  enum EDragMode : int { DragNone = 0, DragLinear = 1, DragRadial = 2 };

  /// Creator of "ui:knob".
  static CObject* create();
  /// CView's handlers, then the attribute "element".
  static void registerHandlers(CObjectHandlers& handlers);
  static CErrorCode _attrElement(CObject* object, CAttribute& attribute) {
    if (auto err = static_cast<CKnob*>(object)->attrElement(attribute))
      return QEN_ERR(std::move(err), object->getFullName(), "");
    return {};
  }

  CKnob() = default;
  ~CKnob() override = default;

  /// After CView's: binds the colour swatch ("color-swatch") and the global settings (both
  /// required), reads the geometry, "color-index", "element" and "is-link-inversed", and names
  /// the view colours: 0 the base colour, 1 "Indicator", 2 the swatch's colour (an absolute
  /// name; "/" alone without swatch or colour).
  CErrorCode init() override;
  /// After CView's: finds the controller ".ui-param-controller" (failing without it), binds
  /// the knob labels ".knob-labels" and the multichange view ("knob-multichange"), and sets
  /// the disabled state.
  CErrorCode initChilds() override;
  /// Drops the linked knobs' references while the knob is still whole.
  void releaseListeners() override;

  // ---- input ----
  CErrorCode onMouseEnter() override;
  CErrorCode onMouseExit() override;
  CErrorCode onMouseMove(CEventParams& params) override;
  CErrorCode onMousePress(CEventParams& params) override;
  CErrorCode onMousePressR(CEventParams& params) override;
  CErrorCode onMouseRelease(CEventParams& params) override;
  CErrorCode onMouseReleaseR(CEventParams& params) override;
  CErrorCode onMouseWheel(CEventParams& params) override;

  // ---- layout and drawing ----
  /// CView's, then the image position, the centre and radii in pixels and the image range.
  CErrorCode handleViewAreaUpdate(const CRectangle& total, const CRectangle& clip) override;
  /// Picks the image of the value and the three layer colours; false (nothing drawn) without a
  /// range, without images or when they have too few layers.
  bool prepareDraw() override;
  /// Layers 0 and 1 of the value's image and layer 2 of the range's first image.
  void draw(CSector& sector) const override;

  // ---- the parameter host ----
  /// Takes the child whose name ends in "ui-param" as the knob's parameter.
  void registerParam(CUIParam* param) override;
  /// Re-evaluates the disabled state for the knob's parameter; errors go to the log.
  void activateParam(CUIParam* param) override;
  void deactivateParam(CUIParam* param) override;
  /// Re-reads the shown value when the change covers the knob's element; redraws only when it
  /// moved by more than 2^-52.
  CErrorCode updateParamState(CUIParam* param, int first, int count) override;

  /// "element": a new element offset re-evaluates the disabled state and the shown value.
  virtual CErrorCode attrElement(CAttribute& attribute);

  // ---- drags, links and multichange ----
  /// Disabled while the parameter is inactive or the element negative.
  CErrorCode checkActivity();
  /// Starts a drag at (x, y) (view pixels): a double-click resets the element instead; radial
  /// with the global setting unless forceLinear, else linear (following leader's drag).
  void startDrag(bool forceLinear, double x, double y, bool isDoubleClick, CKnob* leader);
  /// Ends the drag, re-reads the value and stops the linked knobs.
  void stopDrag();
  /// Sets the value of a radial drag from the angle of (x, y) around the centre.
  void setOuterValue(double x, double y);
  /// Starts (on) or stops the linked knobs' drags at (x, y).
  void checkLinkedKnob(bool on, double x, double y, bool isDoubleClick);
  /// Builds the linked knobs' references from "linked-knob", once some exist.
  void updateLinkedKnob();
  /// Shows or hides the multichange view and switches the controller's multi-group flag.
  CErrorCode updateMultiChangeVisibility(bool show);
  /// The names of the active audio groups and the parameter's value text in each.
  CErrorCode obtainGroupValueList(CStructArray<CString, 32>& names, CStructArray<CString, 32>& values);
  /// Fills the shown multichange view with one item per active group and places it above the
  /// knob, inside the window's width.
  CErrorCode updateMultiChange();

  // ---- state ----
  int getDragMode() const noexcept { return dragMode; }
  double getShownValue() const noexcept { return shownValue; }
  int getElement() const noexcept { return element; }
  double getPixelCenterX() const noexcept { return pixelCenterX; }
  double getPixelCenterY() const noexcept { return pixelCenterY; }
  double getPixelInnerRadius() const noexcept { return pixelInnerRadius; }
  double getPixelOuterRadius() const noexcept { return pixelOuterRadius; }
  int getRangeFirst() const noexcept { return rangeFirst; }
  int getRangeLast() const noexcept { return rangeLast; }
  const CPointInt& getImagePosition() const noexcept { return imagePosition; }
  const CDrawData& getDrawData() const noexcept { return drawData; }
  bool getIsLinkedDrag() const noexcept { return isLinkedDrag; }
  bool getLinkInverse() const noexcept { return linkInverse; }
  bool getIsMultiChangeShown() const noexcept { return isMultiChangeShown; }
  int getLinkedKnobCount() const noexcept { return linkedKnobs.getItemCount(); }
  CUIParam* getKnobParam() const noexcept { return uiParam; }
  CUIParamController* getController() const noexcept { return controller; }

 private:
  /// A press of either button: a drag by the distance from the centre, the linked knobs with
  /// isLinkOn, the multichange view with Alt.
  CErrorCode press(CEventParams& params, bool isLinkOn);
  /// The linked knob at index, or null when it cannot be resolved.
  CKnob* linkedKnob(int index);
  /// The image-set range name of the shown look, else "image-set-range".
  const CString& rangeName() const;

  double centerX = 0;
  double centerY = 0;
  int dragMode = DragNone;
  CTarget<CColorSwatch*> colorSwatch;
  int colorIndex = 0;
  double shownValue = -1;
  CPointInt imagePosition;
  double pixelCenterX = 0;
  double pixelCenterY = 0;
  double pixelInnerRadius = 0;
  double pixelOuterRadius = 0;
  int rangeFirst = 0;
  int rangeLast = -1;
  CDrawData drawData;
  int element = 0;
  CTarget<CGlobalSettings*> globalSettings;
  double innerRadius = 0;
  bool isLinkInversed = false;
  bool isMultiChangeShown = false;
  bool linkInverse = false;
  bool isLinkedDrag = false;
  CTarget<CKnobLabels*> knobLabels;
  CTarget<CView*> multiChangeView;
  CStructArray<CTarget<CKnob*>, 32> linkedKnobs;
  double outerRadius = 0;
  CUIParam* uiParam = nullptr;
  CUIParamController* controller = nullptr;
  double zoneStart = 0;
  double zoneEnd = 0;
};

}  // namespace qen
