// The group controller: copying and resetting the current group of a set of parameters as one
// undo entry, the group it follows, and the set its children name.
#include "ParamBindingTestSupport.h"
#include "UI/CParamGroupSelector.h"
#include "UI/Controls/CParamGroupController.h"

namespace qen::test {
namespace {

// Each test has bridge b1 on the three-element "multi" parameter and b2 on a one-element parameter
// named "Other", so a controller over both sends one change-param per bridge.
class CParamGroupControllerTest : public ParamBindingFixture {
 protected:
  void SetUp() override {
    ParamBindingFixture::SetUp();
    addCreator("ui:param-group-selector", &CParamGroupSelector::create, &CParamGroupSelector::registerHandlers);
    addCreator("ui:param-group-controller", &CParamGroupController::create, &CParamGroupController::registerHandlers);
    addCreator("core:object", &CObject::create, &CObject::registerHandlers);
    define("plugin.multi2", named(floatInfo("plugin.multi2", "1"), "Other"));
    bridge("b1", "plugin.multi");
    bridge("b2", "plugin.multi2");
  }
  /// The selector "ui.sel" at a group, and the controller "ui.<name>" with the title and the
  /// children; the messages so far forgotten.
  CParamGroupController* controller(const char* name, const char* title, std::vector<markup::Node> children,
                                    const char* group = "0", bool withSelector = true) {
    std::vector<markup::Node> nodes;
    // Only one selector is built per test. Later controllers reuse ui.sel, and their group
    // argument is then not applied.
    if (withSelector && !ui->findObject(".sel"))
      nodes.push_back(node("ui:param-group-selector", "sel", {{"interface-client", "^interface-client"}, {"group-index", group}}));
    // With withSelector false the controller points at "ui.nothing", which resolves to no object.
    nodes.push_back(node("ui:param-group-controller", name,
                         {{"group-selector", withSelector ? "ui.sel" : "ui.nothing"},
                          {"interface-client", "ui.interface-client"},
                          {"title", title}},
                         std::move(children)));
    CErrorCode err = loadViews(*ui, document, std::move(nodes));
    EXPECT_FALSE(err) << lines(err);
    sent();
    return dynamic_cast<CParamGroupController*>(ui->findObject(CString(".") + name));
  }
  static markup::Node item(const char* bridgeName, const char* object = "") {
    return node("core:object", "item", {{"bridge", bridgeName}, {"object", object}});
  }
  // Puts the text, when given, into the event's "text" parameter. The return value is always
  // empty, so the tests read the messages through sent().
  static std::vector<std::string> run(CParamGroupController* c, const char* event, const char* text = nullptr) {
    CEventParams params;
    if (text) params[CString("text")] = text;
    CErrorCode err = c->runEvent(event, params);
    EXPECT_FALSE(err) << lines(err);
    return {};
  }

  std::unique_ptr<CScopedResource> document;
};

TEST_F(CParamGroupControllerTest, CopyingTakesTheGroupNumberedAfterTheLastSemicolon) {
  CParamGroupController* c = controller("ctl", "", {item("ui.b1"), item("ui.b2")});
  int record = 0;
  // Both texts name group 2 one-based, which is index 1. From group 0 the copy sends b1's three
  // values and b2's one value to group 1, under records 1 and then 2.
  for (const char* text : {"2", "x;2"}) {
    run(c, "copy-group", text);
    const std::string id = std::to_string(++record);
    EXPECT_EQ(sent(), (std::vector<std::string>{"create-undo-data " + id + " Group 1 to 2 copy",
                                                "change-param " + id + " 1 0 3 10.00 20.00 30.00",
                                                "change-param " + id + " 1 0 1 1.00", "submit-undo-data " + id + " ''"}))
        << text;
  }
  // None of these texts leads to a copy, so nothing is sent, not even a record.
  for (const char* text : {"0", "x", "", "1", "a;"}) {
    run(c, "copy-group", text);
    EXPECT_TRUE(sent().empty()) << text;
  }
}

TEST_F(CParamGroupControllerTest, UndoEntriesNameTheGroupsAndTheTitle) {
  // Group 1 of "multi" gets 55 first, so it differs from group 0.
  apply(multi, Change(1, 0, {55}, true));
  settle();
  // With the selector at group 1, copy text "1" targets group 0. The entry is named one-based as
  // "Group 2 to 1 copy", and the reset names group 2.
  CParamGroupController* plain = controller("plain", "", {item("ui.b1")}, "1");
  EXPECT_EQ(plain->getCurrentGroup(), 1);
  run(plain, "copy-group", "1");
  run(plain, "reset-group");
  // ui.sel already exists, so the group argument is not used here. The group-change event below
  // moves this controller to group 0.
  CParamGroupController* titled = controller("titled", "UI color", {item("ui.b1")});
  CEventParams index;
  index[CString("index")] = 0;
  ASSERT_FALSE(titled->runEvent("group-change", index));
  // With a title, the copy adds it in parentheses at the end, while the reset puts the title first
  // and the one-based group after it.
  run(titled, "copy-group", "3");
  run(titled, "reset-group");
  settle();
  const std::vector<std::string> names = historyNames();
  ASSERT_GE(names.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(names.end() - 4, names.end()),
            (std::vector<std::string>{"Group 2 to 1 copy", "Group 2 reset", "Group 1 to 3 copy (UI color)",
                                      "UI color (1) reset"}));
}

TEST_F(CParamGroupControllerTest, TheCurrentGroupFollowsTheSelector) {
  CParamGroupController* c = controller("ctl", "", {item("ui.b1")}, "2");
  EXPECT_EQ(c->getCurrentGroup(), 2);
  // Changing the selector's attribute reaches the controller at once.
  CErrorCode err = ui->findObject(".sel")->setAttribute("group-index", "1", true);
  EXPECT_FALSE(err) << lines(err);
  EXPECT_EQ(c->getCurrentGroup(), 1);
  CEventParams index;
  index[CString("index")] = "x";
  ASSERT_FALSE(c->runEvent("group-change", index));
  EXPECT_EQ(c->getCurrentGroup(), 0) << "an index that is no number";
}

TEST_F(CParamGroupControllerTest, WithoutASelectorTheControllerStartsAtGroupZero) {
  CConsoleCapture capture;
  // No selector: the lookup of "ui.nothing" is logged, and the current group stays 0.
  CParamGroupController* c = controller("ctl", "", {item("ui.b1")}, "0", false);
  EXPECT_EQ(c->getCurrentGroup(), 0);
  EXPECT_NE(logText(capture).find("Target object not found: ui.nothing"), std::string::npos) << logText(capture);
}

TEST_F(CParamGroupControllerTest, ChildrenNameBridgesOrOtherControllers) {
  CParamGroupController* inner = controller("inner", "", {item("ui.b1"), item("ui.b2")});
  // Children reach bridges in several ways: through another controller, through a bridge attribute
  // even when an object is also named, through an object that is itself a bridge, and through
  // "ui.gone", which resolves to nothing.
  CParamGroupController* outer =
      controller("outer", "", {item("", "ui.inner"), item("ui.b1", "ui.inner"), item("", "ui.b1"), item("ui.gone")});
  ASSERT_EQ(outer->getBridges().getItemCount(), 4);
  EXPECT_EQ(outer->getBridges()[2].getObjectName(), inner->getBridges()[0].getObjectName());
  EXPECT_EQ(str(outer->getBridges()[2].getObjectName()), "ui.b1") << "a child with bridge and object adds its bridge";
  // Each reset-param asks for group 0 and all elements (-1) under record 1, and the one record is
  // submitted after all of them.
  run(outer, "reset-group");
  EXPECT_EQ(sent(), (std::vector<std::string>{"create-undo-data 1 Group 1 reset", "reset-param 0 -1 1 0",
                                              "reset-param 0 -1 1 0", "reset-param 0 -1 1 0", "submit-undo-data 1 ''"}))
      << "the missing bridge is skipped";
}

TEST(GroupControllerCreators, TheModuleCreatesGroupControllersByTheirTag) {
  EXPECT_TRUE(moduleCreates<CParamGroupController>("ui:param-group-controller"));
}

}  // namespace
}  // namespace qen::test
