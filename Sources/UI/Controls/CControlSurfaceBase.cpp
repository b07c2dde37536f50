/*
 * Base of the control surface: it holds the layers (their points and the interface parameters
 * bound to each), the selection contexts, references to helper views and settings, and the mapping
 * between visual positions and parameter values. init reads the attributes, binds the references
 * and makes the first selection context; initChilds hands the surface to the sweep, updates the
 * exported read-outs and sends the readiness events. releaseListeners resets every reference
 * before CView's step. Editing holds the updates of editable layers' parameters and releases them
 * later, possibly from the unhold timer's own tick. Point selection lives in one
 * CControlSurfaceSelection per key, kept in the selections map, and selection points to the one
 * applied.
 */
#include "UI/Controls/CControlSurfaceBase.h"

#include <cfloat>
#include <cmath>

#include "Audio/CAudioInterfaceClient.h"
#include "Audio/CAudioParamInfo.h"
#include "Core/CValueConverter.h"
#include "UI/CColorSwatch.h"
#include "UI/CDynamicPalette.h"
#include "UI/CGlobalSettings.h"
#include "UI/CMinMax.h"
#include "UI/CParamBridge.h"
#include "UI/CTextView.h"
#include "UI/CUIParam.h"
#include "UI/CViewArea.h"
#include "UI/CViewColors.h"
#include "UI/Controls/CRuler.h"
#include "UI/Controls/CSpectrumContainer.h"

namespace qen {

using C = CControlSurfaceBase;

namespace {

// Two doubles differ when they are further apart than this.
constexpr double Epsilon = DBL_EPSILON;

// The parameters whose changes a held layer keeps back, in the order they are visited.
void heldParams(const CCSLayerStruct& layer, CUIParam* (&out)[7]) {
  // Any of the seven may be null; every caller skips null entries.
  out[0] = layer.paramXY;
  out[1] = layer.paramX;
  out[2] = layer.paramY;
  out[3] = layer.paramBW;
  out[4] = layer.paramDyn;
  out[5] = layer.paramFilterMode;
  out[6] = layer.paramPrevFilterMode;
}

}  // namespace

// Only CView's handlers are registered here; _onUnholdTimer is not registered in this function.
void C::registerHandlers(CObjectHandlers& handlers) {
  CView::registerHandlers(handlers);
}

CErrorCode C::_onUnholdTimer(CObject* object) {
  auto* self = static_cast<C*>(object);
  // The previous value is saved and restored, so an unhold running inside another tick keeps the
  // outer tick's state.
  const bool wasInTick = self->isInUnholdTick;
  self->isInUnholdTick = true;
  CErrorCode err = self->doUnholdEditableLayers();
  self->isInUnholdTick = wasInTick;
  if (err) return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}

C::CControlSurfaceBase() = default;

C::~CControlSurfaceBase() {
  // The current-context pointer is cleared before the map holding the contexts is emptied.
  selection = nullptr;
  selections.clear();
}

// --- life ---------------------------------------------------------------------------------------------------

CErrorCode C::init() {
  if (auto err = CView::init()) return QEN_ERR(std::move(err), getFullName(), "");
  // Runs before the references are bound, so selection is non-null from init on.
  if (auto err = updateSelectionContext()) return QEN_ERR(std::move(err), getFullName(), "");

  globalSettings.bindRequired(this, CString("ui.global-settings"), CString(), nullptr, CString());
  interfaceClient.bindByAttr(this, CString("interface-client"), CString(), nullptr);
  colorSwatch.bindRequired(this, CString(), CString(), nullptr, CString("color-swatch"));
  palette.bind(this, CString("ui.palette"), CString(), nullptr, CString());
  palette.listen(CString("dynamic-palette-updated"), CString("dynamic-palette-updated"));
  // The undo record gets the client only if the reference resolves at init.
  if (CAudioInterfaceClient* client = interfaceClient.get()) undo.setInterfaceClient(client);

  CStructArray<CString, 32> names;
  // A space-separated list: "a b" binds two ruler references, in that order.
  getStringAttribute("ruler").split(names, ' ', true);
  for (int i = 0; i < names.getItemCount(); ++i) {
    CTarget<CRuler*>& ruler = rulers.add();
    ruler.bind(this, names[i], CString(), nullptr, CString());
  }

  freehandRightButtonDelta = getDoubleAttribute("freehand-right-button-delta");
  isCopyFreqToClipboard = getBoolAttribute("copy-freq-to-clipboard");
  isDblclickAddPoint = getBoolAttribute("is-dblclick-add-point");
  isDrawSegments = getBoolAttribute("is-draw-segments");
  isExportX = getBoolAttribute("is-export-x");
  isExportY = getBoolAttribute("is-export-y");
  isExportBW = getBoolAttribute("is-export-bw");
  isExportDyn = getBoolAttribute("is-export-dyn");
  isFreehandModeAllowed = getBoolAttribute("is-freehand-mode-allowed");
  isGainShown = getBoolAttribute("is-gain-shown");
  isScaleMultiplePoints = getBoolAttribute("is-scale-multiple-points");
  isSelectionAreaEnabled = getBoolAttribute("is-selection-area-enabled");
  isSimpleXYIgnoreMinMax = getBoolAttribute("is-simple-xy-ignore-minmax");
  isSimpleXYParamMode = getBoolAttribute("is-simple-xy-param-mode");
  isSweepingEnabled = getBoolAttribute("is-sweeping-enabled");
  isZoomingEnabled = getBoolAttribute("is-zooming-enabled");
  maxPointNumberShown = getIntAttribute("max-point-number-shown");
  maxPointNumberShownGroups = getIntAttribute("max-point-number-shown-groups");
  // Simple XY parameter mode always allows freehand, whatever the attribute says.
  if (isSimpleXYParamMode) isFreehandModeAllowed = true;
  isCurrentGraphPointDirty = true;

  // These cursor-position attributes are set to fixed values at every init, overriding whatever
  // the markup gave.
  if (auto err = setAttribute(CString("curpos-active-color"), "Default", true)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = setAttribute(CString("curpos-alignment"), "bottom", true)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = setAttribute(CString("curpos-band-sel"), -1, true)) return QEN_ERR(std::move(err), getFullName(), "");
  for (const char* name : {"curpos-hide-labels", "curpos-hide-spectrum", "curpos-hide-values", "curpos-hide-td-values"})
    if (auto err = setAttribute(CString(name), 1, true)) return QEN_ERR(std::move(err), getFullName(), "");

  plotArea.setSize(0.001, 0.001);
  // Three clip regions, with their indices kept in this order.
  selectionAreaClipRegion = addClipRegion();
  cursorLineClipRegionH = addClipRegion();
  cursorLineClipRegionV = addClipRegion();
  isCrosshairShown = false;

  isShowHairlines = getBoolAttribute("is-show-hairlines");
  if (CViewColors* colors = getViewColors()) {
    colors->setColor(0, CString("/CSSelectBG"));
    colors->setColor(1, CString("/CSSelectLine"));
    colors->setColor(2, CString("/CSSegment"));
    // Colour slot 3 alone comes from an attribute; the other five slots use fixed palette names.
    colors->setColor(3, getStringAttribute("segment-underlay-color"));
    colors->setColor(4, CString("/CrosshairLine"));
    colors->setColor(5, CString("/GraphCurrentLines"));
  }

  const CString& autoTypes = getStringAttribute("add-band-auto-types");
  if (!autoTypes.isEmpty()) {
    CStructArray<CString, 32> pieces;
    autoTypes.split(pieces, ',', true);
    // Rules come in comma-separated triples of low, high and filter type. For example,
    // "20,200,1,200,2000,2,5" makes two rules and drops the incomplete "5"; a piece that is not a
    // number gives getInt's default 0.
    for (int i = 0; i + 3 <= pieces.getItemCount(); i += 3) {
      CAddBandAutoTypeStruct& rule = addBandAutoTypes.add();
      rule.rangeLow = pieces[i].trim().getInt(0);
      rule.rangeHigh = pieces[i + 1].trim().getInt(0);
      rule.filterType = pieces[i + 2].trim().getInt(0);
    }
  }

  scrollerBaseViewX.bindByAttr(this, CString("scroller-base-view-x"), CString(), nullptr);
  scrollerBaseViewY.bindByAttr(this, CString("scroller-base-view-y"), CString(), nullptr);
  scrollerBaseViewYAlt.bindByAttr(this, CString("scroller-base-view-y-alt"), CString(), nullptr);
  spectrumContainer.bindByAttr(this, CString("spectrum-container"), CString(), nullptr);

  autoScrollTimer.bindRequired(this, CString(), CString(), nullptr, CString("auto-scroll-timer"));
  // The timer's tick is forwarded to the surface under the event name "auto-scroll-timer".
  autoScrollTimer.listen(CString("tick"), CString("auto-scroll-timer"));

  // The surface listens to its own "on-csv-load" and "on-csv-save" and receives them as the
  // perform events.
  listenObject(getFullName(), CString("on-csv-load"), CString("perform-csv-load"));
  listenObject(getFullName(), CString("on-csv-save"), CString("perform-csv-save"));
  return {};
}

CErrorCode C::initChilds() {
  if (auto err = CView::initChilds()) return QEN_ERR(std::move(err), getFullName(), "");
  // Done after CView's step, once the children exist.
  if (auto err = sweep.setControlSurface(this)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = updateExportedReadouts()) return QEN_ERR(std::move(err), getFullName(), "");
  // The zoom label is bound only when zooming is enabled; zoomInLabel otherwise stays unbound.
  if (isZoomingEnabled) zoomInLabel.bindRequired(this, CString(), CString(), nullptr, CString("zoom-in-label"));
  // Sent last, when every reference and read-out is set up.
  if (auto err = sendEvent(CString("control-surface-ready"), false)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = sendEvent(CString("colorized-bands-enable-changed"), false))
    return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

void C::releaseListeners() {
  // Only each layer's references are reset; the layers, their points and parameters stay.
  for (int i = 0; i < layers.getItemCount(); ++i) {
    CCSLayerStruct& layer = layers[i];
    layer.colorSwatch.reset();
    layer.minMaxX.reset();
    layer.minMaxY.reset();
    layer.minMaxYAlt.reset();
  }
  for (int i = 0; i < rulers.getItemCount(); ++i) rulers[i].reset();
  for (int i = 0; i < hairlineViews.getItemCount(); ++i) hairlineViews[i].reset();
  for (int i = 0; i < pointNumberViews.getItemCount(); ++i) pointNumberViews[i].reset();
  autoScrollTimer.reset();
  palette.reset();
  globalSettings.reset();
  interfaceClient.reset();
  colorSwatch.reset();
  scrollerBaseViewX.reset();
  scrollerBaseViewY.reset();
  scrollerBaseViewYAlt.reset();
  spectrumContainer.reset();
  unholdTimer.reset();
  updateTimer.reset();
  zoomInLabel.reset();
  sweep.groupList.reset();
  CView::releaseListeners();
}

// Does nothing at this level.
void C::scrollToPointStart() {}

CErrorCode C::updateControlSurface() { return {}; }

void C::requestLayout() {
  // Without a view area no layout is requested.
  if (CViewArea* area = getViewArea()) area->requestUpdate();
}

// --- layers -------------------------------------------------------------------------------------------------

int C::addLayer(const CString& name) {
  CCSLayerStruct& layer = layers.add();
  layer.name = name;
  // The new layer's index. Names are not checked, so a duplicate name is found by getLayerByName
  // only at its first index.
  return layers.getItemCount() - 1;
}

int C::getLayerByName(const CString& name) const {
  for (int i = 0; i < layers.getItemCount(); ++i)
    if (layers[i].name.compare(name) == 0) return i;
  return -1;
}

void C::activateParam(int layer, CUIParam*) {
  // A layer object whose init failed still reports with its index -1.
  if (!isLayerIndex(layer)) return;
  CCSLayerStruct& record = layers[layer];
  // The param argument is not used; the state is recomputed from all seven held parameters. The
  // layer stays inactive if any present one fails checkActiveState.
  record.isInactive = false;
  CUIParam* params[7];
  heldParams(record, params);
  for (CUIParam* param : params) {
    if (param && !param->checkActiveState()) {
      record.isInactive = true;
      break;
    }
  }
  requestLayout();
}

void C::deactivateParam(int layer, CUIParam*) {
  if (!isLayerIndex(layer)) return;
  // One deactivated parameter marks the whole layer inactive.
  layers[layer].isInactive = true;
  requestLayout();
}

int C::getAudioGroup(int layer) const {
  if (!isLayerIndex(layer)) return -1;
  const CCSLayerStruct& record = layers[layer];
  // The group comes from the first present of paramX, paramY and paramXY; a layer with none of
  // these gives -1.
  for (CUIParam* param : {record.paramX, record.paramY, record.paramXY})
    if (param) return param->getCurrentGroup();
  return -1;
}

// --- holding ------------------------------------------------------------------------------------------------

void C::holdEditableLayers() {
  for (int i = 0; i < layers.getItemCount(); ++i) {
    // Only editable layers are held, and doUnholdEditableLayers unholds the same set.
    if (!layers[i].isEditable) continue;
    CUIParam* params[7];
    heldParams(layers[i], params);
    for (CUIParam* param : params)
      if (param) param->holdUpdates();
  }
}

CErrorCode C::doUnholdEditableLayers() {
  if (CObject* timer = unholdTimer.get()) {
    // The timer is unsubscribed and dropped before the parameters are unheld, so it cannot tick
    // again.
    unlistenObject(timer->getFullName(), CString("tick"));
    unholdTimer.reset();
    // Inside its own tick the timer is still running: it goes once the tick has returned.
    if (isInUnholdTick)
      timer->releaseBridged();
    else
      timer->release();
  }
  for (int i = 0; i < layers.getItemCount(); ++i) {
    if (!layers[i].isEditable) continue;
    CUIParam* params[7];
    heldParams(layers[i], params);
    for (CUIParam* param : params) {
      if (!param) continue;
      // The first failure stops the loop, and the parameters after it stay held.
      if (auto err = param->unholdUpdates()) return QEN_ERR(std::move(err), getFullName(), "");
    }
  }
  return {};
}

// --- weak updates and hover ---------------------------------------------------------------------------------

void C::calcWeakUpdates() {
  // Outside slider mode every change relays out the whole view.
  if (!isSliderMode) {
    requestLayout();
    return;
  }
  const CControlSurfaceSelection::CPointList* selected = selection ? &selection->selectedPoints : nullptr;
  auto isSelected = [&](const CCSPointIndex& index) { return selected && selected->find(index) >= 0; };
  // When the drawn point count changes, the snapshot is rebuilt and the whole view relaid out,
  // instead of comparing point by point.
  if (lastDrawPoints.getItemCount() != drawPoints.getItemCount()) {
    lastDrawPoints.clear();
    for (int i = 0; i < drawPoints.getItemCount(); ++i) {
      CCSDrawPointLast& last = lastDrawPoints.add();
      last.index = drawPoints[i].index;
      last.wasHovered = hoveredPoints.find(last.index) >= 0;
      last.wasSelected = isSelected(last.index);
      if (const CCSPointStruct* point = getPointStruct(last.index)) {
        last.x = point->x;
        last.y = point->y;
      }
    }
    requestLayout();
    return;
  }
  for (int i = 0; i < lastDrawPoints.getItemCount(); ++i) {
    CCSDrawPointLast& last = lastDrawPoints[i];
    const CCSPointStruct* point = getPointStruct(last.index);
    if (!point) continue;
    const bool hovered = hoveredPoints.find(last.index) >= 0;
    const bool chosen = isSelected(last.index);
    // A point with the same position (within Epsilon), hover and selection needs no redraw.
    if (std::fabs(point->x - last.x) <= Epsilon && std::fabs(point->y - last.y) <= Epsilon &&
        hovered == last.wasHovered && chosen == last.wasSelected)
      continue;
    last.wasHovered = hovered;
    last.wasSelected = chosen;
    last.x = point->x;
    last.y = point->y;
    const int number = last.index.point;
    // Points without a slider update the snapshot only.
    if (number < 0 || number >= sliderCount) continue;
    isWeakUpdatePending = true;
    CRectangle track = sliders[number].trackRect;
    // The redraw is stretched across the view: a full-height column for a vertical layer, a
    // full-width row otherwise.
    if (layers[last.index.layer].isVertical) {
      track.y = 0;
      track.height = getDrawSizeY();
    } else {
      track.x = 0;
      track.width = getDrawSizeX();
    }
    redrawArea(track);
  }
}

void C::hoverAt(double x, double y) {
  hoveredSegment = -1;
  // Segments are looked for only when no point is near; a hovered point clears the segment.
  const int nearest = getNearestDrawPoint(x, y, true, false);
  hoveredPoints.clear();
  if (nearest >= 0) {
    hoveredPoints.add(drawPoints[nearest].index);
    hoveredPoint = drawPoints[nearest].index;
  } else {
    hoveredPoint = undefinedPoint;
  }
  isCurrentGraphPointDirty = true;
  redrawAll();
  if (hoveredPoints.getItemCount() == 0) hoveredSegment = getNearestSegment(x, y, true);
  hoveredCaptionPoint = undefinedPoint;
  // The first slider whose track holds (x, y) gives the caption point. The right and bottom edges
  // are outside the track.
  for (int i = 0; i < sliderCount; ++i) {
    const CRectangle& track = sliders[i].trackRect;
    if (x >= track.x && y >= track.y && x < track.right() && y < track.bottom()) {
      hoveredCaptionPoint = sliders[i].point;
      break;
    }
  }
}

void C::clearHover() {
  hoveredPoints.clear();
  hoveredPoint = undefinedPoint;
  isCurrentGraphPointDirty = true;
  redrawAll();
}

CErrorCode C::clearHoveredPoints() {
  clearHover();
  return {};
}

// --- conversions --------------------------------------------------------------------------------------------

bool C::getAxisMapping(bool isY, int layer, CMinMax*& range, double& lo, double& hi) {
  // When this fails, both conversions below return their input unchanged.
  if (isSimpleXYParamMode && isSimpleXYIgnoreMinMax) return false;
  if (!isLayerIndex(layer)) return false;
  CCSLayerStruct& record = layers[layer];
  range = isY ? record.minMaxY.get() : record.minMaxX.get();
  CUIParam* param = record.paramXY ? record.paramXY : (isY ? record.paramY : record.paramX);
  if (!range || !param) return false;
  // An XY parameter holds both axes, and y uses its value index 1.
  const int valueIndex = record.paramXY && isY ? 1 : 0;
  lo = param->getDisplayValue(0.0, valueIndex);
  hi = param->getDisplayValue(1.0, valueIndex);
  return true;
}

double C::convertNormVisualPosToAutomation(double position, bool isY, int layer) {
  CMinMax* range = nullptr;
  double lo = 0, hi = 0;
  if (!getAxisMapping(isY, layer, range, lo, hi)) return position;
  // The position is read through the layer's min/max range (log and scale power) as a real value,
  // then re-expressed over the parameter's display range from value 0 to value 1. The inverse
  // below does the same steps in the other direction.
  const double real = CValueConverter::convertAutomationToReal(position, range->getMin(), range->getMax(),
                                                               range->getIsLog(), range->getScalePower());
  return CValueConverter::convertRealToAutomation(real, lo, hi, range->getIsLog(), 1.0);
}

double C::convertAutomationToNormVisualPos(double value, bool isY, int layer) {
  CMinMax* range = nullptr;
  double lo = 0, hi = 0;
  if (!getAxisMapping(isY, layer, range, lo, hi)) return value;
  const double real = CValueConverter::convertAutomationToReal(value, lo, hi, range->getIsLog(), 1.0);
  return CValueConverter::convertRealToAutomation(real, range->getMin(), range->getMax(), range->getIsLog(),
                                                  range->getScalePower());
}

double C::getPointSpectrumPos(int point) {
  if (!isLayerIndex(currentLayer)) return 0;
  CCSLayerStruct& layer = layers[currentLayer];
  if (point < 0 || point >= layer.points.getItemCount()) return 0;
  const double x = layer.points[point].x;
  // x is clamped to 0..1; a missing layer or point gives 0.
  return x < 0 ? 0 : (x > 1 ? 1 : x);
}

bool C::getSelectedPointIndices(int extra, CArray<int, 32>& indices, CArray<int, 32>& previous) {
  if (!selection) return false;
  CArray<int, 32> counting;
  CUIParam* filterMode = isLayerIndex(currentLayer) ? layers[currentLayer].paramFilterMode : nullptr;
  for (int i = 0; i < selection->selectedPoints.getItemCount(); ++i) {
    const CCSPointIndex& index = selection->selectedPoints[i];
    if (index.layer != currentLayer) continue;
    // Points whose filter mode reads 0 are left out.
    if (filterMode && std::fabs(double(filterMode->getRealValue(index.point, -1))) <= Epsilon) continue;
    counting.add(index.point);
  }
  const bool hasExtra = extra >= 0 && counting.find(extra) < 0;
  // extra is added only when it is not already among the selected points.
  if (hasExtra) counting.add(extra);
  bool changed = false;
  // Example: indices {2, 5}, selection {2, 5} and extra 7 give {2, 5, 7}. The count differs, so
  // previous becomes {2, 5} and the result is true.
  if (counting.getItemCount() != indices.getItemCount()) {
    previous = indices;
    indices.setItemCount(counting.getItemCount());
    changed = true;
  }
  // Every element counts, the extra last one among them: a change of it alone is a change.
  for (int i = 0; i < counting.getItemCount(); ++i) {
    if (!changed && indices[i] != counting[i]) {
      previous = indices;
      changed = true;
    }
    indices[i] = counting[i];
  }
  return changed;
}

// --- selection contexts and read-outs -----------------------------------------------------------------------

CErrorCode C::updateSelectionContext() {
  // An already applied key does no work and skips validation.
  if (selection && appliedSelectionKey == selectionKey) return {};
  // A new context is made the first time a key is used.
  if (!selections.findNode(selectionKey)) {
    auto* made = new CControlSurfaceSelection;
    selections[selectionKey] = made;
    if (auto err = made->setControlSurface(this)) return QEN_ERR(std::move(err), getFullName(), "");
  }
  CControlSurfaceSelection* old = selection;
  appliedSelectionKey = selectionKey;
  selection = selections[selectionKey].get();
  // On a switch, for each layer whose selection parameter is active and bridged to a single group,
  // that layer's selected points in the new context are replaced by the old context's clicked
  // points.
  if (old && old != selection) {
    for (int l = 0; l < layers.getItemCount(); ++l) {
      CUIParam* sel = layers[l].paramSel;
      if (!sel || !sel->isActive()) continue;
      const CParamBridge* bridge = sel->getBridge();
      if (!bridge || !bridge->isSingleGroup()) continue;
      CControlSurfaceSelection::CPointList selected;
      // Copied because clearSelectedPoint changes the list being walked.
      selected = selection->selectedPoints;
      for (int i = 0; i < selected.getItemCount(); ++i)
        if (selected[i].layer == l) selection->clearSelectedPoint(selected[i]);
      for (int i = 0; i < old->clickedPoints.getItemCount(); ++i)
        if (old->clickedPoints[i].layer == l) selection->selectPoint(old->clickedPoints[i], true);
    }
  }
  // Runs on every switch and also on first creation.
  selection->validateSelectedPoints();
  return {};
}

}  // namespace qen
