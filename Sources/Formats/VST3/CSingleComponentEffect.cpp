/*
 * Combines the component, the audio processor and the edit controller in one object. The bus lists
 * and the processing setup live here, while the parameter and handler calls forward to
 * EditController. Each forwarded host call first opens a CControllerEntry when it reads or a
 * CHostCallEntry when it sets, and the entry stays open until the forwarded call returns. Many
 * component and processor calls answer with fixed results: not implemented, no latency, no tail.
 * terminate clears the parameters, while terminateKeepingParameters releases the busses and the
 * handlers but leaves the parameters.
 */
#include "Formats/VST3/CSingleComponentEffect.h"

#include "Formats/VST3/CControllerEntry.h"

#include <new>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace qen {

namespace {

// Appends bus (one reference, handed over) to list; null when bus is null or the list cannot grow.
template <class TBus>
TBus* appendBus(BusList& list, TBus* bus) {
  if (!bus) return nullptr;
  // Adopts the reference passed in without adding one. If push_back throws, owner's destructor
  // releases the bus, so a failed append leaks nothing.
  IPtr<Bus> owner(bus, false);
  try {
    list.push_back(owner);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  // The list now holds the bus's reference; the pointer returned is borrowed.
  return bus;
}

}  // namespace

// Until setupProcessing succeeds, the setup says realtime, 32-bit samples, at most 1024 samples
// per block and 44100 Hz.
CSingleComponentEffect::CSingleComponentEffect()
    : processSetup{kRealtime, kSample32, 1024, 44100.0},
      audioInputs(kAudio, kInput),
      audioOutputs(kAudio, kOutput),
      eventInputs(kEvent, kInput),
      eventOutputs(kEvent, kOutput) {}

AudioBus* CSingleComponentEffect::addAudioInput(const TChar* name, SpeakerArrangement arrangement, BusType busType,
                                                int32 flags) {
  // A failed allocation gives null, which appendBus passes back as null.
  return appendBus(audioInputs, new (std::nothrow) AudioBus(name, busType, flags, arrangement));
}

AudioBus* CSingleComponentEffect::addAudioOutput(const TChar* name, SpeakerArrangement arrangement, BusType busType,
                                                 int32 flags) {
  return appendBus(audioOutputs, new (std::nothrow) AudioBus(name, busType, flags, arrangement));
}

EventBus* CSingleComponentEffect::addEventInput(const TChar* name, int32 channels, BusType busType, int32 flags) {
  return appendBus(eventInputs, new (std::nothrow) EventBus(name, busType, flags, channels));
}

EventBus* CSingleComponentEffect::addEventOutput(const TChar* name, int32 channels, BusType busType, int32 flags) {
  return appendBus(eventOutputs, new (std::nothrow) EventBus(name, busType, flags, channels));
}

tresult CSingleComponentEffect::removeAudioBusses() {
  audioInputs.clear();
  audioOutputs.clear();
  return kResultOk;
}

tresult CSingleComponentEffect::removeEventBusses() {
  eventInputs.clear();
  eventOutputs.clear();
  return kResultOk;
}

tresult CSingleComponentEffect::removeAllBusses() {
  removeAudioBusses();
  // removeAudioBusses always returns kResultOk, so the event removal's result stands for both.
  return removeEventBusses();
}

tresult PLUGIN_API CSingleComponentEffect::initialize(FUnknown* context) { return EditController::initialize(context); }

tresult PLUGIN_API CSingleComponentEffect::terminate() {
  parameters.removeAll();
  // The parameters go first; everything after that is shared with terminateKeepingParameters.
  return terminateKeepingParameters();
}

tresult CSingleComponentEffect::terminateKeepingParameters() {
  removeAllBusses();
  // EditController::terminate's releases, without its removal of the parameters.
  if (componentHandler) {
    componentHandler->release();
    componentHandler = nullptr;
  }
  if (componentHandler2) {
    componentHandler2->release();
    componentHandler2 = nullptr;
  }
  return ComponentBase::terminate();
}

tresult PLUGIN_API CSingleComponentEffect::getControllerClassId(TUID) { return kNotImplemented; }

tresult PLUGIN_API CSingleComponentEffect::setIoMode(IoMode) { return kNotImplemented; }

BusList* CSingleComponentEffect::getBusList(MediaType type, BusDirection dir) {
  // Any direction or media type other than these gives null. getBusCount then reports 0, and the
  // calls that need a bus return kInvalidArgument.
  if (dir != kInput && dir != kOutput) return nullptr;
  if (type == kAudio) return dir == kInput ? &audioInputs : &audioOutputs;
  if (type == kEvent) return dir == kInput ? &eventInputs : &eventOutputs;
  return nullptr;
}

Bus* CSingleComponentEffect::findBus(MediaType type, BusDirection dir, int32 index) {
  BusList* const list = getBusList(type, dir);
  // The index comes from the host; outside 0 to size - 1 it finds no bus.
  if (!list || index < 0 || index >= static_cast<int32>(list->size())) return nullptr;
  return (*list)[std::size_t(index)].get();
}

int32 PLUGIN_API CSingleComponentEffect::getBusCount(MediaType type, BusDirection dir) {
  const BusList* const list = getBusList(type, dir);
  return list ? static_cast<int32>(list->size()) : 0;
}

tresult PLUGIN_API CSingleComponentEffect::getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& info) {
  Bus* const bus = findBus(type, dir, index);
  if (!bus) return kInvalidArgument;
  // The media type and direction come from the request; the bus fills the rest and decides between
  // kResultTrue and kResultFalse.
  info.mediaType = type;
  info.direction = dir;
  return bus->getInfo(info) ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API CSingleComponentEffect::getRoutingInfo(RoutingInfo&, RoutingInfo&) { return kNotImplemented; }

tresult PLUGIN_API CSingleComponentEffect::activateBus(MediaType type, BusDirection dir, int32 index, TBool state) {
  Bus* const bus = findBus(type, dir, index);
  if (!bus) return kInvalidArgument;
  // Any existing bus may be switched, and the answer is always kResultTrue.
  bus->setActive(state);
  return kResultTrue;
}

tresult PLUGIN_API CSingleComponentEffect::setActive(TBool) { return kResultOk; }

tresult PLUGIN_API CSingleComponentEffect::setState(IBStream*) { return kNotImplemented; }

tresult PLUGIN_API CSingleComponentEffect::getState(IBStream*) { return kNotImplemented; }

tresult PLUGIN_API CSingleComponentEffect::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                              SpeakerArrangement* outputs, int32 numOuts) {
  // A count above zero needs its array, and a negative count is refused outright.
  if (numIns < 0 || numOuts < 0 || (numIns > 0 && !inputs) || (numOuts > 0 && !outputs)) return kInvalidArgument;
  // More arrangements than busses is refused before any bus changes.
  if (numIns > static_cast<int32>(audioInputs.size()) || numOuts > static_cast<int32>(audioOutputs.size()))
    return kResultFalse;
  // Fewer arrangements than busses set only the first ones: with two inputs and one arrangement,
  // input 0 changes and input 1 keeps its own. An entry that is not an AudioBus is skipped.
  for (int32 i = 0; i < numIns; ++i)
    if (auto* bus = FCast<AudioBus>(audioInputs[std::size_t(i)].get())) bus->setArrangement(inputs[i]);
  for (int32 i = 0; i < numOuts; ++i)
    if (auto* bus = FCast<AudioBus>(audioOutputs[std::size_t(i)].get())) bus->setArrangement(outputs[i]);
  return kResultTrue;
}

tresult PLUGIN_API CSingleComponentEffect::getBusArrangement(BusDirection dir, int32 index,
                                                             SpeakerArrangement& arrangement) {
  Bus* const bus = findBus(kAudio, dir, index);
  if (!bus) return kInvalidArgument;
  const auto* audio = FCast<AudioBus>(bus);
  // An entry in the audio list that is not an AudioBus gives kResultFalse instead of an
  // arrangement.
  if (!audio) return kResultFalse;
  arrangement = audio->getArrangement();
  return kResultTrue;
}

tresult PLUGIN_API CSingleComponentEffect::canProcessSampleSize(int32 symbolicSampleSize) {
  return symbolicSampleSize == kSample32 ? kResultTrue : kResultFalse;
}

uint32 PLUGIN_API CSingleComponentEffect::getLatencySamples() { return 0; }

tresult PLUGIN_API CSingleComponentEffect::setupProcessing(ProcessSetup& setup) {
  // A setup of any sample size but 32-bit is refused, and the previous setup stays in
  // processSetup.
  if (canProcessSampleSize(setup.symbolicSampleSize) != kResultTrue) return kResultFalse;
  processSetup = setup;
  return kResultOk;
}

tresult PLUGIN_API CSingleComponentEffect::setProcessing(TBool) { return kNotImplemented; }

tresult PLUGIN_API CSingleComponentEffect::process(ProcessData&) { return kNotImplemented; }

uint32 PLUGIN_API CSingleComponentEffect::getTailSamples() { return kNoTail; }

tresult PLUGIN_API CSingleComponentEffect::queryInterface(const TUID iid, void** object) {
  // Only the component and processor interfaces are answered here; every other interface, the
  // controller's included, goes to EditController.
  QUERY_INTERFACE(iid, object, IComponent::iid, IComponent)
  QUERY_INTERFACE(iid, object, IAudioProcessor::iid, IAudioProcessor)
  return EditController::queryInterface(iid, object);
}

tresult PLUGIN_API CSingleComponentEffect::setComponentState(IBStream* state) {
  // Opened before the forward, so the state is set inside the host call's mark, on the main thread
  // the entry may have taken. The processing thread is passed so that a host's processing thread
  // is never taken as the main thread.
  CHostCallEntry entry(getProcessingThread());
  return EditController::setComponentState(state);
}

int32 PLUGIN_API CSingleComponentEffect::getParameterCount() {
  // A reading call: the entry may run posted main-thread work first but never takes the main
  // thread.
  CControllerEntry entry;
  return EditController::getParameterCount();
}

tresult PLUGIN_API CSingleComponentEffect::getParameterInfo(int32 paramIndex, ParameterInfo& info) {
  CControllerEntry entry;
  return EditController::getParameterInfo(paramIndex, info);
}

tresult PLUGIN_API CSingleComponentEffect::getParamStringByValue(ParamID tag, ParamValue valueNormalized, String128 string) {
  CControllerEntry entry;
  return EditController::getParamStringByValue(tag, valueNormalized, string);
}

tresult PLUGIN_API CSingleComponentEffect::getParamValueByString(ParamID tag, TChar* string, ParamValue& valueNormalized) {
  CControllerEntry entry;
  return EditController::getParamValueByString(tag, string, valueNormalized);
}

ParamValue PLUGIN_API CSingleComponentEffect::normalizedParamToPlain(ParamID tag, ParamValue valueNormalized) {
  CControllerEntry entry;
  return EditController::normalizedParamToPlain(tag, valueNormalized);
}

ParamValue PLUGIN_API CSingleComponentEffect::plainParamToNormalized(ParamID tag, ParamValue plainValue) {
  CControllerEntry entry;
  return EditController::plainParamToNormalized(tag, plainValue);
}

ParamValue PLUGIN_API CSingleComponentEffect::getParamNormalized(ParamID tag) {
  CControllerEntry entry;
  return EditController::getParamNormalized(tag);
}

tresult PLUGIN_API CSingleComponentEffect::setParamNormalized(ParamID tag, ParamValue value) {
  CHostCallEntry entry(getProcessingThread());
  return EditController::setParamNormalized(tag, value);
}

tresult PLUGIN_API CSingleComponentEffect::setComponentHandler(IComponentHandler* handler) {
  // Setting the handler counts as a setting call, so the entry stays open across EditController's
  // change of handler.
  CHostCallEntry entry(getProcessingThread());
  return EditController::setComponentHandler(handler);
}

}  // namespace qen
