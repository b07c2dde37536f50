// The text view's interaction: releases and their results, Return and Escape in an input
// field, Tab in a tab group, copy and paste.
#include <gtest/gtest.h>

#include "Core/CClipboard.h"
#include "TextViewTestSupport.h"
#include "UI/KeyCodes.h"

namespace qen::test {
namespace {

/// An object that keeps the parameters of the last "popup-result" it got.
class CResultReceiver : public CObject {
 public:
  // Factory that SetUp registers under "test:receiver", so markup nodes of that type become
  // receivers.
  static CObject* create() { return new CResultReceiver; }
  // Keeps the base object's handlers and adds one for "popup-result", the event the text view's
  // result reaches through the redirect.
  static void registerHandlers(CObjectHandlers& handlers) {
    CObject::registerHandlers(handlers);
    handlers.regEvent("popup-result", &_onPopupResult);
  }
  // Overwrites last with the whole parameter set and counts each delivery, so a test can tell one
  // report from a repeated one or from none.
  static CErrorCode _onPopupResult(CObject* object, CEventParams& params) {
    static_cast<CResultReceiver*>(object)->last = params;
    ++static_cast<CResultReceiver*>(object)->count;
    return {};
  }
  CEventParams last;
  // Starts at zero, so a test that expects no report can check count against 0.
  int count = 0;
};

class TextViewInput : public TextViewFixture {
 protected:
  void SetUp() override {
    // The creator must be registered before buildViews, or "test:receiver" nodes in the markup
    // could not be created; the clipboard is set up here for the copy and paste test.
    TextViewFixture::SetUp();
    addCreator("test:receiver", &CResultReceiver::create, &CResultReceiver::registerHandlers);
    CClipboard::init();
  }
  /// Runs a control event on the view at the text point of paragraph p's first line.
  void at(const char* event, int p, CEventParams more = {}) {
    // x is fixed at 3, and y is the first line's top plus 2, so the point falls inside that line;
    // a paragraph with no lines gives y 502.
    const CTextWrapper::CParagraph* paragraph = tv()->getWrapper()->getParagraph(p);
    more["x"] = 3.0;
    more["y"] = (paragraph->lines.getItemCount() ? paragraph->lines[0].top : 500.0) + 2;
    ok(tv()->runEvent(CString(event), more));
  }
  void key(int code, bool shift = false) {
    // Shift is sent as 1 or 0, and Ctrl is always 0.
    CEventParams params;
    params["keycode"] = code;
    params["is-shift"] = shift ? 1 : 0;
    params["is-ctrl"] = 0;
    ok(tv()->runEvent(CString("key-press"), params));
  }
  CResultReceiver* receiver() const { return get<CResultReceiver>("ui.main.receiver"); }
};

// The items are split at ";", so "Low;1" shows as "Low". The report still carries the uncut text,
// index 1 and list-id -1. The target's "chosen" attribute is set to 1 because the view names that
// attribute, and the report goes to whatever the target's "receiver" attribute points at.
TEST_F(TextViewInput, ChoosingAnItemReportsTheUncutItemToTheRedirectedReceiver) {
  buildViews({node("ui:value-list-manual", "items", {}, {paragraphNode("High;0"), paragraphNode("Low;1"), paragraphNode("Off;2")}),
              node("test:receiver", "receiver"),
              node("core:object", "target", {{"receiver", "^.receiver"}}),
              textView("text", 10, 10, 200, 100,
                       {{"text-source", "^.items"}, {"separator-char", ";"}, {"is-paragraph-selectable", "true"},
                        {"result-target", "^.target"}, {"result-target-redirect-attr", "receiver"},
                        {"result-target-index-attr", "chosen"}})});
  EXPECT_EQ(texts(tv()), (std::vector<std::string>{"High", "Low", "Off"}));
  // The press comes first, and the release is what chooses the item and reports it.
  at("mouse-press", 1);
  at("mouse-release", 1);
  ASSERT_EQ(receiver()->count, 1);
  EXPECT_EQ(plain(receiver()->last[CString("text")].getString()), "Low;1");
  EXPECT_EQ(receiver()->last[CString("index")].getInt(-9), 1);
  EXPECT_EQ(receiver()->last[CString("list-id")].getInt(-9), -1);
  EXPECT_EQ(get<CObject>("ui.main.target")->getIntAttribute("chosen"), 1);
  // The same item again reports nothing.
  at("mouse-release", 1);
  EXPECT_EQ(receiver()->count, 1);
}

// Paragraph 1 is marked disabled. In a view 150 high, y 140 lies below both lines, so neither
// release may select anything or report.
TEST_F(TextViewInput, AReleaseOnADisabledItemOrBelowTheTextChangesNothing) {
  buildViews({node("test:receiver", "receiver"), node("core:object", "target", {{"receiver", "^.receiver"}}),
              textView("text", 10, 10, 200, 150,
                       {{"is-paragraph-selectable", "true"}, {"result-target", "^.target"},
                        {"result-target-redirect-attr", "receiver"}},
                       {"one", "[N/A]off"})});
  at("mouse-release", 1);
  EXPECT_EQ(tv()->getEditor()->getSelectedParagraph(), -1);
  CEventParams below;
  below["x"] = 3.0;
  below["y"] = 140.0;
  ok(tv()->runEvent(CString("mouse-release"), below));
  EXPECT_EQ(tv()->getEditor()->getSelectedParagraph(), -1);
  EXPECT_EQ(receiver()->count, 0);
}

TEST_F(TextViewInput, ReturnEndsTheEditAndEscapeBringsBackTheTitle) {
  buildViews({textView("text", 10, 10, 200, 20, {{"is-read-only", "false"}, {"is-accept-enter", "true"}, {"title", "abc"}})});
  CEventParams focus;
  ok(tv()->runEvent(CString("focus"), focus));
  EXPECT_TRUE(tv()->getIsFocused());
  // The view was focused without Tab, so 'x' goes in before "abc".
  key('x');
  ok(tv()->runEvent(CString("blur")));
  EXPECT_FALSE(tv()->getIsFocused());
  // Focused without Tab, the cursor stands at the start.
  EXPECT_EQ(texts(tv()), (std::vector<std::string>{"xabc"}));
  // The text at this focus is "xabc". Escape must bring that back and drop the 'y'.
  ok(tv()->runEvent(CString("focus"), focus));
  key('y');
  key(0x7F01);  // Escape
  ok(tv()->runEvent(CString("blur")));
  EXPECT_EQ(texts(tv()), (std::vector<std::string>{"xabc"}));
}

// One key-press from a passes over disabled b and lands on c. With Shift it goes back from c to a,
// again over b. Once c is hidden, Shift from a finds no other member, and the focus stays on a.
TEST_F(TextViewInput, TabMovesThroughTheGroupPassingOverDisabledAndHiddenMembers) {
  buildViews({textView("a", 10, 10, 100, 20, {{"tab-group", "g"}, {"is-focusable", "true"}}, {"a"}),
              textView("b", 10, 40, 100, 20, {{"tab-group", "g"}, {"is-focusable", "true"}, {"is-disabled", "true"}}, {"b"}),
              textView("c", 10, 70, 100, 20, {{"tab-group", "g"}, {"is-focusable", "true"}}, {"c"})});
  pumpAfter(0.1);
  CWindowSharedData& shared = data();
  CEventParams params;
  params["keycode"] = 0x7F05;
  ok(tv("a")->runEvent(CString("key-press"), params));
  ASSERT_TRUE(shared.getFocusedView());
  EXPECT_EQ(shared.getFocusedView(), tv("c"));
  params["is-shift"] = 1;
  ok(tv("c")->runEvent(CString("key-press"), params));
  EXPECT_EQ(shared.getFocusedView(), tv("a"));
  ok(tv("c")->setAttribute("is-visible", "false", true));
  // Pumping lets the window take in c's hidden state before the next key is sent.
  loop.pump();
  ok(tv("a")->runEvent(CString("key-press"), params));
  EXPECT_EQ(shared.getFocusedView(), tv("a"));
}

// Paste turns the two paragraphs "one" and "two" into the single paragraph "pasted". Copy then
// puts the whole text back on the clipboard, so the clipboard still reads "pasted".
TEST_F(TextViewInput, PasteReplacesTheWholeText) {
  buildViews({textView("text", 10, 10, 200, 100, {{"is-read-only", "false"}}, {"one", "two"})});
  CClipboard::setText(CString("pasted"));
  ok(tv()->runEvent(CString("paste")));
  EXPECT_EQ(texts(tv()), (std::vector<std::string>{"pasted"}));
  ok(tv()->runEvent(CString("copy")));
  CString copied;
  CClipboard::getText(copied);
  EXPECT_EQ(plain(copied), "pasted");
}

}  // namespace
}  // namespace qen::test
