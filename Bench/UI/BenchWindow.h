#pragma once
// The window the frame benchmarks draw: "ui.main" of the main window's size times a scale on
// each axis, a panel and a grid of knobs (8 × 4 at scale 1), over the headless framebuffer.
#include <string>
#include <vector>

#include "WindowTestSupport.h"

namespace qen::bench {

constexpr int MainWidth = 768;
constexpr int MainHeight = 512;

class CBenchWindow : public test::WindowFixture {
 public:
  /// A window of scale × the main window's size on each axis with that many drawing threads.
  CBenchWindow(int threads, int scale) : width(MainWidth * scale), height(MainHeight * scale) {
    SetUp();
    std::vector<markup::Node> children = {
        test::eventView("panel", 20, 20, width - 40, height - 40, {{"color", "KnobText"}})};
    for (int row = 0; row < 4 * scale; ++row)
      for (int column = 0; column < 8 * scale; ++column)
        children.push_back(test::eventView("knob" + std::to_string(row * 8 * scale + column), 40 + column * 88,
                                           40 + row * 112, 60, 40, {{"color", "Knob"}}));
    buildWindows({test::windowNode("main", 0, 0, width, height, {{"color", "Panel_Active"}}, std::move(children),
                                   {{"num-threads", std::to_string(threads)}})});
    loop.pump();
  }
  ~CBenchWindow() override { TearDown(); }
  void TestBody() override {}

  /// Marks area dirty for the view (a full name).
  void markDirty(const CRectangle& area, const char* viewName) {
    window()->getSectorMap()->updateSectors(area, view(viewName));
  }
  /// Marks the area dirty for the view, renders one frame and runs its paint; false on an error.
  bool frame(const CRectangle& area, const char* viewName) {
    markDirty(area, viewName);
    if (window()->render()) return false;
    loop.pump();
    return true;
  }
  /// Runs what the main loop has queued (the paint of the frame).
  void pump() { loop.pump(); }
  CWindowRenderer* window() const { return rendererOf("ui.main"); }

  const int width, height;
};

}  // namespace qen::bench
