/*
 * The processor side of the test plug-in. process chooses the 32- or 64-bit path from
 * symbolicSampleSize. For each sample, CGainChanges first applies the block's "Gain" points and
 * note-on events up to that offset, then every output channel is written as input times gain. The
 * gain is a member, so it carries across blocks, and getState and setState move it as one
 * little-endian double. setProcessing sets active, which makes setBusArrangements and
 * setupProcessing refuse.
 */
#include "CTestGainProcessor.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <type_traits>

#include "Core/CFPUState.h"
#include "TestGainIds.h"
#include "base/source/fstreamer.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"

namespace qen::test {

using namespace Steinberg;
using namespace Steinberg::Vst;

int CTestGainProcessor::LiveCount = 0;

namespace {

template <class Sample>
Sample** channelsOf(AudioBusBuffers& bus) {
  // Picks the buffer array whose element type is Sample. process chooses Sample from the block's
  // symbolicSampleSize.
  if constexpr (std::is_same_v<Sample, Sample64>)
    return bus.channelBuffers64;
  else
    return bus.channelBuffers32;
}

// The changes of one block in sample order: "Gain" points and note-on events set the gain.
class CGainChanges {
 public:
  // events may be null, in which case eventCount stays 0 and the list is never read.
  explicit CGainChanges(ProcessData& data) : events(data.inputEvents) {
    if (data.inputParameterChanges)
      for (int32 index = 0; index < data.inputParameterChanges->getParameterCount(); ++index) {
        IParamValueQueue* const candidate = data.inputParameterChanges->getParameterData(index);
        // If several queues carry GainId, the last one found is used.
        if (candidate && candidate->getParameterId() == GainId) queue = candidate;
      }
    pointCount = queue ? queue->getPointCount() : 0;
    eventCount = events ? events->getEventCount() : 0;
  }

  // Applies to gain every change up to and including sample offset last.
  void applyUpTo(int32 last, ParamValue& gain) {
    for (; nextPoint < pointCount; ++nextPoint) {
      int32 offset = 0;
      ParamValue value = 0.0;
      // A point that cannot be read is skipped, not retried.
      if (queue->getPoint(nextPoint, offset, value) != kResultOk) continue;
      if (offset > last) break;
      gain = value;
    }
    // Events are applied after points, so at the same offset a note-on's velocity overrides a
    // "Gain" point.
    for (; nextEvent < eventCount; ++nextEvent) {
      Event event{};
      if (events->getEvent(nextEvent, event) != kResultOk) continue;
      if (event.sampleOffset > last) break;
      // Events other than note-on advance the cursor without changing the gain.
      if (event.type == Event::kNoteOnEvent) gain = event.noteOn.velocity;
    }
  }

 private:
  IParamValueQueue* queue = nullptr;
  IEventList* events;
  int32 pointCount = 0;
  int32 eventCount = 0;
  int32 nextPoint = 0;
  int32 nextEvent = 0;
};

void addOutputPoint(ProcessData& data, ParamID id, int32 offset, ParamValue value) {
  // Without an output change list, no point is written.
  if (!data.outputParameterChanges) return;
  int32 index = 0;
  if (IParamValueQueue* const queue = data.outputParameterChanges->addParameterData(id, index))
    queue->addPoint(offset, value, index);
}

}  // namespace

// Declaring the controller class is what lets a host create the separate controller.
CTestGainProcessor::CTestGainProcessor() {
  setControllerClass(TestGainControllerId);
  ++LiveCount;
}

CTestGainProcessor::~CTestGainProcessor() { --LiveCount; }

void CTestGainProcessor::addAudioBuses(SpeakerArrangement arrangement) {
  // Input and output always share one arrangement.
  audioInputs.push_back(owned(new AudioBus(STR16("Audio In"), kMain, BusInfo::kDefaultActive, arrangement)));
  audioOutputs.push_back(owned(new AudioBus(STR16("Audio Out"), kMain, BusInfo::kDefaultActive, arrangement)));
}

tresult PLUGIN_API CTestGainProcessor::initialize(FUnknown* context) {
  const tresult result = Component::initialize(context);
  if (result != kResultOk) return result;
  addAudioBuses(SpeakerArr::kStereo);
  // One event input bus with one channel.
  eventInputs.push_back(owned(new EventBus(STR16("Event In"), kMain, BusInfo::kDefaultActive, 1)));
  return kResultOk;
}

tresult PLUGIN_API CTestGainProcessor::setState(IBStream* state) {
  IBStreamer streamer(state, kLittleEndian);
  double value = 0.0;
  // A short stream or a non-finite value is refused, and the gain keeps its old value.
  if (!streamer.readDouble(value) || !std::isfinite(value)) return kResultFalse;
  gain = value;
  return kResultOk;
}

tresult PLUGIN_API CTestGainProcessor::getState(IBStream* state) {
  IBStreamer streamer(state, kLittleEndian);
  return streamer.writeDouble(gain) ? kResultOk : kResultFalse;
}

tresult PLUGIN_API CTestGainProcessor::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                          SpeakerArrangement* outputs, int32 numOuts) {
  // Refused while processing, and unless there is exactly one input and one output with the same
  // arrangement. For example, mono in with stereo out answers kResultFalse.
  if (active || numIns != 1 || numOuts != 1 || inputs[0] != outputs[0]) return kResultFalse;
  const int32 channels = SpeakerArr::getChannelCount(inputs[0]);
  // Only 1 to 8 channels are accepted.
  if (channels < 1 || channels > 8) return kResultFalse;
  // Both old buses are replaced, so getBusArrangement then reports the new arrangement.
  removeAudioBusses();
  addAudioBuses(inputs[0]);
  return kResultOk;
}

tresult PLUGIN_API CTestGainProcessor::getBusArrangement(BusDirection direction, int32 index,
                                                         SpeakerArrangement& arrangement) {
  BusList* const list = getBusList(kAudio, direction);
  // Answers kInvalidArgument for a missing list or an index outside 0..size-1.
  if (!list || index < 0 || index >= static_cast<int32>(list->size())) return kInvalidArgument;
  arrangement = static_cast<AudioBus*>(list->at(index).get())->getArrangement();
  return kResultOk;
}

tresult PLUGIN_API CTestGainProcessor::canProcessSampleSize(int32 symbolicSampleSize) {
  return symbolicSampleSize == kSample32 || symbolicSampleSize == kSample64 ? kResultOk : kResultFalse;
}

tresult PLUGIN_API CTestGainProcessor::setupProcessing(ProcessSetup& setup) {
  // Refused while processing, for a non-finite or non-positive rate, and for a maximum block below
  // 1.
  if (active || !std::isfinite(setup.sampleRate) || setup.sampleRate <= 0.0 || setup.maxSamplesPerBlock < 1)
    return kResultFalse;
  return canProcessSampleSize(setup.symbolicSampleSize);
}

tresult PLUGIN_API CTestGainProcessor::setProcessing(TBool state) {
  // active is set before the environment check, so the kNotImplemented answer still switches the
  // state.
  active = state;
  // As the SDK's own sample effects answer, when the host's environment asks for it.
  if (std::getenv("TEST_GAIN_SET_PROCESSING_NOT_IMPLEMENTED")) return kNotImplemented;
  return kResultOk;
}

template <class Sample>
void CTestGainProcessor::processSamples(ProcessData& data) {
  // A new CGainChanges per block, so its cursors start at the block's first point and event.
  CGainChanges changes(data);
  AudioBusBuffers* const input = data.numInputs > 0 ? &data.inputs[0] : nullptr;
  AudioBusBuffers* const output = data.numOutputs > 0 ? &data.outputs[0] : nullptr;
  for (int32 sample = 0; sample < data.numSamples; ++sample) {
    // Changes are applied before the sample is written, so a change at offset k already affects
    // sample k.
    changes.applyUpTo(sample, gain);
    // Without an output bus, changes are still applied and the gain ends where it would have.
    if (!output) continue;
    for (int32 channel = 0; channel < output->numChannels; ++channel) {
      // An input channel that is missing gives silence on that output channel.
      const Sample in = input && channel < input->numChannels ? channelsOf<Sample>(*input)[channel][sample] : Sample(0);
      // For Sample32, in * gain is computed in double and then rounded to float.
      channelsOf<Sample>(*output)[channel][sample] = static_cast<Sample>(in * gain);
    }
  }
  // Changes at or beyond the block's end take effect for the next block.
  changes.applyUpTo(INT32_MAX, gain);
  // Every output channel may hold sound, so no channel is flagged silent.
  if (output) output->silenceFlags = 0;
}

tresult PLUGIN_API CTestGainProcessor::process(ProcessData& data) {
  CFPUState guard;
  if (data.symbolicSampleSize == kSample64)
    processSamples<Sample64>(data);
  else
    processSamples<Sample32>(data);
  // Every input event is echoed. addEvent's answer is not checked.
  if (data.inputEvents && data.outputEvents)
    for (int32 index = 0; index < data.inputEvents->getEventCount(); ++index) {
      Event event{};
      if (data.inputEvents->getEvent(index, event) == kResultOk) data.outputEvents->addEvent(event);
    }
  // A 64-sample block puts Level at offset 63, and a 0-sample block puts it at 0.
  addOutputPoint(data, LevelId, data.numSamples > 0 ? data.numSamples - 1 : 0, gain);
  if (data.processContext)
    addOutputPoint(data, PositionId, 0, static_cast<ParamValue>(data.processContext->projectTimeSamples));
  return kResultOk;
}

}  // namespace qen::test
