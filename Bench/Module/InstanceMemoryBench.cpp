// What one more instance of the built module costs in each form (Kadrin.vst3, Kadrin.lv2,
// Kadrin.clap), loaded and called as hosts do: the resident memory it adds once made, activated
// and run for its first block; the time of its first activation (VST3 setActive(true), LV2
// activate, CLAP activate), of the start of processing after it and of its making; beside 0, 1,
// 8 and 64 others that are active and have run a block (0: the module's first instance, which
// also builds what instances share), and on average over many instances. And the resident memory
// an instance keeps once activated, run for 16 blocks and deactivated, as instances of a host's
// session are in turn.
//
// Each figure is taken in a fresh process (this program run again for the one benchmark), since
// memory a process once took stays with it: the reported value is the median of the runs (the mean
// of those of an average over instances), with their lowest and highest. KADRIN_BENCH_FORMS names
// a folder holding Kadrin.vst3, Kadrin.lv2 and Kadrin.clap to measure instead of the build's own,
// so that another build's modules (or a byte copy of the same ones, as a control) can be measured
// by the same program.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <lv2/core/lv2.h>

#include "CBenchPrivateHome.h"
#include "CModuleFormInstances.h"
#include "ResidentBytes.h"
#include "Core/CString.h"
#include "kadrin-host/CHostCLAPPlugin.h"
#include "kadrin-host/CHostModule.h"
#include "kadrin-host/CHostProcessData.h"
#include "kadrin-host/CHostedPlugin.h"

namespace {

using qen::residentBytes;
using qen::bench::formPath;
using qen::bench::fillRamp;
using qen::bench::secondsSince;
using namespace Steinberg;
using namespace Steinberg::Vst;

constexpr double SampleRate = 48000.0;
constexpr int Frames = 512;
// Fresh processes per figure.
constexpr int Runs = 5;

/// One instance of a form with stereo 32-bit buffers of Frames samples, the right input a ramp.
class CFormInstance {
 public:
  virtual ~CFormInstance() = default;
  /// Makes the instance, not activated yet; false on failure.
  virtual bool make() = 0;
  /// Activates it and starts processing; false on failure. The seconds of the activation
  /// (VST3 setActive(true), LV2 activate, CLAP activate) go to activation, those of the start
  /// of processing after it (VST3 setProcessing(true), CLAP start_processing; none in LV2) to
  /// start.
  virtual bool activate(double& activation, double& start) = 0;
  /// One block. // audio thread
  virtual void process() = 0;
  /// Stops processing and deactivates it.
  virtual void deactivate() = 0;
};

/// The VST3 module, loaded once per process as hosts load it.
qen::CHostModule& vst3Module() {
  static qen::CHostModule module;
  if (!module.isLoaded()) (void)module.load(formPath("Kadrin.vst3", KADRIN_BUNDLE).c_str());
  return module;
}

class CVST3Instance final : public CFormInstance {
 public:
  ~CVST3Instance() override { plugin.close(); }
  bool make() override {
    return vst3Module().isLoaded() && !qen::isError(plugin.open(vst3Module(), "")) &&
           !qen::isError(plugin.arrangeBuses(2, 2)) &&
           !qen::isError(data.prepare(ProcessSetup{kRealtime, kSample32, Frames, SampleRate}, {2}, {2})) &&
           plugin.getProcessor()->setupProcessing(data.getSetup()) == kResultOk;
  }
  bool activate(double& activation, double& start) override {
    fillRamp(data.getChannel32(kInput, 0, 1), Frames);
    const auto activating = std::chrono::steady_clock::now();
    if (plugin.getComponent()->setActive(true) != kResultOk) return false;
    activation = secondsSince(activating);
    const auto starting = std::chrono::steady_clock::now();
    const bool started = plugin.getProcessor()->setProcessing(true) == kResultOk;
    start = secondsSince(starting);
    return started;
  }
  void process() override {  // audio thread
    plugin.getProcessor()->process(data.getData());
    data.advance();
  }
  void deactivate() override {
    plugin.getProcessor()->setProcessing(false);
    plugin.getComponent()->setActive(false);
  }

 private:
  qen::CHostedPlugin plugin;
  qen::CHostProcessData data;
};

class CCLAPInstance final : public CFormInstance {
 public:
  ~CCLAPInstance() override { plugin.close(); }
  bool make() override {
    return !qen::isError(plugin.open(qen::CString(formPath("Kadrin.clap", KADRIN_CLAP_FILE).c_str()), qen::CString()));
  }
  bool activate(double& activation, double& start) override {
    fillRamp(in[1].data(), Frames);
    const clap_plugin_t* p = plugin.getPlugin();
    const auto activating = std::chrono::steady_clock::now();
    if (!p->activate(p, SampleRate, 1, Frames)) return false;
    activation = secondsSince(activating);
    const auto starting = std::chrono::steady_clock::now();
    const bool started = p->start_processing(p);
    start = secondsSince(starting);
    return started;
  }
  void process() override {  // audio thread
    const clap_plugin_t* p = plugin.getPlugin();
    const clap_process_t block = plugin.blockOf(&input, &output, Frames, steadyTime, &events.list);
    p->process(p, &block);
    steadyTime += Frames;
  }
  void deactivate() override {
    const clap_plugin_t* p = plugin.getPlugin();
    p->stop_processing(p);
    p->deactivate(p);
  }

 private:
  qen::CHostCLAPPlugin plugin;
  qen::CHostCLAPPlugin::CInputEvents events;
  std::vector<float> in[2] = {std::vector<float>(Frames), std::vector<float>(Frames)};
  std::vector<float> out[2] = {std::vector<float>(Frames), std::vector<float>(Frames)};
  float* inChannels[2] = {in[0].data(), in[1].data()};
  float* outChannels[2] = {out[0].data(), out[1].data()};
  clap_audio_buffer_t input{inChannels, nullptr, 2, 0, 0};
  clap_audio_buffer_t output{outChannels, nullptr, 2, 0, 0};
  std::int64_t steadyTime = 0;
};

/// The LV2 library's first descriptor, loaded once per process; null on failure.
const LV2_Descriptor* lv2Descriptor() {
  static const LV2_Descriptor* descriptor = [] {
    void* library = dlopen((formPath("Kadrin.lv2", KADRIN_LV2_BUNDLE) + "/Kadrin.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    using Entry = const LV2_Descriptor* (*)(std::uint32_t);
    const auto entry = library ? reinterpret_cast<Entry>(dlsym(library, "lv2_descriptor")) : nullptr;
    return entry ? entry(0) : nullptr;
  }();
  return descriptor;
}

/// As an LV2 host without features makes it; the controls keep their defaults.
class CLV2Instance final : public CFormInstance {
 public:
  static constexpr std::uint32_t ControlCount = 7;
  ~CLV2Instance() override {
    if (instance) lv2Descriptor()->cleanup(instance);
  }
  bool make() override {
    const LV2_Descriptor* descriptor = lv2Descriptor();
    const LV2_Feature* const noFeatures[] = {nullptr};
    if (descriptor)
      instance = descriptor->instantiate(descriptor, SampleRate, formPath("Kadrin.lv2", KADRIN_LV2_BUNDLE).c_str(), noFeatures);
    if (!instance) return false;
    for (std::uint32_t port = 0; port < 4; ++port) descriptor->connect_port(instance, port, audio[port].data());
    for (std::uint32_t i = 0; i < ControlCount; ++i) descriptor->connect_port(instance, 4 + i, &controls[i]);
    descriptor->connect_port(instance, 4 + ControlCount, &latency);
    return true;
  }
  bool activate(double& activation, double& start) override {
    fillRamp(audio[1].data(), Frames);
    const auto activating = std::chrono::steady_clock::now();
    lv2Descriptor()->activate(instance);
    activation = secondsSince(activating);
    start = 0;
    return true;
  }
  void process() override { lv2Descriptor()->run(instance, Frames); }  // audio thread
  void deactivate() override { lv2Descriptor()->deactivate(instance); }

 private:
  LV2_Handle instance = nullptr;
  std::vector<float> audio[4] = {std::vector<float>(Frames), std::vector<float>(Frames), std::vector<float>(Frames),
                                 std::vector<float>(Frames)};
  // The enable switch (on), Period, Duratn, Freq, Gain, Variatn, Signal: the plug-in's defaults.
  float controls[ControlCount] = {1.0f, 20.0f, 0.5f, 440.0f, -6.0f, 5.0f, 0.0f};
  float latency = 0.0f;
};

/// Set in the environment of a run of this program that takes one figure: the descriptor its
/// values go to.
constexpr const char* ChildVariable = "KADRIN_INSTANCE_BENCH_CHILD";

/// In such a run, writes the values to the descriptor and ends the process (its teardown is not
/// measured); elsewhere does nothing.
void reportFromChild(std::vector<double> values) {
  const int descriptor = std::atoi(std::getenv(ChildVariable));
  const std::size_t bytes = values.size() * sizeof(double);
  _exit(write(descriptor, values.data(), bytes) == ssize_t(bytes) ? 0 : 1);
}

/// Runs this program again for the one benchmark named so, which takes its figure there
/// (valueCount values); empty when that run failed.
std::vector<double> valuesOfChild(const std::string& name, std::size_t valueCount) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return {};
  const std::string filter = "--benchmark_filter=^" + name + "/";
  const pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
    // Its own report would only repeat the header.
    if (FILE* quiet = std::freopen("/dev/null", "w", stdout)) (void)quiet;
    setenv(ChildVariable, std::to_string(pipeEnds[1]).c_str(), 1);
    execl("/proc/self/exe", "ModuleBench", filter.c_str(), static_cast<char*>(nullptr));
    _exit(1);
  }
  close(pipeEnds[1]);
  std::vector<double> values(valueCount);
  const std::size_t bytes = valueCount * sizeof(double);
  std::size_t got = 0;
  for (ssize_t n; got < bytes && (n = read(pipeEnds[0], reinterpret_cast<char*>(values.data()) + got, bytes - got)) > 0;)
    got += std::size_t(n);
  close(pipeEnds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (got != bytes || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  return values;
}

/// Reports figure i of every run: the median as name, the lowest and highest beside it.
void reportSpread(benchmark::State& state, const std::vector<std::vector<double>>& runs, std::size_t i,
                  const std::string& name) {
  std::vector<double> values;
  for (const auto& run : runs) values.push_back(run[i]);
  std::sort(values.begin(), values.end());
  state.counters[name] = values[values.size() / 2];
  state.counters[name + "_min"] = values.front();
  state.counters[name + "_max"] = values.back();
}

/// Makes, activates and runs a first block of count instances, appended to all; false on failure.
template <class Instance>
bool openActive(std::vector<std::unique_ptr<CFormInstance>>& all, int count) {
  for (int i = 0; i < count; ++i) {
    all.push_back(std::make_unique<Instance>());
    double ignored = 0;
    if (!all.back()->make() || !all.back()->activate(ignored, ignored)) return false;
    all.back()->process();
  }
  return true;
}

/// One more instance beside range(0) active others: its resident bytes once made, activated and
/// run for a first block, the time of its first activation and start, and of its making (VST3
/// the component and controller made, initialised and connected, and the set-up; LV2
/// instantiate; CLAP the factory's create_plugin and init).
template <class Instance>
void furtherInstance(benchmark::State& state, const char* name) {
  const qen::CBenchPrivateHome home("kadrin-instance-memory-bench");
  if (std::getenv(ChildVariable)) {
    std::vector<std::unique_ptr<CFormInstance>> all;
    if (!openActive<Instance>(all, int(state.range(0)))) _exit(1);
    const double before = residentBytes();
    auto further = std::make_unique<Instance>();
    const auto makingStart = std::chrono::steady_clock::now();
    if (!further->make()) _exit(1);
    const double making = secondsSince(makingStart);
    double activation = 0, start = 0;
    if (!further->activate(activation, start)) _exit(1);
    further->process();
    reportFromChild({residentBytes() - before, activation * 1e3, making * 1e3, start * 1e3});
  }
  std::vector<std::vector<double>> runs;
  for (auto _ : state) {
    runs.push_back(valuesOfChild(std::string(name) + "/others:" + std::to_string(state.range(0)), 4));
    if (runs.back().empty()) return state.SkipWithError("the module could not be run in this form");
  }
  reportSpread(state, runs, 0, "resident_bytes");
  reportSpread(state, runs, 1, "activation_ms");
  reportSpread(state, runs, 2, "making_ms");
  reportSpread(state, runs, 3, "start_ms");
}

/// Set in the environment of a run that takes an average over instances: the bytes of the heap it
/// takes and writes first.
constexpr const char* HeapOffsetVariable = "KADRIN_INSTANCE_BENCH_HEAP_OFFSET";
/// The runs of an average, each at another offset within the heap's pages.
constexpr int HeapOffsets = 8;
constexpr int HeapOffsetStep = 512;

/// range(0) instances made, activated and run for a first block one after the other: the resident
/// bytes each one after the first added, on average. One further instance's figure hangs on
/// whether the block pool's chunks of the sizes it takes happened to be used up when it came, and
/// where the pages of the heap begin and end among its blocks (a page or more either way): the
/// mean over many instances hangs less on the first, and each run first takes HeapOffsetStep more
/// bytes of the heap, so that the mean over the runs (reported with the lowest and highest) does
/// not hang on the second.
template <class Instance>
void averagedInstances(benchmark::State& state, const char* name) {
  const qen::CBenchPrivateHome home("kadrin-instance-memory-bench");
  const int count = int(state.range(0));
  if (std::getenv(ChildVariable)) {
    if (const char* offset = std::getenv(HeapOffsetVariable)) {
      const std::size_t bytes = std::size_t(std::atoi(offset)) + 1;
      // Kept to the end of the run, as the heap it shifts.
      if (void* taken = std::malloc(bytes)) std::memset(taken, 1, bytes);
    }
    std::vector<std::unique_ptr<CFormInstance>> all;
    if (!openActive<Instance>(all, 1)) _exit(1);
    const double before = residentBytes();
    if (!openActive<Instance>(all, count - 1)) _exit(1);
    reportFromChild({(residentBytes() - before) / (count - 1)});
  }
  std::vector<double> values;
  for (auto _ : state) {
    setenv(HeapOffsetVariable, std::to_string(int(values.size()) % HeapOffsets * HeapOffsetStep).c_str(), 1);
    const std::vector<double> run = valuesOfChild(std::string(name) + "/instances:" + std::to_string(count), 1);
    unsetenv(HeapOffsetVariable);
    if (run.empty()) return state.SkipWithError("the module could not be run in this form");
    values.push_back(run[0]);
  }
  double total = 0.0;
  for (double value : values) total += value;
  state.counters["resident_bytes_per_instance"] = total / double(values.size());
  state.counters["resident_bytes_per_instance_min"] = *std::min_element(values.begin(), values.end());
  state.counters["resident_bytes_per_instance_max"] = *std::max_element(values.begin(), values.end());
}

/// range(0) instances made, then each in turn activated, run for 16 blocks and deactivated, as a
/// host's session may hold them: the resident bytes each keeps afterwards.
template <class Instance>
void deactivatedInstances(benchmark::State& state, const char* name) {
  const qen::CBenchPrivateHome home("kadrin-instance-memory-bench");
  const int count = int(state.range(0));
  if (std::getenv(ChildVariable)) {
    // A first instance active meanwhile builds what instances share.
    std::vector<std::unique_ptr<CFormInstance>> first;
    if (!openActive<Instance>(first, 1)) _exit(1);
    std::vector<std::unique_ptr<CFormInstance>> all;
    for (int i = 0; i < count; ++i) {
      all.push_back(std::make_unique<Instance>());
      if (!all.back()->make()) _exit(1);
    }
    const double before = residentBytes();
    for (auto& instance : all) {
      double ignored = 0;
      if (!instance->activate(ignored, ignored)) _exit(1);
      for (int b = 0; b < 16; ++b) instance->process();
      instance->deactivate();
    }
    reportFromChild({(residentBytes() - before) / count});
  }
  std::vector<std::vector<double>> runs;
  for (auto _ : state) {
    runs.push_back(valuesOfChild(std::string(name) + "/instances:" + std::to_string(count), 1));
    if (runs.back().empty()) return state.SkipWithError("the module could not be run in this form");
  }
  reportSpread(state, runs, 0, "kept_bytes_per_instance");
}

void BM_VST3FurtherInstance(benchmark::State& state) { furtherInstance<CVST3Instance>(state, "BM_VST3FurtherInstance"); }
void BM_LV2FurtherInstance(benchmark::State& state) { furtherInstance<CLV2Instance>(state, "BM_LV2FurtherInstance"); }
void BM_CLAPFurtherInstance(benchmark::State& state) { furtherInstance<CCLAPInstance>(state, "BM_CLAPFurtherInstance"); }
void BM_VST3AveragedInstance(benchmark::State& state) { averagedInstances<CVST3Instance>(state, "BM_VST3AveragedInstance"); }
void BM_LV2AveragedInstance(benchmark::State& state) { averagedInstances<CLV2Instance>(state, "BM_LV2AveragedInstance"); }
void BM_CLAPAveragedInstance(benchmark::State& state) { averagedInstances<CCLAPInstance>(state, "BM_CLAPAveragedInstance"); }
void BM_VST3DeactivatedInstanceKeeps(benchmark::State& state) { deactivatedInstances<CVST3Instance>(state, "BM_VST3DeactivatedInstanceKeeps"); }
void BM_LV2DeactivatedInstanceKeeps(benchmark::State& state) { deactivatedInstances<CLV2Instance>(state, "BM_LV2DeactivatedInstanceKeeps"); }
void BM_CLAPDeactivatedInstanceKeeps(benchmark::State& state) { deactivatedInstances<CCLAPInstance>(state, "BM_CLAPDeactivatedInstanceKeeps"); }

BENCHMARK(BM_VST3FurtherInstance)->ArgName("others")->Arg(0)->Arg(1)->Arg(8)->Arg(64)->Iterations(Runs);
BENCHMARK(BM_LV2FurtherInstance)->ArgName("others")->Arg(0)->Arg(1)->Arg(8)->Arg(64)->Iterations(Runs);
BENCHMARK(BM_CLAPFurtherInstance)->ArgName("others")->Arg(0)->Arg(1)->Arg(8)->Arg(64)->Iterations(Runs);
BENCHMARK(BM_VST3AveragedInstance)->ArgName("instances")->Arg(8)->Arg(64)->Arg(256)->Iterations(HeapOffsets);
BENCHMARK(BM_LV2AveragedInstance)->ArgName("instances")->Arg(8)->Arg(64)->Arg(256)->Iterations(HeapOffsets);
BENCHMARK(BM_CLAPAveragedInstance)->ArgName("instances")->Arg(8)->Arg(64)->Arg(256)->Iterations(HeapOffsets);
BENCHMARK(BM_VST3DeactivatedInstanceKeeps)->ArgName("instances")->Arg(8)->Iterations(Runs);
BENCHMARK(BM_LV2DeactivatedInstanceKeeps)->ArgName("instances")->Arg(8)->Iterations(Runs);
BENCHMARK(BM_CLAPDeactivatedInstanceKeeps)->ArgName("instances")->Arg(8)->Iterations(Runs);

}  // namespace
