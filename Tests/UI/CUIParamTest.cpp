// Interface parameters over a bridge, a shared attribute or their own attribute: building,
// group following, change replay, held updates, nested changes with their undo records, and
// group copies.
#include "ParamBindingTestSupport.h"

namespace qen::test {
namespace {

// bound() keeps the bridge and host in b and h so tests can read the host's trace or release both
// between cases.
class CUIParamTest : public ParamBindingFixture {
 protected:
  /// A direct host "h" with a parameter "p" bound to a bridge of param; the traces emptied.
  CUIParam* bound(const char* paramName, const Attrs& more = {}) {
    b = bridge("b", paramName);
    h = host("h");
    Attrs attrs = {{"bridge", "^^b"}};
    // Extra attributes come after "bridge", so a case can add options such as "element" or
    // "is-update-on-any-group".
    attrs.insert(attrs.end(), more.begin(), more.end());
    CUIParam* p = param(h, "p", attrs);
    // Emptying the host's trace and the sent messages leaves only what the test itself causes.
    h->take();
    sent();
    return p;
  }

  CParamBridge* b = nullptr;
  CObjectParamHost* h = nullptr;
};

TEST_F(CUIParamTest, ADirectHostSeesRegisterActivationAndTheFirstUpdate) {
  bridge("b", "plugin.multi");
  CObjectParamHost* direct = host("h");
  CUIParam* p = param(direct, "p", {{"bridge", "^^b"}});
  // A bound parameter is registered, activated and then given "update p 0 0". That is the same
  // report AGroupChangeUpdatesTheWholeParameterOnce gets for a whole-parameter update.
  EXPECT_EQ(direct->take(), (std::vector<std::string>{"register p", "activate p", "update p 0 0"}));
  EXPECT_TRUE(p->isActive());
  bridge("empty", "plugin.nothing");
  param(direct, "q", {{"bridge", "^^empty"}});
  // A bridge whose parameter "plugin.nothing" gives no storage leaves the parameter deactivated.
  // It still gets the first whole update.
  EXPECT_EQ(direct->take(), (std::vector<std::string>{"register q", "deactivate q", "update q 0 0"}));
}

TEST_F(CUIParamTest, BuildingFailsWithoutAHostOrWithAMissingSharedAttribute) {
  CObject* plain = make(ui, "test:recorder", "plain");
  CErrorCode err;
  param(plain, "p", {}, &err);
  ASSERT_TRUE(err);
  EXPECT_EQ(str(err->lines[0]), "Parent object does not support ui-param.");
  CObjectParamHost* h2 = host("h");
  param(h2, "q", {{"shared-attribute", "^^missing"}}, &err);
  ASSERT_TRUE(err);
  EXPECT_EQ(str(err->lines[0]), "Invalid parameter shared attribute '^^missing'.");
}

// With "element" 2, the parameter's offset 1 is element 3 of the source. Offset 0 reads element 2,
// which holds 30 in group 0, as the copy to group 2 shows ("10.00 20.00 30.00").
TEST_F(CUIParamTest, OffsetsCountFromTheParametersElement) {
  CUIParam* p = bound("plugin.multi", {{"element", "2"}});
  p->setRealValue(1, CSubDouble(60));
  EXPECT_EQ(sent(), std::vector<std::string>{"change-param -1 0 3 1 60.00"});
  EXPECT_EQ(h->take(), (std::vector<std::string>{"update p 3 1", "update p 3 1"}))
      << "once when the bridge applies the write, once when the audio side reports it";
  EXPECT_EQ(double(p->getRealValue(0)), 30.0);
  EXPECT_EQ(double(p->getRealValue(1)), 60.0);
}

// From the cases: a multi-group parameter in group 0 ignores a change to group 1 but takes group 0
// and group 9999. It takes any group when "is-update-on-any-group" is set. A single-group
// parameter takes a change of any group.
TEST_F(CUIParamTest, ChangesOfOtherGroupsAreIgnoredUnlessTheParameterTakesThem) {
  struct Case {
    const char* param;
    Attrs attrs;
    int group;
    bool taken;
  } cases[] = {
      {"plugin.multi", {}, 1, false},
      {"plugin.multi", {}, 0, true},
      {"plugin.multi", {}, 9999, true},
      {"plugin.multi", {{"is-update-on-any-group", "true"}}, 1, true},
      {"plugin.single", {}, 1, true},
  };
  for (const Case& c : cases) {
    CUIParam* p = bound(c.param, c.attrs);
    CEventParams params;
    params[CString("group")] = c.group;
    params[CString("element-offset")] = 1;
    params[CString("element-count")] = 2;
    CErrorCode err = p->runEvent("param-change", params);
    EXPECT_FALSE(err) << lines(err);
    // When taken, the offset 1 and count 2 of the event reach the host unchanged as "update p 1
    // 2".
    EXPECT_EQ(h->take(), c.taken ? std::vector<std::string>{"update p 1 2"} : std::vector<std::string>{})
        << c.param << " group " << c.group;
    // Both are released so the next case's bound() can make "b" and "h" again under the same
    // names.
    h->release();
    b->release();
  }
}

TEST_F(CUIParamTest, AGroupChangeUpdatesTheWholeParameterOnce) {
  CUIParam* p = bound("plugin.multi");
  // Group 0 is already current, so nothing is reported.
  groupChange(p, "0");
  EXPECT_TRUE(h->take().empty());
  groupChange(p, "1");
  EXPECT_EQ(h->take(), std::vector<std::string>{"update p 0 0"});
  EXPECT_EQ(p->getCurrentGroup(), 1);
  groupChange(p, "x");
  EXPECT_EQ(p->getCurrentGroup(), -1) << "an index that is no number";
}

// Element 9 is written and its report taken before holding.
TEST_F(CUIParamTest, HeldUpdatesReplayAsRunsOfElements) {
  CUIParam* p = bound("plugin.multi");
  p->setRealValue(9, CSubDouble(1));
  h->take();
  p->holdUpdates();
  for (int e : {8, 2, 3, 7, 4}) p->setRealValue(e, CSubDouble(1));
  EXPECT_TRUE(h->take().empty());
  CErrorCode err = p->unholdUpdates();
  EXPECT_FALSE(err) << lines(err);
  // Held writes to 8, 2, 3, 7 and 4 are sorted and joined into runs: elements 2 to 4 give "2 3",
  // and 7 to 8 give "7 2".
  EXPECT_EQ(h->take(), (std::vector<std::string>{"update p 2 3", "update p 7 2"}));
  p->holdUpdates();
  p->setRealValue(2, CSubDouble(1));
  // A group change while holding replaces the held run with one whole-parameter update.
  groupChange(p, "1");
  err = p->unholdUpdates();
  EXPECT_FALSE(err) << lines(err);
  EXPECT_EQ(h->take(), std::vector<std::string>{"update p 0 0"});
  err = p->unholdUpdates();
  EXPECT_TRUE(h->take().empty()) << "nothing held";
}

// Group 1 is shown as "(2)" in the record's name. The write goes out with record 1 and group 1,
// and the automation value 0.5 ends up stored as 50.
TEST_F(CUIParamTest, OneEditOpensSendsAndSubmitsOneRecord) {
  CUIParam* p = bound("plugin.multi");
  groupChange(p, "1");
  h->take();
  p->startChange(false, -1, nullptr);
  EXPECT_TRUE(sent().empty()) << "nothing is sent before the first write";
  p->setAutomationValue(0, CSubDouble(0.5), -1);
  EXPECT_EQ(h->take(), (std::vector<std::string>{"update p 0 1", "update p 0 1"}))
      << "the bridge's own copy, then the audio side's report";
  p->finishChange();
  // Create, change and submit arrive together only at finishChange, in that order.
  EXPECT_EQ(sent(), (std::vector<std::string>{"create-undo-data 1 Multi change (2)", "change-param 1 1 0 1 50.00",
                                              "submit-undo-data 1 ''"}));
  settle();
  EXPECT_EQ(current(multi, 1), (Values{50}));
  EXPECT_EQ(historyNames().back(), "Multi change (2)");
}

// Only the outer finishChange submits. The messages are one create, three change-param and one
// submit, five in all, and history gains one entry.
TEST_F(CUIParamTest, NestedChangesWithThreeWritesMakeOneRecord) {
  CUIParam* p = bound("plugin.multi");
  const std::size_t before = historyNames().size();
  p->startChange();
  p->startChange();
  p->setRealValue(0, CSubDouble(1));
  p->setRealValue(1, CSubDouble(2));
  p->finishChange();
  p->setRealValue(2, CSubDouble(3));
  p->finishChange();
  const std::vector<std::string> messages = sent();
  EXPECT_EQ(std::count(messages.begin(), messages.end(), "create-undo-data 1 Multi change (1)"), 1);
  EXPECT_EQ(messages.back(), "submit-undo-data 1 ''");
  EXPECT_EQ(messages.size(), 5u);
  EXPECT_EQ(historyNames().size(), before + 1);
  p->startChange();
  p->finishChange();
  EXPECT_TRUE(sent().empty()) << "a change without writes sends nothing";
}

// 0.123456 is kept as "0.1235": four decimals, rounded, and read back at that precision. Only the
// first of the four components of the read value carries it.
TEST_F(CUIParamTest, ASimpleAttributeParameterStoresFourDecimals) {
  CObjectParamHost* h2 = host("h");
  CUIParam* p = param(h2, "p", {{"is-simple-attr", "true"}, {"simple-def-value", "0.25"}});
  CEventTally* changed = tally(p, "value-changed");
  p->setRealValue(0, CSubDouble(0.123456));
  EXPECT_EQ(str(p->getStringAttribute("shared-attribute-value")), "0.1235");
  EXPECT_EQ(changed->seen.size(), 1u);
  const CSubDouble v = p->getRealValue(0);
  EXPECT_EQ((Values{v[0], v[1], v[2], v[3]}), (Values{0.1235, 0, 0, 0}));
  p->setRealValue(0, CSubDouble(-0.25));
  EXPECT_EQ(str(p->getStringAttribute("shared-attribute-value")), "-0.2500");
  // reset goes back to "simple-def-value", 0.25. A simple attribute holds one element of size one.
  p->reset(0, false, false);
  EXPECT_EQ(double(p->getRealValue(0)), 0.25);
  EXPECT_EQ(p->getElementCount(), 1);
  EXPECT_EQ(p->getElementSize(), 1);
}

TEST_F(CUIParamTest, ElementCountsFollowTheSource) {
  CUIParam* p = bound("plugin.multi");
  // "plugin.multi" gives three elements. A bridge with no storage gives a count and size of 0.
  EXPECT_EQ(p->getElementCount(), 3);
  bridge("empty", "plugin.nothing");
  CUIParam* q = param(h, "q", {{"bridge", "^^empty"}});
  EXPECT_EQ(q->getElementCount(), 0);
  EXPECT_EQ(q->getElementSize(), 0);
}

TEST_F(CUIParamTest, CopyingToTheCurrentGroupDoesNothing) {
  CUIParam* p = bound("plugin.multi");
  p->copyToGroup(0);
  EXPECT_TRUE(sent().empty());
  // Copying group 0 to group 2 sends all three values in one record, named after the target group
  // as "(3)".
  p->copyToGroup(2);
  EXPECT_EQ(sent(), (std::vector<std::string>{"create-undo-data 1 Multi change (3)",
                                              "change-param 1 2 0 3 10.00 20.00 30.00", "submit-undo-data 1 ''"}));
}

TEST_F(CUIParamTest, CopyingATextGroupKeepsItsTexts) {
  CUIParam* p = bound("plugin.text");
  p->setStringValue(0, "first");
  sent();
  p->copyToGroup(1);
  // The text is sent as it stands rather than as a number. After settling, group 1 of the source
  // holds it, and the parameter reads it back.
  EXPECT_EQ(sent(), (std::vector<std::string>{"create-undo-data 1 Text change (2)", "change-param 1 1 0 1 first",
                                              "submit-undo-data 1 ''"}));
  settle();
  EXPECT_EQ(textOf(text, 1), "first");
  CString shown;
  p->getStringValue(0, shown, 0, 1);
  EXPECT_EQ(str(shown), "first");
}

// An inactive parameter sends nothing for writes, resets or copies. It reads 0 and has no raw
// data.
TEST_F(CUIParamTest, InactiveParametersReadZerosAndIgnoreWrites) {
  bridge("empty", "plugin.nothing");
  CObjectParamHost* h2 = host("h");
  CUIParam* p = param(h2, "p", {{"bridge", "^^empty"}});
  sent();
  p->setRealValue(0, CSubDouble(3));
  p->reset(0, true, false);
  p->copyToGroup(1);
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(double(p->getRealValue(0)), 0.0);
  EXPECT_EQ(p->getRawDataValue(0, 0), nullptr);
}

}  // namespace
}  // namespace qen::test
