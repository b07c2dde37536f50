// The window's standing among the windows: giving up the keyboard focus, the popup window
// closing when it loses activation, the popup record, popup and helper windows closing when
// their owner window moves, the automatic click of popup lists, and closing a window, deferred
// while a nested event pump runs.
#include <string>
#include <vector>

#include "WindowInputTestSupport.h"

namespace qen::test {
namespace {

using Events = std::vector<std::string>;

// Fixture for the popup, helper-window, auto-click and closing tests; each test calls buildAll
// (directly or through AutoClick) before it raises events, so every renderer and view it looks up
// exists.
class WindowPopups : public WindowInputFixture {
 protected:
  /// The window "main" at (100, 50) with the opener "o", the focusable "f" and the view "host"
  /// holding the helper window "helper"; the popup window "popup" at (600, 50) opened by "o",
  /// with auto-click after 0.1 s, the text views "item" (holding the click-through "deco"),
  /// "other" and the disabled "off", the plain view "plain", and the window "sub" opened from
  /// inside it.
  void buildAll(Attributes popupMore = {}, Attributes mainRendererMore = {}) {
    // popupMore is merged into the popup's own attributes, and mainRendererMore goes to the main
    // window's renderer, which is how tests make "main" a main window.
    buildWindows(
        {windowNode("main", 100, 50, 400, 300, {},
                    {eventView("o", 200, 150, 50, 50), eventView("f", 10, 10, 20, 20, {{"is-focusable", "true"}}),
                     eventView("host", 300, 10, 20, 20, {},
                               {windowNode("helper", 700, 400, 50, 50, {{"is-helper-window", "true"}})})},
                    mainRendererMore),
         windowNode("popup", 600, 50, 200, 200,
                    with({{"is-popup-window", "true"}, {"opener", "ui.main.o"}, {"auto-click-timeout", "0.1"}}, popupMore),
                    {eventView("item", 10, 10, 50, 20, {{"is-text-view", "true"}},
                               {eventView("deco", 30, 5, 10, 10, {{"is-click-through", "true"}})}),
                     eventView("other", 10, 40, 50, 20, {{"is-text-view", "true"}}),
                     eventView("off", 10, 70, 50, 20, {{"is-text-view", "true"}, {"is-disabled", "true"}}),
                     eventView("plain", 10, 100, 50, 20),
                     eventView("opened", 100, 10, 20, 20, {}, {windowNode("sub", 900, 50, 50, 50)})})});
  }
  CWindowRenderer* popup() const { return rendererOf("ui.popup"); }
  /// Puts the pointer at (dx, dy) of the popup view's child name, as a move over it does.
  void pointAt(const std::string& name, double dx = 4, double dy = 3) {
    // Screen position = popup origin + the view's draw origin + (dx, dy); with the popup at (600,
    // 50), "item" drawn at (10, 10) and the default offset, the pointer lands on (614, 63), so an
    // auto-click reports (4, 3).
    const CPoint origin = popup()->getWindowActualOrigin();
    CView* v = view("ui.popup." + name);
    data().getHIDInfo().mousePos = CPoint(origin.x + v->getDrawOriginX() + dx, origin.y + v->getDrawOriginY() + dy);
  }
  /// Moves the owner window's platform window to (x, y) of the screen.
  static void moveWindow(CWindowRenderer* window, int x, int y) {
    CPlatformWindow* platform = window->getPlatformWindow();
    // Width and height are read back from the platform window so only the position changes;
    // setFrame must report success.
    ASSERT_TRUE(platform->setFrame(x, y, platform->getWidth(), platform->getHeight()));
  }
  // Fails the test on any error and prints every line of it.
  static void ok(CErrorCode err) { ASSERT_FALSE(err) << lines(err); }
};

// --- focus ------------------------------------------------------------------------------------------------

TEST_F(WindowPopups, FocusLostClearsTheKeyboardFocusFromTheFirstFrameOn) {
  buildAll();
  ASSERT_FALSE(data().setFocusedView(rendererOf("ui.main"), view("ui.main.f"), false));
  // Drops the events of building and focusing so the next check sees only what focus-lost causes.
  takeEvents();
  ok(raise("focus-lost"));
  EXPECT_EQ(data().getFocusedView(), view("ui.main.f")) << "the shared window time is still 0";
  // After time has moved on, the second focus-lost both records its event and blurs "f", which the
  // first one at time 0 did not do.
  advanceTime(0.5);
  ok(raise("focus-lost"));
  EXPECT_EQ(takeInput(), (Events{"main.window focus-lost", "main.window focus-lost", "f blur"}));
  EXPECT_EQ(data().getFocusedView(), nullptr);
}

// --- activation -------------------------------------------------------------------------------------------

TEST_F(WindowPopups, ADeactivatedPopupClosesAtTheNextDeactivateTickUnlessItIsActivatedFirst) {
  buildAll();
  // Deactivating only marks the popup; nothing closes until its deactivate timer fires.
  ok(raise("deactivate-window", {}, popup()));
  EXPECT_TRUE(popup()->getBoolAttribute("popup-deactivated"));
  // An activation between the mark and the timer clears the mark, so the timer that follows closes
  // nothing.
  ok(raise("activate-window", {}, popup()));
  ok(raise("deactivate-timer", {}, popup()));
  EXPECT_TRUE(takeInput().empty()) << "re-activated in time";

  // Without a re-activation the timer finds the mark still set and asks the popup to close.
  ok(raise("deactivate-window", {}, popup()));
  ok(raise("deactivate-timer", {}, popup()));
  EXPECT_EQ(takeInput(), (Events{"popup.window close-window"}));
}

TEST_F(WindowPopups, ActivatingAWindowOpenedFromInsideThePopupKeepsItOpenAndAnotherWindowDoesNot) {
  buildAll();
  ok(raise("deactivate-window", {}, popup()));
  // A raise without a target window goes to the main window.
  ok(raise("activate-window"));
  EXPECT_TRUE(popup()->getBoolAttribute("popup-deactivated")) << "the main window lies outside the popup";
  // "sub" sits inside the popup's view "opened", so its activation counts as the popup's own and
  // clears the mark.
  ok(raise("activate-window", {}, rendererOf("ui.popup.opened.sub")));
  EXPECT_FALSE(popup()->getBoolAttribute("popup-deactivated"));
}

TEST_F(WindowPopups, DeactivatingAWindowThatIsNotThePopupMarksNothing) {
  buildAll();
  ok(raise("deactivate-window"));
  EXPECT_FALSE(rendererOf("ui.main")->getBoolAttribute("popup-deactivated"));
  // The main window's deactivate timer closes nothing, because no mark was set.
  ok(raise("deactivate-timer"));
  EXPECT_TRUE(takeInput().empty());
}

TEST_F(WindowPopups, HandlingADeactivationClosesThePopupUnlessItsRootViewForbidsIt) {
  buildAll();
  // handleDeactivation on a window that is not the popup gives no event; the same call on the
  // popup closes it.
  rendererOf("ui.main")->handleDeactivation();
  popup()->handleDeactivation();
  EXPECT_EQ(takeInput(), (Events{"popup.window close-window"}));
  // With is-close-on-deact-disabled on the popup's root view, the next deactivation leaves it
  // open.
  ASSERT_FALSE(view("ui.popup")->setAttribute("is-close-on-deact-disabled", "true", false));
  popup()->handleDeactivation();
  EXPECT_TRUE(takeInput().empty());
}

// --- popup record -----------------------------------------------------------------------------------------

TEST_F(WindowPopups, PopupChangedRecordsTheOpenerAndThePopupWindowByName) {
  buildAll();
  // Clears the record buildAll made, so what follows comes only from the popup-changed event.
  data().setPopupWindow(nullptr, nullptr);
  CEventParams params;
  params["opener"] = "ui.main.o";
  params["popup"] = "ui.popup";
  ok(raise("popup-changed", params));
  EXPECT_EQ(data().getPopupOwner(), view("ui.main.o"));
  EXPECT_EQ(data().getPopupWindow(), popup());
  // An empty opener and a name that resolves to no object both clear the record instead of keeping
  // the old entries.
  params["opener"] = "";
  params["popup"] = "ui.main.nothing";
  ok(raise("popup-changed", params));
  EXPECT_EQ(data().getPopupOwner(), nullptr);
  EXPECT_EQ(data().getPopupWindow(), nullptr);
}

TEST_F(WindowPopups, PopupCloseAsksThePopupWindowToClose) {
  buildAll();
  ok(raise("popup-close"));
  EXPECT_EQ(takeInput(), (Events{"popup.window close-window"}));
  // With no popup recorded, popup-close has no window to ask and raises no event.
  data().setPopupWindow(nullptr, nullptr);
  ok(raise("popup-close"));
  EXPECT_TRUE(takeInput().empty());
}

// --- following the owner window ---------------------------------------------------------------------------

TEST_F(WindowPopups, APopupWhoseOwnerWindowMovesClosesWithoutTakingTheFocus) {
  buildAll();
  // The owner's position (100, 50) is taken when the popup is built, so the first timer tick has
  // something to compare against.
  EXPECT_EQ(popup()->getOwnerWindowPos().x, 100) << "seen when the popup was made";
  EXPECT_EQ(popup()->getOwnerWindowPos().y, 50);
  ok(raise("popup-position-timer", {}, popup()));
  EXPECT_TRUE(takeInput().empty());
  // A one-pixel move is enough; the close comes without any focus-lost event.
  moveWindow(rendererOf("ui.main"), 100, 51);
  ok(raise("popup-position-timer", {}, popup()));
  EXPECT_EQ(takeInput(), (Events{"popup.window close-window"}));
}

TEST_F(WindowPopups, AHelperWindowWhoseParentMovesTakesTheParentsFocusAndCloses) {
  buildAll();
  CWindowRenderer* helper = rendererOf("ui.main.host.helper");
  // The helper is built before its parent has a window, so its recorded owner position starts at
  // 0.
  EXPECT_EQ(helper->getOwnerWindowPos().x, 0) << "its parent had no window yet when it was made";
  ok(raise("popup-position-timer", {}, helper));
  // The first tick only records (100, 50); a close needs a difference from a recorded position.
  EXPECT_EQ(helper->getOwnerWindowPos().x, 100) << "the first check only records";
  EXPECT_TRUE(takeInput().empty());
  // After the move, the main window first gets focus-lost and only then is the helper asked to
  // close.
  moveWindow(rendererOf("ui.main"), 101, 50);
  ok(raise("popup-position-timer", {}, helper));
  EXPECT_EQ(takeInput(), (Events{"main.window focus-lost", "helper.window close-window"}));
}

TEST_F(WindowPopups, TheEmbeddedMainWindowCountsAsMovedWhenTheHostsWindowMoves) {
  int host = 0;
  // The address of a local int is a non-null parent handle; it lets the main window become
  // embedded, and the test never uses it as a real window.
  ASSERT_FALSE(root->setAttribute("ParentWindow", static_cast<void*>(&host), false));
  buildAll({}, {{"is-main-window", "true"}});
  auto* content = dynamic_cast<CHeadlessWindow*>(rendererOf("ui.main")->getPlatformWindow());
  ASSERT_TRUE(content);
  ASSERT_TRUE(rendererOf("ui.main")->getIsEmbedded());
  // For the embedded main window, the owner position the helper records is the parent screen
  // position (300, 200), not the frame of its own platform window.
  content->setParentScreenPosition(300, 200);
  CWindowRenderer* helper = rendererOf("ui.main.host.helper");
  ok(raise("popup-position-timer", {}, helper));
  EXPECT_EQ(helper->getOwnerWindowPos().x, 300);
  // A 10-pixel move of the host's window counts as a move of the main window.
  content->setParentScreenPosition(310, 200);
  ok(raise("popup-position-timer", {}, helper));
  EXPECT_EQ(takeInput(), (Events{"main.window focus-lost", "helper.window close-window"}));
}

TEST_F(WindowPopups, AFailingFocusLostKeepsTheHelperOpen) {
  buildAll();
  CWindowRenderer* helper = rendererOf("ui.main.host.helper");
  ok(raise("popup-position-timer", {}, helper));
  ASSERT_FALSE(data().setFocusedView(rendererOf("ui.main"), view("ui.main.f"), false));
  ASSERT_FALSE(view("ui.main.f")->setAttribute("fail-on", "blur", false));
  // Moves time past 0, since the focus test shows a focus-lost at time 0 does not blur.
  advanceTime(2);
  moveWindow(rendererOf("ui.main"), 90, 50);
  takeEvents();
  CErrorCode err = raise("popup-position-timer", {}, helper);
  ASSERT_TRUE(err);
  EXPECT_NE(lines(err).find("The view refused 'blur'."), std::string::npos) << lines(err);
  // The blur of "f" fails, so the timer returns that error and the helper's close-window never
  // comes.
  EXPECT_EQ(takeInput(), (Events{"main.window focus-lost", "f blur"}));
}

// --- automatic click --------------------------------------------------------------------------------------

class AutoClick : public WindowPopups {
 protected:
  void SetUp() override {
    WindowPopups::SetUp();
    buildAll();
    // Deadlines below 1 s count as unarmed: the list opens a while after the interface.
    advanceTime(5);
  }
  // Raises the auto-click timer of the popup, not of the main window.
  void tick() { ok(raise("auto-click-timer", {}, popup())); }
};

TEST_F(AutoClick, APointerRestingOnAnItemClicksItAfterTheTimeoutWithViewRelativeCoordinates) {
  pointAt("item", 4, 3);
  // At time 5 the first tick sets the deadline to 5 + 0.1 = 5.1 and clicks nothing.
  tick();
  EXPECT_NEAR(popup()->getAutoClickDeadline(), 5.1, 1e-9) << "the first tick arms";
  advanceTime(0.05);
  // At 5.05 the deadline has not passed.
  tick();
  EXPECT_TRUE(takeInput().empty());
  advanceTime(0.0625);
  // At 5.1125 the deadline 5.1 has passed, so "item" is clicked at (4, 3) relative to itself and
  // the deadline moves to 5.1125 + 0.1 = 5.2125.
  tick();
  EXPECT_EQ(takeInput(), (Events{"item auto-click"}));
  EXPECT_EQ(number("item auto-click", "x"), 4);
  EXPECT_EQ(number("item auto-click", "y"), 3);
  EXPECT_NEAR(popup()->getAutoClickDeadline(), 5.2125, 1e-9) << "re-armed at once";
}

TEST_F(AutoClick, ResetAutoClickRestartsTheWait) {
  pointAt("item");
  tick();
  advanceTime(0.08);
  pointAt("other");
  // Reset at 5.08 sets the deadline to 5.18; the tick at 5.16 is too early and the one at 5.19
  // clicks "other".
  ok(raise("reset-auto-click", {}, popup()));
  advanceTime(0.08);
  tick();
  EXPECT_TRUE(takeInput().empty());
  advanceTime(0.03);
  tick();
  EXPECT_EQ(takeInput(), (Events{"other auto-click"}));
}

TEST_F(AutoClick, NothingIsClickedOverADisabledItemOrAViewThatIsNoTextViewButTheDeadlineIsRearmed) {
  for (const char* name : {"off", "plain"}) {
    pointAt(name);
    ok(raise("reset-auto-click", {}, popup()));
    advanceTime(0.125);
    // The pointer rests past the deadline, but a disabled item or a view that is no text view
    // gives no click.
    tick();
    EXPECT_TRUE(takeInput().empty()) << name;
    // The deadline is still set again to frame time + 0.1, the same as after a click.
    EXPECT_NEAR(popup()->getAutoClickDeadline(), data().getFrameTime() + 0.1, 1e-9) << name;
  }
}

TEST_F(AutoClick, APointerOverAClickThroughViewInsideATextViewClicksTheTextView) {
  // "deco" lies at (30, 5) inside "item", so an offset of (2, 2) in it is x = 30 + 2 = 32 relative
  // to "item".
  pointAt("item.deco", 2, 2);
  ok(raise("reset-auto-click", {}, popup()));
  advanceTime(0.125);
  tick();
  // The click-through view is passed over and the text view around it gets the click.
  EXPECT_EQ(takeInput(), (Events{"item auto-click"}));
  EXPECT_EQ(number("item auto-click", "x"), 32);
}

TEST_F(AutoClick, ABlockedWindowOrAnItemOfAnotherWindowIsNotClicked) {
  pointAt("item");
  ok(raise("reset-auto-click", {}, popup()));
  advanceTime(0.125);
  // The main window's timer does not click an item of the popup, even with the pointer on it and
  // the deadline passed.
  ok(raise("auto-click-timer"));
  EXPECT_TRUE(takeInput().empty()) << "the main window's timer";
  // The renderer and the popup's root view are both marked blocked before the check.
  ASSERT_FALSE(popup()->setAttribute("is-blocked", "true", false));
  ASSERT_FALSE(view("ui.popup")->setAttribute("is-blocked", "true", false));
  ok(raise("reset-auto-click", {}, popup()));
  advanceTime(0.125);
  tick();
  EXPECT_TRUE(takeInput().empty());
}

// --- closing ----------------------------------------------------------------------------------------------

TEST_F(WindowPopups, PerformingTheCloseOfThePopupTellsItsOwnerForgetsItAndReleasesItsTree) {
  buildAll();
  ok(raise("perform-close-window", {}, popup()));
  // The popup hears its own perform-close-window first, then its opener "o" gets popup-closed.
  EXPECT_EQ(takeInput(), (Events{"popup.window perform-close-window", "o popup-closed"}));
  EXPECT_EQ(data().getPopupWindow(), nullptr);
  EXPECT_EQ(data().getPopupOwner(), nullptr);
  EXPECT_FALSE(popup()->getIsWindowCreated());
  // The popup tree is released only when the pump delivers the release through the event bridge.
  loop.pump();
  EXPECT_EQ(get<CObject>("ui.popup"), nullptr) << "released through the event bridge";
  EXPECT_TRUE(get<CObject>("ui.main"));
}

TEST_F(WindowPopups, AFailingPopupClosedKeepsThePopupOpenAndRecorded) {
  buildAll();
  // "o" refuses popup-closed, so the close stops after the popup's own event.
  ASSERT_FALSE(view("ui.main.o")->setAttribute("fail-on", "popup-closed", false));
  CErrorCode err = raise("perform-close-window", {}, popup());
  ASSERT_TRUE(err);
  EXPECT_NE(lines(err).find("The view refused 'popup-closed'."), std::string::npos) << lines(err);
  // The failed close leaves the platform window, the popup record and, after a pump, the tree in
  // place.
  EXPECT_TRUE(popup()->getIsWindowCreated());
  EXPECT_EQ(data().getPopupWindow(), popup());
  loop.pump();
  EXPECT_TRUE(get<CObject>("ui.popup"));
}

TEST_F(WindowPopups, PerformingACloseDuringANestedEventPumpWaitsForTheNextDelivery) {
  buildAll();
  // Drains the first-frame paints so the nested pump below delivers only the posted close.
  loop.pump();  // the paints of the first frames
  CWindowRenderer* sub = rendererOf("ui.popup.opened.sub");
  loop.post([&] { EXPECT_FALSE(sub->runEvent("perform-close-window")); });
  // processApplicationEvents runs a nested pump, which delivers the posted perform-close-window
  // inside it.
  EXPECT_TRUE(CWindowSharedData::processApplicationEvents(false, 1));
  // Inside the nested pump the close is only marked pending and the window is kept.
  EXPECT_TRUE(sub->getIsClosePending());
  EXPECT_TRUE(sub->getIsWindowCreated()) << "not destroyed inside the pump";
  EXPECT_EQ(takeInput(), (Events{"sub.window perform-close-window"}));

  // The next top-level pump delivers perform-close-window again, and this time the window is
  // destroyed.
  loop.pump();
  EXPECT_EQ(takeInput(), (Events{"sub.window perform-close-window"}));
  EXPECT_FALSE(sub->getIsWindowCreated());
  // One more pump releases the tree of "sub".
  loop.pump();
  EXPECT_EQ(get<CObject>("ui.popup.opened.sub"), nullptr);
  EXPECT_EQ(data().getPopupWindow(), popup()) << "a window that is not the popup leaves the popup record";
}

TEST_F(WindowPopups, CloseAppClosesAMainWindowOfItsOwn) {
  buildAll({}, {{"is-main-window", "true"}});
  // close-app raised on the popup still reaches the main window, which is asked to close.
  ok(raise("close-app", {}, popup()));
  EXPECT_EQ(takeInput(), (Events{"main close-window"}));
}

TEST_F(WindowPopups, CloseAppLeavesAMainWindowInsideTheHostsViewAlone) {
  int host = 0;
  ASSERT_FALSE(root->setAttribute("ParentWindow", static_cast<void*>(&host), false));
  buildAll({}, {{"is-main-window", "true"}});
  ASSERT_TRUE(rendererOf("ui.main")->getIsEmbedded());
  // An embedded main window gets no close request.
  ok(raise("close-app"));
  EXPECT_TRUE(takeInput().empty());
}

TEST_F(WindowPopups, CloseAppWithoutMainWindowDoesNothing) {
  buildAll();
  // Without a main window, close-app asks no window to close.
  ok(raise("close-app"));
  EXPECT_TRUE(takeInput().empty());
}

}  // namespace
}  // namespace qen::test
