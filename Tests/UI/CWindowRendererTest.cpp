// The window renderer: its creators rows, building (drawing threads, root view, registration,
// origin, timers, popups), the platform window it makes and destroys, its init failures,
// release, the paint that its window's redisplay requests bring, and the queries it answers.
#include "UI/CWindowRenderer.h"

#include <memory>
#include <string>
#include <vector>

#include "Core/CApplication.h"
#include "Core/CThreadList.h"
#include "UI/CURLOpener.h"
#include "UI/CWindowCloser.h"
#include "UI/CWindowOpener.h"
#include "UI/CWindowRendererThread.h"
#include "WindowTestSupport.h"

namespace qen::test {
namespace {

// Looks up each tag in CApplication::Creators, makes an object with that row's create, and checks
// the object's class.
TEST(WindowCreators, TheModuleCreatesTheWindowObjectsByTheirTags) {
  struct Row {
    const char* tag;
    bool (*isOfClass)(CObject*);
  };
  const Row rows[] = {
      {"ui:interval-timer", [](CObject* o) { return dynamic_cast<CIntervalTimer*>(o) != nullptr; }},
      {"ui:update-timer", [](CObject* o) { return dynamic_cast<CUpdateTimer*>(o) != nullptr; }},
      {"ui:update-timer-group", [](CObject* o) { return dynamic_cast<CUpdateTimerGroup*>(o) != nullptr; }},
      {"ui:url-opener", [](CObject* o) { return dynamic_cast<CURLOpener*>(o) != nullptr; }},
      {"ui:window-closer", [](CObject* o) { return dynamic_cast<CWindowCloser*>(o) != nullptr; }},
      {"ui:window-opener", [](CObject* o) { return dynamic_cast<CWindowOpener*>(o) != nullptr; }},
      {"ui:window-renderer", [](CObject* o) { return dynamic_cast<CWindowRenderer*>(o) != nullptr; }},
      {"ui:window-shared-data", [](CObject* o) { return dynamic_cast<CWindowSharedData*>(o) != nullptr; }},
  };
  for (const Row& row : rows) {
    const CApplication::CCreatorRow* found = nullptr;
    // The table ends at the first row whose create is null; if a tag appeared twice, the last row
    // would win.
    for (const auto* r = CApplication::Creators; r->create; ++r)
      if (std::string(r->tag) == row.tag) found = r;
    ASSERT_TRUE(found) << row.tag;
    CObject* object = found->create();
    EXPECT_TRUE(row.isOfClass(object)) << row.tag;
    // The test owns what create returned and deletes it right away.
    delete object;
  }
}

/// A platform window of the tests: records its frame and counts the windows alive; the
/// factory refuses windows while Refuse is set.
class CCountedWindow final : public CPlatformWindow {
 public:
  // Alive rises in the constructor and falls in the destructor, so it counts the platform windows
  // that exist right now.
  CCountedWindow(CPlatformWindowClient& client, void* parent, int x, int y, int width, int height)
      : CPlatformWindow(client, parent), x(x), y(y), width(width), height(height) {
    ++Alive;
  }
  ~CCountedWindow() override { --Alive; }
  // Made counts every request, refused ones included; with Refuse set the factory returns null.
  static std::unique_ptr<CPlatformWindow> create(CPlatformWindowClient& client, void* parent, int x, int y, int width,
                                                 int height) {
    ++Made;
    if (Refuse) return nullptr;
    return std::make_unique<CCountedWindow>(client, parent, x, y, width, height);
  }
  // Records the new frame and counts calls in frames, so tests can see when a renderer hands
  // bounds over.
  bool setFrame(int newX, int newY, int newWidth, int newHeight) override {
    x = newX, y = newY, width = newWidth, height = newHeight;
    ++frames;
    return true;
  }
  int getX() const noexcept override { return x; }
  int getY() const noexcept override { return y; }
  int getWidth() const noexcept override { return width; }
  int getHeight() const noexcept override { return height; }
  void raise() override {}
  void setStaysOnTop() override { staysOnTop = true; }
  void invalidate(double, double, double, double) override {}
  CViewSurface* getSurface() noexcept override { return nullptr; }

  static inline int Alive = 0;
  static inline int Made = 0;
  static inline bool Refuse = false;
  int x, y, width, height;
  int frames = 0;
  bool staysOnTop = false;
};

/// A renderer that records the paints it is asked for.
class CPaintedWindow : public CWindowRenderer {
 public:
  static CObject* create() { return new CPaintedWindow; }
  // Stores x, y, width and height in that order; a missing parameter shows up as -1.
  CErrorCode onPaint(CEventParams& params) override {
    paints.push_back({params["x"].getDouble(-1), params["y"].getDouble(-1), params["width"].getDouble(-1),
                      params["height"].getDouble(-1)});
    return {};
  }
  std::vector<std::vector<double>> paints;
};

class WindowRenderers : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    // The counters are static and outlive a test, so every test starts them from zero.
    CCountedWindow::Alive = CCountedWindow::Made = 0;
    CCountedWindow::Refuse = false;
  }
  void TearDown() override {
    WindowFixture::TearDown();
    // Removes the factory countWindows installs, so later tests do not get CCountedWindow.
    CPlatformWindow::setFactory(nullptr);
  }
  // Must come before the windows are built, or their platform windows come from another factory.
  void countWindows() { CPlatformWindow::setFactory(&CCountedWindow::create); }
  CCountedWindow* counted(CWindowRenderer* renderer) const {
    return dynamic_cast<CCountedWindow*>(renderer->getPlatformWindow());
  }
  static int runningWorkers() {
    // Counts, under the thread-list lock, the threads named "worker-thread", which is the name
    // each drawing thread carries.
    CSyncKeeper lock(*CThreadList::ThreadNamesSync);
    int count = 0;
    for (auto it = CThreadList::ThreadNames->begin(); it != CThreadList::ThreadNames->end(); ++it)
      if (it.value() == "worker-thread") ++count;
    return count;
  }
};

TEST_F(WindowRenderers, BuildingLinksTheRootViewRegistersAndMakesAnOwnWindowAtTheOrigin) {
  buildWindows({windowNode("main", 30, 40, 200, 100, {{"unique-name", "Main"}})});
  CWindowRenderer* r = rendererOf("ui.main");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->getRootView(), view("ui.main"));
  // The root view names its renderer by full path in its "window" attribute.
  EXPECT_EQ(str(view("ui.main")->getStringAttribute("window")), "ui.main.window-renderer");
  EXPECT_EQ(r->getSectorMap(), view("ui.main")->getSectorMap());
  EXPECT_EQ(str(r->getUniqueName()), "Main");
  EXPECT_EQ(sharedData()->getRegisteredWindows().getItemCount(), 1);
  EXPECT_EQ(sharedData()->findWindow("Main"), r);
  EXPECT_EQ(r->getSharedData(), sharedData());
  EXPECT_EQ(r->getIntAttribute("x"), 30);
  EXPECT_EQ(r->getIntAttribute("y"), 40);
  // Building runs content-ready, which both makes the window and renders the first frame.
  EXPECT_EQ(r->getFrameCounter(), 1) << "content-ready renders the first frame";
  EXPECT_FALSE(r->getIsMainWindow());
  EXPECT_EQ(sharedData()->getMainAppWindow(), nullptr);

  ASSERT_TRUE(r->getIsWindowCreated()) << "content-ready made the window";
  auto* platform = dynamic_cast<CHeadlessWindow*>(r->getPlatformWindow());
  ASSERT_TRUE(platform);
  EXPECT_EQ(platform->getParent(), nullptr);
  EXPECT_FALSE(r->getIsEmbedded());
  EXPECT_EQ(platform->getX(), 30);
  EXPECT_EQ(platform->getY(), 40);
  EXPECT_EQ(platform->getWidth(), 200);
  EXPECT_EQ(platform->getHeight(), 100);
  EXPECT_FALSE(platform->getStaysOnTop());
  // A 200 x 100 root view gives a sector map of 2 columns and 1 row.
  EXPECT_EQ(r->getSectorMap()->getColumns(), 2);
  EXPECT_EQ(r->getSectorMap()->getRows(), 1);
  const CPoint origin = r->getWindowActualOrigin();
  EXPECT_EQ(origin.x, 30);
  EXPECT_EQ(origin.y, 40);
  double width = 0, height = 0;
  r->getWindowSize(width, height);
  EXPECT_EQ(width, 200);
  EXPECT_EQ(height, 100);
}

TEST_F(WindowRenderers, OpeningAWindowIsLogged) {
  ASSERT_FALSE(loadWindows({windowNode("main", 0, 0, 100, 100)}));
  bool found = false;
  for (const std::string& line : logged())
    found = found || (line.rfind("Open window on: ", 0) == 0 && line.find(" s // ui.main.window-renderer") != std::string::npos);
  EXPECT_TRUE(found);
}

TEST_F(WindowRenderers, TheRendersTimersAreItsChildrenAndOnlyPopupsHaveADeactivateTimer) {
  buildWindows({windowNode("main", 0, 0, 100, 100)});
  CWindowRenderer* r = rendererOf("ui.main");
  EXPECT_EQ(r->getRenderTimer(), get<CUpdateTimer>("ui.main.window-renderer.render-timer"));
  // The render timer is the renderer's child "render-timer", with a 17 ms interval and order 1000.
  EXPECT_EQ(r->getRenderTimer()->getIntervalMs(), 17) << "the renderer's fps through {*/^ fps}";
  EXPECT_EQ(r->getRenderTimer()->getOrder(), 1000);
  EXPECT_EQ(r->getAutoClickTimer(), nullptr);
  EXPECT_EQ(r->getDeactivateTimer(), nullptr);
  // A window that is neither popup nor helper has no popup-position timer.
  EXPECT_EQ(r->findObject(".popup-position-timer"), nullptr);
}

TEST_F(WindowRenderers, OnlyAPositiveAutoClickTimeoutGivesAnAutoClickTimer) {
  // Timeouts of -1 and 0 give no auto-click timer; only 0.5 gives the child "auto-click-timer".
  buildWindows({windowNode("a", 0, 0, 100, 100, {{"auto-click-timeout", "-1"}}),
                windowNode("b", 0, 0, 100, 100, {{"auto-click-timeout", "0"}}),
                windowNode("c", 0, 0, 100, 100, {{"auto-click-timeout", "0.5"}})});
  EXPECT_EQ(rendererOf("ui.a")->getAutoClickTimer(), nullptr);
  EXPECT_EQ(rendererOf("ui.b")->getAutoClickTimer(), nullptr);
  EXPECT_EQ(rendererOf("ui.c")->getAutoClickTimer(), get<CUpdateTimer>("ui.c.window-renderer.auto-click-timer"));
}

TEST_F(WindowRenderers, NumThreadsStartsThatManyDrawingThreadsAndReleaseFinishesThem) {
  const int before = runningWorkers();
  // num-threads 0 and -2 both give no drawing threads; 2 gives two.
  buildWindows({windowNode("a", 0, 0, 100, 100, {}, {}, {{"num-threads", "0"}}),
                windowNode("b", 0, 0, 100, 100, {}, {}, {{"num-threads", "-2"}}),
                windowNode("c", 0, 0, 100, 100, {}, {}, {{"num-threads", "2"}})});
  EXPECT_EQ(rendererOf("ui.a")->getWorkers().getWorkerCount(), 0);
  EXPECT_EQ(rendererOf("ui.b")->getWorkers().getWorkerCount(), 0);
  const CWorkerThreadPool& workers = rendererOf("ui.c")->getWorkers();
  ASSERT_EQ(workers.getWorkerCount(), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(workers.getWorker(i)->isRunning());
    EXPECT_EQ(str(workers.getWorker(i)->getName()), "worker-thread");
    // Each drawing thread keeps the renderer that started it.
    EXPECT_EQ(dynamic_cast<CWindowRendererThread*>(workers.getWorker(i))->getRenderer(), rendererOf("ui.c"));
  }
  EXPECT_EQ(runningWorkers(), before + 2);
  // Releasing the window finishes its threads before release returns, so the count is back where
  // it began.
  get<CView>("ui.c")->release();
  EXPECT_EQ(runningWorkers(), before);
}

TEST_F(WindowRenderers, AWorkersJobEndsWhenNoSectorIsLeft) {
  buildWindows({windowNode("main", 0, 0, 100, 100, {}, {}, {{"num-threads", "1"}})});
  CWorkerThreadPool& workers = const_cast<CWorkerThreadPool&>(rendererOf("ui.main")->getWorkers());
  // With no sectors queued, the started worker finishes and waitAll reports no error.
  workers.startAll();
  CErrorCode err = workers.waitAll();
  EXPECT_FALSE(err) << lines(err);
  bool more = true;
  // renderNextSector returns no error and sets more to false when no sector is left.
  EXPECT_FALSE(rendererOf("ui.main")->renderNextSector(more));
  EXPECT_FALSE(more);
}

TEST_F(WindowRenderers, APopupHasADeactivateAndAPopupPositionTimerAndRecordsItsOwner) {
  buildWindows({windowNode("main", 0, 0, 100, 100),
                windowNode("popup", 0, 0, 50, 50, {{"is-popup-window", "true"}, {"opener", "ui.main"}})});
  CWindowRenderer* popup = rendererOf("ui.popup");
  EXPECT_TRUE(popup->getIsPopupWindow());
  // A popup gets a deactivate timer and a popup-position timer, each a child of its renderer.
  EXPECT_EQ(popup->getDeactivateTimer(), get<CUpdateTimer>("ui.popup.window-renderer.deactivate-timer"));
  auto* position = get<CUpdateTimer>("ui.popup.window-renderer.popup-position-timer");
  ASSERT_TRUE(position);
  EXPECT_EQ(position->getIntervalMs(), 17);
  // Building the popup records it, its root view and the view named by "opener" in the shared
  // data.
  EXPECT_EQ(sharedData()->getPopupWindow(), popup);
  EXPECT_EQ(sharedData()->getPopupView(), view("ui.popup"));
  EXPECT_EQ(sharedData()->getPopupOwner(), view("ui.main"));
  EXPECT_EQ(rendererOf("ui.main")->findObject(".popup-position-timer"), nullptr);
}

TEST_F(WindowRenderers, AHelperWindowHasAPopupPositionTimerButNoDeactivateTimer) {
  // A helper window follows its owner's position like a popup, but is not recorded as the popup
  // and has no deactivate timer.
  buildWindows({windowNode("helper", 0, 0, 50, 50, {{"is-helper-window", "true"}})});
  CWindowRenderer* helper = rendererOf("ui.helper");
  EXPECT_TRUE(helper->getIsHelperWindow());
  EXPECT_EQ(helper->getDeactivateTimer(), nullptr);
  EXPECT_TRUE(get<CUpdateTimer>("ui.helper.window-renderer.popup-position-timer"));
  EXPECT_EQ(sharedData()->getPopupWindow(), nullptr);
}

TEST_F(WindowRenderers, TheMainWindowUnderAParentHandleIsAChildOfItAndOthersAreOwnWindows) {
  int host = 0;
  // The host handle is the address of a local int; it is only handed on and compared by address.
  ASSERT_FALSE(root->setAttribute("ParentWindow", static_cast<void*>(&host), false));
  buildWindows({windowNode("main", 30, 40, 200, 100, {}, {}, {{"is-main-window", "true"}}),
                windowNode("other", 5, 6, 50, 50, {{"is-modal-window", "true"}})});
  CWindowRenderer* main = rendererOf("ui.main");
  EXPECT_TRUE(main->getIsMainWindow());
  EXPECT_EQ(sharedData()->getMainAppWindow(), main);
  EXPECT_TRUE(main->getIsEmbedded());
  EXPECT_EQ(main->getHostWindow(), &host);
  ASSERT_TRUE(main->getPlatformWindow());
  EXPECT_EQ(main->getPlatformWindow()->getParent(), &host);
  // The embedded main window ignores its x of 30 and sits at the host's top-left corner, with the
  // root view's width.
  EXPECT_EQ(main->getPlatformWindow()->getX(), 0) << "at the top-left corner of the host's window";
  EXPECT_EQ(main->getPlatformWindow()->getWidth(), 200);
  auto* other = dynamic_cast<CHeadlessWindow*>(rendererOf("ui.other")->getPlatformWindow());
  ASSERT_TRUE(other);
  EXPECT_EQ(other->getParent(), nullptr);
  EXPECT_FALSE(rendererOf("ui.other")->getIsEmbedded());
  // The modal window is not embedded, even with the host handle set, and is made to stay on top.
  EXPECT_TRUE(other->getStaysOnTop()) << "a modal window";
}

TEST_F(WindowRenderers, AMainWindowWithoutParentHandleIsAnOwnWindow) {
  buildWindows({windowNode("main", 0, 0, 100, 100, {}, {}, {{"is-main-window", "true"}})});
  EXPECT_FALSE(rendererOf("ui.main")->getIsEmbedded());
  EXPECT_EQ(rendererOf("ui.main")->getPlatformWindow()->getParent(), nullptr);
}

TEST_F(WindowRenderers, ARootViewBelowOnePixelMakesNoWindowAndNoError) {
  // A width of 0.4 is below one pixel, so no platform window is made.
  buildWindows({windowNode("thin", 0, 0, 100, 100, {{"width", "0.4"}})});
  CWindowRenderer* r = rendererOf("ui.thin");
  double width = 0, height = 0;
  r->getWindowSize(width, height);
  EXPECT_LT(width, 1);
  EXPECT_EQ(height, 100);
  EXPECT_FALSE(r->getIsWindowCreated());
  EXPECT_EQ(r->getPlatformWindow(), nullptr);
  // createWindow still returns no error and makes nothing.
  CErrorCode err = r->createWindow();
  EXPECT_FALSE(err) << lines(err);
  EXPECT_FALSE(r->getIsWindowCreated());
}

TEST_F(WindowRenderers, ASecondCreateWindowMakesNoSecondWindowAndBringsTheFrameUpToDate) {
  countWindows();
  buildWindows({windowNode("main", 10, 20, 100, 100)});
  CWindowRenderer* r = rendererOf("ui.main");
  CCountedWindow* made = counted(r);
  ASSERT_TRUE(made);
  // Changes x after the window exists; a second createWindow must not make a new window.
  ASSERT_FALSE(r->setAttribute("x", 70.0, true));
  const int frames = made->frames;
  CErrorCode err = r->createWindow();
  EXPECT_FALSE(err) << lines(err);
  EXPECT_EQ(counted(r), made);
  EXPECT_EQ(CCountedWindow::Made, 1);
  // The new x is only marked pending; render passes it to the existing window as one more
  // setFrame.
  EXPECT_TRUE(r->getIsBoundsUpdatePending()) << "handed over by the next frame";
  ASSERT_FALSE(r->render());
  EXPECT_EQ(made->frames, frames + 1);
  // x took the new value 70 and y kept 20.
  EXPECT_EQ(made->x, 70);
  EXPECT_EQ(made->y, 20);
}

TEST_F(WindowRenderers, DestroyWindowTakesTheWindowAwayOnceAndForgetsTheTimersWhenAsked) {
  countWindows();
  buildWindows({windowNode("main", 0, 0, 100, 100, {{"auto-click-timeout", "1"}})});
  CWindowRenderer* r = rendererOf("ui.main");
  EXPECT_EQ(CCountedWindow::Alive, 1);
  // Destroying with false removes the platform window but keeps the renderer's timers.
  EXPECT_FALSE(r->destroyWindow(false));
  EXPECT_EQ(CCountedWindow::Alive, 0);
  EXPECT_FALSE(r->getIsWindowCreated());
  EXPECT_EQ(r->getPlatformWindow(), nullptr);
  EXPECT_TRUE(r->getRenderTimer()) << "kept without unlistenTimers";
  // With no window left, even true does nothing, and the render timer stays.
  EXPECT_FALSE(r->destroyWindow(true)) << "nothing left to destroy";
  EXPECT_TRUE(r->getRenderTimer());

  ASSERT_FALSE(r->createWindow());
  EXPECT_EQ(CCountedWindow::Alive, 1);
  // With a window present, true also drops the render and auto-click timers.
  EXPECT_FALSE(r->destroyWindow(true));
  EXPECT_EQ(CCountedWindow::Alive, 0);
  EXPECT_EQ(r->getRenderTimer(), nullptr);
  EXPECT_EQ(r->getAutoClickTimer(), nullptr);
}

TEST_F(WindowRenderers, DestroyWindowOnAWindowNeverCreatedDoesNothing) {
  buildWindows({windowNode("thin", 0, 0, 100, 100, {{"width", "0.4"}})});
  CWindowRenderer* r = rendererOf("ui.thin");
  // A window never made leaves destroyWindow nothing to do, timers included.
  EXPECT_FALSE(r->destroyWindow(true));
  EXPECT_TRUE(r->getRenderTimer());
}

TEST_F(WindowRenderers, ReleaseUnregistersAndDestroysTheWindow) {
  countWindows();
  buildWindows({windowNode("a", 0, 0, 100, 100, {}, {}, {{"is-main-window", "true"}}), windowNode("b", 0, 0, 100, 100)});
  EXPECT_EQ(CCountedWindow::Alive, 2);
  EXPECT_EQ(sharedData()->getMainAppWindow(), rendererOf("ui.a"));
  // Releasing the main window unregisters it, destroys its platform window and clears the
  // main-window entry, without logging.
  get<CView>("ui.a")->release();
  EXPECT_EQ(CCountedWindow::Alive, 1);
  ASSERT_EQ(sharedData()->getRegisteredWindows().getItemCount(), 1);
  EXPECT_EQ(str(sharedData()->getRegisteredWindows()[0]), "ui.b.window-renderer");
  EXPECT_EQ(sharedData()->getMainAppWindow(), nullptr);
  EXPECT_TRUE(logged().empty());
}

TEST_F(WindowRenderers, AWindowReleasedAfterTheSharedDataLogsNothing) {
  buildWindows({windowNode("main", 0, 0, 100, 100)});
  // Releasing the shared data first must not make the later release of the window log anything.
  sharedData()->release();
  get<CView>("ui.main")->release();
  EXPECT_TRUE(logged().empty());
}

TEST_F(WindowRenderers, AWindowThatCannotBeMadeFailsAndStaysUncreated) {
  countWindows();
  buildWindows({windowNode("main", 0, 0, 120, 80)});
  CWindowRenderer* r = rendererOf("ui.main");
  // Destroys the first window so the next createWindow has to ask the factory again.
  ASSERT_FALSE(r->destroyWindow(false));
  CCountedWindow::Refuse = true;
  CErrorCode err = r->createWindow();
  ASSERT_TRUE(err);
  const std::string text = lines(err);
  // The error gives the requested size and the source file that raised it.
  EXPECT_NE(text.find("Unable to create the window of size 120 x 80."), std::string::npos) << text;
  EXPECT_NE(text.find("Sources/UI/CWindowRenderer( "), std::string::npos) << text;
  EXPECT_FALSE(r->getIsWindowCreated());
  EXPECT_EQ(r->getPlatformWindow(), nullptr);
  EXPECT_FALSE(r->getIsEmbedded());

  // The failure leaves the renderer able to try again; the next createWindow succeeds.
  CCountedWindow::Refuse = false;
  err = r->createWindow();
  EXPECT_FALSE(err) << lines(err);
  EXPECT_TRUE(r->getIsWindowCreated());
}

TEST_F(WindowRenderers, AWindowThatCannotBeMadeFailsTheBuildingOfItsTree) {
  countWindows();
  CCountedWindow::Refuse = true;
  CErrorCode err = loadWindows({windowNode("main", 0, 0, 120, 80)});
  ASSERT_TRUE(err);
  EXPECT_NE(lines(err).find("Unable to create the window of size 120 x 80."), std::string::npos) << lines(err);
  // A window that cannot be made fails the whole load, and the tree built so far is released.
  EXPECT_EQ(get<CObject>("ui"), nullptr) << "the tree that failed was released";
  EXPECT_EQ(CCountedWindow::Made, 1);
  EXPECT_EQ(CCountedWindow::Alive, 0);
}

/// A popup window whose popup-position handler fails while Stuck is set.
class CStuckPopup : public CWindowRenderer {
 public:
  static CObject* create() { return new CStuckPopup; }
  CErrorCode onPopupPositionTimer() override {
    // Succeeds unless Stuck is set, then returns an error carrying the renderer's full name.
    if (!Stuck) return {};
    return QEN_ERR({}, getFullName(), "@qenstr_Test_onPopupPositionTimer_Failed The popup cannot follow.");
  }
  static inline bool Stuck = false;
};

TEST_F(WindowRenderers, APopupThatCannotFollowItsOpenerLeavesNothingOnScreen) {
  countWindows();
  CStuckPopup::Stuck = false;
  addCreator("test:stuck-popup", &CStuckPopup::create, &CWindowRenderer::registerHandlers);
  markup::Node popup = windowNode("popup", 0, 0, 50, 50, {{"is-popup-window", "true"}});
  popup.children[0].tag = "test:stuck-popup";
  buildWindows({std::move(popup)});
  CWindowRenderer* r = get<CWindowRenderer>("ui.popup.window-renderer");
  ASSERT_TRUE(r && r->getIsWindowCreated());
  // Destroys the first window so createWindow runs again with the handler failing.
  ASSERT_FALSE(r->destroyWindow(false));
  CStuckPopup::Stuck = true;
  // Stuck is cleared right after the call, so the failure cannot leak into the fixture's teardown.
  CErrorCode err = r->createWindow();
  CStuckPopup::Stuck = false;
  ASSERT_TRUE(err);
  EXPECT_NE(lines(err).find("The popup cannot follow."), std::string::npos) << lines(err);
  EXPECT_FALSE(r->getIsWindowCreated());
  // Two windows were made, but none is left: the second was taken away when its popup-position
  // handler failed.
  EXPECT_EQ(CCountedWindow::Made, 2);
  EXPECT_EQ(CCountedWindow::Alive, 0);
  // The first window's timer stays; the one made for the failed window, named with "#1", is
  // removed.
  EXPECT_TRUE(r->findObject(".popup-position-timer")) << "the first window's timer";
  EXPECT_EQ(r->findObject(".popup-position-timer#1"), nullptr) << "the failed window's timer is gone";
}

TEST_F(WindowRenderers, ARendererOutsideAViewFailsWithoutRootView) {
  // A renderer that is not under a view has no root view, so its load fails.
  CErrorCode err = loadWindows({renderer()});
  ASSERT_TRUE(err);
  EXPECT_NE(lines(err).find("Unable to find root view."), std::string::npos) << lines(err);
}

TEST_F(WindowRenderers, ARendererUnderAViewWithoutSectorMapFails) {
  buildWindows({});
  CObject* bare = nullptr;
  // Adds a bare view with no sector map, then a renderer under it, and runs the renderer's init by
  // hand.
  ASSERT_FALSE(get<CObject>("ui")->addChild(bare, "ui:view", "bare", false));
  CObject* r = nullptr;
  ASSERT_FALSE(bare->addChild(r, "ui:window-renderer", "window-renderer", false));
  CErrorCode err = r->init();
  ASSERT_TRUE(err);
  EXPECT_NE(lines(err).find("Unable to find sector map."), std::string::npos) << lines(err);
}

TEST_F(WindowRenderers, ARendererWithoutEventBridgeFails) {
  const std::vector<markup::Node> nodes = {
      node("core:object", "ui", {},
           {node("ui:window-shared-data", "window-shared-data"), timerTemplates()[0], timerTemplates()[1],
            windowNode("main", 0, 0, 100, 100)})};
  CErrorCode err = loadViews(*root, document, nodes);
  ASSERT_TRUE(err);
  EXPECT_NE(lines(err).find("Unable to locate a suitable event bridge."), std::string::npos) << lines(err);
}

TEST_F(WindowRenderers, RedisplayRequestsOfTheWindowRunPaintAtTheNextPump) {
  addCreator("test:painted", &CPaintedWindow::create, &CWindowRenderer::registerHandlers);
  markup::Node main = windowNode("main", 0, 0, 300, 200);
  main.children[0].tag = "test:painted";
  buildWindows({std::move(main)});
  auto* r = get<CPaintedWindow>("ui.main.window-renderer");
  ASSERT_TRUE(r && r->getPlatformWindow());
  loop.pump();  // the paint of the first frame
  r->paints.clear();
  // invalidate only queues a redisplay; nothing is painted until the loop pumps.
  r->getPlatformWindow()->invalidate(10, 20, 30, 40);
  EXPECT_TRUE(r->paints.empty());
  loop.pump();
  ASSERT_EQ(r->paints.size(), 1u);
  // The next pump brings one paint with the rectangle given to invalidate.
  EXPECT_EQ(r->paints[0], (std::vector<double>{10, 20, 30, 40}));
}

TEST_F(WindowRenderers, AWindowInsideAnotherWindowsViewHasItAsParentAndMainWindow) {
  buildWindows({windowNode("main", 0, 0, 200, 200, {}, {windowNode("inner", 0, 0, 50, 50, {}, {windowNode("deep", 0, 0, 20, 20)})})});
  CWindowRenderer* main = rendererOf("ui.main");
  CWindowRenderer* inner = rendererOf("ui.main.inner");
  CWindowRenderer* deep = rendererOf("ui.main.inner.deep");
  // Each nested window's parent is the window of the view around it, and the main window is the
  // outermost one, even for "main" itself.
  EXPECT_EQ(main->getParentWindow(), nullptr);
  EXPECT_EQ(inner->getParentWindow(), main);
  EXPECT_EQ(deep->getParentWindow(), inner);
  EXPECT_EQ(deep->getMainWindow(), main);
  EXPECT_EQ(main->getMainWindow(), main);
}

TEST_F(WindowRenderers, ViewsReadTheFrameTimeOfTheSharedWindowData) {
  buildWindows({windowNode("main", 0, 0, 100, 100, {}, {node("ui:view", "plain", overlayAt(0, 0, 10, 10))})});
  auto* plain = get<CView>("ui.main.plain");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->getWindowSharedData(), sharedData());
  // A view reads the shared data's frame time, which stays 0 until updateTime runs.
  EXPECT_EQ(plain->getTime(), 0.0);
  sharedData()->updateTime();
  // The driver moves on 0.25 s, and the next updateTime makes the views see it.
  driver->advance(0.25);
  sharedData()->updateTime();
  EXPECT_DOUBLE_EQ(plain->getTime(), 0.25);
}

TEST_F(WindowRenderers, AViewWithoutSharedWindowDataFails) {
  // The event bridge holds no "window-shared-data" child, so the root view's load fails and names
  // the object it looked for.
  const std::vector<markup::Node> nodes = {node("ui:ui-event-bridge", "ui", {}, {node("ui:view", "lone", {{"is-root-view", "true"}})})};
  CErrorCode err = loadViews(*root, document, nodes);
  ASSERT_TRUE(err);
  EXPECT_NE(lines(err).find("Unable to find object 'ui.window-shared-data'"), std::string::npos) << lines(err);
}

}  // namespace
}  // namespace qen::test
