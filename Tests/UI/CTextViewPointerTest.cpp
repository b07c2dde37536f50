// The text view under the pointer and the focus, driven through its window: hover restarting
// the window's automatic click, the automatic click itself, the wheel of a scrollable view,
// double clicks, presses and releases on disabled places, focus by Tab, the cursor timer and
// what blur reports.
#include <gtest/gtest.h>

#include "TextViewListenerSupport.h"
#include "TextViewTestSupport.h"
#include "UI/KeyCodes.h"

namespace qen::test {
namespace {

class TextViewPointer : public TextViewFixture {
 protected:
  void SetUp() override {
    TextViewFixture::SetUp();
    // Registered before any build, so the "test:listener" node that buildWithListener appends can
    // be created.
    addCreator("test:listener", &CTextViewListener::create, &CTextViewListener::registerHandlers);
  }
  /// The main window at (0, 0) of the screen with the views and a listener "ui.main.listener".
  void buildWithListener(std::vector<markup::Node> views, Attributes windowMore = {}) {
    // The listener is appended after the views, as a sibling named "listener" in the main window.
    views.push_back(node("test:listener", "listener"));
    buildViews(std::move(views), std::move(windowMore));
  }
  CTextViewListener* listener() const { return get<CTextViewListener>("ui.main.listener"); }
  /// The screen point (dx, dy) of the view's draw area (the window stands at its actual origin).
  CPoint screenAt(CTextView* view, double dx, double dy) const {
    // The window's actual origin is added because move() takes screen points, while the view's
    // draw origin is relative to its window.
    const CPoint origin = mainWindow()->getWindowActualOrigin();
    return CPoint(origin.x + view->getDrawOriginX() + dx, origin.y + view->getDrawOriginY() + dy);
  }
  /// The view-relative y of the middle of paragraph p's first line.
  double lineY(CTextView* view, int p) const {
    const CTextWrapper::CParagraph* paragraph = view->getWrapper()->getParagraph(p);
    // Uses the middle of the line, which keeps the point inside that paragraph even after a small
    // sideways or downward step.
    return paragraph->lines[0].top + paragraph->lines[0].height / 2;
  }
  /// Runs a control event on the view at (x, y) of the view with more parameters.
  void on(CTextView* view, const char* event, double x, double y, CEventParams more = {}) {
    // Goes straight to the view's runEvent with view-relative coordinates and does not pass
    // through the window's pointer handling; moveOver is the path that does.
    more["x"] = x;
    more["y"] = y;
    ok(view->runEvent(CString(event), more));
  }
  /// Moves the window's pointer to (dx, dy) of the view through the window.
  void moveOver(CTextView* view, double dx, double dy) {
    const CPoint p = screenAt(view, dx, dy);
    ok(move(p.x, p.y));
  }
};

// --- hover and the automatic click ------------------------------------------------------------------------

TEST_F(TextViewPointer, TheAutoClickRestartsOnlyWhenTheHoveredParagraphChanges) {
  // The timeout is 0.5. Hovering paragraph 0 sets the deadline to frame time + 0.5. After 0.1 s, a
  // move to (25, middle+1) stays on paragraph 0 and keeps that deadline. A move to paragraph 1
  // sets a new deadline from the later frame time.
  buildWithListener({textView("text", 10, 10, 200, 150, {{"is-paragraph-hoverable", "true"}}, {"one", "two", "three"})},
                    {{"auto-click-timeout", "0.5"}});
  advanceTime(2.0);
  CTextView* view = tv();
  moveOver(view, 5, lineY(view, 0));
  EXPECT_EQ(view->getEditor()->getHoveredParagraph(), 0);
  const double firstDeadline = mainWindow()->getAutoClickDeadline();
  EXPECT_DOUBLE_EQ(firstDeadline, data().getFrameTime() + 0.5);
  advanceTime(0.1);
  moveOver(view, 25, lineY(view, 0) + 1);
  EXPECT_DOUBLE_EQ(mainWindow()->getAutoClickDeadline(), firstDeadline) << "the same paragraph restarts nothing";
  moveOver(view, 25, lineY(view, 1));
  EXPECT_EQ(view->getEditor()->getHoveredParagraph(), 1);
  EXPECT_DOUBLE_EQ(mainWindow()->getAutoClickDeadline(), data().getFrameTime() + 0.5);
}

// The timeout is 0.1. A timer event right after the move finds the deadline not yet reached. After
// 0.2 s the same event selects paragraph 2. No selected-paragraph-changed is heard.
TEST_F(TextViewPointer, TheWindowsAutoClickSelectsTheItemUnderTheRestingPointerAndReportsNothing) {
  buildWithListener({textView("text", 10, 10, 200, 150,
                              {{"is-paragraph-hoverable", "true"}, {"is-paragraph-selectable", "true"}},
                              {"one", "two", "three"})},
                    {{"auto-click-timeout", "0.1"}});
  listener()->hear("ui.main.text", "selected-paragraph-changed");
  CTextView* view = tv();
  advanceTime(1.5);
  moveOver(view, 5, lineY(view, 2));
  ok(raise("auto-click-timer"));
  EXPECT_EQ(view->getEditor()->getSelectedParagraph(), -1) << "not yet due";
  advanceTime(0.2);
  ok(raise("auto-click-timer"));
  EXPECT_EQ(view->getEditor()->getSelectedParagraph(), 2);
  EXPECT_EQ(listener()->count("selected-paragraph-changed"), 0) << "an automatic click reports no result";
}

// Thirty items in a view 100 high leave room to scroll. The pointer rests on paragraph 1 and never
// moves. Once the bar's hook sets offset-y to 0.5, the hover is worked out again under the unmoved
// pointer and lands on a later paragraph.
TEST_F(TextViewPointer, TheWheelOfAScrollableViewReachesItsBarAndTheHoverFollowsTheScrolledText) {
  std::vector<std::string> items;
  for (int i = 0; i < 30; ++i) items.push_back("item" + std::to_string(i));
  markup::Node view = textView("text", 10, 10, 200, 100, {{"is-scrollable", "true"}, {"is-paragraph-hoverable", "true"}}, items);
  view.children.push_back(eventView("scroller-v", 0, 0, 5, 5, {}, {eventView("bar", 0, 0, 5, 5)}));
  buildWithListener({view});
  CTextView* text = tv();
  pumpAfter(0.1);
  const CPoint pointer = screenAt(text, 5, lineY(text, 1));
  ok(move(pointer.x, pointer.y));
  const int before = text->getEditor()->getHoveredParagraph();
  EXPECT_EQ(before, 1);
  // The bar scrolls the text as a scroller bar does.
  CEventView::Hook = [text](CEventView&, const std::string& event) {
    // Runs inside the bar's wheel handling, so the offset changes before the view recomputes its
    // hover.
    if (event == "mouse-wheel") { EXPECT_FALSE(text->setAttribute("offset-y", 0.5, true)); }
  };
  CEventParams wheel;
  wheel["delta"] = -3.0;
  // The view passes the wheel delta on unchanged: -3 sent here is -3 at the bar.
  ok(text->runEvent(CString("mouse-wheel"), wheel));
  EXPECT_EQ(number("bar mouse-wheel", "delta"), -3.0);
  EXPECT_GT(text->getEditor()->getHoveredParagraph(), before) << "the pointer now rests on a later paragraph";
}

// The scroller-v and bar children are the same as in the scrollable case. Without is-scrollable, a
// wheel of delta 1 must leave CInputView::Maps empty.
TEST_F(TextViewPointer, AViewThatDoesNotScrollIgnoresTheWheel) {
  markup::Node view = textView("text", 10, 10, 200, 100, {}, {"a"});
  view.children.push_back(eventView("scroller-v", 0, 0, 5, 5, {}, {eventView("bar", 0, 0, 5, 5)}));
  buildWithListener({view});
  CEventParams wheel;
  wheel["delta"] = 1.0;
  ok(tv()->runEvent(CString("mouse-wheel"), wheel));
  EXPECT_TRUE(CInputView::Maps.empty());
}

// --- clicks -----------------------------------------------------------------------------------------------

TEST_F(TextViewPointer, ADoubleClickOnAnEnabledItemSendsOneDoubleClickAndNoneOnADisabledOne) {
  buildWithListener({textView("text", 10, 10, 200, 150,
                              {{"is-paragraph-selectable", "true"}, {"is-editbox-on-click", "true"}},
                              {"one", "[N/A]off"})});
  listener()->hear("ui.main.text", "paragraph-dbl-clicked");
  CTextView* view = tv();
  CEventParams dbl;
  dbl["is-double-click"] = 1;
  on(view, "mouse-press", 5, lineY(view, 0), dbl);
  on(view, "mouse-release", 5, lineY(view, 0));
  EXPECT_EQ(listener()->count("paragraph-dbl-clicked"), 1);
  on(view, "mouse-press", 5, lineY(view, 1), dbl);
  on(view, "mouse-press", 5, 140, dbl);
  EXPECT_EQ(listener()->count("paragraph-dbl-clicked"), 1);
}

// Each pass covers disabled paragraph 1, the image paragraph 2 and y 145 below the text. The press
// command runs every time, while the release command never runs and nothing is selected. A lone
// release on paragraph 3 then runs the release command and selects it.
TEST_F(TextViewPointer, AReleaseOnADisabledPlaceRunsNoReleaseCommandsWhileThePressRunsItsOwn) {
  markup::Node view = textView("text", 10, 10, 200, 150, {{"is-paragraph-selectable", "true"}},
                               {"one", "[N/A]off", "[IMG=is.button#HR:Action]", "two"});
  view.children.push_back(command("pressed", "mouse-press", {{"set-attr", "pressed"}, {"set-attr-value", "yes"}}));
  view.children.push_back(command("released", "mouse-release", {{"set-attr", "released"}, {"set-attr-value", "yes"}}));
  buildWithListener({view});
  CTextView* text = tv();
  const CTextWrapper::CParagraph* separator = text->getWrapper()->getParagraph(2);
  // The same middle-of-line point that lineY gives, taken from paragraph 2.
  const double separatorY = separator->lines[0].top + separator->lines[0].height / 2;
  for (double y : {lineY(text, 1), separatorY, 145.0}) {
    // "pressed" is cleared before each pass, so a "yes" afterwards proves the press command ran in
    // that pass.
    ok(text->setAttribute("pressed", "", true));
    on(text, "mouse-press", 5, y);
    on(text, "mouse-release", 5, y);
    EXPECT_EQ(plain(text->getStringAttribute("pressed")), "yes") << y;
    EXPECT_EQ(plain(text->getStringAttribute("released")), "") << y;
    EXPECT_EQ(text->getEditor()->getSelectedParagraph(), -1) << y;
  }
  on(text, "mouse-release", 5, lineY(text, 3));
  EXPECT_EQ(plain(text->getStringAttribute("released")), "yes");
  EXPECT_EQ(text->getEditor()->getSelectedParagraph(), 3);
}

// --- focus, cursor and blur -------------------------------------------------------------------------------

TEST_F(TextViewPointer, AFocusByTabSelectsTheWholeTextAndAFocusByClickDoesNot) {
  // changeFocus with true leaves a non-empty selection over the text. After focusing the empty
  // name drops the focus, changeFocus with false leaves start equal to end.
  buildWithListener({textView("text", 10, 10, 200, 20, {{"is-read-only", "false"}, {"title", "abc"}, {"is-focusable", "true"}})});
  CTextView* view = tv();
  ok(view->changeFocus(view->getFullName(), true));
  ASSERT_TRUE(view->getIsFocused());
  EXPECT_FALSE(view->getEditor()->getSelectionStart() == view->getEditor()->getSelectionEnd());
  ok(view->changeFocus(CString(), false));
  ok(view->changeFocus(view->getFullName(), false));
  EXPECT_TRUE(view->getEditor()->getSelectionStart() == view->getEditor()->getSelectionEnd());
}

TEST_F(TextViewPointer, TheCursorBlinksWithTheWindowsCursorTimerOnlyWhileFocused) {
  buildWithListener({textView("text", 10, 10, 200, 20, {{"is-read-only", "false"}, {"title", "abc"}, {"is-focusable", "true"}})});
  CTextView* view = tv();
  CObject* timer = get<CObject>("ui.main.window-renderer.cursor-timer");
  ASSERT_TRUE(timer);
  // Sends n "tick" events to the renderer's cursor-timer and records the cursor's visibility after
  // each one.
  auto ticks = [&](int n) {
    std::vector<bool> seen;
    for (int i = 0; i < n; ++i) {
      ok(timer->sendEvent(CString("tick"), false));
      seen.push_back(view->getEditor()->getIsCursorVisible());
    }
    return seen;
  };
  const std::vector<bool> unfocused = ticks(3);
  EXPECT_EQ(unfocused, std::vector<bool>(3, unfocused[0])) << "not listening before the focus";
  ok(view->changeFocus(view->getFullName(), false));
  const std::vector<bool> focused = ticks(4);
  // Any two samples that differ show a blink; the second and third are compared.
  EXPECT_NE(focused[1], focused[2]) << "the cursor blinks";
  ok(view->changeFocus(CString(), false));
  const std::vector<bool> blurred = ticks(3);
  EXPECT_EQ(blurred, std::vector<bool>(3, blurred[0])) << "the subscription ends with the focus";
}

// Each round focuses without Tab, types 'x' at the start and ends with Return or Escape, which
// also takes the focus away. The report carries the view's paragraph-index of 4 and is-cancelled 0
// or 1.
TEST_F(TextViewPointer, BlurReportsTheFirstParagraphItsIndexAndWhetherTheEditWasCancelled) {
  buildWithListener({textView("text", 10, 10, 200, 20,
                              {{"is-read-only", "false"}, {"is-accept-enter", "true"}, {"title", "abc"},
                               {"paragraph-index", "4"}, {"is-focusable", "true"}})});
  listener()->hear("ui.main.text", "editbox-text-changed");
  listener()->hear("ui.main.text", "text-changed");
  CTextView* view = tv();
  advanceTime(0.5);  // the window gives up a focus only from its first frame on
  struct Case {
    int finalKey;
    const char* text;
    int cancelled;
  };
  // Return accepts "xabc". In the Escape round the text becomes "xxabc" and is cancelled, so the
  // report carries the restored "xabc".
  for (const Case& c : {Case{KeyCode::Return, "xabc", 0}, Case{KeyCode::Escape, "xabc", 1}}) {
    ok(view->changeFocus(view->getFullName(), false));
    ok(key('x'));
    ok(key(c.finalKey));
    EXPECT_FALSE(view->getIsFocused());
    CEventParams heard = listener()->last("editbox-text-changed");
    ASSERT_TRUE(heard.find("is-cancelled") != heard.end());
    EXPECT_EQ(plain(heard[CString("text")].getString()), c.text) << c.finalKey;
    EXPECT_EQ(heard[CString("paragraph-index")].getInt(-9), 4);
    EXPECT_EQ(heard[CString("is-cancelled")].getInt(-9), c.cancelled);
  }
  EXPECT_EQ(texts(view), (std::vector<std::string>{"xabc"})) << "Escape brought back the title shown at focus";
  // Only the Return round raises text-changed; the Escape round restores the text without it.
  EXPECT_EQ(listener()->count("text-changed"), 1) << "only the accepted edit changes the text";
}

}  // namespace
}  // namespace qen::test
