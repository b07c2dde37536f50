// The bypass/group-solo filter.
#include "Audio/CAudioParamFilterBypassGroupSolo.h"

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamChangeData.h"
#include "Audio/CAudioParamStorage.h"
#include "Core/CBuffer.h"

namespace qen {

void CAudioParamFilterBypassGroupSolo::onChange(CAudioParamAcquirer* sources, CAudioParamAcquirer* destinations,
                                                const CAudioParamChangeData& change, const CAudioParamDist& dist) {
  constexpr double SoloOn = 0.5;
  double noSolo = 1.0;
  const CAudioParamStorage& solo = *sources[0].values;
  if (solo.getIsDefined()) {
    for (int g = 0; g < solo.getGroupCount(); ++g) {
      if (solo.getElementCount(g) > 0 && solo.getGroupValues(g)[0] >= SoloOn) {
        noSolo = 0.0;
        break;
      }
    }
  }
  const CAudioParamStorageInfo& layout = destinationLayout(destinations[0]);
  // A switch has one position; any further position of a wider layout is written as 0.
  CBuffer<double, 64> wide;
  const double* values = &noSolo;
  if (layout.esize > 1) {
    if (!wide.allocinit(layout.esize)) return;
    for (int p = 0; p < layout.esize; ++p) wide.getData()[p] = p == 0 ? noSolo : 0.0;
    values = wide.getData();
  }
  CAudioParamChangeData derived;
  derived.group = 0;
  derived.first = 0;
  derived.count = 1;
  derived.isTruncating = true;
  derived.source = change.source;
  derived.storageInfo = layout;
  derived.values = values;
  derived.data = nullptr;
  destinations[0].param->setElements(derived, &destinations[0].sync, dist);
}

}  // namespace qen
