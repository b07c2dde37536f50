// The bypass/group-solo filter.
#include "Audio/CAudioParamFilterBypassGroupSolo.h"

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamChangeData.h"
#include "Audio/CAudioParamStorage.h"
#include "Core/CBuffer.h"

namespace qen {

bool CAudioParamFilterBypassGroupSolo::isGroupSoloed(const CAudioParamStorage& solo, int g) noexcept {
  return solo.getIsDefined() && g >= 0 && g < solo.getGroupCount() && solo.getElementCount(g) > 0 &&
         solo.getGroupValues(g)[0] >= SoloOn;
}

bool CAudioParamFilterBypassGroupSolo::isAnyGroupSoloed(const CAudioParamStorage& solo) noexcept {
  // Stops at the first soloed group; an undefined solo gives false for every group, so it reads as
  // nothing soloed.
  for (int g = 0; g < solo.getGroupCount(); ++g)
    if (isGroupSoloed(solo, g)) return true;
  return false;
}

void CAudioParamFilterBypassGroupSolo::onChange(CAudioParamAcquirer* sources, CAudioParamAcquirer* destinations,
                                                const CAudioParamChangeData& change, const CAudioParamDist& dist) {
  // The switch is 1.0 while no group is soloed and 0.0 while any is, read from the source's whole
  // current state rather than from the change.
  const double noSolo = isAnyGroupSoloed(*sources[0].values) ? 0.0 : 1.0;
  const CAudioParamStorageInfo& layout = destinationLayout(destinations[0]);
  // A switch has one position; any further position of a wider layout is written as 0.
  CBuffer<double, 64> wide;
  const double* values = &noSolo;
  // For a destination layout with esize 3, values becomes {noSolo, 0, 0}; a failed allocation
  // returns without writing, so the destination keeps its previous switch.
  if (layout.esize > 1) {
    if (!wide.allocinit(layout.esize)) return;
    for (int p = 0; p < layout.esize; ++p) wide.getData()[p] = p == 0 ? noSolo : 0.0;
    values = wide.getData();
  }
  CAudioParamChangeData derived;
  derived.group = 0;
  derived.first = 0;
  derived.count = 1;
  // Writing element 0 of group 0 with truncation leaves exactly that one element in the
  // destination.
  derived.isTruncating = true;
  derived.source = change.source;
  derived.storageInfo = layout;
  derived.values = values;
  derived.data = nullptr;
  // Written through the destination acquirer's sync, so the write joins the lock scope already
  // taken for this change.
  destinations[0].param->setElements(derived, &destinations[0].sync, dist);
}

}  // namespace qen
