// The A/B button: the state it shows on itself, its copy button and its letters, the swap it
// asks the plug-in control for, the parameter it writes and follows, its failures to build,
// its picture in the framebuffer, and a swap and a copy carried through the connectors to the
// audio side's registry.
#include "ButtonTestSupport.h"
#include "ParamBindingTestSupport.h"
#include "UI/CView.h"
#include "UI/CWindowSharedData.h"

namespace qen::test {
namespace {

using Entries = std::vector<std::string>;

/// A plug-in control that counts the swaps and copies it is asked for.
class CCountingPluginControl : public CPluginControl {
 public:
  static CObject* create() { return new CCountingPluginControl; }
  // The click count rises before the base swap runs, so a test sees the count even when the swap
  // itself reports an error.
  CErrorCode onAB() override {
    ++swaps;
    return CPluginControl::onAB();
  }
  CErrorCode onCopy() override {
    ++copies;
    return CPluginControl::onCopy();
  }
  // Each fixture build makes a fresh control, so both counts start at zero; a click adds one swap,
  // while a parameter change made elsewhere or a stored B state adds none.
  int swaps = 0;
  int copies = 0;
};

/// The letters of the button, as the mark-up gives them.
markup::Node letterLabels() {
  // The title of "a" starts bold. After a flip the bold mark-up moves to "b", so the titles read
  // "A" and "[B]B[/B]" in state B. The inner border "BR1" becomes "LT1" while the pushed look
  // shows.
  return node("ui:view", "labels", {{"inner-border", "BR1"}},
              {node("ui:view", "a", {{"title", "[B]A[/B]"}}), node("ui:view", "b", {{"title", "B"}})});
}

/// The A/B state parameter on its own attribute, starting at value.
markup::Node abParam(const char* value) {
  // The value is given as text. A value the button writes itself reads back as "0.0000" or
  // "1.0000", while a value set from outside keeps its own spelling.
  return node("ui:ui-param", "ui-param-ab-state", {{"is-simple-attr", "true"}, {"shared-attribute-value", value}});
}

/// The copy button "ab-copy": its "b-state" changes its title; its release runs "on-copy" on
/// the plug-in control. Drawn with the test image set when withImages is set.
markup::Node copyButton(bool withImages = true) {
  // The A/B button sits at x 10 and is 40 wide, so the copy button starts at x 60, just right of
  // it. Its "b-state" swaps the title "A>B" for "B>A".
  Attributes attributes = overlayAt(60, 20, 40, 24, {{"has-view-states", "true"}, {"title", "A>B"}});
  // The connected fixture never loads "shared::is.buttons", so it builds the copy button without
  // images.
  if (withImages) attributes.push_back({"image-set", "shared::is.buttons"});
  return node("ui:button-base", "ab-copy", attributes,
              {state("st-b", "b-state", {{"state-attrs", "title"}, {"title", "B>A"}}),
               command("copy", "mouse-release", {{"run-event", "on-copy"}, {"run-event-target", "ui.plugin-control"}})});
}

class ButtonABTest : public ButtonFixture {
 protected:
  void SetUp() override {
    ButtonFixture::SetUp();
    // The counting class gets its own tag but the base class's handlers, so it answers every event
    // the real plug-in control answers.
    addCreator("test:plugin-control", &CCountingPluginControl::create, &CPluginControl::registerHandlers);
  }
  /// The A/B picture button "ui.main.b" with the copy button after it, the letters, the state
  /// parameter at paramValue (none when null) and the plug-in control "ui.plugin-control"
  /// (controlTag; none when null).
  CButtonAB* buildAB(const char* paramValue = "0", const char* controlTag = "test:plugin-control", Attributes more = {}) {
    std::vector<markup::Node> extra = {letterLabels()};
    if (paramValue) extra.push_back(abParam(paramValue));
    std::vector<markup::Node> beside;
    // A null controlTag leaves out the control the A/B button needs. Building then fails, as the
    // failure test shows with its own mark-up.
    if (controlTag) beside.push_back(node(controlTag, "plugin-control"));
    // "^ab-copy" names the sibling "ab-copy", which the siblings argument places right after the
    // button in the main window. The tests reach that sibling as "ui.main.ab-copy".
    buildButton(with({{"is-picture", "true"}, {"copy-button-path", "^ab-copy"}}, more), std::move(extra), std::move(beside),
                true, "ui:button-ab", {copyButton()});
    return ab();
  }
  CButtonAB* ab() const { return get<CButtonAB>("ui.main.b"); }
  CButton* copy() const { return get<CButton>("ui.main.ab-copy"); }
  CCountingPluginControl* control() const { return get<CCountingPluginControl>("ui.plugin-control"); }
  CUIParam* stateParam() const { return get<CUIParam>("ui.main.b.ui-param-ab-state"); }
  // This reads the attribute as text, which is why the expected values are strings such as
  // "1.0000".
  std::string stateValue() const { return text(stateParam()->getStringAttribute("shared-attribute-value")); }
  /// The letters' titles.
  std::vector<std::string> letters() const {
    return {text(get<CView>("ui.main.b.labels.a")->getStringAttribute("title")),
            text(get<CView>("ui.main.b.labels.b")->getStringAttribute("title"))};
  }
  // The swap happens on the release; the press alone only brings the pushed look.
  void click() {
    run("mouse-press");
    run("mouse-release");
  }
};

TEST(ButtonCreators, TheModuleCreatesBothButtonsByTheirTags) {
  EXPECT_TRUE(moduleCreates<CButton>("ui:button-base"));
  EXPECT_TRUE(moduleCreates<CButtonAB>("ui:button-ab"));
}

TEST_F(ButtonABTest, StateAShowsTheBoldAAndNoBState) {
  CButtonAB* b = buildAB();
  EXPECT_TRUE(b->getIsStateA());
  EXPECT_EQ(letters(), (Entries{"[B]A[/B]", "B"}));
  EXPECT_FALSE(b->isStateSet("b-state"));
  EXPECT_FALSE(copy()->isStateSet("b-state"));
  // The button carries no "ui-param-activity" child here.
  EXPECT_FALSE(b->getIsDisabled()) << "the unbound activity slot counts for nothing";
}

TEST_F(ButtonABTest, EachClickFlipsTheStateWritesItAndAsksForTheSwap) {
  // One click goes from A to B: the control sees one swap, the parameter reads "1.0000", and the
  // button and its copy button both gain "b-state".
  CButtonAB* b = buildAB();
  click();
  EXPECT_FALSE(b->getIsStateA());
  EXPECT_EQ(control()->swaps, 1);
  EXPECT_EQ(stateValue(), "1.0000");
  EXPECT_EQ(letters(), (Entries{"A", "[B]B[/B]"}));
  EXPECT_TRUE(b->isStateSet("b-state"));
  EXPECT_TRUE(copy()->isStateSet("b-state"));
  EXPECT_EQ(text(copy()->getStringAttribute("title")), "B>A");
  EXPECT_EQ(log().take(), (Entries{"mouse-press", "mouse-release"})) << "the button's own release runs too";
  // A second click returns to A, writes "0.0000" and puts back the copy button's title "A>B".
  click();
  EXPECT_TRUE(b->getIsStateA());
  EXPECT_EQ(control()->swaps, 2);
  EXPECT_EQ(stateValue(), "0.0000");
  EXPECT_EQ(letters(), (Entries{"[B]A[/B]", "B"}));
  EXPECT_FALSE(copy()->isStateSet("b-state"));
  EXPECT_EQ(text(copy()->getStringAttribute("title")), "A>B");
}

TEST_F(ButtonABTest, TheLettersMoveWithThePushedLook) {
  buildAB();
  // The labels view's inner border moves from bottom-right "BR1" to left-top "LT1" while pushed,
  // which shifts the letters with the pressed picture.
  auto border = [&] { return text(get<CView>("ui.main.b.labels")->getStringAttribute("inner-border")); };
  EXPECT_EQ(border(), "BR1");
  run("mouse-press");
  EXPECT_EQ(border(), "LT1");
  run("mouse-exit");
  EXPECT_EQ(border(), "BR1") << "the pushed look goes when the pointer leaves";
  run("mouse-enter");
  EXPECT_EQ(border(), "LT1");
  // A cancel ends the press, so the border goes back to "BR1" as it would on exit.
  run("mouse-cancel");
  EXPECT_EQ(border(), "BR1");
}

TEST_F(ButtonABTest, AParameterChangeFromElsewhereIsFollowedWithoutASwap) {
  CButtonAB* b = buildAB();
  struct Case {
    const char* value;
    bool isA;
  } cases[] = {{"0.6", false}, {"0.4", true}, {"1", false}, {"0", true}};
  for (const Case& c : cases) {
    ASSERT_FALSE(stateParam()->setAttribute(CString("shared-attribute-value"), c.value, true));
    EXPECT_EQ(b->getIsStateA(), c.isA) << c.value;
    EXPECT_EQ(b->isStateSet("b-state"), !c.isA) << c.value;
    EXPECT_EQ(copy()->isStateSet("b-state"), !c.isA) << c.value;
    // The stored text stays exactly as set, because the button only follows the value and never
    // rewrites it in its own format.
    EXPECT_EQ(stateValue(), c.value) << "nothing written back";
  }
  EXPECT_EQ(control()->swaps, 0);
}

TEST_F(ButtonABTest, AStoredBStateShowsAtOnceAndReachesTheLaterCopyButton) {
  // The parameter starts at "1", so the button is in state B from the start, with no click.
  CButtonAB* b = buildAB("1");
  EXPECT_FALSE(b->getIsStateA());
  EXPECT_EQ(letters(), (Entries{"A", "[B]B[/B]"}));
  EXPECT_TRUE(copy()->isStateSet("b-state")) << "the copy button, made after the A/B button, heard of it when it was ready";
  EXPECT_EQ(control()->swaps, 0);
}

TEST_F(ButtonABTest, WithoutTheParameterClicksStillSwap) {
  // With no "ui-param-ab-state" child the button keeps its state by itself, and the swaps still
  // reach the control.
  CButtonAB* b = buildAB(nullptr);
  EXPECT_FALSE(b->getIsDisabled());
  click();
  EXPECT_FALSE(b->getIsStateA());
  EXPECT_TRUE(copy()->isStateSet("b-state"));
  click();
  EXPECT_TRUE(b->getIsStateA());
  EXPECT_EQ(control()->swaps, 2);
}

TEST_F(ButtonABTest, AMissingCopyButtonIsTolerated) {
  std::vector<markup::Node> beside = {node("test:plugin-control", "plugin-control")};
  // No siblings are passed, so "^nothing" points at no object; the build and the click must still
  // succeed.
  buildButton({{"copy-button-path", "^nothing"}}, {letterLabels()}, std::move(beside), true, "ui:button-ab");
  ASSERT_TRUE(ab());
  click();
  EXPECT_FALSE(ab()->getIsStateA());
}

TEST_F(ButtonABTest, BuildingFailsWithoutThePluginControlOrWithOneOfAnotherClass) {
  struct Case {
    const char* controlTag;
    const char* message;
  } cases[] = {{nullptr, "Unable to find object 'ui.plugin-control'"},
               {"core:object", "Incompatible type of object 'ui.plugin-control'"}};
  for (const Case& c : cases) {
    // Windows are loaded by hand here, with the popup templates first, so that the load's error
    // can be checked.
    std::vector<markup::Node> all = support();
    if (c.controlTag) all.push_back(node(c.controlTag, "plugin-control"));
    // The button gets no image set and no view states, only the letters; the failure comes from
    // the missing or wrong plug-in control.
    all.push_back(popupWindowNode("main", 50, 60, 200, 100, {},
                                  {node("ui:button-ab", "b", overlayAt(10, 20, 40, 24), {letterLabels()})}));
    std::vector<markup::Node> nodes = popupTemplates();
    nodes.insert(nodes.end(), all.begin(), all.end());
    CErrorCode err = loadWindows(std::move(nodes));
    // With no control the error is "Unable to find object", and with a plain "core:object" it is
    // "Incompatible type of object". Both messages must also name CButtonAB.
    ASSERT_TRUE(err) << (c.controlTag ? c.controlTag : "none");
    EXPECT_NE(lines(err).find(c.message), std::string::npos) << lines(err);
    EXPECT_NE(lines(err).find("CButtonAB"), std::string::npos) << "with the button's location line: " << lines(err);
  }
}

TEST_F(ButtonABTest, ThePictureShowsTheDefaultRangeInStateAAndRangeBInStateB) {
  CButtonAB* b = buildAB();
  CWindowRenderer* window = rendererOf("ui.main");
  auto frame = [&] { renderMain(); };
  auto pixelAt = [&](int dx, int dy) {
    // The mask drops the top byte, leaving the 0x00RRGGBB value that greyShade returns.
    return headlessSurface(window).getPixel(int(b->getDrawOriginX()) + dx, int(b->getDrawOriginY()) + dy) & 0xffffff;
  };
  auto grey = [&](int shade) { return greyShade(shade); };
  frame();
  // The frame is saved under the suffix "-ab-a", before the click, so it shows state A.
  writeSurfacePicture(headlessSurface(window), "KADRIN_BUTTON_PICTURE", "-ab-a");
  EXPECT_EQ(pixelAt(3, 3), grey(40)) << "image 0 of the default range";
  click();
  frame();
  writeSurfacePicture(headlessSurface(window), "KADRIN_BUTTON_PICTURE", "-ab-b");
  // After one click "b-state" picks range "B", whose image 0 has grey 170.
  EXPECT_EQ(pixelAt(3, 3), grey(170)) << "image 0 of range B";
}

// --- through the connectors -------------------------------------------------------------------------------

/// The A/B button and its copy button under a root view of the interface tree, with the
/// plug-in control listening to the master registry through the audio client.
class ButtonABConnectedTest : public ParamBindingFixture {
 protected:
  void SetUp() override {
    // This fixture has no windows. The views load straight into the interface tree under "ui",
    // next to the audio side of ParamBindingFixture.
    ParamBindingFixture::SetUp();
    addCreator("ui:button-ab", &CButtonAB::create, &CButtonAB::registerHandlers);
    addCreator("ui:button-base", &CButton::create, &CButton::registerHandlers);
    addCreator("ui:plugin-control", &CPluginControl::create, &CPluginControl::registerHandlers);
    addCreator("ui:view", &CView::create, &CView::registerHandlers);
    addCreator("ui:view-command", &CViewCommand::create, &CObject::registerHandlers);
    addCreator("ui:view-state", &CViewState::create, &CObject::registerHandlers);
    addCreator("ui:window-shared-data", &CWindowSharedData::create, &CObject::registerHandlers);
    // The views load without their own window, so these objects must already exist under "ui".
    make(ui, "ui:window-shared-data", "window-shared-data");
    make(ui, "test:plain", "palette");
    reg = master();
    // The plug-in control is connected to the interface client and the parameter registry when it
    // is created, which lets its swaps and copies reach the audio side.
    CEventParams attrs;
    attrs[CString("interface-client")] = "ui.interface-client";
    attrs[CString("param-registry")] = "param-registry";
    CPluginControl* control = nullptr;
    CErrorCode err = ui->createChild(control, "ui:plugin-control", "plugin-control", false, &attrs);
    ASSERT_FALSE(err) << lines(err);
    err = loadViews(*ui, document,
                    {node("ui:view", "root", {{"is-root-view", "true"}, {"width", "200"}, {"height", "40"}},
                          {node("ui:button-ab", "ab", {{"copy-button-path", "^ab-copy"}}, {letterLabels(), abParam("0")}),
                           copyButton(false)})});
    ASSERT_FALSE(err) << lines(err);
  }
  CButtonAB* ab() const { return dynamic_cast<CButtonAB*>(ui->findObject(".root.ab")); }
  CButton* copy() const { return dynamic_cast<CButton*>(ui->findObject(".root.ab-copy")); }
  // Only a release is sent, with no press before it. The tests here rely on the release alone to
  // run the swap or the copy.
  static void release(CObject* b) {
    CEventParams params;
    CErrorCode err = b->runEvent("mouse-release", params);
    EXPECT_FALSE(err) << lines(err);
  }

  CAudioParamRegistry* reg = nullptr;
  std::unique_ptr<CScopedResource> document;
};

TEST_F(ButtonABConnectedTest, AClickExchangesTheLiveValuesWithTheShadowPresetAndASecondRestoresThem) {
  // State A holds 40 when the copy button puts it into state B's shadow preset. Then A is edited
  // to 50, and the swap makes B's 40 live.
  edit("period", 40);
  release(copy());
  edit("period", 50);
  release(ab());
  EXPECT_EQ(value("period"), 40) << "the copied values are live in state B";
  EXPECT_FALSE(ab()->getIsStateA());
  // A second swap brings back A's 50.
  release(ab());
  EXPECT_EQ(value("period"), 50) << "and the values of state A come back";
  EXPECT_TRUE(ab()->getIsStateA());
}

TEST_F(ButtonABConnectedTest, ClicksWithoutACopySwapWithTheShadowPreset) {
  // A holds 40 and the first swap goes to B. B is edited to 45. The next swap brings back A's 40,
  // and the third brings back B's 45.
  edit("period", 40);
  release(ab());
  edit("period", 45);
  release(ab());
  EXPECT_EQ(value("period"), 40);
  release(ab());
  EXPECT_EQ(value("period"), 45) << "state B kept its own edit";
}

// --- the activity parameter over a bridge -----------------------------------------------------------------

class ButtonActivityTest : public ParamBindingFixture {
 protected:
  void SetUp() override {
    ParamBindingFixture::SetUp();
    addCreator("ui:button-base", &CButton::create, &CButton::registerHandlers);
    addCreator("ui:view", &CView::create, &CView::registerHandlers);
    addCreator("ui:view-state", &CViewState::create, &CObject::registerHandlers);
    addCreator("ui:window-shared-data", &CWindowSharedData::create, &CObject::registerHandlers);
    make(ui, "ui:window-shared-data", "window-shared-data");
    make(ui, "test:plain", "palette");
    // "single-bridge" leads to a parameter the audio side has. "empty-bridge" leads to
    // "plugin.nothing", which it does not have.
    bridge("single-bridge", "plugin.single");
    bridge("empty-bridge", "plugin.nothing");
    CErrorCode err = loadViews(
        *ui, document,
        {node("ui:view", "root", {{"is-root-view", "true"}, {"width", "200"}, {"height", "40"}},
              {node("ui:button-base", "b", {{"has-view-states", "true"}},
                    {state("st-active", "active", {{"state-attrs", "color-state"}, {"color-state", "Active"}}),
                     node("ui:ui-param", "ui-param-activity", {{"bridge", "ui.single-bridge"}})}),
               node("ui:button-base", "d", {}, {node("ui:ui-param", "ui-param-activity", {{"bridge", "ui.empty-bridge"}})})})});
    ASSERT_FALSE(err) << lines(err);
    // A second parameter on the same bridge acts as the other side: its writes reach the button,
    // and the button's writes show up in it.
    other = param(host("other"), "p", {{"bridge", "^^single-bridge"}});
    // The messages sent while building are discarded, so each check sees only its own writes.
    sent();
  }
  CButton* button() const { return dynamic_cast<CButton*>(ui->findObject(".root.b")); }

  CUIParam* other = nullptr;
  std::unique_ptr<CScopedResource> document;
};

TEST_F(ButtonActivityTest, TheParameterMakesTheButtonActiveWithoutWritingBack) {
  // The cases 0.4 and 0.0 give inactive, while 0.6, 1.4 and 2.0 give active. The values are
  // rounded to an integer and any non-zero result counts as active.
  EXPECT_TRUE(button()->getIsActive()) << "the default 5 rounds to a non-zero integer";
  struct Case {
    double value;
    bool active;
  } cases[] = {{0.4, false}, {0.6, true}, {0.0, false}, {2.0, true}, {1.4, true}};
  for (const Case& c : cases) {
    other->setRealValue(0, CSubDouble(c.value));
    // Exactly one message per case shows that following the value does not make the button write
    // it back.
    EXPECT_EQ(sent().size(), 1u) << "only the other parameter's write: " << c.value;
    EXPECT_EQ(button()->getIsActive(), c.active) << c.value;
    EXPECT_EQ(button()->isStateSet("active"), c.active) << c.value;
    EXPECT_EQ(button()->getIntAttribute("is-active"), c.active ? 1 : 0) << c.value;
  }
}

TEST_F(ButtonActivityTest, SettingTheActiveStateWritesOneOrZeroInOneChange) {
  // The second argument tells the button to write the parameter. Each write is one undoable
  // change: created, changed to 0 or 1, then submitted.
  ASSERT_FALSE(button()->setActiveState(false, true));
  EXPECT_EQ(sent(), (Entries{"create-undo-data 1 Single change", "change-param 1 0 0 1 0.00", "submit-undo-data 1 ''"}))
      << "one undoable change";
  EXPECT_EQ(double(other->getRealValue(0)), 0.0);
  ASSERT_FALSE(button()->setActiveState(true, true));
  EXPECT_EQ(sent(), (Entries{"create-undo-data 2 Single change", "change-param 2 0 0 1 1.00", "submit-undo-data 2 ''"}));
  // Setting the state it already has sends nothing, even with the write asked for.
  ASSERT_FALSE(button()->setActiveState(true, true));
  EXPECT_EQ(sent(), Entries{}) << "no change, no write";
  ASSERT_FALSE(button()->setActiveState(false, false));
  EXPECT_EQ(sent(), Entries{}) << "without updateParam nothing is written";
}

TEST_F(ButtonActivityTest, AnInactiveActivityParameterDisablesTheButton) {
  EXPECT_FALSE(button()->getIsDisabled());
  auto* d = dynamic_cast<CButton*>(ui->findObject(".root.d"));
  ASSERT_TRUE(d);
  EXPECT_TRUE(d->getIsDisabled());
  // Asking to be enabled does not clear the disabled state while the activity parameter's bridge
  // has no parameter behind it.
  ASSERT_FALSE(d->handleIsDisabled(false));
  EXPECT_TRUE(d->getIsDisabled()) << "still bound to a parameter the audio side does not have";
}

}  // namespace
}  // namespace qen::test
