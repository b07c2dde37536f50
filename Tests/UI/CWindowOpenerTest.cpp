// The window opener: requests made at once or after the awaited window has gone, replaced
// requests, the time-out, vanished parents, the popup reports, creation failures (returned,
// shown, and never made again) and the timer that lives exactly while requests wait.
#include "UI/CWindowOpener.h"

#include <string>
#include <vector>

#include "PopupTestSupport.h"

namespace qen::test {
namespace {

using Events = std::vector<std::string>;

// Fixture for the opener tests, built on PopupFixture: the opener sits at
// "ui.window-shared-data.window-opener", and the helpers queue requests, remove the awaited object
// and move the clock so that the opener's timer fires.
class WindowOpeners : public PopupFixture {
 protected:
  /// The main window and the object "ui.blocker" that requests can wait for.
  void buildWithBlocker(Attributes btn = {}) { buildMain({node("core:object", "blocker")}, std::move(btn)); }
  /// Asks the opener for a window of the template under the parent.
  CErrorCode request(const char* parent, const char* templateTag, const char* child, const char* waitFor = "",
                     bool isShowError = false, Attributes parameters = {}) {
    CEventParams params;
    // Each name and value pair becomes a string entry of the event parameters, which the made
    // window receives as attributes, as the "title" check of the first test shows.
    for (const auto& [name, value] : parameters) params[CString(name.c_str())].assignOptimal(CString(value.c_str()));
    // An empty waitFor asks for the window at once; a name queues the request until that object is
    // gone or the request has waited longer than its timeout.
    return opener()->openWindowDelayed(parent, templateTag, child, params, waitFor, isShowError);
  }
  // Removing "ui.blocker" is what lets the waiting requests go ahead on the next tick of the
  // opener's timer.
  void releaseBlocker() { get<CObject>("ui.blocker")->release(); }
  CView* windowView(const std::string& name) const { return get<CView>(name); }
  /// Moves the clock by seconds and pumps the loop twice: the timers fire, then their ticks,
  /// which reach the listeners through the event bridge, arrive.
  void tick(double seconds) {
    pumpAfter(seconds);
    loop.pump();
  }
  /// The opener's timer child, found by its name.
  CIntervalTimer* timerChild() const { return get<CIntervalTimer>("ui.window-shared-data.window-opener.update-timer"); }
};

// With no awaited object the window is made inside the call itself, so neither a queue item nor a
// timer is left behind.
TEST_F(WindowOpeners, ARequestWithoutWaitingMakesTheWindowAtOnceAndLeavesNoTimer) {
  buildMain();
  CErrorCode err = request("ui.main.btn", "test:window", "w1", "", false, {{"title", "Hello"}});
  ASSERT_FALSE(err) << lines(err);
  CView* made = windowView("ui.main.btn.w1");
  ASSERT_TRUE(made);
  EXPECT_EQ(str(made->getStringAttribute("title")), "Hello") << "the parameters reach the template";
  EXPECT_TRUE(rendererOf("ui.main.btn.w1")->getIsWindowCreated());
  EXPECT_EQ(takePopupEvents(), (Events{"btn popup-created test:window ui.main.btn.w1.window-renderer 0"}));
  EXPECT_EQ(opener()->getQueue().getItemCount(), 0);
  EXPECT_EQ(opener()->getTimer(), nullptr);
  EXPECT_EQ(timerChild(), nullptr);
}

TEST_F(WindowOpeners, AWaitingRequestKeepsATimerWhoseTickMakesTheWindowOnceTheAwaitedObjectHasGone) {
  buildWithBlocker();
  ASSERT_FALSE(request("ui.main.btn", "test:window", "w1", "ui.blocker"));
  EXPECT_EQ(windowView("ui.main.btn.w1"), nullptr);
  ASSERT_EQ(opener()->getQueue().getItemCount(), 1);
  CIntervalTimer* timer = timerChild();
  ASSERT_TRUE(timer);
  EXPECT_EQ(opener()->getTimer(), timer);
  EXPECT_EQ(timer->getInterval(), 0) << "\"update-interval\" 0.2 reads as the integer 0";

  // This first tick only finds the awaited object still present, so the request stays queued and
  // nothing is made.
  tick(0.02);
  EXPECT_EQ(windowView("ui.main.btn.w1"), nullptr) << "still waiting";
  releaseBlocker();
  tick(0.02);
  EXPECT_TRUE(windowView("ui.main.btn.w1")) << "made on the next tick";
  EXPECT_EQ(opener()->getQueue().getItemCount(), 0);
  EXPECT_EQ(opener()->getTimer(), nullptr);
  // One more pump is needed: the timer child is still found until the tick that emptied the queue
  // has returned.
  loop.pump();
  EXPECT_EQ(timerChild(), nullptr) << "the timer went once its tick had returned";
}

TEST_F(WindowOpeners, ASecondRequestOfTheSameParentAndTemplateReplacesTheWaitingOne) {
  buildWithBlocker();
  ASSERT_FALSE(request("ui.main.btn", "test:window", "w1", "ui.blocker", false, {{"title", "first"}}));
  // Moving the clock between the two requests shows which request's time the replacement keeps:
  // queuedTime 101.0 is the first request's time plus this one second, so the replacement takes
  // the new request's time.
  driver->advance(1.0);
  ASSERT_FALSE(request("ui.main.btn", "test:window", "w2", "ui.blocker", false, {{"title", "second"}}));
  // A different parent gets its own entry, so the queue ends up with two items, and the
  // same-parent replacement stays at index 0.
  ASSERT_FALSE(request("ui.main.other", "test:window", "w3", "ui.blocker"));
  ASSERT_EQ(opener()->getQueue().getItemCount(), 2);
  const CWindowOpener::CQueueItem& replaced = *opener()->getQueue()[0];
  EXPECT_EQ(str(replaced.childName), "w2");
  EXPECT_EQ(replaced.queuedTime, 101.0);
  // The 5.0 comes from the opener's "wait-timeout" attribute.
  EXPECT_EQ(replaced.waitTimeout, 5.0);

  releaseBlocker();
  tick(0.02);
  EXPECT_EQ(windowView("ui.main.btn.w1"), nullptr);
  ASSERT_TRUE(windowView("ui.main.btn.w2"));
  EXPECT_EQ(str(windowView("ui.main.btn.w2")->getStringAttribute("title")), "second");
  EXPECT_TRUE(windowView("ui.main.other.w3"));
}

TEST_F(WindowOpeners, ARequestWhoseAwaitedWindowStaysIsDroppedOnceItWaitedLongerThanItsTimeout) {
  buildWithBlocker();
  ASSERT_FALSE(request("ui.main.btn", "test:window", "w1", "ui.blocker"));
  // The drop test is strict: after exactly 5.0 seconds of waiting the item stays, and after 5.1 it
  // is dropped, and the timer goes with the last item.
  tick(5.0);
  EXPECT_EQ(opener()->getQueue().getItemCount(), 1) << "five seconds are not more than five";
  tick(0.1);
  EXPECT_EQ(opener()->getQueue().getItemCount(), 0);
  EXPECT_EQ(opener()->getTimer(), nullptr);
  releaseBlocker();
  tick(0.02);
  EXPECT_EQ(windowView("ui.main.btn.w1"), nullptr) << "nothing was made";
  EXPECT_TRUE(takePopupEvents().empty());
}

TEST_F(WindowOpeners, ARequestWhoseParentIsGoneOrNoViewIsDroppedWithoutError) {
  buildWithBlocker();
  EXPECT_FALSE(request("ui.gone", "test:window", "w1"));
  // "ui.blocker" is a plain core:object, so it exists but is no view, and the request is dropped
  // with no window made under it.
  EXPECT_FALSE(request("ui.blocker", "test:window", "w2"));
  EXPECT_EQ(get<CObject>("ui.blocker.w2"), nullptr);
  EXPECT_EQ(opener()->getQueue().getItemCount(), 0);
  EXPECT_EQ(opener()->getTimer(), nullptr);
}

TEST_F(WindowOpeners, APopupWindowIsReportedToItsParentsWindowAndCountsAsLocalPopup) {
  buildMain();
  ASSERT_FALSE(request("ui.main.btn", "test:popup", "p1"));
  // A popup template gives two reports in this order: first the window of the parent is told which
  // popup belongs to which view, then the parent gets popup-created.
  EXPECT_EQ(takePopupEvents(), (Events{"main popup-changed ui.main.btn ui.main.btn.p1",
                                       "btn popup-created test:popup ui.main.btn.p1.window-renderer 1"}));
  EXPECT_EQ(str(popupView("ui.main.btn")->getLocalPopupWindow()), "ui.main.btn.p1.window-renderer");
  EXPECT_TRUE(popupView("ui.main.btn")->getIsLocalPopupOpen());

  // The "test:local" template reports only popup-created to the parent; the main window gets no
  // popup-changed for it.
  ASSERT_FALSE(request("ui.main.other", "test:local", "l1"));
  EXPECT_EQ(takePopupEvents(), (Events{"other popup-created test:local ui.main.other.l1.window-renderer 1"}));
}

TEST_F(WindowOpeners, ACreationFailureIsReturnedAndNothingOfTheWindowStays) {
  buildMain();
  CErrorCode err = request("ui.main.btn", "test:broken", "b1");
  ASSERT_TRUE(err);
  EXPECT_NE(lines(err).find("Setter failed."), std::string::npos) << lines(err);
  EXPECT_EQ(get<CObject>("ui.main.btn.b1"), nullptr);
  // Even a request whose creation failed leaves the queue, so it is never tried again.
  EXPECT_EQ(opener()->getQueue().getItemCount(), 0) << "a request whose creation ran leaves the queue";
  EXPECT_TRUE(takePopupEvents().empty());
}

TEST_F(WindowOpeners, WithShowErrorACreationFailureIsShownInAnErrorWindowOfTheParent) {
  buildMain();
  // With isShowError the failure is not returned; an error window named popup-1 is made under the
  // parent and registered under "ui:win-error-message" in the main window's popup windows.
  CErrorCode err = request("ui.main.btn", "test:broken", "b1", "", true);
  ASSERT_FALSE(err) << lines(err);
  CView* shown = windowView("ui.main.btn.popup-1");
  ASSERT_TRUE(shown);
  EXPECT_EQ(str(shown->getStringAttribute("title-message")), "Setter failed.");
  EXPECT_EQ(str(shown->getStringAttribute("title")), "Error occured");
  EXPECT_EQ(popupView("ui.main")->getPopupWindows().find("ui:win-error-message").value(),
            "ui.main.btn.popup-1.window-renderer");
}

TEST_F(WindowOpeners, AFailedRequestLeavesTheQueueAndTheRequestsBehindItAreServedOnTheNextTick) {
  buildWithBlocker();
  ASSERT_FALSE(request("ui.main.btn", "test:broken", "b1", "ui.blocker"));
  ASSERT_FALSE(request("ui.main.other", "test:window", "w2", "ui.blocker"));
  releaseBlocker();
  // Both requests wait on the blocker; on this tick the broken one fails the pass, so w2 behind it
  // stays queued, yet the timer upkeep still runs and keeps the timer for the next tick.
  tick(0.02);  // the broken request fails the pass
  EXPECT_EQ(get<CObject>("ui.main.btn.b1"), nullptr);
  ASSERT_EQ(opener()->getQueue().getItemCount(), 1);
  EXPECT_EQ(str(opener()->getQueue()[0]->childName), "w2");
  EXPECT_TRUE(opener()->getTimer()) << "the timer upkeep ran after the failure";
  tick(0.02);
  EXPECT_TRUE(windowView("ui.main.other.w2"));
  EXPECT_EQ(opener()->getQueue().getItemCount(), 0);
  tick(0.02);
  EXPECT_EQ(get<CObject>("ui.main.btn.b1"), nullptr) << "the failed request was not tried again";
}

TEST_F(WindowOpeners, AFailureAfterTheWindowWasMadeMakesNoFurtherWindow) {
  // "fail-on" makes the button refuse the popup-created report, which comes after the window was
  // made, so the error is returned while the window stays.
  buildMain({}, {{"fail-on", "popup-created"}});
  CErrorCode err = request("ui.main.btn", "test:window", "w1");
  ASSERT_TRUE(err);
  EXPECT_NE(lines(err).find("The view refused 'popup-created'."), std::string::npos) << lines(err);
  EXPECT_TRUE(windowView("ui.main.btn.w1"));
  EXPECT_EQ(opener()->getQueue().getItemCount(), 0);
  // Running the timer event by hand shows that no queued item remains that could make a second
  // window.
  ASSERT_FALSE(opener()->runEvent("update-timer"));
  EXPECT_EQ(popupView("ui.main.btn")->getChilds().getItemCount(), 1) << "one window, made once";
}

TEST_F(WindowOpeners, ATimerThatCannotBeMadeFailsTheRequestWhichStaysQueued) {
  // The opener is rebuilt with an interval timer tag that names no template: the request is queued
  // first, the timer creation then fails, so the error is returned while the item stays and no
  // timer exists.
  sharedDataChildren[0] = node("ui:window-opener", "window-opener", {{"interval-timer-tag", "test:none"}, {"wait-timeout", "5"}});
  buildWithBlocker();
  CErrorCode err = request("ui.main.btn", "test:window", "w1", "ui.blocker");
  ASSERT_TRUE(err);
  EXPECT_NE(lines(err).find("Run-time template 'test:none' does not exist."), std::string::npos) << lines(err);
  EXPECT_EQ(opener()->getQueue().getItemCount(), 1);
  EXPECT_EQ(opener()->getTimer(), nullptr);
}

TEST_F(WindowOpeners, WithoutOpenerTheSharedDataRefusesRequests) {
  // Clearing the shared data's children builds it without an opener or closer, so asking the
  // shared data itself to open a window returns an error.
  sharedDataChildren.clear();
  buildMain();
  CEventParams params;
  CErrorCode err = sharedData()->openWindowDelayed("ui.main.btn", "test:window", "w1", params, "", false);
  ASSERT_TRUE(err);
  EXPECT_NE(lines(err).find("Unable to find the window opener."), std::string::npos) << lines(err);
}

// The shared data forwards requests to its opener child, and its getters return the same opener
// and closer objects the fixture uses.
TEST_F(WindowOpeners, TheSharedDataHandsRequestsToItsOpener) {
  buildMain();
  CEventParams params;
  ASSERT_FALSE(sharedData()->openWindowDelayed("ui.main.btn", "test:window", "w1", params, "", false));
  EXPECT_TRUE(windowView("ui.main.btn.w1"));
  EXPECT_EQ(sharedData()->getWindowOpener(), opener());
  EXPECT_EQ(sharedData()->getWindowCloser(), closer());
}

}  // namespace
}  // namespace qen::test
