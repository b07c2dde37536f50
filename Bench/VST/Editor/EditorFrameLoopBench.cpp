// Kadrin's open editor inside a host: the CPU time of one tick of the host run loop's timer with
// nothing to draw, of a host parameter change together with the ticks that show it, and, as the
// reference in the same run, of the same ticks when the changed controls are only redrawn (the
// drawing the change causes). Times are the CPU time of the host's main thread (the frames here
// have too few dirty sectors to wake the drawing threads), the host's own poll of the run loop's
// descriptors counted in each figure. The idle tick also shows its heap calls, its share of the
// 30 µs an idle tick may take, and its median beside the mean. Last, the whole process's share of
// a core while the host's loop runs with the editor open and idle, against the same host after
// the editor closed, as a share of the 0.2 % of a core the open idle editor may cost.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "AllocationCounter.h"
#include "UI/CSectorMap.h"
#include "UI/CUpdateTimerGroup.h"
#include "UI/CWindowSharedData.h"
#include "VST/KadrinInterfaceSupport.h"

namespace {

using namespace qen;
using Steinberg::Vst::ParamID;
using Steinberg::Vst::ParameterInfo;

double clockSeconds(clockid_t clock) {
  timespec time{};
  clock_gettime(clock, &time);
  return double(time.tv_sec) + double(time.tv_nsec) * 1e-9;
}

double threadSeconds() { return clockSeconds(CLOCK_THREAD_CPUTIME_ID); }

/// Kadrin's interface opened headless in a host whose run loop the benchmark runs.
class CKadrinEditorBench : public test::KadrinInterfaceFixture {
 public:
  CKadrinEditorBench() {
    SetUp();
    editor = openEditor();
    if (!editor) return;
    settleAfterOpening();
    for (Steinberg::int32 i = 0; i < controller->getParameterCount(); ++i) {
      ParameterInfo info{};
      if (controller->getParameterInfo(i, info) != Steinberg::kResultOk) continue;
      std::string title;
      for (int c = 0; info.title[c]; ++c) title += char(info.title[c]);
      if (title.rfind("Freq", 0) == 0) freqId = info.id;
    }
  }
  ~CKadrinEditorBench() override { TearDown(); }
  void TestBody() override {}

  /// A host's change of the frequency parameter.
  void changeFrequency(double normalized) { controller->setParamNormalized(freqId, normalized); }

  bool isReady() const { return editor && knob && readout && freqId != ParamID(-1) && !runLoop.timers.empty(); }

  /// The host's run loop for seconds of wall time as a host's idle main loop runs it: asleep in
  /// its poll until a descriptor is readable or a timer is due, and at least 40 times a second.
  /// The CPU seconds of the whole process meanwhile (drawing threads included) per wall second.
  double runHostLoop(double seconds) {
    const double wallStart = test::CTestRunLoop::now();
    const double cpuStart = clockSeconds(CLOCK_PROCESS_CPUTIME_ID);
    while (test::CTestRunLoop::now() - wallStart < seconds) runLoop.pump(25);
    return (clockSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpuStart) / (test::CTestRunLoop::now() - wallStart);
  }
  /// Closes the editor as a host does when its window closes: removed, then released.
  void closeEditor() {
    editor->removed();
    releaseEditor(editor);
    editor = nullptr;
    knob = readout = nullptr;
    runLoop.pumpAll();
  }
  /// Opens a new editor of the same controller, as a host does when its window opens again.
  bool reopenEditor() {
    editor = makeEditor(controller, &frame);
    if (!editor || !attachTo(editor, reinterpret_cast<void*>(std::uintptr_t(0x400001)))) return false;
    runLoop.pumpAll();
    settleAfterOpening();
    return knob && readout;
  }

  /// Waits (not counted) until the run loop's timer is due, sleeping as a host's idle main loop
  /// does or, with busyWait, keeping the core awake; then runs the run loop once. The CPU seconds
  /// that took.
  double tick(bool busyWait = false, std::int64_t* heapCalls = nullptr) {
    const double due = runLoop.timers.front().due;
    while (test::CTestRunLoop::now() < due)
      if (!busyWait) std::this_thread::sleep_for(std::chrono::microseconds(200));
    const double start = threadSeconds();
    test::CAllocationCounter counter;
    pumpOnce();
    const double seconds = threadSeconds() - start;
    if (heapCalls) *heapCalls += counter.total();
    return seconds;
  }
  /// One run of the run loop, out of line so that a profiler can collect exactly the ticks
  /// (valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*pumpOnce*').
  __attribute__((noinline)) void pumpOnce() { runLoop.pump(0); }

  CAudioWrapperVST3Editor* editor = nullptr;
  CView* knob = nullptr;
  CView* readout = nullptr;
  ParamID freqId = ParamID(-1);

 private:
  /// Lets the opening's animations end and finds the frequency knob's views.
  void settleAfterOpening() {
    for (int i = 0; i < 20; ++i) runLoop.pump(30);
    knob = dynamic_cast<CView*>(editor->getInterfaceRoot()->findObject("ui.main-window.knob-freq.knob-base"));
    readout = dynamic_cast<CView*>(editor->getInterfaceRoot()->findObject("ui.main-window.knob-freq.readout"));
  }
};

CKadrinEditorBench& editorBench() {
  static CKadrinEditorBench bench;
  return bench;
}

/// The timer group's tick alone, again and again: the work of the frame loop and its listeners
/// with warm caches, without the host's timer, the event bridge or a wake-up.
void BM_WarmTimerGroupTick(benchmark::State& state) {
  CKadrinEditorBench& bench = editorBench();
  if (!bench.isReady()) return state.SkipWithError("the editor could not be opened");
  CWindowSharedData* shared = bench.editor->getMainWindow()->getSharedData();
  CUpdateTimerGroup* group = shared->getUpdateTimerGroup(25);  // 40 frames a second here
  if (!group) return state.SkipWithError("no group");
  for (auto _ : state) {
    const double start = threadSeconds();
    (void)group->onSystemTimerTick();
    state.SetIterationTime(threadSeconds() - start);
  }
}
BENCHMARK(BM_WarmTimerGroupTick)->UseManualTime()->Iterations(2000);

/// Ticks after a change that are counted with it: the tick that takes the change and draws, and
/// the ones after, which find nothing left.
constexpr int TicksPerChange = 3;

/// The most an idle tick may take, the thread sleeping between ticks.
constexpr double IdleTickGoalSeconds = 30e-6;

/// Argument: 0 sleeps between ticks, 1 keeps the core busy (no wake-up costs in the figure).
void BM_IdleEditorTick(benchmark::State& state) {
  CKadrinEditorBench& bench = editorBench();
  if (!bench.isReady()) return state.SkipWithError("the editor could not be opened");
  CWindowRenderer* window = bench.editor->getMainWindow();
  const int framesBefore = window->getFrameCounter();
  int sectorsDrawn = 0;
  double seconds = 0.0;
  std::int64_t heapCalls = 0;
  // Every tick's time, for the median beside the mean (a tick the machine interrupted moves
  // only the mean); reserved before the ticks, so the count of heap calls stays ours.
  std::vector<double> tickTimes;
  tickTimes.reserve(std::size_t(state.max_iterations));
  for (auto _ : state) {
    window->getSectorMap()->getRenderedSectors().clear();
    const double tickSeconds = bench.tick(state.range(0) != 0, &heapCalls);
    state.SetIterationTime(tickSeconds);
    seconds += tickSeconds;
    tickTimes.push_back(tickSeconds);
    sectorsDrawn += window->getSectorMap()->getRenderedSectors().getItemCount();
  }
  const double ticks = double(state.iterations());
  std::nth_element(tickTimes.begin(), tickTimes.begin() + tickTimes.size() / 2, tickTimes.end());
  state.counters["median_tick_us"] = tickTimes.empty() ? 0.0 : tickTimes[tickTimes.size() / 2] * 1e6;
  state.counters["frames_per_tick"] = double(window->getFrameCounter() - framesBefore) / ticks;
  state.counters["sectors_drawn_per_tick"] = double(sectorsDrawn) / ticks;
  // The test host's own pump counts too; it keeps its lists, so every heap call here would be ours.
  state.counters["heap_calls_per_tick"] = double(heapCalls) / ticks;
  state.counters["ratio_to_30us_goal"] = seconds / ticks / IdleTickGoalSeconds;
}
BENCHMARK(BM_IdleEditorTick)->ArgName("busy_wait")->Arg(0)->Arg(1)->UseManualTime()->Iterations(400);

/// The idle tick after a sweep through more memory than the caches hold, the core kept awake:
/// the cost of a tick that finds nothing of its own in the caches, as after a sleep, without the
/// scheduler's part of a wake-up. Under callgrind's cache simulator its misses of the last level
/// count the distinct lines (data and code) one idle tick touches.
void BM_IdleEditorTickAfterCacheSweep(benchmark::State& state) {
  CKadrinEditorBench& bench = editorBench();
  if (!bench.isReady()) return state.SkipWithError("the editor could not be opened");
  std::vector<std::uint64_t> sweep(std::size_t(64) << 20 >> 3);
  std::uint64_t sum = 0;
  std::int64_t heapCalls = 0;
  for (auto _ : state) {
    for (std::size_t i = 0; i < sweep.size(); i += 8) sum += ++sweep[i];
    state.SetIterationTime(bench.tick(true, &heapCalls));
  }
  benchmark::DoNotOptimize(sum);
  state.counters["heap_calls_per_tick"] = double(heapCalls) / double(state.iterations());
}
BENCHMARK(BM_IdleEditorTickAfterCacheSweep)->UseManualTime()->Iterations(100);

void BM_HostParameterChangeWithItsTicks(benchmark::State& state) {
  CKadrinEditorBench& bench = editorBench();
  if (!bench.isReady()) return state.SkipWithError("the editor could not be opened");
  int step = 0;
  for (auto _ : state) {
    const double start = threadSeconds();
    bench.changeFrequency(0.3 + 0.1 * (step++ % 4));
    double seconds = threadSeconds() - start;
    for (int i = 0; i < TicksPerChange; ++i) seconds += bench.tick();
    state.SetIterationTime(seconds);
  }
}
BENCHMARK(BM_HostParameterChangeWithItsTicks)->UseManualTime()->Iterations(200);

/// The reference: the knob and its read-out redrawn, with the same ticks.
void BM_KnobRedrawWithItsTicks(benchmark::State& state) {
  CKadrinEditorBench& bench = editorBench();
  if (!bench.isReady()) return state.SkipWithError("the editor could not be opened");
  for (auto _ : state) {
    const double start = threadSeconds();
    bench.knob->redrawAll();
    bench.readout->redrawAll();
    double seconds = threadSeconds() - start;
    for (int i = 0; i < TicksPerChange; ++i) seconds += bench.tick();
    state.SetIterationTime(seconds);
  }
}
BENCHMARK(BM_KnobRedrawWithItsTicks)->UseManualTime()->Iterations(200);

/// The most of a core an open idle editor may cost above its host.
constexpr double OpenIdleEditorGoalPercent = 0.2;

/// The whole process's share of a core while the host's run loop runs, in turns of a fixed
/// time with the editor open and idle and after the editor was closed (the same host, its loop
/// still waking at the editor's frame rate); the editor opens again between turns.
void BM_OpenIdleEditorShareOfACore(benchmark::State& state) {
  CKadrinEditorBench& bench = editorBench();
  if (!bench.isReady()) return state.SkipWithError("the editor could not be opened");
  constexpr double SecondsPerTurn = 1.0;
  constexpr int Turns = 3;
  double open = 0.0, closed = 0.0;
  for (auto _ : state) {
    for (int turn = 0; turn < Turns; ++turn) {
      (void)bench.runHostLoop(0.2);  // the loop settles after the opening
      open += bench.runHostLoop(SecondsPerTurn) / Turns;
      bench.closeEditor();
      (void)bench.runHostLoop(0.2);
      closed += bench.runHostLoop(SecondsPerTurn) / Turns;
      if (!bench.reopenEditor()) return state.SkipWithError("the editor could not be opened again");
    }
    state.SetIterationTime(2 * Turns * SecondsPerTurn);
  }
  state.counters["open_percent_of_core"] = open * 100.0;
  state.counters["closed_percent_of_core"] = closed * 100.0;
  state.counters["editor_percent_of_core"] = (open - closed) * 100.0;
  state.counters["ratio_to_0_2_percent_goal"] = (open - closed) * 100.0 / OpenIdleEditorGoalPercent;
}
BENCHMARK(BM_OpenIdleEditorShareOfACore)->UseManualTime()->Iterations(1);

}  // namespace
