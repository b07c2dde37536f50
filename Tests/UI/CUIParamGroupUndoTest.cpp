// The group undo collector: one record per gesture, named from what really changed, removed
// when nothing changed, and merged across wheel steps.
#include "ParamBindingTestSupport.h"
#include "UI/CUIParamGroupUndo.h"

namespace qen::test {
namespace {

// Each test binds parameters with on() first and calls start() afterwards. In the naming cases,
// "multi2" (named "Other") and "single2" (named "Second") sit beside "multi" and "single" in one
// record.
class CUIParamGroupUndoTest : public ParamBindingFixture {
 protected:
  void SetUp() override {
    ParamBindingFixture::SetUp();
    define("plugin.multi2", named(floatInfo("plugin.multi2", "1"), "Other"));
    CAudioParamInfo& info = named(floatInfo("plugin.single2", "2"), "Second");
    // The single-group flag is set before the default storage takes the info, so the storage built
    // on the next line is single-group as well.
    info.storageInfo.isSingleGroup = true;
    info.defaultStorage.setInfo(info.storageInfo);
    info.defaultStorage.setElements(Change(CAudioParamStorage::NewLayoutGroup, 0, {2}, true, info.storageInfo));
    define("plugin.single2", info);
    // Each bridge is named by the short name and bound to "plugin.<name>". Tests pick a bridge
    // through on() by that short name.
    for (const char* name : {"multi", "multi2", "single", "single2"})
      bridge(name, (std::string("plugin.") + name).c_str());
    h = host("h");
    // Discards the messages that building produced, so a test's first sent() holds only what the
    // test itself caused.
    sent();
  }
  /// An interface parameter of the host on the bridge of that name, in a group.
  CUIParam* on(const char* name, const char* bridgeName, const char* group = "0") {
    CUIParam* p = param(h, name, {{"bridge", (std::string("^^") + bridgeName).c_str()}});
    // The group is applied after the bridge is bound. "0" is the default, so most parameters
    // follow group 0.
    groupChange(p, group);
    return p;
  }
  /// The collector with its first record open; the messages so far forgotten.
  void start() {
    // Opening the collector's record sends messages, and sent() drops them so each test starts
    // from an empty trace.
    undo.setInterfaceClient(client);
    sent();
  }

  CObjectParamHost* h = nullptr;
  CUIParamGroupUndo undo;
};

// Nothing is written after registering, so submit removes the open record 1 and opens record 2.
// History keeps its length.
TEST_F(CUIParamGroupUndoTest, AGestureThatChangedNothingLeavesNoEntry) {
  CUIParam* a = on("a", "multi");
  CUIParam* b = on("b", "single");
  CUIParam* c = on("c", "multi2");
  start();
  const std::size_t before = historyNames().size();
  for (CUIParam* p : {a, b, c}) undo.registerParamChange(p);
  undo.submit("Move");
  // The trailing blank after "2" is the new record's empty name.
  EXPECT_EQ(sent(), (std::vector<std::string>{"remove-undo-data 1", "create-undo-data 2 "}));
  EXPECT_EQ(historyNames().size(), before);
}

// From the cases: a lone multi-group parameter names the record after itself and its group,
// counted from 1 (group "1" gives "(2)"). Single-group parameters take the given name, or fall
// back to "Single change" when it is empty. Mixed multi-group parameters keep the given name and
// add each group once in ascending order. Groups 0, 0 and 2 give "(1) (3)", because "multi" and
// "multi2" in group 0 share "(1)".
TEST_F(CUIParamGroupUndoTest, RecordsAreNamedAfterWhatChanged) {
  struct Case {
    std::vector<std::pair<const char*, const char*>> changed;  // bridge, group
    const char* name;
    std::string expected;
  } cases[] = {
      {{{"multi", "1"}}, "Move points", "Multi change (2)"},
      {{{"single", "0"}, {"single2", "0"}}, "Move points", "Move points"},
      {{{"single", "0"}, {"single2", "0"}}, "", "Single change"},
      {{{"multi", "0"}, {"multi2", "0"}, {"multi", "2"}}, "Move points", "Move points (1) (3)"},
  };
  // Every case adds parameters to the one host h, so k keeps their names distinct across cases.
  int k = 0;
  for (const Case& c : cases) {
    std::vector<CUIParam*> params;
    for (const auto& [bridgeName, group] : c.changed)
      params.push_back(on(("p" + std::to_string(k++)).c_str(), bridgeName, group));
    start();
    for (CUIParam* p : params) undo.registerParamChange(p);
    // The writes come after registering. Without them the record would be removed as in the first
    // test, and history would gain no name.
    for (CUIParam* p : params) p->setRealValue(0, CSubDouble(7));
    undo.submit(c.name);
    settle();
    EXPECT_EQ(historyNames().back(), c.expected) << c.name;
  }
}

// a and b share the bridge "multi" but follow groups 0 and 1.
TEST_F(CUIParamGroupUndoTest, AParameterRegisteredTwiceIsListedOnceAndSharedBridgesKeepTheRecord) {
  CUIParam* a = on("a", "multi");
  CUIParam* b = on("b", "multi", "1");
  start();
  undo.registerParamChange(a);
  undo.registerParamChange(a);
  undo.registerParamChange(b);
  EXPECT_TRUE(sent().empty()) << "no remove-undo-data for the record the bridge already holds";
  a->setRealValue(0, CSubDouble(40));
  b->setRealValue(0, CSubDouble(41));
  undo.submit("Both");
  settle();
  // a's two registrations still give group 0 once, as "(1)", beside b's group 1 as "(2)".
  EXPECT_EQ(historyNames().back(), "Multi change (1) (2)");
  EXPECT_EQ(current(multi, 0)[0], 40.0);
  EXPECT_EQ(current(multi, 1)[0], 41.0);
}

// After submit, a write goes out with record -1. This is where
// OneEditOpensSendsAndSubmitsOneRecord shows a record id.
TEST_F(CUIParamGroupUndoTest, AfterSubmittingTheBridgesSendWithoutTheRecord) {
  CUIParam* a = on("a", "multi");
  start();
  undo.registerParamChange(a);
  a->setRealValue(0, CSubDouble(3));
  undo.submit("");
  sent();
  a->setRealValue(0, CSubDouble(4));
  EXPECT_EQ(sent(), std::vector<std::string>{"change-param -1 0 0 1 4.00"});
  undo.submitCancelled();
  // submit("") had moved the collector to record 2, so cancelling removes 2 and opens 3.
  EXPECT_EQ(sent(), (std::vector<std::string>{"remove-undo-data 2", "create-undo-data 3 "}));
}

TEST_F(CUIParamGroupUndoTest, SuccessiveWheelStepsMakeOneEntry) {
  CUIParam* a = on("a", "multi");
  start();
  const std::size_t before = historyNames().size();
  for (int step = 0; step < 3; ++step) {
    // startCombining before each step lets the three submits share one history entry. The last
    // value written, 12, is the one that stays.
    undo.startCombining();
    undo.registerParamChange(a);
    a->setRealValue(0, CSubDouble(10 + step));
    undo.submit("Wheel");
  }
  settle();
  EXPECT_EQ(historyNames().size(), before + 1);
  EXPECT_EQ(historyNames().back(), "Multi change (1)");
  EXPECT_EQ(current(multi, 0)[0], 12.0);
  EXPECT_EQ(base->getOpenRecords().count, 1) << "only the collector's next record stays open";
}

}  // namespace
}  // namespace qen::test
