// The group selector: its own index, the index held by its group parameter, the limit of an
// active-groups list, group counts from the interface client, and interface parameters that
// follow it.
#include "ParamBindingTestSupport.h"
#include "UI/CParamGroupSelector.h"
#include "UI/CValueList.h"

namespace qen::test {
namespace {

// Two tallies listen on ui.sel, one for group-change and one for group-selector-ready, so the
// tests can count both events.
class CParamGroupSelectorTest : public ParamBindingFixture {
 protected:
  void SetUp() override {
    ParamBindingFixture::SetUp();
    addCreator("ui:param-group-selector", &CParamGroupSelector::create, &CParamGroupSelector::registerHandlers);
    addCreator("ui:value-list-manual", &CValueList::create, &CValueList::registerHandlers);
    changes = make<CEventTally>(ui, "test:tally", "changes");
    changes->listenObject("ui.sel", "group-change", "count");
    ready = make<CEventTally>(ui, "test:tally", "ready");
    ready->listenObject("ui.sel", "group-selector-ready", "count");
  }
  /// The selector "ui.sel" with the attributes (its client is the tree's).
  CParamGroupSelector* selector(const Attrs& more = {}) {
    // The extra attributes pass through paramsOf, and the interface client is always set to the
    // tree's own.
    CEventParams attrs = paramsOf(more);
    attrs[CString("interface-client")] = "^interface-client";
    CParamGroupSelector* made = nullptr;
    CErrorCode err = ui->createChild(made, "ui:param-group-selector", "sel", false, &attrs);
    EXPECT_FALSE(err) << lines(err);
    return made;
  }
  /// The value list "ui.groups" holding texts.
  CValueList* groupsList(const std::vector<std::string>& texts) {
    CValueList* made = make<CValueList>(ui, "ui:value-list-manual", "groups");
    setTexts(made, texts);
    return made;
  }
  // Replaces the list's values with the texts, in the given order.
  static void setTexts(CValueList* made, const std::vector<std::string>& texts) {
    CStructArray<CString, 32> values;
    for (const std::string& t : texts) values.add(CString(t.c_str()));
    CErrorCode err = made->setValues(values);
    EXPECT_FALSE(err) << lines(err);
  }
  /// The indexes sent with "group-change" so far, emptied.
  std::vector<std::string> taken() { return std::exchange(changes->seen, {}); }
  static void setIndex(CParamGroupSelector* s, const char* index) {
    CErrorCode err = s->setAttribute("group-index", index, true);
    EXPECT_FALSE(err) << lines(err);
  }

  CEventTally* changes = nullptr;
  CEventTally* ready = nullptr;
};

TEST(GroupSelectorCreators, TheModuleCreatesGroupSelectorsByTheirTag) {
  EXPECT_TRUE(moduleCreates<CParamGroupSelector>("ui:param-group-selector"));
}

TEST_F(CParamGroupSelectorTest, ASelectorWithoutIndexReportsMinusOneAndStaysSilent) {
  CParamGroupSelector* s = selector();
  // Without "group-index" the index is -1 and broadcasting sends no group-change. The ready event
  // has still fired once.
  EXPECT_EQ(s->getGroupIndex(), -1);
  CErrorCode err = s->broadcastGroupIndex();
  EXPECT_FALSE(err) << lines(err);
  EXPECT_TRUE(taken().empty());
  EXPECT_EQ(ready->seen.size(), 1u);
}

TEST_F(CParamGroupSelectorTest, ItsOwnIndexIsSentOncePerChange) {
  CParamGroupSelector* s = selector();
  // Setting 3 a second time sends nothing, because only real changes go out.
  setIndex(s, "3");
  setIndex(s, "3");
  setIndex(s, "1");
  EXPECT_EQ(taken(), (std::vector<std::string>{"index=3", "index=1"}));
  setIndex(s, "x");
  EXPECT_EQ(s->getGroupIndex(), 0) << "an index that is no number";
}

TEST_F(CParamGroupSelectorTest, AnActiveGroupParameterHoldsTheIndexRounded) {
  bridge("b", "plugin.single");
  CParamGroupSelector* s = selector();
  // A "ui-param-group" child bound to the single-group bridge holds the index as a real value.
  CUIParam* p = param(s, "ui-param-group", {{"bridge", "^^b"}});
  taken();
  // 2.5 rounds up to 3, and 2.4 rounds down to 2.
  p->setRealValue(0, CSubDouble(2.5));
  EXPECT_EQ(s->getGroupIndex(), 3);
  EXPECT_EQ(taken().front(), "index=3");
  p->setRealValue(0, CSubDouble(2.4));
  EXPECT_EQ(s->getGroupIndex(), 2);
  sent();
  // setGroupIndex writes 4 to the parameter, which the bridge sends for group 0, element 0.
  CErrorCode err = s->setGroupIndex(4);
  EXPECT_FALSE(err) << lines(err);
  EXPECT_EQ(sent(), std::vector<std::string>{"change-param -1 0 0 1 4.00"}) << "written to the parameter";
  EXPECT_EQ(s->getGroupIndex(), 4);
}

TEST_F(CParamGroupSelectorTest, AnInactiveGroupParameterLeavesTheIndexToTheSelectorUntilItIsActive) {
  // "plugin.later" has no description yet, so the group parameter is inactive and the selector
  // keeps its own index, 4.
  CParamBridge* b = bridge("b", "plugin.later");
  CParamGroupSelector* s = selector();
  CUIParam* p = param(s, "ui-param-group", {{"bridge", "^^b"}});
  setIndex(s, "4");
  EXPECT_EQ(taken(), std::vector<std::string>{"index=4"});
  CAudioParamInfo& info = named(floatInfo("plugin.later", "1"), "Later");
  info.storageInfo.isSingleGroup = true;
  // A defaults record holding 1, built with the description's storage info.
  Change defaults(9999, 0, {1}, true, info.storageInfo);
  // update-param-info for the bridge's listener: a count and one description, then a count and one
  // defaults record.
  sendToClient(-1, ByteBuilder()
                       .str("update-param-info")
                       .i32(b->getListenerId())
                       .i32(1)
                       .raw(stored(info))
                       .i32(1)
                       .raw(stored(defaults.record))
                       .bytes);
  // Once the parameter is active, its value 1 becomes the index and is broadcast.
  EXPECT_TRUE(p->isActive());
  EXPECT_EQ(s->getGroupIndex(), 1);
  EXPECT_EQ(taken(), std::vector<std::string>{"index=1"});
}

TEST_F(CParamGroupSelectorTest, AnActiveGroupsListLimitsTheIndex) {
  // "Left;1" and "Right;3" allow groups 0 and 2.
  CValueList* list = groupsList({"Left;1", "Right;3"});
  CParamGroupSelector* s = selector({{"active-groups-list", "^groups"}});
  struct Case {
    const char* candidate;
    int index;
  } cases[] = {{"2", 2}, {"1", 0}, {"5", 0}};
  for (const Case& c : cases) {
    setIndex(s, c.candidate);
    EXPECT_EQ(s->getGroupIndex(), c.index) << c.candidate;
  }
  // Texts without ';' read as group 0, so 2 falls back to 0.
  setTexts(list, {"a", "b"});
  setIndex(s, "2");
  EXPECT_EQ(s->getGroupIndex(), 0) << "titles without ';' list group 0";
  // The candidate set earlier, 2, becomes the index again without a new setIndex call.
  setTexts(list, {});
  EXPECT_EQ(s->getGroupIndex(), 2) << "an empty list leaves the candidate";
}

TEST_F(CParamGroupSelectorTest, NewCountsAndListsSendOnlyChangedIndexes) {
  CValueList* list = groupsList({"a;1", "b;2", "c;3"});
  // Groups 0 to 2 are allowed and 1 is among them, so creation sends index=1.
  CParamGroupSelector* s = selector({{"active-groups-list", "^groups"}, {"group-index", "1"}});
  EXPECT_EQ(taken(), std::vector<std::string>{"index=1"});
  // A group count of 4 from the interface client keeps index 1, so no event is sent.
  sendToClient(-1, ByteBuilder().str("update-group-count").i32(4).bytes);
  EXPECT_TRUE(taken().empty()) << "the index stays";
  setTexts(list, {"a;1", "b;2", "c;3", "d;4"});
  EXPECT_TRUE(taken().empty());
  // Only groups 2 and 3 remain. Index 1 is dropped, and the first listed group, 2, is sent.
  setTexts(list, {"c;3", "d;4"});
  EXPECT_EQ(taken(), std::vector<std::string>{"index=2"}) << "the first listed group";
  (void)s;
}

TEST_F(CParamGroupSelectorTest, GroupsAreReadAfterTheLastSemicolon) {
  struct Case {
    const char* text;
    int group;
  } cases[] = {{"x;1", 0}, {"a;b;3", 2}, {"plain", 0}, {"x;", -1}, {"x;y", -1}, {"x;#2", 1}};
  for (const Case& c : cases)
    EXPECT_EQ(CParamGroupSelector::extractGroupIndexFromString(CString(c.text)), c.group) << c.text;
}

TEST_F(CParamGroupSelectorTest, InterfaceParametersFollowTheSelector) {
  bridge("b", "plugin.multi");
  CParamGroupSelector* s = selector({{"group-index", "1"}});
  CObjectParamHost* h = host("h");
  // p finds ui.sel through "group-selector" and starts at its group 1.
  CUIParam* p = param(h, "p", {{"bridge", "^^b"}, {"group-selector", "^^sel"}});
  EXPECT_EQ(p->getCurrentGroup(), 1);
  EXPECT_EQ(p->getGroupSelector(), s);
  // take() empties the host's earlier records, so only the update from the index change remains.
  h->take();
  setIndex(s, "2");
  EXPECT_EQ(p->getCurrentGroup(), 2);
  EXPECT_EQ(h->take(), std::vector<std::string>{"update p 0 0"});
  CErrorCode err;
  // Pointing "group-selector" at a bridge fails with an incompatible type error.
  param(h, "q", {{"bridge", "^^b"}, {"group-selector", "^^b"}}, &err);
  ASSERT_TRUE(err);
  EXPECT_EQ(str(err->lines[0]), "Name attribute 'group-selector' refers to object '^^b' ('ui.b') of incompatible type.");
}

}  // namespace
}  // namespace qen::test
