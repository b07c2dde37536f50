// A knob against a test audio side: with Alt at the press the knob's changes and resets reach
// every active audio group, a drag as one undo record naming the groups; without Alt only the
// current group, whatever the knob changed before.
#include "ControllerTestSupport.h"
#include "ParamBindingTestSupport.h"
#include "UI/CGlobalSettings.h"
#include "UI/CViewState.h"
#include "UI/CWindowSharedData.h"
#include "UI/Controls/CKnob.h"
#include "markup/MarkupWriter.h"

namespace qen::test {
namespace {

// Builds one radial knob as a window's root view, bound through a bridge to a plug-in parameter,
// with a three-entry active-groups list. It records what the knob sends to the audio side.
class KnobUndoTest : public ParamBindingFixture {
 protected:
  void SetUp() override {
    ParamBindingFixture::SetUp();
    addCreator("ui:global-settings", &CGlobalSettings::create, &CGlobalSettings::registerHandlers);
    addCreator("ui:knob", &CKnob::create, &CKnob::registerHandlers);
    addCreator("ui:ui-param-controller", &CUIParamController::create, &CUIParamController::registerHandlers);
    addCreator("ui:value-list-manual", &CValueList::create, &CValueList::registerHandlers);
    addCreator("ui:view", &CView::create, &CView::registerHandlers);
    addCreator("ui:view-state", &CViewState::create, &CObject::registerHandlers);
    addCreator("ui:window-shared-data", &CWindowSharedData::create, &CObject::registerHandlers);
    addCreator("test:window", &CTestWindow::create, &CTestWindow::registerHandlers);
    // The shared data, the window and the recorder named "palette" must exist before the markup
    // refers to them by name.
    make(ui, "ui:window-shared-data", "window-shared-data");
    make(ui, "test:window", "win");
    make(ui, "test:recorder", "palette");
    bridge("b", "plugin.multi");
    CValueList* groups = make<CValueList>(ui, "ui:value-list-manual", "groups");
    CStructArray<CString, 32> values;
    for (const char* g : {"A;1", "B;2", "C;3"}) values.add(CString(g));
    // setValues returns an error code, so false means the three groups were stored.
    ASSERT_FALSE(groups->setValues(values));
    // The knob as the root view of a window, radial, with a multichange view.
    document = std::make_unique<CScopedResource>(
        "test/KnobUndo.xml",
        markup::Writer().compile(node(
            "", "",
            {},
            {node("ui:global-settings", "global-settings", {{"radial-knob-mode", "true"}}),
             runtimeTemplate("mc-item", node("ui:view", "", {{"placement", "inline"}, {"width", "30"}, {"height", "10"}})),
             node("ui:knob", "knob",
                  {{"is-root-view", "true"}, {"window", "^win"}, {"width", "70"}, {"height", "74"}, {"center-x", "0.5"},
                   {"center-y", "0.45"}, {"inner-radius", "0.27"}, {"outer-radius", "0.44"}, {"zone-start", "0.89"},
                   {"zone-end", "0.60"}, {"knob-multichange", ".mc"}, {"active-audio-groups", "ui.groups"},
                   {"has-view-states", "true"}},
                  {node("ui:ui-param", "ui-param", {{"bridge", "^^b"}}),
                   node("ui:ui-param-controller", "ui-param-controller",
                        {{"ui-param", "^ui-param"}, {"sensitivity", "1.0"}, {"active-audio-groups", "ui.groups"}}),
                   node("ui:view", "mc", {{"has-view-states", "true"}, {"multichange-item-tag", "mc-item"}},
                        {node("ui:view-state", "show-state", {{"state-name", "show"}, {"state-attrs", "opacity"}, {"opacity", "1.0"}}), node("ui:view", "items")})})})));
    CErrorCode err = ui->loadXMLData(CString("test/KnobUndo.xml"), false);
    ASSERT_FALSE(err) << lines(err);
    knob = dynamic_cast<CKnob*>(ui->findObject("ui.knob"));
    ASSERT_TRUE(knob);
    // Discards what building sent, so each test compares only its own messages.
    sent();
  }
  /// Runs a mouse event on the knob at (x, y) with the flags.
  void mouse(const char* event, double x, double y, bool alt = false, bool doubleClick = false) {
    CEventParams params;
    params["x"] = x;
    params["y"] = y;
    params["is-alt"] = alt ? 1 : 0;
    params["is-double-click"] = doubleClick ? 1 : 0;
    CErrorCode err = knob->runEvent(CString(event), params);
    EXPECT_FALSE(err) << lines(err);
  }

  std::unique_ptr<CScopedResource> document;
  CKnob* knob = nullptr;
};

TEST_F(KnobUndoTest, ARadialDragWithAltChangesEveryGroupInOneRecord) {
  ASSERT_FALSE(knob->getIsDisabled());
  // The press is 25 pixels straight above the centre, inside the ring, which gives radial value ≈
  // 0.507, sent as 50.70. Alt is held only at the press.
  mouse("mouse-press", 35, 33.3 - 25, true);
  EXPECT_TRUE(knob->getIsMultiChangeShown());
  mouse("mouse-release", 35, 33.3 - 25);
  // A single undo record wraps one change-param for each of groups 0, 1 and 2, all with the same
  // value.
  EXPECT_EQ(sent(), (std::vector<std::string>{"create-undo-data 1 Multi change (1, 2, 3)", "change-param 1 0 0 1 50.70",
                                              "change-param 1 1 0 1 50.70", "change-param 1 2 0 1 50.70",
                                              "submit-undo-data 1 ''"}));
}

TEST_F(KnobUndoTest, AResetReachesTheActiveGroupsOnlyWithAlt) {
  mouse("mouse-press", 35, 33.3 - 25, true);
  mouse("mouse-release", 35, 33.3 - 25);
  // Drains the drag's messages so only the resets are compared.
  sent();
  // The double-click lands at the centre. Without Alt it resets only group 0, even though the
  // previous drag reached all three.
  mouse("mouse-press", 35, 33, false, true);
  mouse("mouse-release", 35, 33);
  EXPECT_EQ(sent(), (std::vector<std::string>{"create-undo-data 2 Multi reset (1)", "reset-param 0 0 2 0",
                                              "submit-undo-data 2 ''"}))
      << "the groups of the drag before do not count";
  mouse("mouse-press", 35, 33, true, true);
  mouse("mouse-release", 35, 33);
  // With Alt each group's reset gets its own undo record, numbered 3 to 5, unlike the drag's
  // single shared record.
  EXPECT_EQ(sent(), (std::vector<std::string>{"create-undo-data 3 Multi reset (1)", "reset-param 0 0 3 0",
                                              "submit-undo-data 3 ''", "create-undo-data 4 Multi reset (2)",
                                              "reset-param 1 0 4 0", "submit-undo-data 4 ''",
                                              "create-undo-data 5 Multi reset (3)", "reset-param 2 0 5 0",
                                              "submit-undo-data 5 ''"}));
}

}  // namespace
}  // namespace qen::test
