// The order of a parameter's changes on the audio side: a change that arrives after a later
// one of the same elements, by a road that kept it longer, is dropped there.
#include "Audio/CAudioParam.h"

namespace qen {

bool CAudioParam::takesLateChange(const CAudioParamChangeData& change) const noexcept {  // audio thread
  const CAudioSideMark& later = audioMark;
  // A later layout replaced every value; an earlier one is taken, as nothing later brings it.
  if (later.group == CAudioParamStorage::NewLayoutGroup) return false;
  if (change.group == CAudioParamStorage::NewLayoutGroup || change.group != later.group) return true;
  if (change.first < later.first) return true;
  // A later truncating change decided every element from its first on.
  if (later.isTruncating) return false;
  const std::int64_t end = std::int64_t(change.first) + change.count;
  const std::int64_t laterEnd = std::int64_t(later.first) + later.count;
  if (end > laterEnd) return true;
  // Its cut of the group is kept by the later change only where nothing lies beyond that one.
  return change.isTruncating && audioElementCount(change.group) > laterEnd;
}

int CAudioParam::audioElementCount(int g) const noexcept {  // audio thread
  int count = audioValues.getElementCount(g);
  for (CAudioEventListItem* item = events.getHead(); item; item = item->next) {
    const CAudioParamChangeData& change = item->event->change;
    if (change.group != g) continue;
    const int end = change.first + change.count;
    count = change.isTruncating || end > count ? end : count;
  }
  return count;
}

}  // namespace qen
