/*
 * The controller side of the test plug-in. The base class's initialize runs first, then one root
 * unit and the "Gain", "Level" and "Position" parameters are registered, in that order, so "Gain"
 * is parameter index 0. setComponentState reads the processor's state, which is a single
 * little-endian double, as the normalised value of "Gain". The constructor and destructor keep
 * LiveCount current, and ModuleExit uses that count to refuse an unclean unload.
 */
#include "CTestGainController.h"

#include "TestGainIds.h"
#include "base/source/fstreamer.h"

namespace qen::test {

using namespace Steinberg;
using namespace Steinberg::Vst;

// Incremented in the constructor and decremented in the destructor.
int CTestGainController::LiveCount = 0;

CTestGainController::CTestGainController() { ++LiveCount; }

CTestGainController::~CTestGainController() { --LiveCount; }

tresult PLUGIN_API CTestGainController::initialize(FUnknown* context) {
  const tresult result = EditControllerEx1::initialize(context);
  // If the base initialisation fails, no unit or parameter is added.
  if (result != kResultOk) return result;
  addUnit(new Unit(STR16("Root"), kRootUnitId, kNoParentUnitId));
  // The title, units, step count 0 and default normalised value of 1.0 match the processor's
  // starting gain. Added first, it has index 0.
  parameters.addParameter(STR16("Gain"), STR16("x"), 0, 1.0, ParameterInfo::kCanAutomate, GainId);
  parameters.addParameter(STR16("Level"), STR16("x"), 0, 1.0, ParameterInfo::kIsReadOnly, LevelId);
  parameters.addParameter(STR16("Position"), STR16("smp"), 0, 0.0, ParameterInfo::kIsReadOnly, PositionId);
  return kResultOk;
}

tresult PLUGIN_API CTestGainController::setComponentState(IBStream* state) {
  // The byte order must match the processor's getState.
  IBStreamer streamer(state, kLittleEndian);
  double gain = 0.0;
  // A stream with fewer than 8 bytes left answers kResultFalse and leaves "Gain" unchanged.
  if (!streamer.readDouble(gain)) return kResultFalse;
  return setParamNormalized(GainId, gain);
}

}  // namespace qen::test
