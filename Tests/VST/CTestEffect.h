#pragma once
// The tests' own single-component effect: stereo "Audio In" and "Audio Out", a one-channel
// event input "MIDI In" and an inactive auxiliary "Sidechain"; one automatable parameter
// "Gain" (id 0, default 1) by which process multiplies the main input.
#include "Formats/VST3/CSingleComponentEffect.h"

namespace qen::test {

class CTestEffect : public CSingleComponentEffect {
 public:
  CTestEffect();

  /// Effects alive (made and not yet deleted).
  static int LiveCount;
  /// Makes one effect with one reference, as a factory's creation function.
  static Steinberg::FUnknown* create(void* context);

  Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override;
  Steinberg::tresult PLUGIN_API setProcessing(Steinberg::TBool state) override;
  Steinberg::tresult PLUGIN_API process(Steinberg::Vst::ProcessData& data) override;

  /// The setup setupProcessing accepted last.
  const Steinberg::Vst::ProcessSetup& getProcessSetup() const { return processSetup; }
  /// The parameter container's size.
  Steinberg::int32 getParameterObjectCount() { return parameters.getParameterCount(); }

 protected:
  ~CTestEffect() override;
};

}  // namespace qen::test
