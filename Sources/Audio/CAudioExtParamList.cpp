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

void CAudioExtParamList::applyHandedOffValues() {  // audio thread
  for (int i = 0; i < entries.getItemCount(); ++i) entries[i]->applyHandedOffValue();
}

}  // namespace qen
