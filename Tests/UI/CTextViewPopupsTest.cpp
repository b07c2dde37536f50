// The text view's popup windows through the real window opener and closer: sub-lists that the
// items of a dynamic list open beside the view (and the parameters they are asked with), the
// virtual keyboard that opens below a focused field (one per window), the keys it sends back,
// and the window's guard that keeps the opening keyboard from taking the field's focus away.
#include <gtest/gtest.h>

#include <algorithm>

#include "PopupTestSupport.h"
#include "TextViewListenerSupport.h"
#include "TextViewTestSupport.h"
#include "UI/CDynListObject.h"
#include "UI/CGlobalSettings.h"

namespace qen::test {
namespace {

using Events = std::vector<std::string>;

/// A dynamic list whose top-level list holds "a", "Sub", "c", "Sub2", "e"; items 1 and 3 open
/// the sub-list 7 ("in0", "in1").
class CSubListSource : public CDynListObject {
 public:
  // Registered as the creator of "test:sublists" with only the base object handlers, so the view
  // reaches the list through these two overrides alone.
  static CObject* create() { return new CSubListSource; }
  // A query for list -1 answers 0, so the top-level list is list 0. Inside list 0 only items 1 and
  // 3 answer 7; every other item or list answers -1, which the tests below treat as a plain choice
  // with no sub-list.
  int getSubListId(int listId, int itemIndex) override {
    if (listId == -1) return 0;
    return listId == 0 && (itemIndex == 1 || itemIndex == 3) ? 7 : -1;
  }
  // List 7 gets the two inner items, and every other id, 0 included, gets the five top-level items
  // in order, so paragraph indices equal item indices.
  void generateList(int listId, CStructArray<CString, 32>& items) override {
    const std::vector<const char*> texts =
        listId == 7 ? std::vector<const char*>{"in0", "in1"} : std::vector<const char*>{"a", "Sub", "c", "Sub2", "e"};
    for (const char* text : texts) items.add(CString(text));
  }
};

/// A text view that keeps the parameters of every "popup-toggle" it runs.
class CToggleRecordingTextView : public CTextView {
 public:
  static CObject* create() { return new CToggleRecordingTextView; }
  // Keeps a copy of the parameters before the base handler acts on them. The base still runs, so
  // popups open and close as for an ordinary text view.
  CErrorCode onPopupToggle(CEventParams& params) override {
    toggles.push_back(params);
    return CTextView::onPopupToggle(params);
  }
  // One entry per popup-toggle, in the order the view ran them.
  std::vector<CEventParams> toggles;
};

/// An object that keeps the parameters of every "popup-result" it gets.
class CResultKeeper : public CObject {
 public:
  static CObject* create() { return new CResultKeeper; }
  // The base handlers are registered first so the keeper stays an ordinary object; only
  // "popup-result" is added.
  static void registerHandlers(CObjectHandlers& handlers) {
    CObject::registerHandlers(handlers);
    handlers.regEvent("popup-result", &_onPopupResult);
  }
  // Only this class registers the handler, so the cast holds. The parameters are copied into
  // results and no error is returned.
  static CErrorCode _onPopupResult(CObject* object, CEventParams& params) {
    static_cast<CResultKeeper*>(object)->results.push_back(params);
    return {};
  }
  std::vector<CEventParams> results;
};

// Builds the popup templates, the source list and the fields in one window. Its helpers click
// items, press keyboard keys and let the opener and closer finish their work.
class TextViewPopups : public TextViewFixture {
 protected:
  // Set in the constructor, before any SetUp runs, so the shared data built by the base fixture
  // holds the window opener and closer that the popups go through.
  TextViewPopups() { sharedDataChildren = windowOpenerAndCloser(); }
  void SetUp() override {
    TextViewFixture::SetUp();
    // PopupEvents collects what the popup windows report; clearing it keeps an earlier test's
    // events out of this one.
    PopupEvents.clear();
    addCreator("test:popup-view", &CPopupView::create, &CView::registerHandlers);
    addCreator("ui:window-closer", &CWindowCloser::create, &CWindowCloser::registerHandlers);
    addCreator("ui:window-opener", &CWindowOpener::create, &CWindowOpener::registerHandlers);
    // Windows are made as CClosingWindow objects but answer with the renderer's handlers.
    addCreator("ui:window-renderer", &CClosingWindow::create, &CWindowRenderer::registerHandlers);
    addCreator("ui:global-settings", &CGlobalSettings::create, &CGlobalSettings::registerHandlers);
    addCreator("test:sublists", &CSubListSource::create, &CObject::registerHandlers);
    // The recording view takes the text view's handlers, so its popup-toggle override is reached
    // through the same events as a "ui:textview".
    addCreator("test:textview", &CToggleRecordingTextView::create, &CTextView::registerHandlers);
    addCreator("test:results", &CResultKeeper::create, &CResultKeeper::registerHandlers);
    addCreator("test:listener", &CTextViewListener::create, &CTextViewListener::registerHandlers);
  }

  /// The popup templates, the list popup "ui:window-app-popup-list" (a local popup whose list
  /// view "list" shows the dynamic list named by "popup-text-source" from the parent list and
  /// item it is given), the keyboard "ui:virtual-keyboard" (a local popup holding the caps button "caps"),
  /// the global settings with the virtual keyboard switched on, and the main window at (0, 0)
  /// with the views, the source, a result keeper "results" and its target "target".
  void buildAll(std::vector<markup::Node> views) {
    std::vector<markup::Node> all = popupTemplates();
    all.push_back(valueListTemplate());
    // The list popup binds its list view to the popup's own attributes. The source, parent list
    // and parent item passed on opening therefore decide which dynamic list it shows.
    all.push_back(templateOf(
        "ui:window-app-popup-list",
        popupWindowNode("list-window", 0, 0, 120, 60, {{"is-local-popup", "true"}, {"popup-text-source", ""}},
                        {textView("list", 0, 0, 120, 60,
                                  {{"text-source", "{*/^ popup-text-source}"},
                                   {"dynamic-list-parent-id", "{*/^ popup-dynamic-list-parent-id}"},
                                   {"dynamic-list-parent-item", "{*/^ popup-dynamic-list-parent-item}"}})})));
    // The keyboard's "caps" object starts inactive; the key tests switch its is-active and name it
    // as the caps button.
    all.push_back(templateOf("ui:virtual-keyboard",
                             popupWindowNode("keyboard", 0, 0, 120, 40, {{"is-local-popup", "true"}},
                                             {node("core:object", "caps", {{"is-active", "0"}})})));
    // Without show-virtual-keyboard set to true no keyboard opens; the last test turns it off
    // after the build.
    all.push_back(node("ui:global-settings", "global-settings", {{"show-virtual-keyboard", "true"}}));
    // The source goes first in the window, ahead of the views that name it by "^.source".
    views.insert(views.begin(), node("test:sublists", "source"));
    views.push_back(node("test:results", "results"));
    // Choices of the source list go to "^.target" and are redirected through its receiver
    // attribute, so they end up in the results keeper.
    views.push_back(node("core:object", "target", {{"receiver", "^.results"}}));
    views.push_back(node("test:listener", "listener"));
    // The window's original-opener is the value the sub-list popup is expected to carry, as the
    // first test checks.
    all.push_back(windowNode("main", 0, 0, 300, 200, {{"color", "Panel"}, {"original-opener", "ui.main.first"}},
                             std::move(views)));
    buildWindows(std::move(all));
    // Pumping lets start-up work finish. Clearing afterwards means each test sees only the popup
    // events it causes.
    loop.pump();
    PopupEvents.clear();
  }
  /// A list over the dynamic list that reports its choices to "results".
  static markup::Node sourceList(const char* tag = "ui:textview", Attributes more = {}) {
    // The tag is replaced afterwards, so the same list can be built as a plain "ui:textview" or as
    // the recording "test:textview".
    markup::Node view = textView("text", 10, 10, 200, 150,
                                 with({{"text-source", "^.source"}, {"is-paragraph-selectable", "true"}, {"is-paragraph-hoverable", "true"},
                                       {"result-target", "^.target"}, {"result-target-redirect-attr", "receiver"}},
                                      more));
    view.tag = tag;
    return view;
  }
  /// An input field at (10, y) that allows the virtual keyboard.
  static markup::Node field(const char* name, int y, Attributes more = {}) {
    // Each field is editable, focusable, in tab group "fields" and asks for the
    // "ui:virtual-keyboard" template, unless more names another, as one keyboard test does.
    return textView(name, 10, y, 150, 20,
                    with({{"is-read-only", "false"}, {"is-accept-enter", "true"}, {"is-focusable", "true"},
                          {"is-virtual-keyboard-allowed", "true"}, {"virtual-keyboard-tag", "ui:virtual-keyboard"},
                          {"tab-group", "fields"}},
                         more));
  }
  /// Chooses item p of the view by a press and a release on it.
  void choose(CTextView* view, int p) {
    // The point at x 3, 2 pixels below the top of the paragraph's first line, lies inside item p.
    // The move before the press and release puts the pointer there, as a real click would.
    const CTextWrapper::CParagraph* paragraph = view->getWrapper()->getParagraph(p);
    CEventParams params;
    params["x"] = 3.0;
    params["y"] = paragraph->lines[0].top + 2;
    ok(view->runEvent(CString("mouse-move"), params));
    ok(view->runEvent(CString("mouse-press"), params));
    ok(view->runEvent(CString("mouse-release"), params));
  }
  /// Runs "virtual-keyboard-press" with key (and the caps button's name) on the view.
  void press(CTextView* view, const char* key, const char* caps = "") {
    CEventParams params;
    // An empty caps name stands for a press without any caps button.
    params["key"].assignOptimal(CString(key));
    params["caps-button"].assignOptimal(CString(caps));
    ok(view->runEvent(CString("virtual-keyboard-press"), params));
  }
  /// Lets the layout run the pending requests of the views, then the opener and closer work.
  void settle() {
    // The first pump lets the views' pending requests come due. Rendering runs the layout that
    // acts on them, and the second pump and the loop pass let the opener and closer finish.
    pumpAfter(0.05);
    ok(mainWindow()->render());
    pumpAfter(0.05);
    loop.pump();
  }
  CResultKeeper* results() const { return get<CResultKeeper>("ui.main.results"); }
  CObject* object(const std::string& name) const { return get<CObject>(name); }
};

// --- sub-lists --------------------------------------------------------------------------------------------

TEST_F(TextViewPopups, AnItemWithoutSubListReportsItsChoiceAndOneWithASubListOpensItInstead) {
  // Item 0 has no sub-list, so its choice reaches the keeper with index 0 and list id 0. Item 1
  // instead opens popup-1 and reports nothing.
  buildAll({sourceList()});
  CTextView* view = tv();
  choose(view, 0);
  ASSERT_EQ(results()->results.size(), 1u);
  EXPECT_EQ(results()->results[0][CString("index")].getInt(-9), 0);
  EXPECT_EQ(results()->results[0][CString("list-id")].getInt(-9), 0);
  EXPECT_FALSE(object("ui.main.text.popup-1"));

  choose(view, 1);
  EXPECT_EQ(results()->results.size(), 1u) << "a choice that opens a sub-list reports nothing";
  ASSERT_TRUE(object("ui.main.text.popup-1"));
  auto* list = get<CTextView>("ui.main.text.popup-1.list");
  ASSERT_TRUE(list);
  EXPECT_EQ(texts(list), (std::vector<std::string>{"in0", "in1"}));
  EXPECT_EQ(plain(object("ui.main.text.popup-1")->getStringAttribute("original-opener")), "ui.main.first");
}

TEST_F(TextViewPopups, ChoosingAnotherItemClosesTheOpenSubListBeforeTheNextIsAskedFor) {
  buildAll({sourceList()});
  CTextView* view = tv();
  choose(view, 1);
  ASSERT_TRUE(object("ui.main.text.popup-1"));
  // Draining both event lists means the first popup event after the next choice is one that choice
  // caused.
  takeEvents();
  PopupEvents.clear();
  choose(view, 3);
  settle();
  // The open sub-list closes before item 3's own sub-list opens; the new one takes the next
  // number, popup-2.
  EXPECT_EQ(PopupEvents.front(), "popup-1 close-window");
  EXPECT_FALSE(object("ui.main.text.popup-1"));
  EXPECT_TRUE(object("ui.main.text.popup-2")) << "the new item's sub-list";
  // Item 4 has no sub-list: the open one closes and its choice is the only one reported, since
  // items 1 and 3 reported nothing.
  choose(view, 4);
  settle();
  EXPECT_FALSE(object("ui.main.text.popup-2"));
  ASSERT_EQ(results()->results.size(), 1u);
  EXPECT_EQ(results()->results[0][CString("index")].getInt(-9), 4);
}

TEST_F(TextViewPopups, TheSubListIsAskedForBesideTheItemWithTheListPopupsParameters) {
  // At scale 1.5 pixels and interface units differ, which makes the unit of shift-y visible.
  CScopedInterfaceScale scaled(1.5);
  // Paragraphs of 18 pixels without spacing: item 3 starts at 54 pixels.
  buildAll({sourceList("test:textview", {{"paragraph-spacing", "0"}, {"line-height-modifier", "-0.6666666666666666"}})});
  auto* view = get<CToggleRecordingTextView>("ui.main.text");
  // Checks the layout before relying on it: item 3 starts at 3 × 18 = 54 pixels.
  ASSERT_NEAR(view->getWrapper()->getParagraph(3)->top, 54, 1e-9);
  choose(view, 3);
  // One choice runs popup-toggle twice: first with no parameters to close what is open, then with
  // the parameters of the new sub-list.
  ASSERT_EQ(view->toggles.size(), 2u);
  EXPECT_EQ(view->toggles[0].count, 0) << "first the open sub-list is closed";
  CEventParams& p = view->toggles[1];
  auto text = [&](const char* name) { return plain(p[CString(name)].getString()); };
  auto integer = [&](const char* name) {
    EXPECT_EQ(p[CString(name)].getType(), CAttribute::Int) << name;
    return p[CString(name)].getInt(-99);
  };
  // Fourteen parameters, and each of them is checked below; the integer ones are checked for type
  // as well.
  EXPECT_EQ(p.count, 14);
  EXPECT_EQ(text("popup-tag"), "ui:window-app-popup-list");
  EXPECT_EQ(integer("is-local-popup"), 1);
  EXPECT_EQ(integer("is-popup-window"), 0);
  EXPECT_EQ(integer("is-same-width"), 0);
  // The opener is passed on as the brace-enclosed name, not resolved.
  EXPECT_EQ(text("original-opener"), "{original-opener}");
  EXPECT_EQ(integer("popup-dynamic-list-parent-id"), 0);
  EXPECT_EQ(integer("popup-dynamic-list-parent-item"), 3);
  EXPECT_EQ(text("popup-inner-border"), "LR6");
  EXPECT_EQ(text("popup-result-target-redirect-attr"), "original-opener");
  EXPECT_EQ(text("popup-text-alignment"), "left");
  EXPECT_EQ(text("popup-text-source"), "ui.main.source") << "the same dynamic list, by its full name";
  EXPECT_EQ(integer("shift-x"), -5);
  EXPECT_EQ(p[CString("shift-y")].getType(), CAttribute::Double);
  // 54 pixels at scale 1.5 give 54 / 1.5 = 36 units. shift-y stays a double, while shift-x is an
  // integer.
  EXPECT_NEAR(p[CString("shift-y")].getDouble(0), 36, 1e-9) << "the item's top in interface units";
  EXPECT_EQ(text("window-alignment"), "right");
}

TEST_F(TextViewPopups, AnAutomaticClickOnAnItemWithASubListOpensIt) {
  buildAll({sourceList()});
  CTextView* view = tv();
  CEventParams params;
  params["x"] = 3.0;
  params["y"] = view->getWrapper()->getParagraph(1)->lines[0].top + 2;
  // auto-click on item 1 opens its sub-list as a real click would, and reports no choice.
  ok(view->runEvent(CString("auto-click"), params));
  EXPECT_TRUE(object("ui.main.text.popup-1"));
  EXPECT_TRUE(results()->results.empty());
  // The same item again changes no selection and toggles nothing.
  ok(view->runEvent(CString("auto-click"), params));
  EXPECT_TRUE(object("ui.main.text.popup-1"));
}

TEST_F(TextViewPopups, AReClickClosesAListPopupUnlessTheItemOpensASubList) {
  // Each item gets a freshly built window, since a re-click on item 0 may close main.
  for (int item : {0, 1}) {
    buildAll({sourceList("ui:textview", {{"is-selected-paragraph-click-cancels", "true"}})});
    CTextView* view = tv();
    choose(view, item);
    PopupEvents.clear();
    // The second click hits the already selected item. Only item 0, which has no sub-list, makes
    // the main window close.
    choose(view, item);
    // The close is looked for anywhere among the events, not only first.
    const bool closed = std::find(PopupEvents.begin(), PopupEvents.end(), "main close-window") != PopupEvents.end();
    EXPECT_EQ(closed, item == 0) << item;
  }
}

// --- the virtual keyboard ---------------------------------------------------------------------------------

TEST_F(TextViewPopups, KeyboardKeysTypeCharactersFollowingTheCapsButton) {
  // The empty title makes texts() show only what the keys type.
  buildAll({field("a", 10, {{"title", ""}})});
  CTextView* view = tv("a");
  ok(view->changeFocus(view->getFullName(), false));
  // The keyboard opens only after the layout, hence settle before looking for popup-1.
  settle();
  ASSERT_TRUE(object("ui.main.a.popup-1"));
  const char* caps = "ui.main.a.popup-1.caps";
  struct Case {
    const char* key;
    int capsOn;
    const char* typed;
  };
  // Letter keys follow the caps button: Q types q without caps and Q with it. Digits, the dash and
  // the space type as given either way.
  for (const Case& c : {Case{"Q", 0, "q"}, Case{"Q", 1, "Q"}, Case{"7", 0, "7"}, Case{"7", 1, "7"}, Case{"-", 1, "-"},
                        Case{"-", 0, "-"}, Case{" ", 0, " "}}) {
    ok(object(caps)->setAttribute("is-active", c.capsOn, true));
    ok(view->setAttribute("do-update-when-focused", "true", false));
    // Selecting all and then clearing the selection empties the field, so each case types into an
    // empty text.
    view->getEditor()->selectAll(true);
    view->getEditor()->clearSelection(false);
    press(view, c.key, caps);
    EXPECT_EQ(texts(view), (std::vector<std::string>{c.typed})) << c.key << " caps " << c.capsOn;
  }
  view->getEditor()->selectAll(true);
  view->getEditor()->clearSelection(false);
  ok(object(caps)->setAttribute("is-active", 0, true));
  // CAPS flips the named button's is-active and types nothing.
  press(view, "CAPS", caps);
  EXPECT_TRUE(object(caps)->getBoolAttribute("is-active"));
  EXPECT_EQ(texts(view), (std::vector<std::string>{""})) << "CAPS types nothing";
  press(view, "CAPS", caps);
  EXPECT_FALSE(object(caps)->getBoolAttribute("is-active"));
  // CAPS without a caps button, CAPS with a name that finds no object, and an empty key all type
  // nothing, and none of them fails its event.
  press(view, "CAPS");
  press(view, "CAPS", "ui.main.nothing-here");
  press(view, "");
  EXPECT_EQ(texts(view), (std::vector<std::string>{""})) << "without a caps button CAPS types nothing either";
  // Backspace on the empty field leaves it empty. Caps is now off, so A and B type a and b, and
  // the last backspace removes b, leaving "a".
  press(view, "Bkspace");
  press(view, "A", caps);
  press(view, "B", caps);
  press(view, "Bkspace", caps);
  EXPECT_EQ(texts(view), (std::vector<std::string>{"a"}));
}

TEST_F(TextViewPopups, OkEndsTheEditCancelBringsBackTheTextAndTabMovesWithinTheGroup) {
  buildAll({field("a", 10, {{"title", "abc"}}), field("b", 40, {{"title", "def"}})});
  // The clock moves a second ahead before focusing; the guard set on focus is measured from the
  // frame time.
  advanceTime(1.0);
  CTextViewListener* listener = get<CTextViewListener>("ui.main.listener");
  listener->hear("ui.main.a", "editbox-text-changed");
  CTextView* a = tv("a");
  ok(a->changeFocus(a->getFullName(), false));
  // X types a lowercase x in front of "abc". OK then ends the edit, keeps the text and reports it
  // as not cancelled.
  press(a, "X");
  press(a, "OK");
  EXPECT_FALSE(a->getIsFocused());
  EXPECT_EQ(listener->last("editbox-text-changed")[CString("is-cancelled")].getInt(-9), 0);
  EXPECT_EQ(texts(a), (std::vector<std::string>{"xabc"}));

  ok(a->changeFocus(a->getFullName(), false));
  press(a, "Y");
  advanceTime(0.5);  // past the keyboard's focus guard
  // Cancel ends the edit, reports is-cancelled 1 and brings back "xabc", the text from before Y
  // was typed.
  press(a, "Cancel");
  EXPECT_FALSE(a->getIsFocused());
  EXPECT_EQ(listener->last("editbox-text-changed")[CString("is-cancelled")].getInt(-9), 1);
  EXPECT_EQ(texts(a), (std::vector<std::string>{"xabc"}));

  ok(a->changeFocus(a->getFullName(), false));
  // Tab moves focus to the next field of group "fields", here b.
  press(a, "Tab");
  EXPECT_EQ(data().getFocusedView(), tv("b"));
}

TEST_F(TextViewPopups, FocusingASecondFieldClosesTheFirstFieldsKeyboardBeforeItsOwnOpens) {
  buildAll({field("a", 10, {{"title", "abc"}}), field("b", 40, {{"title", "def"}})});
  CTextView* a = tv("a");
  CTextView* b = tv("b");
  ok(a->changeFocus(a->getFullName(), false));
  settle();
  ASSERT_TRUE(object("ui.main.a.popup-1"));
  // The window keeps the full name of the keyboard it opened last.
  EXPECT_EQ(plain(mainWindow()->getStringAttribute("last-virtual-keyboard")), "ui.main.a.popup-1");
  PopupEvents.clear();
  // The blur of a closes popup-1 at once. b's keyboard is only asked for and opens at the next
  // layout as popup-2.
  ok(b->changeFocus(b->getFullName(), false));
  ASSERT_FALSE(PopupEvents.empty());
  EXPECT_EQ(PopupEvents.front(), "popup-1 close-window") << "the blur of the first field closes its keyboard";
  EXPECT_FALSE(object("ui.main.b.popup-2")) << "the second keyboard waits for the layout";
  settle();
  EXPECT_FALSE(object("ui.main.a.popup-1"));
  EXPECT_TRUE(object("ui.main.b.popup-2"));
  EXPECT_EQ(plain(mainWindow()->getStringAttribute("last-virtual-keyboard")), "ui.main.b.popup-2");
}

TEST_F(TextViewPopups, OpeningAKeyboardClosesTheWindowsLastKeyboardThatItsFieldLeftOpen) {
  // The first field's keyboard is no local popup of its own: its blur does not close it.
  buildAll({field("a", 10, {{"title", "abc"}, {"virtual-keyboard-tag", "test:popup"}}), field("b", 40, {{"title", "def"}})});
  CTextView* a = tv("a");
  CTextView* b = tv("b");
  ok(a->changeFocus(a->getFullName(), false));
  settle();
  ASSERT_TRUE(object("ui.main.a.popup-1"));
  // Field a's keyboard comes from "test:popup", which is no local popup, so a's blur leaves it
  // open.
  ok(b->changeFocus(b->getFullName(), false));
  EXPECT_TRUE(object("ui.main.a.popup-1")) << "still open after the first field's blur";
  PopupEvents.clear();
  // Opening b's keyboard during the layout first closes the keyboard the window last recorded,
  // popup-1.
  settle();
  ASSERT_FALSE(PopupEvents.empty());
  EXPECT_EQ(PopupEvents.front(), "popup-1 close-window");
  EXPECT_FALSE(object("ui.main.a.popup-1"));
  EXPECT_TRUE(object("ui.main.b.popup-2"));
}

// --- the window's focus guard -----------------------------------------------------------------------------

TEST_F(TextViewPopups, AFocusLostWithinTwoTenthsOfASecondOfAKeyboardFocusIsIgnored) {
  buildAll({field("a", 10, {{"title", "abc"}})});
  advanceTime(1.0);
  CTextView* a = tv("a");
  ok(a->changeFocus(a->getFullName(), false));
  // Focusing a field that allows the keyboard sets the guard to the frame time plus 0.2 seconds.
  EXPECT_DOUBLE_EQ(mainWindow()->getFocusLossGuardTime(), data().getFrameTime() + 0.2);
  advanceTime(0.1);
  // 0.1 s after the focus, the loss falls inside the guard and is ignored. At 0.25 s it is past
  // the guard and the field loses focus.
  ok(mainWindow()->runEvent(CString("focus-lost")));
  EXPECT_TRUE(a->getIsFocused()) << "the opening keyboard keeps the field focused";
  advanceTime(0.15);
  ok(mainWindow()->runEvent(CString("focus-lost")));
  EXPECT_FALSE(a->getIsFocused());
}

TEST_F(TextViewPopups, AKeyThatEndsTheEditClearsTheGuard) {
  buildAll({field("a", 10, {{"title", "abc"}})});
  advanceTime(1.0);
  CTextView* a = tv("a");
  ok(a->changeFocus(a->getFullName(), false));
  // Cancel ends the edit itself, so the guard is cleared to 0 and nothing waits for it.
  press(a, "Cancel");
  EXPECT_EQ(mainWindow()->getFocusLossGuardTime(), 0);
  EXPECT_FALSE(a->getIsFocused()) << "Escape ends the edit at once";
}

TEST_F(TextViewPopups, WithoutTheGlobalSettingNoKeyboardOpensAndNoGuardIsSet) {
  buildAll({field("a", 10, {{"title", "abc"}})});
  // The setting is turned off after the build, so the field is focused with the keyboard switched
  // off; neither the keyboard nor the guard appears.
  ok(get<CObject>("ui.global-settings")->setAttribute("show-virtual-keyboard", "false", true));
  advanceTime(1.0);
  CTextView* a = tv("a");
  ok(a->changeFocus(a->getFullName(), false));
  settle();
  EXPECT_FALSE(object("ui.main.a.popup-1"));
  EXPECT_EQ(mainWindow()->getFocusLossGuardTime(), 0);
}

}  // namespace
}  // namespace qen::test
