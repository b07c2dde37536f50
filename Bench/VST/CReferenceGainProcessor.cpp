// Built at -O1 (Bench/VST/CMakeLists.txt), as the plain sample effect the benchmarks measure
// Kadrin against is.
#include "CReferenceGainProcessor.h"

#include <algorithm>

#include "pluginterfaces/vst/ivstparameterchanges.h"

namespace qen {

using namespace Steinberg;
using namespace Steinberg::Vst;

tresult PLUGIN_API CReferenceGainProcessor::setBusArrangements(SpeakerArrangement*, int32 numIns, SpeakerArrangement*,
                                                               int32 numOuts) {
  return numIns == 1 && numOuts == 1 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API CReferenceGainProcessor::getBusArrangement(BusDirection, int32 index, SpeakerArrangement& arr) {
  if (index != 0) return kInvalidArgument;
  arr = SpeakerArr::kStereo;
  return kResultOk;
}

tresult PLUGIN_API CReferenceGainProcessor::canProcessSampleSize(int32 symbolicSampleSize) {
  return symbolicSampleSize == kSample32 || symbolicSampleSize == kSample64 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API CReferenceGainProcessor::setupProcessing(ProcessSetup& setup) {
  sampleSize = setup.symbolicSampleSize;
  return kResultOk;
}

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
    for (int k = 0; k <= changeCount; ++k) {
      const int32 end = k < changeCount ? changes[k].offset : data.numSamples;
      const Sample g = Sample(blockGain);
      for (; t < end; ++t) target[t] = source[t] * g;
      if (k < changeCount) blockGain = changes[k].gain;
    }
  }
}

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
  if (rampNext == rampCount) {
    rampStep = 0.0;
    rampEnd = -1;
    return;
  }
  rampEnd = changes[rampNext].offset;
  rampStep = (changes[rampNext].gain - rampValue) / ParamValue(rampEnd - rampPosition);
}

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

template <class Sample>
void CReferenceGainProcessor::processFrames(ProcessData& data, Sample** in, Sample** out, int channels,
                                            int changeCount) noexcept {  // audio thread
  beginRamp(changeCount);
  for (int32 t = 0; t < data.numSamples; ++t) {
    const Sample g = Sample(advanceRamp());
    for (int c = 0; c < channels; ++c) out[c][t] = in[c][t] * g;
  }
}

tresult PLUGIN_API CReferenceGainProcessor::process(ProcessData& data) {  // audio thread
  const int changeCount = readChanges(data.inputParameterChanges, data.numSamples);
  if (data.numInputs > 0 && data.numOutputs > 0 && data.numSamples > 0) {
    AudioBusBuffers& in = data.inputs[0];
    AudioBusBuffers& out = data.outputs[0];
    const int channels = std::min(in.numChannels, out.numChannels);
    if (form == CForm::Ramped) {
      if (sampleSize == kSample64)
        processFrames(data, in.channelBuffers64, out.channelBuffers64, channels, changeCount);
      else
        processFrames(data, in.channelBuffers32, out.channelBuffers32, channels, changeCount);
    } else if (sampleSize == kSample64) {
      processChannels(data, in.channelBuffers64, out.channelBuffers64, channels, changeCount);
    } else {
      processChannels(data, in.channelBuffers32, out.channelBuffers32, channels, changeCount);
    }
    out.silenceFlags = in.silenceFlags;
  }
  // The next block goes on with the last change.
  if (changeCount > 0) gain = changes[changeCount - 1].gain;
  return kResultOk;
}

}  // namespace qen
