/*
 * Tests audio events, which hold their own copy of a parameter change, and the event lists that
 * share them. A pending event takes in a later change of the same layout unless elements lie
 * between the two. A truncating later change that starts before the event takes the event in
 * whatever the distance. The exhaustive test checks that applying a merged event to a storage
 * gives the same result as applying both changes in turn. The list tests cover merging into the
 * newest event of the same parameter and group, layout events that block merges, references shared
 * between lists, and reuse without allocation.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "Audio/CAudioEvent.h"
#include "Audio/CAudioEventList.h"
#include "Audio/CAudioParam.h"
#include "ParamRuntimeTestSupport.h"

namespace qen::test {
namespace {

/// Values of elements first .. first + count - 1: base + element index.
Values run(int first, int count, double base) {
  // Each value tells its element, for example run(2, 3, 10) gives {12, 13, 14}. Expected merge
  // results can therefore be read as the element each value came from.
  Values values;
  for (int k = 0; k < count; ++k) values.push_back(base + first + k);
  return values;
}

/// Texts of elements first .. first + count - 1: prefix + element index.
Texts textRun(int first, int count, const char* prefix) {
  // For example, textRun(1, 2, "c") gives {"c1", "c2"}.
  Texts texts;
  for (int k = 0; k < count; ++k) texts.push_back(prefix + std::to_string(first + k));
  return texts;
}

/// A storage whose group 0 holds the elements 1 .. n.
void fillBase(CAudioParamStorage& storage, int n, const CAudioParamStorageInfo& layout = layoutOf()) {
  // The layout is set first so that the base change of n * esize values, 1 .. n * esize, fits the
  // storage. The truncating flag makes group 0 hold exactly those values.
  storage.setInfo(layout);
  Change base(0, 0, run(0, n * layout.esize, 1.0), true, layout);
  storage.setElements(base);
}

/// Every value of a text record names an item of its table, and the table holds nothing more.
void expectOwnItems(const CAudioParamChangeData& change) {
  // A text change stores item ids as its values. Matching the item count to the element count
  // shows that a merge kept no item that no value names.
  ASSERT_NE(change.data, nullptr);
  for (double id : valuesOf(change)) EXPECT_TRUE(change.data->hasItem(CAudioParamData::toId(id))) << id;
  EXPECT_EQ(change.data->getItemCount(), change.count);
}

TEST(CAudioEvent, CopiesTheChangeWithItsOwnValuesAndItems) {
  CAudioParam param;
  Change change = Change::texts(2, 1, {"a", "b"}, true);
  CAudioEvent event(&param, change);
  // Changing the source after construction must not show in the event.
  change.values[0] = 999.0;  // the event keeps its own copy
  EXPECT_EQ(event.param, &param);
  EXPECT_EQ(event.change.group, 2);
  EXPECT_EQ(event.change.first, 1);
  EXPECT_EQ(event.change.count, 2);
  EXPECT_TRUE(event.change.isTruncating);
  // A different table address shows that the event holds a table of its own, not the change's.
  EXPECT_NE(event.change.data, &change.table);
  EXPECT_EQ(textsOf(event.change), (Texts{"a", "b"}));
  expectOwnItems(event.change);
  // A newly built event starts with a reference count of one.
  EXPECT_EQ(event.getRefCount(), 1);
}

TEST(CAudioEvent, ChangeWithoutElementsHasNullValues) {
  CAudioParam param;
  // An empty truncating change at element 3 leaves the event with zero elements and null values,
  // and the event still counts as valid.
  Change change(0, 3, {}, true);
  CAudioEvent event(&param, change);
  EXPECT_EQ(event.change.count, 0);
  EXPECT_EQ(event.change.values, nullptr);
  EXPECT_TRUE(event.isValid());
}

// Each row gives the event's range and flag, the later change's range and flag, whether they
// merge, and the resulting range, flag and values.
struct MergeCase {
  const char* what;
  int eventFirst, eventCount;
  bool eventTruncating;
  int laterFirst, laterCount;
  bool laterTruncating;
  bool merged;
  int first, count;
  bool truncating;
  Values values;  // event values 10 + index, later 100 + index
};

TEST(CAudioEvent, CombinesAsTheTableSays) {
  // Worked case "truncating inside": the event covers 0..5 and a truncating change writes 3..4.
  // The result ends at 4, keeps 10, 11 and 12, and takes 103 and 104. In "truncating before,
  // apart", a truncation at 2 drops the whole event at 4..7, so they merge although there is a gap
  // between them.
  const MergeCase cases[] = {
      {"adjacent after", 0, 4, false, 4, 2, false, true, 0, 6, false, {10, 11, 12, 13, 104, 105}},
      {"gap after", 0, 4, false, 5, 2, false, false, 0, 4, false, {10, 11, 12, 13}},
      {"inside", 0, 6, false, 2, 2, false, true, 0, 6, false, {10, 11, 102, 103, 14, 15}},
      {"truncating inside", 0, 6, false, 3, 2, true, true, 0, 5, true, {10, 11, 12, 103, 104}},
      {"truncating before, apart", 4, 4, false, 0, 2, true, true, 0, 2, true, {100, 101}},
      {"covering a truncating event", 2, 2, true, 0, 8, false, true, 0, 8, true, run(0, 8, 100)},
      {"adjacent before", 2, 2, false, 0, 2, false, true, 0, 4, false, {100, 101, 12, 13}},
      {"gap before", 3, 2, false, 0, 2, false, false, 3, 2, false, {13, 14}},
      {"overlapping before", 2, 4, false, 0, 4, false, true, 0, 6, false, {100, 101, 102, 103, 14, 15}},
      {"truncating at the end", 0, 4, false, 4, 0, true, true, 0, 4, true, {10, 11, 12, 13}},
      {"emptying truncation", 2, 3, false, 2, 0, true, true, 2, 0, true, {}},
  };
  CAudioParam param;
  for (const MergeCase& c : cases) {
    Change event(0, c.eventFirst, run(c.eventFirst, c.eventCount, 10), c.eventTruncating);
    Change later(0, c.laterFirst, run(c.laterFirst, c.laterCount, 100), c.laterTruncating);
    // A fresh event for each row, because combine changes it in place.
    CAudioEvent pending(&param, event);
    EXPECT_EQ(pending.combine(later), c.merged) << c.what;
    EXPECT_EQ(pending.change.first, c.first) << c.what;
    EXPECT_EQ(pending.change.count, c.count) << c.what;
    EXPECT_EQ(pending.change.isTruncating, c.truncating) << c.what;
    EXPECT_EQ(valuesOf(pending.change), c.values) << c.what;
    EXPECT_EQ(pending.change.group, 0) << c.what;
    // The merged event keeps the source of the event's own change, not that of the later one.
    EXPECT_EQ(pending.change.source, event->source) << c.what;
  }
}

TEST(CAudioEvent, NeverCombinesChangesOfAnotherLayout) {
  CAudioParam param;
  // Each of these layouts differs from the default one the event is built with. A change in any of
  // them is refused, and the event's values stay {1, 2}.
  const CAudioParamStorageInfo layouts[] = {layoutOf(2), layoutOf(1, CAudioParamStorageInfo::Raw),
                                            layoutOf(1, 0, true), layoutOf(1, 0, false, true)};
  for (const CAudioParamStorageInfo& layout : layouts) {
    Change event(0, 0, {1, 2}, false);
    Change later(0, 1, Values(std::size_t(layout.esize), 5.0), false, layout);
    CAudioEvent pending(&param, event);
    EXPECT_FALSE(pending.combine(later)) << layout.esize << " " << layout.dtype;
    EXPECT_EQ(valuesOf(pending.change), (Values{1, 2}));
  }
}

// Whatever the ranges, a merged event applied to a storage gives what the event and then the
// change give; a refused merge has a gap between the two.
TEST(CAudioEvent, MergedEventAppliesLikeBothChangesInTurn) {
  CAudioParam param;
  // Every small case: events starting at 0..4 with 0..3 elements, changes starting at 0..6 with
  // 0..3 elements, each truncating or not, with element sizes 1 and 2. The furthest element
  // touched is 8, inside the 10 base elements.
  for (int esize : {1, 2})
    for (int ef = 0; ef < 5; ++ef)
      for (int ec = 0; ec < 4; ++ec)
        for (bool et : {false, true})
          for (int cf = 0; cf < 7; ++cf)
            for (int cc = 0; cc < 4; ++cc)
              for (bool ct : {false, true}) {
                const CAudioParamStorageInfo layout = layoutOf(esize);
                Change event(0, ef, run(ef * esize, ec * esize, 10), et, layout);
                Change later(0, cf, run(cf * esize, cc * esize, 100), ct, layout);
                CAudioEvent pending(&param, event);
                const bool merged = pending.combine(later);
                // A change starting after the event leaves a gap only when it starts past the
                // event's end; cf == ef + ec is adjacent. Otherwise a truncating change never
                // leaves a gap, and a plain one leaves a gap when the event starts past its end.
                // For example, event 3+2 and change 0+2 give 3 > 2, a gap.
                const bool gap = cf > ef ? cf > ef + ec : (!ct && ef > cf + cc);
                const std::string what = std::to_string(esize) + ": " + std::to_string(ef) + "+" +
                                         std::to_string(ec) + (et ? "T" : "") + " then " + std::to_string(cf) + "+" +
                                         std::to_string(cc) + (ct ? "T" : "");
                ASSERT_EQ(merged, !gap) << what;
                if (!merged) continue;
                // 'both' applies the two changes in order and 'once' applies only the merged
                // event. Equal group 0 values mean the merge lost nothing.
                CAudioParamStorage both, once;
                fillBase(both, 10, layout);
                fillBase(once, 10, layout);
                both.setElements(event);
                both.setElements(later);
                once.setElements(pending.change);
                ASSERT_EQ(valuesOf(once, 0), valuesOf(both, 0)) << what;
              }
}

TEST(CAudioEvent, TextMergesKeepExactlyTheItemsTheValuesName) {
  struct Case {
    int eventFirst, eventCount;
    bool eventTruncating;
    int laterFirst, laterCount;
    bool laterTruncating;
    Texts texts;
  };
  // Worked row: event e0..e5, then a truncating c1, c2 at element 1. The result keeps e0, takes c1
  // and c2, and drops e3..e5 with their items.
  const Case cases[] = {
      {0, 4, false, 2, 4, false, {"e0", "e1", "c2", "c3", "c4", "c5"}},
      {0, 6, false, 2, 2, false, {"e0", "e1", "c2", "c3", "e4", "e5"}},
      {0, 6, false, 1, 2, true, {"e0", "c1", "c2"}},
      {2, 4, false, 0, 3, false, {"c0", "c1", "c2", "e3", "e4", "e5"}},
      {2, 2, false, 0, 5, false, {"c0", "c1", "c2", "c3", "c4"}},
      {3, 2, false, 0, 1, true, {"c0"}},
  };
  CAudioParam param;
  for (const Case& c : cases) {
    Change event = Change::texts(1, c.eventFirst, textRun(c.eventFirst, c.eventCount, "e"), c.eventTruncating);
    Change later = Change::texts(1, c.laterFirst, textRun(c.laterFirst, c.laterCount, "c"), c.laterTruncating);
    CAudioEvent pending(&param, event);
    // The size of the expected texts serves only to label a failing row.
    ASSERT_TRUE(pending.combine(later)) << c.texts.size();
    EXPECT_EQ(textsOf(pending.change), c.texts);
    expectOwnItems(pending.change);
  }
}

// Order in the list: first and second for group 0, then group1, then foreign for another
// parameter. combineEvent must pick second, the newest event of the same parameter and group. It
// writes 9 over element 1 to give {4, 9}, leaves first alone, and adds no event.
TEST(CAudioEventList, CombineEventMergesIntoTheLatestEventOfItsParameterAndGroup) {
  CAudioParam param, other;
  CAudioEventList list;
  Change first(0, 0, {1, 2}, false);
  Change group1(1, 0, {3}, false);
  Change second(0, 0, {4, 5}, false);
  Change foreign(0, 0, {6}, false);
  list.addEvent(&param, first);
  CAudioEvent* latest = list.addEvent(&param, second);
  list.addEvent(&param, group1);
  list.addEvent(&other, foreign);

  Change change(0, 1, {9}, false);
  EXPECT_TRUE(list.combineEvent(&param, change));
  EXPECT_EQ(valuesOf(latest->change), (Values{4, 9}));
  EXPECT_EQ(valuesOf(list.getHead()->event->change), (Values{1, 2}));
  EXPECT_EQ(list.getEventCount(), 4);

  Change ofGroup2(2, 0, {7}, false);
  // No event of group 2 exists, so nothing takes the change.
  EXPECT_FALSE(list.combineEvent(&param, ofGroup2));
}

// An event for NewLayoutGroup stands between the change and every earlier event of the parameter.
// A layout change is itself never merged, even into the newest event.
TEST(CAudioEventList, LayoutChangesBlockEarlierEventsAndAreNeverMerged) {
  CAudioParam param;
  CAudioEventList list;
  Change early(0, 0, {1}, false);
  Change layout(CAudioParamStorage::NewLayoutGroup, 0, {2}, true);
  Change group1(1, 0, {3}, false);
  CAudioEvent* earlyEvent = list.addEvent(&param, early);
  list.addEvent(&param, layout);
  Change change(0, 0, {8}, false);
  EXPECT_FALSE(list.combineEvent(&param, change));
  EXPECT_EQ(valuesOf(earlyEvent->change), (Values{1}));

  // A later event of group 0 takes merges again, whatever other groups come after it.
  CAudioEvent* late = list.addEvent(&param, change);
  list.addEvent(&param, group1);
  Change again(0, 0, {9}, false);
  EXPECT_TRUE(list.combineEvent(&param, again));
  EXPECT_EQ(valuesOf(late->change), (Values{9}));

  Change newLayout(CAudioParamStorage::NewLayoutGroup, 0, {5}, true);
  EXPECT_FALSE(list.combineEvent(&param, newLayout));
}

// Live counting is switched on for the class. The event then counts three references: one from
// addEvent and two from appending it twice to the second list.
TEST(CAudioEventList, EventLivesUntilItsLastListLetsGo) {
  CAudioEvent::setLiveCounting(true);
  const std::int64_t before = CAudioEvent::getLiveCount();
  CAudioParam param;
  auto* first = new CAudioEventList;
  auto* second = new CAudioEventList;
  Change change(0, 0, {1}, false);
  CAudioEvent* event = first->addEvent(&param, change);
  second->appendEvent(event);
  second->appendEvent(event);
  EXPECT_EQ(event->getRefCount(), 3);
  // Clearing the first list drops its single reference; the second list keeps the event alive,
  // which the live count of before + 1 shows.
  first->clear();
  EXPECT_EQ(event->getRefCount(), 2);
  EXPECT_TRUE(first->isEmpty());
  EXPECT_EQ(CAudioEvent::getLiveCount(), before + 1);
  delete first;
  second->clear();
  // Clearing the second list drops its last two references, and the live count returns to where it
  // started.
  EXPECT_EQ(CAudioEvent::getLiveCount(), before);
  delete second;
  // Counting is set on the class, not on this test, so it is switched off again for the tests that
  // follow.
  CAudioEvent::setLiveCounting(false);
}

// The first pass and its clear are a warm-up. The test then expects the second pass of twenty
// appends and its clear to allocate nothing, which requires clear to keep the list items for
// reuse.
TEST(CAudioEventList, ReusedListAppendsWithoutAllocating) {
  CAudioParam param;
  CAudioEventList source, list;
  Change change(0, 0, {1}, false);
  for (int i = 0; i < 20; ++i) source.addEvent(&param, change);
  for (CAudioEventListItem* item = source.getHead(); item; item = item->next) list.appendEvent(item->event);
  list.clear();
  CAllocationCounter counter;
  for (CAudioEventListItem* item = source.getHead(); item; item = item->next) list.appendEvent(item->event);
  list.clear();
  EXPECT_EQ(counter.total(), 0);
}

}  // namespace
}  // namespace qen::test
