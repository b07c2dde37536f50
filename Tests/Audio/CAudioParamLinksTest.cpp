/*
 * Tests how a parameter links to its users. Audio-side subscribers get initial events for the
 * groups and elements they ask for, and also the matching events of the current cycle. An ended
 * subscription leaves the doubly linked subscriber list and hands its record back for reuse, and
 * the read element count follows the subscriptions. Attached filters get the layout, every group
 * and then each change, and an edit of a stored parameter renames its preset to "User". seenBy
 * turns a process's events into Seen records for comparison.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamSubscriber.h"
#include "Audio/CAudioParamUndoData.h"
#include "ParamRuntimeTestSupport.h"

namespace qen::test {
namespace {

class CAudioParamLinksTest : public ParamRuntimeFixture {
 protected:
  /// The events of a process as (group, first, count, truncating, values).
  static std::vector<Seen> seenBy(const TestProcess& process) {
    std::vector<Seen> seen;
    for (CAudioEvent* event : eventsOf(process.events)) seen.push_back(seenOf(event->change));
    return seen;
  }
};

TEST_F(CAudioParamLinksTest, SubscriberGetsTheAudioSideGroupsItAskedFor) {
  struct Case {
    const char* what;
    bool singleGroup;
    int group, element;
    std::vector<std::pair<int, Values>> events;  // group and values of each initial event
  };
  // An element filter e yields elements 0 to e, and a missing group yields no event. A
  // single-group parameter answers any group with group 0, and group -1 yields every group, the
  // empty group 3 included.
  const Case cases[] = {
      {"group 2", false, 2, -1, {{2, {7, 8, 9}}}},
      {"group 2, element 0", false, 2, 0, {{2, {7}}}},
      {"group 2, element 1", false, 2, 1, {{2, {7, 8}}}},
      {"missing group", false, 6, -1, {}},
      {"single group, group 5", true, 5, -1, {{0, {1}}}},
      {"every group", false, -1, -1, {{0, {1}}, {1, {4, 5}}, {2, {7, 8, 9}}, {3, {}}}},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "p" + std::to_string(n++);
    CAudioParamInfo& info = floatInfo(name.c_str(), c.singleGroup ? "1" : "1;4,5;7,8,9");
    info.storageInfo.isSingleGroup = c.singleGroup;
    CAudioParamStorage& defaults = info.defaultStorage;
    // The empty group 3 is appended so the every-group case also sees an event for a group without
    // elements.
    if (!c.singleGroup) {
      CAudioParamStorageInfo layout = defaults.getInfo();
      Change empty(3, 0, {}, true, layout);
      defaults.setElements(empty);
    }
    CAudioParam* p = define(name.c_str(), info);
    settle();
    TestProcess& process = subscribe(p, c.group, c.element);
    const std::vector<Seen> seen = seenBy(process);
    ASSERT_EQ(seen.size(), c.events.size()) << c.what;
    for (std::size_t i = 0; i < seen.size(); ++i) {
      EXPECT_EQ(seen[i].group, c.events[i].first) << c.what;
      EXPECT_EQ(seen[i].values, c.events[i].second) << c.what;
      EXPECT_EQ(seen[i].first, 0);
      EXPECT_TRUE(seen[i].truncating);
      EXPECT_EQ(seen[i].source, p);
    }
    EXPECT_EQ(process.changed, !c.events.empty()) << c.what;
    // The storage is defined with default element 1 even when no event arrived.
    EXPECT_TRUE(process.storage.getIsDefined());
    EXPECT_EQ(process.storage.getDefElementCount(), 1);
    EXPECT_EQ(process.storage.getDefElements()[0], 1);
  }
}

TEST_F(CAudioParamLinksTest, SubscriberGetsTheMatchingEventsOfTheCurrentCycle) {
  CAudioParam* p = collector->getParam("p");
  // Elements 2 and 3 of group 0 change, so a subscriber filtering element 3 matches and one
  // filtering element 4 does not.
  Change change(0, 2, {5, 6}, false);
  env->isProcessing = true;
  apply(p, change);
  cycle();  // distributed, not yet on the audio side
  TestProcess& reached = subscribe(p, 0, 3);
  TestProcess& missed = subscribe(p, 0, 4);
  EXPECT_TRUE(reached.changed);
  ASSERT_EQ(reached.events.getEventCount(), 1);
  // The subscriber receives the very event the parameter holds, compared by pointer.
  EXPECT_EQ(eventsOf(reached.events)[0], eventsOf(p->getEvents())[0]);
  EXPECT_FALSE(missed.changed);
  EXPECT_TRUE(missed.events.isEmpty());
  EXPECT_FALSE(missed.storage.getIsDefined());
}

TEST_F(CAudioParamLinksTest, EndedSubscriptionKeepsItsEventsAndGetsNoMore) {
  CAudioParam* p = defineFloat("p", "1");
  settle();
  TestProcess& first = subscribe(p, -1, -1);
  TestProcess& second = subscribe(p, -1, -1);
  TestProcess& third = subscribe(p, -1, -1);
  CAudioParamSubscriber* freed = second.record;
  p->unregisterSubscriber(second.record);
  // Cleared so the record is not ended a second time.
  second.record = nullptr;  // ended here, not again with the test
  EXPECT_EQ(p->getFirstSubscriber(), first.record);
  EXPECT_EQ(first.record->next, third.record);
  EXPECT_EQ(third.record->previous, first.record);
  Change change(0, 0, {2}, true);
  apply(p, change);
  cycle();
  EXPECT_EQ(first.events.getEventCount(), 2);
  EXPECT_EQ(second.events.getEventCount(), 1);
  // first and third each see their initial event plus the change, while second keeps only its
  // initial event.
  EXPECT_EQ(third.events.getEventCount(), 2);
  // The pool hands the record out again.
  TestProcess& fourth = subscribe(p, -1, -1);
  // The freed record is handed out again and appended after third.
  EXPECT_EQ(fourth.record, freed);
  EXPECT_EQ(third.record->next, fourth.record);
}

// What the subscribed processes read of a group: up to the last element a subscription names,
// every element for a subscription of all, element 0 alone of a single-element layout; every
// subscription of a single-group layout reads group 0.
TEST_F(CAudioParamLinksTest, ReadElementCountIsWhatTheSubscriptionsOfAGroupName) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> subscriptions;  // group and element filters
    bool singleGroup, singleElement;
    int group, expected;
  };
  // Two subscriptions of elements 4 and 0 read 5 elements, and element 1 of every group reads 2
  // for group 3. A subscription of all elements gives -1. A single-group layout reads group 1's
  // subscription as group 0 and leaves group 1 at 0, and a single-element layout caps the count at
  // 1.
  const Case cases[] = {
      {"no subscription", {}, false, false, 0, 0},
      {"element 2", {{0, 2}}, false, false, 0, 3},
      {"elements 4 and 0", {{0, 4}, {0, 0}}, false, false, 0, 5},
      {"another group's element", {{1, 2}}, false, false, 0, 0},
      {"element 1 of every group", {{-1, 1}}, false, false, 3, 2},
      {"every element", {{0, 1}, {0, -1}}, false, false, 0, -1},
      {"single group, group 1's subscription", {{1, 2}}, true, false, 0, 3},
      {"single group, group 1", {{1, 2}}, true, false, 1, 0},
      {"single element, every element", {{0, -1}}, false, true, 0, 1},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "p" + std::to_string(n++);
    CAudioParam* p = defineFloat(name.c_str(), "1");
    settle();
    for (const auto& [group, element] : c.subscriptions) subscribe(p, group, element);
    // layoutOf passes the layout flags to the query without changing the parameter itself.
    EXPECT_EQ(p->getReadElementCount(c.group, layoutOf(1, CAudioParamStorageInfo::Float, c.singleGroup, c.singleElement)),
              c.expected)
        << c.what;
  }
}

TEST_F(CAudioParamLinksTest, AttachedFilterSeesTheLayoutAndEveryGroupThenEachChange) {
  CAudioParam* t = define("t", textInfo("t", {"a", "b"}));
  Change group2 = Change::texts(2, 0, {"x"}, true);
  // Writing group 2 creates group 1 empty, so the filter later sees groups 0 to 2 with a, b, then
  // nothing, then x.
  apply(t, group2);
  CRecordingFilter filter;
  {
    CAudioParamSync sync(t, nullptr);
    t->attachParamFilter(&filter, sync);
  }
  ASSERT_EQ(filter.seen.size(), 4u);
  // The first event is the layout, carrying the default texts a and b.
  EXPECT_EQ(filter.seen[0].group, CAudioParamStorage::NewLayoutGroup);
  EXPECT_EQ(filter.texts[0], (Texts{"a", "b"}));
  EXPECT_EQ(filter.texts[1], (Texts{"a", "b"}));
  EXPECT_EQ(filter.texts[2], (Texts{}));
  EXPECT_EQ(filter.texts[3], (Texts{"x"}));
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(filter.seen[i].first, 0);
    EXPECT_TRUE(filter.seen[i].truncating);
    EXPECT_TRUE(filter.immediate[i]);
    EXPECT_EQ(filter.syncParams[i], t);
  }
  Change later = Change::texts(1, 1, {"y"}, false);
  apply(t, later);
  ASSERT_EQ(filter.seen.size(), 5u);
  // The change of element 1 of the empty group 1 is widened back to element 0, which reads the
  // default "a".
  EXPECT_EQ(filter.texts[4], (Texts{"a", "y"}));  // widened from the group's end
  EXPECT_EQ(filter.seen[4].first, 0);
  EXPECT_FALSE(filter.immediate[4]);

  CRecordingFilter onUndefined;
  CAudioParam* u = collector->getParam("u");
  CAudioParamSync sync(u, nullptr);
  u->attachParamFilter(&onUndefined, sync);
  // An undefined parameter reports nothing to a newly attached filter.
  EXPECT_TRUE(onUndefined.seen.empty());
}

class CAudioParamPresetNameTest : public CAudioParamLinksTest {
 protected:
  void SetUp() override {
    CAudioParamLinksTest::SetUp();
    nameA = define("plugin.modMain.ui.preset-name", textInfo("plugin.modMain.ui.preset-name", {"Init"}));
    nameB = define("plugin.modMain.io.preset-name", textInfo("plugin.modMain.io.preset-name", {"Init"}));
    // Each registry covers one hierarchy and points at that hierarchy's preset-name parameter.
    for (auto [reg, hierarchy, param] : {std::tuple{"ra", "plugin.modMain.ui", nameA},
                                         std::tuple{"rb", "plugin.modMain.io", nameB}}) {
      auto* made = make<CTestRegistry>(root, "test:registry", reg);
      made->setUp(hierarchy, false, false, param);
      collector->registerRegistry(made);
    }
    auto* master = make<CTestRegistry>(root, "test:registry", "master");
    // The master registry covers plugin.modMain and points at nameA.
    master->setUp("plugin.modMain", false, true, nameA);
    collector->registerRegistry(master);
    collector->enableRegistries();
  }
  static std::string nameOf(CAudioParam* name, int group) {
    CAudioParamSync sync(name, nullptr);
    // The name is element 0 of the group, read inside the parameter's scope.
    return narrow(name->getStringElement(group, 0, sync));
  }
  CAudioParam* nameA = nullptr;
  CAudioParam* nameB = nullptr;
};

TEST_F(CAudioParamPresetNameTest, EditOfAStoredParameterNamesThePresetsUser) {
  CAudioParam* ui = defineFloat("plugin.modMain.ui.hue", "0");
  CAudioParamUndoData record;
  Change edit(1, 0, {3}, true);
  {
    CAudioParamSync sync(ui, nullptr);
    ui->setElements(edit, &sync, CAudioParamDist(&record, nullptr, false));
    ui->touchPresetName(sync, 1, &record);
  }
  // Only group 1 of the name in the edited parameter's registry becomes "User".
  EXPECT_EQ(nameOf(nameA, 1), "User");
  EXPECT_EQ(nameOf(nameA, 0), "Init");
  EXPECT_EQ(nameOf(nameB, 1), "Init");  // another registry's parameter
  ASSERT_NE(record.parameters.findNode(nameA->getName()), nullptr);
  // The record holds two parameters: the edited hue and nameA.
  EXPECT_EQ(record.parameters.count, 2);

  CAudioParamUndoData second;
  {
    CAudioParamSync sync(ui, nullptr);
    ui->setElements(edit, &sync, CAudioParamDist(&second, nullptr, false));
    ui->touchPresetName(sync, 1, &second);
  }
  // The name already reads "User", so only the hue is recorded.
  EXPECT_EQ(second.parameters.count, 1);  // no name change the second time
  EXPECT_EQ(nameOf(nameA, 1), "User");
}

TEST_F(CAudioParamPresetNameTest, ParameterNoRegistryStoresLeavesNamesAlone) {
  // The last argument false makes this parameter unstored, and "plugin.elsewhere" lies outside
  // every registry's hierarchy.
  CAudioParam* unstored = defineFloat("plugin.modMain.ui.meter", "0", 1, false);
  CAudioParam* outside = defineFloat("plugin.elsewhere", "0");
  for (CAudioParam* p : {unstored, outside}) {
    CAudioParamSync sync(p, nullptr);
    p->touchPresetName(sync, 0, nullptr);
  }
  // Neither touch changes any preset name.
  EXPECT_EQ(nameOf(nameA, 0), "Init");
  EXPECT_EQ(nameOf(nameB, 0), "Init");
}

}  // namespace
}  // namespace qen::test
