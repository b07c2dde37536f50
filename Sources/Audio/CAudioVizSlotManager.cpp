// The export slots and their names.
#include "Audio/CAudioVizSlotManager.h"

namespace qen {

CAudioVizSlotManager::CAudioVizSlotManager() noexcept {
  // -1 marks a slot name that no instance has written yet.
  for (std::int32_t& owner : nameOwners) owner = -1;
}

CAudioVizSlot* CAudioVizSlotManager::acquireExportSlot(int slot, int instanceId) {
  CAudioVizSlot* const found = getSlot(slot);
  // The result is null both for a number outside 0 to 47 and for a slot that another collector
  // holds.
  return found && found->acquire(instanceId) ? found : nullptr;
}

void CAudioVizSlotManager::attachViz(int slot, const CString& name) {
  if (CAudioVizSlot* const found = getSlot(slot)) found->changeListener(name, 1);
}

void CAudioVizSlotManager::detachViz(int slot, const CString& name) {
  if (CAudioVizSlot* const found = getSlot(slot)) found->changeListener(name, -1);
}

bool CAudioVizSlotManager::changeSlotName(int slot, const CString& name, int ownerId) {
  if (!isSlotNumber(slot)) return false;
  CSyncKeeper lock(sync);
  // The owner is set before the comparison, so writing the same name still claims the slot but
  // leaves the version unchanged.
  nameOwners[slot] = ownerId;
  if (names[slot] == name) return false;
  names[slot] = name;
  ++namesVersion;
  return true;
}

bool CAudioVizSlotManager::updateSlotNames(const CMap<int, CString>& ownNames, int ownerId) {
  CSyncKeeper lock(sync);
  int changes = 0;
  for (int slot = 0; slot < SlotCount; ++slot) {
    // Pass one clears this owner's slots that are missing from ownNames. For example, if owner 5
    // had slots 2 and 7 and ownNames is {7: "A"}, slot 2 is cleared.
    if (nameOwners[slot] != ownerId || ownNames.findNode(slot)) continue;
    nameOwners[slot] = -1;
    names[slot] = "";
    ++changes;
  }
  for (auto it = ownNames.begin(); it != ownNames.end(); ++it) {
    const int slot = it.key();
    if (!isSlotNumber(slot)) continue;
    // A slot already owned with the same name is no change. Each real change counts, but the
    // version moves on only once for the whole call.
    if (nameOwners[slot] == ownerId && names[slot] == it.value()) continue;
    nameOwners[slot] = ownerId;
    names[slot] = it.value();
    ++changes;
  }
  if (changes == 0) return false;
  ++namesVersion;
  return true;
}

int CAudioVizSlotManager::getNamesVersion() {
  CSyncKeeper lock(sync);
  return namesVersion;
}

CString CAudioVizSlotManager::getSlotName(int slot) {
  if (!isSlotNumber(slot)) return CString();
  CSyncKeeper lock(sync);
  return names[slot];
}

int CAudioVizSlotManager::getSlotNameOwner(int slot) {
  if (!isSlotNumber(slot)) return -1;
  CSyncKeeper lock(sync);
  return nameOwners[slot];
}

CErrorCode CAudioVizSlotManager::requestExportSlotNames(COutputStream& stream) {
  CSyncKeeper lock(sync);
  int named = 0;
  // The count comes first, and it is taken under the same lock as the pairs, so it always matches
  // the number of pairs written.
  for (const CString& name : names)
    if (!name.isEmpty()) ++named;
  if (auto err = stream.writeDWord32LE(named)) return QEN_ERR(std::move(err), getFullName(), "");
  for (int slot = 0; slot < SlotCount; ++slot) {
    if (names[slot].isEmpty()) continue;
    CErrorCode err;
    // The || stops at the first failed write, leaving that error in err.
    if ((err = stream.writeDWord32LE(slot)) || (err = stream.writeString(names[slot])))
      return QEN_ERR(std::move(err), getFullName(), "");
  }
  return {};
}

}  // namespace qen
