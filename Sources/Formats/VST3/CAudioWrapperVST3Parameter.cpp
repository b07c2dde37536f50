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

bool CAudioWrapperVST3Parameter::isNews(ParamValue normalised) const noexcept {
  if (normalised != normalised) return false;  // NaN: the framework would ignore it too
  normalised = clamped(normalised);
  // The value the host sent before is sent on while the instance holds another: one that
  // waited for the parameter and was dropped for a newer change, say.
  return value.load(std::memory_order_relaxed) != normalised || extParam->getLastAutomationValue() != normalised;
}

bool CAudioWrapperVST3Parameter::setNormalized(ParamValue normalised) {
  if (!isNews(normalised)) return false;
  // The host reads its own edit back at once, also while the instance's parameter is busy; the
  // copy follows the parameter again as it takes the value (or keeps a newer one).
  value.store(clamped(normalised), std::memory_order_relaxed);
  CFPUState guard;
  announce(clamped(normalised), kChanged);
  return true;
}

bool CAudioWrapperVST3Parameter::setNormalizedWhileProcessing(ParamValue normalised) {  // audio thread
  // Not stored here: the host-automation parameter stores the value as it takes it, under its
  // lock, and a value stored first would show for a moment what the instance may never take
  // (an earlier step of the user's edit that the host sends back, one dropped for a newer
  // change), and overtake a report that looks at the copy.
  if (!isNews(normalised)) {
    // The value held may be the one last told, sent back: it is answered, so that a later
    // change of the host's own to it is taken. A value of the host's waiting for the parameter
    // is not replaced by it.
    if (extParam->isEchoAwaited() && !extParam->isHostValueWaiting())
      extParam->setAutomationValueFromHost(clamped(normalised));
    return false;
  }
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
