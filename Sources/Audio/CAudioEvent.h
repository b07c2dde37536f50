#pragma once
// One parameter change on its way to the audio thread: a self-contained copy of the change
// record that several event lists can hold at once.
#include <atomic>
#include <cstdint>

#include "Audio/CAudioParamChangeData.h"
#include "Audio/CAudioParamData.h"
#include "Core/CBuffer.h"
#include "Core/CMemoryBlockPoolAllocator.h"

namespace qen {

class CAudioParam;

/// A copy of one change with its own values and items, counted by the lists that hold it
/// (CAudioEventList) and destroyed when the last of them lets go. Item ids in the event name
/// items of its own itemTable. The count is atomic: right after a batch was attached to the
/// collector's pending list, lists of two threads may hold and release the same event. An
/// event is changed (combine) only while it waits in a pending list; once distributed it is
/// only read.
class CAudioEvent : public CCheckedObject {
 public:
  /// An event of param holding a copy of change (values null when its count is below 1), with
  /// one reference. Check isValid: the copy fails when memory is exhausted.
  CAudioEvent(CAudioParam* param, const CAudioParamChangeData& change) noexcept;
  /// Frees the values and items.
  ~CAudioEvent();
  CAudioEvent(const CAudioEvent&) = delete;
  CAudioEvent& operator=(const CAudioEvent&) = delete;

  /// False when the values or items could not be copied.
  bool isValid() const noexcept { return valid; }

  /// Merges a later change of the same parameter and group into this event, so that applying
  /// the event gives what applying the event and then the change would; false (nothing
  /// changed) when the layouts differ, a gap lies between the two, or memory is exhausted.
  /// The event keeps its source, group and parameter, and takes the change's stamp; a change
  /// stamped before the event is not merged.
  bool combine(const CAudioParamChangeData& change) noexcept;

  /// One more list holds the event.
  void addRef() noexcept { refCount.fetch_add(1, std::memory_order_relaxed); }
  /// A list lets go; the last one destroys the event. // audio thread
  void release() noexcept {
    // The only holder: no other list holds a reference it could count up or down meanwhile,
    // so the event goes without a shared counter step.
    if (refCount.load(std::memory_order_acquire) == 1 || refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
      delete this;
  }
  /// Number of events made while counting was on and not yet destroyed (tests prove with it
  /// that each event is destroyed exactly once).
  static std::int64_t getLiveCount() noexcept { return liveCount.load(std::memory_order_relaxed); }
  /// Turns the live count on or off for events made from now on; off at start, so that an
  /// event costs no shared counter steps on the audio thread unless a test asks for them.
  static void setLiveCounting(bool on) noexcept { liveCounting.store(on, std::memory_order_relaxed); }
  /// Number of list entries that point to the event.
  std::int32_t getRefCount() const noexcept { return refCount.load(std::memory_order_relaxed); }

  /// The parameter the change belongs to (not owned).
  CAudioParam* const param;
  /// The change; values point into valueBuffer and data to itemTable.
  CAudioParamChangeData change;

 private:
  // combine of the values, whatever the stamps.
  bool mergeValues(const CAudioParamChangeData& later) noexcept;
  // Copies count elements of values into dest (item ids through this event's table).
  void copyValues(double* dest, const double* values, const CAudioParamData* table, int count) noexcept;
  // Removes the items named by elements [from, to) of the event.
  void removeItems(int from, int to) noexcept;
  // Makes values a run of count x esize doubles holding source's elements (items copied);
  // false when memory is exhausted, and the event is then unchanged.
  bool replaceValues(const CAudioParamChangeData& source, int count) noexcept;
  // Points change.values at the buffer, or null for no elements.
  void updatePointers() noexcept;

  CBuffer<double, 64> valueBuffer;
  CAudioParamData itemTable;
  std::atomic<std::int32_t> refCount{1};
  bool valid = true;
  // Whether this event was counted in liveCount when it was made.
  const bool counted;

  static std::atomic<std::int64_t> liveCount;
  static std::atomic<bool> liveCounting;
};

}  // namespace qen
