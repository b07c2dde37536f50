#pragma once
// The gestures of the control surface: the left-button press, drag and release that select,
// drag and area-select points, entering and leaving the surface, the display attributes that
// belong to drawing (slider mode, crosshair, shadow, colorized bands, the update rate) and the
// timers that push held changes to the parameters while the user drags; the right button, the
// wheel, the extra buttons and the bandwidth and dyn drag modes; zooming, panning and
// scrolling a scrollable base view so that the edited points stay in sight.
#include "Core/CStructArray.h"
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
  // right button
  static CErrorCode _onFreqNotifyTimer(CObject* object);
  // zoom and scrolling
  static CErrorCode _onAutoScrollTimer(CObject* object);
  static CErrorCode _onMinMaxUpdate(CObject* object, CEventParams& params);

  // ---- freehand drawing, freeform switches, popup results, reset, group copy, stepping ----
  static CErrorCode _onCopyGroup(CObject* object, CEventParams& params);
  static CErrorCode _onDisableFreeformDrawing(CObject* object);
  static CErrorCode _onReset(CObject* object, CEventParams& params);
  static CErrorCode _onSelNext(CObject* object);
  static CErrorCode _onSelPrev(CObject* object);
  static CErrorCode _onToggleFreeformDrawing(CObject* object, CEventParams& params);

  // ---- CSV import and export ----
  static CErrorCode _onCSVLoad(CObject* object);
  static CErrorCode _onCSVSave(CObject* object);
  static CErrorCode _onPerformCSVLoad(CObject* object, CEventParams& params);
  static CErrorCode _onPerformCSVSave(CObject* object, CEventParams& params);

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

  // ---- freehand drawing, freeform switches, popup results, reset, group copy, stepping ----
  /// "popup-result" of the point popup (after the view's handling): with nothing selected a
  /// point is inserted where the popup opened; else each selected point takes the chosen filter
  /// type or, for the delete entry, the first such point is deleted.
  CErrorCode onPopupResult(CEventParams& params) override;
  /// "copy-group": the first bound parameter of each editable, active layer is copied to the
  /// group numbered (from 1) by "text".
  virtual CErrorCode onCopyGroup(CEventParams& params);
  /// "disable-freeform-drawing": the current layer leaves freeform drawing.
  virtual CErrorCode onDisableFreeformDrawing();
  /// "reset": every active layer's parameters go back to their defaults as one undo record,
  /// named after "title" and the group "group"; nothing without an interface client.
  virtual CErrorCode onReset(CEventParams& params);
  /// "sel-next", "sel-prev": the next or previous point becomes active; not in simple XY mode.
  virtual CErrorCode onSelNext();
  virtual CErrorCode onSelPrev();
  /// "toggle-freeform-drawing": the current layer enters or leaves freeform drawing.
  virtual CErrorCode onToggleFreeformDrawing(CEventParams& params);
  /// Starts a freehand stroke at (x, y), view pixels, and takes its first step.
  void beginFreehandStroke(double x, double y, bool isResetToDefault);
  /// One step of a freehand stroke to (x, y): every editable point whose column (row for a
  /// layer that is not vertical) the stroke crossed takes the stroke's interpolated value.
  /// Outside slider mode nothing changes until the stroke is "freehand-right-button-delta" long.
  void handleFreeHandMode(double x, double y, bool isResetToDefault);

  /// Moves the selected points by the drag's offset (see the file comment); slider-ctrl also
  /// moves the linked layer's partners the other way.
  void handlePointDrag(double x, double y, bool isSliderCtrl, bool isPrecise, bool isCtrl);
  /// The rubber band of an area selection now ends at (x, y).
  CErrorCode handleSelectArea(double x, double y);

  // ---- CSV import and export ----

  /// One row of an imported point table.
  struct CPointData {
    /// The frequency (first column).
    double freq = 0;
    /// The second column as text (curve tables).
    CString valueText;
    /// Gain, bandwidth and dyn (band tables).
    double value1 = 0, value2 = 0, value3 = 0;
    /// The filter type's text (band tables).
    CString filterType;
  };
  /// "csv-load", "csv-save": the file dialog for a CSV file; its answer comes as "on-csv-load"
  /// or "on-csv-save", which run "perform-csv-load" and "perform-csv-save".
  virtual CErrorCode onCSVLoad();
  virtual CErrorCode onCSVSave();
  /// "perform-csv-load": the file named by "path" and "filename" replaces the current layer's
  /// points as one undo entry ("csv-table-format" 1: frequency and value through "ui-param-xy";
  /// 2: frequency, gain, bandwidth, dyn and filter type); any other format does nothing. A file
  /// that cannot be read runs the view command "error-csv-load" and changes nothing.
  virtual CErrorCode onPerformCSVLoad(CEventParams& params);
  /// "perform-csv-save": writes the current layer's points, sorted by frequency, to the file
  /// named by "path" and "filename", replacing it only when the whole table was written; a
  /// failure runs the view command "error-csv-save".
  virtual CErrorCode onPerformCSVSave(CEventParams& params);

  // ---- right button, wheel and extra buttons ----

  /// A frequency copy ("copy-freq-to-clipboard"), panning with Alt ("is-zooming-enabled"), a
  /// freehand stroke ("is-freehand-mode-allowed") or the point popup.
  CErrorCode onMousePressR(CEventParams& params) override;
  /// Ends the right-button gesture; a click on empty space selects the whole current layer.
  CErrorCode onMouseReleaseR(CEventParams& params) override;
  /// Steps the bandwidth of the hovered (or, during a press, the selected) points, or the
  /// position of the point under the wheel (slider mode: the slider whose track is hovered).
  CErrorCode onMouseWheel(CEventParams& params) override;
  /// Extra button 1 (2) steps the hovered point's filter mode up (down), wrapping round.
  CErrorCode onMouseXButtonRelease(CEventParams& params) override;
  /// The notification of a copied frequency goes at its timer's first tick.
  virtual CErrorCode onFreqNotifyTimer();
  /// Gives up the notification's references (the notification stays with its parent), then
  /// the base's.
  void releaseListeners() override;

  // ---- the bandwidth and dyn drag modes ----

  /// A selected point's value when a drag mode started.
  struct CModeStartValue {
    CCSPointIndex index;
    double value = 0;
  };
  /// Start a mode (nothing while it runs): the mode's own drag, the selected points' values.
  CErrorCode startBandwidthMode();
  CErrorCode startDynMode();
  /// One step of a mode (starting it first): the horizontal drag over the plot width is added
  /// to each selected point's start value; the drag freezes at the end of the range.
  CErrorCode handleBandwidthMode(double x, double y, bool isPrecise);
  CErrorCode handleDynMode(double x, double y, bool isPrecise);
  /// End a mode (nothing when it is not running): the cursor goes back to the drag's origin.
  void stopBandwidthMode();
  void stopDynMode();

  // ---- zoom, pan and auto-scroll ----

  /// Zooms the base views to the area from the zoom start to end (normalised, y from the
  /// top); an area shorter than 10 pixels does nothing.
  CErrorCode zoomIn(const CPoint& end);
  /// Shows the base views' whole range again.
  CErrorCode zoomOut();
  /// Moves the zoomed base views by fractions of the whole range, within it.
  CErrorCode zoomPan(double dx, double dy);
  /// Starts scrolling towards the selected and active points (once the surface is loaded).
  void scrollToPointStart() override;
  /// Moves the pending scroll target so that (x, y) (normalised, y upwards) lies 20 pixels
  /// inside the visible part, from the current offsets or from the pending target.
  void scrollToPoint(double x, double y, bool fromCurrent);
  /// Moves the base views 15 % of the way to the pending target; scrolling ends when nothing moves.
  CErrorCode scrollToPointAdvance();
  /// One tick of the auto-scroll timer (see the file comment); nothing in slider mode.
  virtual CErrorCode onAutoScrollTimer();
  /// A range changed: the position parameters of the layers on it are read again.
  virtual CErrorCode onMinMaxUpdate(CEventParams& params);

  CDragInfo bandwidthDrag;
  CStructArray<CModeStartValue, 32> bandwidthStartValues;
  CDragInfo dynDrag;
  CStructArray<CModeStartValue, 32> dynStartValues;
  CArray<CUIParam*, 32> changedParams;
  /// The notification of a copied frequency, by name: its parent may release it first.
  CTarget<CObject*> freqNotifyWindow;
  CTarget<CObject*> freqNotifyTimer;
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
  // right button: puts the frequency under the cursor on the clipboard and shows the notification.
  CErrorCode copyFreqToClipboard();
  // drag modes: the work of both modes on their own flag, drag, start values and point value.
  CErrorCode startDragMode(bool& isMode, CDragInfo& drag, CStructArray<CModeStartValue, 32>& starts,
                           double CCSPointStruct::*value);
  CErrorCode handleDragMode(bool& isMode, CDragInfo& drag, CStructArray<CModeStartValue, 32>& starts,
                            double CCSPointStruct::*value, bool isPrecise);
  void stopDragMode(bool& isMode, CDragInfo& drag);

  // Drag rules (CControlSurfaceDragRules.cpp).
  // Simple XY mode with segments drawn: a group of points of a layer with more than two drawn
  // points moves only horizontally unless ctrl is held.
  void lockGroupDragVertically(bool isCtrl);
  // position kept at least the layer's minimum distance from the point's neighbours (by index) on
  // the layer's axis; unchanged when the layer keeps no distance or the axis is not the layer's.
  double keepMinDistance(const CCSPointIndex& index, double position, bool isY);
  // The zoom label over an area selected for zooming: hidden while the area is too small.
  CErrorCode updateZoomInLabel();
  // CSV import and export: the file dialog for opening or saving a CSV file.
  CErrorCode openCSVDialog(bool isSave);
};

}  // namespace qen
