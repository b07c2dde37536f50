// Window geometry: alignment to the opener and the pointer, popups moved above their opener,
// the size handed to the platform window, holding a window on its screen, stacking, and the
// window positions stored per user between runs.
#include <algorithm>
#include <string>
#include <vector>

#include "Core/CAppData.h"
#include "InputTestSupport.h"

namespace qen::test {
namespace {

// The first rectangle is the whole screen and the second the visible area. This is why (10, 10) on
// the left screen reports a visible area starting at y = 30.
const CDesktopScreen LeftScreen{{0, 0, 1000, 800}, {0, 30, 1000, 770}};
const CDesktopScreen RightScreen{{1000, -100, 500, 600}, {1000, -100, 440, 600}};

class WindowGeometry : public InputFixture {
 protected:
  void TearDown() override {
    // Resets the scale, so a failing test that changed it cannot affect the next test.
    LocalSettings = 1.0;
    InputFixture::TearDown();
  }
  CHeadlessWindow* platformOf(const std::string& windowView) const {
    return dynamic_cast<CHeadlessWindow*>(rendererOf(windowView)->getPlatformWindow());
  }
  // Where the platform window of the window view stands.
  std::vector<int> placeOf(const std::string& windowView) const {
    const CHeadlessWindow* window = platformOf(windowView);
    // A non-headless window gives an empty place, so comparisons fail instead of dereferencing
    // null.
    if (!window) return {};
    return {window->getX(), window->getY()};
  }
};

TEST_F(WindowGeometry, AnUnknownAlignmentFailsTheWindow) {
  CErrorCode err = loadWindows({windowNode("main", 0, 0, 100, 100, {{"window-alignment", "top"}})});
  ASSERT_TRUE(err);
  EXPECT_NE(lines(err).find("Invalid window alignment 'top'"), std::string::npos) << lines(err);
}

TEST_F(WindowGeometry, CursorAlignmentPlacesTheWindowBesideThePointer) {
  buildWindows({windowNode("menu", 0, 0, 100, 100, {{"window-alignment", "cursor"}})});
  CWindowRenderer* r = rendererOf("ui.menu");
  // Destroys and recreates the window, so its place is computed again with the pointer at (300,
  // 200). It lands at 5 px right of and 3 px below the pointer.
  ASSERT_FALSE(r->destroyWindow(false));
  pointAt(300, 200);
  ASSERT_FALSE(r->createWindow());
  EXPECT_EQ(placeOf("ui.menu"), (std::vector<int>{305, 203}));
  EXPECT_EQ(r->getDoubleAttribute("x"), 305);
  EXPECT_EQ(r->getDoubleAttribute("y"), 203);
}

TEST_F(WindowGeometry, AlignmentsPlaceTheWindowByItsOpener) {
  struct Case {
    const char* alignment;
    int x, y;
  } cases[] = {{"center", 600, 260},        {"bottom-center", 600, 200}, {"bottom-local-center", 460, 200},
               {"center-overlay", 460, 165}, {"left", 350, 150},          {"right", 850, 150},
               {"bottom", 500, 200}};
  for (const Case& c : cases) {
    buildWindows({windowNode("main", 0, 0, 400, 300, {}, {eventView("op", 50, 40, 20, 10)}),
                  windowNode("child", 500, 200, 100, 80, {{"window-alignment", c.alignment}, {"opener", "ui.main.op"}})});
    // The child is declared at (500, 200), 100 × 80; "bottom" keeps exactly this place. The place
    // of the platform window, actual-origin and actual-y must all agree.
    EXPECT_EQ(placeOf("ui.child"), (std::vector<int>{c.x, c.y})) << c.alignment;
    EXPECT_EQ(rendererOf("ui.child")->getWindowActualOrigin().y, c.y) << c.alignment;
    EXPECT_EQ(rendererOf("ui.child")->getDoubleAttribute("actual-y"), c.y) << c.alignment;
  }
}

TEST_F(WindowGeometry, ABottomPopupOpensAboveItsOpenerByTheFiftyPixelRule) {
  struct Case {
    int mainY, openerY, popupY;
    bool manual;
    int expectedY;
  } cases[] = {
      {0, 100, 130, false, 130},    // room below, opener in the upper half
      {0, 300, 330, false, 200},    // opener in the lower half: above, though there is room below
      {0, 200, 950, false, 100},    // bottom edge closer than 50 to the visible bottom: above
      {0, 120, 950, false, 950},    // no room above either: stays
      {400, 100, 950, false, 400},  // the opener's window's place counts
      {0, 100, 1000, true, 900},    // manual coordinates: above its own y
      {0, 300, 500, true, 500},     // manual coordinates with room: stays
  };
  for (const Case& c : cases) {
    // The popup is 100 tall. "Above" means the opener's top on screen minus 100; for example, main
    // at 400 with the opener at 100 gives 500 − 100 = 400.
    Attributes popup = {{"is-popup-window", "true"}, {"opener", "ui.main.op"}, {"window-alignment", "bottom"}};
    if (c.manual) popup.push_back({"is-manual-coords", "true"});
    buildWindows({windowNode("main", 0, c.mainY, 800, 600, {}, {eventView("op", 10, c.openerY, 40, 20)}),
                  windowNode("popup", 10, c.popupY, 100, 100, popup)});
    ASSERT_EQ(placeOf("ui.popup").size(), 2u);
    EXPECT_EQ(placeOf("ui.popup")[1], c.expectedY) << c.openerY << " " << c.popupY;
  }
}

TEST_F(WindowGeometry, AWindowHangingOffTheVisibleAreaIsPulledBack) {
  struct Case {
    int x, y, width;
    std::vector<int> place;
  } cases[] = {{1900, 10, 60, {1860, 10}}, {-30, -20, 60, {0, 0}}, {5, 1050, 60, {5, 980}}, {50, 10, 2000, {0, 10}}};
  for (const Case& c : cases) {
    buildWindows({windowNode("main", c.x, c.y, c.width, 100)});
    EXPECT_EQ(placeOf("ui.main"), c.place) << c.x << "," << c.y;
  }
}

TEST_F(WindowGeometry, ScreensAreChosenByThePointAndByTheWindow) {
  desktop.setScreens({LeftScreen, RightScreen});
  // "right" spans 1420 to 1480, past the right visible edge at 1440, so it moves to 1380. "left"
  // has 100 px on the left screen and 200 px on the right, so it goes right.
  buildWindows({windowNode("left", 900, 10, 300, 100), windowNode("right", 1420, 0, 60, 50)});
  EXPECT_EQ(placeOf("ui.right"), (std::vector<int>{1380, 0})) << "held on the right screen's visible area";
  EXPECT_EQ(placeOf("ui.left"), (std::vector<int>{1000, 10})) << "most of it lies on the right screen";
  CRectangle rect;
  // A point is matched against each screen's full rectangle and its visible area is returned.
  // (1200, −50) gives the right screen's visible width of 440; (500, 900) is on no screen, so the
  // call returns false.
  ASSERT_TRUE(rendererOf("ui.left")->getDesktopRectAt(CPoint(1200, -50), rect));
  EXPECT_EQ(rect.width, 440);
  ASSERT_TRUE(rendererOf("ui.left")->getDesktopRectAt(CPoint(10, 10), rect));
  EXPECT_EQ(rect.y, 30);
  EXPECT_FALSE(rendererOf("ui.left")->getDesktopRectAt(CPoint(500, 900), rect));
  CRectangle window;
  ASSERT_TRUE(rendererOf("ui.right")->getWindowAndDesktopRect(rect, window));
  EXPECT_EQ(rect.x, 1000);
  EXPECT_EQ(window.x, 1380);
  EXPECT_EQ(window.width, 60);
}

TEST_F(WindowGeometry, AWindowInsideTheHostsWindowIsNeverMoved) {
  int host = 0;
  // The address of a local int only serves as a host window handle; the renderer is not shown to
  // read through it.
  ASSERT_FALSE(root->setAttribute("ParentWindow", static_cast<void*>(&host), false));
  buildWindows({windowNode("main", 1900, 1000, 200, 100, {}, {}, {{"is-main-window", "true"}})});
  CWindowRenderer* main = rendererOf("ui.main");
  ASSERT_TRUE(main->getIsEmbedded());
  // Without the host, (1900, 1000) would be pulled back into the visible area.
  EXPECT_EQ(main->getPlatformWindow()->getX(), 0);
  EXPECT_EQ(main->getPlatformWindow()->getY(), 0);
}

TEST_F(WindowGeometry, StackingFollowsTheOwnWindowsAndAnEmbeddedOneIsAlwaysBelow) {
  buildWindows({windowNode("a", 0, 0, 50, 50), windowNode("b", 10, 10, 50, 50)});
  CWindowRenderer* a = rendererOf("ui.a");
  CWindowRenderer* b = rendererOf("ui.b");
  // With no raise, a, built first, is below b; raising a reverses this.
  EXPECT_TRUE(a->isBelowWindow(*b));
  EXPECT_FALSE(b->isBelowWindow(*a));
  a->getPlatformWindow()->raise();
  EXPECT_FALSE(a->isBelowWindow(*b));
  EXPECT_TRUE(b->isBelowWindow(*a));

  int host = 0;
  ASSERT_FALSE(root->setAttribute("ParentWindow", static_cast<void*>(&host), false));
  buildWindows({windowNode("main", 0, 0, 50, 50, {}, {}, {{"is-main-window", "true"}}), windowNode("other", 0, 0, 50, 50)});
  // An embedded main window is below the other window, and also reports the other window as below
  // it.
  EXPECT_TRUE(rendererOf("ui.main")->isBelowWindow(*rendererOf("ui.other")));
  EXPECT_TRUE(rendererOf("ui.other")->isBelowWindow(*rendererOf("ui.main")));
}

TEST_F(WindowGeometry, SettingTheOriginMovesTheWindow) {
  buildWindows({windowNode("main", 10, 20, 100, 100)});
  CWindowRenderer* r = rendererOf("ui.main");
  ASSERT_FALSE(r->setAttribute("x", 77.5, true));
  // 77.5 becomes 78, and y stays at 20.
  EXPECT_EQ(placeOf("ui.main"), (std::vector<int>{78, 20}));
  EXPECT_EQ(r->getOrigin().x, 78);
}

TEST_F(WindowGeometry, ASizeChangeIsHandedOverByTheNextFrame) {
  buildWindows({windowNode("main", 10, 20, 200, 100)});
  CWindowRenderer* r = rendererOf("ui.main");
  ASSERT_FALSE(view("ui.main")->setAttribute("width", 250, true));
  layout(view("ui.main"));
  EXPECT_TRUE(r->getIsBoundsUpdatePending());
  // The layout only marks the bounds pending; the platform window keeps 200 until the next render.
  EXPECT_EQ(platformOf("ui.main")->getWidth(), 200);
  ASSERT_FALSE(r->render());
  EXPECT_FALSE(r->getIsBoundsUpdatePending());
  EXPECT_EQ(platformOf("ui.main")->getWidth(), 250);
  // 250 px needs two 128-px columns.
  EXPECT_EQ(r->getSectorMap()->getColumns(), 2);
}

TEST_F(WindowGeometry, AWindowSizeEventHandsTheSizeOverAtOnce) {
  buildWindows({windowNode("main", 10, 20, 200, 100)});
  CWindowRenderer* r = rendererOf("ui.main");
  ASSERT_FALSE(view("ui.main")->setAttribute("height", 150, true));
  CEventParams params;
  // is-winsize makes the bounds update act at once instead of waiting for a frame.
  params["is-winsize"] = 1;
  ASSERT_FALSE(r->runEvent("update-window-bounds", params));
  EXPECT_EQ(platformOf("ui.main")->getHeight(), 150);
  EXPECT_FALSE(r->getIsBoundsUpdatePending());
}

TEST_F(WindowGeometry, ARefusedWidthIsAskedForOnceMoreOnePixelNarrower) {
  buildWindows({windowNode("main", 10, 20, 200, 100)});
  CWindowRenderer* r = rendererOf("ui.main");
  CHeadlessWindow* window = platformOf("ui.main");
  window->setMaxWidth(150);
  ASSERT_FALSE(view("ui.main")->setAttribute("width", 220, true));
  layout(view("ui.main"));
  ASSERT_FALSE(r->render());
  const auto& requests = window->getFrameRequests();
  ASSERT_GE(requests.size(), 2u);
  // The refused 220 is followed by a request for 219, with x kept at 10.
  EXPECT_EQ(requests[requests.size() - 2].width, 220);
  EXPECT_EQ(requests.back().width, 219);
  EXPECT_EQ(requests.back().x, 10);
}

// ---- stored positions ----

// A parent window "plugin" at (100, 100) with the position id parentId, holding the window
// "settings" at (x, y) with the id childId, whose position is stored.
/// The user drags the window of the renderer to (x, y): it follows the pointer, and the drag's
/// end holds it on the screen, as the window-drag control does.
void dragTo(CWindowRenderer* renderer, double x, double y) {
  // Only a user move stores a position. The move is skipped when the place does not change, so a
  // drag back to the same spot counts as no move.
  renderer->markMouseMoved();
  if (x != renderer->getDoubleAttribute("x") || y != renderer->getDoubleAttribute("y")) renderer->noteMovedByUser();
  // x is set without notifying and y with notifying, so both land in one update; constrain-window
  // then acts as the end of the drag.
  ASSERT_FALSE(renderer->setAttribute("x", x, false));
  ASSERT_FALSE(renderer->setAttribute("y", y, true));
  ASSERT_FALSE(renderer->runEvent("constrain-window"));
}

std::vector<markup::Node> parentAndChild(int x, int y, Attributes childMore = {}, const char* childId = "settings",
                                         const char* parentId = "plugin") {
  Attributes child = {{"window-position-id", childId}, {"is-window-position-stored", "true"}};
  bool switched = false;
  // The caller's storing-enabled value is used when given; otherwise storing is switched on. The
  // caller's attributes are always appended after the defaults.
  for (const auto& [key, value] : childMore) switched = switched || key == "is-window-position-storing-enabled";
  if (!switched) child.push_back({"is-window-position-storing-enabled", "true"});
  child.insert(child.end(), childMore.begin(), childMore.end());
  return {windowNode("plugin", 100, 100, 400, 300, {{"window-position-id", parentId}},
                     {windowNode("settings", x, y, 50, 50, child)})};
}

TEST_F(WindowGeometry, TheOffsetFromTheParentIsStoredInInterfaceUnits) {
  struct Case {
    bool global;
    CAppData* store;
  } cases[] = {{false, &AppDataLocal}, {true, &AppDataGlobal}};
  for (const Case& c : cases) {
    // The value is first set to "-", so the check can only pass on a value written by this test.
    // The key joins the parent's and the child's position ids.
    ASSERT_FALSE(c.store->setString("winpos-plugin-settings", "-", nullptr));
    buildWindows(parentAndChild(120, 105, {{"is-window-position-stored-globally", c.global ? "true" : "false"}}));
    dragTo(rendererOf("ui.plugin.settings"), 130, 115);
    // The stored offset is in pixels divided by the scale: dragging to (130, 115) from the parent
    // at (100, 100) at scale 1.5 gives 30 / 1.5 = 20 and 15 / 1.5 = 10.
    LocalSettings = 1.5;
    view("ui.plugin.settings")->release();
    LocalSettings = 1.0;
    EXPECT_EQ(str(c.store->getString("winpos-plugin-settings", "")), "20 10") << c.global;
  }
}

TEST_F(WindowGeometry, AStoredOffsetIsRestoredAtTheCurrentScale) {
  struct Case {
    const char* stored;
    double scale;
    std::vector<int> place;
  } cases[] = {{"20 10", 1.0, {120, 110}}, {"12  -7", 1.0, {112, 93}}, {" 4 6 ", 2.0, {108, 112}},
               {"5", 1.0, {130, 115}},     {"1 2 3", 1.0, {130, 115}}, {"x 9", 1.0, {100, 109}},
               {"", 1.0, {130, 115}}};
  for (const Case& c : cases) {
    ASSERT_FALSE(AppDataLocal.setString("winpos-plugin-settings", c.stored, nullptr));
    LocalSettings = c.scale;
    buildWindows(parentAndChild(130, 115));
    LocalSettings = 1.0;
    EXPECT_EQ(placeOf("ui.plugin.settings"), c.place) << '"' << c.stored << '"';
  }
}

TEST_F(WindowGeometry, AWindowThePointerNeverMovedOverKeepsTheStoredValue) {
  ASSERT_FALSE(AppDataLocal.setString("winpos-plugin-settings", "7 7", nullptr));
  buildWindows(parentAndChild(130, 115));
  // Opening finds the pointer already over the window, but this does not mark it as moved.
  EXPECT_FALSE(rendererOf("ui.plugin.settings")->getHasMouseMoved()) << "opening finds the hover, but is no move";
  view("ui.plugin.settings")->release();
  EXPECT_EQ(str(AppDataLocal.getString("winpos-plugin-settings", "")), "7 7");
  buildWindows(parentAndChild(130, 115));
  // A programmatic move followed by a mouse-move event is not a user move, so nothing is stored on
  // release.
  ASSERT_FALSE(rendererOf("ui.plugin.settings")->setAttribute("x", 150, true));
  CEventParams move;
  move["x"] = 140;
  move["y"] = 120;
  ASSERT_FALSE(rendererOf("ui.plugin.settings")->runEvent("mouse-move", move));
  view("ui.plugin.settings")->release();
  EXPECT_EQ(str(AppDataLocal.getString("winpos-plugin-settings", "")), "7 7")
      << "a pointer that moved over the window, and a move the user made not, store nothing";
  buildWindows(parentAndChild(130, 115));
  // (150, 107) is 50 and 7 from the parent at (100, 100).
  dragTo(rendererOf("ui.plugin.settings"), 150, 107);
  view("ui.plugin.settings")->release();
  EXPECT_EQ(str(AppDataLocal.getString("winpos-plugin-settings", "")), "50 7") << "stored once the user moved it";
}

TEST_F(WindowGeometry, ADragThatEndsWhereTheWindowStoodStoresNothing) {
  ASSERT_FALSE(AppDataLocal.setString("winpos-plugin-settings", "7 7", nullptr));
  buildWindows(parentAndChild(130, 115));
  const std::vector<int> shown = placeOf("ui.plugin.settings");
  ASSERT_EQ(shown.size(), 2u);
  // Dragging to where the window already stands does not call noteMovedByUser, so the stored "7 7"
  // stays.
  dragTo(rendererOf("ui.plugin.settings"), shown[0], shown[1]);
  view("ui.plugin.settings")->release();
  EXPECT_EQ(str(AppDataLocal.getString("winpos-plugin-settings", "")), "7 7");
}

TEST_F(WindowGeometry, RestoringIsSkippedWhileStoringIsSwitchedOff) {
  ASSERT_FALSE(AppDataLocal.setString("winpos-plugin-settings", "20 10", nullptr));
  // With storing off, "20 10" is not applied and the declared place is kept.
  buildWindows(parentAndChild(130, 115, {{"is-window-position-storing-enabled", "false"}}));
  EXPECT_EQ(placeOf("ui.plugin.settings"), (std::vector<int>{130, 115}));
}

TEST_F(WindowGeometry, AWindowWithoutOwnPositionIdFails) {
  // An empty child id fails the load.
  CErrorCode err = loadWindows(parentAndChild(130, 115, {}, ""));
  ASSERT_TRUE(err);
  EXPECT_NE(lines(err).find("Window position ID is empty."), std::string::npos) << lines(err);
}

TEST_F(WindowGeometry, AParentWithoutPositionIdIsOnlyLogged) {
  // An empty parent id only writes a log line ending in the renderer's path; the load succeeds and
  // nothing is restored.
  ASSERT_FALSE(loadWindows(parentAndChild(130, 115, {}, "settings", "")));
  const std::vector<std::string> lines = logged();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Parent window position ID is empty. // ui.plugin.settings.window-renderer"),
            lines.end());
  EXPECT_EQ(placeOf("ui.plugin.settings"), (std::vector<int>{130, 115}));
}

TEST_F(WindowGeometry, AWindowWithoutParentMeasuresFromTheMainDisplaysCorner) {
  const Attributes stored = {{"window-position-id", "geometry-solo"}, {"is-window-position-stored", "true"},
                             {"is-window-position-storing-enabled", "true"}};
  ASSERT_FALSE(AppDataLocal.setString("winpos-geometry-solo", "40 30", nullptr));
  buildWindows({windowNode("solo", 500, 500, 50, 50, stored)});
  // With no parent, the offset is measured from (0, 0): "40 30" places the window at (40, 30), and
  // dragging it to (55, 66) stores "55 66".
  EXPECT_EQ(placeOf("ui.solo"), (std::vector<int>{40, 30}));
  dragTo(rendererOf("ui.solo"), 55, 66);
  view("ui.solo")->release();
  EXPECT_EQ(str(AppDataLocal.getString("winpos-geometry-solo", "")), "55 66");
}

}  // namespace
}  // namespace qen::test
