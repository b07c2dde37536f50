// The window-drag frame and the error window: a drag on a window's root view moves the window
// by the pointer's accumulated motion (one move per pointer move), a window dragged off the
// screen is pulled back at the release, a window that is not draggable only runs its press and
// release commands, and the error window puts its message on the clipboard. The module's
// creators of these window controls.
#include <string>
#include <vector>

#include "Core/CApplication.h"
#include "Core/CClipboard.h"
#include "PopupTestSupport.h"
#include "UI/Controls/CLastCheckDate.h"
#include "UI/Controls/CPluginInfoList.h"
#include "UI/Controls/CWinDrag.h"
#include "UI/Controls/CWinErrorMessage.h"
#include "WindowInputTestSupport.h"

namespace qen::test {
namespace {

/// A renderer that counts the moves of its origin ("x" and "y" run with their handler).
class CMoveCountingWindow : public CWindowRenderer {
 public:
  static CObject* create() { return new CMoveCountingWindow; }
  CErrorCode attrOrigin(CAttribute& attribute) override {
    ++Moves;
    return CWindowRenderer::attrOrigin(attribute);
  }
  static inline int Moves = 0;
};

/// A window whose root view is a window-drag frame, with the recorder "ui.rec" pinged by its
/// press, move and release commands.
markup::Node dragWindow(int x, int y, int width, int height, bool draggable) {
  std::vector<markup::Node> commands;
  for (const char* event : {"mouse-press", "mouse-move", "mouse-release"})
    commands.push_back(command(std::string("on-") + event, event,
                               {{"run-event", "ping-params"}, {"run-event-target", "ui.rec-" + std::string(event)}}));
  markup::Node window = windowNode("main", x, y, width, height,
                                   {{"is-window-draggable", draggable ? "true" : "false"}, {"window-alignment", "bottom"}},
                                   std::move(commands));
  window.tag = "ui:window-drag";
  return window;
}

class WinDrag : public WindowInputFixture {
 protected:
  void SetUp() override {
    WindowInputFixture::SetUp();
    CMoveCountingWindow::Moves = 0;
    addCreator("ui:window-drag", &CWinDrag::create, &CView::registerHandlers);
    addCreator("ui:window-renderer", &CMoveCountingWindow::create, &CWindowRenderer::registerHandlers);
  }
  void buildDrag(int x, int y, int width, int height, bool draggable) {
    buildWindows({node("test:recorder", "rec-mouse-press"), node("test:recorder", "rec-mouse-move"),
                  node("test:recorder", "rec-mouse-release"), dragWindow(x, y, width, height, draggable)});
    CMoveCountingWindow::Moves = 0;
  }
  CWinDrag* frame() const { return get<CWinDrag>("ui.main"); }
  std::vector<int> place() const {
    auto* platform = dynamic_cast<CHeadlessWindow*>(mainWindow()->getPlatformWindow());
    if (!platform) return {};
    return {platform->getX(), platform->getY()};
  }
  std::vector<int> origin() const {
    return {int(mainWindow()->getDoubleAttribute("x")), int(mainWindow()->getDoubleAttribute("y"))};
  }
  std::size_t pings(const char* event) const {
    return get<CRecorder>(std::string("ui.rec-") + event)->calls.size();
  }
  void ok(CErrorCode err) { EXPECT_FALSE(err) << lines(err); }
};

TEST_F(WinDrag, ADragMovesTheWindowByTheAccumulatedMotionOncePerMove) {
  buildDrag(100, 100, 200, 100, true);
  ASSERT_TRUE(frame());
  EXPECT_EQ(place(), (std::vector<int>{100, 100}));
  ok(press(150, 150));
  EXPECT_TRUE(frame()->getIsDragging());
  struct Step {
    int x, y;
    std::vector<int> origin;
  } steps[] = {{160, 155, {110, 105}}, {190, 190, {140, 140}}, {185, 200, {135, 150}}};
  int moves = 0;
  for (const Step& s : steps) {
    ok(move(s.x, s.y));
    EXPECT_EQ(origin(), s.origin) << s.x << "," << s.y;
    EXPECT_EQ(place(), s.origin) << s.x << "," << s.y;
    EXPECT_EQ(CMoveCountingWindow::Moves, ++moves) << "the window moves once, with both coordinates";
  }
  EXPECT_EQ(pings("mouse-move"), 3u);
  ok(release(185, 200));
  EXPECT_FALSE(frame()->getIsDragging());
  EXPECT_EQ(place(), (std::vector<int>{135, 150})) << "on the screen: the release leaves it";
  ok(move(200, 200));
  EXPECT_EQ(place(), (std::vector<int>{135, 150})) << "no drag after the release";
  EXPECT_EQ(pings("mouse-move"), 3u);
}

// Only a drag that ends away from its press counts as the user moving the window (its place is
// then worth storing). A click without motion leaves the window where it stands, also when the
// window manager placed it elsewhere between the press and the release.
TEST_F(WinDrag, OnlyADragThatEndsAwayFromItsPressMovesTheWindowForTheUser) {
  struct Case {
    const char* what;
    std::vector<std::vector<int>> moves;
    bool isPlacedBetween;
    std::vector<int> place;
    bool isMovedByUser;
  } cases[] = {{"a click", {}, false, {100, 100}, false},
               {"a click while the window manager places the window", {}, true, {120, 130}, false},
               {"a drag back to its press", {{170, 160}, {150, 150}}, false, {100, 100}, false},
               {"a drag", {{170, 160}}, false, {120, 110}, true}};
  for (const Case& c : cases) {
    buildDrag(100, 100, 200, 100, true);
    ok(press(150, 150));
    if (c.isPlacedBetween) {
      // Still under the resting pointer.
      ok(mainWindow()->setAttribute("x", 120, false));
      ok(mainWindow()->setAttribute("y", 130, true));
    }
    int last[2] = {150, 150};
    for (const std::vector<int>& at : c.moves) {
      ok(move(at[0], at[1]));
      last[0] = at[0];
      last[1] = at[1];
    }
    ok(release(last[0], last[1]));
    EXPECT_EQ(place(), c.place) << c.what;
    EXPECT_EQ(mainWindow()->getIsMovedByUser(), c.isMovedByUser) << c.what;
  }
}

TEST_F(WinDrag, AWindowDraggedOffTheScreenIsPulledBackAtTheRelease) {
  buildDrag(1600, 900, 200, 100, true);
  ok(press(1650, 950));
  ok(move(1740, 990));
  ok(move(1840, 1035));
  EXPECT_EQ(place(), (std::vector<int>{1790, 985})) << "the drag follows the pointer off the screen";
  ok(release(1840, 1035));
  EXPECT_EQ(place(), (std::vector<int>{1720, 980})) << "held inside the 1920 x 1080 screen";
  EXPECT_EQ(origin(), (std::vector<int>{1720, 980}));
}

TEST_F(WinDrag, AWindowThatIsNotDraggableOnlyRunsItsPressAndReleaseCommands) {
  buildDrag(100, 100, 200, 100, false);
  EXPECT_FALSE(frame()->getIsWindowDraggableCopy());
  ok(press(150, 150));
  ok(move(180, 190));
  ok(release(180, 190));
  EXPECT_EQ(place(), (std::vector<int>{100, 100}));
  EXPECT_EQ(CMoveCountingWindow::Moves, 0);
  EXPECT_FALSE(frame()->getIsDragging());
  EXPECT_EQ(pings("mouse-press"), 1u);
  EXPECT_EQ(pings("mouse-move"), 0u) << "no move commands without a drag";
  EXPECT_EQ(pings("mouse-release"), 1u);
}

TEST_F(WinDrag, ADragWhoseWindowCannotBeFoundDoesNothing) {
  buildDrag(100, 100, 200, 100, true);
  // Events raised on the frame itself: the window's own dispatch needs the root's "window".
  ASSERT_FALSE(frame()->setAttribute("window", "ui.nowhere", false));
  log.clear();
  CEventParams params;
  ok(frame()->runEvent("mouse-press", params));
  EXPECT_FALSE(frame()->getIsDragging());
  ok(frame()->runEvent("mouse-move", params));
  ok(frame()->runEvent("mouse-release", params));
  EXPECT_EQ(CMoveCountingWindow::Moves, 0);
  EXPECT_EQ(pings("mouse-press"), 1u);
  EXPECT_EQ(pings("mouse-release"), 1u);
  bool reported = false;
  for (const std::string& line : logged()) reported = reported || line.find("Target object not found") != std::string::npos;
  EXPECT_TRUE(reported) << "the window reference is required";
}

TEST(WindowControlCreators, TheModuleCreatesEachTagOnceWithItsClass) {
  struct Case {
    const char* tag;
    bool (*is)(CObject*);
  } cases[] = {{"ui:window-drag", [](CObject* o) { return typeid(*o) == typeid(CWinDrag); }},
               {"ui:win-error-message", [](CObject* o) { return dynamic_cast<CWinErrorMessage*>(o) != nullptr; }},
               {"ui:last-check-date", [](CObject* o) { return dynamic_cast<CLastCheckDate*>(o) != nullptr; }},
               {"ui:plugin-infolist", [](CObject* o) { return dynamic_cast<CPluginInfoList*>(o) != nullptr; }},
               {"ui:progress-bar", [](CObject*) { return true; }}};
  for (const Case& c : cases) {
    int made = 0;
    for (const auto* row = CApplication::Creators; row->create; ++row)
      if (std::string(row->tag) == c.tag) {
        CObject* object = row->create();
        made += c.is(object) ? 1 : 0;
        delete object;
      }
    EXPECT_EQ(made, std::string(c.tag) == "ui:progress-bar" ? 0 : 1) << c.tag << ": the progress window has no row";
  }
}

// --- the error window ---------------------------------------------------------------------------------------

class ErrorWindow : public PopupFixture {
 protected:
  void SetUp() override {
    PopupFixture::SetUp();
    addCreator("ui:win-error-message", &CWinErrorMessage::create, &CWinErrorMessage::registerHandlers);
    CClipboard::setText(CString("before"));
  }
  /// The error window template with the mark-up's defaults, its root view an error window.
  static markup::Node errorTemplate(Attributes defaults) {
    markup::Node window = windowNode("error", 0, 0, 160, 80, with({{"is-window-draggable", "true"}, {"window-alignment", "center"}}, defaults));
    window.tag = "ui:win-error-message";
    return templateOf("ui:win-error-message", std::move(window));
  }
  void buildWith(Attributes defaults) {
    std::vector<markup::Node> templates = {errorTemplate(std::move(defaults))};
    std::vector<markup::Node> nodes = popupTemplates();
    // The test's own error window replaces the popup tests' one.
    for (markup::Node& n : nodes)
      if (n.name == "ui:win-error-message") n = templates[0];
    nodes.push_back(popupWindowNode("main", 50, 60, 400, 300, {}, {popupViewNode("btn", 10, 20, 100, 30)}));
    buildWindows(std::move(nodes));
  }
  static std::string clipboard() {
    CString text;
    CClipboard::getText(text);
    return str(text);
  }
};

TEST_F(ErrorWindow, CopyToClipboardPutsTheShownMessageThere) {
  buildWith({{"title", "Error occured"}, {"title-message", "..."}, {"title-close", "Close"}, {"is-copy-to-clipboard-hidden", "false"}});
  popupView("ui.main.btn")->showError(CString("Disk full\nsecond line"), CString(), true);
  auto* window = get<CWinErrorMessage>("ui.main.btn.popup-1");
  ASSERT_TRUE(window);
  EXPECT_EQ(str(window->getStringAttribute("title")), "Error occured");
  ASSERT_FALSE(window->runEvent("copy-to-clipboard"));
  EXPECT_EQ(clipboard(), "Disk full\nsecond line");
}

TEST_F(ErrorWindow, WithoutAMessageTheClipboardGetsTheEmptyText) {
  buildWith({});
  CObject* made = nullptr;
  ASSERT_FALSE(get<CView>("ui.main.btn")->createChild(made, CString("ui:win-error-message"), CString("bare"), true, nullptr));
  auto* bare = dynamic_cast<CWinErrorMessage*>(made);
  ASSERT_TRUE(bare);
  ASSERT_TRUE(bare->getAttributes().find("title-message") == bare->getAttributes().end());
  ASSERT_FALSE(bare->runEvent("copy-to-clipboard"));
  EXPECT_EQ(clipboard(), "");
}

}  // namespace
}  // namespace qen::test
