#pragma once
// One process-wide export slot: a plug-in instance's collector holds it and publishes one
// channel group's visualisation records into it; the collectors of every instance read them
// for their own interfaces. Part of the slot manager's table (CAudioVizSlotManager).
#include <cstdint>

#include "Audio/CAudioVizData.h"
#include "Core/CBuffer.h"
#include "Core/CErrorCode.h"
#include "Core/CMap.h"
#include "Core/CMemoryBlockPoolAllocator.h"
#include "Core/CPtrKeeper.h"
#include "Core/CString.h"
#include "Core/CSyncObject.h"

namespace qen {

/// A slot: its holder, the records published into it per visualisation name, and the
/// subscriptions of readers per name. The subscriptions belong to the slot, not to its holder,
/// so a collector that acquires a slot takes over the viewers it already has.
///
/// Locks: the data mutex guards the free flag, the owner and the records; the listener mutex
/// guards the pending listener changes. The listener totals are touched only by the holder on
/// its audio thread (and, after a change of holder, by the next one).
class CAudioVizSlot {
 public:
  /// Seconds of the publisher's time position after which a record expires.
  static constexpr double SlotDataTimeout = 0.75;
  /// Visualisation name to a count of subscriptions.
  using CCountMap = CMap<CString, std::int32_t>;

  /// One published record, linked into its name's list from oldest to newest.
  class CExportData : public CCheckedObject {
   public:
    /// Takes ownership of record.
    CExportData(double time, CAudioVizData* record, int expectedReaders) noexcept
        : time(time), record(record), expectedReaders(expectedReaders) {}
    CExportData(const CExportData&) = delete;
    CExportData& operator=(const CExportData&) = delete;

    /// True when the collector of that instance id has read the entry.
    bool hasReader(int readerId) const noexcept;
    /// Records a reader; false when the allocator refused room for it.
    bool addReader(int readerId) noexcept;

    /// The publisher's time position at publication, in seconds.
    double time;
    /// The record, owned.
    CPtrKeeper<CAudioVizData*> record;
    /// Number of instance ids in readers.
    std::int32_t readCount = 0;
    /// Instance ids of the collectors that have read the entry; grows to 2n + 1 when full.
    CBuffer<int, 32> readers;
    /// Readers the publisher expected at publication; the last of them deletes the entry.
    std::int32_t expectedReaders;
    /// The next newer entry, null for the newest.
    CExportData* next = nullptr;
    /// The next older entry, null for the oldest.
    CExportData* previous = nullptr;
  };

  /// The records of one name, oldest to newest; owns its entries.
  class CList {
   public:
    CList() noexcept = default;
    ~CList() { clear(); }
    CList(const CList&) = delete;
    CList& operator=(const CList&) = delete;

    /// Appends an entry at the newest end.
    void append(CExportData* entry) noexcept;
    /// Takes an entry out of the list and deletes it.
    void remove(CExportData* entry) noexcept;
    /// Deletes every entry.
    void clear() noexcept;

    CExportData* oldest = nullptr;
    CExportData* newest = nullptr;
  };

  /// A free slot without owner, subscriptions or records.
  CAudioVizSlot() noexcept = default;
  CAudioVizSlot(const CAudioVizSlot&) = delete;
  CAudioVizSlot& operator=(const CAudioVizSlot&) = delete;

  /// For the holder's audio thread: takes the slot when it is free and returns true; false
  /// when another collector holds it.
  bool acquire(int instanceId);
  /// Frees the slot and deletes its records; the subscriptions stay.
  void release();
  /// Instance id of the holder, -1 when free.
  int getOwnerId();

  /// One subscription to a name more (change 1) or less (change -1), pending until the holder
  /// takes it; an attachment and a detachment of one name cancel.
  void changeListener(const CString& name, int change);
  /// For the holder: moves the pending listener changes into changes (null when there are none).
  void takeListenerChanges(CPtrKeeper<CCountMap*>& changes);
  /// For the holder: the subscriptions taken over so far, per name (null when none ever came);
  /// names whose total fell to 0 are removed.
  CPtrKeeper<CCountMap*>& getListenerTotals() noexcept { return listenerTotals; }

  /// For the holder: publishes a record (owned from now on) of a name at the holder's time
  /// position, to be read by expectedReaders readers.
  void submitVizData(const CString& name, CAudioVizData* record, double time, int expectedReaders);
  /// For the holder: deletes every record older than SlotDataTimeout before now; a list that
  /// becomes empty stays.
  void cleanup(double now);
  /// Deletes the records of one name.
  void removeRecords(const CString& name);
  /// Deletes the records of every name.
  void clearRecords();

  /// For a reading collector with instance id readerId: hands write(record) every record of
  /// the name it has not read yet, newest first, stopping at the first one it read before.
  /// The reader's last expected read deletes a record. write's first error ends the walk.
  template <class Write>
  CErrorCode readVizData(const CString& name, int readerId, Write&& write);

 private:
  /// Marks an entry read by readerId after it was written, deleting it for its last reader.
  void markRead(CList& list, CExportData* entry, int readerId) noexcept;

  CSyncObject dataSync;
  bool isFree = true;
  std::int32_t ownerId = -1;
  CSyncObject listenerSync;
  CPtrKeeper<CCountMap*> pendingListenerChanges;
  CPtrKeeper<CCountMap*> listenerTotals;
  CPtrKeeper<CMap<CString, CList>*> records;
};

template <class Write>
CErrorCode CAudioVizSlot::readVizData(const CString& name, int readerId, Write&& write) {
  CSyncKeeper lock(dataSync);
  if (!records) return {};
  auto* node = records->findNode(name);
  if (!node) return {};
  CList& list = node->value;
  for (CExportData* entry = list.newest; entry;) {
    if (entry->hasReader(readerId)) break;
    CExportData* const older = entry->previous;
    if (auto err = write(static_cast<const CAudioVizData&>(*entry->record))) return err;
    markRead(list, entry, readerId);
    entry = older;
  }
  return {};
}

}  // namespace qen
