// The list of host-automation parameters.
#include "Audio/CAudioExtParamList.h"

#include "Audio/CAudioExtParam.h"

namespace qen {

CObject* CAudioExtParamList::create() { return new CAudioExtParamList; }

CErrorCode CAudioExtParamList::performAddChild(CObject* child) {
  if (auto* entry = dynamic_cast<CAudioExtParam*>(child)) entries.add(entry);
  return {};
}

void CAudioExtParamList::removeChild(CObject* child) {
  // Compared as objects: a child on its way out is not asked for its type.
  for (int i = 0; i < entries.getItemCount(); ++i) {
    if (static_cast<CObject*>(entries[i]) == child) {
      entries.erase(i);
      break;
    }
  }
  CObject::removeChild(child);
}

bool CAudioExtParamList::applyHandedOffValues() {  // audio thread
  bool none = true;
  for (int i = 0; i < entries.getItemCount(); ++i) none = entries[i]->applyHandedOffValue() && none;
  return none;
}

void CAudioExtParamList::settleHandedOffValues() {
  for (int i = 0; i < entries.getItemCount(); ++i) entries[i]->settleHandedOffValue();
}

}  // namespace qen
