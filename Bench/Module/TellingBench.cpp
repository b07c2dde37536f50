// A program the host chooses through the VST3 controller, from its preset menu or a script, with
// no run loop and no editor: the plug-in tells it (restartComponent) from its own thread once the
// host's call returned. Per change, at rate changes a second, unpinned: the host's call
// (setParamNormalized of "Program", the manual time), the time from the call's start until the
// handler hears it (to_handler_us, median and 90th percentile), and the CPU time the whole
// process spends per change (cpu_us: every thread, the waiting host thread asleep). Also the
// threads the process has at the end (a thread made per change shows there).
// KADRIN_BENCH_FORMS names a folder with another build's Kadrin.vst3, to compare builds by the
// same program.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CModuleFormInstances.h"
#include "kadrin-host/CHostModule.h"
#include "kadrin-host/CHostedPlugin.h"

namespace {

using namespace qen;
using namespace qen::bench;
using namespace Steinberg;
using namespace Steinberg::Vst;
using Clock = std::chrono::steady_clock;

// Notes when each restartComponent came and wakes the host.
class CTimingHandler final : public IComponentHandler {
 public:
  tresult PLUGIN_API beginEdit(ParamID) override { return kResultOk; }
  tresult PLUGIN_API performEdit(ParamID, ParamValue) override { return kResultOk; }
  tresult PLUGIN_API endEdit(ParamID) override { return kResultOk; }
  tresult PLUGIN_API restartComponent(int32) override {
    std::lock_guard<std::mutex> lock(mutex);
    heard = Clock::now();
    ++restarts;
    told.notify_all();
    return kResultOk;
  }
  // Waits until restarts reaches count; the time it came, or none after a second.
  bool waitFor(int count, Clock::time_point& when) {
    std::unique_lock<std::mutex> lock(mutex);
    if (!told.wait_for(lock, std::chrono::seconds(1), [&] { return restarts >= count; })) return false;
    when = heard;
    return true;
  }
  tresult PLUGIN_API queryInterface(const TUID iid, void** object) override {
    if (FUnknownPrivate::iidEqual(iid, IComponentHandler::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid)) {
      *object = static_cast<IComponentHandler*>(this);
      return kResultOk;
    }
    *object = nullptr;
    return kNoInterface;
  }
  uint32 PLUGIN_API addRef() override { return 1; }
  uint32 PLUGIN_API release() override { return 1; }

 private:
  std::mutex mutex;
  std::condition_variable told;
  Clock::time_point heard;
  int restarts = 0;
};

double processCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + 1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

int threadCount() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  return -1;
}

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, std::size_t(p * double(values.size())))];
}

void BM_VST3ProgramTelling(benchmark::State& state) {
  const double rate = double(state.range(0));
  CHostModule module;
  CHostedPlugin plugin;
  if (isError(module.load(formPath("Kadrin.vst3", KADRIN_BUNDLE).c_str())) || isError(plugin.open(module, ""))) {
    state.SkipWithError("no instance");
    return;
  }
  IEditController* controller = plugin.getController();
  CTimingHandler handler;
  controller->setComponentHandler(&handler);
  ParamID program = 0;
  int32 steps = 0;
  for (int32 i = 0; i < controller->getParameterCount(); ++i) {
    ParameterInfo info{};
    if (controller->getParameterInfo(i, info) == kResultOk && (info.flags & ParameterInfo::kIsProgramChange)) {
      program = info.id;
      steps = info.stepCount;
    }
  }
  if (steps < 2) {
    state.SkipWithError("no program list");
    return;
  }
  std::vector<double> toHandler;
  int changes = 0;
  double cpu = 0.0;
  const auto period = std::chrono::duration<double>(1.0 / rate);
  auto next = Clock::now();
  for (auto _ : state) {
    std::this_thread::sleep_until(next);
    next += std::chrono::duration_cast<Clock::duration>(period);
    const double cpuBefore = processCpuSeconds();
    const auto start = Clock::now();
    controller->setParamNormalized(program, double(1 + changes % 3) / steps);
    const auto returned = Clock::now();
    Clock::time_point heard;
    if (!handler.waitFor(++changes, heard)) {
      state.SkipWithError("a change was not told");
      break;
    }
    cpu += processCpuSeconds() - cpuBefore;
    state.SetIterationTime(std::chrono::duration<double>(returned - start).count());
    toHandler.push_back(std::chrono::duration<double, std::micro>(heard - start).count());
  }
  state.counters["to_handler_us"] = percentile(toHandler, 0.5);
  state.counters["to_handler_p90_us"] = percentile(toHandler, 0.9);
  state.counters["cpu_us"] = changes ? 1e6 * cpu / changes : 0.0;
  state.counters["threads"] = threadCount();
  controller->setComponentHandler(nullptr);
  plugin.close();
  (void)module.unload();
}

BENCHMARK(BM_VST3ProgramTelling)->ArgName("rate")->Arg(20)->Arg(1000)->Iterations(200)->UseManualTime();

}  // namespace
