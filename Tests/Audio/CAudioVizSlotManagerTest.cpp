// Export slots: holders, names, subscriptions and the published records' lifetime.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Audio/CAudioVizSlotManager.h"
#include "AudioTestSupport.h"
#include "Core/StreamTestSupport.h"

namespace qen::test {
namespace {

/// A record that names itself by its item index.
CAudioVizData* recordNumbered(int n) {
  // The item index is the only thing the read tests compare, so each record is told apart by it;
  // submitVizData takes the pointer, and the tests below rely on the slot's readers, cleanup,
  // release and clear to drop it.
  auto* record = new CAudioVizDataMeter;
  record->itemIndex = n;
  return record;
}

/// What the reader with that instance id reads of a name now, newest first, by item index.
std::vector<int> readNumbers(CAudioVizSlot& slot, const char* name, int readerId) {
  std::vector<int> read;
  // readVizData calls back once per record this reader has not read yet, newest first; returning
  // an empty error goes on to the next record.
  CErrorCode err = slot.readVizData(name, readerId, [&](const CAudioVizData& record) -> CErrorCode {
    read.push_back(record.itemIndex);
    return {};
  });
  EXPECT_FALSE(err) << linesOf(std::move(err));
  return read;
}

// Taking the changes empties the slot's pending map, so a second call returns 0. A missing map or
// a name without an entry also reads as 0.
int pendingChange(CAudioVizSlot& slot, const char* name) {
  CPtrKeeper<CAudioVizSlot::CCountMap*> changes;
  slot.takeListenerChanges(changes);
  if (!changes) return 0;
  auto* node = changes->findNode(CString(name));
  return node ? node->value : 0;
}

}  // namespace

// A fresh manager has names version 0, and every slot has neither a name owner nor a holder, both
// shown as -1. Instance ids are handed out from 1 upward.
TEST(CAudioVizSlotManager, StartsFreeUnnamedAndCountsInstanceIdsFromOne) {
  CAudioVizSlotManager manager;
  EXPECT_EQ(manager.getNamesVersion(), 0);
  for (int slot = 0; slot < CAudioVizSlotManager::SlotCount; ++slot) {
    EXPECT_EQ(manager.getSlotNameOwner(slot), -1);
    EXPECT_EQ(manager.getSlot(slot)->getOwnerId(), -1);
  }
  EXPECT_EQ(manager.takeInstanceId(), 1);
  EXPECT_EQ(manager.takeInstanceId(), 2);
}

TEST(CAudioVizSlotManager, AHeldSlotRefusesAnotherCollectorUntilReleased) {
  CAudioVizSlotManager manager;
  // The slot comes from the manager's own table, so acquiring returns the same pointer as getSlot.
  CAudioVizSlot* first = manager.acquireExportSlot(3, 1);
  ASSERT_EQ(first, manager.getSlot(3));
  EXPECT_EQ(first->getOwnerId(), 1);
  EXPECT_EQ(manager.acquireExportSlot(3, 2), nullptr);
  EXPECT_EQ(manager.acquireExportSlot(3, 1), nullptr) << "held means held, also for its holder";
  first->release();
  EXPECT_EQ(first->getOwnerId(), -1);
  EXPECT_EQ(manager.acquireExportSlot(3, 2), first);
  EXPECT_EQ(first->getOwnerId(), 2);
}

TEST(CAudioVizSlotManager, SlotNumbersOutsideTheTableAreIgnored) {
  CAudioVizSlotManager manager;
  // None of these numbers lies in the table, so every call ignores it: lookups give null, renames
  // give false, and subscriptions go nowhere.
  for (int slot : {-1, 48, 1000}) {
    EXPECT_EQ(manager.acquireExportSlot(slot, 1), nullptr);
    EXPECT_EQ(manager.getSlot(slot), nullptr);
    manager.attachViz(slot, "meter");
    manager.detachViz(slot, "meter");
    EXPECT_FALSE(manager.changeSlotName(slot, "x", 1));
  }
  CMap<int, CString> names;
  names[-1] = "minus";
  names[48] = "past the end";
  // An update that names only slots outside the table changes nothing, so the version stays at 0.
  EXPECT_FALSE(manager.updateSlotNames(names, 1));
  EXPECT_EQ(manager.getNamesVersion(), 0);
}

TEST(CAudioVizSlotManager, AttachAndDetachBeforeTheHolderRunsCancel) {
  CAudioVizSlotManager manager;
  CAudioVizSlot& slot = *manager.getSlot(5);
  // An attach and a detach cancel out, and the net zero is removed from the map rather than kept
  // as a 0 entry.
  manager.attachViz(5, "meter");
  manager.detachViz(5, "meter");
  CPtrKeeper<CAudioVizSlot::CCountMap*> changes;
  slot.takeListenerChanges(changes);
  ASSERT_NE(changes.get(), nullptr);
  EXPECT_EQ(changes->findNode(CString("meter")), nullptr);

  // Counts are net and may fall below zero: two detaches and one attach leave -1.
  manager.detachViz(5, "meter");
  manager.detachViz(5, "meter");
  manager.attachViz(5, "meter");
  EXPECT_EQ(pendingChange(slot, "meter"), -1);
  manager.attachViz(5, "meter");
  manager.attachViz(5, "meter");
  EXPECT_EQ(pendingChange(slot, "meter"), 2);
  EXPECT_EQ(pendingChange(slot, "meter"), 0) << "taken changes are gone";
}

TEST(CAudioVizSlotManager, ChangeSlotNameSetsTheOwnerAlways) {
  CAudioVizSlotManager manager;
  // The first name of a slot is a change: the call returns true and the version goes from 0 to 1.
  EXPECT_TRUE(manager.changeSlotName(2, "3: Kick (Main)|color=3", 1));
  EXPECT_EQ(manager.getNamesVersion(), 1);
  // The same text again is no change, so the call returns false and the version stays. The owner
  // still becomes 4.
  EXPECT_FALSE(manager.changeSlotName(2, "3: Kick (Main)|color=3", 4));
  EXPECT_EQ(manager.getSlotNameOwner(2), 4);
  EXPECT_EQ(manager.getNamesVersion(), 1);
  // Clearing a name counts as a change even with owner -1, so the version moves to 2.
  EXPECT_TRUE(manager.changeSlotName(2, "", -1));
  EXPECT_EQ(manager.getSlotName(2), "");
  EXPECT_EQ(manager.getNamesVersion(), 2);
}

TEST(CAudioVizSlotManager, TheNamesVersionMovesOnlyOnAChange) {
  CAudioVizSlotManager manager;
  CMap<int, CString> names;
  names[1] = "2: A (Main)|color=0";
  names[9] = "10: A (Side)|color=1";
  // Two slots named in one update move the version once.
  EXPECT_TRUE(manager.updateSlotNames(names, 1));
  EXPECT_EQ(manager.getNamesVersion(), 1);
  EXPECT_FALSE(manager.updateSlotNames(names, 1));
  EXPECT_EQ(manager.getNamesVersion(), 1);

  // Slot 9 leaves the owner's map: its name goes; one more version for the whole update.
  names.erase(9);
  names[4] = "5: A (Aux)|color=2";
  EXPECT_TRUE(manager.updateSlotNames(names, 1));
  // Dropping slot 9 and adding slot 4 in one update is again a single step, from 1 to 2.
  EXPECT_EQ(manager.getNamesVersion(), 2);
  EXPECT_EQ(manager.getSlotName(9), "");
  EXPECT_EQ(manager.getSlotNameOwner(9), -1);
  EXPECT_EQ(manager.getSlotName(4), "5: A (Aux)|color=2");
}

TEST(CAudioVizSlotManager, AnOwnerTakesOverANameAnotherOwnerWrote) {
  CAudioVizSlotManager manager;
  CMap<int, CString> second;
  second[4] = "5: B (Main)|color=0";
  ASSERT_TRUE(manager.updateSlotNames(second, 2));
  CMap<int, CString> first;
  first[4] = "5: A (Main)|color=7";
  EXPECT_TRUE(manager.updateSlotNames(first, 1));
  EXPECT_EQ(manager.getSlotName(4), "5: A (Main)|color=7");
  EXPECT_EQ(manager.getSlotNameOwner(4), 1);
  // Owner 2 no longer owns slot 4, so an empty update of owner 2 leaves it alone.
  EXPECT_FALSE(manager.updateSlotNames(CMap<int, CString>(), 2));
  EXPECT_EQ(manager.getSlotName(4), "5: A (Main)|color=7");
}

TEST(CAudioVizSlotManager, RequestExportSlotNamesListsTheNamedSlots) {
  CAudioVizSlotManager manager;
  ASSERT_TRUE(manager.changeSlotName(7, "8: B (Main)|color=1", 2));
  ASSERT_TRUE(manager.changeSlotName(0, "1: A (Main)|color=0", 1));
  CVectorOutput out;
  // The output is the count, then each named slot's index and text in slot order. Slot 0 comes
  // before slot 7 although slot 7 was named first.
  CErrorCode err = manager.requestExportSlotNames(out);
  ASSERT_FALSE(err) << linesOf(std::move(err));
  EXPECT_EQ(out.bytes,
            ByteBuilder().i32(2).i32(0).str("1: A (Main)|color=0").i32(7).str("8: B (Main)|color=1").bytes);

  CVectorOutput none;
  CAudioVizSlotManager empty;
  // With no names, only the count 0 is written.
  ASSERT_FALSE(isError(empty.requestExportSlotNames(none)));
  EXPECT_EQ(none.bytes, ByteBuilder().i32(0).bytes);

  // The failures are tried at each of the three writes ahead of the first string's end, and each
  // error names the manager's source file.
  for (int failAt = 0; failAt < 3; ++failAt) {
    CRecordingOutput failing;
    failing.failAt = failAt;
    const std::string lines = linesOf(manager.requestExportSlotNames(failing));
    EXPECT_NE(lines.find("Sources/Audio/CAudioVizSlotManager("), std::string::npos) << lines;
  }
  // Failed writes leave the names as they were.
  EXPECT_EQ(manager.getSlotName(7), "8: B (Main)|color=1");
}

TEST(CAudioVizSlot, CleanupKeepsRecordsAtTheLimitAndDropsOlderOnes) {
  CAudioVizSlot slot;
  slot.submitVizData("meter", recordNumbered(1), 9.2, 1);
  slot.submitVizData("meter", recordNumbered(2), 9.25, 1);
  slot.submitVizData("meter", recordNumbered(3), 9.8, 1);
  slot.submitVizData("other", recordNumbered(4), 1.0, 1);
  // At time 10.0 the records at 9.25 and 9.8 stay, while those at 9.2 and 1.0 go; 9.25 lies on the
  // kept limit.
  slot.cleanup(10.0);
  EXPECT_EQ(readNumbers(slot, "meter", 1), (std::vector<int>{3, 2}));
  EXPECT_EQ(readNumbers(slot, "other", 1), std::vector<int>{});
  // An emptied list stays usable.
  slot.submitVizData("other", recordNumbered(5), 10.0, 1);
  EXPECT_EQ(readNumbers(slot, "other", 1), std::vector<int>{5});
}

TEST(CAudioVizSlot, EachExpectedReaderReadsARecordOnceAndTheLastDeletesIt) {
  CAudioVizSlot slot;
  // Two readers are expected, so the record is deleted once two different reader ids have read it.
  slot.submitVizData("meter", recordNumbered(1), 0.0, 2);
  EXPECT_EQ(readNumbers(slot, "meter", 1), std::vector<int>{1});
  EXPECT_EQ(readNumbers(slot, "meter", 1), std::vector<int>{}) << "reader 1 stops at what it read";
  slot.submitVizData("meter", recordNumbered(2), 0.1, 2);
  EXPECT_EQ(readNumbers(slot, "meter", 1), std::vector<int>{2}) << "only the newer one";
  // Reader 2 is the second reader of both records, so both are deleted here and reader 3 finds
  // nothing.
  EXPECT_EQ(readNumbers(slot, "meter", 2), (std::vector<int>{2, 1}));
  EXPECT_EQ(readNumbers(slot, "meter", 3), std::vector<int>{}) << "reader 2 was the last expected";
  // An unknown name reads as empty, without an error.
  EXPECT_EQ(readNumbers(slot, "absent", 1), std::vector<int>{});
}

TEST(CAudioVizSlot, ManyReadersOfOneRecordAreAllRemembered) {
  CAudioVizSlot slot;
  // Forty expected readers: readers 1 to 39 each read the record once, then find nothing on a
  // second read. Reader 40 is the last, and deletes it.
  slot.submitVizData("meter", recordNumbered(1), 0.0, 40);
  for (int reader = 1; reader <= 39; ++reader) EXPECT_EQ(readNumbers(slot, "meter", reader), std::vector<int>{1});
  for (int reader = 1; reader <= 39; ++reader)
    EXPECT_EQ(readNumbers(slot, "meter", reader), std::vector<int>{}) << "reader " << reader;
  EXPECT_EQ(readNumbers(slot, "meter", 40), std::vector<int>{1});
  EXPECT_EQ(readNumbers(slot, "meter", 1), std::vector<int>{});
}

TEST(CAudioVizSlot, AWriteErrorEndsTheWalkAndLeavesTheRecordUnread) {
  CAudioVizSlot slot;
  slot.submitVizData("meter", recordNumbered(1), 0.0, 1);
  slot.submitVizData("meter", recordNumbered(2), 0.0, 1);
  int calls = 0;
  // The callback fails on the newest record, number 2, so the walk stops after one call. Neither
  // record counts as read, and reader 1 later gets both.
  CErrorCode err = slot.readVizData("meter", 1, [&](const CAudioVizData&) -> CErrorCode {
    ++calls;
    return QEN_ERR({}, getFullName(), "@qenstr_Test_write_Fail Write refused.");
  });
  EXPECT_TRUE(err);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(readNumbers(slot, "meter", 1), (std::vector<int>{2, 1}));
}

TEST(CAudioVizSlot, ReleaseDropsRecordsAndKeepsSubscriptions) {
  CAudioVizSlotManager manager;
  CAudioVizSlot* slot = manager.acquireExportSlot(0, 1);
  ASSERT_NE(slot, nullptr);
  manager.attachViz(0, "meter");
  CPtrKeeper<CAudioVizSlot::CCountMap*> changes;
  slot->takeListenerChanges(changes);
  // The totals are reached through a reference to the slot's holder, so the test can place a fresh
  // map there.
  slot->getListenerTotals() = new CAudioVizSlot::CCountMap;
  (*slot->getListenerTotals())["meter"] = 1;
  manager.attachViz(0, "spectrum");
  slot->submitVizData("meter", recordNumbered(1), 0.0, 1);
  // release frees the holder and drops the records, while the listener totals and the pending
  // spectrum attach survive.
  slot->release();
  EXPECT_EQ(readNumbers(*slot, "meter", 2), std::vector<int>{});
  ASSERT_NE(slot->getListenerTotals().get(), nullptr);
  EXPECT_EQ((*slot->getListenerTotals())["meter"], 1);
  EXPECT_EQ(pendingChange(*slot, "spectrum"), 1);
}

TEST(CAudioVizSlot, RemoveAndClearDropRecords) {
  CAudioVizSlot slot;
  slot.submitVizData("meter", recordNumbered(1), 0.0, 1);
  slot.submitVizData("other", recordNumbered(2), 0.0, 1);
  // removeRecords drops only one name's records; the other name's go with clearRecords.
  slot.removeRecords("meter");
  EXPECT_EQ(readNumbers(slot, "meter", 1), std::vector<int>{});
  slot.submitVizData("meter", recordNumbered(3), 0.0, 1);
  slot.clearRecords();
  EXPECT_EQ(readNumbers(slot, "meter", 1), std::vector<int>{});
  EXPECT_EQ(readNumbers(slot, "other", 1), std::vector<int>{});
}

}  // namespace qen::test
