/*
 * Starts and stops a sweep on the surface it is given. setControlSurface reads the surface's
 * temporary-point attributes once. startSweepingMode works out which audio groups take part and
 * inserts one temporary point for each through the surface, and stopSweepingMode deletes them
 * again by group. pointsByGroup is the shared state: while it is not empty, a sweep counts as
 * running. In simple XY mode the current layer is swapped for the temporary one until the sweep
 * ends and is kept in savedLayer; the unit captions are saved and replaced in the same way.
 */
#include "UI/Controls/CControlSurfaceSweep.h"

#include "UI/CUIParam.h"
#include "UI/CValueList.h"
#include "UI/Controls/CControlSurfaceBase.h"

namespace qen {

CErrorCode CControlSurfaceSweep::setControlSurface(CControlSurfaceBase* owner) {
  surface = owner;
  // A missing attribute or a value without a number gives 0, not -1, so the group list is bound
  // unless the attribute reads -1.
  tempFilterMode = owner->getStringAttribute("temp-point-filter-mode").getInt(0);
  if (tempFilterMode != -1) groupList.bindByAttr(owner, CString("temp-point-audio-groups"), CString(), nullptr);
  const int layer = owner->getLayerByName(owner->getStringAttribute("temp-point-layer-name"));
  if (layer >= 0) tempLayer = layer;
  return {};
}

bool CControlSurfaceSweep::isSweepPoint(const CCSPointIndex& index) const {
  // A linear scan over the values, because the map is keyed by group, not by point.
  for (auto it = pointsByGroup.begin(); it != pointsByGroup.end(); ++it)
    if (it.value() == index) return true;
  return false;
}

// --- starting and stopping ---------------------------------------------------------------------------------

void CControlSurfaceSweep::updateAudioGroups() {
  groups.clear();
  if (CValueList* list = groupList.get()) {
    const CStructArray<CString, 32>& values = list->getValues(true);
    for (int i = 0; i < values.getItemCount(); ++i) {
      const int colon = values[i].rfindChar(':');
      if (colon < 0) continue;
      bool ok = false;
      // The number after the last colon, trimmed; a value "x:3" gives group index 2.
      const int number = values[i].substr(colon + 1).trim().getInt(0, &ok);
      // Groups are counted from 1 here; anything else would name "the current group" (-1).
      if (!ok || number < 1) continue;
      groups.addUnique(number - 1);
    }
  }
  if (surface->isLayerIndex(surface->currentLayer)) {
    // The current layer's group is added last; addUnique keeps it once when the list already named
    // it.
    if (CUIParam* count = surface->layers[surface->currentLayer].paramCount) groups.addUnique(count->getCurrentGroup());
  }
}

CErrorCode CControlSurfaceSweep::startSweepingMode(double x, double y) {
  if (surface->isSimpleXYParamMode) {
    savedLayer = surface->currentLayer;
    surface->currentLayer = tempLayer;
  }
  pointsByGroup.clear();
  tempPoint = CCSPointIndex();
  updateAudioGroups();
  const int layer = surface->currentLayer;
  const int own = surface->getAudioGroup(layer);
  for (int i = 0; i < groups.getItemCount(); ++i) {
    // The surface's own group is skipped here and inserted after the loop, so its point is the
    // last one inserted and becomes tempPoint.
    if (groups[i] == own) continue;
    if (auto err = surface->insertPointAt(layer, x, y, true, groups[i]))
      return QEN_ERR(std::move(err), surface->getFullName(), "");
    // An insert that succeeds without placing a point leaves lastInsertedPoint undefined, and that
    // group gets no entry.
    if (surface->lastInsertedPoint != surface->undefinedPoint) pointsByGroup[groups[i]] = surface->lastInsertedPoint;
  }
  // The own group takes part only when updateAudioGroups listed it.
  if (groups.find(own) >= 0) {
    if (auto err = surface->insertPointAt(layer, x, y, true, own)) return QEN_ERR(std::move(err), surface->getFullName(), "");
    if (surface->lastInsertedPoint != surface->undefinedPoint) {
      tempPoint = pointsByGroup[own] = surface->lastInsertedPoint;
      if (CControlSurfaceSelection* selection = surface->selection) {
        selection->clearSelectedPoints(true);
        selection->selectPoint(tempPoint, true);
      }
    }
  }
  if (!isRunning()) {
    // No group took a point: the release will not stop a sweep that never ran, so nothing of it
    // may stay behind (a kept temporary layer would be saved as the user's by the next sweep).
    if (surface->isSimpleXYParamMode && savedLayer >= 0) {
      surface->currentLayer = savedLayer;
      savedLayer = -1;
    }
    return {};
  }
  return setUnitCaptions(true);
}

CErrorCode CControlSurfaceSweep::stopSweepingMode() {
  for (auto it = pointsByGroup.begin(); it != pointsByGroup.end(); ++it) {
    const CCSPointIndex point = it.value();
    if (!surface->isLayerIndex(point.layer)) continue;
    CUIParam* bandwidth = surface->layers[point.layer].paramBW;
    // The bandwidth is read before deletePoint removes the point it belongs to, and is kept in
    // tempBandwidth for the next sweep's points.
    if (point == tempPoint && bandwidth) tempBandwidth = double(bandwidth->getRealValue(point.point, -1));
    if (auto err = surface->deletePoint(point, true, it.key())) return QEN_ERR(std::move(err), surface->getFullName(), "");
  }
  pointsByGroup.clear();
  tempPoint = CCSPointIndex();
  if (auto err = setUnitCaptions(false)) return QEN_ERR(std::move(err), surface->getFullName(), "");
  if (surface->isSimpleXYParamMode && savedLayer >= 0) {
    surface->currentLayer = savedLayer;
    savedLayer = -1;
  }
  return {};
}

CErrorCode CControlSurfaceSweep::setUnitCaptions(bool isSweeping) {
  cptr<CObject*> unitsX, unitsY;
  if (auto err = surface->findObjectByAttr(unitsX, CString("label-units-x"), true))
    return QEN_ERR(std::move(err), surface->getFullName(), "");
  if (auto err = surface->findObjectByAttr(unitsY, CString("label-units-y"), true))
    return QEN_ERR(std::move(err), surface->getFullName(), "");
  if (isSweeping) {
    // Titles are saved before they are overwritten; stopping puts back whatever was saved here.
    savedUnitsX = unitsX->getStringAttribute("title");
    savedUnitsY = unitsY->getStringAttribute("title");
  }
  if (auto err = unitsX->setAttribute(CString("title"), isSweeping ? CString("Hz") : savedUnitsX, true))
    return QEN_ERR(std::move(err), surface->getFullName(), "");
  if (auto err = unitsY->setAttribute(CString("title"), isSweeping ? CString("dB") : savedUnitsY, true))
    return QEN_ERR(std::move(err), surface->getFullName(), "");
  return {};
}

}  // namespace qen
