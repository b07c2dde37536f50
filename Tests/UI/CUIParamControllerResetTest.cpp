// Resets through the drag-to-value controller against a test audio side: every element once
// per changed group, or once in the current group, each with an undo record of its own.
#include "ControllerTestSupport.h"
#include "ParamBindingTestSupport.h"
#include "UI/CWindowSharedData.h"

namespace qen::test {
namespace {

/// A knob: a concrete root view hosting the parameter and its controller.
using CKnob = CRecordingParamHost<CView>;

// Fixture whose knob carries a parameter on bridge "b" and a controller that reads its active
// groups from the list "groups"; the messages sent toward the audio side are read back with
// sent().
class CUIParamControllerResetTest : public ParamBindingFixture {
 protected:
  void SetUp() override {
    ParamBindingFixture::SetUp();
    addCreator("ui:ui-param-controller", &CUIParamController::create, &CUIParamController::registerHandlers);
    addCreator("ui:value-list-manual", &CValueList::create, &CValueList::registerHandlers);
    addCreator("ui:window-shared-data", &CWindowSharedData::create, &CObject::registerHandlers);
    make(ui, "ui:window-shared-data", "window-shared-data");
    addCreator("test:window", &CTestWindow::create, &CTestWindow::registerHandlers);
    make(ui, "test:window", "win");
    make(ui, "test:recorder", "palette");
    bridge("b", "plugin.multi");
    groups = make<CValueList>(ui, "ui:value-list-manual", "groups");
    addCreator("test:knob", &CKnob::create, &CView::registerHandlers);
    knob = host<CKnob>("knob", {{"is-root-view", "true"}, {"window", "^win"}, {"width", "10"}, {"height", "10"}},
                       "test:knob");
    param(knob, "ui-param", {{"bridge", "^^b"}});
    CEventParams attrs;
    attrs[CString("ui-param")] = "^ui-param";
    // Points the controller at the value list created above, so whatever groups a test puts into
    // that list decide which groups a multi-change reset visits.
    attrs[CString("active-audio-groups")] = "ui.groups";
    attrs[CString("use-first-element-reset")] = "true";
    CErrorCode err = knob->createChild(ctl, "ui:ui-param-controller", "ctl", false, &attrs);
    ASSERT_FALSE(err) << lines(err);
    // Drains what setup produced, so each test's first sent() holds only its own messages; the
    // empty result after reset(3, 0) relies on this.
    sent();
  }

  CValueList* groups = nullptr;
  CKnob* knob = nullptr;
  CUIParamController* ctl = nullptr;
};

TEST_F(CUIParamControllerResetTest, EveryElementIsResetWithItsOwnRecord) {
  // A negative first and count select every element: each of the three gets its own create/submit
  // pair with ids 1, 2 and 3, and the second number of reset-param walks the elements 0 to 2.
  ctl->reset(-1, -1);
  EXPECT_EQ(sent(), (std::vector<std::string>{
                        "create-undo-data 1 Multi reset (1)", "reset-param 0 0 1 1", "submit-undo-data 1 ''",
                        "create-undo-data 2 Multi reset (1)", "reset-param 0 1 2 1", "submit-undo-data 2 ''",
                        "create-undo-data 3 Multi reset (1)", "reset-param 0 2 3 1", "submit-undo-data 3 ''"}));
  // A count of 0 selects no element, so no undo record is opened either.
  ctl->reset(3, 0);
  EXPECT_TRUE(sent().empty()) << "a count of 0";
}

TEST_F(CUIParamControllerResetTest, PreparedGroupsAreResetOneAfterTheOther) {
  // Entries are name;number. The numbers 1 and 3 show up in the undo labels, while reset-param
  // addresses those groups by their 0-based indexes 0 and 2.
  CStructArray<CString, 32> values;
  values.add(CString("a;1"));
  values.add(CString("c;3"));
  ASSERT_FALSE(groups->setValues(values));
  ctl->setIsMultiChange(true);
  // Multi-change is switched on and prepared before the reset, which then visits each listed group
  // with one undo record per group.
  ctl->prepareMultiChange();
  ctl->reset(1, 1);
  EXPECT_EQ(sent(), (std::vector<std::string>{"create-undo-data 1 Multi reset (1)", "reset-param 0 1 1 1",
                                              "submit-undo-data 1 ''", "create-undo-data 2 Multi reset (3)",
                                              "reset-param 2 1 2 1", "submit-undo-data 2 ''"}));
}

TEST_F(CUIParamControllerResetTest, ScalingAtOnceIsOneUndoableChange) {
  // Unlike reset, scaling every element opens a single undo record and sends all three changes
  // inside it.
  ctl->scale(0.5, -1, -1);
  EXPECT_EQ(sent(), (std::vector<std::string>{"create-undo-data 1 Multi change (1)", "change-param 1 0 0 1 15.00",
                                              "change-param 1 0 1 1 20.00", "change-param 1 0 2 1 25.00",
                                              "submit-undo-data 1 ''"}));
}

}  // namespace
}  // namespace qen::test
