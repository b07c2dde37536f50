#pragma once
// The gestures of the control surface: the left-button press, drag and release that select,
// drag and area-select points, entering and leaving the surface, the display attributes that
// belong to drawing (slider mode, crosshair, shadow, colorized bands, the update rate) and the
// timers that push held changes to the parameters while the user drags.
#include "UI/Controls/CControlSurfaceBase.h"

namespace qen {

/// See the file comment. Interface thread only.
class CControlSurfaceEvents : public CControlSurfaceBase {
 public:
  /// The surface's handlers: the base's, then the display attributes, the timers and the
  /// commands of the surface.
  static void registerHandlers(CObjectHandlers& handlers);
  static CErrorCode _attrColorizedBandsEnable(CObject* object, CAttribute& attribute);
  static CErrorCode _attrIsCrosshairShown(CObject* object, CAttribute& attribute);
  static CErrorCode _attrIsSliderMode(CObject* object, CAttribute& attribute);
  static CErrorCode _attrUIStyleShadowHidden(CObject* object, CAttribute& attribute);
  static CErrorCode _attrUpdateFPS(CObject* object, CAttribute& attribute);
  static CErrorCode _onUnholdTimer(CObject* object);
  static CErrorCode _onUpdateTimer(CObject* object);
  /// The surface's commands whose work another layer of the surface does; success here.
  static CErrorCode _onQuiet(CObject* object);
  static CErrorCode _onQuietMap(CObject* object, CEventParams& params);

  CControlSurfaceEvents() = default;
  ~CControlSurfaceEvents() override = default;

  /// After the base's: the display flags of the mark-up (the shadow follows the style).
  CErrorCode init() override;

  CErrorCode onMouseEnter() override;
  CErrorCode onMouseExit() override;
  CErrorCode onMousePress(CEventParams& params) override;
  CErrorCode onMouseMove(CEventParams& params) override;
  CErrorCode onMouseRelease(CEventParams& params) override;
  /// The palette's colours changed: the read-outs follow.
  CErrorCode onDynamicPaletteUpdated() override;

  /// "colorized-bands-enable": the bands follow the spectrum's colours; never in simple XY mode.
  virtual CErrorCode attrColorizedBandsEnable(CAttribute& attribute);
  /// "is-crosshair-shown": a change redraws the view.
  virtual CErrorCode attrIsCrosshairShown(CAttribute& attribute);
  /// "is-slider-mode": a change lays the surface out again.
  virtual CErrorCode attrIsSliderMode(CAttribute& attribute);
  /// "ui-style-shadow-hidden": the thumbs' shadows; always redraws.
  virtual CErrorCode attrUIStyleShadowHidden(CAttribute& attribute);
  /// "update-fps": below 1 removes the update timer, else sets its rate (making it when needed).
  virtual CErrorCode attrUpdateFPS(CAttribute& attribute);
  /// The hold of the edited parameters ends now.
  virtual CErrorCode onUnholdTimer();
  /// The points changed since the last tick reach their parameters.
  virtual CErrorCode onUpdateTimer();

  /// Moves the selected points by the drag's offset (see the file comment); slider-ctrl also
  /// moves the linked layer's partners the other way.
  void handlePointDrag(double x, double y, bool isSliderCtrl, bool isPrecise, bool isCtrl);
  /// The rubber band of an area selection now ends at (x, y).
  CErrorCode handleSelectArea(double x, double y);

  CArray<CUIParam*, 32> changedParams;
  bool isPressDoubleClick = false;
  bool isPressed = false;
  bool isShiftAtPress = false;
  double pressX = 0, pressY = 0;
  CCSPointIndex scaleReferencePoint;

 private:
  // The general press: the selection at the pointer, the hold, the drag or area start.
  CErrorCode pressGeneral(double x, double y, bool isShift, bool isAlt, bool isCtrl);
  // Listens to the update timer's ticks (as "update-timer") or stops listening.
  void listenUpdateTimer(bool isListening);

  // Drag rules (CControlSurfaceDragRules.cpp).
  // Simple XY mode with segments drawn: a group of points of a layer with more than two drawn
  // points moves only horizontally unless ctrl is held.
  void lockGroupDragVertically(bool isCtrl);
  // position kept at least the layer's minimum distance from the point's neighbours (by index) on
  // the layer's axis; unchanged when the layer keeps no distance or the axis is not the layer's.
  double keepMinDistance(const CCSPointIndex& index, double position, bool isY);
  // The zoom label over an area selected for zooming: hidden while the area is too small.
  CErrorCode updateZoomInLabel();
};

}  // namespace qen
