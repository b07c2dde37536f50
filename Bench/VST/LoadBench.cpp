// What a host pays before the first sound: loading the built bundle Kadrin.vst3 (dlopen and the
// factory) up to its first processed block, opening an instance (create, initialise, set up
// processing, activate), and the resident memory of the loaded module and of 8 and 64 open
// instances; beside the reference gain processor in a module of its own (ReferenceGain.vst3,
// the stand-in for the SDK's gain sample), loaded and run for its first block in the same run.
#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "CBenchPrivateHome.h"
#include "ResidentBytes.h"
#include "CReferenceGainProcessor.h"
#include "kadrin-host/CHostModule.h"
#include "kadrin-host/CHostProcessData.h"
#include "kadrin-host/CHostedPlugin.h"

namespace {

using qen::residentBytes;
using namespace Steinberg;
using namespace Steinberg::Vst;
using qen::CHostedPlugin;
using qen::CHostModule;
using qen::CReferenceGainProcessor;
using qen::CHostProcessData;

constexpr int32 Frames = 512;

qen::CBenchPrivateHome& privateHome() {
  static qen::CBenchPrivateHome home("kadrin-load-bench");
  return home;
}

/// Stereo 64-bit buffers of Frames samples at 48 kHz.
bool prepareBlock(CHostProcessData& block) {
  ProcessSetup setup{kRealtime, kSample64, Frames, 48000.0};
  return !qen::isError(block.prepare(setup, {2}, {2}));
}

/// Opens an instance of the loaded module and starts it processing stereo blocks; true on success.
bool openInstance(const CHostModule& module, CHostedPlugin& plugin, CHostProcessData& block) {
  if (qen::isError(plugin.open(module, ""))) return false;
  if (qen::isError(plugin.arrangeBuses(2, 2))) return false;
  return !qen::isError(plugin.startProcessing(block.getSetup()));
}

/// The peak resident size of this process in bytes (VmHWM).
double peakResidentBytes() {
  double peak = 0;
  if (FILE* file = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, file))
      if (std::strncmp(line, "VmHWM:", 6) == 0) peak = std::atof(line + 6) * 1024.0;
    std::fclose(file);
  }
  return peak;
}

/// Loads the bundle (dlopen and the factory), opens an instance and processes its first block,
/// per iteration; the unloading after it is not timed.
void loadToFirstBlock(benchmark::State& state, const char* bundle) {
  privateHome();
  CHostProcessData block;
  if (!prepareBlock(block)) return state.SkipWithError("buffers");
  for (auto _ : state) {
    CHostModule module;
    if (qen::isError(module.load(bundle))) return state.SkipWithError("the module could not be loaded");
    {
      CHostedPlugin plugin;
      if (!openInstance(module, plugin, block)) return state.SkipWithError("the instance could not be opened");
      plugin.getProcessor()->process(block.getData());
      benchmark::ClobberMemory();
      state.PauseTiming();
    }
    (void)module.unload();
    state.ResumeTiming();
  }
}

void BM_KadrinLoadToFirstBlock(benchmark::State& state) { loadToFirstBlock(state, KADRIN_BUNDLE); }

/// The reference: the reference gain processor in a module of its own, built as the SDK's gain
/// sample is, through the same steps.
void BM_ReferenceGainLoadToFirstBlock(benchmark::State& state) { loadToFirstBlock(state, REFERENCE_GAIN_BUNDLE); }

/// The module loaded once for the benchmarks of instances.
CHostModule& loadedModule() {
  privateHome();
  static CHostModule module;
  if (!module.isLoaded()) (void)module.load(KADRIN_BUNDLE);
  return module;
}

void BM_KadrinOpenInstance(benchmark::State& state) {
  CHostModule& module = loadedModule();
  if (!module.isLoaded()) return state.SkipWithError("Kadrin.vst3 could not be loaded");
  CHostProcessData block;
  if (!prepareBlock(block)) return state.SkipWithError("buffers");
  for (auto _ : state) {
    CHostedPlugin plugin;
    if (!openInstance(module, plugin, block)) return state.SkipWithError("the instance could not be opened");
    benchmark::ClobberMemory();
    state.PauseTiming();
    plugin.close();
    state.ResumeTiming();
  }
}

/// Resident bytes each of range(0) open instances adds, beyond the first one.
void BM_KadrinResidentPerInstance(benchmark::State& state) {
  CHostModule& module = loadedModule();
  if (!module.isLoaded()) return state.SkipWithError("Kadrin.vst3 could not be loaded");
  const int count = int(state.range(0));
  CHostProcessData block;
  if (!prepareBlock(block)) return state.SkipWithError("buffers");
  double perInstance = 0;
  for (auto _ : state) {
    // The first instance builds what instances share; the others show what each one owns.
    CHostedPlugin first;
    if (!openInstance(module, first, block)) return state.SkipWithError("the instance could not be opened");
    first.getProcessor()->process(block.getData());
    const double before = residentBytes();
    std::vector<std::unique_ptr<CHostedPlugin>> instances;
    for (int i = 0; i < count; ++i) {
      instances.push_back(std::make_unique<CHostedPlugin>());
      if (!openInstance(module, *instances.back(), block)) return state.SkipWithError("an instance could not be opened");
      instances.back()->getProcessor()->process(block.getData());
    }
    perInstance = (residentBytes() - before) / count;
  }
  state.counters["resident_bytes_per_instance"] = perInstance;
}

/// The same figure for the reference gain processor: range(0) of them made, set up and run for
/// a first block, beyond a first one.
void BM_ReferenceGainResidentPerInstance(benchmark::State& state) {
  const int count = int(state.range(0));
  CHostProcessData block;
  if (!prepareBlock(block)) return state.SkipWithError("buffers");
  SpeakerArrangement stereo = SpeakerArr::kStereo;
  const auto openReference = [&block, &stereo] {
    auto reference = std::make_unique<CReferenceGainProcessor>();
    reference->setBusArrangements(&stereo, 1, &stereo, 1);
    reference->setupProcessing(block.getSetup());
    reference->setProcessing(true);
    reference->process(block.getData());
    return reference;
  };
  double perInstance = 0;
  for (auto _ : state) {
    const auto first = openReference();
    const double before = residentBytes();
    std::vector<std::unique_ptr<CReferenceGainProcessor>> instances;
    for (int i = 0; i < count; ++i) instances.push_back(openReference());
    perInstance = (residentBytes() - before) / count;
  }
  state.counters["resident_bytes_per_instance"] = perInstance;
}

/// Set in the environment of a child that only loads a module (see BM_KadrinLoadPeakResident):
/// the descriptor its figure goes to, and which module it loads: "K" Kadrin, "R" the reference
/// gain module, neither none.
constexpr const char* PeakChildVariable = "KADRIN_LOAD_PEAK_CHILD";

/// In such a child, before anything else of the benchmark runs: the growth of the peak resident
/// size over loading the module and getting its factory (or over nothing), written to the
/// descriptor; the child ends there.
const bool PeakChildDone = [] {
  const char* value = std::getenv(PeakChildVariable);
  if (!value) return false;
  const int descriptor = std::atoi(value);
  const char* library = std::strchr(value, 'K')   ? KADRIN_BUNDLE "/Contents/x86_64-linux/Kadrin.so"
                        : std::strchr(value, 'R') ? REFERENCE_GAIN_BUNDLE "/Contents/x86_64-linux/ReferenceGain.so"
                                                  : nullptr;
  const double before = peakResidentBytes();
  if (library) {
    void* module = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    auto* entry = module ? reinterpret_cast<bool (*)(void*)>(dlsym(module, "ModuleEntry")) : nullptr;
    auto* factory = module ? reinterpret_cast<void* (*)()>(dlsym(module, "GetPluginFactory")) : nullptr;
    if (!entry || !factory || !entry(module) || !factory()) _exit(1);
  }
  const double growth = peakResidentBytes() - before;
  if (write(descriptor, &growth, sizeof growth) != sizeof growth) _exit(1);
  _exit(0);  // the module stays loaded: its teardown is not measured
}();

/// The peak resident size a process adds by loading a module and getting its factory: a child
/// of this program that loads it (which "K" or "R", see PeakChildVariable, or none).
double childPeakGrowth(const char* which) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return -1.0;
  const pid_t child = fork();
  if (child == 0) {
    const std::string value = std::to_string(pipeEnds[1]) + which;
    setenv(PeakChildVariable, value.c_str(), 1);
    execl("/proc/self/exe", "VSTBench", static_cast<char*>(nullptr));
    _exit(1);
  }
  close(pipeEnds[1]);
  double growth = -1.0;
  if (read(pipeEnds[0], &growth, sizeof growth) != sizeof growth) growth = -1.0;
  close(pipeEnds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return growth;
}

/// The peak resident size a process adds by loading Kadrin's module and getting its factory, and
/// by loading the reference gain module the same way: children of this program that load it,
/// each beside the same child that loads nothing.
void BM_KadrinLoadPeakResident(benchmark::State& state) {
  privateHome();
  double kadrin = 0, reference = 0, without = 0;
  for (auto _ : state) {
    kadrin = childPeakGrowth("K");
    reference = childPeakGrowth("R");
    without = childPeakGrowth("");
    if (kadrin < 0 || reference < 0 || without < 0) return state.SkipWithError("a child process failed");
  }
  state.counters["peak_resident_bytes_added"] = kadrin - without;
  state.counters["reference_peak_resident_bytes_added"] = reference - without;
}

}  // namespace

BENCHMARK(BM_KadrinLoadToFirstBlock)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ReferenceGainLoadToFirstBlock)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_KadrinOpenInstance)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KadrinResidentPerInstance)->Arg(8)->Arg(64)->Iterations(1);
BENCHMARK(BM_ReferenceGainResidentPerInstance)->Arg(8)->Arg(64)->Iterations(1);
BENCHMARK(BM_KadrinLoadPeakResident)->Iterations(3);
