#pragma once
// The controller of the test plug-in: the "Gain" parameter and two read-only output
// parameters, in one root unit; it takes the processor's state as its gain.
#include "public.sdk/source/vst/vsteditcontroller.h"

namespace qen::test {

class CTestGainController : public Steinberg::Vst::EditControllerEx1 {
 public:
  CTestGainController();

  /// Live controllers of the module (the module refuses to exit while one is alive).
  static int LiveCount;

  Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override;
  Steinberg::tresult PLUGIN_API setComponentState(Steinberg::IBStream* state) override;

 protected:
  ~CTestGainController() override;
};

}  // namespace qen::test
