#include "Formats/LV2/CAudioWrapperLV2.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <vector>

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/parameters/parameters.h>

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioExtParamList.h"
#include "Formats/LV2/CAudioWrapperLV2Ports.h"
#include "Core/CBuffer.h"
#include "Core/CConsole.h"
#include "Core/CFPUState.h"
#include "Core/CHostHeldCount.h"
#include "Core/CMemoryReader.h"
#include "Core/CObject.h"
#include "Core/CSystem.h"
#include "Core/CWriteSeqBuffer.h"

namespace qen {

namespace {

// The runs store the seen port values with plain moves.
static_assert(std::atomic<std::uint32_t>::is_always_lock_free);

std::uint32_t bitsOf(float value) noexcept {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

float valueOfBits(std::uint32_t bits) noexcept {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// The plug-in's URI, read once from the shared tree; the descriptor points into it.
CByteBuffer DescriptorUri;
LV2_Descriptor Descriptor{};
bool DescriptorMade = false;

CAudioWrapperLV2* instanceOf(LV2_Handle handle) { return static_cast<CAudioWrapperLV2*>(handle); }

// Every instance of this module not freed yet, so that a handle a host passes on (to the editor)
// can be checked before it is used. A host that frees an instance after the module's static
// objects ended still removes it: the list stays while host-held objects live.
std::mutex LiveInstancesMutex;
using CInstanceList = std::vector<const CAudioWrapperLV2*>;
CInstanceList& liveInstances() {
  static CInstanceList* list;
  static const CKeptWhileHostHeld<CInstanceList> owner(list);
  return *list;
}

LV2_Handle lv2Instantiate(const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const* features) {
  CFPUState guard;
  auto* instance = new CAudioWrapperLV2(rate, features);
  if (CErrorCode err = instance->initialise()) {
    CSystem::echoErrorCodeInfo(std::move(err));
    delete instance;
    return nullptr;
  }
  return instance;
}

void lv2ConnectPort(LV2_Handle handle, uint32_t port, void* data) { instanceOf(handle)->connectPort(port, data); }

void lv2Activate(LV2_Handle handle) { instanceOf(handle)->activate(); }

void lv2Run(LV2_Handle handle, uint32_t frames) { instanceOf(handle)->run(frames); }

void lv2Deactivate(LV2_Handle handle) { instanceOf(handle)->deactivate(); }

void lv2Cleanup(LV2_Handle handle) {
  CFPUState guard;
  delete instanceOf(handle);
}

LV2_State_Status lv2SaveState(LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state, uint32_t,
                           const LV2_Feature* const*) {
  return instanceOf(handle)->saveState(store, state);
}

LV2_State_Status lv2RestoreState(LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state,
                              uint32_t, const LV2_Feature* const*) {
  return instanceOf(handle)->restoreState(retrieve, state);
}

const LV2_State_Interface StateInterface{&lv2SaveState, &lv2RestoreState};

const void* lv2ExtensionData(const char* uri) {
  if (uri && std::strcmp(uri, LV2_STATE__interface) == 0) return &StateInterface;
  return nullptr;
}

}  // namespace

const LV2_Descriptor* CAudioWrapperLV2::getDescriptor(std::uint32_t index) {
  if (index != 0) return nullptr;
  if (!DescriptorMade) {
    const CObject* shared = CObject::SharedObject.get();
    const CObject* project = shared ? shared->findObject("shared::project") : nullptr;
    const CString uri = project ? project->getStringAttribute("plugin-uri-lv2") : CString();
    if (uri.isEmpty()) return nullptr;
    uri.convertToUTF8(DescriptorUri);
    Descriptor.URI = reinterpret_cast<const char*>(DescriptorUri.getData());
    Descriptor.instantiate = &lv2Instantiate;
    Descriptor.connect_port = &lv2ConnectPort;
    Descriptor.activate = &lv2Activate;
    Descriptor.run = &lv2Run;
    Descriptor.deactivate = &lv2Deactivate;
    Descriptor.cleanup = &lv2Cleanup;
    Descriptor.extension_data = &lv2ExtensionData;
    DescriptorMade = true;
  }
  return &Descriptor;
}

void* CAudioWrapperLV2::featureData(const LV2_Feature* const* features, const char* uri) noexcept {
  for (int i = 0; features && features[i]; ++i)
    if (features[i]->URI && std::strcmp(features[i]->URI, uri) == 0) return features[i]->data;
  return nullptr;
}

CString CAudioWrapperLV2::stateKeyOf(const CString& pluginUri) { return pluginUri + "#state"; }

CString CAudioWrapperLV2::uiUriOf(const CString& pluginUri) { return pluginUri + "#ui"; }

bool CAudioWrapperLV2::isLiveInstance(const void* handle) noexcept {
  if (!handle) return false;
  const std::lock_guard<std::mutex> lock(LiveInstancesMutex);
  const CInstanceList& live = liveInstances();
  return std::find(live.begin(), live.end(), handle) != live.end();
}

CAudioWrapperLV2::CAudioWrapperLV2(double rate, const LV2_Feature* const* features) : initialRate(rate) {
  if (const LV2_Descriptor* descriptor = getDescriptor(0)) pluginUri = descriptor->URI;
  readFeatures(features);
  const std::lock_guard<std::mutex> lock(LiveInstancesMutex);
  liveInstances().push_back(this);
}

CAudioWrapperLV2::~CAudioWrapperLV2() {
  {
    const std::lock_guard<std::mutex> lock(LiveInstancesMutex);
    CInstanceList& live = liveInstances();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
  }
  // Nothing of the editor's may be called from here on.
  editorLink.store(nullptr, std::memory_order_release);
  // A host that frees the instance before cleaning up its UI: the UI's interface stands on this
  // instance's tree, so it closes now, while the tree is whole.
  while (attachedEditors.getItemCount() > 0) {
    CEditorLink* link = attachedEditors[attachedEditors.getItemCount() - 1];
    attachedEditors.erase(attachedEditors.getItemCount() - 1);
    link->onInstanceFreed();
  }
}

void CAudioWrapperLV2::readFeatures(const LV2_Feature* const* features) {
  uridMap = static_cast<LV2_URID_Map*>(featureData(features, LV2_URID__map));
  hostLog = static_cast<LV2_Log_Log*>(featureData(features, LV2_LOG__log));
  if (uridMap) {
    chunkType = uridMap->map(uridMap->handle, LV2_ATOM__Chunk);
    CByteBuffer key;
    stateKeyOf(pluginUri).convertToUTF8(key);
    stateKey = uridMap->map(uridMap->handle, reinterpret_cast<const char*>(key.getData()));
    logError = uridMap->map(uridMap->handle, LV2_LOG__Error);
    logWarning = uridMap->map(uridMap->handle, LV2_LOG__Warning);
  }
  const auto* options = static_cast<const LV2_Options_Option*>(featureData(features, LV2_OPTIONS__options));
  if (!options || !uridMap) return;
  const LV2_URID atomInt = uridMap->map(uridMap->handle, LV2_ATOM__Int);
  const LV2_URID atomFloat = uridMap->map(uridMap->handle, LV2_ATOM__Float);
  const LV2_URID maxLength = uridMap->map(uridMap->handle, LV2_BUF_SIZE__maxBlockLength);
  const LV2_URID nominalLength = uridMap->map(uridMap->handle, LV2_BUF_SIZE__nominalBlockLength);
  const LV2_URID sampleRate = uridMap->map(uridMap->handle, LV2_PARAMETERS__sampleRate);
  for (const LV2_Options_Option* option = options; option->key || option->value; ++option) {
    if (!option->value) continue;
    if (option->type == atomInt && option->size == sizeof(int32_t)) {
      const int32_t value = *static_cast<const int32_t*>(option->value);
      if (option->key == maxLength) maxBlockLength = value;
      if (option->key == nominalLength) nominalBlockLength = value;
    } else if (option->type == atomFloat && option->size == sizeof(float) && option->key == sampleRate) {
      const double rate = *static_cast<const float*>(option->value);
      // The rate instantiate gave is the host's promise; the option only fills in a missing one.
      if (!(initialRate > 0.0) && std::isfinite(rate) && rate > 0.0) initialRate = rate;
    }
  }
}

CErrorCode CAudioWrapperLV2::initialise() {
  if (CErrorCode err = init()) return err;
  postInit();
  updateSampleRate(initialRate);
  CAudioExtParamList* list = getExtParamList();
  controlCount = list ? list->getCount() : 0;
  controlPorts.setItemCount(controlCount);
  seenValues = std::make_unique<std::atomic<std::uint32_t>[]>(std::size_t(controlCount));
  portConversions.setItemCount(controlCount);
  editorWrites.setPortCount(controlCount);
  for (int i = 0; i < controlCount; ++i) {
    controlPorts[i] = nullptr;
    seenValues[i].store(bitsOf(std::numeric_limits<float>::quiet_NaN()), std::memory_order_relaxed);
    portConversions[i] = CAudioWrapperLV2Ports::conversionOf(*(*list)[i]);
  }
  wrapperInitialised = true;
  return {};
}

void CAudioWrapperLV2::connectPort(std::uint32_t port, void* data) noexcept {  // audio thread
  auto* samples = static_cast<float*>(data);
  switch (port) {
    case CAudioWrapperLV2Ports::AudioInLeft: audioIn[0] = samples; return;
    case CAudioWrapperLV2Ports::AudioInRight: audioIn[1] = samples; return;
    case CAudioWrapperLV2Ports::AudioOutLeft: audioOut[0] = samples; return;
    case CAudioWrapperLV2Ports::AudioOutRight: audioOut[1] = samples; return;
    default: break;
  }
  if (port == CAudioWrapperLV2Ports::latencyPort(controlCount)) {
    latencyOut = samples;
    return;
  }
  const int index = int(port - CAudioWrapperLV2Ports::FirstControl);
  if (port >= CAudioWrapperLV2Ports::FirstControl && index < controlCount) controlPorts[index] = samples;
}

void CAudioWrapperLV2::activate() {
  CFPUState guard;
  // The values the host set before processing starts are the instance's from the first
  // sample on, as a VST3 host's parameter values before processing.
  CAudioExtParamList* list = getExtParamList();
  for (int i = 0; i < controlCount && list; ++i) {
    const float* port = controlPorts[i];
    if (!port || std::isnan(*port) || *port == getSeenPortValue(i)) continue;
    seenValues[i].store(bitsOf(*port), std::memory_order_relaxed);
    (*list)[i]->setAutomationValueFromHost(CAudioWrapperLV2Ports::automationValueOf(portConversions[i], *port));
  }
  // The channels are configured for the runs before the first one, on this thread.
  setRunFormats();
  startProcessing();
}

void CAudioWrapperLV2::setRunFormats() noexcept {
  setInputFormat(2, false, false, 0, false, false);
  setOutputFormat(2, false, false);
}

void CAudioWrapperLV2::deactivate() {
  CFPUState guard;
  finishProcessing();
}

int CAudioWrapperLV2::maxExtEventsPerBlock() const noexcept { return controlCount; }

inline void CAudioWrapperLV2::takeControlChange(int index, float value) noexcept {  // audio thread
  seenValues[index].store(bitsOf(value), std::memory_order_relaxed);
  if (getExtParamList())
    addExtEventAutomation(0, index, CAudioWrapperLV2Ports::automationValueOf(portConversions[index], value));
}

void CAudioWrapperLV2::takeControlChanges(std::uint32_t frames) noexcept {  // audio thread
  if (editorWrites.isWatching()) {
    takeControlChangesBesideWrites(frames);
    return;
  }
  // Most runs find every port as the runs before left it: a look at each port's bits, no call.
  const int count = controlCount;
  if (count <= 0) return;
  const float* const* ports = &controlPorts[0];
  const std::atomic<std::uint32_t>* seen = seenValues.get();
  for (int i = 0; i < count; ++i) {
    if (ports[i] && bitsOf(*ports[i]) != seen[i].load(std::memory_order_relaxed)) {
      takeControlChangesFrom(i);
      return;
    }
  }
}

void CAudioWrapperLV2::takeControlChangesFrom(int first) noexcept {  // audio thread
  for (int i = first; i < controlCount; ++i) {
    const float* port = controlPorts[i];
    if (!port) continue;
    const float value = *port;
    const std::uint32_t seen = seenValues[i].load(std::memory_order_relaxed);
    if (bitsOf(value) == seen || std::isnan(value) || value == valueOfBits(seen)) continue;
    takeControlChange(i, value);
  }
}

void CAudioWrapperLV2::takeControlChangesBesideWrites(std::uint32_t frames) noexcept {  // audio thread
  const double rate = getSampleRate();
  for (int i = 0; i < controlCount; ++i) {
    const float* port = controlPorts[i];
    if (!port) continue;
    const float value = *port;
    if (std::isnan(value)) continue;
    const bool changed = value != getSeenPortValue(i);
    // An edit of the editor's that the host left out of the port: the port's value again.
    if (!editorWrites.givesWay(i, changed, value, frames, rate) && !changed) continue;
    takeControlChange(i, value);
  }
  editorWrites.endLook();
}

void CAudioWrapperLV2::run(std::uint32_t frames) noexcept {  // audio thread
  CFPUState guard;
  const CAudioCall call(*this);
  takeControlChanges(frames);
  CAudioEnv* env = getAudioEnv();
  if (latencyOut) {
    const int32_t latency = env ? env->latency.load(std::memory_order_relaxed) : 0;
    *latencyOut = float(latency > 0 ? latency : 0);
  }
  setRunFormats();
  updateChannelConfig();
  if (frames == 0) {
    // No audio: the changes are taken all the same.
    flushExtEvents();
    return;
  }
  void* inputs[2] = {audioIn[0], audioIn[1]};
  void* outputs[2] = {audioOut[0], audioOut[1]};
  performProcess(inputs, outputs, int(frames));
}

LV2_State_Status CAudioWrapperLV2::saveState(LV2_State_Store_Function store, LV2_State_Handle handle) {
  CFPUState guard;
  if (!uridMap || !store) return LV2_STATE_ERR_NO_FEATURE;
  // LV2 saves beside run() too: while active, the next run takes what waits.
  if (!isProcessingStarted()) settleParkedHostValues();
  CWriteSeqBuffer out(4096);
  CByteBuffer block;
  CErrorCode err = storeHostState(out);
  if (!err) err = out.moveToBuffer(block);
  if (err) {
    CString text;
    isError(std::move(err), text, false);
    logMessage(true, getAppName() + ": the state could not be saved: " + text);
    return LV2_STATE_ERR_UNKNOWN;
  }
  return store(handle, stateKey, block.getData(), size_t(block.getCapacity()), chunkType,
               LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

LV2_State_Status CAudioWrapperLV2::restoreState(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle) {
  CFPUState guard;
  if (!uridMap || !retrieve) return LV2_STATE_ERR_NO_FEATURE;
  size_t size = 0;
  uint32_t type = 0;
  uint32_t flags = 0;
  const void* data = retrieve(handle, stateKey, &size, &type, &flags);
  // Hosts restore presets and default states that carry only port values: nothing to load.
  if (!data) return LV2_STATE_SUCCESS;
  if (type != chunkType) {
    logMessage(true, getAppName() + ": the host's state is of another type than this plug-in saves; nothing was changed.");
    return LV2_STATE_ERR_BAD_TYPE;
  }
  if (size > size_t(MaxHostStateBytes)) {
    logMessage(true, getAppName() + ": the host's state is larger than any this plug-in saves; nothing was changed.");
    return LV2_STATE_ERR_UNKNOWN;
  }
  CMemoryReader reader(static_cast<const unsigned char*>(data), int(size));
  if (CErrorCode err = loadHostState(reader)) {
    CString text;
    isError(std::move(err), text, false);
    logMessage(true, getAppName() + ": the state was refused and nothing was changed: " + text);
    return LV2_STATE_ERR_UNKNOWN;
  }
  // What the state set stands until the host changes a port: the values the ports hold now
  // count as seen (a port the host has not connected yet is taken when it first runs), and an
  // edit of the editor's from before no longer gives way to them.
  for (int i = 0; i < controlCount; ++i)
    if (controlPorts[i]) seenValues[i].store(bitsOf(*controlPorts[i]), std::memory_order_relaxed);
  editorWrites.settleAll();
  return LV2_STATE_SUCCESS;
}

void CAudioWrapperLV2::logMessage(bool isErrorMessage, const CString& text) {
  CString line = text;
  while (!line.isEmpty() && line[line.getLength() - 1] == '\n') line = line.substr(0, line.getLength() - 1);
  CByteBuffer utf8;
  line.convertToUTF8(utf8);
  const char* bytes = reinterpret_cast<const char*>(utf8.getData());
  if (hostLog && hostLog->printf) {
    hostLog->printf(hostLog->handle, isErrorMessage ? logError : logWarning, "%s\n", bytes);
    return;
  }
  CConsole::writeToLog(bytes);
}

CAudioWrapperLV2::CEditorLink* CAudioWrapperLV2::setEditorLink(CEditorLink* link) noexcept {
  return editorLink.exchange(link, std::memory_order_acq_rel);
}

void CAudioWrapperLV2::attachEditor(CEditorLink& link) {
  attachedEditors.addUnique(&link);
  setEditorLink(&link);
}

void CAudioWrapperLV2::detachEditor(CEditorLink& link) {
  attachedEditors.remove(&link);
  CEditorLink* expected = &link;
  CEditorLink* next = attachedEditors.getItemCount() > 0 ? attachedEditors[attachedEditors.getItemCount() - 1] : nullptr;
  editorLink.compare_exchange_strong(expected, next, std::memory_order_acq_rel);
  // An open write waits for no more idle calls, nor for a release.
  if (!next) {
    editorWrites.endTurns();
    editorWrites.releaseTouches();
  }
}

void CAudioWrapperLV2::noteEditorTurn(const CEditorLink& link) noexcept {
  if (editorLink.load(std::memory_order_acquire) == &link) editorWrites.noteTurn();
}

float CAudioWrapperLV2::getSeenPortValue(int index) const noexcept {
  return index >= 0 && index < controlCount ? valueOfBits(seenValues[index].load(std::memory_order_relaxed))
                                            : std::numeric_limits<float>::quiet_NaN();
}

void CAudioWrapperLV2::setAutomationValue(int index, double value) {
  if (!wrapperInitialised || !isChangeForHost()) return;
  tellEditor([index, value](CEditorLink& link) { link.onAutomationValue(index, value); });
}

void CAudioWrapperLV2::updateProgramDisplay() {
  tellEditor([](CEditorLink& link) { link.onProgramChange(); });
}

void CAudioWrapperLV2::performBeginParamEdit(int index) {
  tellEditor([index](CEditorLink& link) { link.onParamEdit(index, true); });
}

void CAudioWrapperLV2::performEndParamEdit(int index) {
  tellEditor([index](CEditorLink& link) { link.onParamEdit(index, false); });
}

void CAudioWrapperLV2::tellEditor(std::function<void(CEditorLink&)> call) {
  // Without an editor the host hears of the framework's edits through nothing but the state:
  // nothing is posted, so nothing waits in a main loop an LV2 host without an editor never runs.
  if (!editorLink.load(std::memory_order_acquire)) return;
  interfaceThread.call([this, call = std::move(call)] {
    if (CEditorLink* link = editorLink.load(std::memory_order_acquire)) call(*link);
  });
}

}  // namespace qen
