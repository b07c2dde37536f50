#include "UI/Controls/CControlSurfaceSweep.h"

#include "UI/CValueList.h"
#include "UI/Controls/CControlSurfaceBase.h"

namespace qen {

CErrorCode CControlSurfaceSweep::setControlSurface(CControlSurfaceBase* owner) {
  surface = owner;
  tempFilterMode = owner->getStringAttribute("temp-point-filter-mode").getInt(0);
  if (tempFilterMode != -1) groupList.bindByAttr(owner, CString("temp-point-audio-groups"), CString(), nullptr);
  const int layer = owner->getLayerByName(owner->getStringAttribute("temp-point-layer-name"));
  if (layer >= 0) tempLayer = layer;
  return {};
}

bool CControlSurfaceSweep::isSweepPoint(const CCSPointIndex& index) const {
  for (auto it = pointsByGroup.begin(); it != pointsByGroup.end(); ++it)
    if (it.value() == index) return true;
  return false;
}

}  // namespace qen
