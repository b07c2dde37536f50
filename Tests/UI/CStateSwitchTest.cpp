// The state switch: parsing 'if' expressions and their errors, registering states, choosing
// and applying them as parameter values change, and replacing target objects by a state tag.
#include <algorithm>

#include "ParamBindingTestSupport.h"
#include "UI/CParamGroupSelector.h"
#include "UI/CStateSwitch.h"
#include "UI/CView.h"
#include "UI/CViewArea.h"
#include "UI/CWindowSharedData.h"

namespace qen::test {
namespace {

/// A "ui:state-data" child.
markup::Node stateData(const char* name, Attributes attributes) {
  // Builds a state child: its "if" condition, targets and the attribute values to apply when it
  // holds.
  return node("ui:state-data", name, std::move(attributes));
}

// Fixture with two bridges: b leads to the signed parameter, m to plugin.multi. The writer and
// other parameters write through them, so a test changes a value the way the interface would and
// the switch reacts.
class StateSwitchTest : public ParamBindingFixture {
 protected:
  void SetUp() override {
    ParamBindingFixture::SetUp();
    addCreator("ui:state-switch", &CStateSwitch::create, &CObject::registerHandlers);
    addCreator("ui:state-data", &CObject::create, &CObject::registerHandlers);
    addCreator("core:object", &CObject::create, &CObject::registerHandlers);
    infos.push_back(std::make_unique<CAudioParamInfo>());
    CAudioParamInfo& info = *infos.back();
    describe(info, 1, "-10", "10", "0,0,0");
    info.name = CString("plugin.signed");
    define("plugin.signed", named(info, "Signed"));
    bridge("b", "plugin.signed");
    bridge("m", "plugin.multi");
    writerHost = host("writer");
    // A value written through the writer lands on bridge b, and one written through other lands on
    // bridge m. Those bridges are the names used in the tests' "if" expressions.
    writer = param(writerHost, "w", {{"bridge", "^^b"}});
    other = param(writerHost, "o", {{"bridge", "^^m"}});
  }
  /// Loads the template "ui:ui-param", the objects "one" and "two" and the switch "ui.sw" with
  /// the attributes and children; returns the load's error.
  CErrorCode load(Attributes attributes, std::vector<markup::Node> children) {
    // The ui:ui-param template lets the switch create its own parameter per referenced bridge.
    // test:replacement makes an object with made=1, which a state-tag puts in place of each
    // target.
    std::vector<markup::Node> nodes{runtimeTemplate("ui:ui-param", node("ui:ui-param", "ui-param")),
                                    runtimeTemplate("test:replacement", node("core:object", "x", {{"made", "1"}})),
                                    node("core:object", "one", {{"shade", "none"}}),
                                    node("core:object", "two", {{"shade", "none"}}),
                                    node("ui:state-switch", "sw", std::move(attributes), std::move(children))};
    return loadViews(*ui, document, std::move(nodes));
  }
  CStateSwitch* build(Attributes attributes, std::vector<markup::Node> children) {
    CErrorCode err = load(std::move(attributes), std::move(children));
    EXPECT_FALSE(err) << lines(err);
    // The log is cleared after loading, so tests see only messages produced by later writes.
    log.clear();
    return dynamic_cast<CStateSwitch*>(ui->findObject(".sw"));
  }
  /// Writes element of the bridge b (or of the bridge m with onOther) as one change.
  void write(double value, int element = 0, bool onOther = false) {
    CUIParam* p = onOther ? other : writer;
    // startChange and finishChange bracket the write, so the switch sees one complete change per
    // call.
    p->startChange();
    p->setRealValue(element, value);
    p->finishChange();
  }
  std::string shade(const char* object) const { return narrow(ui->findObject(object)->getStringAttribute("shade")); }
  /// The switch's "ui-param-dynamic" children.
  int dynamicParams(CStateSwitch* sw) const {
    int count = 0;
    // Only children that are CUIParam are counted. These include the parameters the switch creates
    // for bridges and any declared directly in it.
    for (int i = 0; i < sw->getChilds().getItemCount(); ++i)
      if (dynamic_cast<CUIParam*>(sw->getChilds()[i].get())) ++count;
    return count;
  }

  CObjectParamHost* writerHost = nullptr;
  CUIParam* writer = nullptr;
  CUIParam* other = nullptr;
  CConsoleCapture log;
  std::unique_ptr<CScopedResource> document;
};

struct ParsedCase {
  const char* text;
  std::vector<std::vector<std::string>> groups;  // per condition: "name element negated v1 v2 ..."
};

std::string describeCondition(const CStateSwitch::CCondition& c) {
  // Formats a condition as "name element =|! values", for example "ui.b 2 = 1" or "ui.b 0 ! 0 1".
  std::string line = narrow(c.name) + " " + std::to_string(c.element) + " " + (c.negated ? "!" : "=");
  for (int i = 0; i < c.values.getItemCount(); ++i) line += " " + std::to_string(c.values[i]);
  return line;
}

TEST_F(StateSwitchTest, ExpressionsParseIntoGroupsOfConditions) {
  CStateSwitch* sw = build({{"bridge", "ui.b"}}, {});
  // A missing name takes the switch's bridge ("1 2"). "==" and "!=!" fold into a single = or !. A
  // non-numeric index falls back to 0, and text after "]" is ignored. 0x, # and $ are hex prefixes
  // (16, 17, 18). Doubled, leading and trailing | or & are skipped.
  const std::vector<ParsedCase> cases = {
      {"ui.b=0", {{"ui.b 0 = 0"}}},
      {"ui.b!=0", {{"ui.b 0 ! 0"}}},
      {"ui.b=!0 1", {{"ui.b 0 ! 0 1"}}},
      {"ui.b=1 & ui.m=1", {{"ui.b 0 = 1", "ui.m 0 = 1"}}},
      {"ui.b=1 | ui.m=1", {{"ui.b 0 = 1"}, {"ui.m 0 = 1"}}},
      {"ui.b[2]=1", {{"ui.b 2 = 1"}}},
      {"1 2", {{"ui.b 0 = 1 2"}}},
      {"ui.b==1", {{"ui.b 0 = 1"}}},
      {"=1", {{"ui.b 0 = 1"}}},
      {"ui.b!=!1", {{"ui.b 0 ! 1"}}},
      {"ui.b[x]=1", {{"ui.b 0 = 1"}}},
      {"ui.b[2]junk=1", {{"ui.b 2 = 1"}}},
      {" ui.m = 0x10 #11 $12 -3 ", {{"ui.m 0 = 16 17 18 -3"}}},
      {"||ui.b=1&&ui.m=2||", {{"ui.b 0 = 1", "ui.m 0 = 2"}}},
  };
  for (const ParsedCase& c : cases) {
    CStateSwitch::CExpression expression;
    CErrorCode err = sw->buildExpression(CString(c.text), expression);
    ASSERT_FALSE(err) << c.text << "\n" << lines(err);
    std::vector<std::vector<std::string>> got;
    for (int g = 0; g < expression.getItemCount(); ++g) {
      got.emplace_back();
      for (int i = 0; i < expression[g].getItemCount(); ++i) got.back().push_back(describeCondition(expression[g][i]));
    }
    EXPECT_EQ(got, c.groups) << c.text;
  }
  // Two interface parameters are expected: one for ui.b and one for ui.m, since both are
  // referenced.
  EXPECT_EQ(dynamicParams(sw), 2) << "one interface parameter per bridge";
}

TEST_F(StateSwitchTest, MalformedExpressionsFailWithTheirMessages) {
  CStateSwitch* sw = build({{"bridge", "ui.b"}}, {});
  CStateSwitch* plain = nullptr;
  // This switch is created without a bridge attribute, so an expression with no name has no bridge
  // to fall back on.
  ASSERT_FALSE(ui->createChild(plain, "ui:state-switch", "plain", false));
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"|", "Condition group list cannot be empty: '|'"},
      {"ui.b=1|&", "Condition list cannot be empty: '&'"},
      {"x=1==2", "Invalid 'if' attribute syntax."},
      {"ui.b=  ", "Value list cannot be empty: 'ui.b=  '"},
      {"ui.b=!", "Value list cannot be empty: 'ui.b=!'"},
      {"ui.b=1 !2", "The '!' sign is only allowed before the list of values: '1 !2'"},
      {"ui.b=1 z", "Invalid integer value 'z'"},
      {"ui.nothing=1", "Unable to find object 'ui.nothing' ('ui.nothing')"},
  };
  for (const auto& [text, message] : cases) {
    CStateSwitch::CExpression expression;
    const std::string got = lines(sw->buildExpression(CString(text), expression));
    EXPECT_NE(got.find(message), std::string::npos) << text << "\n" << got;
  }
  CStateSwitch::CExpression expression;
  const std::string got = lines(plain->buildExpression(CString("1"), expression));
  EXPECT_NE(got.find("Default bridge name is not set."), std::string::npos) << got;
}

TEST_F(StateSwitchTest, StateDataWithoutAttributesOrWithReservedNamesFailsTheBuild) {
  // These loads should fail. The first state has neither state-attrs nor state-tag. In the other
  // two, "if" and "state-target" are listed as attributes to set, and those names are reserved.
  const std::vector<std::pair<Attributes, const char*>> cases = {
      {{{"if", "ui.b=0"}, {"state-target", "^one"}}, "Both state-attrs and state-tag are empty in ui.sw.s"},
      {{{"if", "ui.b=0"}, {"state-target", "^one"}, {"state-attrs", "shade if"}},
       "Reserved attribute name specified in state-attrs in ui.sw.s"},
      {{{"state-attrs", "state-target"}}, "Reserved attribute name specified in state-attrs in ui.sw.s"},
  };
  for (const auto& [attributes, message] : cases) {
    const std::string got = lines(load({}, {stateData("s", attributes)}));
    EXPECT_NE(got.find(message), std::string::npos) << got;
  }
}

// The bridge starts at 0, so "hidden" holds from the load. "shown" has no "if" and is used
// whenever "hidden" does not hold: for 1, and for −3 in the signed range.
TEST_F(StateSwitchTest, TheInterfaceFormHidesItsFrameWhileTheValueIsZero) {
  addCreator("ui:view", &CView::create, &CView::registerHandlers);
  addCreator("ui:window-shared-data", &CWindowSharedData::create, &CObject::registerHandlers);
  addCreator("ui:param-group-selector", &CParamGroupSelector::create, &CParamGroupSelector::registerHandlers);
  std::vector<markup::Node> nodes{
      runtimeTemplate("ui:ui-param", node("ui:ui-param", "ui-param")),
      node("ui:param-group-selector", "groupsel", {{"interface-client", "^interface-client"}, {"group-index", "0"}}),
      node("ui:window-shared-data", "window-shared-data"),
      node("core:object", "palette"),
      node("ui:view", "main", {{"is-root-view", "true"}, {"width", "100"}, {"height", "100"}},
           {node("ui:view", "frame", {{"width", "50"}, {"height", "50"}}),
            node("ui:state-switch", "sw", {{"target", "^frame"}, {"group-selector", "ui.groupsel"}},
                 {stateData("hidden", {{"if", "ui.b=0"},
                                       {"state-target", "^frame"},
                                       {"state-attrs", "is-hidden"},
                                       {"is-hidden", "true"}}),
                  stateData("shown", {{"state-target", "^frame"}, {"state-attrs", "is-hidden"}, {"is-hidden", "false"}})})})};
  CErrorCode err = loadViews(*ui, document, std::move(nodes));
  ASSERT_FALSE(err) << lines(err);
  auto* frame = dynamic_cast<CView*>(ui->findObject(".main.frame"));
  ASSERT_NE(frame, nullptr);
  EXPECT_FALSE(frame->getViewArea()->getIsVisible());
  for (const auto& [value, visible] : std::vector<std::pair<double, bool>>{{1, true}, {0, false}, {-3, true}}) {
    write(value);
    EXPECT_EQ(frame->getViewArea()->getIsVisible(), visible) << value;
  }
}

TEST_F(StateSwitchTest, WithoutStateDataNothingChanges) {
  CStateSwitch* sw = build({{"bridge", "ui.b"}}, {});
  write(3);
  EXPECT_EQ(shade(".one"), "none");
  // With no state children, nothing is registered and even the default state carries no attribute
  // sets.
  EXPECT_EQ(sw->getStateCount(), 0);
  EXPECT_EQ(sw->getDefaultState().attributeSets.count, 0);
}

TEST_F(StateSwitchTest, WithoutADefaultStateTheLastResultStays) {
  // The only state has a condition. When it stops holding at 2, no fallback exists, so "lit"
  // stays.
  build({}, {stateData("s", {{"if", "ui.b=1"}, {"state-target", "^one"}, {"state-attrs", "shade"}, {"shade", "lit"}})});
  EXPECT_EQ(shade(".one"), "none");
  write(1);
  EXPECT_EQ(shade(".one"), "lit");
  write(2);
  EXPECT_EQ(shade(".one"), "lit");
}

// Every holding state is applied in order. At 2, "second" overrides "first" on one, while two
// keeps "first". The unconditioned "rest" applies only when neither conditioned state holds, as at
// 0 and 5.
TEST_F(StateSwitchTest, EveryHoldingStateIsAppliedAndTheLaterWins) {
  build({}, {stateData("first", {{"if", "ui.b=1 2"}, {"state-target", "^one ^two"}, {"state-attrs", "shade"}, {"shade", "first"}}),
             stateData("second", {{"if", "ui.b=2"}, {"state-target", "^one"}, {"state-attrs", "shade"}, {"shade", "second"}}),
             stateData("rest", {{"state-target", "^one ^two"}, {"state-attrs", "shade"}, {"shade", "rest"}})});
  EXPECT_EQ(shade(".one") + " " + shade(".two"), "rest rest");
  write(2);
  EXPECT_EQ(shade(".one") + " " + shade(".two"), "second first");
  write(1);
  EXPECT_EQ(shade(".one") + " " + shade(".two"), "first first");
  write(5);
  EXPECT_EQ(shade(".one") + " " + shade(".two"), "rest rest");
}

// Values are rounded before matching −1, 1 and 2. 0.5 → 1 and −0.5 → −1 hold, while 0.4 → 0 and
// 2.5 → 3 do not. 2.4 → 2 and −1.4 → −1 hold.
TEST_F(StateSwitchTest, ValuesRoundHalvesAwayFromZero) {
  build({{"bridge", "ui.b"}},
        {stateData("s", {{"if", "-1 1 2"}, {"state-target", "^one"}, {"state-attrs", "shade"}, {"shade", "held"}}),
         stateData("d", {{"state-target", "^one"}, {"state-attrs", "shade"}, {"shade", "not"}})});
  for (const auto& [value, expected] : std::vector<std::pair<double, const char*>>{
           {0.5, "held"}, {0.4, "not"}, {-0.5, "held"}, {2.4, "held"}, {2.5, "not"}, {-1.4, "held"}}) {
    write(value);
    EXPECT_EQ(shade(".one"), expected) << value;
  }
}

TEST_F(StateSwitchTest, ElementOffsetsReadFurtherElements) {
  build({}, {stateData("s", {{"if", "ui.b[2]=4"}, {"state-target", "^one"}, {"state-attrs", "shade"}, {"shade", "four"}}),
             stateData("d", {{"state-target", "^one"}, {"state-attrs", "shade"}, {"shade", "other"}})});
  // Element 0 is written, but the condition reads element 2, so the state does not hold until
  // element 2 becomes 4.
  write(4, 0);
  EXPECT_EQ(shade(".one"), "other");
  write(4, 2);
  EXPECT_EQ(shade(".one"), "four");
}

TEST_F(StateSwitchTest, ARelativeBridgeNameIsNeverFoundAndHolds) {
  CStateSwitch* sw =
      build({}, {stateData("s", {{"if", "^b=7"}, {"state-target", "^one"}, {"state-attrs", "shade"}, {"shade", "held"}}),
                 stateData("d", {{"state-target", "^one"}, {"state-attrs", "shade"}, {"shade", "not"}})});
  // "^b" is never resolved to a parameter. Its condition counts as holding from the load onwards,
  // so the default "d" never applies and the failure is logged.
  EXPECT_EQ(shade(".one"), "held");
  write(1);
  EXPECT_EQ(shade(".one"), "held");
  const std::vector<std::string> logged = logLines(log);
  ASSERT_FALSE(logged.empty());
  EXPECT_EQ(logged.back(), "No UIParam for ^b // ui.sw");
  EXPECT_EQ(dynamicParams(sw), 1);
}

TEST_F(StateSwitchTest, EmptyTargetsAndEmptyAttributeNamesSetNothing) {
  // State "s" names no target, so its shade reaches no object. In "t", the doubled space in "shade
  // size" leaves an empty name between the two real ones.
  CStateSwitch* sw =
      build({}, {stateData("s", {{"if", "ui.b=0"}, {"state-attrs", "shade"}, {"shade", "lost"}}),
                 stateData("t", {{"if", "ui.b=0"}, {"state-target", "^two"}, {"state-attrs", "shade  size"}, {"shade", "lit"}, {"size", "3"}})});
  EXPECT_EQ(shade(".one"), "none");
  EXPECT_EQ(shade(".two"), "lit");
  EXPECT_EQ(narrow(ui->findObject(".two")->getStringAttribute("size")), "3");
  ASSERT_EQ(sw->getStateCount(), 2);
  // Attribute sets are keyed by the target text as written, here "^two".
  const CEventParams& set = sw->getStateAt(1).attributeSets.find(CString("^two")).value();
  EXPECT_TRUE(set.find(CString()) != set.end()) << "the empty name is recorded";
  EXPECT_TRUE(ui->findObject(".two")->findAttribute(CString()) == nullptr);
}

TEST_F(StateSwitchTest, AStateTagReplacesEveryTargetOnceAndLaterStatesReachTheNewObjects) {
  // The tag replaces one and two with test:replacement objects. State "t" is applied after it, so
  // its shade reaches the new ".one".
  CStateSwitch* sw = build({{"target", "^one ^two"}},
                           {stateData("s", {{"if", "ui.b=1"}, {"state-tag", "test:replacement"}}),
                            stateData("t", {{"if", "ui.b=1 2"}, {"state-target", "^one"}, {"state-attrs", "shade"}, {"shade", "lit"}})});
  write(1);
  CObject* replaced = ui->findObject(".one");
  ASSERT_NE(replaced, nullptr);
  EXPECT_EQ(narrow(replaced->getStringAttribute("made")), "1");
  EXPECT_EQ(narrow(ui->findObject(".two")->getStringAttribute("made")), "1");
  EXPECT_EQ(shade(".one"), "lit");
  EXPECT_EQ(narrow(sw->getCurrentTag()), "test:replacement");
  ASSERT_FALSE(replaced->setAttribute("mark", "kept", true));
  write(2);
  write(1);
  // Writing 2 keeps the tag and writing 1 again requests the same tag, so the marked replacement
  // is not rebuilt.
  EXPECT_EQ(narrow(ui->findObject(".one")->getStringAttribute("mark")), "kept") << "an equal tag replaces nothing";
}

TEST_F(StateSwitchTest, ATargetNamingNoObjectIsSkippedAndTheOthersAreReplaced) {
  // "^missing" resolves to nothing and is logged. "^two" is still replaced, so one bad target does
  // not stop the others.
  CStateSwitch* sw = build({{"target", "^missing ^two"}}, {stateData("s", {{"if", "ui.b=1"}, {"state-tag", "test:replacement"}})});
  write(1);
  EXPECT_EQ(narrow(ui->findObject(".two")->getStringAttribute("made")), "1");
  EXPECT_EQ(narrow(sw->getCurrentTag()), "test:replacement");
  const std::vector<std::string> logged = logLines(log);
  EXPECT_TRUE(std::any_of(logged.begin(), logged.end(),
                          [](const std::string& line) { return line.find("Target object not found") != std::string::npos; }));
}

TEST_F(StateSwitchTest, AParameterWithoutABridgeIsHostedButNotEntered) {
  // A parameter declared without a bridge stays as a child and is counted, but it takes no part in
  // conditions. The state still reacts to ui.b through the parameter made for it.
  CStateSwitch* sw = build({}, {node("ui:ui-param", "plain", {{"is-simple-attr", "true"}}),
                                stateData("s", {{"if", "ui.b=1"}, {"state-target", "^one"}, {"state-attrs", "shade"}, {"shade", "lit"}})});
  ASSERT_NE(sw, nullptr);
  write(1);
  EXPECT_EQ(shade(".one"), "lit");
  EXPECT_EQ(dynamicParams(sw), 2) << "the plain parameter and the one made for ui.b";
}

}  // namespace
}  // namespace qen::test
