// The window renderer's frame with 0, 1, 2 and 4 drawing threads: a full-window frame (every
// sector dirty) and a one-knob frame (one small view redrawn), each with its paint into the
// headless framebuffer, beside a plain memory fill of a framebuffer of the window's size.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "WindowTestSupport.h"

namespace {

using namespace qen;

constexpr int Width = 768;
constexpr int Height = 512;

/// A window "ui.main" of Width × Height: a panel and a grid of 8 × 4 knobs of 60 × 40.
class CBenchWindow : public test::WindowFixture {
 public:
  explicit CBenchWindow(int threads) {
    SetUp();
    std::vector<markup::Node> children = {test::eventView("panel", 20, 20, Width - 40, Height - 40, {{"color", "KnobText"}})};
    for (int row = 0; row < 4; ++row)
      for (int column = 0; column < 8; ++column)
        children.push_back(test::eventView("knob" + std::to_string(row * 8 + column), 40 + column * 88,
                                           40 + row * 112, 60, 40, {{"color", "Knob"}}));
    buildWindows({test::windowNode("main", 0, 0, Width, Height, {{"color", "Panel_Active"}}, std::move(children),
                                   {{"num-threads", std::to_string(threads)}})});
    loop.pump();
  }
  ~CBenchWindow() override { TearDown(); }
  void TestBody() override {}

  /// Marks the area dirty for the view, renders one frame and runs its paint; false on an error.
  bool frame(const CRectangle& area, const char* viewName) {
    window()->getSectorMap()->updateSectors(area, view(viewName));
    if (window()->render()) return false;
    loop.pump();
    return true;
  }

 private:
  CWindowRenderer* window() const { return rendererOf("ui.main"); }
};

void runFrames(benchmark::State& state, const CRectangle& area, const char* viewName) {
  CBenchWindow window(int(state.range(0)));
  for (auto _ : state)
    if (!window.frame(area, viewName)) {
      state.SkipWithError("the frame failed");
      break;
    }
  state.SetItemsProcessed(state.iterations());
}

void BM_FullWindowFrame(benchmark::State& state) { runFrames(state, CRectangle(0, 0, Width, Height), "ui.main"); }
BENCHMARK(BM_FullWindowFrame)->Arg(0)->Arg(1)->Arg(2)->Arg(4)->UseRealTime();

void BM_OneKnobFrame(benchmark::State& state) { runFrames(state, CRectangle(128, 152, 60, 40), "ui.main.knob9"); }
BENCHMARK(BM_OneKnobFrame)->Arg(0)->Arg(1)->Arg(2)->Arg(4)->UseRealTime();

/// The reference: filling a framebuffer of the window's size once.
void BM_FramebufferFillReference(benchmark::State& state) {
  std::vector<unsigned char> framebuffer(std::size_t(Width) * Height * 4);
  unsigned char value = 0;
  for (auto _ : state) {
    std::memset(framebuffer.data(), ++value, framebuffer.size());
    benchmark::DoNotOptimize(framebuffer.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FramebufferFillReference);

}  // namespace
