// The window's input dispatch: presses paired with their releases across windows, capture by
// the clicked and intercepting views, click-through, disabled and blocked views, drop-down
// popups, the keyboard focus a press moves, moves and the wheel, leaving the window, keys with
// their editing codes, and moving and wrapping the cursor.
#include <string>
#include <vector>

#include "UI/CDragInfo.h"
#include "UI/CHIDInfo.h"
#include "WindowInputTestSupport.h"

namespace qen::test {
namespace {

using Events = std::vector<std::string>;

// Adds to the shared window fixture the layouts these tests use, and helpers that turn a view's
// full name into a screen point, so each press, release and move lands on the named view. Every
// builder replaces the windows, so each test builds its own.
class WindowInput : public WindowInputFixture {
 protected:
  /// The window "main" at (100, 50) of the screen, 400 × 300: "a" holding "b", a focusable
  /// "c", an intercepting "i" and a plain "o"; with popup also the popup window "popup" at
  /// (600, 50) with the item "item", recorded as opened by "o" only once "o" takes a press.
  void buildMain(Attributes mainMore = {}, bool popup = false, Attributes itemMore = {}) {
    // In window coordinates "a" spans 10 to 110 on both axes and holds "b" at 20 to 60. "c" spans
    // x 200 to 250 and y 10 to 60, "i" x 10 to 60 and y 150 to 200, and "o" x 200 to 250 and y 150
    // to 200. The rest of the 400 × 300 window is bare.
    std::vector<markup::Node> windows = {windowNode(
        "main", 100, 50, 400, 300, mainMore,
        {eventView("a", 10, 10, 100, 100, {}, {eventView("b", 10, 10, 40, 40)}),
         eventView("c", 200, 10, 50, 50, {{"is-focusable", "true"}}), eventView("i", 10, 150, 50, 50, {{"is-intercepting", "true"}}),
         eventView("o", 200, 150, 50, 50)})};
    // The popup window sits at x 600 of the screen, beside main rather than over it, so a hit test
    // at a main view never finds the popup.
    if (popup)
      windows.push_back(windowNode("popup", 600, 50, 100, 100, {{"is-popup-window", "true"}},
                                   {eventView("item", 10, 10, 50, 50, itemMore)}));
    buildWindows(std::move(windows));
    if (!popup) return;
    // Clears the recorded popup after building, so that only the hook below records it, on the
    // press of "o".
    data().setPopupWindow(nullptr, nullptr);
    // The press on "o" opens the popup, as a drop-down control does.
    CEventView::Hook = [this](CEventView& v, const std::string& event) {
      if (CRecorder::text(v.getName()) == "o" && event == "mouse-press")
        data().setPopupWindow(&v, rendererOf("ui.popup"));
    };
  }
  /// The window "main" at (100, 50) of the screen, 400 × 300, with only the view first and the
  /// view "c" beside it.
  void buildTwoViews(std::string firstName, Attributes first, Attributes second) {
    // Both views are 50 × 50, at x 10 and x 200 of the window, so they never overlap.
    buildWindows({windowNode("main", 100, 50, 400, 300, {},
                             {eventView(std::move(firstName), 10, 10, 50, 50, std::move(first)),
                              eventView("c", 200, 10, 50, 50, std::move(second))})});
  }
  /// The screen point (dx, dy) inside the total rectangle of the view of that full name.
  CPoint at(const std::string& name, double dx = 5, double dy = 5) const {
    // view() takes the full dotted name, such as "ui.main.a.b", which matches the window and view
    // names passed to the builders.
    CView* v = view(name);
    // The window renderer is found through the root view's "window" attribute. This makes the
    // point work for the popup and helper windows as well as for main.
    CWindowRenderer* window = dynamic_cast<CWindowRenderer*>(v->findObject(v->getRootView()->getStringAttribute("window")));
    const CPoint origin = window->getWindowActualOrigin();
    // Adds the window's actual screen origin, the view's draw origin in the window and the offset.
    // For example, a window whose actual origin is (100, 50) and a view drawn at (20, 20) of it
    // give (127, 79) for the offset (7, 9).
    return CPoint(origin.x + v->getDrawOriginX() + dx, origin.y + v->getDrawOriginY() + dy);
  }
  // Presses at five pixels right of and below the view's top left corner. The code 'L' is the left
  // button, 'R' the right, and 2 the middle.
  CErrorCode pressAt(const std::string& name, int code = 'L', CEventParams more = {}) {
    const CPoint p = at(name);
    return press(p.x, p.y, code, std::move(more));
  }
  // Releases at the same (5, 5) inside the named view. Any other button code must match the one
  // pressed for the pair to count as one click.
  CErrorCode releaseAt(const std::string& name, int code = 'L', CEventParams more = {}) {
    const CPoint p = at(name);
    return release(p.x, p.y, code, std::move(more));
  }
  // Moves the pointer to (5, 5) inside the named view. The optional map carries extra flags, such
  // as the held-button flags.
  CErrorCode moveTo(const std::string& name, CEventParams more = {}) {
    const CPoint p = at(name);
    return move(p.x, p.y, std::move(more));
  }
  /// Runs the step and expects success.
  static void ok(CErrorCode err) { ASSERT_FALSE(err) << lines(err); }
};

// --- pairing presses and releases -------------------------------------------------------------------------

TEST_F(WindowInput, ALeftPressAndReleaseReachTheViewWithViewRelativeCoordinatesAndTheModifiers) {
  // The default layout has no popup and no extra window attributes.
  buildMain();
  CEventParams mods;
  mods["is-shift"] = 1;
  mods["is-double-click"] = 1;
  // The offset (7, 9) inside "b" must come back as b's own x and y, which shows the coordinates
  // are made relative to the receiving view.
  const CPoint p = at("ui.main.a.b", 7, 9);
  ok(press(p.x, p.y, 'L', mods));
  // The same modifiers go with the release, but the release must drop "is-double-click" and keep
  // the others.
  ok(release(p.x, p.y, 'L', mods));
  EXPECT_EQ(takeInput(), (Events{"b mouse-press", "b mouse-release"}));
  EXPECT_EQ(number("b mouse-press", "x"), 7);
  EXPECT_EQ(number("b mouse-press", "y"), 9);
  EXPECT_EQ(number("b mouse-press", "is-shift"), 1);
  EXPECT_EQ(number("b mouse-press", "is-double-click"), 1);
  CEventParams pressMap = mapOf("b mouse-press");
  EXPECT_EQ(pressMap["is-alt"].getType(), CAttribute::Undef) << "an absent modifier travels empty";
  CEventParams releaseMap = mapOf("b mouse-release");
  EXPECT_EQ(releaseMap.find("is-double-click"), releaseMap.end()) << "only a press says whether it is a double click";
  // '?' is the held-button value when no button is down. After a completed click, both it and the
  // clicked view are reset.
  EXPECT_EQ(data().heldButton, '?');
  EXPECT_EQ(data().getClickedView(), nullptr);
}

TEST_F(WindowInput, ASecondButtonWhileOneIsHeldIsIgnoredAndTheFirstReleaseGoesToTheFirstView) {
  buildMain();
  ok(pressAt("ui.main.a"));
  // A right press while left is held is ignored, even over another view, so "c" gets neither focus
  // nor a press.
  ok(pressAt("ui.main.c", 'R'));
  EXPECT_EQ(data().heldButton, 'L');
  // Its release is ignored as well, because the right button is not the held one.
  ok(releaseAt("ui.main.c", 'R'));
  ok(releaseAt("ui.main.a"));
  EXPECT_EQ(takeInput(), (Events{"a mouse-press", "a mouse-release"}));
}

TEST_F(WindowInput, AReleaseWithNoButtonHeldClearsTheInterceptingViewAndDeliversNothing) {
  buildMain();
  // An intercept left over with no press in progress is dropped by the next release.
  data().setInterceptingView(view("ui.main.i"));
  ok(releaseAt("ui.main.a"));
  EXPECT_TRUE(takeInput().empty());
  EXPECT_EQ(data().getInterceptingView(), nullptr);
}

// The held button pressed again: its release went elsewhere. It ends the press as a release
// whose place is unknown (see below), then the press is delivered.
TEST_F(WindowInput, APressOfTheHeldButtonAgainStandsForItsLostReleaseAndIsDelivered) {
  buildMain();
  ok(pressAt("ui.main.a"));
  // Pressing left again over "c" without a release first cancels the press on "a". Then it focuses
  // "c" and delivers the press there.
  ok(pressAt("ui.main.c"));
  ok(releaseAt("ui.main.c"));
  EXPECT_EQ(takeInput(), (Events{"a mouse-press", "a mouse-cancel", "c focus 0", "c mouse-press", "c mouse-release"}));
  // Moving from "c" to the non-focusable "i" blurs "c". The press on "i" starts an intercept.
  ok(pressAt("ui.main.i"));
  // The intercepting view is ended with a real release rather than a cancel, before the new press
  // on "c".
  ok(pressAt("ui.main.c"));
  EXPECT_EQ(takeInput(), (Events{"c blur", "i mouse-press", "i mouse-release", "c focus 0", "c mouse-press"}))
      << "the drag of an intercepting view ends before the new press";
}

// A release the window could not be told of ("is-release-lost": its window hidden with the
// button held, the pointer grab gone): the view that holds the pointer (intercepting it, as a drag
// does) hears the release where the pointer was last seen, whatever the event says; a view merely
// pressed is cancelled, also with the pointer over it, so nothing is clicked.
TEST_F(WindowInput, AReleaseThatWasLostEndsTheInterceptingViewsDragWhereItWasAndClicksNothing) {
  buildMain();
  CEventParams lost;
  lost["is-release-lost"] = 1;
  ok(pressAt("ui.main.a"));
  // "a" only took a plain press, so the lost release cancels it, even with the pointer still over
  // "a".
  ok(releaseAt("ui.main.a", 'L', lost));
  EXPECT_EQ(takeInput(), (Events{"a mouse-press", "a mouse-cancel"}));
  EXPECT_EQ(data().heldButton, '?') << "the button is free";

  ok(pressAt("ui.main.i"));
  const CPoint c = at("ui.main.c", 3, 4);
  // The last seen pointer position is (3, 4) inside "c". The lost release's own point (5, 5) lies
  // outside every window and is ignored.
  ok(move(c.x, c.y));
  ok(release(5, 5, 'L', lost));
  EXPECT_EQ(takeInput(), (Events{"i mouse-press", "i mouse-move", "i mouse-release"}));
  // The expected x is the last seen screen x minus the screen x of i's corner, so it is in i's
  // coordinates.
  EXPECT_EQ(number("i mouse-release", "x"), c.x - at("ui.main.i", 0, 0).x) << "where the pointer was last seen";
  EXPECT_EQ(data().getInterceptingView(), nullptr);
  // Checks that the lost release leaves no held button or intercept behind.
  ok(pressAt("ui.main.a"));
  ok(releaseAt("ui.main.a"));
  EXPECT_EQ(takeInput(), (Events{"a mouse-press", "a mouse-release"})) << "the next click as ever";
}

TEST_F(WindowInput, DraggingOutOfAViewThatDoesNotInterceptCancelsTheClick) {
  buildMain();
  ok(pressAt("ui.main.a"));
  // The move reaches "c", the view under the pointer, because "a" does not intercept.
  ok(moveTo("ui.main.c"));
  // The release is over "c", not the pressed view, so "a" gets a cancel and "c" gets nothing.
  ok(releaseAt("ui.main.c"));
  EXPECT_EQ(takeInput(), (Events{"a mouse-press", "c mouse-move", "a mouse-cancel"}));
  ok(pressAt("ui.main.a", 'R'));
  // The window starts at (100, 50) of the screen, so (5, 5) lies outside every window.
  ok(release(5, 5, 'R'));
  EXPECT_EQ(takeInput(), (Events{"a mouse-press-r", "a mouse-cancel-r"})) << "a release outside every window";
}

TEST_F(WindowInput, AnInterceptingViewTakesEveryMoveAndTheReleaseWhereverItHappens) {
  buildMain();
  ok(pressAt("ui.main.i"));
  // The press on a view with "is-intercepting" records it as the intercepting view before any
  // move.
  EXPECT_EQ(data().getInterceptingView(), view("ui.main.i"));
  const CPoint c = at("ui.main.c", 3, 4);
  ok(move(c.x, c.y));
  // This move is outside every window, yet it still goes to "i".
  ok(move(5, 5));
  ok(release(5, 5));
  EXPECT_EQ(takeInput(), (Events{"i mouse-press", "i mouse-move", "i mouse-move", "i mouse-release"}));
  EXPECT_EQ(number("i mouse-move", "x"), 5 - at("ui.main.i", 0, 0).x) << "relative to the intercepting view";
  EXPECT_EQ(data().getInterceptingView(), nullptr);
  // The intercept ended with the release, so this move is delivered to the view under the pointer
  // again.
  ok(moveTo("ui.main.c"));
  EXPECT_EQ(takeInput(), (Events{"c mouse-move"})) << "the intercept ended with the release";
}

TEST_F(WindowInput, AMoveCarriesTheHeldButtonAndTheButtonFlags) {
  buildMain();
  ok(pressAt("ui.main.i"));
  CEventParams flags;
  flags["is-button-l"] = 1;
  // The "button" value is the held button from the press on "i". The flag map is passed through
  // unchanged.
  ok(moveTo("ui.main.a", flags));
  EXPECT_EQ(number("i mouse-move", "button"), 'L');
  EXPECT_EQ(number("i mouse-move", "is-button-l"), 1);
  ok(releaseAt("ui.main.a"));
  // The button was released, so the move carries '?'.
  ok(moveTo("ui.main.a"));
  EXPECT_EQ(number("a mouse-move", "button"), '?');
}

TEST_F(WindowInput, AReleaseOverAChildOfThePressedViewCancelsAndThenReleasesThePressedView) {
  buildMain();
  ok(pressAt("ui.main.a"));
  // "b" lies inside "a". The release is first a cancel because it is not over "a" itself, then it
  // is delivered to "a" because its target lies inside the pressed view.
  ok(releaseAt("ui.main.a.b"));
  EXPECT_EQ(takeInput(), (Events{"a mouse-press", "a mouse-cancel", "a mouse-release"}));
}

TEST_F(WindowInput, ClickThroughViewsPassThePressToTheirNearestAncestorAndAClickThroughRootTakesNone) {
  buildMain();
  // The last setAttribute argument is passed as true here and in the other state changes. A false
  // result from setAttribute means success, the same convention ok() checks.
  ASSERT_FALSE(view("ui.main.a.b")->setAttribute("is-click-through", "true", true));
  ok(pressAt("ui.main.a.b"));
  ok(releaseAt("ui.main.a.b"));
  // The press over the click-through "b" is taken by its parent "a", which also gets the release.
  EXPECT_EQ(takeInput(), (Events{"a mouse-press", "a mouse-release"}));

  // Making the root view click-through leaves a press on bare window space with no ancestor to
  // take it.
  ASSERT_FALSE(view("ui.main")->setAttribute("is-click-through", "true", true));
  // The point (150, 120) of the window lies in none of "a", "c", "i" or "o", so only the root is
  // under it.
  const CPoint blank = at("ui.main", 150, 120);
  ok(press(blank.x, blank.y));
  ok(release(blank.x, blank.y));
  EXPECT_TRUE(takeInput().empty());
}

TEST_F(WindowInput, APressOnADisabledViewHoldsTheClickAndTheInterceptButSendsNothing) {
  buildMain();
  ASSERT_FALSE(view("ui.main.i")->setAttribute("is-disabled", "true", true));
  // Drops the events from making "i" disabled, so that only input from here on is checked.
  takeEvents();
  ok(pressAt("ui.main.i"));
  EXPECT_EQ(data().getClickedView(), view("ui.main.i"));
  EXPECT_EQ(data().getInterceptingView(), view("ui.main.i"));
  // The release is over another view. Because "i" is disabled, even the cancel it would otherwise
  // get is held back.
  ok(releaseAt("ui.main.c"));
  EXPECT_TRUE(takeInput().empty()) << "nor a cancel for the disabled view";
}

TEST_F(WindowInput, ABlockedWindowTakesNoInputButAPressOnItStillHoldsItsButton) {
  buildMain();
  ASSERT_FALSE(mainWindow()->setAttribute("is-blocked", "true", true));
  // Starts the press with no intercept, so any input seen could only come through the blocked
  // window's own hit test.
  data().setInterceptingView(nullptr);
  // The hit test skips blocked windows, so the blocked window's view is reached through the
  // intercept, as during a drag that a modal window interrupts.
  ok(pressAt("ui.main.a"));
  // The press delivered nothing, yet it still holds the left button.
  EXPECT_EQ(data().heldButton, 'L');
  // With "i" intercepting in the blocked window, the release, move, key and leave that follow must
  // all deliver nothing.
  data().setInterceptingView(view("ui.main.i"));
  ok(releaseAt("ui.main.a"));
  ok(moveTo("ui.main.a"));
  ok(key('q'));
  ok(raise("mouse-exit"));
  EXPECT_TRUE(takeInput().empty());
  EXPECT_EQ(data().heldButton, '?') << "the release was consumed";
}

// --- buttons --------------------------------------------------------------------------------------------

TEST_F(WindowInput, AControlClickIsARightClickUpToItsRelease) {
  buildMain();
  CEventParams simulated;
  simulated["is-right-click-simulated"] = 1;
  // The right press carries the simulated flag, so its release is matched to it even though that
  // release reports the left button.
  ok(pressAt("ui.main.a", 'R', simulated));
  EXPECT_TRUE(data().isRightClickSimulated);
  // The 'L' here is the real button of the control-click. It is still paired with the right press
  // and arrives as a right release.
  ok(releaseAt("ui.main.a", 'L'));
  EXPECT_EQ(takeInput(), (Events{"a mouse-press-r", "a mouse-release-r"}));
  ok(pressAt("ui.main.a"));
  // A plain left press clears the flag that the simulated right press set.
  EXPECT_FALSE(data().isRightClickSimulated) << "every press sets it afresh";
}

TEST_F(WindowInput, TheMiddleButtonIsARightButtonEvent) {
  buildMain();
  // Button code 2 is delivered under the same "-r" event names as the right button.
  ok(pressAt("ui.main.a", 2));
  ok(releaseAt("ui.main.a", 2));
  EXPECT_EQ(takeInput(), (Events{"a mouse-press-r", "a mouse-release-r"}));
}

TEST_F(WindowInput, ExtraButtonsArriveAsXButtonEventsAndLeaveTheKeyboardFocus) {
  buildMain();
  // Focuses "c" with a full left click first, so it can be checked that the extra buttons leave
  // the focus alone.
  ok(pressAt("ui.main.c"));
  ok(releaseAt("ui.main.c"));
  ASSERT_EQ(data().getFocusedView(), view("ui.main.c"));
  takeEvents();
  struct Case {
    int cocoaButton, xbutton;
  };
  // The raw button numbers 3 and 4 are expected to arrive as xbutton 2 and xbutton 1.
  for (const Case& c : {Case{3, 2}, Case{4, 1}}) {
    CEventParams params;
    params["xbutton"] = c.xbutton;
    // Only the flag of the button in play is set. The other is 0.
    params["is-xbutton1"] = c.xbutton == 1 ? 1 : 0;
    params["is-xbutton2"] = c.xbutton == 2 ? 1 : 0;
    const CPoint p = at("ui.main.a");
    params["x"] = p.x;
    params["y"] = p.y;
    params["button"] = c.cocoaButton;
    params["is-button-down"] = 1;
    // One "mouse-xbutton" event carries both directions. "is-button-down" 1 makes it a press and 0
    // a release.
    ok(raise("mouse-xbutton", params));
    EXPECT_EQ(number("a mouse-xbutton-press", "xbutton"), c.xbutton);
    EXPECT_EQ(number("a mouse-xbutton-press", "is-xbutton2"), c.xbutton == 2 ? 1 : 0);
    params["is-button-down"] = 0;
    ok(raise("mouse-xbutton", params));
    EXPECT_EQ(takeInput(), (Events{"a mouse-xbutton-press", "a mouse-xbutton-release"}));
    EXPECT_EQ(data().getFocusedView(), view("ui.main.c"));
  }
}

// --- keyboard focus by press ------------------------------------------------------------------------------

TEST_F(WindowInput, ALeftPressFocusesAFocusableViewAndOnANonFocusableOneClearsTheFocus) {
  buildMain();
  ok(pressAt("ui.main.c"));
  ok(releaseAt("ui.main.c"));
  EXPECT_EQ(takeInput(), (Events{"c focus 0", "c mouse-press", "c mouse-release"}));
  EXPECT_EQ(data().getFocusedView(), view("ui.main.c"));
  // Clears the real focused window, so the check below shows that the press sets it again.
  data().setRealFocusedWindow(nullptr);
  ok(pressAt("ui.main.a"));
  // A left press on the non-focusable "a" blurs "c" before the press is delivered.
  EXPECT_EQ(takeInput(), (Events{"c blur", "a mouse-press"}));
  EXPECT_EQ(data().getFocusedView(), nullptr);
  EXPECT_EQ(data().getFocusedWindow(), mainWindow());
  EXPECT_EQ(data().getRealFocusedWindow(), mainWindow());
}

TEST_F(WindowInput, ARightPressOnATextViewLeavesTheFocusAndOnAnotherViewMovesIt) {
  // "a" is a focusable text view and "c" a plain focusable view.
  buildTwoViews("a", {{"is-text-view", "true"}, {"is-focusable", "true"}}, {{"is-focusable", "true"}});
  ok(pressAt("ui.main.c"));
  ok(releaseAt("ui.main.c"));
  // A right press on the text view keeps the focus on "c", so the selection in the other view is
  // not lost.
  ok(pressAt("ui.main.a", 'R'));
  ok(releaseAt("ui.main.a", 'R'));
  EXPECT_EQ(data().getFocusedView(), view("ui.main.c"));
  ok(pressAt("ui.main.a"));
  EXPECT_EQ(data().getFocusedView(), view("ui.main.a")) << "a left press focuses a text view";
}

TEST_F(WindowInput, APressInAHelperWindowDoesNotMoveTheFocus) {
  // The helper window is nested inside the view "host" of main, and it has its own renderer at x
  // 600 of the screen.
  buildWindows({windowNode("main", 100, 50, 400, 300, {},
                           {eventView("c", 200, 10, 50, 50, {{"is-focusable", "true"}}),
                            eventView("host", 10, 10, 10, 10, {},
                                      {windowNode("helper", 600, 50, 100, 100, {{"is-helper-window", "true"}},
                                                  {eventView("h", 10, 10, 50, 50, {{"is-focusable", "true"}})})})})});
  ok(pressAt("ui.main.c"));
  ok(releaseAt("ui.main.c"));
  CWindowRenderer* helper = rendererOf("ui.main.host.helper");
  const CPoint p = at("ui.main.host.helper.h");
  // Sends the press straight to the helper's renderer. The boolean true marks a press.
  ok(button(p.x, p.y, 'L', true, {}, helper));
  EXPECT_EQ(data().getFocusedView(), view("ui.main.c"));
  // The press does make the helper the real focused window, even though the focused view stays
  // "c".
  EXPECT_EQ(data().getRealFocusedWindow(), helper);
}

// --- drop-down popups -------------------------------------------------------------------------------------

TEST_F(WindowInput, TheReleaseOnTheControlThatOpenedADropDownReachesNobody) {
  buildMain({}, true);
  // The hook records the popup during this press, so the release that follows is over the control
  // that opened it.
  ok(pressAt("ui.main.o"));
  ok(releaseAt("ui.main.o"));
  // The release reaches no view, and "o" gets no cancel either.
  EXPECT_EQ(takeInput(), (Events{"o mouse-press"}));
  EXPECT_EQ(data().getPopupWindow(), rendererOf("ui.popup")) << "the popup stays open";
}

TEST_F(WindowInput, ADropDownControlWithItsBehaviourDisabledGetsItsRelease) {
  buildMain({}, true);
  // Passes false as the last setAttribute argument, unlike the state changes elsewhere.
  ASSERT_FALSE(view("ui.main.o")->setAttribute("is-drop-down-behavior-disabled", "true", false));
  ok(pressAt("ui.main.o"));
  ok(releaseAt("ui.main.o"));
  EXPECT_EQ(takeInput(), (Events{"o mouse-press", "o mouse-release"}));
}

TEST_F(WindowInput, DraggingFromTheDropDownControlIntoItsPopupReleasesOnTheItemWithoutCancel) {
  buildMain({}, true);
  ok(pressAt("ui.main.o"));
  const CPoint item = at("ui.popup.item", 4, 6);
  // Sends the release, marked by false, to the popup's renderer, over the item at (4, 6) inside
  // it.
  ok(button(item.x, item.y, 'L', false, {}, rendererOf("ui.popup")));
  // The item never got a press, yet it gets the release. The control "o" gets neither a cancel nor
  // a release.
  EXPECT_EQ(takeInput(), (Events{"o mouse-press", "item mouse-release"}));
  EXPECT_EQ(number("item mouse-release", "x"), 4);
  EXPECT_EQ(number("item mouse-release", "y"), 6);
}

TEST_F(WindowInput, APressOutsideThePopupClosesItAndIsStillDelivered) {
  buildMain({}, true);
  // Records the popup as already opened by "o", without a press.
  data().setPopupWindow(view("ui.main.o"), rendererOf("ui.popup"));
  ok(pressAt("ui.main.c"));
  // The popup is closed first. Then the press on "c" goes on as usual, focusing it.
  EXPECT_EQ(takeInput(), (Events{"popup close-window", "c focus 0", "c mouse-press"}));
  ok(releaseAt("ui.main.c"));
  takeEvents();
  // A press at (5, 5), outside every window, still closes the popup.
  ok(press(5, 5));
  EXPECT_EQ(takeInput(), (Events{"popup close-window"})) << "a press on no view only closes the popup";
  ok(release(5, 5));
  const CPoint item = at("ui.popup.item");
  // The popup is still recorded as open, so a press on its own item is delivered and does not
  // close it.
  ok(button(item.x, item.y, 'L', true, {}, rendererOf("ui.popup")));
  EXPECT_EQ(takeInput(), (Events{"c blur", "item mouse-press"})) << "a press inside the popup";
}

TEST_F(WindowInput, AFailingCloseOfThePopupStopsThePress) {
  buildMain({}, true);
  // A "fail-on" attribute makes the view refuse the event it names, which returns the error text
  // checked below.
  ASSERT_FALSE(view("ui.popup")->setAttribute("fail-on", "close-window", false));
  data().setPopupWindow(view("ui.main.o"), rendererOf("ui.popup"));
  // Closing the popup fails, so the press on "a" is not delivered and the error is returned to the
  // caller.
  CErrorCode err = pressAt("ui.main.a");
  ASSERT_TRUE(err);
  EXPECT_NE(lines(err).find("The view refused 'close-window'."), std::string::npos) << lines(err);
  // The error carries a trace that names the renderer source.
  EXPECT_NE(lines(err).find("Sources/UI/CWindowRenderer"), std::string::npos) << lines(err);
  EXPECT_EQ(takeInput(), (Events{"popup close-window"}));
}

TEST_F(WindowInput, WhileAPopupIsOpenMovesOutsideItStillFollowHoverAndHint) {
  buildMain({}, true);
  data().setPopupWindow(view("ui.main.o"), rendererOf("ui.popup"));
  ok(moveTo("ui.main.a"));
  // The enter and exit events come before the move, and this order holds while the popup is open.
  EXPECT_EQ(takeEvents(), (Events{"a mouse-enter", "main mouse-enter", "main mouse-top-exit", "a mouse-move"}))
      << "the hover moves before the move is delivered";
}

// --- press and hover --------------------------------------------------------------------------------------

TEST_F(WindowInput, AfterAPressTheViewUnderThePointerBecomesTheHoverView) {
  buildMain();
  ok(moveTo("ui.main.a"));
  // Drops the hover events from the first move, so that only the effects of the press are seen.
  takeEvents();
  // The press is reported at a, while the pointer has gone on to c.
  CEventView::Hook = [this](CEventView& v, const std::string& event) {
    // Moves the recorded pointer to "c" while "a" handles the press. This tells the hover after
    // the press apart from the press point.
    if (CRecorder::text(v.getName()) == "a" && event == "mouse-press") data().getHIDInfo().mousePos = at("ui.main.c");
  };
  ok(pressAt("ui.main.a"));
  // The hover chain is rebuilt from the pointer position after the press, not from the press
  // point, so its first entry is "c".
  EXPECT_EQ(data().getHoverChain().getItemCount(), 2);
  EXPECT_EQ(str(data().getHoverChain()[0]), "ui.main.c");
  EXPECT_FALSE(mainWindow()->getIsHoverActive()) << "the hint view changed";
}

// --- moves, the wheel and leaving -------------------------------------------------------------------------

TEST_F(WindowInput, AMoveMakesTheViewUnderThePointerTheHoverViewAndMarksTheWindow) {
  buildMain();
  EXPECT_FALSE(mainWindow()->getHasMouseMoved());
  ok(moveTo("ui.main.a.b"));
  // The move reaches "b" before the hover events. Enters run from the innermost view outwards,
  // then each view whose top child changed gets a top-exit.
  EXPECT_EQ(takeEvents(), (Events{"b mouse-move", "b mouse-enter", "a mouse-enter", "main mouse-enter", "a mouse-top-exit",
                                  "main mouse-top-exit"}));
  EXPECT_TRUE(mainWindow()->getHasMouseMoved());
  EXPECT_TRUE(mainWindow()->getIsHoverActive());
  // The recorded pointer position follows the move.
  EXPECT_EQ(data().getHIDInfo().mousePos.x, at("ui.main.a.b").x);
}

TEST_F(WindowInput, LeavingTheWindowClearsTheHoverUnlessAViewIntercepts) {
  buildMain();
  ok(moveTo("ui.main.a"));
  takeEvents();
  ok(raise("mouse-exit"));
  // Leaving exits the hovered view and the window, innermost first.
  EXPECT_EQ(takeEvents(), (Events{"a mouse-exit", "main mouse-exit"}));
  EXPECT_FALSE(mainWindow()->getIsHoverActive());
  // Once nothing is hovered, a second leave sends nothing.
  ok(raise("mouse-exit"));
  EXPECT_TRUE(takeEvents().empty());

  ok(moveTo("ui.main.a"));
  // Sets an intercept after hovering again. The leave that follows then keeps the hover and sends
  // no exits.
  data().setInterceptingView(view("ui.main.i"));
  takeEvents();
  ok(raise("mouse-exit"));
  EXPECT_TRUE(takeEvents().empty());
}

TEST_F(WindowInput, AMoveOutsideEveryWindowIsALeave) {
  buildMain();
  ok(moveTo("ui.main.a"));
  takeEvents();
  // (5, 5) is outside every window, so this move counts as leaving the window.
  ok(move(5, 5));
  EXPECT_EQ(takeEvents(), (Events{"a mouse-exit", "main mouse-exit"}));
}

TEST_F(WindowInput, AnInterceptingViewThatLetsItsChildrenHaveEventsPassesMovesToThem) {
  // "i" intercepts but lets its children have events. "child" spans 20 to 60 of the window inside
  // it.
  buildWindows({windowNode("main", 100, 50, 400, 300, {},
                           {eventView("i", 10, 10, 100, 100,
                                      {{"is-intercepting", "true"}, {"is-intercepting-allow-childs", "true"}},
                                      {eventView("child", 10, 10, 40, 40)}),
                            eventView("c", 200, 10, 50, 50)})});
  ok(pressAt("ui.main.i"));
  ok(moveTo("ui.main.i.child"));
  ok(moveTo("ui.main.c"));
  // A move over the child goes to the child. A move over "c", outside "i", still goes to "i".
  EXPECT_EQ(takeInput(), (Events{"i mouse-press", "child mouse-move", "i mouse-move"}));
  ok(move(5, 5));
  EXPECT_TRUE(takeInput().empty()) << "no view: a leave, which the intercept blocks";
  // The release over the child cancels "i", which is not directly under the pointer, then releases
  // it.
  ok(releaseAt("ui.main.i.child"));
  EXPECT_EQ(takeInput(), (Events{"i mouse-cancel", "i mouse-release"}))
      << "the child takes the release, which then goes to the pressed view it lies in";
}

TEST_F(WindowInput, AnInterceptingViewThatHoversOthersLetsTheViewUnderThePointerHaveMovesAndHover) {
  // The intercepting "i" also allows hover on other views, and "c" has no attributes of its own.
  buildTwoViews("i", {{"is-intercepting", "true"}, {"is-intercepting-hover-other", "true"}}, {});
  ok(pressAt("ui.main.i"));
  takeEvents();
  ok(moveTo("ui.main.c"));
  // "i" still gets the move first. The view under the pointer then gets its own move and hover.
  EXPECT_EQ(takeEvents(), (Events{"i mouse-move", "c mouse-move", "c mouse-enter", "main mouse-enter", "main mouse-top-exit"}));
}

TEST_F(WindowInput, WhileADragHidesTheCursorTheHintStaysWithTheInterceptingView) {
  buildTwoViews("i", {{"is-intercepting", "true"}, {"hint", "Drag"}}, {{"hint", "Other"}});
  ok(pressAt("ui.main.i"));
  ok(moveTo("ui.main.c"));
  // With the cursor shown, the hint follows the pointer onto "c", even during the drag.
  EXPECT_EQ(data().getHintView(), view("ui.main.c")) << "the cursor is shown";
  data().getHIDInfo().isCursorHidden = true;
  ok(moveTo("ui.main.c"));
  EXPECT_EQ(data().getHintView(), view("ui.main.i"));
  // Restores the shared input record, so the hidden cursor does not carry over.
  data().getHIDInfo().isCursorHidden = false;
}

TEST_F(WindowInput, TheWheelStepIsTheSignOfTheDeltaAndGoesToTheViewUnderThePointer) {
  buildMain();
  struct Case {
    int delta, expected;
  };
  // Only the sign of the delta reaches the view. For example, 7 becomes 1, -3 becomes -1, and 1
  // stays 1.
  for (const Case& c : {Case{7, 1}, Case{-3, -1}, Case{1, 1}}) {
    CEventParams params;
    const CPoint p = at("ui.main.a", 2, 3);
    params["x"] = p.x;
    params["y"] = p.y;
    params["delta"] = c.delta;
    ok(raise("mouse-wheel", params));
    EXPECT_EQ(number("a mouse-wheel", "delta"), c.expected) << c.delta;
    // The offset (2, 3) inside "a" comes back as a-relative coordinates.
    EXPECT_EQ(number("a mouse-wheel", "x"), 2);
  }
  EXPECT_EQ(takeInput(), (Events{"a mouse-wheel", "a mouse-wheel", "a mouse-wheel"})) << "no move with a wheel step";
}

TEST_F(WindowInput, TheHostsWheelStepGoesToTheViewUnderThePointerWithTheHeldModifiers) {
  buildMain();
  ok(moveTo("ui.main.a"));
  takeEvents();
  // Clears the record of delivered maps, so that index 0 is the first wheel step below.
  CInputView::Maps.clear();
  // The first modifier flag is the one the view receives as "is-shift".
  desktop.setModifiers({true, false, false});
  // The host's wheel call takes only a direction, true or false. The two steps arrive with deltas
  // of opposite sign.
  EXPECT_TRUE(mainWindow()->handleMouseWheel(true));
  EXPECT_TRUE(mainWindow()->handleMouseWheel(false));
  EXPECT_EQ(takeInput(), (Events{"a mouse-wheel", "a mouse-wheel"}));
  EXPECT_EQ(number("a mouse-wheel", "delta"), 1);
  EXPECT_EQ(number("a mouse-wheel", "is-shift"), 1);
  EXPECT_EQ(CInputView::Maps[0].second["delta"].getInt(0), -1);

  ASSERT_FALSE(view("ui.main.a")->setAttribute("fail-on", "mouse-wheel", false));
  // Even when the view refuses the step, the host's call returns true, and the refusal goes to the
  // log.
  EXPECT_TRUE(mainWindow()->handleMouseWheel(true));
  bool isLogged = false;
  for (const std::string& line : logged()) isLogged = isLogged || line.find("The view refused 'mouse-wheel'.") != std::string::npos;
  EXPECT_TRUE(isLogged) << "the host's step has nobody to report to";
}

TEST_F(WindowInput, MovesOverADisabledViewSendNothingButHoverFollows) {
  buildMain();
  ASSERT_FALSE(view("ui.main.c")->setAttribute("is-disabled", "true", true));
  takeEvents();
  // The move to the disabled "c" delivers no input event.
  ok(moveTo("ui.main.c"));
  EXPECT_TRUE(takeInput().empty());
  // The hover chain still moves to "c".
  EXPECT_EQ(str(data().getHoverChain()[0]), "ui.main.c");
}

// --- keys -------------------------------------------------------------------------------------------------

TEST_F(WindowInput, CommandCombinationsBecomeEditingCodesAndOtherKeysPassAsThemselves) {
  struct Case {
    int keycode;
    bool ctrl, shift;
    // A zero in "expected" means the key is dropped and nothing reaches the view.
    int expected;  // 0: nothing delivered
  };
  // Each row gives the key code with ctrl and shift, and the code the view must receive. Keys
  // without a command combination, such as a plain 'q' (113), pass through unchanged.
  const Case cases[] = {{'z', true, false, 0x7F18},  {'Z', true, true, 0x7F19},   {'y', true, false, 0x7F19},
                        {'q', true, false, 0},       {0x7F02, false, true, 0x7F17}, {'q', false, false, 113},
                        {'a', true, false, 0x7F14},  {'X', true, false, 0x7F15},  {'c', true, false, 0x7F16},
                        {0x7F02, true, false, 0x7F16}, {0x7F02, true, true, 0x7F16}, {'v', true, true, 0x7F17},
                        {0x7F0F, false, false, 0},   {0x7F10, false, false, 0},   {0, false, false, 0},
                        {0x7F01, false, false, 0x7F01}};
  for (const Case& c : cases) {
    // The codes dropped on delivery come out of the translation unchanged.
    const bool isDroppedKey = c.keycode == 0x7F0F || c.keycode == 0x7F10;
    // The static translation is checked on its own first. The dropped codes show that their
    // removal happens at delivery, not in the translation.
    EXPECT_EQ(CWindowRenderer::translateKeyCode(c.keycode, c.ctrl, c.shift), isDroppedKey ? c.keycode : c.expected)
        << c.keycode;
  }
  buildMain();
  // Focuses "c" directly, with false as the last argument, so that keys have a target.
  ASSERT_FALSE(data().setFocusedView(mainWindow(), view("ui.main.c"), false));
  takeEvents();
  for (const Case& c : cases) {
    CInputView::Maps.clear();
    // The fourth argument sets alt on every key, so each delivered key reports "is-alt" 1.
    ok(key(c.keycode, c.ctrl, c.shift, true));
    if (c.expected == 0) {
      EXPECT_TRUE(takeInput().empty()) << c.keycode;
      continue;
    }
    EXPECT_EQ(takeInput(), (Events{"c key-press"})) << c.keycode;
    EXPECT_EQ(number("c key-press", "keycode"), c.expected) << c.keycode;
    EXPECT_EQ(number("c key-press", "is-ctrl"), c.ctrl ? 1 : 0);
    // Alt does not stop a command combination from being translated.
    EXPECT_EQ(number("c key-press", "is-alt"), 1);
  }
}

TEST_F(WindowInput, KeysGoToTheFocusedViewOnlyWhenItIsEnabledAndReleasesToo) {
  buildMain();
  // No view is focused yet, so the key is dropped.
  ok(key('q'));
  EXPECT_TRUE(takeInput().empty()) << "no focused view";
  ASSERT_FALSE(data().setFocusedView(mainWindow(), view("ui.main.c"), false));
  takeEvents();
  CEventParams params;
  params["keycode"] = 'k';
  // A release carries only its key code, and it also goes to the focused view.
  ok(raise("key-release", params));
  EXPECT_EQ(takeInput(), (Events{"c key-release"}));
  ASSERT_FALSE(view("ui.main.c")->setAttribute("is-disabled", "true", true));
  takeEvents();
  // With "c" disabled, it stays focused but receives no keys.
  ok(key('q'));
  EXPECT_TRUE(takeInput().empty());
}

TEST_F(WindowInput, AKeyEventUpdatesTheModifiersOfTheInputRecord) {
  buildMain();
  // The modifiers are taken from the key event and stored in the shared input record, here ctrl
  // and alt without shift.
  ok(key('q', true, false, true));
  EXPECT_TRUE(data().getHIDInfo().isCtrl);
  EXPECT_TRUE(data().getHIDInfo().isAlt);
  EXPECT_FALSE(data().getHIDInfo().isShift);
}

TEST_F(WindowInput, ChangeKeyFocusMovesTheFocusToTheNamedViewOrToNone) {
  buildMain();
  CEventParams params;
  // The view is named by its full name. "is-tab" 1 makes the focus event carry 1, where a press
  // gave 0.
  params["key-focus-view"] = "ui.main.c";
  params["is-tab"] = 1;
  ok(raise("change-key-focus", params));
  EXPECT_EQ(takeEvents(), (Events{"c focus 1"}));
  // An empty name moves the focus to no view, which blurs "c".
  params["key-focus-view"] = "";
  ok(raise("change-key-focus", params));
  EXPECT_EQ(takeEvents(), (Events{"c blur"}));
  EXPECT_EQ(data().getFocusedView(), nullptr);
}

// --- moving the cursor ------------------------------------------------------------------------------------

TEST_F(WindowInput, MovingTheCursorRebasesEveryActiveDragAndWarpsThePointerOnce) {
  buildMain();
  CHIDInfo& input = data().getHIDInfo();
  // Both drags start while the last event position is (10, 20), which becomes their anchor.
  input.lastEventPos = CPoint(10, 20);
  CDragInfo first, second;
  ASSERT_FALSE(first.start(view("ui.main.a"), nullptr, false, false, false));
  // The second drag differs only in its third start argument, and it must be rebased in the same
  // way.
  ASSERT_FALSE(second.start(view("ui.main.c"), nullptr, true, false, false));
  // After the update both drags sit at (40, 70).
  input.lastEventPos = CPoint(40, 70);
  first.update(false);
  second.update(false);
  ASSERT_EQ(first.lastPos.x, 40);

  CEventParams params;
  params["x"] = 300.0;
  params["y"] = 200.0;
  // Moving the cursor to (300, 200) puts every active drag back on its anchor. It also sets the
  // pointer and last event position and warps the pointer once.
  ok(raise("move-mouse-cursor", params));
  EXPECT_EQ(first.lastPos.x, 10) << "back on its anchor";
  EXPECT_EQ(second.lastPos.y, 20);
  EXPECT_EQ(input.mousePos.x, 300);
  EXPECT_EQ(input.lastEventPos.y, 200);
  const auto& warps = desktop.getWarps();
  ASSERT_EQ(warps.size(), 1u);
  EXPECT_EQ(warps[0].x, 300);
  EXPECT_EQ(warps[0].y, 200);
  // Ends both drags before the local drag objects go out of scope.
  first.stop();
  second.stop();
}

TEST_F(WindowInput, TheCursorWrapsSeventyPixelsBeforeAnEdgeOfTheVisibleAreaToTheOppositeSide) {
  buildMain();
  // The screen is 1920 × 1200, but its visible area ends at y 1080. The edges of the visible area
  // are the ones that count.
  desktop.setScreens({CDesktopScreen{{0, 0, 1920, 1200}, {0, 0, 1920, 1080}}});
  struct Case {
    double x, y, toX, toY;
    bool wraps;
  };
  // For example, 1900 is within 70 of the right edge 1920 and 50 is within 70 of 0. The point
  // (500, 500) is near no edge and does not move. A corner point wraps on both axes.
  const Case cases[] = {{1900, 500, 120, 500, true},
                        {50, 500, 1830, 500, true},
                        {500, 500, 0, 0, false},
                        {500, 1050, 500, 110, true},
                        {500, 20, 500, 960, true},
                        {1900, 1060, 120, 120, true}};
  for (const Case& c : cases) {
    // reset clears the recorded warps and the screens, so the screens are set again for each case.
    desktop.reset();
    desktop.setScreens({CDesktopScreen{{0, 0, 1920, 1200}, {0, 0, 1920, 1080}}});
    data().getHIDInfo().mousePos = CPoint(c.x, c.y);
    ok(raise("wrap-around-mouse-cursor"));
    const auto& warps = desktop.getWarps();
    if (!c.wraps) {
      EXPECT_TRUE(warps.empty()) << c.x << ", " << c.y;
      continue;
    }
    ASSERT_EQ(warps.size(), 1u) << c.x << ", " << c.y;
    EXPECT_EQ(warps[0].x, c.toX);
    EXPECT_EQ(warps[0].y, c.toY);
  }
  // (-500, 500) lies on no screen, so no warp is made.
  data().getHIDInfo().mousePos = CPoint(-500, 500);
  desktop.reset();
  ok(raise("wrap-around-mouse-cursor"));
  EXPECT_TRUE(desktop.getWarps().empty()) << "on no screen";
}

}  // namespace
}  // namespace qen::test
