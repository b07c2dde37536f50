// Where a frame's time goes, one phase at a time: finding and preparing the dirty sectors,
// drawing them on 0, 1, 2 and 4 drawing threads, the paint that copies the drawn sectors into
// the headless framebuffer, and the wake-up handshake of idle workers with nothing to do. Each
// phase is timed alone (manual time); the rest of the frame runs untimed around it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "BenchWindow.h"
#include "Core/CWorkerThread.h"
#include "Other/CWorkerThreadPool.h"
#include "UI/CSectorMap.h"

namespace {

using namespace qen;
using bench::CBenchWindow;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

/// Arguments: drawing threads, scale of the window on each axis. Every sector dirty.
void BM_FramePhaseFindDirtySectors(benchmark::State& state) {
  CBenchWindow window(0, int(state.range(0)));
  CWindowRenderer* renderer = window.window();
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    window.markDirty(CRectangle(0, 0, window.width, window.height), "ui.main");
    if (renderer->renderFindDirtySectors()) return state.SkipWithError("finding the sectors failed");
    state.SetIterationTime(secondsSince(start));
    if (renderer->renderDirtySectors()) return state.SkipWithError("drawing failed");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FramePhaseFindDirtySectors)->Arg(1)->Arg(2)->UseManualTime();

/// Arguments: drawing threads, scale. Every sector drawn, nothing shown.
void BM_FramePhaseDrawSectors(benchmark::State& state) {
  CBenchWindow window(int(state.range(0)), int(state.range(1)));
  CWindowRenderer* renderer = window.window();
  for (auto _ : state) {
    window.markDirty(CRectangle(0, 0, window.width, window.height), "ui.main");
    if (renderer->renderFindDirtySectors()) return state.SkipWithError("finding the sectors failed");
    const Clock::time_point start = Clock::now();
    if (renderer->renderDirtySectors()) return state.SkipWithError("drawing failed");
    state.SetIterationTime(secondsSince(start));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FramePhaseDrawSectors)->ArgsProduct({{0, 1, 2, 4}, {1, 2}})->UseManualTime();

/// Arguments: drawing threads, scale. The paint of a full frame: every sector copied to the
/// framebuffer.
void BM_FramePhasePaint(benchmark::State& state) {
  CBenchWindow window(int(state.range(0)), int(state.range(1)));
  CWindowRenderer* renderer = window.window();
  for (auto _ : state) {
    window.markDirty(CRectangle(0, 0, window.width, window.height), "ui.main");
    if (renderer->render()) return state.SkipWithError("the frame failed");
    const Clock::time_point start = Clock::now();
    window.pump();
    state.SetIterationTime(secondsSince(start));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FramePhasePaint)->ArgsProduct({{0, 4}, {1, 2}})->UseManualTime();

/// A worker whose job is empty: what remains is waking it and seeing it idle again.
class CIdleWorker : public CWorkerThread {
 public:
  CIdleWorker() : CWorkerThread(CString("idle-worker")) {}
  ~CIdleWorker() override { finishThread(); }
  CErrorCode performWork() override { return {}; }
};

/// Argument: workers. Starting every worker of a pool and waiting until all are idle.
void BM_FramePhaseWakeUp(benchmark::State& state) {
  CWorkerThreadPool pool;
  for (int i = 0; i < state.range(0); ++i)
    if (pool.addWorker(new CIdleWorker)) return state.SkipWithError("a worker did not start");
  for (auto _ : state) {
    pool.startAll();
    if (pool.waitAll()) return state.SkipWithError("a job failed");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FramePhaseWakeUp)->Arg(1)->Arg(2)->Arg(4)->UseRealTime();

}  // namespace
