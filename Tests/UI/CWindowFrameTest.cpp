// The window renderer's frame loop: what a frame draws, on which thread and in which order,
// what it asks the platform window to show again, and the paint that copies sectors onto the
// headless window's framebuffer.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "UI/CSector.h"
#include "UI/CSectorMap.h"
#include "WindowTestSupport.h"

namespace qen::test {
namespace {

class WindowFrames : public WindowFixture {
 protected:
  /// A window "ui.main" of 300 × 200 in the colour Panel_Active with the box "knob" of 60 × 40
  /// at (100, 50) in the colour Knob and a panel over two sectors; threads drawing threads.
  void buildWindow(int threads) {
    // Panel comes before knob, so the knob is drawn over the panel wherever they overlap. One
    // sector is 128 × 128, so this 300 × 200 window has three columns and two rows of sectors.
    buildWindows({windowNode("main", 0, 0, 300, 200, {{"color", "Panel_Active"}},
                             {eventView("panel", 20, 120, 200, 60, {{"color", "KnobText"}}),
                              eventView("knob", 100, 50, 60, 40, {{"color", "Knob"}})},
                             {{"num-threads", std::to_string(threads)}})});
  }
  // Looks the renderer up on each call, so after a rebuild it returns the new window's renderer
  // and not the old one.
  CWindowRenderer* window() const { return rendererOf("ui.main"); }
  const CMemorySurface& surface() const {
    // Needs the default headless platform window; RecordedFrames installs a factory for other
    // windows and never calls this.
    auto* headless = dynamic_cast<CHeadlessWindow*>(window()->getPlatformWindow());
    EXPECT_TRUE(headless);
    return *headless->getMemorySurface();
  }
  /// Renders one frame and runs the paint it asks for.
  void frame() {
    // The fatal assertion returns only from this helper, not from the calling test. The pump then
    // runs the paint requests that render queued.
    ASSERT_FALSE(window()->render());
    loop.pump();
  }
  /// The framebuffer's bytes.
  std::vector<unsigned char> framebuffer() const {
    const CMemorySurface& s = surface();
    // Copies stride × height bytes, so any row padding is compared as well. For example, a stride
    // S at height 200 gives S × 200 bytes.
    return std::vector<unsigned char>(s.getPixels(), s.getPixels() + std::size_t(s.getStride()) * s.getHeight());
  }
  /// A palette colour at full shade as 0x00RRGGBB.
  std::uint32_t rgbOf(const char* name) const {
    int r, g, b;
    // The name is looked up in the palette at shade 255. The packing matches getPixel, so r =
    // 0x12, g = 0x34, b = 0x56 gives 0x00123456.
    paletteColor(name)->getRGB(r, g, b, 255);
    return std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | std::uint32_t(b);
  }
};

// Building the window renders its first frame when the content is ready, so the counter is already
// 1. Only the pump copies that frame onto the framebuffer.
TEST_F(WindowFrames, ContentReadyRendersTheFirstFrameAndItsPaintFillsTheHeadlessFramebuffer) {
  buildWindow(0);
  EXPECT_EQ(window()->getFrameCounter(), 1);
  loop.pump();
  const CMemorySurface& s = surface();
  // (120, 60) lies in the knob, (10, 10) in the bare root and (30, 150) in the panel. (299, 199)
  // is the last pixel, in the partial third column of the second row.
  EXPECT_EQ(s.getPixel(120, 60), rgbOf("Knob"));
  EXPECT_EQ(s.getPixel(10, 10), rgbOf("Panel_Active"));
  EXPECT_EQ(s.getPixel(30, 150), rgbOf("KnobText"));
  EXPECT_EQ(s.getPixel(299, 199), rgbOf("Panel_Active"));
}

TEST_F(WindowFrames, TheFramebufferIsTheSameWithAnyNumberOfDrawingThreads) {
  std::vector<std::vector<unsigned char>> first, moved;
  // Each round rebuilds the window with a new thread count; round 0 draws on one thread only.
  for (int threads : {0, 1, 2, 4}) {
    buildWindow(threads);
    loop.pump();
    first.push_back(framebuffer());
    // The knob moves into sectors whose snapshot holds the panel, and back over the first.
    ASSERT_FALSE(view("ui.main.knob")->setAttribute("outer-border", "L150 T130", true));
    frame();
    // At (10, 140) the knob covers (20, 150) and leaves both its first place and the panel around
    // (160, 140).
    ASSERT_FALSE(view("ui.main.knob")->setAttribute("outer-border", "L10 T140", true));
    frame();
    moved.push_back(framebuffer());
    EXPECT_EQ(surface().getPixel(20, 150), rgbOf("Knob")) << threads;
    EXPECT_EQ(surface().getPixel(120, 60), rgbOf("Panel_Active")) << threads;
    EXPECT_EQ(surface().getPixel(160, 140), rgbOf("KnobText")) << threads;
  }
  // Index 0 is the zero-thread round, so every other thread count must give the same bytes.
  for (std::size_t i = 1; i < first.size(); ++i) {
    EXPECT_TRUE(first[i] == first[0]) << i;
    EXPECT_TRUE(moved[i] == moved[0]) << i;
  }
}

TEST_F(WindowFrames, AViewMovedBelowTheTopOfASnapshotIsDrawnUnderTheSnapshotsHigherViews) {
  // The knob lies below the panel in drawing order; moving it into the panel's sectors, whose
  // snapshot holds the root view and the panel, must leave the panel over it.
  auto buildWith = [&](const char* knobBorder, int threads) {
    // Here the knob comes before the panel, so the panel is drawn over it.
    buildWindows({windowNode("main", 0, 0, 300, 200, {{"color", "Panel_Active"}},
                             {eventView("knob", 100, 20, 60, 40, {{"color", "Knob"}}),
                              eventView("panel", 20, 120, 200, 60, {{"color", "KnobText"}})},
                             {{"num-threads", std::to_string(threads)}})});
    loop.pump();
    // A null border builds the window and renders nothing more, leaving the knob at its declared
    // place.
    if (knobBorder) {
      ASSERT_FALSE(view("ui.main.knob")->setAttribute("outer-border", knobBorder, true));
      frame();
    }
  };
  for (int threads : {0, 4}) {
    // The reference framebuffer comes from moving the knob straight to (10, 20) in a single frame.
    buildWith("L10 T20", threads);
    const std::vector<unsigned char> expected = framebuffer();
    buildWith(nullptr, threads);
    // The detour to (150, 100) overlaps the panel's rows 120 to 139. The panel must cover the knob
    // there, and the knob must leave no trace once it moves back.
    ASSERT_FALSE(view("ui.main.knob")->setAttribute("outer-border", "L150 T100", true));
    frame();
    ASSERT_FALSE(view("ui.main.knob")->setAttribute("outer-border", "L10 T20", true));
    frame();
    EXPECT_EQ(surface().getPixel(160, 125), rgbOf("KnobText")) << threads;
    EXPECT_TRUE(framebuffer() == expected) << threads;
  }
}

/// A surface that records where tiles are put.
class CRecordingSurface final : public CViewSurface {
 public:
  int getWidth() const noexcept override { return 1000; }
  int getHeight() const noexcept override { return 1000; }
  // Records the top-left corner of each tile and ignores the pixels.
  void putTile(const unsigned char*, int, int, int x, int y) noexcept override { tiles.emplace_back(x, y); }
  std::vector<std::pair<int, int>> tiles;
};

/// A platform window that records its redisplay requests and paints into a recording surface.
class CRecordingWindow final : public CPlatformWindow {
 public:
  // Last keeps the most recently created window, so tests can reach the window the renderer made
  // through the factory.
  CRecordingWindow(CPlatformWindowClient& client, void* parent) : CPlatformWindow(client, parent) { Last = this; }
  ~CRecordingWindow() override {
    // Clears Last only when it still points here; destroying an older window after a newer one
    // exists leaves the newer one reachable.
    if (Last == this) Last = nullptr;
  }
  static std::unique_ptr<CPlatformWindow> create(CPlatformWindowClient& client, void* parent, int, int, int, int) {
    return std::make_unique<CRecordingWindow>(client, parent);
  }
  bool setFrame(int, int, int, int) override { return true; }
  int getX() const noexcept override { return 0; }
  int getY() const noexcept override { return 0; }
  int getWidth() const noexcept override { return 1000; }
  int getHeight() const noexcept override { return 1000; }
  void raise() override {}
  void setStaysOnTop() override {}
  void invalidate(double x, double y, double width, double height) override {
    // Each request is stored as {x, y, width, height}.
    requests.push_back({x, y, width, height});
  }
  CViewSurface* getSurface() noexcept override { return &surface; }

  static inline CRecordingWindow* Last = nullptr;
  std::vector<std::vector<double>> requests;
  CRecordingSurface surface;
};

/// Windows over recording platform windows, whose root view records which sector it drew on
/// which thread.
class RecordedFrames : public WindowFrames {
 protected:
  void SetUp() override {
    WindowFrames::SetUp();
    // Installed after the base SetUp, so every window a test builds gets a CRecordingWindow.
    CPlatformWindow::setFactory(&CRecordingWindow::create);
  }
  void TearDown() override {
    WindowFrames::TearDown();
    // Resets the factory to null.
    CPlatformWindow::setFactory(nullptr);
  }
  /// A window "ui.main" of width × height whose root view records its drawing, with more children.
  void buildRecorded(int width, int height, int threads, std::vector<markup::Node> children = {}) {
    buildWindows({windowNode("main", 0, 0, width, height, {{"color", "Panel_Active"}}, std::move(children),
                             {{"num-threads", std::to_string(threads)}})});
    // Replaces the root view's drawing after the build. Drawing threads call this at the same
    // time, so appends are serialised by drawnMutex.
    view("ui.main")->body = [this](const CDrawnView&, CSector& sector) {
      std::lock_guard<std::mutex> lock(drawnMutex);
      // mainThread was taken when the fixture was constructed, on the thread that runs the test
      // and calls render.
      drawn.push_back({sector.sectorIndex.x, sector.sectorIndex.y, std::this_thread::get_id() == mainThread});
    };
    // Drops the requests made while building, so a test sees only those of its own frames.
    platform()->requests.clear();
  }
  CRecordingWindow* platform() const { return CRecordingWindow::Last; }
  /// Marks the sectors dirty in this order.
  void markDirty(const std::vector<std::pair<int, int>>& sectors) {
    // Marks a 5 × 5 rectangle 10 px inside the sector. For example, (2, 1) gives (266, 138, 5, 5),
    // which touches only that sector.
    for (auto [x, y] : sectors)
      window()->getSectorMap()->updateSectors(CRectangle(x * 128 + 10, y * 128 + 10, 5, 5), view("ui.main"));
  }
  struct CDrawn {
    int x, y;
    bool onMainThread;
  };
  std::vector<std::pair<int, int>> drawnSectors() const {
    std::vector<std::pair<int, int>> sectors;
    for (const CDrawn& d : drawn) sectors.emplace_back(d.x, d.y);
    return sectors;
  }

  std::thread::id mainThread = std::this_thread::get_id();
  std::mutex drawnMutex;
  std::vector<CDrawn> drawn;
};

TEST_F(RecordedFrames, OnOneThreadSectorsAreDrawnInTheReverseOfTheOrderTheyBecameDirty) {
  // 600 × 300 gives 5 columns and 3 rows; the order dirties 10 of these 15 sectors.
  buildRecorded(600, 300, 0);
  const std::vector<std::pair<int, int>> order = {{2, 1}, {0, 0}, {4, 2}, {1, 1}, {3, 0},
                                                  {0, 2}, {4, 0}, {1, 0}, {3, 2}, {2, 2}};
  markDirty(order);
  ASSERT_FALSE(window()->render());
  EXPECT_EQ(drawnSectors(), (std::vector<std::pair<int, int>>(order.rbegin(), order.rend())));
  for (const CDrawn& d : drawn) EXPECT_TRUE(d.onMainThread);
  ASSERT_EQ(platform()->requests.size(), order.size());
  // The last sector dirtied, (2, 2), is drawn first, so the first request is (2 × 128, 2 × 128,
  // 128, 128), even though it runs past the 300 px height.
  EXPECT_EQ(platform()->requests[0], (std::vector<double>{256, 256, 128, 128})) << "in the order drawn";
}

TEST_F(RecordedFrames, TwoDirtySectorsAreDrawnByTheTimersThreadAlone) {
  // Two threads are configured, but with only two dirty sectors the calling thread draws both.
  buildRecorded(600, 300, 2);
  markDirty({{0, 0}, {1, 1}});
  ASSERT_FALSE(window()->render());
  ASSERT_EQ(drawn.size(), 2u);
  for (const CDrawn& d : drawn) EXPECT_TRUE(d.onMainThread);
}

TEST_F(RecordedFrames, ThreeDirtySectorsStartEveryDrawingThreadBesideTheTimersThread) {
  buildRecorded(600, 300, 2);
  // Each drawing thread holds its sector until three threads draw at once, so the three sectors
  // can only be drawn if both drawing threads run beside the timer's thread. The wait's limit
  // only keeps a failure from hanging the run.
  std::mutex barrierMutex;
  std::condition_variable barrier;
  std::set<std::thread::id> drawing;
  bool allThree = true;
  view("ui.main")->body = [&](const CDrawnView&, CSector&) {
    std::unique_lock<std::mutex> lock(barrierMutex);
    drawing.insert(std::this_thread::get_id());
    barrier.notify_all();
    // wait_for with a predicate returns false only when the time runs out with fewer than three
    // threads inside. Notifying before waiting lets earlier waiters recheck the count.
    if (!barrier.wait_for(lock, std::chrono::seconds(30), [&] { return drawing.size() >= 3; })) allThree = false;
  };
  markDirty({{0, 0}, {1, 1}, {4, 2}});
  ASSERT_FALSE(window()->render());
  EXPECT_TRUE(allThree);
  EXPECT_EQ(drawing.size(), 3u);
  // Exactly one of the three drawers is the test's own thread.
  EXPECT_EQ(drawing.count(mainThread), 1u);
  EXPECT_EQ(platform()->requests.size(), 3u);
}

TEST_F(RecordedFrames, EveryFrameSendsRender) {
  buildRecorded(300, 200, 0, {node("test:recorder", "render-listener")});
  auto* listener = get<CRecorder>("ui.main.render-listener");
  ASSERT_TRUE(listener);
  // Three renders are made: with nothing dirty, with one dirty sector, and again with nothing
  // dirty. Each must send one render notification.
  listener->listenObject("ui.main.window-renderer", "render", "ping");
  ASSERT_FALSE(window()->render());
  markDirty({{1, 0}});
  ASSERT_FALSE(window()->render());
  ASSERT_FALSE(window()->render());
  EXPECT_EQ(listener->calls, (std::vector<std::string>{"ping", "ping", "ping"}));
}

TEST_F(RecordedFrames, WithDrawingThreadsEveryDirtySectorIsDrawnOnceAndRedisplayed) {
  buildRecorded(600, 300, 4);
  const std::vector<std::pair<int, int>> order = {{2, 1}, {0, 0}, {4, 2}, {1, 1}, {3, 0},
                                                  {0, 2}, {4, 0}, {1, 0}, {3, 2}, {2, 2}};
  markDirty(order);
  ASSERT_FALSE(window()->render());
  std::vector<std::pair<int, int>> sectors = drawnSectors(), expected = order;
  // With four threads the drawing order is open, so both lists are sorted. Equal sorted lists also
  // rule out a sector drawn twice.
  std::sort(sectors.begin(), sectors.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(sectors, expected);
  EXPECT_EQ(platform()->requests.size(), order.size());
  EXPECT_TRUE(window()->getSectorMap()->getDirtySectors().getItemCount() == 0);
}

TEST_F(RecordedFrames, AnUnchangedWindowCountsTheFrameAndAdvancesTheClockButDrawsNothing) {
  buildRecorded(300, 200, 0);
  const double before = sharedData()->getFrameTime();
  // Moves the test clock by 0.5 s; the frame time must advance by exactly this much during the
  // next render.
  driver->advance(0.5);
  const int frame = window()->getFrameCounter();
  ASSERT_FALSE(window()->render());
  EXPECT_EQ(window()->getFrameCounter(), frame + 1);
  EXPECT_EQ(sharedData()->getFrameTime(), before + 0.5);
  EXPECT_TRUE(drawn.empty());
  EXPECT_TRUE(platform()->requests.empty());
}

TEST_F(RecordedFrames, ASectorWithNothingToDrawIsNeitherDrawnNorRedisplayed) {
  buildRecorded(300, 200, 0);
  // The root view reports that it has nothing to draw, so the sector is dropped from the dirty
  // list without being drawn.
  view("ui.main")->prepareAnswer = false;
  markDirty({{1, 0}});
  ASSERT_FALSE(window()->render());
  EXPECT_TRUE(drawn.empty());
  EXPECT_TRUE(platform()->requests.empty());
  EXPECT_EQ(window()->getSectorMap()->getDirtySectors().getItemCount(), 0) << "the sector is dropped";
}

TEST_F(RecordedFrames, InvalidatingASectorAsksForItsTopDownWindowRectangle) {
  buildRecorded(300, 300, 0);
  window()->invalidateSector(CPointInt(1, 0));
  ASSERT_EQ(platform()->requests.size(), 1u);
  // Sector (1, 0) gives x = 128 and y = 0, so rows are counted from the top of the window.
  EXPECT_EQ(platform()->requests[0], (std::vector<double>{128, 0, 128, 128}));
}

TEST_F(RecordedFrames, PaintCopiesTheSectorsOfItsRectangleColumnByColumn) {
  buildRecorded(300, 200, 0);
  // 300 × 200 gives column edges at 0, 128 and 256 and row edges at 0 and 128.
  ASSERT_EQ(window()->getSectorMap()->getColumns(), 3);
  ASSERT_EQ(window()->getSectorMap()->getRows(), 2);
  CEventParams params;
  params["x"] = 0.0;
  params["y"] = 0.0;
  params["width"] = 300.0;
  // A height of 130 reaches into the second row, so all six sectors are copied. The x offset
  // changes in the outer loop and the y offset in the inner loop.
  params["height"] = 130.0;
  ASSERT_FALSE(window()->runEvent("paint", params));
  EXPECT_EQ(platform()->surface.tiles,
            (std::vector<std::pair<int, int>>{{0, 0}, {0, 128}, {128, 0}, {128, 128}, {256, 0}, {256, 128}}));
}

TEST_F(RecordedFrames, TheFirstPaintAfterTheFirstFrameIsLogged) {
  buildRecorded(300, 200, 0);
  CEventParams params;
  params["x"] = 0.0;
  params["y"] = 0.0;
  params["width"] = 10.0;
  params["height"] = 10.0;
  // The first frame was rendered during the build, so this paint follows it directly.
  ASSERT_FALSE(window()->runEvent("paint", params));
  auto firstPaints = [&] {
    int count = 0;
    // Counts only lines that begin with the prefix.
    for (const std::string& line : logged()) count += line.find("First paint on: ") == 0;
    return count;
  };
  EXPECT_EQ(firstPaints(), 1);
  ASSERT_FALSE(window()->render());
  ASSERT_FALSE(window()->runEvent("paint", params));
  EXPECT_EQ(firstPaints(), 1) << "only while the first frame is the last";
}

}  // namespace
}  // namespace qen::test
