// Value read-outs: the value text of an element of their own interface parameter, following
// value and element changes and the parameter's activity, typed text written back to the
// parameter (or into the title without one), and dragging and the wheel through a controller.
#include <gtest/gtest.h>

#include <unistd.h>

#include "Core/CApplication.h"
#include "Core/CSharedAttribute.h"
#include "ReadOutTestSupport.h"

namespace qen::test {
namespace {

// Read-outs bound to the bridge ui.b. The bridge is described after the build, then the loop is
// pumped, so every read-out starts from a described parameter.
class ReadOuts : public ReadOutFixture {
 protected:
  /// A read-out "text" on the bridge showing element, with more; the bridge holds two
  /// elements 0.25 and 0.6 in 0..1.
  void buildOnBridge(const char* element = "0", Attributes more = {}) {
    buildReadOuts({readOut("text", 10, 10, 150, 20,
                           with({{"bridge", "ui.b"}, {"element", element}, {"default-value", "--"}}, std::move(more)))});
    describe(bridge(), 1, "shared::lin", 0, 1, {0.25, 0.6});
    loop.pump();
  }
  // Reads an element of the bridge's group 0 as the audio side holds it.
  double value(int element) const { return groupValues(bridge(), 0)[element]; }
};

// Walks the creator table up to the row whose create is null and builds the object for the
// "ui:readout" tag. The object is deleted after its type is checked.
TEST_F(ReadOuts, TheModuleCreatesReadOutsForTheirTag) {
  bool made = false;
  for (const auto* row = CApplication::Creators; row->create; ++row) {
    if (std::string(row->tag) != "ui:readout") continue;
    CObject* object = row->create();
    made = dynamic_cast<CReadOut*>(object) != nullptr;
    delete object;
  }
  EXPECT_TRUE(made);
}

// The value text has two decimals, so 0.5 shows as "0.50". A new description of the bridge updates
// the text right away.
TEST_F(ReadOuts, AReadOutShowsItsElementsValueAndFollowsItsChanges) {
  buildOnBridge();
  CReadOut* r = readOutNamed();
  ASSERT_TRUE(r->getParam());
  EXPECT_EQ(texts(r), (std::vector<std::string>{"0.25"}));
  EXPECT_FALSE(r->getIsDisabled());
  describe(bridge(), 1, "shared::lin", 0, 1, {0.5, 0.6});
  EXPECT_EQ(texts(r), (std::vector<std::string>{"0.50"}));
}

// Setting the same element again changes nothing. Element -1 disables the read-out and shows the
// default value.
TEST_F(ReadOuts, ElementChangesReCheckActivityAndShowThatElement) {
  buildOnBridge();
  CReadOut* r = readOutNamed();
  ok(r->setAttribute("element", 1, true));
  EXPECT_EQ(r->getElement(), 1);
  EXPECT_EQ(texts(r), (std::vector<std::string>{"0.60"}));
  ok(r->setAttribute("element", 1, true));
  EXPECT_EQ(texts(r), (std::vector<std::string>{"0.60"})) << "the same element changes nothing";
  ok(r->setAttribute("element", -1, true));
  EXPECT_TRUE(r->getIsDisabled());
  EXPECT_EQ(texts(r), (std::vector<std::string>{"--"})) << "no element shows the default value";
}

// Before the bridge is described, the read-out is disabled and shows "--". The first description
// enables it and shows its value.
TEST_F(ReadOuts, AReadOutIsDisabledWhileItsParameterIsInactive) {
  buildReadOuts({readOut("text", 10, 10, 150, 20, {{"bridge", "ui.b"}, {"element", "0"}, {"default-value", "--"}})});
  CReadOut* r = readOutNamed();
  ASSERT_TRUE(r->getParam());
  EXPECT_TRUE(r->getIsDisabled()) << "the bridge has no description yet";
  EXPECT_EQ(texts(r), (std::vector<std::string>{"--"}));
  describe(bridge(), 1, "shared::lin", 0, 1, {0.25});
  EXPECT_FALSE(r->getIsDisabled());
  EXPECT_EQ(texts(r), (std::vector<std::string>{"0.25"}));
}

TEST_F(ReadOuts, ElementMinusOneStaysDisabledShowingTheDefaultValue) {
  buildOnBridge("-1");
  CReadOut* r = readOutNamed();
  EXPECT_EQ(r->getElement(), -1);
  EXPECT_TRUE(r->getIsDisabled());
  EXPECT_EQ(texts(r), (std::vector<std::string>{"--"}));
}

// Each commit drops focus. "0.75" is written. " 0.75 " trims to the shown text, so nothing new is
// written. "abc" leaves the value as it is. A blank would write the default, but here the default
// is "--", so 0.75 stays. All four commits still report text-changed.
TEST_F(ReadOuts, TypedTextIsWrittenToTheParameterOnlyWhenItDiffersFromTheValueText) {
  buildOnBridge("0", {{"is-read-only", "false"}, {"is-accept-enter", "true"}, {"is-focusable", "true"}});
  advanceTime(0.5);
  CReadOut* r = readOutNamed();
  listener()->hear("ui.main.text", "text-changed");
  struct Case {
    const char* typed;
    double value;
    const char* shown;
  };
  for (const Case& c : {Case{"0.75", 0.75, "0.75"}, Case{" 0.75 ", 0.75, "0.75"}, Case{"abc", 0.75, "0.75"},
                        Case{"  ", 0.75, "0.75"}}) {
    type(r, c.typed);
    EXPECT_FALSE(r->getIsFocused());
    EXPECT_NEAR(value(0), c.value, 1e-9) << c.typed;
    EXPECT_EQ(texts(r), (std::vector<std::string>{c.shown})) << c.typed;
  }
  EXPECT_EQ(listener()->count("text-changed"), 4) << "every commit is reported";
}

// A blank commit writes a numeric default value, which then shows with two decimals.
TEST_F(ReadOuts, BlanksWriteTheDefaultValue) {
  buildOnBridge("0", {{"is-read-only", "false"}, {"is-accept-enter", "true"}, {"is-focusable", "true"}, {"default-value", "0.5"}});
  advanceTime(0.5);
  CReadOut* r = readOutNamed();
  type(r, "   ");
  EXPECT_NEAR(value(0), 0.5, 1e-9);
  EXPECT_EQ(texts(r), (std::vector<std::string>{"0.50"}));
}

// Without a bridge the read-out has no parameter, so a committed text is trimmed and becomes its
// title.
TEST_F(ReadOuts, WithoutBridgeTheCommittedTrimmedTextBecomesTheTitle) {
  buildReadOuts({readOut("text", 10, 10, 150, 20, {{"is-read-only", "false"}, {"is-accept-enter", "true"}, {"is-focusable", "true"}})});
  advanceTime(0.5);
  CReadOut* r = readOutNamed();
  EXPECT_FALSE(r->getParam());
  type(r, " hello ");
  EXPECT_EQ(plain(r->getStringAttribute("title")), "hello");
  EXPECT_EQ(texts(r), (std::vector<std::string>{"hello"}));
}

TEST_F(ReadOuts, AReadOutFollowsASharedAttributeAndWritesTypedTextToIt) {
  addCreator("core:shared-attribute", &CSharedAttribute::create, &CSharedAttribute::registerHandlers);
  // The process id in the key keeps runs in separate processes from sharing this data.
  const std::string key = "readout-mode-" + std::to_string(::getpid());
  buildReadOuts({readOut("text", 10, 10, 150, 20,
                         {{"shared-attribute", "ui.data.mode"}, {"shared-attribute-name", "mode"}, {"element", "0"},
                          {"is-read-only", "false"}, {"is-accept-enter", "true"}, {"is-focusable", "true"}})},
                {node("core:object", "data", {},
                      {node("core:shared-attribute", "mode",
                            {{"is-global", "false"}, {"attribute", "mode"}, {"data-name", key}, {"def-value", "abc"}})})});
  advanceTime(0.5);
  CReadOut* r = readOutNamed();
  ASSERT_TRUE(r->getParam());
  EXPECT_FALSE(r->getIsDisabled());
  EXPECT_EQ(texts(r), (std::vector<std::string>{"abc"}));
  type(r, "xyz");
  // Two loop passes let the typed text reach the shared attribute and its change come back to the
  // read-out.
  pumpAfter(0);
  pumpAfter(0);
  EXPECT_EQ(plain(get<CObject>("ui.data.mode")->getStringAttribute("mode")), "xyz");
  EXPECT_EQ(texts(r), (std::vector<std::string>{"xyz"}));
}

// A ui-param-tag that names no template fails the window load, with the missing tag named in the
// error.
TEST_F(ReadOuts, AMissingParameterTemplateFailsTheBuild) {
  std::vector<markup::Node> nodes = {node("ui:param-bridge", "b"),
                                     windowNode("main", 100, 50, 300, 200, {},
                                                {readOut("text", 10, 10, 150, 20, {{"bridge", "ui.b"}, {"ui-param-tag", "ui:nothing"}})})};
  CErrorCode err = loadWindows(std::move(nodes));
  ASSERT_TRUE(err);
  EXPECT_NE(lines(err).find("Run-time template 'ui:nothing' does not exist."), std::string::npos) << lines(err);
}

TEST_F(ReadOuts, DragsAndTheWheelChangeTheValueThroughTheController) {
  buildOnBridge("1", {{"needs-ui-param-controller", "true"}});
  CReadOut* r = readOutNamed();
  ASSERT_TRUE(r->getController());
  const CPoint start(200, 100);
  data().getHIDInfo().mousePos = data().getHIDInfo().lastEventPos = start;
  CEventParams at;
  at["x"] = 5.0;
  at["y"] = 5.0;
  ok(r->runEvent(CString("mouse-press"), at));
  EXPECT_TRUE(r->getController()->getIsDragging());
  data().getHIDInfo().mousePos = data().getHIDInfo().lastEventPos = CPoint(200, 80);
  ok(r->runEvent(CString("mouse-move"), at));
  ok(r->runEvent(CString("mouse-release"), at));
  EXPECT_FALSE(r->getController()->getIsDragging());
  EXPECT_NEAR(value(1), 0.7, 1e-9);
  EXPECT_EQ(texts(r), (std::vector<std::string>{"0.70"}));
  CEventParams wheel;
  wheel["delta"] = -1.0;
  ok(r->runEvent(CString("mouse-wheel"), wheel));
  EXPECT_LT(value(1), 0.7);
  EXPECT_NEAR(value(0), 0.25, 1e-9) << "only the shown element moves";
}

}  // namespace
}  // namespace qen::test
