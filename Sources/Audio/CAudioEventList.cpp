// Event lists: appending, merging into pending events and releasing.
#include "Audio/CAudioEventList.h"

#include "Audio/CAudioParamStorage.h"

namespace qen {

CAudioEvent* CAudioEventList::addEvent(CAudioParam* param, const CAudioParamChangeData& change) {
  auto* event = new CAudioEvent(param, change);
  if (!event) return nullptr;
  // An event that is not valid gets no entry, and any event left without an entry is released
  // here, so a failure leaves nothing behind.
  CAudioEventListItem* item = event->isValid() ? items.allocateItem() : nullptr;
  if (!item) {
    event->release();
    return nullptr;
  }
  item->event = event;
  return event;
}

// The whole list is walked so the candidate is the latest event of param in the change's group; a
// layout change of param after it resets the candidate. For example, with A(group 2), layout,
// B(group 2), the change merges into B; with A, layout, it is not merged.
bool CAudioEventList::combineEvent(CAudioParam* param, const CAudioParamChangeData& change) {
  if (change.group == CAudioParamStorage::NewLayoutGroup) return false;
  CAudioEvent* candidate = nullptr;
  for (CAudioEventListItem* item = items.getHead(); item; item = item->next) {
    CAudioEvent* event = item->event;
    if (event->param != param) continue;
    if (event->change.group == CAudioParamStorage::NewLayoutGroup)
      candidate = nullptr;
    else if (event->change.group == change.group)
      candidate = event;
  }
  return candidate && candidate->combine(change);
}

void CAudioEventList::appendEvent(CAudioEvent* event) noexcept {  // audio thread
  // The reference is taken only once an entry exists, so a full pool leaves the event's count
  // untouched.
  CAudioEventListItem* item = items.allocateItem();
  if (!item) return;
  item->event = event;
  event->addRef();
}

bool CAudioEventList::adoptEvent(CAudioEvent* event) noexcept {  // audio thread
  CAudioEventListItem* item = items.allocateItem();
  if (!item) return false;
  item->event = event;
  return true;
}

void CAudioEventList::clear() noexcept {  // audio thread
  // Every reference is released before the entries are cleared; the entries are then reused.
  for (CAudioEventListItem* item = items.getHead(); item; item = item->next) item->event->release();
  items.clear();
}

int CAudioEventList::getEventCount() const noexcept {
  int n = 0;
  for (CAudioEventListItem* item = items.getHead(); item; item = item->next) ++n;
  return n;
}

}  // namespace qen
