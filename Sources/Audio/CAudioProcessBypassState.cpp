// Run-time bypass states of container processes.
#include "Audio/CAudioProcessBypassState.h"

#include "Audio/CAudioProcessBypassStateDef.h"
#include "Core/CNumeric.h"

namespace qen {

namespace {

// How far a parameter may lie from the compared value and still count as equal.
constexpr double ValueTolerance = 0.1;

}  // namespace

void CAudioProcessBypassState::update(const CAudioParamChangeData& change, bool isAnd) noexcept {  // audio thread
  (isAnd ? andStorage : storage).setElements(change);
}

double CAudioProcessBypassState::valueOf(const CAudioParamStorage& copy, int element) const noexcept {
  const CAudioParamStorageInfo& layout = copy.getInfo();
  return copy.getElementValue(layout.isSingleGroup ? 0 : groupIndex, layout.isSingleElement ? 0 : element, 0.0);
}

bool CAudioProcessBypassState::isEnabled(int element) const noexcept {  // audio thread
  const double v = valueOf(storage, element);
  bool result;
  if (def->getAndParamName().isEmpty()) {
    result = def->getRange().isSet ? def->isInRange(v) : isEqual(v, def->getValue(), ValueTolerance);
  } else {
    const double w = valueOf(andStorage, element);
    if (def->getRange().isSet && def->getAndRange().isSet)
      result = def->isInRange2(v, w);
    else
      result = isEqual(v, def->getValue(), ValueTolerance) && isEqual(w, def->getAndValue(), ValueTolerance);
  }
  return def->getIsInverted() ? !result : result;
}

}  // namespace qen
