// The button in a headless window: its mouse handling and looks, the wheel and the extra
// buttons, item stepping, the drop-down protocol, the disabled and undefined state, the
// shadow, the shared-attribute toggle and the picture mode read back from the framebuffer.
#include "ButtonTestSupport.h"

namespace qen::test {
namespace {

using Entries = std::vector<std::string>;
using Values = std::vector<std::pair<std::string, double>>;

class ButtonTest : public ButtonFixture {
 protected:
  /// A value list "ui.items" beside the window.
  static markup::Node items() { return node("ui:value-list-manual", "items"); }
  /// Gives "ui.items" these values.
  void setItems(const std::vector<std::string>& values) {
    // setValues takes a CStructArray of CString, so the plain strings are converted first.
    CStructArray<CString, 32> strings;
    for (const std::string& v : values) strings.add(CString(v.c_str()));
    CErrorCode err = get<CValueList>("ui.items")->setValues(strings);
    ASSERT_FALSE(err) << lines(err);
  }
  /// A button stepping through "ui.items" (holding values), with "selected-item" selected.
  CButton* listButton(const std::vector<std::string>& values, int selected, Attributes more = {}) {
    // The list object is created empty beside the window, so its values can only be given after
    // the build.
    buildButton(with({{"item-list", "ui.items"}, {"selected-item", std::to_string(selected)}}, more), {}, {items()});
    setItems(values);
    // The log is cleared once the list is filled, so a case sees only the entries of its own
    // steps.
    log().take();
    return button();
  }
};

// --- mouse ------------------------------------------------------------------------------------------------

TEST_F(ButtonTest, MouseEventsRunTheirCommandsAndSetTheLooks) {
  struct Step {
    const char* event;
    Values values;
  };
  struct Case {
    const char* what;
    Attributes attributes;
    bool wheelOnLists;
    std::vector<Step> steps;
    Entries logged;
    const char* states;
  };
  const Attributes right = {{"is-right-click-allowed", "true"}};
  // Each case builds over the list "a", "b", "c" with item 0 selected. Extra button 1 steps
  // forward to index 1, and extra button 2 steps back and wraps to index 2. Extra button 3 only
  // logs its release. A wheel delta of 1 is logged as extra button 1, and delta -1 or 0 as extra
  // button 2. "is-x-button-allowed" 0 keeps the logged release but drops the step. A disabled
  // wheel drops both.
  const Case cases[] = {
      {"press", {}, true, {{"mouse-press", {}}}, {"mouse-press"}, "pushed"},
      {"right press allowed", right, true, {{"mouse-press-r", {}}}, {"mouse-press-r"}, "pushed"},
      {"right button not allowed",
       {},
       true,
       {{"mouse-press-r", {}}, {"mouse-release-r", {}}, {"mouse-cancel-r", {}}},
       {},
       ""},
      {"release", {}, true, {{"mouse-press", {}}, {"mouse-release", {}}}, {"mouse-press", "mouse-release"}, ""},
      {"right release", right, true, {{"mouse-press-r", {}}, {"mouse-release-r", {}}}, {"mouse-press-r", "mouse-release-r"}, ""},
      {"cancel", {}, true, {{"mouse-press", {}}, {"mouse-cancel", {}}}, {"mouse-press", "mouse-cancel"}, ""},
      {"right cancel", right, true, {{"mouse-press-r", {}}, {"mouse-cancel-r", {}}}, {"mouse-press-r", "mouse-cancel-r"}, ""},
      {"enter", {}, true, {{"mouse-enter", {}}}, {"mouse-enter"}, "hover"},
      {"exit", {}, true, {{"mouse-enter", {}}, {"mouse-exit", {}}}, {"mouse-enter", "mouse-exit"}, ""},
      {"exit while pushed",
       {},
       true,
       {{"mouse-enter", {}}, {"mouse-press", {}}, {"mouse-exit", {}}},
       {"mouse-enter", "mouse-press", "mouse-exit"},
       ""},
      {"enter again while pushed",
       {},
       true,
       {{"mouse-press", {}}, {"mouse-exit", {}}, {"mouse-enter", {}}},
       {"mouse-press", "mouse-exit", "mouse-enter"},
       "hover pushed"},
      {"enter and exit while disabled", {{"is-disabled", "true"}}, true, {{"mouse-enter", {}}, {"mouse-exit", {}}}, {}, ""},
      {"enter while disabled", {{"is-disabled", "true"}}, true, {{"mouse-enter", {}}}, {}, ""},
      {"x button 1",
       {},
       true,
       {{"mouse-xbutton-release", {{"xbutton", 1}}}},
       {"mouse-xbutton-release xbutton=1", "popup-result combine-changes=1 index=1"},
       ""},
      {"x button 2 wraps backwards",
       {},
       true,
       {{"mouse-xbutton-release", {{"xbutton", 2}}}},
       {"mouse-xbutton-release xbutton=2", "popup-result combine-changes=1 index=2"},
       ""},
      {"x button 3", {}, true, {{"mouse-xbutton-release", {{"xbutton", 3}}}}, {"mouse-xbutton-release xbutton=3"}, ""},
      {"x buttons not allowed",
       {{"is-x-button-allowed", "0"}},
       true,
       {{"mouse-xbutton-release", {{"xbutton", 1}}}},
       {"mouse-xbutton-release xbutton=1"},
       ""},
      {"x buttons with the wheel disabled",
       {{"is-mouse-wheel-disabled", "true"}},
       true,
       {{"mouse-xbutton-release", {{"xbutton", 1}}}},
       {},
       ""},
      {"wheel up",
       {},
       true,
       {{"mouse-wheel", {{"delta", 1}}}},
       {"mouse-xbutton-release xbutton=1", "popup-result combine-changes=1 index=1"},
       ""},
      {"wheel down",
       {},
       true,
       {{"mouse-wheel", {{"delta", -1}}}},
       {"mouse-xbutton-release xbutton=2", "popup-result combine-changes=1 index=2"},
       ""},
      {"wheel delta 0 steps backwards",
       {},
       true,
       {{"mouse-wheel", {{"delta", 0}}}},
       {"mouse-xbutton-release xbutton=2", "popup-result combine-changes=1 index=2"},
       ""},
      {"wheel disabled", {{"is-mouse-wheel-disabled", "true"}}, true, {{"mouse-wheel", {{"delta", 1}}}}, {}, ""},
      {"wheel not on lists", {}, false, {{"mouse-wheel", {{"delta", 1}}}}, {}, ""},
  };
  for (const Case& c : cases) {
    std::vector<markup::Node> beside = {items()};
    // When wheelOnLists is false, support() leaves out its own settings, so this is the only
    // "ui.global-settings" and it carries "0".
    if (!c.wheelOnLists)
      beside.push_back(node("ui:global-settings", "global-settings", {{"is-mouse-wheel-on-lists", "0"}}));
    buildButton(with({{"item-list", "ui.items"}}, c.attributes), {}, std::move(beside), c.wheelOnLists);
    setItems({"a", "b", "c"});
    log().take();
    for (const Step& step : c.steps) run(step.event, step.values);
    EXPECT_EQ(log().take(), c.logged) << c.what;
    EXPECT_EQ(states(), c.states) << c.what;
    // Leaving keeps the press, which only the pushed look follows.
    const bool shown = std::string(c.states).find("pushed") != std::string::npos;
    // "exit while pushed" is the one case where the button stays pushed without the pushed look.
    const bool pushed = shown || std::string(c.what) == "exit while pushed";
    EXPECT_EQ(button()->getIsPushed(), pushed) << c.what;
    EXPECT_EQ(attr("is-shadow-hidden"), shown ? "1" : "0") << c.what;
  }
}

TEST_F(ButtonTest, TheWindowDeliversClicksWheelTurnsAndExtraButtons) {
  CButton* b = listButton({"a", "b", "c"}, 0);
  const CPoint origin = rendererOf("ui.main")->getWindowActualOrigin();
  // Window events carry window coordinates, so the window's origin is added to the button's draw
  // origin. The extra 5 puts the point inside the 40 × 24 button.
  const double x = origin.x + b->getDrawOriginX() + 5, y = origin.y + b->getDrawOriginY() + 5;
  auto raise = [&](const char* event, std::vector<std::pair<const char*, int>> values) {
    CEventParams params;
    params["x"] = x;
    params["y"] = y;
    for (const auto& [name, value] : values) params[name] = value;
    CErrorCode err = rendererOf("ui.main")->runEvent(event, params);
    EXPECT_FALSE(err) << lines(err);
  };
  // The button is named by its character code; 'L' is the left button.
  raise("mouse-button", {{"button", 'L'}, {"is-button-down", 1}});
  EXPECT_TRUE(b->getIsPushed());
  EXPECT_TRUE(b->isStateSet("pushed"));
  raise("mouse-button", {{"button", 'L'}, {"is-button-down", 0}});
  EXPECT_FALSE(b->getIsPushed());
  EXPECT_EQ(log().take(), (Entries{"mouse-press", "mouse-release"}));
  raise("mouse-wheel", {{"delta", -1}});
  // The wheel event also carries the pointer position, so the button logs an enter after the
  // wheel's step.
  EXPECT_EQ(log().take(), (Entries{"mouse-xbutton-release xbutton=2", "popup-result combine-changes=1 index=2", "mouse-enter"}))
      << "the pointer that turned the wheel then hovers the button";
  // Button 9 of X is extra button 1; the window hands its release on as "mouse-xbutton-release".
  raise("mouse-xbutton", {{"button", 4}, {"xbutton", 1}, {"is-button-down", 1}});
  raise("mouse-xbutton", {{"button", 4}, {"xbutton", 1}, {"is-button-down", 0}});
  EXPECT_EQ(log().take(), (Entries{"mouse-xbutton-release xbutton=1", "popup-result combine-changes=1 index=1"}));
}

TEST_F(ButtonTest, TheWheelWithoutGlobalSettingsIsIgnoredAndLogged) {
  // Passing withSettings as false leaves "ui.global-settings" out altogether.
  buildButton({{"item-list", "ui.items"}}, {}, {items()}, false);
  setItems({"a", "b", "c"});
  log().take();
  run("mouse-wheel", {{"delta", 1}});
  EXPECT_EQ(log().take(), Entries{});
  std::string all;
  // The wheel fails quietly toward the button's commands. The only sign is the program log, where
  // a missing target and a null pointer are reported.
  for (const std::string& line : logged()) all += line + "\n";
  EXPECT_NE(all.find("Target object not found: ui.global-settings"), std::string::npos) << all;
  EXPECT_NE(all.find("NULL pointer usage detected!"), std::string::npos) << all;
}

// --- item stepping ----------------------------------------------------------------------------------------

TEST_F(ButtonTest, SteppingSkipsDisabledItemsWrapsAndNeverReportsTheCurrentItem) {
  struct Case {
    const char* what;
    std::vector<std::string> values;
    int selected;
    int step;
    Entries logged;
  } cases[] = {
      {"forward", {"a", "b", "c"}, 0, 1, {"popup-result combine-changes=1 index=1"}},
      {"forward wraps", {"a", "b", "c"}, 2, 1, {"popup-result combine-changes=1 index=0"}},
      {"backward wraps", {"a", "b", "c"}, 0, -1, {"popup-result combine-changes=1 index=2"}},
      {"skips a disabled item", {"a", "[N/A]b", "c"}, 0, 1, {"popup-result combine-changes=1 index=2"}},
      {"skips backwards over the wrap", {"a", "b", "[N/A]c"}, 0, -1, {"popup-result combine-changes=1 index=1"}},
      {"every other item disabled", {"[N/A]a", "b", "[N/A]c"}, 1, 1, {}},
      {"a single item", {"a"}, 0, 1, {}},
      {"an empty list", {}, 0, 1, {}},
  };
  for (const Case& c : cases) {
    CButton* b = listButton(c.values, c.selected);
    // Stepping returns no error even when it has nothing to report.
    CErrorCode err = b->selectNextItem(c.step, true);
    EXPECT_FALSE(err) << lines(err);
    EXPECT_EQ(log().take(), c.logged) << c.what;
  }
}

TEST_F(ButtonTest, WithoutAnItemListSteppingDoesNothing) {
  // This button has no "item-list" attribute, so stepping has no list to work on.
  CButton* b = buildButton();
  CErrorCode err = b->selectNextItem(1, false);
  EXPECT_FALSE(err) << lines(err);
  EXPECT_EQ(log().take(), Entries{});
}

// --- disabled and undefined -------------------------------------------------------------------------------

TEST_F(ButtonTest, AnEmptyListDisablesTheButtonAndAnUndefinedTitleOnlyMarksTheValue) {
  struct Case {
    const char* what;
    std::vector<std::string> values;
    const char* title;
    bool disabled;
    const char* listEmpty;
    const char* undefined;
  } cases[] = {
      {"one item ---", {"---"}, "x", true, "1", "1"},
      {"no items", {}, "x", true, "1", "1"},
      {"two items", {"---", "a"}, "x", false, "0", "0"},
      {"title ?", {"a"}, "?", false, "0", "1"},
      {"title ---", {"a"}, "---", false, "0", "1"},
  };
  for (const Case& c : cases) {
    CButton* b = listButton(c.values, 0, {{"title", c.title}});
    EXPECT_EQ(b->getIsDisabled(), c.disabled) << c.what;
    EXPECT_EQ(attr("is-item-list-empty"), c.listEmpty) << c.what;
    EXPECT_EQ(attr("is-value-undefined"), c.undefined) << c.what;
  }
  // A list that fills up enables the button again.
  CButton* b = listButton({"---"}, 0);
  ASSERT_TRUE(b->getIsDisabled());
  setItems({"a", "b"});
  EXPECT_FALSE(b->getIsDisabled());
  EXPECT_EQ(attr("is-item-list-empty"), "0");
}

TEST_F(ButtonTest, IsDisabledDisablesTheButtonWhateverTheList) {
  CButton* b = listButton({"a", "b"}, 0);
  // The button is built with a two-item list, which on its own leaves it enabled, so only
  // "is-disabled" changes it here.
  ASSERT_FALSE(b->setAttribute(CString("is-disabled"), 1, true));
  EXPECT_TRUE(b->getIsDisabled());
  ASSERT_FALSE(b->setAttribute(CString("is-disabled"), 0, true));
  EXPECT_FALSE(b->getIsDisabled());
}

// --- active state and shadow ------------------------------------------------------------------------------

TEST_F(ButtonTest, AnActiveCheckBoxKeepsItsShadowAndAnActivePlainButtonHidesIt) {
  struct Case {
    const char* what;
    Attributes attributes;
    const char* shadowHidden;
  } cases[] = {
      {"plain", {}, "1"},
      {"check box", {{"is-checkbox", "true"}}, "0"},
      {"check box, style hides shadows", {{"is-checkbox", "true"}, {"ui-style-shadow-hidden", "true"}}, "1"},
  };
  for (const Case& c : cases) {
    CButton* b = buildButton(c.attributes);
    ASSERT_FALSE(b->setAttribute(CString("is-active"), 1, true));
    EXPECT_TRUE(b->getIsActive()) << c.what;
    EXPECT_EQ(attr("is-shadow-hidden"), c.shadowHidden) << c.what;
  }
}

TEST_F(ButtonTest, IsInverseShowsActiveWhileTheButtonIsNot) {
  // With "is-inverse" the active look shows while the button's active flag is off, and is gone
  // while the flag is on.
  CButton* b = buildButton({{"is-inverse", "true"}});
  EXPECT_FALSE(b->getIsActive());
  ASSERT_FALSE(b->setActiveState(true, false));
  EXPECT_EQ(states(), "");
  ASSERT_FALSE(b->setActiveState(false, false));
  EXPECT_EQ(states(), "active");
  // A button without "is-inverse" shows the active look when active, for comparison.
  b = buildButton();
  ASSERT_FALSE(b->setActiveState(true, false));
  EXPECT_EQ(states(), "active");
}

TEST_F(ButtonTest, TempPushedFollowsItsAttribute) {
  CButton* b = buildButton();
  ASSERT_FALSE(b->setAttribute(CString("is-temp-pushed"), 1, true));
  EXPECT_EQ(states(), "temp-pushed");
  ASSERT_FALSE(b->setAttribute(CString("is-temp-pushed"), 0, true));
  EXPECT_EQ(states(), "");
}

// --- shared-attribute toggle ------------------------------------------------------------------------------

TEST_F(ButtonTest, TheSharedAttributeToggleFlipsTheSettingAndABoundCheckBoxFollows) {
  // The setting lives in the private settings folder of the test run; start from "true".
  const markup::Node setting = node("core:shared-attribute", "setting",
                                    {{"attribute", "value"}, {"data-name", "button-test-toggle"}, {"def-value", "true"}, {"is-global", "true"}});
  // "is-active" is bound to the setting's "value", so the check box follows every toggle without
  // being set directly.
  buildButton({{"shared-attribute", "ui.setting"}, {"is-checkbox", "true"}, {"is-active", "{*/ui.setting value}"}}, {},
              {setting});
  auto* shared = get<CSharedAttribute>("ui.setting");
  // The stored setting may be left over from an earlier run, so it is set to "true" first. The
  // pump lets the binding carry the value to the button.
  ASSERT_FALSE(shared->setValue(CString("true")));
  loop.pump();
  ASSERT_TRUE(button()->getIsActive());
  struct Step {
    const char* stored;
    bool active;
  } steps[] = {{"false", false}, {"true", true}, {"false", false}};
  for (const Step& step : steps) {
    // Each toggle flips the text between "true" and "false". The pump must run before the bound
    // "is-active" catches up.
    ASSERT_FALSE(button()->runEvent(CString("shared-attr-toggle")));
    loop.pump();
    EXPECT_EQ(text(shared->getStringAttribute("value")), step.stored);
    EXPECT_EQ(button()->getIsActive(), step.active) << step.stored;
  }
  // Anything but "true" counts as false and turns into "true".
  ASSERT_FALSE(shared->setValue(CString("0")));
  loop.pump();
  ASSERT_FALSE(button()->runEvent(CString("shared-attr-toggle")));
  loop.pump();
  EXPECT_EQ(text(shared->getStringAttribute("value")), "true");
}

TEST_F(ButtonTest, WithoutASharedAttributeTheToggleDoesNothing) {
  CButton* b = buildButton();
  // A button without "shared-attribute" must run the event without an error.
  EXPECT_FALSE(b->runEvent(CString("shared-attr-toggle")));
}

// --- drop-down --------------------------------------------------------------------------------------------

class DropDownTest : public ButtonTest {
 protected:
  /// A drop-down button over "ui.items" as the mark-up binds one: press to
  /// "popup-toggle-check-press" with the local popup, release to "popup-toggle-check-release",
  /// cancel to "popup-toggle".
  CButton* dropDown(const std::vector<std::string>& values, int selected) {
    // This lambda makes commands that send the button's own mouse events back to the button
    // itself. The press and the cancel also pass "ui.popup-params", which names the popup's tag.
    auto self = [](const char* name, const char* onEvent, const char* runEvent, bool params) {
      Attributes a = {{"run-event", runEvent}, {"run-event-target", "ui.main.b"}};
      if (params) a.push_back({"run-event-params", "ui.popup-params"});
      return command(name, onEvent, a);
    };
    buildButton({{"item-list", "ui.items"}, {"selected-item", std::to_string(selected)}},
                {self("dd-press", "mouse-press", "popup-toggle-check-press", true),
                 self("dd-release", "mouse-release", "popup-toggle-check-release", false),
                 self("dd-cancel", "mouse-cancel", "popup-toggle", true)},
                {items(), node("core:object", "popup-params", {{"popup-tag", "test:local"}})});
    setItems(values);
    log().take();
    // Building and filling the list may raise popup events, so they are cleared before the test's
    // own steps.
    takePopupEvents();
    return button();
  }
};

TEST_F(DropDownTest, ATwoItemDropDownTogglesOnReleaseWithoutAPopup) {
  CButton* b = dropDown({"a", "b"}, 0);
  run("mouse-press");
  EXPECT_TRUE(b->getIsPushed());
  EXPECT_FALSE(b->getIsLocalPopupOpen());
  run("mouse-release");
  // With two items no popup opens. The release chooses the other item, which is logged without
  // "combine-changes", and the button does not stay active.
  EXPECT_EQ(log().take(), (Entries{"mouse-press", "mouse-release", "popup-result index=1"}));
  EXPECT_FALSE(b->getIsActive());
  dropDown({"a", "b"}, 1);
  run("mouse-press");
  run("mouse-release");
  EXPECT_EQ(log().take(), (Entries{"mouse-press", "mouse-release", "popup-result index=0"})) << "wraps to the first";
  dropDown({"a", "[N/A]b"}, 0);
  run("mouse-press");
  run("mouse-release");
  // The only other item is disabled, so the release chooses nothing.
  EXPECT_EQ(log().take(), (Entries{"mouse-press", "mouse-release"})) << "a disabled item is not chosen";
}

TEST_F(DropDownTest, AThreeItemDropDownOpensItsPopupOnPressAndShowsActiveUnpushed) {
  // With three items the press opens the local popup. The pump lets the popup open before its
  // state is checked.
  CButton* b = dropDown({"a", "b", "c"}, 0);
  run("mouse-press");
  loop.pump();
  EXPECT_TRUE(b->getIsLocalPopupOpen());
  EXPECT_FALSE(b->getIsPushed()) << "opening the popup ended the press";
  EXPECT_TRUE(b->getIsActive());
  EXPECT_EQ(states(), "active");
  EXPECT_EQ(attr("is-active"), "1");
  run("mouse-release");
  EXPECT_EQ(log().take(), (Entries{"mouse-press", "mouse-release"})) << "no choice without the popup";
  // Closing the popup removes the active look it brought.
  ASSERT_FALSE(b->runEvent(CString("popup-closed")));
  EXPECT_FALSE(b->getIsActive());
  EXPECT_EQ(states(), "");
}

// --- picture mode -----------------------------------------------------------------------------------------

class ButtonPictureTest : public ButtonTest {
 protected:
  const CMemorySurface& surface() const { return headlessSurface(rendererOf("ui.main")); }
  /// Renders a frame and runs the paint it asks for.
  void frame() { renderMain(); }
  /// The colour "Grey" at the shade of a look's grey, as 0x00RRGGBB.
  std::uint32_t grey(int shade) const { return greyShade(shade); }
  /// The pixel of the window at the button's point (dx, dy).
  std::uint32_t at(int dx, int dy) const {
    const CButton* b = button();
    // The pixel is read at the button's draw origin plus (dx, dy), with the top byte masked off.
    return surface().getPixel(int(b->getDrawOriginX()) + dx, int(b->getDrawOriginY()) + dy) & 0xffffff;
  }
};

TEST_F(ButtonPictureTest, ThePictureHasTheCompactSizeOfItsImageAtTheInterfaceScale) {
  for (double scale : {1.0, 1.25}) {
    // The scale holds only for this loop pass, so each pass builds its button at its own scale.
    CScopedInterfaceScale scoped(scale);
    CButton* b = buildButton({{"is-picture", "true"}, {"image-set-index", "1"}});
    int width = 0, height = 0;
    // The size comes from the first layer of image 1. The compact size must equal that size
    // divided by the scale.
    b->getFirstLayerSize(1, true, width, height);
    ASSERT_GT(width, 0);
    EXPECT_DOUBLE_EQ(b->getDoubleAttribute("compact-width"), width / scale) << scale;
    EXPECT_DOUBLE_EQ(b->getDoubleAttribute("compact-height"), height / scale) << scale;
  }
}

TEST_F(ButtonPictureTest, TheFramebufferShowsTheImageOfTheCurrentLookAtItsAlignedPlace) {
  CButton* b = buildButton({{"is-picture", "true"}, {"pic-alignment-h", "right"}, {"pic-alignment-v", "center"}});
  frame();
  writeSurfacePicture(surface(), "KADRIN_BUTTON_PICTURE", "-normal");
  // The 12 × 10 image against the right edge of the 40 × 24 button, centred down it.
  EXPECT_EQ(b->getPicturePosition().x - int(b->getDrawOriginX()), 28);
  EXPECT_EQ(b->getPicturePosition().y - int(b->getDrawOriginY()), 7);
  // Point (5, 12) lies left of the image, which spans columns 28–39, so it shows the background.
  // Point (30, 12) lies inside the image.
  const std::uint32_t background = at(5, 12);
  EXPECT_EQ(at(30, 12), grey(40)) << "image 0 of the default range";
  EXPECT_NE(background, grey(40));
  EXPECT_EQ(at(30, 5), background) << "above the centred image";

  run("mouse-press");
  frame();
  writeSurfacePicture(surface(), "KADRIN_BUTTON_PICTURE", "-pushed");
  EXPECT_EQ(at(30, 12), grey(110)) << "the pushed range while pressed";
  run("mouse-release");
  // The press is released before "is-active" is set, so the frame shows the active range without
  // the pushed look.
  ASSERT_FALSE(b->setAttribute(CString("is-active"), 1, true));
  frame();
  writeSurfacePicture(surface(), "KADRIN_BUTTON_PICTURE", "-active");
  EXPECT_EQ(at(30, 12), grey(140)) << "the active range while active";
  run("mouse-enter");
  // The enter happens before "is-active" is cleared, so the hover range shows once the active look
  // is gone.
  ASSERT_FALSE(b->setAttribute(CString("is-active"), 0, true));
  frame();
  writeSurfacePicture(surface(), "KADRIN_BUTTON_PICTURE", "-hover");
  EXPECT_EQ(at(30, 12), grey(80)) << "the hover range";
  ASSERT_FALSE(b->setAttribute(CString("image-set-index"), 1, true));
  frame();
  // Image 1 of the hover range is 14 × 8. Right-aligned and centred it spans columns 26–39 and
  // rows 8–15, so (30, 12) is still on it, with grey 80 + 10.
  EXPECT_EQ(at(30, 12), grey(90)) << "image 1 of the range";
}

}  // namespace
}  // namespace qen::test

namespace qen::test {
namespace {

/// The product's button artwork: frame buttons in every look, check boxes and the A/B pill,
/// drawn with the embedded image sets of the build.
class ButtonArtworkTest : public ButtonPictureTest {
 protected:
  void SetUp() override {
    ButtonPictureTest::SetUp();
    // The artwork sets are loaded on top of the test image set that ButtonFixture has already
    // loaded.
    loadArtwork();
  }
  /// A button of the artwork at (x, y), with the looks' states of the real template.
  static markup::Node artButton(const std::string& name, int x, int y, const char* set, bool picture, Attributes more = {}) {
    // Picture buttons are 40 wide and frame buttons 60 wide. All are 24 high, and the colour is
    // "Panel".
    Attributes attributes = with(overlayAt(x, y, picture ? 40 : 60, 24, {{"image-set", std::string("shared::is.art-") + set},
                                                                         {"color", "Panel"},
                                                                         {"has-view-states", "true"},
                                                                         {"ui-style-shadow-hidden", "0"}}),
                                 more);
    if (picture) attributes.push_back({"is-picture", "true"});
    else attributes.push_back({"has-borders", "true"});
    auto look = [](const char* n, const char* s, Attributes a) {
      // Every look state gets "duration" "0", as in the test image set's states.
      a.push_back({"duration", "0"});
      return state(n, s, a);
    };
    return node("ui:button-base", name, attributes,
                {look("st-hover", "hover", {{"state-attrs", "color-state"}, {"color-state", "Hover"}}),
                 look("st-active", "active", {{"state-attrs", "color-state image-set-range"}, {"color-state", "Active"}, {"image-set-range", "Active"}}),
                 look("st-b", "b-state", {{"state-attrs", "image-set-range"}, {"image-set-range", "B"}}),
                 look("st-pushed", "pushed", {{"state-attrs", "image-set-range"}, {"image-set-range", "Pushed"}})});
  }
};

TEST_F(ButtonArtworkTest, EveryLookOfTheProductsButtonsDrawsDifferently) {
  std::vector<markup::Node> all = support();
  std::vector<markup::Node> buttons;
  const char* names[] = {"normal", "hover", "pushed", "active", "disabled"};
  // The frame buttons are 60 wide and placed 70 apart, which leaves a gap of 10 between them.
  for (int i = 0; i < 5; ++i) buttons.push_back(artButton(names[i], 10 + 70 * i, 10, "button", false));
  buttons.push_back(artButton("box", 10, 50, "checkbox", true, {{"is-checkbox", "true"}}));
  buttons.push_back(artButton("box-checked", 60, 50, "checkbox", true, {{"is-checkbox", "true"}}));
  buttons.push_back(artButton("ab-a", 110, 50, "buttonab", true));
  buttons.push_back(artButton("ab-b", 160, 50, "buttonab", true));
  all.push_back(popupWindowNode("main", 50, 60, 380, 90, {{"color", "Panel"}}, std::move(buttons)));
  buildPopups(std::move(all));
  auto b = [&](const char* name) { return get<CButton>(std::string("ui.main.") + name); };
  ASSERT_FALSE(b("hover")->runEvent(CString("mouse-enter")));
  CEventParams none;
  ASSERT_FALSE(b("pushed")->runEvent(CString("mouse-press"), none));
  ASSERT_FALSE(b("active")->setAttribute(CString("is-active"), 1, true));
  ASSERT_FALSE(b("disabled")->setAttribute(CString("is-disabled"), 1, true));
  ASSERT_FALSE(b("box-checked")->setAttribute(CString("is-active"), 1, true));
  // The B state is set directly, because a plain "ui:button-base" has nothing that sets it.
  ASSERT_FALSE(b("ab-b")->setState(CString("b-state"), true));
  frame();
  writeSurfacePicture(surface(), "KADRIN_BUTTON_PICTURE", "-artwork");
  auto look = [&](const char* name) {
    std::vector<std::uint32_t> pixels;
    const CButton* button = b(name);
    // Only the first 40 × 24 pixels of each button are compared. That is the whole of a picture
    // button and the left part of a frame button.
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 40; ++x)
        pixels.push_back(surface().getPixel(int(button->getDrawOriginX()) + x, int(button->getDrawOriginY()) + y) & 0xffffff);
    return pixels;
  };
  for (const char* other : {"hover", "pushed", "active", "disabled"}) EXPECT_NE(look("normal"), look(other)) << other;
  EXPECT_NE(look("box"), look("box-checked"));
  EXPECT_NE(look("ab-a"), look("ab-b"));
}

}  // namespace
}  // namespace qen::test
