#pragma once
// The processor of the test plug-in: multiplies every input channel by the gain. The gain
// changes at the sample offsets of the "Gain" automation points and of note-on events (which
// set it to their velocity); every event is echoed to the output events.
#include "public.sdk/source/vst/vstcomponent.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"

namespace qen::test {

class CTestGainProcessor : public Steinberg::Vst::Component, public Steinberg::Vst::IAudioProcessor {
 public:
  CTestGainProcessor();

  /// Live processors of the module (the module refuses to exit while one is alive).
  static int LiveCount;

  Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override;
  Steinberg::tresult PLUGIN_API setState(Steinberg::IBStream* state) override;
  Steinberg::tresult PLUGIN_API getState(Steinberg::IBStream* state) override;

  Steinberg::tresult PLUGIN_API setBusArrangements(Steinberg::Vst::SpeakerArrangement* inputs, Steinberg::int32 numIns,
                                                   Steinberg::Vst::SpeakerArrangement* outputs,
                                                   Steinberg::int32 numOuts) override;
  Steinberg::tresult PLUGIN_API getBusArrangement(Steinberg::Vst::BusDirection direction, Steinberg::int32 index,
                                                  Steinberg::Vst::SpeakerArrangement& arrangement) override;
  Steinberg::tresult PLUGIN_API canProcessSampleSize(Steinberg::int32 symbolicSampleSize) override;
  Steinberg::uint32 PLUGIN_API getLatencySamples() override { return 0; }
  Steinberg::tresult PLUGIN_API setupProcessing(Steinberg::Vst::ProcessSetup& setup) override;
  Steinberg::tresult PLUGIN_API setProcessing(Steinberg::TBool state) override;
  Steinberg::tresult PLUGIN_API process(Steinberg::Vst::ProcessData& data) override;
  Steinberg::uint32 PLUGIN_API getTailSamples() override { return Steinberg::Vst::kNoTail; }

  OBJ_METHODS(CTestGainProcessor, Steinberg::Vst::Component)
  DEFINE_INTERFACES
    DEF_INTERFACE(Steinberg::Vst::IAudioProcessor)
  END_DEFINE_INTERFACES(Steinberg::Vst::Component)
  REFCOUNT_METHODS(Steinberg::Vst::Component)

 protected:
  ~CTestGainProcessor() override;

 private:
  template <class Sample>
  void processSamples(Steinberg::Vst::ProcessData& data);
  void addAudioBuses(Steinberg::Vst::SpeakerArrangement arrangement);

  Steinberg::Vst::ParamValue gain = 1.0;
  bool active = false;
};

}  // namespace qen::test
