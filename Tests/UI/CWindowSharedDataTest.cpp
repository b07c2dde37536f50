// The shared window data: hover changes with their events, focus changes, hit testing across
// windows, the hint in the status line, modal blocking, the window roles, registration, the
// frame clock and the nested event pump.
#include "UI/CWindowSharedData.h"

#include <string>
#include <thread>
#include <vector>

#include "WindowTestSupport.h"

namespace qen::test {
namespace {

using Events = std::vector<std::string>;

// Each test builds its own windows, so sharedData() stays null until buildWindows runs, as the
// hit-testing test checks before building anything.
class SharedWindowData : public WindowFixture {
 protected:
  /// The window "main" at (0, 0), 200 × 200: view "a" at (10, 10) holding "b" at (10, 10), a
  /// view "c" beside them, a disabled view "d" and a focusable view "f".
  void buildMain() {
    // Child offsets are relative to the parent view, as the hit test further down shows by adding
    // them, so "b" sits 20 pixels in from the window's corner.
    buildWindows({windowNode(
        "main", 0, 0, 200, 200, {},
        {eventView("a", 10, 10, 100, 100, {}, {eventView("b", 10, 10, 50, 50)}), eventView("c", 150, 150, 20, 20),
         eventView("d", 150, 10, 20, 20, {{"is-disabled", "true"}}), eventView("f", 150, 50, 20, 20, {{"is-focusable", "true"}})})});
  }
  // Dereferences sharedData() without a check, so it is only usable after buildWindows has created
  // the shared data.
  CWindowSharedData& data() const { return *sharedData(); }
  /// The hover chain as names below "ui.".
  std::vector<std::string> chain() const {
    std::vector<std::string> names;
    // The chain is read innermost first, and substr(3) strips the leading "ui." from each full
    // name, so "ui.main.a.b" reads as "main.a.b".
    for (int i = 0; i < data().getHoverChain().getItemCount(); ++i) names.push_back(str(data().getHoverChain()[i]).substr(3));
    return names;
  }
  void hover(const char* name) {
    // A null name means no hovered view; ASSERT_FALSE in this void helper ends only the helper on
    // failure, not the calling test.
    CErrorCode err = data().setHoverView(name ? view(name) : nullptr);
    ASSERT_FALSE(err) << lines(err);
  }
};

// --- hover ------------------------------------------------------------------------------------------------

TEST_F(SharedWindowData, EnteringAChildTellsOnlyTheChildAndThenEveryParentThatTheMouseIsNotOverIt) {
  buildMain();
  hover("ui.main.a");
  // Entering "a" from nothing enters "a" and its parent "main", and "main" also gets
  // mouse-top-exit because the pointer is over its child rather than over "main" itself.
  EXPECT_EQ(takeEvents(), (Events{"a mouse-enter", "main mouse-enter", "main mouse-top-exit"}));
  hover("ui.main.a.b");
  // Going one level deeper enters only "b"; "a" and "main" are already entered, so each just gets
  // mouse-top-exit.
  EXPECT_EQ(takeEvents(), (Events{"b mouse-enter", "a mouse-top-exit", "main mouse-top-exit"}));
  EXPECT_EQ(chain(), (std::vector<std::string>{"main.a.b", "main.a", "main"}));
  hover("ui.main.a");
  // Going back up to "a" exits "b" and sends mouse-top-exit to "main" only; "a", already entered,
  // gets nothing.
  EXPECT_EQ(takeEvents(), (Events{"b mouse-exit", "main mouse-top-exit"}));
  EXPECT_EQ(chain(), (std::vector<std::string>{"main.a", "main"}));
}

TEST_F(SharedWindowData, LeavingToNoViewTellsTheWholeChainInnermostFirst) {
  buildMain();
  hover("ui.main.a.b");
  takeEvents();
  hover(nullptr);
  // With no new view, nothing is entered, and every view in the chain gets mouse-exit, from "b"
  // out to "main".
  EXPECT_EQ(takeEvents(), (Events{"b mouse-exit", "a mouse-exit", "main mouse-exit"}));
  EXPECT_TRUE(chain().empty());
  // Clearing an already empty chain is a no-op and sends no events.
  hover(nullptr);
  EXPECT_TRUE(takeEvents().empty());
}

TEST_F(SharedWindowData, MovingToASiblingLeavesTheOldBranchAndEntersTheNewOne) {
  buildMain();
  hover("ui.main.a.b");
  takeEvents();
  hover("ui.main.c");
  // The old branch exits innermost first, then "c" is entered, and the common parent "main" gets
  // only mouse-top-exit because it stays in the chain.
  EXPECT_EQ(takeEvents(), (Events{"b mouse-exit", "a mouse-exit", "c mouse-enter", "main mouse-top-exit"}));
}

TEST_F(SharedWindowData, TheSameViewAgainSendsNothing) {
  buildMain();
  hover("ui.main.a");
  takeEvents();
  hover("ui.main.a");
  EXPECT_TRUE(takeEvents().empty());
}

TEST_F(SharedWindowData, ADisabledViewStaysInTheChainWithoutMouseEnterAndGetsMouseExit) {
  buildMain();
  hover("ui.main.d");
  // A disabled view joins the chain without a mouse-enter of its own; only its parent "main" is
  // entered.
  EXPECT_EQ(takeEvents(), (Events{"main mouse-enter", "main mouse-top-exit"}));
  EXPECT_EQ(chain(), (std::vector<std::string>{"main.d", "main"}));
  hover(nullptr);
  // Although "d" was never entered, it still gets mouse-exit when the chain is cleared.
  EXPECT_EQ(takeEvents(), (Events{"d mouse-exit", "main mouse-exit"}));
}

TEST_F(SharedWindowData, AHoverAskedForInsideMouseEnterRunsAfterwardsWithTheLastViewAskedFor) {
  buildMain();
  // The hook runs inside b's mouse-enter and asks for two further changes while the first is still
  // in progress.
  CEventView::Hook = [&](CEventView& v, const std::string& event) {
    if (str(v.getName()) != "b" || event != "mouse-enter") return;
    EXPECT_FALSE(data().setHoverView(view("ui.main.c")));
    EXPECT_FALSE(data().setHoverView(view("ui.main.a")));
  };
  hover("ui.main.a.b");
  // The first change finishes completely (entering innermost first, then the top-exits), and only
  // then does the last request, "a", run: "b" exits and "main" gets a top-exit. The request for
  // "c" is replaced by "a", so "c" never sees an event.
  EXPECT_EQ(takeEvents(), (Events{"b mouse-enter", "a mouse-enter", "main mouse-enter", "a mouse-top-exit",
                                  "main mouse-top-exit", "b mouse-exit", "main mouse-top-exit"}));
  EXPECT_EQ(chain(), (std::vector<std::string>{"main.a", "main"}));
}

TEST_F(SharedWindowData, AFailingHoverHandlerEndsTheChangeAndTheNextChangeWorks) {
  buildMain();
  // "fail-on" makes the test view return an error from the named event.
  ASSERT_FALSE(view("ui.main.a.b")->setAttribute("fail-on", "mouse-enter", false));
  CEventView::Hook = [&](CEventView& v, const std::string& event) {
    if (str(v.getName()) == "b" && event == "mouse-enter") {
      EXPECT_FALSE(data().setHoverView(view("ui.main.c")));
    }
  };
  CErrorCode err = data().setHoverView(view("ui.main.a.b"));
  // The handler's error comes back from setHoverView, carrying both the view's message and a frame
  // from the shared-data source, which the next two checks look for.
  ASSERT_TRUE(err);
  EXPECT_NE(lines(err).find("The view refused 'mouse-enter'."), std::string::npos) << lines(err);
  EXPECT_NE(lines(err).find("Sources/UI/CWindowSharedData( "), std::string::npos) << lines(err);
  EXPECT_EQ(takeEvents(), (Events{"b mouse-enter"})) << "the rest is not sent, and the request for c is dropped";
  // The new chain is already stored even though the change stopped after its first event.
  EXPECT_EQ(chain(), (std::vector<std::string>{"main.a.b", "main.a", "main"}));
  // Cleared so that the next change runs without the nested request.
  CEventView::Hook = nullptr;
  hover("ui.main.a");
  // "a" and "main" never got mouse-enter during the failed change, yet moving to "a" sends no
  // enter for them, because they are already in the chain.
  EXPECT_EQ(takeEvents(), (Events{"b mouse-exit", "main mouse-top-exit"}));
}

TEST_F(SharedWindowData, AReleasedViewDropsOutOfTheHoverChain) {
  buildMain();
  hover("ui.main.a.b");
  takeEvents();
  // Releasing "a" also releases its child "b"; whatever the release itself sends is thrown away on
  // the next line.
  view("ui.main.a")->release();
  takeEvents();
  hover("ui.main.c");
  // Neither "a" nor "b" gets an exit here: released views are already out of the chain, so only
  // "c" enters and "main" top-exits.
  EXPECT_EQ(takeEvents(), (Events{"c mouse-enter", "main mouse-top-exit"}));
}

// --- focus ------------------------------------------------------------------------------------------------

TEST_F(SharedWindowData, FocusGoesToAFocusableViewWithIsTabAndTheWindowIsRecorded) {
  buildMain();
  CWindowRenderer* main = rendererOf("ui.main");
  // The third argument reaches the view as the number after "focus": true gives "focus 1".
  ASSERT_FALSE(data().setFocusedView(main, view("ui.main.f"), true));
  EXPECT_EQ(takeEvents(), (Events{"f focus 1"}));
  EXPECT_EQ(data().getFocusedView(), view("ui.main.f"));
  EXPECT_EQ(data().getFocusedWindow(), main);
  // Focusing the view that already has the focus sends nothing, even with a different tab flag.
  ASSERT_FALSE(data().setFocusedView(main, view("ui.main.f"), false));
  EXPECT_TRUE(takeEvents().empty()) << "the view that has the focus";
}

TEST_F(SharedWindowData, FocusingAViewThatIsNotFocusableBlursTheOldOneAndStillRecordsTheWindow) {
  buildWindows({windowNode("main", 0, 0, 100, 100, {}, {eventView("f", 0, 0, 10, 10, {{"is-focusable", "true"}})}),
                windowNode("other", 0, 0, 100, 100, {}, {eventView("plain", 0, 0, 10, 10)})});
  // "main" is used here so that "f" has the focus before the other window is touched.
  ASSERT_FALSE(data().setFocusedView(rendererOf("ui.main"), view("ui.main.f"), false));
  EXPECT_EQ(takeEvents(), (Events{"f focus 0"}));
  // "plain" has no is-focusable, so the focused view becomes null, yet the window passed in is
  // still recorded as the focused one.
  ASSERT_FALSE(data().setFocusedView(rendererOf("ui.other"), view("ui.other.plain"), false));
  EXPECT_EQ(takeEvents(), (Events{"f blur"}));
  EXPECT_EQ(data().getFocusedView(), nullptr);
  EXPECT_EQ(data().getFocusedWindow(), rendererOf("ui.other"));
}

TEST_F(SharedWindowData, NoBlurForADisabledViewOrOneWhoseWindowHasLeft) {
  buildWindows({windowNode("main", 0, 0, 100, 100, {},
                           {eventView("f", 0, 0, 10, 10, {{"is-focusable", "true"}}),
                            eventView("g", 20, 0, 10, 10, {{"is-focusable", "true"}})})});
  CWindowRenderer* main = rendererOf("ui.main");
  ASSERT_FALSE(data().setFocusedView(main, view("ui.main.f"), false));
  // Disabling the focused view afterwards means it gets no blur when the focus moves, so only "g
  // focus 0" is seen.
  ASSERT_FALSE(view("ui.main.f")->setAttribute("is-disabled", "true", true));
  takeEvents();
  ASSERT_FALSE(data().setFocusedView(main, view("ui.main.g"), false));
  EXPECT_EQ(takeEvents(), (Events{"g focus 0"}));

  // Once its window is unregistered, "g" gets no blur even though it still holds the focus; the
  // focused view is still cleared.
  ASSERT_FALSE(data().unregisterWindow(main));
  ASSERT_FALSE(data().setFocusedView(main, nullptr, false));
  EXPECT_TRUE(takeEvents().empty()) << "its window has left";
  EXPECT_EQ(data().getFocusedView(), nullptr);
}

TEST_F(SharedWindowData, AFocusChangeAskedForDuringOneIsIgnored) {
  buildMain();
  int asked = 0;
  CEventView::Hook = [&](CEventView&, const std::string& event) {
    // rfind with position 0 is a prefix test, so this matches "focus 0", "focus 1" and also
    // "focus" alone.
    if (event.rfind("focus", 0) != 0) return;
    ++asked;
    // The nested request reports no error but is dropped: the hook runs only once, with no blur
    // for "f", and "f" keeps the focus.
    EXPECT_FALSE(data().setFocusedView(nullptr, nullptr, false));
  };
  ASSERT_FALSE(data().setFocusedView(rendererOf("ui.main"), view("ui.main.f"), false));
  EXPECT_EQ(takeEvents(), (Events{"f focus 0"}));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(data().getFocusedView(), view("ui.main.f"));
}

TEST_F(SharedWindowData, AFailingFocusHandlerEndsTheChangeAndTheNextChangeWorks) {
  buildWindows({windowNode("main", 0, 0, 100, 100, {},
                           {eventView("f", 0, 0, 10, 10, {{"is-focusable", "true"}, {"fail-on", "focus 0"}}),
                            eventView("g", 20, 0, 10, 10, {{"is-focusable", "true"}})})});
  CWindowRenderer* main = rendererOf("ui.main");
  CErrorCode err = data().setFocusedView(main, view("ui.main.f"), false);
  ASSERT_TRUE(err);
  EXPECT_NE(lines(err).find("The view refused 'focus 0'."), std::string::npos) << lines(err);
  // The focus state is stored before the handler runs, so the failed change still leaves "f" and
  // "main" recorded.
  EXPECT_EQ(data().getFocusedView(), view("ui.main.f"));
  EXPECT_EQ(data().getFocusedWindow(), main);
  takeEvents();
  ASSERT_FALSE(data().setFocusedView(main, view("ui.main.g"), true));
  // The failure leaves no change pending: the next call blurs "f" and focuses "g" as normal.
  EXPECT_EQ(takeEvents(), (Events{"f blur", "g focus 1"}));
}

// --- hit testing ------------------------------------------------------------------------------------------

TEST_F(SharedWindowData, HitTestingFindsTheViewOfTheWindowAtAScreenPoint) {
  EXPECT_EQ(sharedData(), nullptr);
  buildWindows({windowNode("main", 100, 50, 200, 150, {{"inner-border", "5"}},
                           {eventView("a", 20, 20, 50, 50, {}, {eventView("b", 10, 10, 10, 10)})})});
  // Window at 100 plus a border of 5, "a" at 20 and "b" at 10 gives b's left edge at 135; 136, 86
  // lies one pixel inside "b".
  EXPECT_EQ(data().getViewAt(100 + 5 + 20 + 10 + 1, 50 + 5 + 20 + 10 + 1, false), view("ui.main.a.b"));
  // 126, 76 is inside "a" but 9 pixels short of "b".
  EXPECT_EQ(data().getViewAt(100 + 5 + 20 + 1, 50 + 5 + 20 + 1, false), view("ui.main.a"));
  EXPECT_EQ(data().getViewAt(100 + 6, 50 + 6, false), view("ui.main"));
  // 294, 194 is still a hit; the miss table shows that 294.5 and 144.5 past the window's top-left
  // corner fall outside, as do 105 and 55.
  EXPECT_EQ(data().getViewAt(100 + 194, 50 + 144, false), view("ui.main"));
  struct Miss {
    double x, y;
    const char* why;
  };
  // Each entry gives a point that must miss and the reason printed if it doesn't; the first four
  // test the edges of the inner border, the rest lie outside the window.
  const Miss misses[] = {{100 + 5, 50 + 6, "the first pixel inside the left border"},
                         {100 + 6, 50 + 5, "the first pixel inside the top border"},
                         {100 + 194.5, 50 + 6, "past the right border's pixel"},
                         {100 + 6, 50 + 144.5, "past the bottom border's pixel"},
                         {99, 60, "left of the window"},
                         {100 + 200, 60, "right of the window"},
                         {150, 50 + 150, "below the window"}};
  for (const Miss& m : misses) EXPECT_EQ(data().getViewAt(m.x, m.y, false), nullptr) << m.why;
}

TEST_F(SharedWindowData, HitTestingWithoutWindowsFindsNothing) {
  // An empty window list still creates the shared data, which is why data() can be called here.
  buildWindows({});
  EXPECT_EQ(data().getViewAt(10, 10, false), nullptr);
}

TEST_F(SharedWindowData, HitTestingForAHintFindsTheNearestParentWithOne) {
  buildWindows({windowNode("main", 0, 0, 100, 100, {},
                           {eventView("a", 10, 10, 50, 50, {{"hint", "Hello"}}, {eventView("b", 10, 10, 10, 10)})})});
  EXPECT_EQ(data().getViewAt(25, 25, false), view("ui.main.a.b"));
  // With the hint flag set, the search climbs from "b" to "a", its nearest parent that has a hint.
  EXPECT_EQ(data().getViewAt(25, 25, true), view("ui.main.a"));
  // At 80, 80 the view under the point is the window view "main", which has no hint, and no parent
  // above it has one either, so the result is null.
  EXPECT_EQ(data().getViewAt(80, 80, true), nullptr);
}

TEST_F(SharedWindowData, OverlappingWindowsGiveTheViewOfTheUpperAndBlockedWindowsAreSkipped) {
  buildWindows({windowNode("lower", 0, 0, 100, 100), windowNode("upper", 50, 50, 100, 100)});
  // "upper" was built second and overlaps "lower", so it wins at 60, 60; 20, 20 lies only inside
  // "lower".
  EXPECT_EQ(data().getViewAt(60, 60, false), view("ui.upper"));
  EXPECT_EQ(data().getViewAt(20, 20, false), view("ui.lower"));
  ASSERT_FALSE(rendererOf("ui.upper")->setAttribute("is-blocked", "true", true));
  // A blocked window is skipped, so the same point falls through to the window below it.
  EXPECT_EQ(data().getViewAt(60, 60, false), view("ui.lower"));
}

// --- hint and status line ---------------------------------------------------------------------------------

class SharedWindowHints : public SharedWindowData {
 protected:
  /// The window "main" with the status object "main.c.status", a view "h" with a hint holding
  /// "k" without one, and "n" without hint.
  void buildHints() {
    // "window-status-path" is resolved from the window view: "c.status" names ui.main.c.status,
    // whose "title" shows the hint.
    buildWindows({windowNode("main", 0, 0, 200, 200, {{"window-status-path", "c.status"}},
                             {node("core:object", "c", {}, {node("core:object", "status")}),
                              eventView("h", 10, 10, 50, 50, {{"hint", "Hello"}}, {eventView("k", 5, 5, 10, 10)}),
                              eventView("n", 100, 10, 20, 20)})});
  }
  std::string title() const { return str(get<CObject>("ui.main.c.status")->getStringAttribute("title")); }
};

TEST_F(SharedWindowHints, TheStatusLineShowsTheHintOfTheViewOrItsNearestParentWithOne) {
  buildHints();
  // "k" has no hint, so the text comes from its parent "h", while the hint view recorded is still
  // "k" itself.
  ASSERT_FALSE(data().setHintView(view("ui.main.h.k"), nullptr));
  EXPECT_EQ(title(), "Hello");
  EXPECT_EQ(data().getHintView(), view("ui.main.h.k"));
  EXPECT_EQ(data().getHintWindow(), rendererOf("ui.main"));
  ASSERT_FALSE(data().setHintView(view("ui.main.n"), nullptr));
  EXPECT_EQ(title(), "");
  ASSERT_FALSE(data().setHintView(view("ui.main.h"), nullptr));
  EXPECT_EQ(title(), "Hello");
  // A null view clears the title of the last hint window, and getHintWindow keeps returning that
  // window.
  ASSERT_FALSE(data().setHintView(nullptr, nullptr));
  EXPECT_EQ(title(), "") << "no view: the last hint window is cleared";
  EXPECT_EQ(data().getHintWindow(), rendererOf("ui.main"));
}

TEST_F(SharedWindowHints, TheSameHintViewAgainChangesNothing) {
  buildHints();
  ASSERT_FALSE(data().setHintView(view("ui.main.h"), nullptr));
  ASSERT_FALSE(get<CObject>("ui.main.c.status")->setAttribute("title", "changed", false));
  // The hint view is unchanged, so the status title is not rewritten and keeps the value set by
  // hand.
  ASSERT_FALSE(data().setHintView(view("ui.main.h"), nullptr));
  EXPECT_EQ(title(), "changed");
}

TEST_F(SharedWindowHints, AnEmptyStatusPathNamesTheWindowViewItself) {
  // Without a "window-status-path", the hint is written to the window view's own title.
  buildWindows({windowNode("main", 0, 0, 100, 100, {}, {eventView("h", 10, 10, 50, 50, {{"hint", "Hi"}})})});
  ASSERT_FALSE(data().setHintView(view("ui.main.h"), nullptr));
  EXPECT_EQ(str(view("ui.main")->getStringAttribute("title")), "Hi");
}

TEST_F(SharedWindowHints, AMissingStatusObjectFails) {
  buildWindows({windowNode("main", 0, 0, 100, 100, {{"window-status-path", "nothing"}}, {eventView("h", 10, 10, 50, 50)})});
  CErrorCode err = data().setHintView(view("ui.main.h"), nullptr);
  ASSERT_TRUE(err);
  EXPECT_NE(lines(err).find("Unable to find window status object."), std::string::npos) << lines(err);
  // The lookup fails after the hint view and window have been stored, so both stay recorded.
  EXPECT_EQ(data().getHintView(), view("ui.main.h"));
  EXPECT_EQ(data().getHintWindow(), rendererOf("ui.main"));
}

TEST_F(SharedWindowHints, TheGivenWindowShowsTheHint) {
  buildWindows({windowNode("main", 0, 0, 100, 100, {}, {eventView("h", 10, 10, 50, 50, {{"hint", "Hi"}})}),
                windowNode("other", 0, 0, 100, 100)});
  // The second argument picks the window that shows the hint: "other" gets it, and the view's own
  // window stays empty.
  ASSERT_FALSE(data().setHintView(view("ui.main.h"), rendererOf("ui.other")));
  EXPECT_EQ(str(view("ui.other")->getStringAttribute("title")), "Hi");
  EXPECT_EQ(str(view("ui.main")->getStringAttribute("title")), "");
}

// --- modal blocking ---------------------------------------------------------------------------------------

class ModalWindows : public SharedWindowData {
 protected:
  // Read as an int because the window view holds 0 or 1, as the modal tests compare.
  int blocked(const char* windowView) const { return view(windowView)->getIntAttribute("is-blocked"); }
  bool rendererBlocked(const char* windowView) const { return rendererOf(windowView)->getBoolAttribute("is-blocked"); }
  // A 50 × 50 window at the origin marked as modal, with optional child nodes such as nested
  // windows.
  static markup::Node modal(std::string name, std::vector<markup::Node> children = {}) {
    return windowNode(std::move(name), 0, 0, 50, 50, {{"is-modal-window", "true"}}, std::move(children));
  }
};

TEST_F(ModalWindows, AModalWindowBlocksEveryOtherWindowButNotAPopupInsideIt) {
  buildWindows({windowNode("main", 0, 0, 100, 100, {}, {modal("dialog", {windowNode("popup", 0, 0, 10, 10)})}),
                windowNode("other", 0, 0, 100, 100)});
  // The modal dialog is a child of "main", yet "main" is blocked along with the unrelated "other".
  EXPECT_EQ(blocked("ui.main"), 1) << "its opener too";
  EXPECT_EQ(blocked("ui.main.dialog"), 0);
  // A window nested inside the modal window is exempt from the block.
  EXPECT_EQ(blocked("ui.main.dialog.popup"), 0);
  EXPECT_EQ(blocked("ui.other"), 1);
  EXPECT_TRUE(rendererBlocked("ui.main")) << "the renderer follows its window view";
  EXPECT_FALSE(rendererBlocked("ui.main.dialog"));
}

TEST_F(ModalWindows, WithoutModalWindowNothingIsBlocked) {
  buildWindows({windowNode("main", 0, 0, 100, 100), windowNode("other", 0, 0, 100, 100)});
  EXPECT_EQ(blocked("ui.main"), 0);
  EXPECT_EQ(blocked("ui.other"), 0);
  // Even with no modal window, the attribute is written (as 0) rather than left missing.
  EXPECT_TRUE(view("ui.main")->findAttribute("is-blocked"));
}

TEST_F(ModalWindows, TheLaterModalWindowWinsAndTheEarlierTakesOverWhenItLeaves) {
  buildWindows({windowNode("main", 0, 0, 100, 100), modal("first"), modal("second")});
  // Only the later modal window stays unblocked; the earlier one is blocked like any other window.
  EXPECT_EQ(blocked("ui.main"), 1);
  EXPECT_EQ(blocked("ui.first"), 1);
  EXPECT_EQ(blocked("ui.second"), 0);
  view("ui.second")->release();
  // When "second" is released, "first" becomes the active modal window, so "main" remains blocked.
  EXPECT_EQ(blocked("ui.main"), 1);
  EXPECT_EQ(blocked("ui.first"), 0);
}

TEST_F(ModalWindows, TheLastModalWindowLeavingUnblocksAllAndLeavesHintAndHoverAlone) {
  // "v" is hovered and hinted while "dialog" still blocks "main", and both calls succeed.
  buildWindows({windowNode("main", 0, 0, 100, 100, {}, {eventView("v", 10, 10, 10, 10, {{"hint", "Hi"}})}), modal("dialog")});
  ASSERT_FALSE(data().setHoverView(view("ui.main.v")));
  ASSERT_FALSE(data().setHintView(view("ui.main.v"), nullptr));
  takeEvents();
  view("ui.dialog")->release();
  EXPECT_EQ(blocked("ui.main"), 0);
  // Two entries: "v" and "main" are still in the chain, and no exits are sent when the block
  // lifts.
  EXPECT_EQ(data().getHoverChain().getItemCount(), 2);
  EXPECT_EQ(data().getHintView(), view("ui.main.v"));
  EXPECT_TRUE(takeEvents().empty());
}

TEST_F(ModalWindows, RegisteringAModalWindowClearsHintAndHover) {
  buildWindows({windowNode("main", 0, 0, 100, 100, {}, {eventView("v", 10, 10, 10, 10, {{"hint", "Hi"}})}),
                windowNode("later", 0, 0, 100, 100)});
  ASSERT_FALSE(data().setHoverView(view("ui.main.v")));
  ASSERT_FALSE(data().setHintView(view("ui.main.v"), nullptr));
  takeEvents();
  // "later" was already registered by buildWindows; marking it modal and registering it again runs
  // the modal update.
  ASSERT_FALSE(view("ui.later")->setAttribute("is-modal-window", "true", false));
  ASSERT_FALSE(data().registerWindow(rendererOf("ui.later")));
  // A new modal window clears the hover chain with the usual innermost-first exits, drops the hint
  // view, and empties the status title.
  EXPECT_EQ(takeEvents(), (Events{"v mouse-exit", "main mouse-exit"}));
  EXPECT_EQ(data().getHoverChain().getItemCount(), 0);
  EXPECT_EQ(data().getHintView(), nullptr);
  EXPECT_EQ(str(view("ui.main")->getStringAttribute("title")), "") << "the status line is cleared";
}

TEST_F(ModalWindows, AWindowRegisteredTwiceIsWalkedTwiceUntilItUnregistersTwice) {
  buildWindows({windowNode("main", 0, 0, 100, 100, {{"unique-name", "M"}})});
  CWindowRenderer* main = rendererOf("ui.main");
  // buildWindows registered "main" once already; this second call adds a duplicate entry instead
  // of being ignored.
  ASSERT_FALSE(data().registerWindow(main));
  EXPECT_EQ(data().getRegisteredWindows().getItemCount(), 2);
  ASSERT_FALSE(data().unregisterWindow(main));
  // One unregister removes only one entry, so the window can still be found by its unique name.
  EXPECT_EQ(data().findWindow("M"), main);
  ASSERT_FALSE(data().unregisterWindow(main));
  EXPECT_EQ(data().findWindow("M"), nullptr);
  // Unregistering a window that is no longer listed still returns no error.
  ASSERT_FALSE(data().unregisterWindow(main)) << "a window not registered";
}

TEST_F(ModalWindows, ARegisteredWindowThatCannotBeFoundStopsTheBlockingUpdate) {
  buildWindows({windowNode("main", 0, 0, 100, 100)});
  // Created outside the object tree, so the blocking update cannot find it by name and fails.
  auto* stray = static_cast<CWindowRenderer*>(CWindowRenderer::create());
  CErrorCode err = data().registerWindow(stray);
  ASSERT_TRUE(err);
  EXPECT_NE(lines(err).find("Unable to find object ''"), std::string::npos) << lines(err);
  err = data().unregisterWindow(stray);
  // The entry was added before the failing update, so it is still there to remove, and removing it
  // succeeds.
  EXPECT_FALSE(err) << "the entry goes before the update: " << lines(err);
  EXPECT_EQ(data().getRegisteredWindows().getItemCount(), 1);
  // The test owns this object and frees it itself, only after it has been unregistered.
  delete stray;
}

// --- roles ------------------------------------------------------------------------------------------------

TEST_F(SharedWindowData, RolesHoldTheirObjectsByNameAndAReleasedOneReadsAsNone) {
  buildMain();
  CWindowRenderer* main = rendererOf("ui.main");
  data().setClickedView(view("ui.main.a.b"));
  data().setInterceptingView(view("ui.main.a"));
  data().setRealFocusedWindow(main);
  // The first argument is the owner view and the second the popup window; getPopupView then gives
  // that window's view, "ui.main".
  data().setPopupWindow(view("ui.main.c"), main);
  EXPECT_EQ(data().getClickedView(), view("ui.main.a.b"));
  EXPECT_EQ(data().getInterceptingView(), view("ui.main.a"));
  EXPECT_EQ(data().getRealFocusedWindow(), main);
  EXPECT_EQ(data().getPopupWindow(), main);
  EXPECT_EQ(data().getPopupView(), view("ui.main"));
  EXPECT_EQ(data().getPopupOwner(), view("ui.main.c"));
  // Releasing "a" also releases "b", and both roles that pointed into that branch now read as
  // null.
  view("ui.main.a")->release();
  EXPECT_EQ(data().getClickedView(), nullptr);
  EXPECT_EQ(data().getInterceptingView(), nullptr);
  data().setPopupWindow(nullptr, nullptr);
  EXPECT_EQ(data().getPopupWindow(), nullptr);
  EXPECT_EQ(data().getPopupView(), nullptr);
  EXPECT_EQ(data().getPopupOwner(), nullptr);
  data().setRealFocusedWindow(nullptr);
  EXPECT_EQ(data().getRealFocusedWindow(), nullptr);
  // None of the setters above touch heldButton or isRightClickSimulated, so both keep their
  // starting values.
  EXPECT_EQ(data().heldButton, 63);
  EXPECT_FALSE(data().isRightClickSimulated);
}

TEST_F(SharedWindowData, FindingAWindowByItsUniqueName) {
  // Windows are found by their "unique-name" attribute, not by their object names.
  buildWindows({windowNode("one", 0, 0, 10, 10, {{"unique-name", "One"}}), windowNode("two", 0, 0, 10, 10, {{"unique-name", "Two"}})});
  EXPECT_EQ(data().findWindow("Two"), rendererOf("ui.two"));
  EXPECT_EQ(data().findWindow("One"), rendererOf("ui.one"));
  // An unknown name gives null rather than an error.
  EXPECT_EQ(data().findWindow("Three"), nullptr);
}

// --- frame clock and event pump ---------------------------------------------------------------------------

TEST_F(SharedWindowData, TheFrameTimeStartsAtZeroAndIsTheSameForEveryWindow) {
  buildWindows({windowNode("one", 0, 0, 10, 10, {}, {node("ui:view", "v", overlayAt(0, 0, 5, 5))}),
                windowNode("two", 0, 0, 10, 10, {}, {node("ui:view", "v", overlayAt(0, 0, 5, 5))})});
  // The windows' first frame is rendered at construction time, when the clock stood at 0.
  EXPECT_EQ(data().getFrameTime(), 0.0) << "the first frame, rendered when the windows were made";
  driver->advance(3.0);
  // updateTime reads the driver's clock and returns the new frame time.
  EXPECT_EQ(data().updateTime(), 3.0);
  driver->advance(0.125);
  EXPECT_EQ(data().updateTime(), 3.125);
  EXPECT_EQ(get<CView>("ui.one.v")->getTime(), 3.125);
  // Every window's views read the single shared frame time after the update.
  EXPECT_EQ(get<CView>("ui.two.v")->getTime(), 3.125);
}

TEST_F(SharedWindowData, ThePumpTellsWhetherEveryInterfaceHasAnOpenWindow) {
  // With no interface built, there is nothing without a window, so the answer is true.
  EXPECT_TRUE(CWindowSharedData::processApplicationEvents(false, 10)) << "no interface";
  buildWindows({});
  // WinSharedDatas keeps one entry per interface; building the "ui" tree adds it.
  EXPECT_EQ(CWindowSharedData::WinSharedDatas->getItemCount(), 1);
  // An interface with no open window makes the pump answer false.
  EXPECT_FALSE(CWindowSharedData::processApplicationEvents(false, 10)) << "an interface without window";
  buildWindows({windowNode("main", 0, 0, 10, 10)});
  EXPECT_TRUE(CWindowSharedData::processApplicationEvents(false, 10));
  get<CObject>("ui")->release();
  // Releasing the interface removes its entry from the static list.
  EXPECT_EQ(CWindowSharedData::WinSharedDatas->getItemCount(), 0);
}

TEST_F(SharedWindowData, ThePumpAnswersFalseRightAfterTheOnlyWindowHasPerformedItsClose) {
  buildWindows({windowNode("main", 0, 0, 10, 10)});
  // Runs the paint of the first frame, so only the close is left pending.
  loop.pump();  // the paint of the first frame
  CWindowRenderer* window = rendererOf("ui.main");
  ASSERT_TRUE(window);
  EXPECT_FALSE(window->getIsWindowClosed());
  ASSERT_FALSE(window->runEvent("perform-close-window"));
  EXPECT_TRUE(window->getIsWindowClosed());
  // The closed flag alone makes the pump return false, without waiting for the window object to be
  // released.
  EXPECT_FALSE(CWindowSharedData::processApplicationEvents(false, 0)) << "before the window object is released";
}

TEST_F(SharedWindowData, ThePumpRunsOneLoopPumpPerEventAndNoneForACountOfZero) {
  buildWindows({windowNode("main", 0, 0, 10, 10)});
  std::vector<int> ran;
  // The second task is posted from inside the first, so it waits for a later loop pump.
  loop.post([&] {
    ran.push_back(1);
    loop.post([&] { ran.push_back(2); });
  });
  EXPECT_TRUE(CWindowSharedData::processApplicationEvents(false, 0));
  // A count of 0 runs no loop pumps, yet still returns whether every interface has a window.
  EXPECT_TRUE(ran.empty());
  EXPECT_TRUE(CWindowSharedData::processApplicationEvents(false, 1));
  // A count of 1 runs only the first task; the task it posted is still waiting.
  EXPECT_EQ(ran, (std::vector<int>{1}));
  EXPECT_TRUE(CWindowSharedData::processApplicationEvents(false, 5));
  // A count of 5 is an upper bound: only the one task left is run.
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

TEST_F(SharedWindowData, ThePumpEnteredFromAnEventItRunsReturnsTrueAtOnce) {
  buildWindows({});
  bool inner = false, innerRanWork = false, flagDuringEvent = false;
  loop.post([&] {
    // The flag is set while the outer pump is running an event.
    flagDuringEvent = CWindowSharedData::IsProcessingEvents;
    loop.post([&] { innerRanWork = true; });
    // A nested call returns true at once, without running the work posted just before it.
    inner = CWindowSharedData::processApplicationEvents(false, 5);
  });
  // Only the outer call's answer matters here: it is false because the interface built above has
  // no window.
  EXPECT_FALSE(CWindowSharedData::processApplicationEvents(false, 1)) << "the interface has no window";
  EXPECT_TRUE(flagDuringEvent);
  EXPECT_TRUE(inner);
  EXPECT_FALSE(innerRanWork);
  // The flag is cleared once the outer pump returns.
  EXPECT_FALSE(CWindowSharedData::IsProcessingEvents);
}

TEST_F(SharedWindowData, AWaitingPumpRunsTheEventThatAnotherThreadPosts) {
  buildWindows({windowNode("main", 0, 0, 10, 10)});
  loop.pump();  // the paint of the first frame
  bool ran = false;
  // The task is posted from another thread while the pump waits on the main thread.
  std::thread poster([&] { loop.post([&] { ran = true; }); });
  // With waiting enabled, the pump blocks until the posted task arrives and then runs it as its
  // one event.
  EXPECT_TRUE(CWindowSharedData::processApplicationEvents(true, 1));
  poster.join();
  EXPECT_TRUE(ran);
}

// A driver standing for a host's run loop, which cannot block the main thread.
struct CHostDriver final : CMainLoopDriver {
  // The host's clock stays at 0, and wake and scheduleAt do nothing, so a pump on this loop has
  // nothing to wait for.
  double now() const noexcept override { return 0.0; }
  void wake() noexcept override {}
  int scheduleAt(double) noexcept override { return 0; }
};

TEST_F(SharedWindowData, AWaitingPumpOnALoopThatCannotWaitDoesNotWait) {
  buildWindows({windowNode("main", 0, 0, 10, 10)});
  CMainLoop hostLoop(std::make_unique<CHostDriver>());
  // For the rest of this scope, hostLoop is the main loop that the pump runs on.
  CMainLoop::CScopedMain inHost(hostLoop);
  // Waiting is asked for with nothing posted, yet the call returns, and it answers true because
  // "main" is open.
  EXPECT_TRUE(CWindowSharedData::processApplicationEvents(true, 3));
}

}  // namespace
}  // namespace qen::test
