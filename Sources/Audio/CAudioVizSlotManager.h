#pragma once
// The 48 process-wide export slots through which one plug-in instance's interface shows another
// instance's visualisation data, with the slots' names.
#include <cstdint>

#include "Audio/CAudioVizSlot.h"
#include "Core/CErrorCode.h"
#include "Core/CMap.h"
#include "Core/COutputStream.h"
#include "Core/CString.h"
#include "Core/CSyncObject.h"

namespace qen {

/// The slots, their names and who wrote each name. Made once per process by the first
/// collector that needs it and kept until the executable is unloaded. Thread-safe: the mutex
/// guards the names, each slot guards itself. Slot numbers outside 0 to 47 are ignored.
class CAudioVizSlotManager : public CCheckedObject {
 public:
  /// Number of slots.
  static constexpr int SlotCount = 48;

  /// 48 free, unnamed slots; names version 0; no instance id given yet.
  CAudioVizSlotManager() noexcept;
  CAudioVizSlotManager(const CAudioVizSlotManager&) = delete;
  CAudioVizSlotManager& operator=(const CAudioVizSlotManager&) = delete;

  /// True for a slot number the manager has.
  static bool isSlotNumber(int slot) noexcept { return slot >= 0 && slot < SlotCount; }

  /// A new instance id: 1 for the first collector, then 2, ...; never reused. The caller holds
  /// CAudioVizCollector::GlobalVizSlotManagerSync.
  int takeInstanceId() noexcept { return ++instanceCounter; }

  /// Takes a slot for the collector with that instance id; null when another collector holds it
  /// (or there is no such slot).
  CAudioVizSlot* acquireExportSlot(int slot, int instanceId);
  /// The slot of that number, or null.
  CAudioVizSlot* getSlot(int slot) noexcept { return isSlotNumber(slot) ? &slots[slot] : nullptr; }

  /// One subscription to a name in a slot more; cancels a pending detachment of it.
  void attachViz(int slot, const CString& name);
  /// One subscription to a name in a slot less; cancels a pending attachment of it.
  void detachViz(int slot, const CString& name);

  /// Sets one slot's name; the owner becomes ownerId in every case. True when the name changed
  /// (the names version then moves on).
  bool changeSlotName(int slot, const CString& name, int ownerId);
  /// Sets all names of one owner: its slots missing from names lose their names, the slots in
  /// names take their names and become its own (also from another owner). True when anything
  /// changed (the names version then moves on once).
  bool updateSlotNames(const CMap<int, CString>& names, int ownerId);
  /// Counts every change of a name.
  int getNamesVersion();
  /// The name of a slot ("" for unnamed or no such slot).
  CString getSlotName(int slot);
  /// Instance id of the collector that last wrote a slot's name, -1 for none.
  int getSlotNameOwner(int slot);

  /// Writes the body of "export-slot-names": the number of named slots, then for each of them
  /// in ascending order its number and its name. The first write error is returned.
  CErrorCode requestExportSlotNames(COutputStream& stream);

 private:
  CSyncObject sync;
  std::int32_t namesVersion = 0;
  CString names[SlotCount];
  std::int32_t nameOwners[SlotCount];
  CAudioVizSlot slots[SlotCount];
  std::int32_t instanceCounter = 0;
};

}  // namespace qen
