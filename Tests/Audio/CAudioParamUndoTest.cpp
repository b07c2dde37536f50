/*
 * Tests the undo history of CAudioParamUndo through CTestUndo, which counts calls to
 * reportUndoChange. The fixture creates an undo object (maximum 32) and two float parameters p and
 * q whose default is 0. edit() builds a record by applying a change with the record in the
 * distribution, so the record collects slices of old and new values. add() passes a record to
 * addUndoData, after which the tests never free it. Entry 0 of the history is "Undo history
 * start", and position n means the state after record n.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Audio/CAudioParamUndo.h"
#include "Audio/CAudioParamUndoData.h"
#include "ParamRuntimeTestSupport.h"

namespace qen::test {
namespace {

/// Counts its reports.
class CTestUndo : public CAudioParamUndo {
 public:
  // Registered as the creator for "test:undo" in SetUp.
  static CObject* create() { return new CTestUndo; }
  void reportUndoChange() override { ++reports; }
  int reports = 0;
};

class CAudioParamUndoTest : public ParamRuntimeFixture {
 protected:
  void SetUp() override {
    ParamRuntimeFixture::SetUp();
    addCreator("test:undo", &CTestUndo::create, &CObject::registerHandlers);
    undo = makeUndo("undo", "32");
    p = defineFloat("p", "0");
    q = defineFloat("q", "0");
  }
  CTestUndo* makeUndo(const char* name, const char* maxCount) {
    CEventParams attrs;
    // A null maxCount leaves out the attribute, so the default maximum is tested.
    if (maxCount) attrs[CString("undo-count-max")] = maxCount;
    CTestUndo* made = nullptr;
    CErrorCode err = root->createChild(made, "test:undo", name, false, &attrs);
    EXPECT_FALSE(err) << lines(err);
    // Attaching the collector lets replays reach the parameters.
    made->setCollector(collector);
    return made;
  }
  /// A record named name of setting group g of param to values (combinable under id when id >= 0).
  static CAudioParamUndoData* edit(const char* name, CAudioParam* param, int g, Values values, int id = -1) {
    auto* record = new CAudioParamUndoData;
    record->name = name;
    record->isCombinable = id >= 0;
    record->combineId = id;
    // Replaces the whole group g from element 0, so the record holds the group's full old and new
    // contents.
    Change change(g, 0, std::move(values), true);
    param->setElements(change, nullptr, CAudioParamDist(record, nullptr, false));
    return record;
  }
  void add(CAudioParamUndoData* record) { undo->addUndoData(record, nullptr); }
  /// The history's names and position.
  std::pair<std::vector<std::string>, int> history() {
    CStructArray<CString, 32> names;
    int position = -1;
    undo->getUndoHistory(names, position);
    std::vector<std::string> list;
    for (int i = 0; i < names.getItemCount(); ++i) list.push_back(narrow(names[i]));
    return {list, position};
  }
  /// Adds records "r1" .. "rN", each setting p to its number.
  void addNumbered(int n) {
    for (int i = 1; i <= n; ++i) add(edit(("r" + std::to_string(i)).c_str(), p, 0, {double(i)}));
  }
  using Names = std::vector<std::string>;

  CTestUndo* undo = nullptr;
  CAudioParam* p = nullptr;
  CAudioParam* q = nullptr;
};

TEST_F(CAudioParamUndoTest, MaximumComesFromUndoCountMaxWithFourAtLeast) {
  // The count is at least 4: absent, "0" and "4" all give 4, while larger values are kept.
  const std::pair<const char*, int> cases[] = {{nullptr, 4}, {"0", 4}, {"4", 4}, {"5", 5}, {"32", 32}};
  int n = 0;
  for (auto [text, expected] : cases)
    EXPECT_EQ(makeUndo(("u" + std::to_string(n++)).c_str(), text)->getMaxCount(), expected) << (text ? text : "absent");
}

TEST_F(CAudioParamUndoTest, EmptyHistoryShowsOnlyItsStart) {
  EXPECT_EQ(history(), (std::pair<Names, int>{{"Undo history start"}, 0}));
}

TEST_F(CAudioParamUndoTest, FullHistoryDropsTheOldestRecord) {
  // The maximum is 4, so after five adds r1 is dropped; every add still reports, five in all.
  undo = makeUndo("small", nullptr);
  addNumbered(5);
  EXPECT_EQ(history(), (std::pair<Names, int>{{"Undo history start", "r2", "r3", "r4", "r5"}, 4}));
  EXPECT_EQ(undo->reports, 5);
}

TEST_F(CAudioParamUndoTest, MovesBackAndForthByReplayingSlices) {
  addNumbered(5);
  // Only moves passed true report: 5 adds plus the two true moves make 7.
  undo->setUndoHistoryPos(3, true);
  EXPECT_EQ(current(p, 0), (Values{3}));
  EXPECT_EQ(history().second, 3);
  undo->setUndoHistoryPos(0, false);
  EXPECT_EQ(current(p, 0), (Values{0}));
  undo->setUndoHistoryPos(5, true);
  EXPECT_EQ(current(p, 0), (Values{5}));
  EXPECT_EQ(undo->reports, 7);
  settle();
  // After settle the audio-side copy matches the replayed value.
  EXPECT_EQ(valuesOf(p->getAudioValues(), 0), (Values{5}));
}

TEST_F(CAudioParamUndoTest, IgnoresMovesToTheCurrentPositionOrOutside) {
  addNumbered(3);
  const int reports = undo->reports;
  // 3 is the current position, and -1 and 4 lie outside 0..3; none of these moves replays or
  // reports.
  for (int target : {3, -1, 4}) {
    undo->setUndoHistoryPos(target, true);
    EXPECT_EQ(history().second, 3) << target;
  }
  EXPECT_EQ(undo->reports, reports);
}

TEST_F(CAudioParamUndoTest, NewRecordCutsTheRedoRecords) {
  addNumbered(5);
  // Adding at position 3 discards r4 and r5.
  undo->setUndoHistoryPos(3, false);
  add(edit("new", p, 0, {9}));
  EXPECT_EQ(history(), (std::pair<Names, int>{{"Undo history start", "r1", "r2", "r3", "new"}, 4}));
}

TEST_F(CAudioParamUndoTest, CombinableRecordMergesIntoTheOneBeforeThePosition) {
  add(edit("r1", p, 0, {1}));
  add(edit("r2", p, 0, {2}));
  add(edit("drag", p, 0, {3}, 7));
  add(edit("r4", p, 0, {4}));
  add(edit("r5", p, 0, {5}));
  // Position 3 is "drag", so the next record with combine id 7 on the same parameter, group and
  // element count merges into it without a new entry or report.
  undo->setUndoHistoryPos(3, false);
  const int reports = undo->reports;
  add(edit("drag more", p, 0, {8}, 7));
  EXPECT_EQ(history(), (std::pair<Names, int>{{"Undo history start", "r1", "r2", "drag", "r4", "r5"}, 3}));
  EXPECT_EQ(undo->reports, reports);
  undo->setUndoHistoryPos(2, false);
  EXPECT_EQ(current(p, 0), (Values{2}));  // the old values stay those of the first record
  undo->setUndoHistoryPos(3, false);
  EXPECT_EQ(current(p, 0), (Values{8}));  // the new values are the merged record's
}

TEST_F(CAudioParamUndoTest, CombinableRecordOfOtherSlicesIsANewEntry) {
  struct Case {
    const char* what;
    bool otherParam;
    int group;
    Values values;
    int id;
  };
  // Each case differs from "first" in one way, so it becomes a third entry.
  const Case cases[] = {
      {"other parameter", true, 0, {1}, 7},
      {"other group", false, 1, {1}, 7},
      {"other element count", false, 0, {1, 2}, 7},
      {"other combine id", false, 0, {1}, 8},
      {"not combinable", false, 0, {1}, -1},
  };
  for (const Case& c : cases) {
    undo = makeUndo(c.what, "32");
    add(edit("first", p, 0, {5}, 7));
    add(edit("second", c.otherParam ? q : p, c.group, c.values, c.id));
    EXPECT_EQ(history().first.size(), 3u) << c.what;
  }
  undo = makeUndo("same", "32");
  add(edit("first", p, 0, {5}, 7));
  auto* both = edit("both", p, 0, {6}, 7);
  Change more(0, 0, {1}, true);
  q->setElements(more, nullptr, CAudioParamDist(both, nullptr, false));
  // The record covers p and q, while the one before covers only p, so they do not merge.
  add(both);  // one parameter more than the record before
  EXPECT_EQ(history().first.size(), 3u);
}

TEST_F(CAudioParamUndoTest, RecordWithoutSlicesIsDropped) {
  // Neither storable nor persistent, so its record gets no slices; both empty records leave the
  // history and report count unchanged.
  CAudioParam* meter = defineFloat("meter", "0", 1, false);
  add(edit("meter", meter, 0, {3}));
  add(new CAudioParamUndoData);
  EXPECT_EQ(history(), (std::pair<Names, int>{{"Undo history start"}, 0}));
  EXPECT_EQ(undo->reports, 0);
}

TEST_F(CAudioParamUndoTest, UndoRestoresElementCountsAndMissingGroups) {
  // Group 0 grows from one element to three, and the same record creates group 2.
  auto* record = edit("grow", p, 0, {1, 2, 3});
  Change extra(2, 0, {7, 8}, true);
  p->setElements(extra, nullptr, CAudioParamDist(record, nullptr, false));
  add(record);
  // Undo shrinks group 0 back to {0} and empties group 2; redo restores both.
  undo->setUndoHistoryPos(0, false);
  EXPECT_EQ(current(p, 0), (Values{0}));
  EXPECT_EQ(current(p, 2), (Values{}));
  undo->setUndoHistoryPos(1, false);
  EXPECT_EQ(current(p, 0), (Values{1, 2, 3}));
  EXPECT_EQ(current(p, 2), (Values{7, 8}));
}

TEST_F(CAudioParamUndoTest, RecordKeepsTheStateBeforeTheFirstAndAfterTheLastChange) {
  // Both changes hit group 1 in one record, so one slice keeps the count before the first (0) and
  // after the last (2).
  auto* record = edit("twice", p, 1, {4});
  Change again(1, 0, {5, 6}, true);
  p->setElements(again, nullptr, CAudioParamDist(record, nullptr, false));
  const auto& slices = record->parameters.find(CString("p")).value().slices;
  ASSERT_EQ(slices.getItemCount(), 1);
  EXPECT_EQ(slices[0].group, 1);
  EXPECT_EQ(slices[0].oldCount, 0);
  EXPECT_EQ(slices[0].newCount, 2);
  add(record);
  undo->setUndoHistoryPos(0, false);
  EXPECT_EQ(current(p, 1), (Values{}));
}

TEST_F(CAudioParamUndoTest, TextSlicesCarryTheirOwnItems) {
  CAudioParam* t = define("t", textInfo("t", {"a"}));
  auto* record = new CAudioParamUndoData;
  record->name = "rename";
  Change first = Change::texts(0, 0, {"b", "c"}, true);
  t->setElements(first, nullptr, CAudioParamDist(record, nullptr, false));
  Change second = Change::texts(0, 1, {"d"}, false);
  t->setElements(second, nullptr, CAudioParamDist(record, nullptr, false));
  const auto& slice = record->parameters.find(CString("t")).value().slices[0];
  // The slice owns copies of the texts: "a" as the old item, and "b" and "d" as the new ones ("c"
  // was overwritten).
  EXPECT_EQ(slice.table.getItemCount(), 3);  // "a" before, "b" and "d" after
  add(record);
  CAudioParamSync sync(t, nullptr);
  undo->setUndoHistoryPos(0, false);
  EXPECT_EQ(textsOf(sync.getStorage(), 0), (Texts{"a"}));
  undo->setUndoHistoryPos(1, false);
  EXPECT_EQ(textsOf(sync.getStorage(), 0), (Texts{"b", "d"}));
}

TEST_F(CAudioParamUndoTest, ReplayReachesTheAudioThreadAsOneBatch) {
  add(edit("both", p, 0, {1}));
  auto* record = edit("pair", p, 0, {2});
  Change change(0, 0, {3}, true);
  q->setElements(change, nullptr, CAudioParamDist(record, nullptr, false));
  add(record);
  settle();
  // Undoing "pair" sets p back to 1 and q back to 0, which reach the collector as one list of two
  // events.
  undo->setUndoHistoryPos(1, false);
  CPtrKeeper<CAudioEventList*> pending;
  collector->takePendingList(pending);
  ASSERT_TRUE(pending);
  EXPECT_EQ(pending->getEventCount(), 2);
  // Hands the taken list back to the collector.
  collector->attachEventList(pending);
}

TEST_F(CAudioParamUndoTest, CopyThenSwapRestoresRecordsAndPosition) {
  addNumbered(4);
  undo->setUndoHistoryPos(2, false);
  CPtrKeeper<CAudioParamUndoState*> copy, old;
  // Snapshots the records and position 2; adding "other" then cuts r3 and r4.
  undo->copyUndoData(copy);
  const auto before = history();
  add(edit("other", q, 0, {1}));
  const int reports = undo->reports;
  // Installs the snapshot, returns the replaced state (r1, r2, other) in old, empties copy and
  // reports once.
  undo->swapUndoData(old, copy);
  EXPECT_EQ(copy.get(), nullptr);
  EXPECT_EQ(undo->reports, reports + 1);
  EXPECT_EQ(history(), before);
  ASSERT_TRUE(old);
  EXPECT_EQ(old->records.getItemCount(), 3);
  // The restored r3 and r4 can be redone again, so p becomes 4.
  undo->setUndoHistoryPos(4, false);
  EXPECT_EQ(current(p, 0), (Values{4}));

  CTestUndo* fresh = makeUndo("fresh", "32");
  CPtrKeeper<CAudioParamUndoState*> none(new CAudioParamUndoState);
  // With no records, the copy comes out null, replacing the state passed in.
  fresh->copyUndoData(none);
  EXPECT_EQ(none.get(), nullptr);
}

TEST_F(CAudioParamUndoTest, EditItemsAreCopiedAndHandedOut) {
  auto* record = edit("edit", p, 0, {1});
  Change change(0, 0, {3}, true);
  q->setElements(change, nullptr, CAudioParamDist(record, nullptr, false));
  record->parameters.find(CString("q")).value().editItems[3] = q;
  // Copying the record copies each parameter's edit items.
  CAudioParamUndoData copy(*record);
  CArray<CAudioParamUndoData::CEditItems*, 32> maps;
  copy.getAllEditItems(maps);
  // One map per parameter in the record: p's is empty, and q's maps 3 to q.
  ASSERT_EQ(maps.getItemCount(), 2);
  EXPECT_EQ(maps[0]->count, 0);
  EXPECT_EQ((*maps[1])[3], q);
  // This record was never added, so the test frees it.
  delete record;
}

}  // namespace
}  // namespace qen::test
