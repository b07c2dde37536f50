// View popups: the toggle opens, closes and replaces popups, names them, places them under the
// view or where asked, sizes them and hands them only the parameters meant for the template;
// the creation report records them; a popup's result runs the view's commands, travels to its
// target and closes the popup, and never recurses; the main window forgets a popup that goes
// only while the popup is still the one recorded.
#include <algorithm>
#include <string>
#include <vector>

#include "PopupTestSupport.h"

namespace qen::test {
namespace {

using Events = std::vector<std::string>;

class ViewPopups : public PopupFixture {
 protected:
  /// The main window of buildMain, its position on the screen at (50, 60).
  void buildPlacedMain(std::vector<markup::Node> more = {}) {
    // placeMain looks up the main window's renderer by name, so it can only run once buildMain has
    // made the tree.
    buildMain(std::move(more));
    placeMain();
  }
  void placeMain() {
    // An ASSERT inside a helper leaves only the helper, so a failure here is reported but the
    // calling test carries on.
    ASSERT_FALSE(rendererOf("ui.main")->setAttribute("actual-x", 50.0, false));
    ASSERT_FALSE(rendererOf("ui.main")->setAttribute("actual-y", 60.0, false));
  }
  /// Moves the clock and pumps twice: released windows go, timer ticks arrive.
  void tick() {
    // Closing a popup only queues the removal of its window, so tests that check a popup has gone,
    // or that a queued opening has run, call this first.
    pumpAfter(0.02);
    loop.pump();
  }
  /// The popup window template "test:chooser" holding the popup view "item" with more, whose
  /// "popup-result" commands set its attribute "chosen" to "yes".
  static markup::Node chooserTemplate(Attributes more) {
    // The command runs on the item's popup-result, so a test can read the item's "chosen"
    // attribute to see that the view's own commands ran before the result moved on.
    markup::Node chosen = command("chosen", "popup-result", {{"set-attr", "chosen"}, {"set-attr-value", "yes"}});
    // An 80 × 40 window flagged as a popup window, with item at its origin at 50 × 20 and the
    // given attributes, such as popup-result-target, added to item.
    return templateOf("test:chooser", popupWindowNode("chooser", 0, 0, 80, 40, {{"is-popup-window", "true"}},
                                                      {popupViewNode("item", 0, 0, 50, 20, std::move(more), {chosen})}));
  }
  CView* popupRoot(const std::string& name) const { return get<CView>(name); }
  // Reads a number attribute of any object by full name, as the placement test does for window-x
  // and window-y.
  double attribute(const std::string& object, const char* name) const { return get<CObject>(object)->getDoubleAttribute(name); }
  // Matches whole lines only, over what the log captured since the last build, such as the loop
  // warnings of the result tests.
  bool logHas(const std::string& line) const {
    const std::vector<std::string> lines = logged();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
};

// --- toggle -----------------------------------------------------------------------------------------------

TEST_F(ViewPopups, ThreeTogglesOpenThePopupCloseItAndOpenItAgain) {
  buildPlacedMain();
  CPopupView* btn = popupView("ui.main.btn");
  // The first toggle with a tag opens popup-1 under btn; the view records the popup's window
  // renderer, not its root view.
  ASSERT_FALSE(toggle("ui.main.btn", {{"popup-tag", "test:popup"}}));
  ASSERT_TRUE(popupRoot("ui.main.btn.popup-1"));
  EXPECT_EQ(str(btn->getLocalPopupWindow()), "ui.main.btn.popup-1.window-renderer");
  EXPECT_TRUE(btn->getIsLocalPopupOpen());
  // Drops the opening events so that the next expectation sees only those of the close.
  takePopupEvents();

  // The same tag while the popup is open closes it, with close-window, pre-close-window 1 and
  // perform-close-window in that order.
  ASSERT_FALSE(toggle("ui.main.btn", {{"popup-tag", "test:popup"}}));
  EXPECT_EQ(takePopupEvents(), (Events{"popup-1 close-window", "popup-1 pre-close-window 1", "popup-1 perform-close-window"}));
  // The view's record is cleared at once, although the popup itself stays until the next tick.
  EXPECT_TRUE(btn->getLocalPopupWindow().isEmpty());
  EXPECT_FALSE(btn->getIsLocalPopupOpen());
  // With the queue empty, no reopening waits for the old window.
  EXPECT_EQ(opener()->getQueue().getItemCount(), 0) << "the second toggle opens nothing";
  tick();
  EXPECT_EQ(popupRoot("ui.main.btn.popup-1"), nullptr);

  // Opening again takes the next number, 2, rather than reusing 1.
  ASSERT_FALSE(toggle("ui.main.btn", {{"popup-tag", "test:popup"}}));
  EXPECT_TRUE(popupRoot("ui.main.btn.popup-2"));
  EXPECT_EQ(str(btn->getLocalPopupWindow()), "ui.main.btn.popup-2.window-renderer");
  EXPECT_TRUE(btn->getIsLocalPopupOpen());
}

TEST_F(ViewPopups, AToggleFindsAPopupThatHasGoneAndOpensANewOne) {
  buildPlacedMain();
  ASSERT_FALSE(toggle("ui.main.btn", {{"popup-tag", "test:popup"}}));
  // The popup is released directly, without a toggle, so the toggle has to notice that the
  // recorded window has gone and open a new popup instead of closing.
  popupRoot("ui.main.btn.popup-1")->release();
  ASSERT_FALSE(toggle("ui.main.btn", {{"popup-tag", "test:popup"}}));
  EXPECT_TRUE(popupRoot("ui.main.btn.popup-2"));
  EXPECT_TRUE(popupView("ui.main.btn")->getIsLocalPopupOpen());
}

TEST_F(ViewPopups, AlwaysCreateClosesTheOldPopupAndMakesTheNewOneOnceTheOldWindowHasGone) {
  buildPlacedMain();
  ASSERT_FALSE(toggle("ui.main.btn", {{"popup-tag", "test:popup"}}));
  takePopupEvents();
  // With is-popup-toggle-always-create the open popup is closed, and the new one is not made
  // straight away.
  ASSERT_FALSE(toggle("ui.main.btn", {{"popup-tag", "test:popup"}, {"is-popup-toggle-always-create", "1"}}));
  EXPECT_EQ(takePopupEvents(), (Events{"popup-1 close-window", "popup-1 pre-close-window 1", "popup-1 perform-close-window"}));
  EXPECT_EQ(popupRoot("ui.main.btn.popup-2"), nullptr) << "the old window is still there";
  // The single queued opening waits on popup-1's renderer by name; tick lets that window go and
  // runs the opening, which makes popup-2.
  ASSERT_EQ(opener()->getQueue().getItemCount(), 1);
  EXPECT_EQ(str(opener()->getQueue()[0]->waitForName), "ui.main.btn.popup-1.window-renderer");
  tick();
  EXPECT_EQ(popupRoot("ui.main.btn.popup-1"), nullptr);
  EXPECT_TRUE(popupRoot("ui.main.btn.popup-2"));
  EXPECT_EQ(str(popupView("ui.main.btn")->getLocalPopupWindow()), "ui.main.btn.popup-2.window-renderer");
}

TEST_F(ViewPopups, AToggleWithTheTagOfAnotherViewsOpenPopupClosesIt) {
  buildPlacedMain();
  // test:window is not a local popup, so the record goes into the main window's map under the tag,
  // pointing at the renderer.
  ASSERT_FALSE(toggle("ui.main.btn", {{"popup-tag", "test:window"}}));
  EXPECT_EQ(popupView("ui.main")->getPopupWindows().find("test:window").value(), "ui.main.btn.popup-1.window-renderer");
  takePopupEvents();
  // Another view toggling the same tag closes btn's popup and, unlike always-create, queues
  // nothing, so no popup-2 appears under other.
  ASSERT_FALSE(toggle("ui.main.other", {{"popup-tag", "test:window"}}));
  EXPECT_EQ(takePopupEvents(), (Events{"popup-1 close-window", "popup-1 pre-close-window 1", "popup-1 perform-close-window"}));
  EXPECT_EQ(opener()->getQueue().getItemCount(), 0);
  tick();
  EXPECT_EQ(popupRoot("ui.main.btn.popup-1"), nullptr);
  EXPECT_EQ(popupRoot("ui.main.other.popup-2"), nullptr);
}

TEST_F(ViewPopups, AToggleWithoutTagAndNothingOpenDoesNothing) {
  buildPlacedMain();
  // Without popup-tag and with nothing open, the toggle returns no error and adds no child.
  ASSERT_FALSE(toggle("ui.main.btn", {}));
  EXPECT_EQ(popupView("ui.main.btn")->getChilds().getItemCount(), 0);
  // takePopupNumber hands out the next number, so getting 1 shows the toggle never took one.
  EXPECT_EQ(sharedData()->takePopupNumber(), 1) << "no popup name was taken";
}

TEST_F(ViewPopups, TheTenthPopupOfTheInterfaceIsPopup10WhicheverViewOpensIt) {
  std::vector<markup::Node> views;
  // Ten views stacked 30 apart, each toggled once; the numbers come from one counter for the whole
  // interface, so v9's popup is popup-10.
  for (int i = 0; i < 10; ++i) views.push_back(popupViewNode("v" + std::to_string(i), 0, 30 * i, 50, 20));
  buildPopups({popupWindowNode("main", 0, 0, 400, 400, {}, views)});
  for (int i = 0; i < 10; ++i) ASSERT_FALSE(toggle("ui.main.v" + std::to_string(i), {{"popup-tag", "test:local"}}));
  EXPECT_TRUE(popupRoot("ui.main.v0.popup-1"));
  EXPECT_TRUE(popupRoot("ui.main.v9.popup-10"));
}

TEST_F(ViewPopups, ThePopupOpensUnderTheViewOrWhereAskedWithShiftsInMarkUpUnits) {
  buildPlacedMain();
  struct Case {
    Attributes parameters;
    double scale;
    double x, y;
    bool manual;
  };
  // btn lies at (10, 20) of the window at (50, 60) and is 30 pixels high.
  const Case cases[] = {
      {{}, 1.0, 60, 110, false},
      {{{"shift-x", "4"}, {"shift-y", "-5"}}, 1.0, 64, 105, false},
      {{{"shift-y", "3"}}, 2.0, 60, 116, false},
      {{{"is-manual-coords", "1"}, {"shift-x", "5"}, {"shift-y", "7"}}, 1.0, 55, 67, true},
      {{{"is-manual-coords", "1"}, {"shift-x", "5"}, {"shift-y", "7"}}, 2.0, 60, 74, true},
  };
  // Shifts are in mark-up units and are multiplied by the scale. Under btn: x 50 + 10 = 60 and y
  // 60 + 20 + 30 = 110, so shift (4, -5) gives (64, 105) and shift-y 3 at scale 2 gives 110 + 6 =
  // 116. Manual coordinates start from the window's (50, 60): (55, 67), and at scale 2 (60, 74).
  int number = 0;
  for (const Case& c : cases) {
    Attributes parameters = c.parameters;
    parameters.push_back({"popup-tag", "test:window"});
    {
      // The position is worked out during the toggle, so the scale only has to last that long.
      CScopedInterfaceScale scale(c.scale);
      ASSERT_FALSE(toggle("ui.main.btn", parameters));
    }
    const std::string name = "ui.main.btn.popup-" + std::to_string(++number);
    ASSERT_TRUE(popupRoot(name)) << name;
    EXPECT_EQ(attribute(name, "window-x"), c.x) << name;
    EXPECT_EQ(attribute(name, "window-y"), c.y) << name;
    EXPECT_EQ(popupRoot(name)->getIntAttribute("is-manual-coords"), c.manual ? 1 : 0) << name;
    EXPECT_EQ(rendererOf(name)->getOrigin().x, c.x) << "the window takes its origin from them";
    EXPECT_EQ(rendererOf(name)->getOrigin().y, c.y);
    popupRoot(name)->release();  // so the next toggle of the tag opens again
  }
}

TEST_F(ViewPopups, IsSameWidthGivesTheViewsWidthInMarkUpUnitsAsPopupWidth) {
  buildPopups({popupWindowNode("main", 0, 0, 400, 300, {}, {popupViewNode("wide", 0, 0, 150, 30)})});
  struct Case {
    Attributes parameters;
    double width;  // 0: "compact"
  };
  // The view is 150 pixels wide at scale 1.5, which is 150 / 1.5 = 100 mark-up units; width-modif
  // 10 adds to make 110; without is-same-width the width is the word "compact".
  const Case cases[] = {
      {{{"is-same-width", "1"}}, 100},
      {{{"is-same-width", "1"}, {"width-modif", "10"}}, 110},
      {{}, 0},
  };
  int number = 0;
  for (const Case& c : cases) {
    Attributes parameters = c.parameters;
    parameters.push_back({"popup-tag", "test:window"});
    {
      CScopedInterfaceScale scale(1.5);
      ASSERT_FALSE(toggle("ui.main.wide", parameters));
    }
    const std::string name = "ui.main.wide.popup-" + std::to_string(++number);
    ASSERT_TRUE(popupRoot(name));
    if (c.width > 0)
      EXPECT_DOUBLE_EQ(popupRoot(name)->getDoubleAttribute("popup-width"), c.width) << name;
    else
      EXPECT_EQ(str(popupRoot(name)->getStringAttribute("popup-width")), "compact");
    popupRoot(name)->release();
  }
}

TEST_F(ViewPopups, OnlyTheParametersMeantForTheTemplateReachIt) {
  buildPlacedMain();
  ASSERT_FALSE(toggle("ui.main.btn", {{"popup-tag", "test:window"},
                                      {"is-popup-toggle-always-create", "0"},
                                      {"tag", "x"},
                                      {"shift-x", "1"},
                                      {"shift-y", "1"},
                                      {"do-showerror", "0"},
                                      {"is-same-width", "0"},
                                      {"width-modif", "0"},
                                      {"choice", "blue"}}));
  CView* made = popupRoot("ui.main.btn.popup-1");
  ASSERT_TRUE(made);
  // The toggle's own placement and sizing keys are stripped. popup-tag,
  // is-popup-toggle-always-create and unknown keys such as choice pass through, and opener and
  // window-tag are added.
  for (const char* absent : {"tag", "shift-x", "shift-y", "do-showerror", "is-same-width", "width-modif"})
    EXPECT_EQ(made->findAttribute(absent), nullptr) << absent;
  EXPECT_EQ(str(made->getStringAttribute("popup-tag")), "test:window");
  EXPECT_TRUE(made->findAttribute("is-popup-toggle-always-create"));
  EXPECT_EQ(str(made->getStringAttribute("choice")), "blue");
  EXPECT_EQ(str(made->getStringAttribute("opener")), "ui.main.btn");
  EXPECT_EQ(str(made->getStringAttribute("window-tag")), "test:window");
}

TEST_F(ViewPopups, TheSpectrumEditorHangsUnderTheMainWindowsRootView) {
  buildPlacedMain({templateOf("ui:spectrum-editor", popupWindowNode("spectrum", 0, 0, 80, 40))});
  // This tag hangs the popup under the main window's root view ui.main instead of under btn, and
  // it still takes number 1.
  ASSERT_FALSE(toggle("ui.main.btn", {{"popup-tag", "ui:spectrum-editor"}}));
  EXPECT_TRUE(popupRoot("ui.main.popup-1"));
  EXPECT_EQ(popupRoot("ui.main.btn.popup-1"), nullptr);
}

TEST_F(ViewPopups, AFailingRequestIsReturnedWithTheViewsLocation) {
  buildPlacedMain();
  // An unknown template gives an error whose lines carry the template message and the location in
  // the popup source.
  CErrorCode err = toggle("ui.main.btn", {{"popup-tag", "test:none"}});
  ASSERT_TRUE(err);
  EXPECT_NE(lines(err).find("Run-time template 'test:none' does not exist."), std::string::npos) << lines(err);
  EXPECT_NE(lines(err).find("Sources/UI/CViewPopups"), std::string::npos) << lines(err);
}

// --- creation report --------------------------------------------------------------------------------------

TEST_F(ViewPopups, TheCreationReportRecordsLocalPopupsOnTheViewAndOthersOnTheMainWindow) {
  buildPlacedMain();
  CEventParams local;
  // With is-local-popup 1 the window name is stored on the view itself.
  local["is-local-popup"] = 1;
  local["window"] = "ui.somewhere";
  ASSERT_FALSE(popupView("ui.main.btn")->runEvent("popup-created", local));
  EXPECT_EQ(str(popupView("ui.main.btn")->getLocalPopupWindow()), "ui.somewhere");
  // An empty window name clears the stored window but leaves the view marked as open.
  local["window"] = "";
  ASSERT_FALSE(popupView("ui.main.btn")->runEvent("popup-created", local));
  EXPECT_TRUE(popupView("ui.main.btn")->getLocalPopupWindow().isEmpty());
  EXPECT_TRUE(popupView("ui.main.btn")->getIsLocalPopupOpen());

  CEventParams other;
  // With is-local-popup 0 the main window records the window under window-tag, and the view's own
  // local record stays empty.
  other["is-local-popup"] = 0;
  other["window"] = "ui.elsewhere";
  other["window-tag"] = "test:tag";
  ASSERT_FALSE(popupView("ui.main.other")->runEvent("popup-created", other));
  EXPECT_EQ(popupView("ui.main")->getPopupWindows().find("test:tag").value(), "ui.elsewhere");
  EXPECT_TRUE(popupView("ui.main.other")->getLocalPopupWindow().isEmpty());
}

TEST_F(ViewPopups, ANonLocalPopupOfANestedWindowIsRecordedByTheMainWindow) {
  buildPlacedMain();
  ASSERT_FALSE(toggle("ui.main.btn", {{"popup-tag", "test:popup"}}));
  // A view inside the popup window opens a plain window: the main window records it.
  CView* popup = popupRoot("ui.main.btn.popup-1");
  ASSERT_TRUE(popup);
  // The popup's main-window root is ui.main, so popups opened from inside it are recorded there as
  // well.
  EXPECT_EQ(popup->getMainWindowRootView(), popupView("ui.main"));
  // The popup's renderer is given a position before it opens popups of its own, as placeMain does
  // for the main window.
  ASSERT_FALSE(rendererOf("ui.main.btn.popup-1")->setAttribute("actual-x", 0.0, false));
  // The nested popup takes the shared number 2 and hangs under the popup's root.
  ASSERT_FALSE(toggle("ui.main.btn.popup-1", {{"popup-tag", "test:window"}}));
  EXPECT_EQ(popupView("ui.main")->getPopupWindows().find("test:window").value(),
            "ui.main.btn.popup-1.popup-2.window-renderer");
}

// --- result -----------------------------------------------------------------------------------------------

TEST_F(ViewPopups, AResultRunsTheCommandsHandsItToTheTargetAndClosesThePopup) {
  buildPlacedMain({chooserTemplate({{"popup-result-target", "ui.main.btn"}})});
  ASSERT_FALSE(toggle("ui.main.btn", {{"popup-tag", "test:chooser"}}));
  takePopupEvents();
  CEventParams result;
  result["value"] = 3;
  // "value" travels with the result; the item is the view inside the popup that reports it.
  CErrorCode err = get<CView>("ui.main.btn.popup-1.item")->runEvent("popup-result", result);
  ASSERT_FALSE(err) << lines(err);
  EXPECT_EQ(str(get<CView>("ui.main.btn.popup-1.item")->getStringAttribute("chosen")), "yes");
  // The item logs its result first, then the target receives it with the item's full name as
  // source, and popup-close is then recorded for main and for popup-1.
  EXPECT_EQ(takePopupEvents(), (Events{"item popup-result", "btn popup-result ui.main.btn.popup-1.item", "main popup-close",
                                       "popup-1 popup-close"}));
}

TEST_F(ViewPopups, AResultWithoutTargetStillRunsTheCommandsAndClosesThePopup) {
  buildPlacedMain({chooserTemplate({})});
  ASSERT_FALSE(toggle("ui.main.btn", {{"popup-tag", "test:chooser"}}));
  takePopupEvents();
  CEventParams result;
  ASSERT_FALSE(get<CView>("ui.main.btn.popup-1.item")->runEvent("popup-result", result));
  EXPECT_EQ(str(get<CView>("ui.main.btn.popup-1.item")->getStringAttribute("chosen")), "yes");
  // Without a target only the item's own event and the popup's close are recorded.
  EXPECT_EQ(takePopupEvents(), (Events{"item popup-result", "popup-1 popup-close"}));
}

TEST_F(ViewPopups, AResultFromTheViewItselfIsLoggedAndDroppedAndItsPopupStays) {
  buildPlacedMain();
  CEventParams result;
  result["source"] = "ui.main.btn";
  // A result whose source is the view itself is taken for a loop: it is logged, and no popup-close
  // follows.
  ASSERT_FALSE(popupView("ui.main.btn")->runEvent("popup-result", result));
  EXPECT_EQ(takePopupEvents(), (Events{"btn popup-result ui.main.btn"})) << "no popup-close";
  EXPECT_TRUE(logHas("Infinite loop caused by popup-result-target // ui.main.btn"));
}

TEST_F(ViewPopups, TwoViewsNamingEachOtherAsTargetEndInALogLineNotARecursion) {
  buildPopups({popupWindowNode("main", 0, 0, 400, 300, {},
                               {popupViewNode("a", 0, 0, 50, 20, {{"popup-result-target", "ui.main.b"}}),
                                popupViewNode("b", 0, 30, 50, 20, {{"popup-result-target", "ui.main.a"}})})});
  CEventParams result;
  // a hands the result to b, b hands it back to a, and a finds itself already in the chain, so it
  // logs the loop and stops; main then receives popup-close twice, once per handing.
  CErrorCode err = popupView("ui.main.a")->runEvent("popup-result", result);
  ASSERT_FALSE(err) << lines(err);
  EXPECT_EQ(takePopupEvents(), (Events{"a popup-result", "b popup-result ui.main.a", "a popup-result ui.main.b",
                                       "main popup-close", "main popup-close"}));
  EXPECT_TRUE(logHas("Infinite loop caused by popup-result-target // ui.main.a"));
}

TEST_F(ViewPopups, AFailingTargetKeepsThePopupOpenAndTheNextResultIsHandledAgain) {
  buildPopups({popupWindowNode("main", 0, 0, 400, 300, {},
                               {popupViewNode("a", 0, 0, 50, 20, {{"popup-result-target", "ui.main.b"}}),
                                popupViewNode("b", 0, 30, 50, 20, {{"fail-on", "popup-result"}})})});
  CEventParams result;
  CErrorCode err = popupView("ui.main.a")->runEvent("popup-result", result);
  // b refuses, and the error comes back through a's call with no close recorded.
  ASSERT_TRUE(err);
  EXPECT_NE(lines(err).find("The view refused 'popup-result'."), std::string::npos) << lines(err);
  EXPECT_EQ(takePopupEvents(), (Events{"a popup-result", "b popup-result ui.main.a"}));
  // The loop guard was reset after the failure, so the same path runs again and is not taken for a
  // loop.
  err = popupView("ui.main.a")->runEvent("popup-result", result);
  EXPECT_TRUE(err);
  EXPECT_EQ(takePopupEvents(), (Events{"a popup-result", "b popup-result ui.main.a"})) << "not taken for a loop";
  EXPECT_FALSE(logHas("Infinite loop caused by popup-result-target // ui.main.a"));
}

// --- the main window's record of popups -------------------------------------------------------------------

TEST_F(ViewPopups, APopupsReleaseForgetsItsRecordOnlyWhileTheRecordStillNamesIt) {
  buildPlacedMain();
  ASSERT_FALSE(toggle("ui.main.btn", {{"popup-tag", "test:window"}}));
  // A newer window of the tag, made while the older one still exists.
  CEventParams params;
  params["window-tag"] = "test:window";
  // A second window of the same tag, opened by another view, replaces the tag's entry in the main
  // window's map.
  ASSERT_FALSE(opener()->openWindowDelayed("ui.main.other", "test:window", "newer", params, "", false));
  const CMap<CString, CString>& recorded = popupView("ui.main")->getPopupWindows();
  EXPECT_EQ(recorded.find("test:window").value(), "ui.main.other.newer.window-renderer");

  // popup-1's release removes the entry only if it still names popup-1's renderer, so the newer
  // entry stays.
  popupRoot("ui.main.btn.popup-1")->release();
  ASSERT_NE(recorded.find("test:window"), recorded.end()) << "the older popup's release leaves the newer one recorded";
  EXPECT_EQ(recorded.find("test:window").value(), "ui.main.other.newer.window-renderer");

  // The release of the window the entry does name removes it.
  popupRoot("ui.main.other.newer")->release();
  EXPECT_EQ(recorded.find("test:window"), recorded.end());
}

}  // namespace
}  // namespace qen::test
