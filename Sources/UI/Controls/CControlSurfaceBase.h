#pragma once
// The model of the control surface: its layers and their points, hover, drag and selection
// state, the conversions between normalised positions and parameter values, the geometry the
// event and drawing layers ask about (nearest point, nearest segment, selection area), the
// holding of parameter echoes while the user edits, and the selection contexts. The members are
// shared by the layers of the surface's class chain, its selection and its sweep.
#include "Core/CMap.h"
#include "Core/CPtrKeeper.h"
#include "Core/CStructArray.h"
#include "UI/CDragInfo.h"
#include "UI/CUIParamGroupUndo.h"
#include "UI/Controls/CControlSurfaceSelection.h"
#include "UI/Controls/CControlSurfaceStructs.h"
#include "UI/Controls/CControlSurfaceSweep.h"

namespace qen {

class CAudioInterfaceClient;
class CDynamicPalette;
class CGlobalSettings;
class CRuler;
class CSpectrumContainer;
class CTextView;
class CValueList;

/// See the file comment. Interface thread only.
class CControlSurfaceBase : public CControlSurfaceStructs {
 public:
  /// At most this many sliders in slider mode.
  static constexpr int MaxSliders = 30;
  /// One slider of slider mode, laid out by the drawing pass.
  struct CSliderStruct {
    /// Where the slider's track is, view pixels.
    CRectangle trackRect;
    /// The point the slider moves.
    CCSPointIndex point;
  };

  /// CView's handlers; the events layer of the chain adds the surface's own.
  static void registerHandlers(CObjectHandlers& handlers);
  /// Ends the hold from the unhold timer's tick: the timer goes once the tick has returned.
  static CErrorCode _onUnholdTimer(CObject* object);

  CControlSurfaceBase();
  ~CControlSurfaceBase() override;

  /// After the view's: the first selection, the references, the mark-up flags, the read-out
  /// attributes, the clip regions, the colour slots and the auto filter-type rules.
  CErrorCode init() override;
  /// After the view's (the layer objects have added their layers): the sweep, the read-outs,
  /// the zoom label; then "control-surface-ready" and "colorized-bands-enable-changed".
  CErrorCode initChilds() override;
  /// Gives up the references, some of which name the surface's own children.
  void releaseListeners() override;

  /// Hook of the zoom layer: records the scroll position that shows the points. Nothing here.
  virtual void scrollToPointStart();
  /// Hook of the drawing layer: rebuilds the geometry. Success here.
  virtual CErrorCode updateControlSurface();

  // ---- layers ----

  /// Appends a layer record of that name; its index.
  int addLayer(const CString& name);
  /// The first layer of that name (case-sensitive), or -1.
  int getLayerByName(const CString& name) const;
  /// True when layer indexes a layer of the list.
  bool isLayerIndex(int layer) const noexcept { return layer >= 0 && layer < layers.getItemCount(); }
  /// A parameter of the layer became active: its activity is recomputed from its position,
  /// bandwidth, dynamics and filter-mode parameters. Nothing outside the list.
  void activateParam(int layer, CUIParam* param);
  /// A parameter of the layer became inactive: the layer is inactive. Nothing outside the list.
  void deactivateParam(int layer, CUIParam* param);
  /// The current group of the layer's first bound position parameter (x, y, xy); -1 without.
  int getAudioGroup(int layer) const;
  /// Puts the position, bandwidth, dynamics and filter-mode parameters of editable layers on hold.
  void holdEditableLayers();
  /// Ends the hold (and a pending unhold timer): each held parameter replays its changes; the
  /// first error stops it.
  CErrorCode doUnholdEditableLayers();
  /// After a change: in slider mode only the sliders whose point changed are redrawn, else the
  /// layout is requested.
  void calcWeakUpdates();
  /// The pointer moved to (x, y), view pixels: the hovered point, segment and slider follow.
  void hoverAt(double x, double y);
  /// Nothing is hovered any more. Never fails.
  CErrorCode clearHoveredPoints();
  /// True while the pointer is outside or the right button is held.
  bool getIsMouseOutside() const noexcept { return isMouseOutside || isRightButtonHeld; }
  /// A normalised visual position as the layer's automation value on one axis, and back;
  /// neither is limited to 0..1.
  double convertNormVisualPosToAutomation(double position, bool isY, int layer);
  double convertAutomationToNormVisualPos(double value, bool isY, int layer);
  /// x of that point of the current layer, limited to 0..1; 0 for a point or layer outside.
  double getPointSpectrumPos(int point);
  /// The selected points of the current layer (with extra last when not among them) into
  /// indices; true, with the old list in previous, when the list changed.
  bool getSelectedPointIndices(int extra, CArray<int, 32>& indices, CArray<int, 32>& previous);

  // ---- points and geometry ----

  /// True when both fields are 0 or more and below the layer count and that layer's point count.
  bool checkPointIndex(const CCSPointIndex& index) const;
  /// The point of a valid index; null otherwise.
  CCSPointStruct* getPointStruct(const CCSPointIndex& index);
  /// Rebuilds the layer's drawing order (by position for a sorted layer).
  void reorderLayerPoints(int layer);
  /// The layer's point count and the most it may have, for group; fails without a count
  /// parameter outside simple XY mode.
  CErrorCode getPointCount(int layer, int& count, int& maximum, int group);
  /// The one-character label of the point, or empty.
  CString getPointNumber(const CCSPointIndex& index);
  /// The draw point nearest to (x, y) whose hit rectangle holds it (byXOnly: nearest in x);
  /// its index in drawPoints or -1.
  int getNearestDrawPoint(double x, double y, bool onlyEditable, bool byXOnly) const;
  /// The segment nearer than MaxDistToSegment to (x, y), away from its ends; its index or -1.
  int getNearestSegment(double x, double y, bool onlyEditable) const;
  /// The distance of p from the infinite line through a and b.
  static double getDistancePointToLine(const CPoint& p, const CPoint& a, const CPoint& b);
  /// The distance of p from the segment a..b (1e10 near its ends with avoidEnds); nearest, when
  /// given, receives the nearest point.
  static double getDistancePointToSegment(const CPoint& p, const CPoint& a, const CPoint& b, CPoint* nearest,
                                          bool avoidEnds);
  /// Where on the segment (0 start .. 1 end) the point nearest to (x, y) lies.
  double getPositionOnSegment(double x, double y, const CCSSegmentStruct& segment, CPoint& nearest) const;
  /// True when (x, y) lies in the selection area grown by 7 pixels.
  bool isInsideSelectionArea(double x, double y) const;
  /// The view position of the dragged point or segment position; false without one.
  bool getDragElementCoords(CPoint& out);
  /// The filter mode of a new point at that horizontal automation value.
  double getFilterAutoType(int layer, double xAutomation);

  /// Adds a point at (x, y), view pixels, to a counted layer (as the last point) or, in simple
  /// XY mode, at its sorted place between the first and the last point; a sweep point (of
  /// group) registers no undo. Nothing, successfully, for a layer that cannot take points.
  CErrorCode insertPointAt(int layer, double x, double y, bool isSweepPoint, int group);
  /// Removes a point: the last point moves into its place and the count drops; in simple XY
  /// mode the others close up, and the first and the last point are reset instead. Nothing,
  /// successfully, for an index that is not valid.
  CErrorCode deletePoint(const CCSPointIndex& index, bool isSweepPoint, int group);
  /// In simple XY mode, writes the layer's "ui-param-xy" in ascending x order (with newPoint,
  /// automation values, added) when the order changed; stored point indices follow their points.
  CErrorCode sortSimpleXYPoints(int layer, bool sort, int group, const CPoint* newPoint);

  // ---- parameter binding ----

  /// Copies changed elements of one of the layer's parameters into its points (or changes the
  /// count, the active point, the freeform and hide flags); count <= 0 means all elements.
  CErrorCode updateParamState(int layer, CUIParam* param, int first, int count);
  /// Reads every parameter of the layer again; errors are logged.
  void updateLayerPointsFromParams(int layer);
  /// Changes the number of points in use, loading new points from the parameters.
  CErrorCode setLayerPointCount(int layer, int count);
  /// Replaces the layer's points, keeping the old positions where not fixed and the filter modes.
  void setLayerPoints(int layer, const CInitArray<CCSPointStruct, 32>& points);
  /// Marks every point of the layer, or one point, for the next sendLayerUpdates.
  void updateLayer(int layer);
  void updateLayerPoint(const CCSPointIndex& index);
  /// Writes the marked points and the queued linked moves to the parameters, each written
  /// parameter registered with undo first.
  CErrorCode sendLayerUpdates();
  /// Gathers one point's values for sendLayerUpdates.
  void sendLayerUpdatesSinglePoint(int layer, int point, CMap<CUIParam*, CMap<int, CSubDouble>>& values,
                                   CMap<int, bool>& layersToSort);
  /// Resets the point's elements of every per-point parameter (each with an undo entry).
  void resetLayerPoint(const CCSPointIndex& index);
  /// Simple XY mode: puts the point's height back to its default.
  CErrorCode restoreDefValue(const CCSPointIndex& index);
  /// Slider mode: resets the point under (x, y) and, withLinked, its partner in the linked layer.
  void resetSliderAt(double x, double y, bool withLinked);
  /// Ends the hold "unhold-time" seconds from now (an earlier pending hold ends at once).
  CErrorCode unholdEditableLayers();
  /// Layer setters; nothing for a layer outside the list.
  void setLayerColorSwatch(int layer, CColorSwatch* swatch);
  void setLayerFreeformDrawingDistanceThreshold(int layer, double value);
  void setLayerFreeformDrawingPointCount(int layer, int value);
  void setLayerIsDragSegments(int layer, bool value);
  void setLayerIsEditable(int layer, bool value);
  void setLayerIsSorted(int layer, bool value);
  void setLayerIsVertical(int layer, bool value);
  void setLayerIsVisible(int layer, bool value);

  // ---- read-outs and selection contexts ----

  /// Switches to the selection of the current selection key, carrying over the clicked points
  /// of layers whose selection parameter all groups share.
  CErrorCode updateSelectionContext();
  /// Brings the cursor read-out attributes ("curpos-x", "curpos-y" and the others), the hide
  /// flags, the active colour, the read-out layer's hover number and the two crosshair regions
  /// up to date. Without an export flag only the crosshair regions are cleared.
  CErrorCode updateExportedReadouts();
  /// "curpos-db-delta": the level difference at the cursor between the spectrum container's
  /// main spectrum and its comparison spectrum; nothing without a container.
  CErrorCode updateExportedDBDelta();
  /// "current-graph-point": the hovered (else the active) point when its band is on or force
  /// is set, else -1.
  CErrorCode updateCurrentGraphPointAttr(bool force);

  // ---- freeform drawing, point popup and filter types ----

  /// Switches a layer between its point list and freeform drawing as one undo entry: on
  /// resamples the curve into the layer's freeform point count, off thins it back to the points
  /// that matter. Nothing for a layer outside the list or without "ui-param-xy" and
  /// "ui-param-freeform-drawing".
  CErrorCode setFreeformDrawingMode(int layer, bool on);
  /// Opens the filter-type menu of the point at (x, y), view pixels, and selects that point;
  /// nothing in slider and simple XY mode or where no point with a filter-mode list is.
  CErrorCode showPopupForPointAt(double x, double y);
  /// Switches a point's band off (remembering its type) or on again (its remembered type, else
  /// the automatic type of its position); onlyEnable only switches on. Nothing without the
  /// layer's filter-mode and previous-filter-mode parameters.
  void togglePointFilterType(const CCSPointIndex& index, bool onlyEnable, bool submitUndo);
  /// The value list named by the layer's "filter-mode-value-list"; null without one.
  CValueList* getFilterModeValueList(int layer) const;

  /// Queues the view's area for the next layout pass.
  void requestLayout();

  // ---- the model (see the file comment) ----

  CCSPointIndex activePointBeforeSweep;
  CCSPointIndex activePoint;
  CCSPointIndex nextActivePoint;
  CRectangle plotArea;
  CStructArray<CAddBandAutoTypeStruct, 32> addBandAutoTypes;
  double popupX = 0, popupY = 0;
  int popupLayer = 0;
  CArray<int, 32> drawIndexList;
  double scrollStateX = 0, scrollStateY = 0;
  CTarget<CObject*> autoScrollTimer;
  int cursorLineClipRegionH = 0, cursorLineClipRegionV = 0;
  CDragInfo dragInfo;
  CCSPointIndex dragPoint;
  int dragSegment = -1;
  double dragOffsetX = 0, dragOffsetY = 0;
  CInitArray<CPoint, 32> dragStartPositions;
  double dragSegmentPosition = 0;
  CStructArray<CCSDrawPoint, 32> drawPoints;
  CStructArray<CCSDrawPointLast, 32> lastDrawPoints;
  CTarget<CDynamicPalette*> palette;
  const CCSPointIndex undefinedPoint{};
  double freehandX = 0, freehandY = 0;
  double freehandRightButtonDelta = 0;
  double freehandDistance = 0;
  CTarget<CGlobalSettings*> globalSettings;
  CStructArray<CTarget<CView*>, 32> hairlineViews;
  CCSPointIndex hoveredPoint;
  CInitArray<CCSPointIndex, 32> hoveredPoints;
  int hoveredSegment = -1;
  CCSPointIndex hoveredCaptionPoint;
  CTarget<CAudioInterfaceClient*> interfaceClient;
  bool isBandwidthMode = false;
  bool isColorizedBands = false;
  bool isCopyFreqToClipboard = false;
  bool isCrosshairShown = false;
  bool isIgnoreRelease = false;
  bool isDblclickAddPoint = false;
  bool isHoveredSegmentPlain = false;
  bool isDragMoved = false;
  bool isDrawSegments = false;
  bool isDynMode = false;
  bool isExportX = false;
  bool isExportY = false;
  bool isExportBW = false;
  bool isExportDyn = false;
  bool isFreehandDrawing = false;
  bool isFreehandModeAllowed = false;
  bool isGainShown = false;
  bool isMouseOutside = true;
  bool isScaleMultiplePoints = false;
  bool isAreaSelecting = false;
  bool isSelectionAreaEnabled = false;
  bool isShadowHidden = true;
  bool isShowHairlines = false;
  bool isShowingDefaultPoints = false;
  bool isPopupShown = false;
  bool isSimpleXYIgnoreMinMax = false;
  bool isSimpleXYParamMode = false;
  bool isSliderMode = false;
  bool isSweepingEnabled = false;
  bool isZoomAreaMode = false;
  bool isZoomingEnabled = false;
  bool isRightButtonHeld = false;
  CCSPointIndex lastInsertedPoint;
  CStructArray<CCSLayerStruct, 32> layers;
  CInitArray<CCSLinkedChangeStruct, 32> linkedChanges;
  CTarget<CColorSwatch*> colorSwatch;
  int currentLayer = 0;
  int maxPointNumberShown = 0, maxPointNumberShownGroups = 0;
  bool isScrollingToPoint = false;
  bool isCurrentGraphPointDirty = false;
  bool isDraggingPoints = false;
  bool isWeakUpdatePending = false;
  CUIParamGroupUndo undo;
  CStructArray<CTarget<CView*>, 32> pointNumberViews;
  CSliderStruct sliders[MaxSliders];
  int sliderCount = 0;
  int isCurrentLayerVertical = 0;
  CStructArray<CTarget<CRuler*>, 32> rulers;
  CTarget<CView*> scrollerBaseViewX, scrollerBaseViewY, scrollerBaseViewYAlt;
  CStructArray<CCSSegmentStruct, 32> segments;
  CControlSurfaceSelection* selection = nullptr;
  CRectangle selectionArea;
  int selectionAreaClipRegion = 0;
  CString appliedSelectionKey;
  CString selectionKey;
  CMap<CString, CPtrKeeper<CControlSurfaceSelection*>> selections;
  CPointInt selectionMarkTopLeft60, selectionMarkTopLeft50, selectionMarkBottomRight60, selectionMarkBottomRight50;
  double selectionStartX = 0, selectionStartY = 0, selectionCurrentX = 0, selectionCurrentY = 0;
  CTarget<CSpectrumContainer*> spectrumContainer;
  CControlSurfaceSweep sweep;
  CMap<int, bool> pendingLayers;
  CMap<int, CMap<int, bool>> pendingPoints;
  CTarget<CObject*> unholdTimer;
  CTarget<CObject*> updateTimer;
  bool hadSelectionAtPress = false;
  double zoomAreaStartX = 0, zoomAreaStartY = 0;
  CTarget<CTextView*> zoomInLabel;

 private:
  /// The value range of an axis and the display range of its position parameter; false when
  /// positions and automation values are the same numbers (a range or parameter missing, or
  /// simple XY mode ignoring ranges).
  bool getAxisMapping(bool isY, int layer, CMinMax*& range, double& lo, double& hi);
  /// Clears the hover lists and redraws (used by several edits).
  void clearHover();

  // Set while the unhold timer's own tick runs.
  bool isInUnholdTick = false;
};

}  // namespace qen
