// Built at -O1 (Bench/VST/CMakeLists.txt), as the plain sample effect the benchmarks measure
// Kadrin against is.
#include "CReferenceGainProcessor.h"

#include <algorithm>

#include "pluginterfaces/vst/ivstparameterchanges.h"

namespace qen {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

/// A bus's channel pointers for the sample type.
template <class Sample>
Sample** channelsOf(AudioBusBuffers& bus) noexcept;
// Each specialization picks the bus's pointer array for its sample type, so templated code reaches
// channelBuffers32 for float and channelBuffers64 for double without testing the size at run time.
template <>
float** channelsOf<float>(AudioBusBuffers& bus) noexcept {
  return bus.channelBuffers32;
}
template <>
double** channelsOf<double>(AudioBusBuffers& bus) noexcept {
  return bus.channelBuffers64;
}

}  // namespace

// Only the bus counts are checked: one input and one output. The arrangements offered are not
// inspected.
tresult PLUGIN_API CReferenceGainProcessor::setBusArrangements(SpeakerArrangement*, int32 numIns, SpeakerArrangement*,
                                                               int32 numOuts) {
  return numIns == 1 && numOuts == 1 ? kResultTrue : kResultFalse;
}

// Bus 0 reports stereo in either direction; any other index is refused.
tresult PLUGIN_API CReferenceGainProcessor::getBusArrangement(BusDirection, int32 index, SpeakerArrangement& arr) {
  if (index != 0) return kInvalidArgument;
  arr = SpeakerArr::kStereo;
  return kResultOk;
}

tresult PLUGIN_API CReferenceGainProcessor::canProcessSampleSize(int32 symbolicSampleSize) {
  return symbolicSampleSize == kSample32 || symbolicSampleSize == kSample64 ? kResultTrue : kResultFalse;
}

// process() reads this to choose double buffers for kSample64 and float buffers for anything else.
tresult PLUGIN_API CReferenceGainProcessor::setupProcessing(ProcessSetup& setup) {
  sampleSize = setup.symbolicSampleSize;
  return kResultOk;
}

// Only the first queue whose id is GainParameter is read, and at most MaxChanges of its points. A
// point whose read fails is skipped without taking a slot. Offsets are clamped to the block: in a
// 512-sample block, -3 becomes 0 and 600 becomes 512. The return value is how many entries of
// changes are valid.
int CReferenceGainProcessor::readChanges(IParameterChanges* parameterChanges, int32 numSamples) noexcept {  // audio thread
  if (!parameterChanges) return 0;
  const int32 queues = parameterChanges->getParameterCount();
  for (int32 q = 0; q < queues; ++q) {
    IParamValueQueue* queue = parameterChanges->getParameterData(q);
    if (!queue || queue->getParameterId() != GainParameter) continue;
    const int32 points = std::min<int32>(queue->getPointCount(), MaxChanges);
    int count = 0;
    for (int32 p = 0; p < points; ++p) {
      int32 offset = 0;
      ParamValue value = 0;
      if (queue->getPoint(p, offset, value) != kResultOk) continue;
      changes[count++] = CChange{std::clamp<int32>(offset, 0, numSamples), value};
    }
    return count;
  }
  return 0;
}

template <class Sample>
void CReferenceGainProcessor::processChannels(ProcessData& data, Sample** in, Sample** out, int channels,
                                              int changeCount) noexcept {  // audio thread
  for (int c = 0; c < channels; ++c) {
    const Sample* source = in[c];
    Sample* target = out[c];
    ParamValue blockGain = gain;
    int32 t = 0;
    // The block is cut at each change offset, and segment k uses the gain in force before change
    // k. With gain 1.0, changes (100, 0.5) and (300, 0.2), and 512 samples, samples 0–99 get 1.0,
    // 100–299 get 0.5 and 300–511 get 0.2. An offset below an earlier one gives an empty segment.
    for (int k = 0; k <= changeCount; ++k) {
      const int32 end = k < changeCount ? changes[k].offset : data.numSamples;
      const Sample g = Sample(blockGain);
      for (; t < end; ++t) target[t] = source[t] * g;
      if (k < changeCount) blockGain = changes[k].gain;
    }
  }
}

// The ramp restarts each block from the gain carried over by the previous block.
void CReferenceGainProcessor::beginRamp(int changeCount) noexcept {  // audio thread
  rampValue = gain;
  rampPosition = 0;
  rampNext = 0;
  rampCount = changeCount;
  aimAtNextPoint();
}

void CReferenceGainProcessor::aimAtNextPoint() noexcept {  // audio thread
  // Points at or before the current sample are reached at once.
  while (rampNext < rampCount && changes[rampNext].offset <= rampPosition) rampValue = changes[rampNext++].gain;
  // With no point left, rampEnd of -1 is never reached by rampPosition, so the value holds still.
  if (rampNext == rampCount) {
    rampStep = 0.0;
    rampEnd = -1;
    return;
  }
  rampEnd = changes[rampNext].offset;
  // The distance is always positive, because points at or before the position were consumed above.
  // For example, from 1.0 at position 0 toward (100, 0.5), the step is -0.005.
  rampStep = (changes[rampNext].gain - rampValue) / ParamValue(rampEnd - rampPosition);
}

// Returns the gain for the current sample, then advances. On reaching a point it sets the point's
// exact gain rather than the sum of steps, so rounding does not build up.
ParamValue CReferenceGainProcessor::advanceRamp() noexcept {  // audio thread
  const ParamValue current = rampValue;
  if (++rampPosition == rampEnd) {
    rampValue = changes[rampNext++].gain;
    aimAtNextPoint();
  } else {
    rampValue += rampStep;
  }
  return current;
}

// Crosses every point up to the target and returns the gain at the slice's end, not its start. In
// the ramp above, a 32-sample slice gets 1.0 + 32 × -0.005 = 0.84.
ParamValue CReferenceGainProcessor::advanceRampBy(int32 samples) noexcept {  // audio thread
  const int32 target = rampPosition + samples;
  while (rampEnd >= 0 && target >= rampEnd) {
    rampPosition = rampEnd;
    rampValue = changes[rampNext++].gain;
    aimAtNextPoint();
  }
  rampValue += rampStep * ParamValue(target - rampPosition);
  rampPosition = target;
  return rampValue;
}

// Shifts every channel pointer of every bus by samples; a negative count moves them back.
template <class Sample>
void CReferenceGainProcessor::moveChannels(ProcessData& data, int32 samples) noexcept {  // audio thread
  for (int32 b = 0; b < data.numInputs; ++b)
    for (int32 c = 0; c < data.inputs[b].numChannels; ++c) channelsOf<Sample>(data.inputs[b])[c] += samples;
  for (int32 b = 0; b < data.numOutputs; ++b)
    for (int32 c = 0; c < data.outputs[b].numChannels; ++c) channelsOf<Sample>(data.outputs[b])[c] += samples;
}

template <class Sample>
void CReferenceGainProcessor::processSlice(ProcessData& data, Sample sliceGain) noexcept {  // audio thread
  Sample** in = channelsOf<Sample>(data.inputs[0]);
  Sample** out = channelsOf<Sample>(data.outputs[0]);
  const int channels = std::min(data.inputs[0].numChannels, data.outputs[0].numChannels);
  for (int c = 0; c < channels; ++c)
    for (int32 t = 0; t < data.numSamples; ++t) out[c][t] = in[c][t] * sliceGain;
}

// data.numSamples and the channel pointers are changed so that processSlice sees one slice at a
// time. Both are restored at the end so the host gets its buffers back as it passed them.
template <class Sample>
void CReferenceGainProcessor::processSlices(ProcessData& data, int changeCount) noexcept {  // audio thread
  beginRamp(changeCount);
  const int32 numSamples = data.numSamples;
  int32 done = 0;
  while (done < numSamples) {
    const int32 slice = std::min(SliceSamples, numSamples - done);
    data.numSamples = slice;
    processSlice(data, Sample(advanceRampBy(slice)));
    moveChannels<Sample>(data, slice);
    done += slice;
  }
  moveChannels<Sample>(data, -done);
  data.numSamples = numSamples;
}

template <class Sample>
void CReferenceGainProcessor::processFrames(ProcessData& data, Sample** in, Sample** out, int channels,
                                            int changeCount) noexcept {  // audio thread
  // Computes one gain per sample frame and applies it to all channels.
  beginRamp(changeCount);
  for (int32 t = 0; t < data.numSamples; ++t) {
    const Sample g = Sample(advanceRamp());
    for (int c = 0; c < channels; ++c) out[c][t] = in[c][t] * g;
  }
}

tresult PLUGIN_API CReferenceGainProcessor::process(ProcessData& data) {  // audio thread
  // Changes are read before the bus checks, so an empty block still carries its last change into
  // gain.
  const int changeCount = readChanges(data.inputParameterChanges, data.numSamples);
  if (data.numInputs > 0 && data.numOutputs > 0 && data.numSamples > 0) {
    AudioBusBuffers& in = data.inputs[0];
    AudioBusBuffers& out = data.outputs[0];
    const int channels = std::min(in.numChannels, out.numChannels);
    if (form == CForm::Sliced) {
      if (sampleSize == kSample64)
        processSlices<double>(data, changeCount);
      else
        processSlices<float>(data, changeCount);
    } else if (form == CForm::Ramped) {
      if (sampleSize == kSample64)
        processFrames(data, in.channelBuffers64, out.channelBuffers64, channels, changeCount);
      else
        processFrames(data, in.channelBuffers32, out.channelBuffers32, channels, changeCount);
    } else if (sampleSize == kSample64) {
      processChannels(data, in.channelBuffers64, out.channelBuffers64, channels, changeCount);
    } else {
      processChannels(data, in.channelBuffers32, out.channelBuffers32, channels, changeCount);
    }
    // Multiplying by a gain leaves silent input silent, so the input's flags hold for the output.
    out.silenceFlags = in.silenceFlags;
  }
  // The next block goes on with the last change.
  if (changeCount > 0) gain = changes[changeCount - 1].gain;
  return kResultOk;
}

}  // namespace qen
