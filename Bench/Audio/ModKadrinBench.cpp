// The test-signal module over stereo blocks of 512 samples: idle (the blocks passed on by
// reference), during the hold of a beep and during the fade of a noise event, beside a plain
// copy of the same buffers measured in the same run. Then beep, noise and mute events, in their
// fades and their holds, and idle blocks, at blocks of 32 to 1024 samples beside a plain gain
// loop fed and drained in the same way (the work of a gain plug-in in the same place). Last, a
// fresh module's start (what every change of a test-signal parameter brings into service) and
// the seeding of its generator beside the published step-by-step seeding.
#include <benchmark/benchmark.h>

#include <climits>
#include <cstring>
#include <vector>

#include "Audio/CDSPContext.h"
#include "Audio/Processes/CModKadrinModule.h"
#include "Support/DirectlySeededRandom.h"
#include "PlainCopy.h"

namespace {

using qen::CAudioBlock;
using qen::CDSPBlockManager;
using qen::CDSPContext;
using qen::CModKadrinModule;

constexpr int BlockLength = 512;
constexpr int Channels = 2;

// One module fed as its terminal feeds it, its outputs released as a consumer releases them.
class CModuleBench {
 public:
  explicit CModuleBench(int state, int signal, int blockLength = BlockLength) : blockLength(blockLength) {
    module.blockManager = manager;
    module.sampleRate = 48000.0;
    module.inputCount = Channels;
    module.outputCount = Channels;
    for (int c = 0; c < Channels; ++c) {
      pointers[c] = &records[c];
      module.inputs[c] = &pointers[c];
    }
    module.period = 30.0;
    module.duration = 0.5;
    module.frequency = 440.0;
    module.gain = 0.25;
    module.variation = 0.25;
    module.signalType = signal;
    module.init();
    module.state = CModKadrinModule::Idle;
    module.countdown = 1;
    processBlock();  // the event starts: level, generator, fades
    module.state = state;
    module.countdown = INT_MAX;  // the state lasts as long as the benchmark
  }

  /// Not inlined, so that a profile counts the blocks by its calls and can collect its cost alone.
  [[gnu::noinline]] void processBlock() { runBlock([this] { module.process(); }); }

  /// The reference: the same blocks through a plain gain loop instead of the module.
  void gainBlock() {
    runBlock([this] {
      const double gain = module.gain;
      for (int c = 0; c < Channels; ++c) {
        double* out = manager->alloc(blockLength * int(sizeof(double)));
        const double* in = records[c].data;
        for (int i = 0; i < blockLength; ++i) out[i] = in[i] * gain;
        module.outputs[c].data = out;
      }
    });
  }

  template <class Process>
  void runBlock(Process process) {
    for (int c = 0; c < Channels; ++c) {
      double* block = manager->alloc(blockLength * int(sizeof(double)));
      std::memcpy(block, source[c].data(), std::size_t(blockLength) * sizeof(double));
      records[c].data = block;
    }
    module.blockLength = blockLength;
    process();
    for (int c = 0; c < Channels; ++c) {
      CDSPBlockManager::release(module.outputs[c].data);
      CDSPBlockManager::release(records[c].data);
    }
  }

  const int blockLength;

  CDSPContext context;
  CDSPBlockManager* manager = context.getBlockManager(0);
  CAudioBlock records[Channels];
  const CAudioBlock* pointers[Channels] = {};
  CModKadrinModule module;
  std::vector<double> source[Channels] = {std::vector<double>(std::size_t(blockLength), 0.25),
                                          std::vector<double>(std::size_t(blockLength), 0.5)};
};

void run(benchmark::State& state, int moduleState, int signal) {
  CModuleBench bench(moduleState, signal);
  for (int i = 0; i < 4; ++i) bench.processBlock();
  for (auto _ : state) bench.processBlock();
  state.SetItemsProcessed(state.iterations() * Channels * BlockLength);
}

void idle(benchmark::State& state) { run(state, CModKadrinModule::Idle, CModKadrinModule::Beep); }
void beepHold(benchmark::State& state) { run(state, CModKadrinModule::Hold, CModKadrinModule::Beep); }
void noiseFade(benchmark::State& state) { run(state, CModKadrinModule::FadeIn, CModKadrinModule::Noise); }
void plainCopy(benchmark::State& state) { qen::bench::plainCopyStereo(state, BlockLength); }

/// Arguments: block length, signal, state (fade in or hold).
void eventBlock(benchmark::State& state) {
  const int length = int(state.range(0));
  CModuleBench bench(int(state.range(2)), int(state.range(1)), length);
  for (int i = 0; i < 4; ++i) bench.processBlock();
  for (auto _ : state) bench.processBlock();
  state.SetItemsProcessed(state.iterations() * Channels * length);
}

void gainLoop(benchmark::State& state) {
  const int length = int(state.range(0));
  CModuleBench bench(CModKadrinModule::Hold, CModKadrinModule::Beep, length);
  for (int i = 0; i < 4; ++i) bench.gainBlock();
  for (auto _ : state) bench.gainBlock();
  state.SetItemsProcessed(state.iterations() * Channels * length);
}

/// A fresh module's start on the audio thread: init of a module already fed and configured.
void freshModuleStart(benchmark::State& state) {
  CModuleBench bench(CModKadrinModule::Idle, CModKadrinModule::Noise);
  for (auto _ : state) {
    bench.module.init();
    benchmark::DoNotOptimize(bench.module.mainGenerator.u[97]);
  }
}

void seeding(benchmark::State& state) {
  qen::CUniversalRandom generator;
  std::int32_t seed = 1;
  for (auto _ : state) {
    generator.init(seed);
    seed += 7919;
    benchmark::DoNotOptimize(generator.u[97]);
  }
}

/// The reference: the published seeding, one modular step and one branch per bit.
void stepByStepSeeding(benchmark::State& state) {
  qen::CUniversalRandom generator;
  std::int32_t seed = 1;
  for (auto _ : state) {
    qen::test::seedDirectly(generator, seed);
    seed += 7919;
    benchmark::DoNotOptimize(generator.u[97]);
  }
}

BENCHMARK(eventBlock)
    ->Name("ModKadrin/stereoEvent")
    ->ArgNames({"block", "signal", "state"})
    ->ArgsProduct({{32, 64, 256, 1024}, {CModKadrinModule::Beep, CModKadrinModule::Noise, CModKadrinModule::Mute},
                   {CModKadrinModule::FadeIn, CModKadrinModule::Hold}});
BENCHMARK(eventBlock)
    ->Name("ModKadrin/stereoIdleBlock")
    ->ArgNames({"block", "signal", "state"})
    ->ArgsProduct({{32, 64, 256, 1024}, {CModKadrinModule::Noise}, {CModKadrinModule::Idle}});
BENCHMARK(gainLoop)->Name("ModKadrin/plainGainLoopStereo")->ArgName("block")->Arg(32)->Arg(64)->Arg(256)->Arg(1024);
BENCHMARK(idle)->Name("ModKadrin/stereoIdle");
BENCHMARK(beepHold)->Name("ModKadrin/stereoBeepHold");
BENCHMARK(noiseFade)->Name("ModKadrin/stereoNoiseFade");
BENCHMARK(plainCopy)->Name("ModKadrin/plainCopyStereoBlock");
BENCHMARK(freshModuleStart)->Name("ModKadrin/freshModuleStart");
BENCHMARK(seeding)->Name("ModKadrin/generatorSeeding");
BENCHMARK(stepByStepSeeding)->Name("ModKadrin/stepByStepSeedingReference");

}  // namespace
