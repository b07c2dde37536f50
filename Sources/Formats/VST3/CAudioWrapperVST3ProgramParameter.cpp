#include "Formats/VST3/CAudioWrapperVST3ProgramParameter.h"

#include <algorithm>
#include <cmath>

#include "Audio/CAudioParamRegistry.h"
#include "Formats/VST3/CAudioWrapperVST3.h"
#include "Formats/VST3/CAudioWrapperVST3Parameter.h"
#include "Core/CFPUState.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace qen {

int CAudioWrapperVST3ProgramParameter::programOf(ParamValue normalised) const {
  // A host may pass any double: outside 0..1 (or NaN, which fails both tests) the program
  // index would not fit an int.
  const ParamValue clamped = normalised > 0.0 ? std::min(normalised, 1.0) : 0.0;
  return static_cast<int>(std::round(toPlain(clamped)));
}

void CAudioWrapperVST3ProgramParameter::changed(int32 message) {
  CFPUState guard;
  if (wrapper) wrapper->selectProgramForHost(programOf(valueNormalized));
  Parameter::changed(message);
}

void CAudioWrapperVST3ProgramParameter::toString(ParamValue normalised, String128 text) const {
  CFPUState guard;
  CString id, name;
  CAudioParamRegistry::separateIdAndName(registry->getProgramName(programOf(normalised)), id, name);
  copyToHostText(name, text, 128);
}

bool CAudioWrapperVST3ProgramParameter::fromString(const TChar*, ParamValue&) const { return false; }

ParamValue CAudioWrapperVST3ProgramParameter::toPlain(ParamValue normalised) const {
  // With one program there is nothing to spread over: every value is program 0.
  return programCount > 1 ? normalised * (programCount - 1) : 0.0;
}

ParamValue CAudioWrapperVST3ProgramParameter::toNormalized(ParamValue program) const {
  return programCount > 1 ? program / (programCount - 1) : 0.0;
}

}  // namespace qen
