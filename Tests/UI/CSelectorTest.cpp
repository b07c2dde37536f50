// The selectors: buttons made at run time from the titles of a value list with their event
// holders and view commands, the active button, rebuilds that keep or reset the selection,
// and the frame-rate and interface-scale selectors with their settings.
#include "ButtonTestSupport.h"
#include "ParamBindingTestSupport.h"
#include "UI/Controls/CSelector.h"
#include "UI/Controls/CSelectorFPS.h"
#include "UI/Controls/CSelectorScale.h"

namespace qen::test {
namespace {

using Texts = std::vector<std::string>;

/// A base selector (tag "test:selector") that records the button events it gets as "event
/// name=value ..." before handling them.
class CRecordingSelector : public CSelector {
 public:
  // Factory registered in SetUp under the tag "test:selector", so the selectors built from mark-up
  // are recording ones while the base CSelector handlers stay registered.
  static CObject* create() { return new CRecordingSelector; }
  // Each override records the event first and then hands it to CSelector, so the base selection
  // logic still runs and the recorded order matches the order the events arrived in.
  CErrorCode onButtonEnter(CEventParams& p) override { record("button-enter", p);
    return CSelector::onButtonEnter(p); }
  CErrorCode onButtonExit(CEventParams& p) override { record("button-exit", p);
    return CSelector::onButtonExit(p); }
  CErrorCode onButtonCancelledR(CEventParams& p) override {
    record("button-cancelled-r", p);
    return CSelector::onButtonCancelledR(p);
  }
  CErrorCode onButtonPressedR(CEventParams& p) override { record("button-pressed-r", p);
    return CSelector::onButtonPressedR(p); }
  CErrorCode onButtonReleased(CEventParams& p) override { record("button-released", p);
    return CSelector::onButtonReleased(p); }
  CErrorCode onButtonReleasedR(CEventParams& p) override {
    record("button-released-r", p);
    return CSelector::onButtonReleasedR(p);
  }
  CErrorCode onButtonXButton(CEventParams& p) override { record("button-xbutton", p);
    return CSelector::onButtonXButton(p); }

  // Shared by every instance and every test, so SetUp clears it. The expected lists in the tests
  // compare against it whole.
  static inline Texts Events;

 private:
  // Builds one line per event, for example "button-xbutton index=2 xbutton=2". It skips
  // "event-name" and "sender" so that only the index from the button's holder and any forwarded
  // parameters remain, in the parameters' own iteration order.
  void record(const char* event, CEventParams& params) {
    std::string line = event;
    for (auto it = params.begin(); it != params.end(); ++it)
      if (it.key() != "event-name" && it.key() != "sender") line += " " + text(it.key()) + "=" + text(it.value().getString());
    Events.push_back(line);
  }
};

/// A view command (tag "test:fussy-command") whose building fails on every button from
/// FailFrom on while FailFrom is not negative.
class CFussyCommand : public CViewCommand {
 public:
  static CObject* create() { return new CFussyCommand; }
  CErrorCode init() override {
    // The parent is the button the command belongs to, named "buttonN" by the selector.
    const std::string button = text(getParent()->getName());
    // Reads the button number from position 6 up to a '#' or to the end. For "button1", find
    // returns npos, so substr takes the rest and yields 1. With FailFrom 1, button0's commands
    // build and button1's fail, which stops the selector's rebuild part way.
    if (FailFrom >= 0 && std::stoi(button.substr(6, button.find('#') - 6)) >= FailFrom)
      return QEN_ERR({}, getFullName(), "@qenstr_Test_init_Refused The command refused to be made.");
    return CViewCommand::init();
  }
  // Static, so it outlives a test. SetUp and TearDown both put it back to -1 so one test's
  // failures never leak into the next.
  static inline int FailFrom = -1;
};

/// A paragraph of a value list.
markup::Node paragraph(const std::string& value) {
  // Builds the shape a manual value list reads, a "ui:textview-p" with a "content" child whose
  // "value" is the title.
  return node("ui:textview-p", "", {}, {node("content", "", {{"value", value}})});
}

class SelectorTest : public ButtonFixture {
 protected:
  void SetUp() override {
    ButtonFixture::SetUp();
    // Both statics are reset before any object is built, because the build in a test already fires
    // events and runs command inits.
    CRecordingSelector::Events.clear();
    CFussyCommand::FailFrom = -1;
    // Registers every tag the templates, value lists and selectors below use. Without these, the
    // popups could not create their nodes.
    addCreator("content", &CObject::create, &CObject::registerHandlers);
    addCreator("test:fussy-command", &CFussyCommand::create, &CObject::registerHandlers);
    addCreator("test:selector", &CRecordingSelector::create, &CSelector::registerHandlers);
    addCreator("ui:param-data", &CObject::create, &CObject::registerHandlers);
    addCreator("ui:selector-fps", &CSelectorFPS::create, &CSelectorFPS::registerHandlers);
    addCreator("ui:selector-scale", &CSelectorScale::create, &CSelectorScale::registerHandlers);
    addCreator("ui:textview-p", &CObject::create, &CObject::registerHandlers);
  }
  void TearDown() override {
    // Reset before the base teardown destroys the windows, so that no teardown work meets a
    // failing command.
    CFussyCommand::FailFrom = -1;
    ButtonFixture::TearDown();
  }

  /// The run-time templates the selectors make their children from; the view commands are
  /// fussy ones.
  static std::vector<markup::Node> selectorTemplates() {
    // The selector makes each button and its children from these by the tag names that
    // selectorAttrs passes. The button needs view states so that its "is-active" state takes
    // effect.
    return {templateOf("ui:button", node("ui:button-base", "button", {{"has-view-states", "true"}})),
            templateOf("ui:run-event-params", node("core:object", "run-event-params")),
            templateOf("ui:param", node("ui:param-data", "param")),
            templateOf("ui:view-command", node("test:fussy-command", "cmd"))};
  }
  /// The selector attributes of the product's mark-up, then more.
  static Attributes selectorAttrs(Attributes more) {
    // "active-button" -1 is the default start. Tests pass their own "active-button" in more to
    // begin with a button selected.
    return with({{"button-tag", "ui:button"},
                 {"run-event-params-tag", "ui:run-event-params"},
                 {"param-data-tag", "ui:param"},
                 {"view-command-tag", "ui:view-command"},
                 {"button-width", "compact"},
                 {"active-button", "-1"}},
                more);
  }
  /// Builds the selector "ui.main.sel" of tag with the attributes and children in the main
  /// window, the title list "ui.titles" (with the titles; none when titles is empty) and the
  /// nodes beside it.
  CSelector* buildSelector(const char* tag, Attributes attributes, const Texts& titles = {},
                           std::vector<markup::Node> beside = {}, std::vector<markup::Node> children = {}) {
    // The templates and support nodes go first so that the selector finds its run-time templates
    // when the window with it is built.
    std::vector<markup::Node> all = selectorTemplates();
    for (markup::Node& n : support()) all.push_back(std::move(n));
    // The title list and the "button-title-list" reference are added together. Without titles the
    // selector falls back to "button-count".
    if (!titles.empty()) {
      std::vector<markup::Node> paragraphs;
      for (const std::string& t : titles) paragraphs.push_back(paragraph(t));
      all.push_back(node("ui:value-list-manual", "titles", {}, std::move(paragraphs)));
      attributes.push_back({"button-title-list", "ui.titles"});
    }
    for (markup::Node& n : beside) all.push_back(std::move(n));
    all.push_back(popupWindowNode("main", 50, 60, 300, 60, {{"color", "Panel"}},
                                  {node(tag, "sel", overlayAt(0, 0, 300, 30, selectorAttrs(attributes)), std::move(children))}));
    // Everything is built in one call, and the pump then lets the work queued by the build, such
    // as first selection and bindings, run before the test looks.
    buildPopups(std::move(all));
    loop.pump();
    return selector();
  }
  CSelector* selector() const { return get<CSelector>("ui.main.sel"); }
  /// The selector's buttons, null where none was made.
  std::vector<CObject*> buttons() const {
    std::vector<CObject*> result;
    // After a rebuild that failed part way, entries can be null. Callers must cope, and each()
    // shows them as "-".
    for (int i = 0; i < selector()->getButtons().getItemCount(); ++i) result.push_back(selector()->getButtons()[i]);
    return result;
  }
  /// An attribute of each button ("-" where none was made).
  Texts each(const char* attribute) const {
    Texts result;
    for (CObject* b : buttons()) result.push_back(b ? text(b->getStringAttribute(attribute)) : "-");
    return result;
  }
  /// The children of the selector that are buttons, by name.
  Texts childButtons() const {
    Texts result;
    // This walks the real children, which include old buttons still waiting for deletion, unlike
    // getButtons(), which holds only the current set.
    const auto& childs = selector()->getChilds();
    for (int i = 0; i < childs.getItemCount(); ++i)
      if (dynamic_cast<CButton*>(childs[i].get())) result.push_back(text(childs[i]->getName()));
    return result;
  }
  /// Runs a mouse event on button k.
  void mouse(int k, const char* event, CEventParams params = {}) {
    // Runs the mouse event straight on the button, so its view commands forward it to the selector
    // with the button's index, as real input would.
    CErrorCode err = buttons()[k]->runEvent(CString(event), params);
    ASSERT_FALSE(err) << lines(err);
  }
  /// Gives "ui.titles" these values.
  void setTitles(const Texts& values) {
    CStructArray<CString, 32> strings;
    for (const std::string& v : values) strings.add(CString(v.c_str()));
    // Replacing the values makes the selector rebuild its buttons from the new titles, which the
    // rebuild tests rely on.
    CErrorCode err = get<CValueList>("ui.titles")->setValues(strings);
    ASSERT_FALSE(err) << lines(err);
  }
  void setActive(int index) {
    // Sets the selection directly through the attribute, the programmatic path that the frame-rate
    // tests show never writes the setting back.
    CErrorCode err = selector()->setAttribute(CString("active-button"), index, true);
    ASSERT_FALSE(err) << lines(err);
  }
  /// A selector of tag over titles whose boundAttribute follows the shared attribute
  /// "ui.setting" of key (global or local store, default def), and which is its
  /// "shared-attribute"; the setting holds stored once built.
  CSelector* buildBound(const char* tag, const char* boundAttribute, const char* key, bool isGlobal, const char* def,
                        const Texts& titles, const char* stored) {
    // Kept so that stored() can read the same attribute name from the shared attribute later.
    settingAttribute = key;
    Attributes settingAttrs = {{"attribute", key}, {"data-name", key}, {"def-value", def}};
    if (isGlobal) settingAttrs.push_back({"is-global", "true"});
    buildSelector(tag, {{boundAttribute, std::string("{*/ui.setting ") + key + "}"}, {"shared-attribute", "ui.setting"}},
                  titles, {node("core:shared-attribute", "setting", settingAttrs)});
    // The stored value is set after the build, so it reaches the selector through the binding the
    // same way a change from elsewhere would.
    store(stored);
    return selector();
  }
  /// The shared attribute "ui.setting", which keeps its attribute settingAttribute.
  CSharedAttribute* setting() const { return get<CSharedAttribute>("ui.setting"); }
  /// Stores the setting as another interface would, and lets the update come round.
  void store(const char* value) {
    CErrorCode err = setting()->setValue(CString(value));
    ASSERT_FALSE(err) << lines(err);
    // The pump lets the changed setting come round through the binding to the selector before the
    // test checks it.
    loop.pump();
  }
  // Reads back what the setting holds under its attribute, to see whether the selector wrote
  // anything.
  std::string stored() const { return text(setting()->getStringAttribute(settingAttribute.c_str())); }

  std::string settingAttribute;
};

// --- the base selector ------------------------------------------------------------------------------------

TEST(SelectorCreators, TheModuleCreatesBothSelectorsByTheirTags) {
  // Checks that the module maps each tag to the right class.
  EXPECT_TRUE(moduleCreates<CSelectorFPS>("ui:selector-fps"));
  EXPECT_TRUE(moduleCreates<CSelectorScale>("ui:selector-scale"));
  // Made directly without any build or selection, so it shows the initial value of -2, which
  // differs from the -1 that a build's first selection leaves.
  CObject* made = CRecordingSelector::create();
  EXPECT_EQ(static_cast<CSelector*>(made)->getActiveButton(), -2) << "before the first selection";
  delete made;
}

TEST_F(SelectorTest, WithoutATitleListButtonCountButtonsAreTitledQuestionMarks) {
  // With no title list, "button-count" alone decides how many buttons there are. They are named
  // button0, button1 and so on.
  buildSelector("test:selector", {{"button-count", "3"}});
  EXPECT_EQ(childButtons(), (Texts{"button0", "button1", "button2"}));
  EXPECT_EQ(each("title"), (Texts{"?", "?", "?"}));
  EXPECT_EQ(each("real-title"), (Texts{"?", "?", "?"}));
  EXPECT_EQ(each("placement"), (Texts{"left", "left", "left"}));
  EXPECT_EQ(each("width"), (Texts{"compact", "compact", "compact"}));
}

TEST_F(SelectorTest, TheButtonAttributesComeFromTheSelector) {
  buildSelector("test:selector",
                {{"button-count", "2"}, {"button-inner-border", "2"}, {"button-height", "20"}, {"button-color", "Grey"},
                 {"is-right-click-allowed", "true"}, {"button-width", "40"}});
  EXPECT_EQ(each("inner-border"), (Texts{"2", "2"}));
  EXPECT_EQ(each("height"), (Texts{"20", "20"}));
  EXPECT_EQ(each("color"), (Texts{"Grey", "Grey"}));
  EXPECT_EQ(each("width"), (Texts{"40", "40"}));
  // The "true" given to the selector reads back from each button as "1".
  EXPECT_EQ(each("is-right-click-allowed"), (Texts{"1", "1"}));
}

TEST_F(SelectorTest, EachButtonCarriesItsIndexAndTheSevenViewCommands) {
  buildSelector("test:selector", {{"button-count", "2"}});
  struct Row {
    const char *name, *onEvent, *runEvent, *forward;
  } rows[] = {{"cmd-release", "mouse-release", "button-released", ""},
              {"cmd-cancel", "mouse-cancel-r", "button-cancelled-r", ""},
              {"cmd-press-r", "mouse-press-r", "button-pressed-r", ""},
              {"cmd-release-r", "mouse-release-r", "button-released-r", ""},
              {"cmd-enter", "mouse-enter", "button-enter", ""},
              {"cmd-exit", "mouse-exit", "button-exit", ""},
              {"cmd-xbutton", "mouse-xbutton-release", "button-xbutton", "xbutton"}};
  // For button k, the holder's param carries attr "index" with value k. Each command names that
  // holder, so the selector learns which button fired.
  for (int k = 0; k < 2; ++k) {
    CObject* button = buttons()[k];
    const std::string holder = text(button->getFullName()) + ".run-event-params";
    CObject* param = button->findObject(".run-event-params.param");
    ASSERT_TRUE(param) << k;
    EXPECT_EQ(text(param->getStringAttribute("attr")), "index");
    EXPECT_EQ(text(param->getStringAttribute("value")), std::to_string(k));
    Texts commands;
    for (int i = 0; i < button->getChilds().getItemCount(); ++i)
      if (dynamic_cast<CViewCommand*>(button->getChilds()[i].get())) commands.push_back(text(button->getChilds()[i]->getName()));
    // Exactly seven view commands, one per row. Only the xbutton row forwards a parameter, namely
    // "xbutton".
    EXPECT_EQ(commands.size(), 7u);
    for (const Row& row : rows) {
      CObject* command = button->findObject(CString(".") + row.name);
      ASSERT_TRUE(command) << row.name;
      EXPECT_EQ(text(command->getStringAttribute("on-event")), row.onEvent);
      EXPECT_EQ(text(command->getStringAttribute("run-event")), row.runEvent);
      EXPECT_EQ(text(command->getStringAttribute("run-event-target")), "ui.main.sel");
      EXPECT_EQ(text(command->getStringAttribute("run-event-params")), holder);
      EXPECT_EQ(text(command->getStringAttribute("run-event-forward-params")), row.forward);
    }
  }
}

TEST_F(SelectorTest, ButtonEventsReachTheSelectorWithTheButtonsIndex) {
  buildSelector("test:selector", {{"button-count", "3"}, {"is-right-click-allowed", "true"}});
  CEventParams xbutton;
  // Carried by the mouse event and forwarded by cmd-xbutton, so it shows up as "xbutton=2" next to
  // the holder's index.
  xbutton["xbutton"] = 2;
  mouse(1, "mouse-enter");
  mouse(1, "mouse-press-r");
  mouse(1, "mouse-release-r");
  mouse(1, "mouse-press-r");
  mouse(1, "mouse-cancel-r");
  mouse(1, "mouse-exit");
  mouse(2, "mouse-xbutton-release", xbutton);
  mouse(2, "mouse-release");
  // The events run synchronously, so the record is in calling order. Only the last one, a plain
  // release, changes the selection.
  EXPECT_EQ(CRecordingSelector::Events,
            (Texts{"button-enter index=1", "button-pressed-r index=1", "button-released-r index=1",
                   "button-pressed-r index=1", "button-cancelled-r index=1", "button-exit index=1",
                   "button-xbutton index=2 xbutton=2", "button-released index=2"}));
  EXPECT_EQ(selector()->getActiveButton(), 2) << "a release selects the button";
  EXPECT_EQ(each("is-active"), (Texts{"0", "0", "1"}));
}

TEST_F(SelectorTest, TheFirstSelectionFromMinusOneClearsEveryButton) {
  buildSelector("test:selector", {{"button-count", "3"}});
  // The default "active-button" of -1 leaves no button selected and every "is-active" at 0.
  EXPECT_EQ(selector()->getActiveButton(), -1);
  EXPECT_EQ(each("is-active"), (Texts{"0", "0", "0"}));
}

TEST_F(SelectorTest, SelectingTheActiveButtonChangesNothingAndAnIndexOutsideDeactivatesAll) {
  buildSelector("test:selector", {{"button-count", "3"}, {"active-button", "1"}});
  EXPECT_EQ(each("is-active"), (Texts{"0", "1", "0"}));
  // A mark the selector would overwrite if it walked the buttons again.
  ASSERT_FALSE(buttons()[2]->setAttributePlain<int>(CString("is-active"), 1, true));
  setActive(1);
  EXPECT_EQ(each("is-active"), (Texts{"0", "1", "1"}));
  // Index 7 lies outside the 3 buttons, so the selection becomes -1 and every button is cleared,
  // including the hand-made mark.
  setActive(7);
  EXPECT_EQ(selector()->getActiveButton(), -1);
  EXPECT_EQ(each("is-active"), (Texts{"0", "0", "0"}));
  CEventParams notANumber;
  notANumber["index"].assignOptimal(CString("x"));
  // Selects 0 first so that the -1 afterwards can only come from the event's index "x".
  setActive(0);
  ASSERT_FALSE(selector()->runEvent(CString("button-released"), notANumber));
  EXPECT_EQ(selector()->getActiveButton(), -1) << "an index that is no integer selects none";
}

TEST_F(SelectorTest, ASeparatorCutsTheTitleAndARebuildKeepsTheSelectionOnlyForTheSameValue) {
  // With separator "|", "Slow|1" is titled "Slow", and "real-title" keeps the whole text.
  buildSelector("test:selector", {{"separator-char", "|"}, {"active-button", "1"}}, {"Slow|1", "Fast|2"});
  EXPECT_EQ(each("title"), (Texts{"Slow", "Fast"}));
  EXPECT_EQ(each("real-title"), (Texts{"Slow|1", "Fast|2"}));
  // The value after the separator, "2", is unchanged although the title changed, so index 1 stays
  // selected. "Fast|3" changes the value to "3", so the first button is selected instead.
  setTitles({"Slow|1", "Faster|2"});
  EXPECT_EQ(selector()->getActiveButton(), 1) << "the value after the separator stayed";
  EXPECT_EQ(each("is-active"), (Texts{"0", "1"}));
  setTitles({"Slow|1", "Fast|3"});
  EXPECT_EQ(selector()->getActiveButton(), 0) << "a changed value selects the first button";
  EXPECT_EQ(each("is-active"), (Texts{"1", "0"}));
}

TEST_F(SelectorTest, ANewTitleListReplacesTheButtonsOnceTheMainLoopRanAndKeepsTheActiveIndex) {
  // No separator here, so the whole title counts. "b" is still at index 1 in the new list, and the
  // selection stays at 1.
  buildSelector("test:selector", {{"active-button", "1"}}, {"a", "b", "c"});
  const std::vector<CObject*> old = buttons();
  setTitles({"x", "b", "z", "w"});
  EXPECT_EQ(each("title"), (Texts{"x", "b", "z", "w"}));
  EXPECT_EQ(selector()->getActiveButton(), 1);
  EXPECT_EQ(each("is-active"), (Texts{"0", "1", "0", "0"}));
  // The three old buttons plus the four new ones stay children, 7 in all, until the main loop runs
  // and drops the old ones.
  EXPECT_EQ(childButtons().size(), 7u) << "the old buttons wait for the main loop";
  loop.pump();
  EXPECT_EQ(childButtons().size(), 4u);
  // Only pointers are compared, so no new button may reuse an old one.
  for (CObject* b : buttons()) EXPECT_EQ(std::find(old.begin(), old.end(), b), old.end());
}

TEST_F(SelectorTest, ATitleListShrinkingBelowTheActiveIndexSelectsTheFirstButton) {
  buildSelector("test:selector", {{"active-button", "2"}}, {"a", "b", "c"});
  ASSERT_EQ(selector()->getActiveButton(), 2);
  // Index 2 is at or past a list of one title, so the selection falls back to button 0.
  setTitles({"a"});
  EXPECT_EQ(selector()->getActiveButton(), 0);
  EXPECT_EQ(each("is-active"), (Texts{"1"}));
}

TEST_F(SelectorTest, ARebuildThatFailsPartWayLeavesEmptyEntriesThatEveryWalkSkips) {
  buildSelector("test:selector", {{"active-button", "2"}}, {"a", "b", "c"});
  CFussyCommand::FailFrom = 1;
  CErrorCode err = selector()->rebuildButtons();
  ASSERT_TRUE(err);
  EXPECT_NE(lines(err).find("The command refused to be made."), std::string::npos) << lines(err);
  // Button1 exists because it was made before its command's init failed. Entry 2 stays null.
  EXPECT_EQ(each("title"), (Texts{"a", "b", "-"})) << "button 1 was made before its command failed; 2 never";
  EXPECT_EQ(selector()->getActiveButton(), 2) << "the rebuild stopped before the selection was refreshed";
  EXPECT_EQ(each("is-active"), (Texts{"0", "0", "-"}));
  // Selecting 0 works over a list that holds a null entry. Selecting 2 points at the null entry,
  // so nothing is active.
  setActive(0);
  EXPECT_EQ(selector()->getActiveButton(), 0);
  EXPECT_EQ(each("is-active"), (Texts{"1", "0", "-"}));
  setActive(2);
  EXPECT_EQ(selector()->getActiveButton(), -1) << "the entry without a button is never active";
  EXPECT_EQ(each("is-active"), (Texts{"0", "0", "-"}));
  CFussyCommand::FailFrom = -1;
  // With FailFrom back at -1, a full rebuild fills every entry again.
  ASSERT_FALSE(selector()->rebuildButtons());
  EXPECT_EQ(each("title"), (Texts{"a", "b", "c"}));
}

// --- frame rate -------------------------------------------------------------------------------------------

class SelectorFPSTest : public SelectorTest {
 protected:
  /// The frame-rate selector over "20" .. "60", bound through "value" to the global setting
  /// "frames-per-second" (default "40"), which holds stored once built.
  CSelectorFPS* buildFPS(const char* stored = "40") {
    // The "value" attribute follows the global setting "frames-per-second". The titles are the
    // rates, so the rate stored decides which button is selected.
    return dynamic_cast<CSelectorFPS*>(
        buildBound("ui:selector-fps", "value", "frames-per-second", true, "40", {"20", "30", "40", "50", "60"}, stored));
  }
};

TEST_F(SelectorFPSTest, TheStoredRateSelectsItsButtonAndAClickStoresTheClickedRate) {
  CSelectorFPS* fps = buildFPS("40");
  EXPECT_EQ(fps->getActiveButton(), 2);
  EXPECT_EQ(each("is-active"), (Texts{"0", "0", "1", "0", "0"}));
  // The release selects button 4 at once. The write to the setting shows only after the pump.
  mouse(4, "mouse-release");
  EXPECT_EQ(fps->getActiveButton(), 4);
  loop.pump();
  EXPECT_EQ(stored(), "60");
  // The written setting came round through the binding to the selector's "value", and the
  // selection stayed at 4.
  EXPECT_EQ(text(fps->getStringAttribute("value")), "60") << "the setting came back through the bound value";
  EXPECT_EQ(fps->getActiveButton(), 4);
}

TEST_F(SelectorFPSTest, ARateOfNoButtonLeavesNoneActiveAndNothingIsWrittenBack) {
  // 45 matches no title, so nothing is selected and the setting keeps 45 rather than being
  // overwritten.
  CSelectorFPS* fps = buildFPS("45");
  EXPECT_EQ(fps->getActiveButton(), -1);
  EXPECT_EQ(each("is-active"), (Texts{"0", "0", "0", "0", "0"}));
  EXPECT_EQ(stored(), "45");
  store("20");
  EXPECT_EQ(fps->getActiveButton(), 0) << "a setting changed elsewhere selects again";
  EXPECT_EQ(stored(), "20");
}

TEST_F(SelectorFPSTest, AProgrammaticSelectionNeverWritesTheSetting) {
  CSelectorFPS* fps = buildFPS("40");
  // The direct selection changes only the buttons. The stored 40 stays.
  setActive(0);
  loop.pump();
  EXPECT_EQ(fps->getActiveButton(), 0);
  EXPECT_EQ(stored(), "40");
  // Button 0 is already active, so the release does not count as a change and writes nothing.
  mouse(0, "mouse-release");
  loop.pump();
  EXPECT_EQ(stored(), "40") << "a click on the active button changes nothing";
}

TEST_F(SelectorFPSTest, WithoutASharedAttributeAClickOnlySelects) {
  // Without "shared-attribute", the plain "value" 30 selects button 1, and a click has no setting
  // to write.
  buildSelector("ui:selector-fps", {{"value", "30"}}, {"20", "30"});
  EXPECT_EQ(selector()->getActiveButton(), 1);
  mouse(0, "mouse-release");
  EXPECT_EQ(selector()->getActiveButton(), 0);
}

// --- interface scale --------------------------------------------------------------------------------------

class SelectorScaleTest : public SelectorTest {
 protected:
  /// The scale selector over "80%", "100%", "125%", bound through "scale" to the local setting
  /// "ui-scale" (default "1.0"), which holds stored once built.
  CSelectorScale* buildScale(const char* stored) {
    // The local setting "ui-scale" holds a factor, and the titles are percentages. The selector
    // compares the factor times 100 with each title.
    return dynamic_cast<CSelectorScale*>(
        buildBound("ui:selector-scale", "scale", "ui-scale", false, "1.0", {"80%", "100%", "125%"}, stored));
  }
};

TEST_F(SelectorScaleTest, TheNearestPercentageIsSelectedAndTiesKeepTheFirst) {
  struct Case {
    const char* stored;
    int active;
  } cases[] = {{"1.1", 1}, {"0.9", 0}, {"1.25", 2}, {"2", 2}, {"0", 0}, {"1.125", 1}};
  CSelectorScale* scale = buildScale("1.0");
  for (const Case& c : cases) {
    // Each case stores over the previous one. The check after it shows that the selector only
    // reads the setting.
    store(c.stored);
    EXPECT_EQ(scale->getActiveButton(), c.active) << c.stored;
    EXPECT_EQ(stored(), c.stored) << "nothing written back";
  }
}

TEST_F(SelectorScaleTest, AClickStoresThePercentageAsAFactorWithFourDecimals) {
  CSelectorScale* scale = buildScale("0.8");
  ASSERT_EQ(scale->getActiveButton(), 0);
  struct Case {
    int button;
    const char* stored;
  } cases[] = {{2, "1.2500"}, {0, "0.8000"}, {1, "1.0000"}};
  for (const Case& c : cases) {
    mouse(c.button, "mouse-release");
    loop.pump();
    EXPECT_EQ(stored(), c.stored);
    EXPECT_EQ(scale->getActiveButton(), c.button);
  }
}

TEST_F(SelectorScaleTest, PercentagesAreReadWithoutTheirSign) {
  EXPECT_DOUBLE_EQ(CSelectorScale::percentOf(CString("125%")), 125.0);
  // Every '%' is dropped, not only a trailing one, so "%8%0" reads as 80. Text without a number
  // reads as 0.
  EXPECT_DOUBLE_EQ(CSelectorScale::percentOf(CString("%8%0")), 80.0);
  EXPECT_DOUBLE_EQ(CSelectorScale::percentOf(CString("big")), 0.0);
}

}  // namespace
}  // namespace qen::test

namespace qen::test {
namespace {

/// The frame-rate selector drawn with the product's button artwork.
class SelectorPictureTest : public SelectorFPSTest {
 protected:
  void SetUp() override {
    SelectorFPSTest::SetUp();
    // Loads the button artwork after the base setup has registered the creators, so the rendered
    // buttons have real images.
    loadArtwork();
  }
};

TEST_F(SelectorPictureTest, TheActiveButtonOfTheRowHasItsOwnLook) {
  // The artwork's template: a frame button whose "active" state picks the look "Active".
  std::vector<markup::Node> all = selectorTemplates();
  // Replaces the plain button template. Its "active" state switches the color state and image
  // range to "Active" with no animation, so the selected button draws at once.
  all[0] = templateOf("ui:button", node("ui:button-base", "button",
                                        {{"has-view-states", "true"}, {"has-borders", "true"}, {"image-set", "shared::is.art-button"},
                                         {"color", "Panel"}, {"height", "24"}},
                                        {state("st-active", "active",
                                               {{"state-attrs", "color-state image-set-range"}, {"color-state", "Active"},
                                                {"image-set-range", "Active"}, {"duration", "0"}})}));
  for (markup::Node& n : support()) all.push_back(std::move(n));
  // Built by hand instead of through buildSelector because the button template and the overlay
  // differ. The shared attribute precedes the window so that the binding resolves.
  all.push_back(node("core:shared-attribute", "setting",
                     {{"attribute", "frames-per-second"}, {"data-name", "frames-per-second"}, {"def-value", "40"}, {"is-global", "true"}}));
  settingAttribute = "frames-per-second";
  std::vector<markup::Node> paragraphs;
  for (const char* t : {"20", "30", "40", "50", "60"}) paragraphs.push_back(paragraph(t));
  all.push_back(node("ui:value-list-manual", "titles", {}, std::move(paragraphs)));
  all.push_back(popupWindowNode(
      "main", 50, 60, 300, 60, {{"color", "Panel"}},
      {node("ui:selector-fps", "sel",
            overlayAt(10, 10, 280, 30,
                      selectorAttrs({{"button-width", "50"},
                                     {"button-title-list", "ui.titles"},
                                     {"value", "{*/ui.setting frames-per-second}"},
                                     {"shared-attribute", "ui.setting"}})))}));
  buildPopups(std::move(all));
  loop.pump();
  // Stores 40 after the build, which selects button 2 before the window is rendered.
  store("40");
  const CMemorySurface& shown = renderMain();
  writeSurfacePicture(shown, "KADRIN_BUTTON_PICTURE", "-selector");
  // Samples each button's 50 by 24 area, matching "button-width" and the template's height. The
  // mask drops the top byte, so only color is compared.
  auto look = [&](int k) {
    std::vector<std::uint32_t> pixels;
    const auto* b = dynamic_cast<CView*>(buttons()[k]);
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 50; ++x)
        pixels.push_back(shown.getPixel(int(b->getDrawOriginX()) + x, int(b->getDrawOriginY()) + y) & 0xffffff);
    return pixels;
  };
  // Unselected buttons draw alike, and the selected button 2 draws differently from its neighbor.
  EXPECT_EQ(look(0), look(1));
  EXPECT_NE(look(1), look(2)) << "the active button";
  EXPECT_EQ(look(3), look(4));
  // Different x origins show the buttons are laid out side by side rather than stacked at one
  // spot.
  EXPECT_NE(dynamic_cast<CView*>(buttons()[1])->getDrawOriginX(), dynamic_cast<CView*>(buttons()[2])->getDrawOriginX())
      << "the buttons stand in a row";
}

}  // namespace
}  // namespace qen::test
