// The window renderer's frame with 0, 1, 2 and 4 drawing threads: a full-window frame (every
// sector dirty) at the main window's size and at twice it on each axis, and a one-knob frame
// (one small view redrawn), each with its paint into the headless framebuffer, beside a plain
// memory fill of a framebuffer of the main window's size.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "BenchWindow.h"

namespace {

using namespace qen;
using bench::CBenchWindow;
using bench::MainHeight;
using bench::MainWidth;

void runFrames(benchmark::State& state, CBenchWindow& window, const CRectangle& area, const char* viewName) {
  for (auto _ : state)
    if (!window.frame(area, viewName)) {
      state.SkipWithError("the frame failed");
      return;
    }
  state.SetItemsProcessed(state.iterations());
}

/// Arguments: drawing threads, scale of the window on each axis.
void BM_FullWindowFrame(benchmark::State& state) {
  CBenchWindow window(int(state.range(0)), int(state.range(1)));
  runFrames(state, window, CRectangle(0, 0, window.width, window.height), "ui.main");
}
BENCHMARK(BM_FullWindowFrame)->ArgsProduct({{0, 1, 2, 4}, {1, 2}})->UseRealTime();

void BM_OneKnobFrame(benchmark::State& state) {
  CBenchWindow window(int(state.range(0)), 1);
  runFrames(state, window, CRectangle(128, 152, 60, 40), "ui.main.knob9");
}
BENCHMARK(BM_OneKnobFrame)->Arg(0)->Arg(1)->Arg(2)->Arg(4)->UseRealTime();

/// The reference: filling a framebuffer of the window's size once.
void BM_FramebufferFillReference(benchmark::State& state) {
  std::vector<unsigned char> framebuffer(std::size_t(MainWidth) * MainHeight * 4);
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
