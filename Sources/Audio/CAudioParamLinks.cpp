// The parameter's links to the rest of the system: subscriptions of processes, attached
// filters, the registries that hold it and the preset-name mark.
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamFilter.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioParamSubscriber.h"

namespace qen {

// Takes a subscriber from the collector's pool and appends it to this parameter's doubly linked
// list under the subscriber lock. It then queues the audio-side values it selects and the events
// not yet merged. Returns null without a collector or when the pool gives none.
CAudioParamSubscriber* CAudioParam::registerSubscriber(CAudioEventList* eventList, CAudioParamStorage* storage,
                                                       bool* changed, int groupFilter, int elementFilter) {
  if (!collector) return nullptr;
  CSyncKeeper keeper(collector->subscriberSync);
  CAudioParamSubscriber* subscriber = collector->subscriberPool.take();
  if (!subscriber) return nullptr;
  *subscriber = CAudioParamSubscriber{this, eventList, storage, changed, groupFilter, elementFilter, lastSubscriber,
                                      nullptr, nullptr};
  if (lastSubscriber)
    lastSubscriber->next = subscriber;
  else
    firstSubscriber = subscriber;
  lastSubscriber = subscriber;

  // Only defined values are sent. The storage first gets the layout and default elements, so the
  // queued groups can be read against them.
  if (audioValues.getIsDefined()) {
    const CAudioParamStorageInfo& layout = audioValues.getInfo();
    if (storage) {
      storage->setInfo(layout);
      storage->setDefElements(audioValues.getDefElements(), audioValues.getDefElementCount() * layout.esize,
                              &audioValues.getData());
    }
    if (groupFilter != -1) {
      // A single-group layout maps any filter to group 0, so a filter of 3 queues group 0. A group
      // outside the value range queues nothing.
      const int g = layout.isSingleGroup ? 0 : groupFilter;
      if (g >= 0 && g < audioValues.getGroupCount()) queueAudioGroup(*subscriber, g, elementFilter);
    } else {
      for (int g = 0; g < audioValues.getGroupCount(); ++g) queueAudioGroup(*subscriber, g, elementFilter);
    }
  }
  // Events of the current cycle are not in the audio-side values yet.
  for (CAudioEventListItem* item = events.getHead(); item; item = item->next) {
    // These events are appended after the snapshot, so the subscriber applies them on top of the
    // values it just got.
    if (!subscriber->matches(item->event->change)) continue;
    eventList->appendEvent(item->event);
    *changed = true;
  }
  return subscriber;
}

// Queues group g as one truncating change from element 0. With elementFilter 2 on a group of 5
// elements, most is 3 and count becomes 3. A single-element layout caps count at 1.
void CAudioParam::queueAudioGroup(CAudioParamSubscriber& subscriber, int g, int elementFilter) {
  const CAudioParamStorageInfo& layout = audioValues.getInfo();
  int count = audioValues.getElementCount(g);
  if (elementFilter != -1) {
    const int most = layout.isSingleElement ? 1 : elementFilter + 1;
    if (count > most) count = most;
  }
  CAudioParamChangeData change;
  change.group = g;
  change.first = 0;
  change.count = count;
  change.isTruncating = true;
  change.source = this;
  change.storageInfo = layout;
  // An empty group sends null values, and truncation still clears the subscriber's copy.
  change.values = count > 0 ? audioValues.getGroupValues(g) : nullptr;
  change.data = &audioValues.getData();
  subscriber.eventList->addEvent(this, change);
  *subscriber.changedFlag = true;
}

// Null or a parameter without a collector is ignored. The head and tail are repaired when the
// subscriber is at either end before it goes back to the pool.
void CAudioParam::unregisterSubscriber(CAudioParamSubscriber* subscriber) {
  if (!subscriber || !collector) return;
  CSyncKeeper keeper(collector->subscriberSync);
  if (subscriber->previous)
    subscriber->previous->next = subscriber->next;
  else
    firstSubscriber = subscriber->next;
  if (subscriber->next)
    subscriber->next->previous = subscriber->previous;
  else
    lastSubscriber = subscriber->previous;
  collector->subscriberPool.give(subscriber);
}

// How many leading elements of group g the subscribers read: -1 means all, and 0 means nobody.
// Filters 1 and 4 give 5. A single-element layout answers 1 as soon as any subscriber reads the
// group.
int CAudioParam::getReadElementCount(int g, const CAudioParamStorageInfo& layout) const {
  if (!collector) return 0;
  CSyncKeeper keeper(collector->subscriberSync);
  int count = 0;
  for (const CAudioParamSubscriber* subscriber = firstSubscriber; subscriber; subscriber = subscriber->next) {
    // Every subscription of a single-group layout reads group 0.
    const bool reads = layout.isSingleGroup ? g == 0 : subscriber->groupFilter == -1 || subscriber->groupFilter == g;
    if (!reads) continue;
    if (layout.isSingleElement) return 1;
    if (subscriber->elementFilter == -1) return -1;
    // Keeps the highest filter plus one across readers.
    if (subscriber->elementFilter >= count) count = subscriber->elementFilter + 1;
  }
  return count;
}

// The filter is always added. With a description, it then gets the current state replayed: first
// the default elements as a NewLayoutGroup change, then each group, all truncating from element 0.
void CAudioParam::attachParamFilter(CAudioParamFilter* filter, CAudioParamSync& sync) {
  filters.add(filter);
  if (!info) return;
  // The replay carries the values' own table, whose ids the records hold.
  const CAudioParamDist dist(nullptr, nullptr, true);
  CAudioParamChangeData change;
  change.group = CAudioParamStorage::NewLayoutGroup;
  change.first = 0;
  change.count = values.getDefElementCount();
  change.isTruncating = true;
  change.source = this;
  change.storageInfo = info->storageInfo;
  change.values = change.count > 0 ? values.getDefElements() : nullptr;
  change.data = &values.getData();
  filter->filterChange(sync, change, dist);
  // The same change object is reused, so only group, count and values differ between replays.
  for (int g = 0; g < values.getGroupCount(); ++g) {
    change.group = g;
    change.count = values.getElementCount(g);
    change.values = values.getGroupValues(g);
    filter->filterChange(sync, change, dist);
  }
}

void CAudioParam::detachParamFilter(CAudioParamFilter* filter, CAudioParamSync&) {
  // Only the first match is erased; a filter not found is ignored.
  const int index = filters.find(cptr<CAudioParamFilter*>(filter));
  if (index >= 0) filters.erase(index);
}

// For each registry that stores the parameter held by sync, without the persistent rule, sets
// element 0 of group of its string preset-name parameter to UserPresetName. It does this under the
// registry-list lock.
void CAudioParam::touchPresetName(CAudioParamSync& sync, int group, CAudioParamUndoData* undo) {
  CSyncKeeper keeper(registryMutex);
  for (int i = 0; i < registries.getItemCount(); ++i) {
    CAudioParamRegistry* registry = registries[i];
    CAudioParam* nameParam = registry->getPresetNameParam();
    if (!nameParam || !registry->isParamStorable(sync, false)) continue;
    CAudioParamSync nameSync(nameParam, nullptr);
    const CAudioParamInfo* nameInfo = nameParam->info;
    if (!nameInfo || nameInfo->storageInfo.dtype != CAudioParamStorageInfo::String) continue;
    // Already marked: skipping avoids a needless change and undo record.
    if (nameParam->getStringElement(group, 0, nameSync) == UserPresetName) continue;
    CAudioParamData table;
    // The name goes in a fresh table, and the element refers to it by the returned id.
    const int id = table.addString(CString(UserPresetName));
    nameParam->setItemElement(group, 0, id, table, this, &nameSync, CAudioParamDist(undo, nullptr, false));
  }
}

void CAudioParam::addRegistry(CAudioParamRegistry* registry) {
  CSyncKeeper keeper(registryMutex);
  // A registry already listed is not added twice.
  if (registries.find(registry) < 0) registries.add(registry);
}

void CAudioParam::removeRegistry(CAudioParamRegistry* registry) {
  CSyncKeeper keeper(registryMutex);
  registries.remove(registry);
}

}  // namespace qen
