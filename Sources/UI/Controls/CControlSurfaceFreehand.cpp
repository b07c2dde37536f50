// The control surface's freehand drawing (a stroke sets the values of the points it crosses)
// and its commands: switching freeform drawing, the result of the point popup, resetting all
// layers as one undo record, copying the layers' values to another group and stepping the
// active point.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Audio/CAudioInterfaceClient.h"
#include "Core/CNumeric.h"
#include "UI/CUIParam.h"
#include "UI/CValueList.h"
#include "UI/Controls/CControlSurfaceEvents.h"
#include "UI/EventParams.h"

namespace qen {

using C = CControlSurfaceEvents;

namespace {

// No neighbour on that side: the cell reaches this far.
constexpr double NoNeighbour = 1e10;


}  // namespace

// Defines the static trampoline `_Name(CObject*)`. It casts the object to the surface, calls the
// member `Name()`, and wraps any error with the object's full name. The cast assumes the
// registered object is a `CControlSurfaceEvents`.
#define QEN_SURFACE_EVENT(Name)                                                                     \
  CErrorCode C::_##Name(CObject* object) {                                                          \
    if (auto err = static_cast<C*>(object)->Name()) return QEN_ERR(std::move(err), object->getFullName(), ""); \
    return {};                                                                                      \
  }
// Same trampoline as above, except that the event parameters are passed through to `Name(params)`.
#define QEN_SURFACE_EVENT_MAP(Name)                                                                 \
  CErrorCode C::_##Name(CObject* object, CEventParams& params) {                                    \
    if (auto err = static_cast<C*>(object)->Name(params))                                           \
      return QEN_ERR(std::move(err), object->getFullName(), "");                                \
    return {};                                                                                      \
  }
// One trampoline per surface event. The `#undef`s keep both macros out of the rest of the file.
QEN_SURFACE_EVENT_MAP(onCopyGroup)
QEN_SURFACE_EVENT(onDisableFreeformDrawing)
QEN_SURFACE_EVENT_MAP(onReset)
QEN_SURFACE_EVENT(onSelNext)
QEN_SURFACE_EVENT(onSelPrev)
QEN_SURFACE_EVENT_MAP(onToggleFreeformDrawing)
#undef QEN_SURFACE_EVENT
#undef QEN_SURFACE_EVENT_MAP

// --- freehand drawing ---------------------------------------------------------------------------------------

void C::beginFreehandStroke(double x, double y, bool isResetToDefault) {
  // The stroke starts at the press point with no distance travelled. The `handleFreeHandMode` call
  // below therefore sees a zero-length segment from (x, y) to (x, y).
  freehandDistance = 0;
  freehandX = x;
  freehandY = y;
  // Never fails.
  (void)clearHoveredPoints();
  hoveredCaptionPoint = undefinedPoint;
  isFreehandDrawing = true;
  // Emptied so that the first parameter this stroke touches registers one undo change.
  changedParams.clear();
  // A press alone can set a value in slider mode. With `from == to`, `b` equals `a`, and the cell
  // test gives `t = 1` for the point whose cell holds the press. Outside slider mode, a positive
  // threshold returns first.
  handleFreeHandMode(x, y, isResetToDefault);
}

// Treats each move as a segment from the last position to (x, y). Every editable point whose cell
// the segment ends in, or whose across-coordinate it crosses, takes the value where it meets the
// segment.
void C::handleFreeHandMode(double x, double y, bool isResetToDefault) {
  const CPoint from(freehandX, freehandY), to(x, y);
  freehandX = x;
  freehandY = y;
  // Path length, not straight-line distance. Moves of 3 then 4 pixels at right angles add up to 7,
  // not 5.
  freehandDistance += std::hypot(to.x - from.x, to.y - from.y);
  // Outside slider mode nothing is drawn until the stroke's path reaches
  // `freehandRightButtonDelta`. The sum only grows, so every later move draws.
  if (!isSliderMode && freehandDistance < freehandRightButtonDelta) return;

  // The drawn points a stroke may set, with their coordinate across the stroke.
  struct CCandidate {
    int drawIndex;
    double across;
  };
  // Candidates are gathered first so that cell widths are measured only between editable, active
  // points, on all layers together.
  CInitArray<CCandidate, 32> candidates;
  for (int i = 0; i < drawPoints.getItemCount(); ++i) {
    const CCSPointIndex& index = drawPoints[i].index;
    if (!checkPointIndex(index)) continue;
    const CCSLayerStruct& layer = layers[index.layer];
    if (!layer.isEditable || layer.isInactive) continue;
    CCandidate& candidate = candidates.add();
    candidate.drawIndex = i;
    // The across-coordinate is the axis the points are laid out on: x for vertical layers, which
    // take their value from y, and y for the others.
    candidate.across = layer.isVertical ? drawPoints[i].x : drawPoints[i].y;
  }

  for (int k = 0; k < candidates.getItemCount(); ++k) {
    const CCSDrawPoint& drawn = drawPoints[candidates[k].drawIndex];
    const CCSPointIndex index = drawn.index;
    CCSLayerStruct& layer = layers[index.layer];
    const bool isVertical = layer.isVertical;
    const double s = candidates[k].across;
    const double a = isVertical ? from.x : from.y;
    const double b = isVertical ? to.x : to.y;
    // Each point owns a cell reaching half-way to its nearest candidate on each side. With no
    // neighbour on a side, the cell reaches `NoNeighbour`.
    double lowerGap = NoNeighbour, upperGap = NoNeighbour;
    for (int other = 0; other < candidates.getItemCount(); ++other) {
      // The candidate meets itself here with a difference of 0, which fits neither branch, so it
      // never narrows its own cell.
      const double difference = s - candidates[other].across;
      if (difference > 0) lowerGap = std::min(lowerGap, difference);
      if (difference < 0) upperGap = std::min(upperGap, -difference);
    }
    double t = -1;
    // A stroke ending inside the cell uses the end point (`t = 1`). Otherwise, if the segment
    // strictly crosses `s`, `t` is the fraction at the crossing. For example, `a = 10`, `b = 30`,
    // `s = 15` gives `t = 0.25`. A segment with no span across gives 1. Any other case leaves -1
    // and the point is skipped.
    if (s - lowerGap * 0.5 < b && b < s + upperGap * 0.5)
      t = 1;
    else if (std::min(a, b) < s && s < std::max(a, b))
      t = std::fabs(b - a) <= DBL_EPSILON ? 1 : std::fabs((s - a) / (b - a));
    if (t <= 0) continue;

    CCSPointStruct* point = getPointStruct(index);
    if (!point) continue;
    CUIParam* param;
    if (isVertical) {
      // Screen y grows downward, so the top of the plot gives 1. With `plotArea.y = 100`, `height
      // = 200` and a crossing at y = 150: 1 − 50/200 = 0.75.
      const double value = 1 - ((from.y + t * (to.y - from.y)) - plotArea.y) / plotArea.height;
      // When resetting to default, the point takes `paramY`'s default automation value for its
      // index instead of the drawn value. Either result is clamped to [0, 1].
      point->y = clamp01(isResetToDefault && layer.paramY ? layer.paramY->getDefAutomationValue(index.point, 0) : value);
      // The undo record goes to the combined XY parameter when the layer has one.
      param = layer.paramXY ? layer.paramXY : layer.paramY;
    } else {
      const double value = ((from.x + t * (to.x - from.x)) - plotArea.x) / plotArea.width;
      // The horizontal branch also reads its reset default from `paramY`.
      point->x = clamp01(isResetToDefault && layer.paramY ? layer.paramY->getDefAutomationValue(index.point, 0) : value);
      param = layer.paramXY ? layer.paramXY : layer.paramX;
    }
    togglePointFilterType(index, true, true);
    updateLayerPoint(index);
    // Only the first point with a parameter registers an undo change. After that `changedParams`
    // is not empty, so a stroke over many points records one parameter.
    if (changedParams.getItemCount() == 0 && param) {
      undo.registerParamChange(param);
      changedParams.add(param);
    }
  }
}

// --- freeform switches --------------------------------------------------------------------------------------

CErrorCode C::onToggleFreeformDrawing(CEventParams&) {
  // Does nothing without a valid current layer. Otherwise it flips that layer's freeform flag.
  if (!isLayerIndex(currentLayer)) return {};
  if (auto err = setFreeformDrawingMode(currentLayer, !layers[currentLayer].isFreeformDrawing))
    return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::onDisableFreeformDrawing() {
  if (auto err = setFreeformDrawingMode(currentLayer, false)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// --- popup result -------------------------------------------------------------------------------------------

CErrorCode C::onPopupResult(CEventParams& params) {
  // The base class handles the popup result first, and its error stops everything else.
  if (auto err = CControlSurfaceBase::onPopupResult(params)) return QEN_ERR(std::move(err), getFullName(), "");
  // With nothing selected, the popup result inserts a point at the place and layer that
  // `showPopupForPointAt` recorded.
  if (selection->getSelectedPointCount(false) == 0) {
    if (auto err = insertPointAt(popupLayer, popupX, popupY, false, -1)) return QEN_ERR(std::move(err), getFullName(), "");
    return {};
  }
  // Missing "index" gives -1.
  const int chosen = getIntParam(params, "index", -1);
  // Deleting a point changes the selection: walk a copy.
  CControlSurfaceSelection::CPointList selected;
  // The copy is iterated because `deletePoint` changes the selection.
  selected = selection->selectedPoints;
  for (int i = 0; i < selected.getItemCount(); ++i) {
    const CCSPointIndex index = selected[i];
    if (!checkPointIndex(index)) continue;
    const CValueList* list = getFilterModeValueList(index.layer);
    if (!list) continue;
    // Filter modes follow the list's fixed items. With 3 fixed items, choosing 4 gives mode 1. The
    // delete entry sits at mode -1 in simple XY mode and at -2 otherwise.
    const int mode = chosen - list->getFixedItemCount();
    if (mode == (isSimpleXYParamMode ? -1 : -2)) {
      if (auto err = deletePoint(index, false, -1)) return QEN_ERR(std::move(err), getFullName(), "");
      // Stops after the first deletion, so one result deletes at most one point.
      break;
    }
    CUIParam* filterMode = layers[index.layer].paramFilterMode;
    // Other fixed entries, and layers without a filter-mode parameter, change nothing.
    if (mode < 0 || !filterMode) continue;
    // Each point's filter-mode change is its own undo record: register, set, submit.
    undo.registerParamChange(filterMode);
    filterMode->setRealValue(index.point, CSubDouble(double(mode)), -1);
    undo.submit(CString());
  }
  return {};
}

// --- reset, group copy, stepping ----------------------------------------------------------------------------

CErrorCode C::onReset(CEventParams& params) {
  CAudioInterfaceClient* client = interfaceClient.get();
  // Without an interface client nothing is reset.
  if (!client) return {};
  const CString& title = getTextParam(params, "title");
  CString name;
  // Without a title the record is named "Control surface reset". Otherwise the name is the title
  // followed by the group's name in brackets and "reset"; "group" defaults to 0.
  if (title.isEmpty()) {
    name = CString("Control surface reset");
  } else {
    name = title;
    name += " (";
    name += client->getGroupName(getIntParam(params, "group", 0));
    name += ") reset";
  }
  const int undoId = client->createUndoData(name, false, -1);
  // An id of -1 sets `isOwnUndo`. Each reset receives both the flag and the id, and
  // `submitUndoData` closes the id after every layer is done.
  const bool isOwnUndo = undoId == -1;
  for (int l = 0; l < layers.getItemCount(); ++l) {
    const CCSLayerStruct& layer = layers[l];
    if (layer.isInactive) continue;
    // The freeform flag resets element 0. The value parameters below reset with element -1.
    // Inactive layers and null parameters are skipped.
    if (layer.paramFreeformDrawing) layer.paramFreeformDrawing->reset(0, isOwnUndo, false, -1, undoId);
    for (CUIParam* param : {layer.paramXY, layer.paramX, layer.paramY, layer.paramBW, layer.paramDyn, layer.paramFilterMode,
                            layer.paramPrevFilterMode, layer.paramCount})
      if (param) param->reset(-1, isOwnUndo, false, -1, undoId);
  }
  client->submitUndoData(undoId, CString());
  return {};
}

CErrorCode C::onCopyGroup(CEventParams& params) {
  // "text" carries a 1-based group number: "2" gives group 1, and a missing value gives -1.
  const int group = getIntParam(params, "text", 0) - 1;
  for (int l = 0; l < layers.getItemCount(); ++l) {
    const CCSLayerStruct& layer = layers[l];
    if (!layer.isEditable || layer.isInactive) continue;
    for (CUIParam* param : {layer.paramCount, layer.paramXY, layer.paramX, layer.paramY, layer.paramBW, layer.paramDyn,
                            layer.paramFilterMode, layer.paramPrevFilterMode}) {
      if (!param) continue;
      param->copyToGroup(group);
      // Only the first non-null parameter in this order is copied, so each editable, active layer
      // calls `copyToGroup` at most once.
      break;
    }
  }
  return {};
}

CErrorCode C::onSelNext() {
  // Stepping does nothing in simple XY mode. +1 steps forward and -1 steps back.
  if (isSimpleXYParamMode) return {};
  if (auto err = selection->selectNextActivePoint(+1)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::onSelPrev() {
  if (isSimpleXYParamMode) return {};
  if (auto err = selection->selectNextActivePoint(-1)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

}  // namespace qen
