// Kadrin's VST3 component beside the reference gain processor, block sizes 32 to 1024, in one
// run: batches of blocks through Kadrin alternate with batches of blocks through the reference
// in its three forms, over the same host record and buffers, so all see the same load and the
// same caches. Kadrin is measured idle (no event sounding), during a noise event and during a
// beep event; a batch counts only when every block in it was in the wanted state. Each
// benchmark reports the ratio of Kadrin's time to each reference's: the stepped gain (a run of
// samples shares one gain, the least such an effect can do), the ramped gain (a gain per
// sample along the queue's line, as a sample-accurate effect follows automation) and the
// sliced gain (that line followed in slices of 8 samples, as the SDK's sample-accurate gain
// sample does). Last, every block carries a new gain for each processor, while Kadrin idles
// between its events: what a change of a parameter costs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "CReferenceGainProcessor.h"
#include "CVST3Instance.h"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using qen::CHostParameterChanges;
using qen::CReferenceGainProcessor;
using qen::CVST3Instance;

/// What Kadrin is doing in the blocks a benchmark counts.
enum class CKadrinState { Idle, Beep, Noise };

/// Blocks per timed batch: about 2048 samples, so the clock's own cost stays out of small
/// blocks, and at least two.
int32 batchBlocks(int32 frames) { return std::max<int32>(2, 2048 / frames); }

/// True when output channel 0 (fed with silence) carries an event in this block. Three samples
/// stand for the block: a sounding event is never zero at all of them.
bool outputHasEvent(const double* out, int32 frames) noexcept {
  return out[0] != 0.0 || out[frames / 2] != 0.0 || out[frames - 1] != 0.0;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/// True when the reference follows a change sample-accurately: a block starting at gain 0.5
/// with a point of 0.25 halfway, reached there at once (stepped), along a line (ramped) or along
/// that line at the end of each slice (sliced).
bool referenceIsSampleAccurate(CReferenceGainProcessor& reference, CReferenceGainProcessor::CForm form,
                               CVST3Instance& instance, int32 frames) {
  CHostParameterChanges change(1, 4);
  change.addPoint(CReferenceGainProcessor::GainParameter, frames / 2, 0.25);
  instance.block.setParameterChanges(&change, nullptr);
  const double before = reference.getGain();
  reference.process(instance.block.getData());
  instance.block.setParameterChanges(nullptr, nullptr);
  const double* in = instance.block.getChannel64(kInput, 0, 1);
  const double* out = instance.block.getChannel64(kOutput, 0, 1);
  const int32 half = frames / 2;
  for (int32 t = 0; t < frames; ++t) {
    double expected = t < half ? before : 0.25;
    if (form == CReferenceGainProcessor::CForm::Ramped && t < half) expected = before + (0.25 - before) * t / half;
    if (form == CReferenceGainProcessor::CForm::Sliced) {
      const int32 sliceEnd = std::min(frames, (t / CReferenceGainProcessor::SliceSamples + 1) * CReferenceGainProcessor::SliceSamples);
      expected = sliceEnd < half ? before + (0.25 - before) * sliceEnd / half : 0.25;
    }
    if (std::abs(out[t] - in[t] * expected) > 1e-12) return false;
  }
  return reference.getGain() == 0.25;
}

/// The gain a block carries when the gain changes in every block: a new value each block.
double gainOfBlock(long block) noexcept { return 0.25 + 0.5 * double(block % 7) / 6.0; }

/// A host's changes of one parameter of one processor: a point at the block's start with a new
/// value in every block (none without a parameter).
struct CGainChanges {
  CHostParameterChanges* changes = nullptr;
  ParamID parameter = 0;
  long block = 0;
  void next(ProcessData& data) noexcept {
    if (!changes) return;
    changes->clear();
    changes->addPoint(parameter, 0, gainOfBlock(block++));
    data.inputParameterChanges = changes;
  }
};

/// Runs blocks through a processor as one timed batch; the seconds it took.
template <class Processor>
double timeBatch(Processor& processor, ProcessData& data, const double* out, int32 frames, int32 blocks,
                 bool duringEvent, bool& inState, CGainChanges gain = {}) {
  inState = true;
  const auto start = std::chrono::steady_clock::now();
  for (int32 b = 0; b < blocks; ++b) {
    gain.next(data);
    processor.process(data);
    inState &= outputHasEvent(out, frames) == duringEvent;
  }
  return secondsSince(start);
}

/// Kadrin's host id of "Gain".
constexpr ParamID KadrinGainParameter = 4;

void processBesideReference(benchmark::State& state, CKadrinState wanted, bool gainChanging = false) {
  const int32 frames = int32(state.range(0));
  CVST3Instance instance(frames);
  CReferenceGainProcessor stepped(CReferenceGainProcessor::CForm::Stepped);
  CReferenceGainProcessor ramped(CReferenceGainProcessor::CForm::Ramped);
  CReferenceGainProcessor sliced(CReferenceGainProcessor::CForm::Sliced);
  if (!instance.ready || stepped.setupProcessing(instance.block.getSetup()) != kResultOk ||
      ramped.setupProcessing(instance.block.getSetup()) != kResultOk ||
      sliced.setupProcessing(instance.block.getSetup()) != kResultOk) {
    state.SkipWithError("the processors could not be set up");
    return;
  }
  if (!referenceIsSampleAccurate(stepped, CReferenceGainProcessor::CForm::Stepped, instance, frames) ||
      !referenceIsSampleAccurate(ramped, CReferenceGainProcessor::CForm::Ramped, instance, frames) ||
      !referenceIsSampleAccurate(sliced, CReferenceGainProcessor::CForm::Sliced, instance, frames)) {
    state.SkipWithError("a reference does not follow its gain changes from their offsets");
    return;
  }
  // An event every second, 1.5 s long, without variation: idle and event blocks both recur.
  instance.set("period", 1.0);
  instance.set("duration", 1.5);
  instance.set("variation", 0.0);
  if (wanted != CKadrinState::Idle) instance.set("signal", wanted == CKadrinState::Beep ? 0.0 : 1.0);
  const bool duringEvent = wanted != CKadrinState::Idle;

  // Both processors get the same empty parameter changes, as a host passes them.
  instance.changes.clear();
  instance.block.setParameterChanges(&instance.changes, nullptr);
  ProcessData& data = instance.block.getData();
  const double* out = instance.block.getChannel64(kOutput, 0, 0);
  const int32 blocks = batchBlocks(frames);
  // With changing gain, each processor gets its own changes (their ids differ) and the host's
  // record points at them while the processor runs.
  CHostParameterChanges kadrinChanges(1, 1), referenceChanges(1, 1);
  CGainChanges kadrinGain, referenceGain;
  if (gainChanging) {
    kadrinGain = CGainChanges{&kadrinChanges, KadrinGainParameter, 0};
    referenceGain = CGainChanges{&referenceChanges, CReferenceGainProcessor::GainParameter, 0};
  }
  // Twenty seconds of audio without a batch in the wanted state means it never comes.
  const long mostBatches = 1 + 20L * 44100 / (long(blocks) * frames);
  double kadrinSeconds = 0.0, steppedSeconds = 0.0, rampedSeconds = 0.0, slicedSeconds = 0.0;
  bool inState = false;
  for (auto _ : state) {
    for (long tried = 0;; ++tried) {
      if (tried == mostBatches) {
        state.SkipWithError("Kadrin never reached the wanted state");
        return;
      }
      const double elapsed = timeBatch(*instance.wrapper, data, out, frames, blocks, duringEvent, inState, kadrinGain);
      kadrinGain.block += blocks;
      if (!inState) continue;
      state.SetIterationTime(elapsed);
      kadrinSeconds += elapsed;
      break;
    }
    // The references pay the same check after each block.
    steppedSeconds += timeBatch(stepped, data, out, frames, blocks, false, inState, referenceGain);
    rampedSeconds += timeBatch(ramped, data, out, frames, blocks, false, inState, referenceGain);
    slicedSeconds += timeBatch(sliced, data, out, frames, blocks, false, inState, referenceGain);
    referenceGain.block += 3 * blocks;
    benchmark::DoNotOptimize(inState);
  }
  const double counted = double(state.iterations()) * blocks;
  state.counters["ratio_to_reference"] = steppedSeconds > 0.0 ? kadrinSeconds / steppedSeconds : 0.0;
  state.counters["ratio_to_ramped_reference"] = rampedSeconds > 0.0 ? kadrinSeconds / rampedSeconds : 0.0;
  state.counters["ratio_to_sliced_reference"] = slicedSeconds > 0.0 ? kadrinSeconds / slicedSeconds : 0.0;
  state.counters["kadrin_ns"] = 1e9 * kadrinSeconds / counted;
  state.counters["reference_ns"] = 1e9 * steppedSeconds / counted;
  state.counters["ramped_reference_ns"] = 1e9 * rampedSeconds / counted;
  state.counters["sliced_reference_ns"] = 1e9 * slicedSeconds / counted;
  state.SetItemsProcessed(int64_t(counted) * frames);
}

void BM_KadrinIdleBesideReference(benchmark::State& state) { processBesideReference(state, CKadrinState::Idle); }
void BM_KadrinNoiseBesideReference(benchmark::State& state) { processBesideReference(state, CKadrinState::Noise); }
void BM_KadrinBeepBesideReference(benchmark::State& state) { processBesideReference(state, CKadrinState::Beep); }
void BM_KadrinGainChangingBesideReference(benchmark::State& state) {
  processBesideReference(state, CKadrinState::Idle, true);
}

BENCHMARK(BM_KadrinIdleBesideReference)->RangeMultiplier(2)->Range(32, 1024)->UseManualTime();
BENCHMARK(BM_KadrinNoiseBesideReference)->RangeMultiplier(2)->Range(32, 1024)->UseManualTime();
BENCHMARK(BM_KadrinBeepBesideReference)->RangeMultiplier(2)->Range(32, 1024)->UseManualTime();
BENCHMARK(BM_KadrinGainChangingBesideReference)->RangeMultiplier(2)->Range(32, 1024)->UseManualTime();

}  // namespace
