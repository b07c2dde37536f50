// The window subsystems joined, with the real renderer handlers: a close request on a view
// goes through the shared window data and the window closer to the renderer, which takes the
// window down and tells a popup's owner; a denial keeps the window; raw input on a headless
// window reaches a view, whose command opens a popup through the window opener, and a press
// outside the popup closes it; and the host ending the editor's window closes the whole
// interface window without touching freed memory.
#include <string>
#include <utility>
#include <vector>

#include "Platform/CDesktop.h"
#include "Platform/CHeadlessDesktop.h"
#include "PopupTestSupport.h"
#include "UI/CWindowContentView.h"

namespace qen::test {
namespace {

using Events = std::vector<std::string>;

/// A popup view that also records the presses, releases and cancels it gets, then lets the
/// view run its commands for them; with "close-on-press" a press closes its window, as a close
/// button does.
class CPressView : public CPopupView {
 public:
  static CObject* create() { return new CPressView; }
  CErrorCode onMousePress(CEventParams& params) override {
    record("mouse-press");
    if (getBoolAttribute("close-on-press")) return runEvent("close-window");
    return CPopupView::onMousePress(params);
  }
  CErrorCode onMouseRelease(CEventParams& params) override {
    record("mouse-release");
    return CPopupView::onMouseRelease(params);
  }
  CErrorCode onMouseCancel() override {
    record("mouse-cancel");
    return CPopupView::onMouseCancel();
  }

 private:
  void record(const char* event) { PopupEvents.push_back(CRecorder::text(getName()) + " " + event); }
};

/// Popup windows with the real window renderer on a headless desktop of their own.
class JoinedPaths : public PopupFixture {
 protected:
  void SetUp() override {
    PopupFixture::SetUp();
    addCreator("test:popup-view", &CPressView::create, &CView::registerHandlers);
    addCreator("ui:window-renderer", &CWindowRenderer::create, &CWindowRenderer::registerHandlers);
  }

  CWindowSharedData& data() const { return *sharedData(); }
  static void ok(CErrorCode err) { ASSERT_FALSE(err) << lines(err); }
  /// The main window "ui.main" at (50, 60): the button "btn" opens the popup "test:popup" from
  /// its own "mouse-press" command; "other" is a plain view beside it.
  void buildPressToOpen() {
    markup::Node open = command("open", "mouse-press", {{"run-event", "popup-toggle"}, {"run-event-target", "."}, {"run-event-params", "ui.toggle-params"}});
    buildPopups({node("core:object", "toggle-params", {{"popup-tag", "test:popup"}}),
                 popupWindowNode("main", 50, 60, 400, 300, {},
                                 {popupViewNode("btn", 10, 20, 100, 30, {{"has-view-states", "true"}}, {open}), popupViewNode("other", 10, 100, 100, 30)})});
  }
  /// Opens the button's popup with the toggle (parameters more), expects it recorded and
  /// returns the full name of its root view.
  std::string openPopup(Attributes more = {}) {
    more.push_back({"popup-tag", "test:popup"});
    CErrorCode err = toggle("ui.main.btn", more);
    EXPECT_FALSE(err) << lines(err);
    CObject* view = data().getPopupView();
    EXPECT_TRUE(view);
    takePopupEvents();
    return view ? str(view->getFullName()) : std::string();
  }
  /// Injects a press (isDown) or release of the left button into the headless window of the
  /// view's window, with the desktop's pointer on the view's point (dx, dy).
  void click(const std::string& viewName, bool isDown, int dx = 5, int dy = 5) {
    CView* target = get<CView>(viewName);
    ASSERT_TRUE(target);
    CWindowRenderer* window = target->getWindow();
    ASSERT_TRUE(window);
    auto* headless = dynamic_cast<CHeadlessWindow*>(window->getPlatformWindow());
    ASSERT_TRUE(headless);
    const CPoint origin = window->getWindowActualOrigin();
    const int x = int(target->getDrawOriginX()) + dx, y = int(target->getDrawOriginY()) + dy;
    desktop.setPointerPosition(origin.x + x, origin.y + y);
    const CPlatformPointerInput input{1, 0, ++serverTime, x, y};
    if (isDown)
      headless->injectButtonPress(input);
    else
      headless->injectButtonRelease(input);
  }
  /// Pumps the main loop twice: released windows go.
  void settle() {
    pumpAfter(0.02);
    loop.pump();
  }

  CHeadlessDesktop desktop;
  CDesktop::CScopedBackend scopedDesktop{desktop};
  std::uint32_t serverTime = 1000;
};

// --- closing ----------------------------------------------------------------------------------------------

TEST_F(JoinedPaths, CloseWindowOnAViewOfAPopupClosesItThroughTheCloserAndTellsItsOwner) {
  buildMain();
  const std::string name = openPopup();
  ASSERT_EQ(name, "ui.main.btn.popup-1");
  const std::size_t windows = CHeadlessWindow::getTopLevelWindows().size();
  CWindowRenderer* popup = rendererOf(name);

  ok(get<CView>(name)->runEvent("close-window"));
  EXPECT_EQ(takePopupEvents(), (Events{"popup-1 pre-close-window 1", "btn popup-closed"}));
  EXPECT_FALSE(popup->getIsWindowCreated());
  EXPECT_EQ(CHeadlessWindow::getTopLevelWindows().size(), windows - 1);
  EXPECT_EQ(data().getPopupWindow(), nullptr);
  EXPECT_EQ(data().getPopupOwner(), nullptr);
  EXPECT_EQ(closer()->getQueueCount(), 0);
  settle();
  EXPECT_EQ(get<CObject>(name), nullptr) << "released through the event bridge";

  // The button finds its popup gone: the next toggle opens a new one.
  EXPECT_EQ(openPopup(), "ui.main.btn.popup-2");
}

TEST_F(JoinedPaths, ADenialKeepsThePopupAndALaterConsentClosesIt) {
  buildMain();
  for (const char* consent : {"deny", "later"}) {
    SCOPED_TRACE(consent);
    const std::string name = openPopup({{"consent", consent}});
    CWindowRenderer* popup = rendererOf(name);
    ASSERT_TRUE(popup);
    const int queue = closer()->getNextQueueId();
    ok(get<CView>(name)->runEvent("close-window"));
    const std::string shortName = name.substr(name.rfind('.') + 1);
    EXPECT_EQ(takePopupEvents(), (Events{shortName + " pre-close-window " + std::to_string(queue)}));
    settle();
    ASSERT_EQ(rendererOf(name), popup) << "the window stays";
    EXPECT_TRUE(popup->getIsWindowCreated());
    EXPECT_EQ(data().getPopupWindow(), popup);

    if (std::string(consent) == "deny") {
      EXPECT_EQ(closer()->getQueueCount(), 0) << "the denial cancels the queue";
      // The owner's second toggle closes it for good once it consents.
      ASSERT_FALSE(get<CView>(name)->setAttribute("consent", "", false));
      ok(toggle("ui.main.btn", {{"popup-tag", "test:popup"}}));
      EXPECT_EQ(takePopupEvents(), (Events{shortName + " pre-close-window " + std::to_string(queue + 1), "btn popup-closed"}));
    } else {
      ASSERT_EQ(closer()->getQueueCount(), 1) << "the queue waits for the answer";
      CEventParams answer;
      answer["queue-id"] = queue;
      answer["window"].assignOptimal(CString(name.c_str()));
      ok(closer()->runEvent("confirm-close-window", answer));
      EXPECT_EQ(takePopupEvents(), (Events{"btn popup-closed"}));
    }
    EXPECT_FALSE(popup->getIsWindowCreated());
    EXPECT_EQ(data().getPopupWindow(), nullptr);
    EXPECT_EQ(closer()->getQueueCount(), 0);
    settle();
    EXPECT_EQ(get<CObject>(name), nullptr);
  }
}

// --- input ------------------------------------------------------------------------------------------------

TEST_F(JoinedPaths, APressOpensAPopupThroughTheOpenerAndAPressOutsideItClosesIt) {
  buildPressToOpen();
  const std::size_t windows = CHeadlessWindow::getTopLevelWindows().size();

  click("ui.main.btn", true);
  CWindowRenderer* popup = data().getPopupWindow();
  ASSERT_TRUE(popup) << "the press's command opened the popup through the opener";
  EXPECT_EQ(str(popup->getFullName()), "ui.main.btn.popup-1.window-renderer");
  EXPECT_EQ(data().getPopupOwner(), get<CObject>("ui.main.btn"));
  EXPECT_TRUE(popup->getIsWindowCreated());
  EXPECT_EQ(CHeadlessWindow::getTopLevelWindows().size(), windows + 1);
  click("ui.main.btn", false);
  EXPECT_EQ(takePopupEvents(), (Events{"btn mouse-press", "btn popup-created test:popup ui.main.btn.popup-1.window-renderer 1"}))
      << "the release on the drop-down's own control is swallowed";

  click("ui.main.other", true);
  EXPECT_EQ(takePopupEvents(), (Events{"popup-1 pre-close-window 1", "btn popup-closed", "other mouse-press"}));
  EXPECT_FALSE(popup->getIsWindowCreated());
  EXPECT_EQ(data().getPopupWindow(), nullptr);
  click("ui.main.other", false);
  EXPECT_EQ(takePopupEvents(), (Events{"other mouse-release"}));
  settle();
  EXPECT_EQ(get<CObject>("ui.main.btn.popup-1"), nullptr);
  EXPECT_EQ(CHeadlessWindow::getTopLevelWindows().size(), windows);
}

TEST_F(JoinedPaths, AClosingPopupWithAClosePressInsideItGoesAfterThePress) {
  buildPressToOpen();
  click("ui.main.btn", true);
  click("ui.main.btn", false);
  ASSERT_TRUE(data().getPopupWindow());
  CView* popupRoot = get<CView>("ui.main.btn.popup-1");
  ASSERT_TRUE(popupRoot);
  // A close button: the popup's root view closes its window on its own press.
  ASSERT_FALSE(popupRoot->setAttribute("close-on-press", "true", false));
  auto* headless = dynamic_cast<CHeadlessWindow*>(popupRoot->getWindow()->getPlatformWindow());
  ASSERT_TRUE(headless);
  takePopupEvents();
  click("ui.main.btn.popup-1", true);
  EXPECT_EQ(takePopupEvents(), (Events{"popup-1 mouse-press", "popup-1 pre-close-window 1", "btn popup-closed"}));
  EXPECT_EQ(headless->getDeliveredInputs(), 1) << "the platform window outlived the press";
  settle();
  EXPECT_EQ(get<CObject>("ui.main.btn.popup-1"), nullptr);
}

// --- the interface's release --------------------------------------------------------------------------

TEST_F(JoinedPaths, ATimerGroupReleasedWithTheSharedDataIsForgottenBeforeTheOpenersTimerGoes) {
  buildMain();
  openPopup();
  // A replacement waits for the popup to go: the opener makes its interval timer, whose update
  // timer joins a group of the shared data.
  ok(toggle("ui.main.btn", {{"popup-tag", "test:popup"}, {"is-popup-toggle-always-create", "1"}}));
  auto* openerTimer = get<CUpdateTimer>("ui.window-shared-data.window-opener.update-timer.update-timer");
  ASSERT_TRUE(openerTimer);
  CUpdateTimerGroup* group = data().getUpdateTimerGroup(openerTimer->getIntervalMs());
  ASSERT_TRUE(group);
  const int groups = data().getUpdateTimerGroupCount();

  // The shared data's tree releases its youngest children, the groups, before the opener.
  group->release();
  EXPECT_EQ(data().getUpdateTimerGroupCount(), groups - 1);
  EXPECT_EQ(data().getUpdateTimerGroup(openerTimer->getIntervalMs()), nullptr);
  get<CObject>("ui.window-shared-data.window-opener.update-timer")->release();  // finds no group to leave
  EXPECT_EQ(data().getUpdateTimerGroupCount(), groups - 1);
}

// --- the host ending the editor -----------------------------------------------------------------------

TEST_F(JoinedPaths, TheHostEndingTheEditorsWindowClosesTheWindowWithItsPopup) {
  int host = 0;
  ASSERT_FALSE(root->setAttribute("ParentWindow", static_cast<void*>(&host), false));
  markup::Node window = windowNode("main", 0, 0, 400, 300, {}, {popupViewNode("btn", 10, 20, 100, 30)},
                                   {{"is-main-window", "true"}});
  window.tag = "test:popup-view";
  buildPopups({std::move(window)});
  CWindowRenderer* main = rendererOf("ui.main");
  ASSERT_TRUE(main->getIsEmbedded());
  openPopup();
  auto* headless = dynamic_cast<CHeadlessWindow*>(main->getPlatformWindow());
  ASSERT_TRUE(headless);

  headless->injectParentDestroyed();
  EXPECT_EQ(takePopupEvents(), (Events{"popup-1 pre-close-window 1", "main pre-close-window 1"}));
  EXPECT_FALSE(main->getIsWindowCreated());
  EXPECT_EQ(main->getContentView(), nullptr);
  EXPECT_EQ(headless->getDeliveredInputs(), 1) << "the platform window outlived its own event";
  EXPECT_EQ(closer()->getQueueCount(), 0);
  settle();
  EXPECT_EQ(get<CObject>("ui.main"), nullptr) << "the window and its popup are released";
  EXPECT_EQ(data().getPopupWindow(), nullptr);
}

}  // namespace
}  // namespace qen::test
