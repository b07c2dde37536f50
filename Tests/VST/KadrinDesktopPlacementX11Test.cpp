// Where Kadrin's own windows open on small screens, at the interface scales a user picks: inside
// the screen (the work area a window manager gives), beside the editor where there is room, a
// window taller than the screen at its top edge with every part of it reachable by a drag, and
// a dialog that moves by a drag on its title text.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "Core/CAppData.h"
#include "KadrinDesktopSupport.h"

namespace qen::test {
namespace {

struct CScreenCase {
  int width;
  int height;
  double scale;
  bool hasWindowManager;
};

/// A screen size and interface scale, with openbox or without a window manager.
class KadrinPlacementOnX11 : public KadrinDesktopFixture, public ::testing::WithParamInterface<CScreenCase> {
 protected:
  bool hasWindowManager() const override { return GetParam().hasWindowManager; }
  std::pair<int, int> screenSize() const override { return {GetParam().width, GetParam().height}; }
  double interfaceScale() const override { return GetParam().scale; }

  /// The rectangle of a window of ours with the frame the window manager drew around it.
  CRectangle frameOf(CX11Window* window) {
    int left = 0, top = 0;
    window->getScreenPosition(left, top);
    CRectangle frame(left, top, window->getWidth(), window->getHeight());
    const std::vector<unsigned long> extents = items(window->getWindowId(), "_NET_FRAME_EXTENTS");
    if (extents.size() == 4) {
      frame.x -= double(extents[0]);
      frame.y -= double(extents[2]);
      frame.width += double(extents[0] + extents[1]);
      frame.height += double(extents[2] + extents[3]);
    }
    return frame;
  }
  /// The work area: the window manager's, else the screen.
  CRectangle workArea() {
    const std::vector<unsigned long> area = items(display->getRoot(), "_NET_WORKAREA");
    if (area.size() >= 4) return CRectangle(double(area[0]), double(area[1]), double(area[2]), double(area[3]));
    return CRectangle(0, 0, screenSize().first, screenSize().second);
  }
  std::string screenName() const {
    return std::to_string(GetParam().width) + "x" + std::to_string(GetParam().height) + "-" +
           std::to_string(int(GetParam().scale * 100 + 0.5));
  }
};

bool isInside(const CRectangle& inner, const CRectangle& outer) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.right() <= outer.right() && inner.bottom() <= outer.bottom();
}

bool areOverlapping(const CRectangle& a, const CRectangle& b) {
  return a.x < b.right() && b.x < a.right() && a.y < b.bottom() && b.y < a.bottom();
}

std::string describe(const CRectangle& r) {
  return std::to_string(int(r.x)) + "," + std::to_string(int(r.y)) + " " + std::to_string(int(r.width)) + "x" +
         std::to_string(int(r.height));
}

/// A frame that fits lies inside the work area; a larger one at its top (left) edge.
void expectOpensInside(const CRectangle& frame, const CRectangle& area, const std::string& at) {
  if (frame.width <= area.width && frame.height <= area.height) {
    EXPECT_TRUE(isInside(frame, area)) << at;
    return;
  }
  if (frame.width > area.width) {
    EXPECT_EQ(frame.x, area.x) << at;
  }
  if (frame.height > area.height) {
    EXPECT_EQ(frame.y, area.y) << at;
  }
}

TEST_P(KadrinPlacementOnX11, EveryOwnWindowOpensInsideTheWorkAreaBesideTheEditorWhereThereIsRoom) {
  const struct {
    bool inSettings;
    const char* button;
    const char* tag;
  } cases[] = {{false, "ui.main-window.title-bar.button-preset-manager", "ui:win-preset-manager"},
               {false, "ui.main-window.title-bar.button-whatsnew", "ui:win-whatsnew"},
               {false, "ui.main-window.title-bar.button-settings", "ui:win-settings"},
               {true, ".global-settings", "ui:win-global-settings"},
               {true, ".color-editor", "ui:uicolor-editor"}};
  const CRectangle area = workArea();
  CX11Window* main = x11Window(editor->getMainWindow());
  ASSERT_TRUE(main);
  CView* settings = nullptr;
  for (const auto& c : cases) {
    CView* root = c.inSettings ? openFrom(settings, c.button, c.tag) : openFromMainWindow(c.button, c.tag);
    CX11Window* window = x11Window(root);
    ASSERT_TRUE(window) << c.tag;
    const CRectangle editorRect = frameOf(main);
    const CRectangle frame = frameOf(window);
    const std::string at = std::string(c.tag) + " at " + describe(frame) + " in " + describe(area) + ", editor " +
                           describe(editorRect);
    expectOpensInside(frame, area, at);
    if (frame.height <= area.bottom() - editorRect.bottom() && frame.width <= area.width) {
      EXPECT_FALSE(areOverlapping(frame, editorRect)) << "the editor stays visible: " << at;
    }
    writeDesktop(("-" + screenName() + "-" + std::string(c.tag + 3)).c_str());
    if (std::string(c.tag) == "ui:win-settings") {
      settings = root;
      continue;
    }
    sendDeleteWindow(window->getWindowId());
    pumpRounds(10);
  }
}

// A window opened from the settings (the global settings, the colour editor) opens beside the
// settings and the editor where the work area has room for it, covering neither.
TEST_P(KadrinPlacementOnX11, AWindowOpenedFromTheSettingsOpensBesideThemWhereThereIsRoom) {
  const CRectangle area = workArea();
  CView* settings = openSettings();
  ASSERT_TRUE(settings);
  for (const char* tag : {"ui:win-global-settings", "ui:uicolor-editor"}) {
    const char* button = std::string(tag) == "ui:uicolor-editor" ? ".color-editor" : ".global-settings";
    CX11Window* window = x11Window(openFrom(settings, button, tag));
    ASSERT_TRUE(window) << tag;
    const CRectangle editorRect = frameOf(x11Window(editor->getMainWindow()));
    const CRectangle settingsRect = frameOf(x11Window(settings));
    const CRectangle frame = frameOf(window);
    // Is there a place in the work area for the frame that covers neither?
    bool hasRoom = false;
    for (double y = area.y; y + frame.height <= area.bottom() && !hasRoom; y += 2)
      for (double x = area.x; x + frame.width <= area.right() && !hasRoom; x += 2) {
        const CRectangle placed(x, y, frame.width, frame.height);
        hasRoom = !areOverlapping(placed, editorRect) && !areOverlapping(placed, settingsRect);
      }
    const std::string at = std::string(tag) + " at " + describe(frame) + " in " + describe(area) + ", settings " +
                           describe(settingsRect) + ", editor " + describe(editorRect);
    expectOpensInside(frame, area, at);
    if (hasRoom) {
      EXPECT_FALSE(areOverlapping(frame, settingsRect)) << "the settings stay visible: " << at;
      EXPECT_FALSE(areOverlapping(frame, editorRect)) << "the editor stays visible: " << at;
    }
    writeDesktop(("-" + screenName() + "-from-settings-" + std::string(tag + 3)).c_str());
    sendDeleteWindow(window->getWindowId());
    pumpRounds(10);
  }
}

// A position stored on a larger screen, beside an editor that now stands elsewhere, or while a
// window manager framed the window, may lie off this screen: the window opens inside the work
// area all the same, its title bar in reach.
TEST_P(KadrinPlacementOnX11, AWindowWhosePositionWasStoredOffThisScreenOpensInsideTheWorkArea) {
  const CRectangle area = workArea();
  const char* const storedOffsets[] = {"0 -2000", "-2000 0", "3000 3000", "600 400"};
  for (size_t i = 0; i < std::size(storedOffsets); ++i) {
    const char* stored = storedOffsets[i];
    CView* settings = openSettings();
    ASSERT_TRUE(settings);
    ASSERT_TRUE(settings->getWindow()->getIsWindowPositionStored());
    // Read before the close, which ends the window.
    CAppData& store = appDataStore(settings->getWindow()->getIsWindowPositionStoredGlobally());
    sendDeleteWindow(x11Window(settings)->getWindowId());
    pumpRounds(10);
    ASSERT_FALSE(store.setString(CString("winpos-plugin-settings"), CString(stored), nullptr));
    settings = openSettings();
    CX11Window* window = x11Window(settings);
    ASSERT_TRUE(window) << stored;
    const CRectangle frame = frameOf(window);
    expectOpensInside(frame, area, std::string("stored ") + stored + ": at " + describe(frame) + " in " + describe(area));
    writeDesktop(("-" + screenName() + "-stored-" + std::to_string(i)).c_str());
    sendDeleteWindow(window->getWindowId());
    pumpRounds(10);
  }
}

// A dialog taller than the work area, dragged up until its title left the screen and closed,
// opens again at the top edge, and moves by a drag as it did the first time.
TEST_P(KadrinPlacementOnX11, ADialogClosedWithItsTitleOffTheScreenOpensAgainAtTheTopEdgeAndStillMoves) {
  const CRectangle area = workArea();
  // Up by a drag on an empty spot of the frame at its left edge near the screen's bottom; the
  // window's top afterwards.
  const auto dragUp = [&](CX11Window* window, int by) {
    int left = 0, top = 0;
    window->getScreenPosition(left, top);
    drag(left + 4, int(area.bottom()) - 12, 0, -by);
    window->getScreenPosition(left, top);
    return top;
  };
  CView* settings = openSettings();
  CX11Window* window = x11Window(settings);
  ASSERT_TRUE(window);
  if (frameOf(window).height <= area.height) GTEST_SKIP() << "the settings fit on this screen";
  int left = 0, before = 0;
  window->getScreenPosition(left, before);
  ASSERT_LT(dragUp(window, 30), before) << "the first drag moves it up";
  sendDeleteWindow(window->getWindowId());
  pumpRounds(10);
  window = x11Window(openSettings());
  ASSERT_TRUE(window);
  EXPECT_EQ(frameOf(window).y, area.y) << "opens again at the top edge";
  int reopenedTop = 0;
  window->getScreenPosition(left, reopenedTop);
  EXPECT_LT(dragUp(window, 30), reopenedTop) << "a drag moves it again";
}

TEST_P(KadrinPlacementOnX11, ADialogTallerThanTheWorkAreaShowsItsCloseButtonAfterADragUpAndCloses) {
  CView* settings = openSettings();
  CX11Window* window = x11Window(settings);
  ASSERT_TRUE(window);
  const CRectangle area = workArea();
  auto* close = dynamic_cast<CView*>(settings->findObject(CString(".close")));
  ASSERT_TRUE(close);
  const CRectangle frame = frameOf(window);
  const int rise = int(std::max(0.0, frame.bottom() - area.bottom()));
  if (rise > 0) {
    EXPECT_EQ(frame.y, area.y) << "opens at the top edge";
    // By an empty spot of the frame at its left edge near the screen's bottom, up by what lies
    // below the work area.
    int left = 0, top = 0;
    window->getScreenPosition(left, top);
    drag(left + 4, int(area.bottom()) - 12, 0, -(rise + 8));
    pumpRounds(10);
  }
  int left = 0, top = 0;
  window->getScreenPosition(left, top);
  const CRectangle button = close->getLastTotalArea();
  const CRectangle onScreen(left + button.x, top + button.y, button.width, button.height);
  EXPECT_TRUE(isInside(onScreen, area)) << describe(onScreen) << " in " << describe(area);
  writeDesktop(("-" + screenName() + "-settings-dragged-up").c_str());
  // Taken before the click: the window may be gone when the click returns.
  const Window id = window->getWindowId();
  clickView(close);
  EXPECT_TRUE(waitFor([&] { return !exists(id); })) << "Close closes it";
}

TEST_P(KadrinPlacementOnX11, ADragOnTheTitleTextMovesTheDialog) {
  CView* manager = openPresetManager();
  CX11Window* window = x11Window(manager);
  ASSERT_TRUE(window);
  auto* title = dynamic_cast<CView*>(manager->findObject(CString(".title")));
  ASSERT_TRUE(title);
  int left = 0, top = 0;
  window->getScreenPosition(left, top);
  const CRectangle text = title->getLastTotalArea();
  // On the first letters of "Preset Manager".
  const int x = left + int(text.x) + 12, y = top + int(text.y + text.height / 2);
  // Away from the editor, which lies above or beside it, where there is room.
  const int dx = left + window->getWidth() + 30 <= screenSize().first ? 30 : -30;
  const int dy = top + window->getHeight() + 20 <= screenSize().second ? 20 : -20;
  drag(x, y, dx, dy);
  expectMovesTo(window, left + dx, top + dy, std::to_string(left) + "," + std::to_string(top));
}

// Pressed near its edge and dragged outwards, a dialog's frame has the pointer outside the
// window from the first step on; the dialog follows the pointer all the same, as a window
// follows a drag of its title bar.
TEST_P(KadrinPlacementOnX11, ADialogFollowsADragThatLeavesItsFrame) {
  CX11Window* window = x11Window(openSettings());
  ASSERT_TRUE(window);
  int left = 0, top = 0;
  window->getScreenPosition(left, top);
  // Out over the side with room, by much more than the press lies inside the frame.
  const bool isLeftward = left >= 50;
  const int x = isLeftward ? left + 4 : left + window->getWidth() - 5;
  const int dx = isLeftward ? -50 : 50;
  ASSERT_TRUE(isLeftward || left + window->getWidth() + 50 <= screenSize().first) << "no room on either side";
  drag(x, top + 300, dx, 0);
  expectMovesTo(window, left + dx, top, std::to_string(left) + "," + std::to_string(top));
}

INSTANTIATE_TEST_SUITE_P(Screens, KadrinPlacementOnX11,
                         ::testing::Values(CScreenCase{1024, 768, 1.0, true}, CScreenCase{1024, 768, 1.25, true},
                                           CScreenCase{800, 600, 1.0, true}, CScreenCase{800, 600, 1.25, true},
                                           CScreenCase{800, 600, 1.25, false}),
                         [](const ::testing::TestParamInfo<CScreenCase>& info) {
                           return std::to_string(info.param.width) + "x" + std::to_string(info.param.height) + "At" +
                                  std::to_string(int(info.param.scale * 100 + 0.5)) +
                                  (info.param.hasWindowManager ? "Openbox" : "NoWindowManager");
                         });

}  // namespace
}  // namespace qen::test
