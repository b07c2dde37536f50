// An export slot: holder, published records and subscriptions.
#include "Audio/CAudioVizSlot.h"

namespace qen {

// ---- CExportData ----

bool CAudioVizSlot::CExportData::hasReader(int readerId) const noexcept {
  // Linear scan over the first readCount entries only; slots of the buffer beyond readCount hold
  // nothing that counts.
  for (int i = 0; i < readCount; ++i)
    if (readers[i] == readerId) return true;
  return false;
}

bool CAudioVizSlot::CExportData::addReader(int readerId) noexcept {
  // A full buffer grows to 2n + 1 entries, so 3 becomes 7 and 7 becomes 15.
  if (readCount == readers.getCapacity()) {
    // A refused growth keeps the readers known so far; this one is just not counted.
    if (!readers.increaseCapacity(2 * readCount + 1)) return false;
  }
  // The post-increment writes at the old count, then counts the new reader.
  readers[readCount++] = readerId;
  return true;
}

// ---- CList ----

void CAudioVizSlot::CList::append(CExportData* entry) noexcept {
  // An empty list has newest null, so the first entry becomes oldest as well as newest.
  entry->previous = newest;
  entry->next = nullptr;
  if (newest)
    newest->next = entry;
  else
    oldest = entry;
  newest = entry;
}

// Each neighbour is relinked, or the list end is moved when there is none; deleting the entry also
// deletes the record its keeper owns.
void CAudioVizSlot::CList::remove(CExportData* entry) noexcept {
  (entry->previous ? entry->previous->next : oldest) = entry->next;
  (entry->next ? entry->next->previous : newest) = entry->previous;
  delete entry;
}

void CAudioVizSlot::CList::clear() noexcept {
  // The next link is read before the delete, because the entry cannot be touched afterwards.
  for (CExportData* entry = oldest; entry;) {
    CExportData* const next = entry->next;
    delete entry;
    entry = next;
  }
  // The ends are reset so the list stays usable after clearing.
  oldest = newest = nullptr;
}

// ---- CAudioVizSlot ----

bool CAudioVizSlot::acquire(int instanceId) {
  CSyncKeeper lock(dataSync);
  // The test and the set happen under one lock, so two collectors can never both take a free slot.
  if (!isFree) return false;
  isFree = false;
  ownerId = instanceId;
  return true;
}

void CAudioVizSlot::release() {
  // The map is detached under the lock but deleted only when this keeper goes out of scope, after
  // the lock is released; deleting it deletes every list and entry.
  CPtrKeeper<CMap<CString, CList>*> dropped;
  {
    CSyncKeeper lock(dataSync);
    isFree = true;
    ownerId = -1;
    dropped = records.detach();
  }
}

int CAudioVizSlot::getOwnerId() {
  CSyncKeeper lock(dataSync);
  return ownerId;
}

void CAudioVizSlot::changeListener(const CString& name, int change) {
  CSyncKeeper lock(listenerSync);
  // The map is made on the first change; if the allocation fails, this change is lost.
  if (!pendingListenerChanges) pendingListenerChanges = new CCountMap;
  if (!pendingListenerChanges) return;
  auto* node = pendingListenerChanges->findNode(name);
  if (!node) {
    (*pendingListenerChanges)[name] = change;
  } else if (node->value == -change) {
    pendingListenerChanges->eraseNode(node);
  } else {
    node->value += change;
  }
}

void CAudioVizSlot::takeListenerChanges(CPtrKeeper<CCountMap*>& changes) {
  CSyncKeeper lock(listenerSync);
  // The whole map moves out, leaving the slot's keeper null, so the next change starts a new map.
  changes = pendingListenerChanges.detach();
}

// audio thread
void CAudioVizSlot::submitVizData(const CString& name, CAudioVizData* record, double time, int expectedReaders) {
  // Until the entry exists, owned deletes the record if the entry cannot be allocated; it lets go
  // only after the entry holds it.
  CPtrKeeper<CAudioVizData*> owned(record);
  auto* entry = new CExportData(time, owned.get(), expectedReaders);
  if (!entry) return;
  owned.detach();
  CSyncKeeper lock(dataSync);
  if (!records) records = new CMap<CString, CList>;
  // Without a map, the entry and its record are dropped.
  if (!records) {
    delete entry;
    return;
  }
  (*records)[name].append(entry);
}

// audio thread
void CAudioVizSlot::cleanup(double now) {
  CSyncKeeper lock(dataSync);
  if (!records) return;
  // With now 10.0, the limit is 9.25. Entries are removed from the oldest end only while their
  // time is below it; the first newer one stops the walk.
  const double limit = now - SlotDataTimeout;
  for (auto it = records->begin(); it != records->end(); ++it) {
    CList& list = it.value();
    while (list.oldest && list.oldest->time < limit) list.remove(list.oldest);
  }
}

void CAudioVizSlot::removeRecords(const CString& name) {
  CSyncKeeper lock(dataSync);
  // Erasing the node destroys its list, whose destructor deletes the entries.
  if (records) records->erase(name);
}

void CAudioVizSlot::clearRecords() {
  CSyncKeeper lock(dataSync);
  if (!records) return;
  // Unlike removeRecords, every name stays in the map with an empty list.
  for (auto it = records->begin(); it != records->end(); ++it) it.value().clear();
}

// With 2 expected readers and 1 recorded, the second reader gives 1 + 1 == 2, so the entry is
// removed without calling addReader.
void CAudioVizSlot::markRead(CList& list, CExportData* entry, int readerId) noexcept {
  // A reader that cannot be recorded would read the entry again: it goes as if read by all.
  if (entry->readCount + 1 == entry->expectedReaders || !entry->addReader(readerId)) list.remove(entry);
}

}  // namespace qen
