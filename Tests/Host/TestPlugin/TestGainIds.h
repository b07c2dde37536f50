#pragma once
// What the test plug-in module "HostTestGain" and the tests that host it agree on.
#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/vst/vsttypes.h"

namespace qen::test {

/// The processor class ("Audio Module Class") and its controller class.
inline const Steinberg::FUID TestGainProcessorId(0x6B616472, 0x696E2D68, 0x6F73742D, 0x6761696E);
inline const Steinberg::FUID TestGainControllerId(0x6B616472, 0x696E2D68, 0x6F73742D, 0x63746C72);
inline constexpr char TestGainProcessorName[] = "Test Gain";
inline constexpr char TestGainControllerName[] = "Test Gain Controller";
inline constexpr char TestGainVendor[] = "Kadrin Tests";

/// Input parameter: the gain the input is multiplied by (the normalised value itself), 1 at start.
inline constexpr Steinberg::Vst::ParamID GainId = 0;
/// Output parameter: the gain in force at the end of each block.
inline constexpr Steinberg::Vst::ParamID LevelId = 1;
/// Output parameter: the project time in samples of each block's start, from the process context.
inline constexpr Steinberg::Vst::ParamID PositionId = 2;

}  // namespace qen::test
