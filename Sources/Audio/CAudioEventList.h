#pragma once
// An ordered list of references to parameter change events.
#include "Audio/CAudioEvent.h"
#include "Core/CBuffer.h"
#include "Core/CLinkedListTail.h"
#include "Core/CMemoryBlockPoolAllocator.h"

namespace qen {

/// One entry of an event list.
struct CAudioEventListItem {
  CAudioEvent* event;
  CAudioEventListItem* next;
};

/// Events in order of appending, each entry holding one reference. Entries come from the
/// list's own pool of blocks (1, 2, 4 ... entries), kept when the list is cleared, so a list
/// that has been used appends without allocating until it needs more entries than ever before.
/// Used by one thread at a time.
class CAudioEventList : public CCheckedObject {
 public:
  CAudioEventList() noexcept = default;
  /// Releases every reference, then frees the entry pool.
  ~CAudioEventList() { clear(); }
  CAudioEventList(const CAudioEventList&) = delete;
  CAudioEventList& operator=(const CAudioEventList&) = delete;

  /// Appends a new event of param holding a copy of change, whose one reference is this
  /// list's; null (nothing appended) when memory is exhausted.
  CAudioEvent* addEvent(CAudioParam* param, const CAudioParamChangeData& change);
  /// Merges change into the latest event of param and the change's group, unless a layout
  /// change (group 9999) of param lies after it or the change is one itself; true when merged.
  bool combineEvent(CAudioParam* param, const CAudioParamChangeData& change);
  /// Appends event as a further reference. // audio thread
  void appendEvent(CAudioEvent* event) noexcept;
  /// Appends event with a reference its caller hands over (one it stops counting as its own);
  /// false when no entry could be had, and the caller keeps its reference. // audio thread
  bool adoptEvent(CAudioEvent* event) noexcept;
  /// Empties the list without releasing its references: their holder took them over (see
  /// adoptEvent); the entries stay for reuse. // audio thread
  void forgetEvents() noexcept { items.clear(); }
  /// Releases every reference (the last holder destroys an event); the entries stay for reuse.
  /// // audio thread
  void clear() noexcept;

  /// Grows the entry pool, off the audio thread, until count events can be listed without
  /// allocating; false when memory is out (the entries made stay).
  bool reserve(int count) noexcept { return items.reserve(count); }
  /// The first entry (follow next until null), or null.
  CAudioEventListItem* getHead() const noexcept { return items.getHead(); }
  /// True when the list holds no event.
  bool isEmpty() const noexcept { return items.isEmpty(); }
  /// Number of events listed (walks the list).
  int getEventCount() const noexcept;

 private:
  CLinkedListTail<CAudioEventListItem, CPyramidalBuffer<CAudioEventListItem>> items;
};

}  // namespace qen
