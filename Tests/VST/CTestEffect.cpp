/*
 * Implements the test effect: initialize adds the buses and the gain parameter only after the base
 * class has initialised, process scales the first input bus into the first output bus, and
 * LiveCount follows construction and destruction.
 */
#include "CTestEffect.h"

#include "pluginterfaces/vst/vstspeaker.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace qen::test {

int CTestEffect::LiveCount = 0;

CTestEffect::CTestEffect() { ++LiveCount; }

CTestEffect::~CTestEffect() { --LiveCount; }

FUnknown* CTestEffect::create(void*) { return static_cast<IAudioProcessor*>(new CTestEffect); }

tresult PLUGIN_API CTestEffect::initialize(FUnknown* context) {
  const tresult result = CSingleComponentEffect::initialize(context);
  // If the base class fails to initialise, no buses or parameter are added.
  if (result != kResultOk) return result;
  addAudioInput(u"Audio In", SpeakerArr::kStereo);
  addAudioOutput(u"Audio Out", SpeakerArr::kStereo);
  addEventInput(u"MIDI In", 1);
  addAudioInput(u"Sidechain", SpeakerArr::kStereo, kAux, 0);
  parameters.addParameter(u"Gain", u"", 0, 1.0, ParameterInfo::kCanAutomate, 0);
  return kResultOk;
}

tresult PLUGIN_API CTestEffect::setProcessing(TBool) { return kResultOk; }

tresult PLUGIN_API CTestEffect::process(ProcessData& data) {
  // With no main input or output there is nothing to scale, but the call still succeeds.
  if (data.numInputs < 1 || data.numOutputs < 1) return kResultOk;
  const AudioBusBuffers& in = data.inputs[0];
  AudioBusBuffers& out = data.outputs[0];
  const double gain = parameters.getParameter(0)->getNormalized();
  // Only the channels both buses have are written. For example, a 2-channel input into a 1-channel
  // output copies channel 0 only.
  const int32 channels = in.numChannels < out.numChannels ? in.numChannels : out.numChannels;
  for (int32 c = 0; c < channels; ++c)
    for (int32 i = 0; i < data.numSamples; ++i)
      out.channelBuffers32[c][i] = static_cast<Sample32>(in.channelBuffers32[c][i] * gain);
  return kResultOk;
}

}  // namespace qen::test
