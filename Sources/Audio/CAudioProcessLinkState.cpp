// Run-time link states of container processes.
#include "Audio/CAudioProcessLinkState.h"

#include "Core/CNumeric.h"

namespace qen {

bool CAudioProcessLinkState::update(const CAudioParamChangeData& change) noexcept {  // audio thread
  storage.setElements(change);
  const int group = storage.getInfo().isSingleGroup ? 0 : groupIndex;
  const double v = storage.getElementValue(group, 0, double(NoValue));
  const std::int32_t rounded = roundSaturated<std::int32_t>(v);
  if (rounded == value) return false;
  value = rounded;
  return true;
}

}  // namespace qen
