#include "Formats/VST3/CAudioWrapperVST3Parameter.h"

#include "Audio/CAudioExtParam.h"
#include "Core/CFPUState.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace qen {

void copyToHostText(const CString& text, TChar* buffer, int size) {
  if (size <= 0) return;
  const CString narrow = text.isWideChar() ? text.convertToASCII() : text;
  int n = narrow.getLength();
  if (n > size - 1) n = size - 1;
  for (int i = 0; i < n; ++i) buffer[i] = static_cast<TChar>(narrow[i] & 0xFF);
  buffer[n] = 0;
}

bool CAudioWrapperVST3Parameter::store(ParamValue normalised) noexcept {
  if (normalised != normalised) return false;  // NaN: the framework would ignore it too
  normalised = clamped(normalised);
  // A read and a write rather than one exchange: the exchange's locked step is paid by every
  // host change on the audio thread. Two threads storing the same new value at once may then
  // both report it; the host-automation parameter takes an unchanged value as nothing.
  // The value the host sent before is sent on while the instance holds another: one that
  // waited for the parameter and was dropped for a newer change, say.
  if (value.load(std::memory_order_relaxed) == normalised) return extParam->getLastAutomationValue() != normalised;
  value.store(normalised, std::memory_order_relaxed);
  return true;
}

bool CAudioWrapperVST3Parameter::setNormalized(ParamValue normalised) {
  if (!store(normalised)) return false;
  CFPUState guard;
  announce(clamped(normalised), kChanged);
  return true;
}

bool CAudioWrapperVST3Parameter::setNormalizedWhileProcessing(ParamValue normalised) {  // audio thread
  if (!store(normalised)) return false;
  announce(clamped(normalised), kChanged);
  return true;
}

void CAudioWrapperVST3Parameter::changed(int32 message) {
  CFPUState guard;
  announce(getNormalized(), message);
}

void CAudioWrapperVST3Parameter::announce(ParamValue normalised, int32 message) {
  // The value this call stored, not the copy read again: another thread may have stored and
  // applied a newer one meanwhile, which this one must not overwrite in the copy only.
  extParam->setAutomationValueFromHost(normalised);
  Parameter::changed(message);
}

void CAudioWrapperVST3Parameter::toString(ParamValue normalised, String128 text) const {
  CFPUState guard;
  copyToHostText(extParam->getParameterReadoutVal(normalised), text, 128);
}

bool CAudioWrapperVST3Parameter::fromString(const TChar* text, ParamValue& normalised) const {
  CFPUState guard;
  CString typed;
  for (const TChar* unit = text; unit && *unit; ++unit) typed += static_cast<int>(*unit);
  bool parsed = false;
  const double value = extParam->getAutomationValueFromString(typed, &parsed);
  if (!parsed) return false;
  normalised = value;
  return true;
}

}  // namespace qen
