#include "Formats/CLAP/CAudioWrapperCLAP.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioExtParamList.h"
#include "Core/Application.h"
#include "Core/CBuffer.h"
#include "Core/CFPUState.h"
#include "Core/CMemoryReader.h"
#include "Core/CObject.h"
#include "Core/CSystem.h"
#include "Core/CWriteSeqBuffer.h"

namespace qen {

namespace {

// The descriptor's texts, read once from the shared tree; the descriptor points into them.
CByteBuffer DescriptorTexts[5];
const char* DescriptorFeatures[] = {CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, CLAP_PLUGIN_FEATURE_UTILITY,
                                    CLAP_PLUGIN_FEATURE_STEREO, nullptr};
clap_plugin_descriptor_t Descriptor{};
bool DescriptorMade = false;
CAudioWrapperCLAP::EditorFactory InstalledEditorFactory = nullptr;

// The name of the parameter the host's bypass switch stands for, as the other forms mark it.
constexpr const char* BypassName = "Bypass";

CAudioWrapperCLAP* instanceOf(const clap_plugin_t* plugin) {
  return static_cast<CAudioWrapperCLAP*>(plugin->plugin_data);
}

const char* textOf(CByteBuffer& buffer, const CString& text) {
  text.convertToUTF8(buffer);
  return reinterpret_cast<const char*>(buffer.getData());
}

void copyText(char* field, std::size_t size, const CString& text) {
  if (size == 0) return;
  CByteBuffer utf8;
  text.convertToUTF8(utf8);
  const char* bytes = reinterpret_cast<const char*>(utf8.getData());
  std::strncpy(field, bytes ? bytes : "", size - 1);
  field[size - 1] = 0;
}

// --- the plug-in's functions ---
bool clapInit(const clap_plugin_t* plugin) {
  CFPUState guard;
  return instanceOf(plugin)->initialise();
}
void clapDestroy(const clap_plugin_t* plugin) {
  CFPUState guard;
  delete instanceOf(plugin);
}
bool clapActivate(const clap_plugin_t* plugin, double rate, uint32_t, uint32_t) {
  CFPUState guard;
  return instanceOf(plugin)->activate(rate);
}
void clapDeactivate(const clap_plugin_t* plugin) {
  CFPUState guard;
  instanceOf(plugin)->deactivate();
}
bool clapStartProcessing(const clap_plugin_t* plugin) {
  CFPUState guard;
  return instanceOf(plugin)->startProcessingOnAudioThread();
}
void clapStopProcessing(const clap_plugin_t* plugin) {
  CFPUState guard;
  instanceOf(plugin)->stopProcessingOnAudioThread();
}
void clapReset(const clap_plugin_t* plugin) { instanceOf(plugin)->reset(); }
clap_process_status clapProcess(const clap_plugin_t* plugin, const clap_process_t* process) {
  return process ? instanceOf(plugin)->process(*process) : CLAP_PROCESS_ERROR;
}
void clapOnMainThread(const clap_plugin_t*) {}

// --- params ---
uint32_t paramsCount(const clap_plugin_t* plugin) { return instanceOf(plugin)->getParamCount(); }
bool paramsGetInfo(const clap_plugin_t* plugin, uint32_t index, clap_param_info_t* info) {
  CFPUState guard;
  return info && instanceOf(plugin)->getParamInfo(index, *info);
}
bool paramsGetValue(const clap_plugin_t* plugin, clap_id id, double* value) {
  return value && instanceOf(plugin)->getParamValue(id, *value);
}
bool paramsValueToText(const clap_plugin_t* plugin, clap_id id, double value, char* display, uint32_t size) {
  CFPUState guard;
  return display && size > 0 && instanceOf(plugin)->paramValueToText(id, value, display, size);
}
bool paramsTextToValue(const clap_plugin_t* plugin, clap_id id, const char* display, double* value) {
  CFPUState guard;
  return display && value && instanceOf(plugin)->paramTextToValue(id, display, *value);
}
void paramsFlush(const clap_plugin_t* plugin, const clap_input_events_t* in, const clap_output_events_t* out) {
  instanceOf(plugin)->flush(in, out);
}
const clap_plugin_params_t Params{&paramsCount, &paramsGetInfo, &paramsGetValue, &paramsValueToText,
                                  &paramsTextToValue, &paramsFlush};

// --- audio ports: one stereo input and one stereo output, processed in place ---
uint32_t portsCount(const clap_plugin_t*, bool) { return 1; }
bool portsGet(const clap_plugin_t*, uint32_t index, bool isInput, clap_audio_port_info_t* info) {
  if (index != 0 || !info) return false;
  info->id = 0;
  std::snprintf(info->name, sizeof info->name, "%s", isInput ? "Input" : "Output");
  info->flags = CLAP_AUDIO_PORT_IS_MAIN;
  info->channel_count = 2;
  info->port_type = CLAP_PORT_STEREO;
  info->in_place_pair = 0;
  return true;
}
const clap_plugin_audio_ports_t AudioPorts{&portsCount, &portsGet};

// --- state, latency ---
bool stateSave(const clap_plugin_t* plugin, const clap_ostream_t* stream) {
  CFPUState guard;
  return stream && instanceOf(plugin)->saveState(*stream);
}
bool stateLoad(const clap_plugin_t* plugin, const clap_istream_t* stream) {
  CFPUState guard;
  return stream && instanceOf(plugin)->loadState(*stream);
}
const clap_plugin_state_t State{&stateSave, &stateLoad};
uint32_t latencyGet(const clap_plugin_t* plugin) {
  CFPUState guard;
  return instanceOf(plugin)->getLatency();
}
const clap_plugin_latency_t Latency{&latencyGet};

// --- gui, timers ---
bool guiIsApiSupported(const clap_plugin_t*, const char* api, bool isFloating) {
  return api && std::strcmp(api, CLAP_WINDOW_API_X11) == 0 && !isFloating && InstalledEditorFactory;
}
bool guiGetPreferredApi(const clap_plugin_t*, const char** api, bool* isFloating) {
  if (!api || !isFloating || !InstalledEditorFactory) return false;
  *api = CLAP_WINDOW_API_X11;
  *isFloating = false;
  return true;
}
bool guiCreate(const clap_plugin_t* plugin, const char* api, bool isFloating) {
  CFPUState guard;
  return instanceOf(plugin)->createEditor(api, isFloating);
}
void guiDestroy(const clap_plugin_t* plugin) {
  CFPUState guard;
  instanceOf(plugin)->destroyEditor();
}
bool guiSetScale(const clap_plugin_t* plugin, double scale) { return instanceOf(plugin)->setEditorScale(scale); }
bool guiGetSize(const clap_plugin_t* plugin, uint32_t* width, uint32_t* height) {
  return width && height && instanceOf(plugin)->getEditorSize(*width, *height);
}
bool guiCanResize(const clap_plugin_t*) { return false; }
bool guiGetResizeHints(const clap_plugin_t*, clap_gui_resize_hints_t*) { return false; }
bool guiAdjustSize(const clap_plugin_t* plugin, uint32_t* width, uint32_t* height) {
  return guiGetSize(plugin, width, height);
}
bool guiSetSize(const clap_plugin_t* plugin, uint32_t width, uint32_t height) {
  // A fixed size: only the editor's own is accepted.
  uint32_t w = 0, h = 0;
  return guiGetSize(plugin, &w, &h) && w == width && h == height;
}
bool guiSetParent(const clap_plugin_t* plugin, const clap_window_t* window) {
  CFPUState guard;
  return window && instanceOf(plugin)->setEditorParent(*window);
}
bool guiSetTransient(const clap_plugin_t*, const clap_window_t*) { return false; }
void guiSuggestTitle(const clap_plugin_t*, const char*) {}
bool guiShow(const clap_plugin_t*) { return true; }
bool guiHide(const clap_plugin_t*) { return true; }
const clap_plugin_gui_t Gui{&guiIsApiSupported, &guiGetPreferredApi, &guiCreate,      &guiDestroy,
                            &guiSetScale,       &guiGetSize,         &guiCanResize,   &guiGetResizeHints,
                            &guiAdjustSize,     &guiSetSize,         &guiSetParent,   &guiSetTransient,
                            &guiSuggestTitle,   &guiShow,            &guiHide};
void timerOnTimer(const clap_plugin_t* plugin, clap_id timer) {
  CFPUState guard;
  instanceOf(plugin)->onTimer(timer);
}
const clap_plugin_timer_support_t TimerSupport{&timerOnTimer};

const void* clapGetExtension(const clap_plugin_t*, const char* id) {
  if (!id) return nullptr;
  if (std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &Params;
  if (std::strcmp(id, CLAP_EXT_AUDIO_PORTS) == 0) return &AudioPorts;
  if (std::strcmp(id, CLAP_EXT_STATE) == 0) return &State;
  if (std::strcmp(id, CLAP_EXT_LATENCY) == 0) return &Latency;
  if (std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0) return &TimerSupport;
  if (std::strcmp(id, CLAP_EXT_GUI) == 0 && InstalledEditorFactory) return &Gui;
  return nullptr;
}

// --- the factory and the entry ---
uint32_t factoryCount(const clap_plugin_factory_t*) { return CAudioWrapperCLAP::getDescriptor() ? 1 : 0; }
const clap_plugin_descriptor_t* factoryDescriptor(const clap_plugin_factory_t*, uint32_t index) {
  return index == 0 ? CAudioWrapperCLAP::getDescriptor() : nullptr;
}
const clap_plugin_t* factoryCreate(const clap_plugin_factory_t*, const clap_host_t* host, const char* id) {
  const clap_plugin_descriptor_t* descriptor = CAudioWrapperCLAP::getDescriptor();
  if (!host || !id || !descriptor || std::strcmp(id, descriptor->id) != 0) return nullptr;
  if (!clap_version_is_compatible(host->clap_version)) return nullptr;
  CFPUState guard;
  return (new CAudioWrapperCLAP(host))->getPlugin();
}
const clap_plugin_factory_t Factory{&factoryCount, &factoryDescriptor, &factoryCreate};


template <typename T>
const T* hostExtension(const clap_host_t* host, const char* id) {
  return host && host->get_extension ? static_cast<const T*>(host->get_extension(host, id)) : nullptr;
}

}  // namespace

const void* CAudioWrapperCLAP::getFactory(const char* id) {
  return id && std::strcmp(id, CLAP_PLUGIN_FACTORY_ID) == 0 ? &Factory : nullptr;
}

CAudioWrapperCLAP::EditorFactory CAudioWrapperCLAP::setEditorFactory(EditorFactory factory) noexcept {
  const EditorFactory before = InstalledEditorFactory;
  InstalledEditorFactory = factory;
  return before;
}

const clap_plugin_descriptor_t* CAudioWrapperCLAP::getDescriptor() {
  if (DescriptorMade) return &Descriptor;
  const CObject* shared = CObject::SharedObject.get();
  const CObject* project = shared ? shared->findObject("shared::project") : nullptr;
  if (!project || project->getStringAttribute("bundle-id").isEmpty()) return nullptr;
  Descriptor.clap_version = CLAP_VERSION;
  Descriptor.id = textOf(DescriptorTexts[0], project->getStringAttribute("bundle-id"));
  Descriptor.name = textOf(DescriptorTexts[1], project->getStringAttribute("app-name"));
  Descriptor.vendor = textOf(DescriptorTexts[2], project->getStringAttribute("app-vendor"));
  Descriptor.url = textOf(DescriptorTexts[3], project->getStringAttribute("app-vendor-url"));
  Descriptor.manual_url = "";
  Descriptor.support_url = Descriptor.url;
  Descriptor.version = textOf(DescriptorTexts[4], project->getStringAttribute("app-version"));
  Descriptor.description = "";
  Descriptor.features = DescriptorFeatures;
  DescriptorMade = true;
  return &Descriptor;
}

CAudioWrapperCLAP::CAudioWrapperCLAP(const clap_host_t* host)
    : host(host),
      heldGestures(getBlockCounter(), [this](int index) { queueOutEvent(CLAP_EVENT_PARAM_GESTURE_BEGIN, index, 0.0); },
                   [this](int index) { queueOutEvent(CLAP_EVENT_PARAM_GESTURE_END, index, 0.0); }) {
  plugin.desc = getDescriptor();
  plugin.plugin_data = this;
  plugin.init = &clapInit;
  plugin.destroy = &clapDestroy;
  plugin.activate = &clapActivate;
  plugin.deactivate = &clapDeactivate;
  plugin.start_processing = &clapStartProcessing;
  plugin.stop_processing = &clapStopProcessing;
  plugin.reset = &clapReset;
  plugin.process = &clapProcess;
  plugin.get_extension = &clapGetExtension;
  plugin.on_main_thread = &clapOnMainThread;
}

CAudioWrapperCLAP::~CAudioWrapperCLAP() {
  // A host may destroy the plug-in with its editor open.
  destroyEditor();
  if (isActive) deactivate();
}

bool CAudioWrapperCLAP::initialise() {
  if (wrapperInitialised) return true;
  hostParams = hostExtension<clap_host_params_t>(host, CLAP_EXT_PARAMS);
  hostLatency = hostExtension<clap_host_latency_t>(host, CLAP_EXT_LATENCY);
  hostGui = hostExtension<clap_host_gui_t>(host, CLAP_EXT_GUI);
  hostTimers = hostExtension<clap_host_timer_support_t>(host, CLAP_EXT_TIMER_SUPPORT);
  hostState = hostExtension<clap_host_state_t>(host, CLAP_EXT_STATE);
  if (CErrorCode err = init()) {
    CSystem::echoErrorCodeInfo(std::move(err));
    return false;
  }
  postInit();
  CAudioExtParamList* list = getExtParamList();
  paramCount = list ? list->getCount() : 0;
  paramSteps.setItemCount(paramCount);
  openGestures.setItemCount(paramCount);
  for (int i = 0; i < paramCount; ++i) {
    paramSteps[i] = (*list)[i]->getStepCount();
    openGestures[i] = 0;
  }
  wrapperInitialised = true;
  return true;
}

bool CAudioWrapperCLAP::activate(double rate) {
  if (!wrapperInitialised || !std::isfinite(rate) || rate <= 0.0) return false;
  updateSampleRate(rate);
  setInputFormat(2, false, false, 0, false, false);
  setOutputFormat(2, false, false);
  CAudioWrapper::startProcessing();
  isActive = true;
  return true;
}

void CAudioWrapperCLAP::deactivate() {
  if (!isActive) return;
  // No block comes any more: what waits is the instance's now.
  settleParkedHostValues();
  isActive = false;
  finishProcessing();
}

bool CAudioWrapperCLAP::startProcessingOnAudioThread() noexcept {  // audio thread
  if (!isActive) return false;
  // After activation processing has started already; after a stop it starts again as a fresh
  // activation's does, within what activation reserved.
  const CAudioCall call(*this);
  startProcessing();
  return true;
}

void CAudioWrapperCLAP::stopProcessingOnAudioThread() noexcept {  // audio thread
  if (!isActive) return;
  const CAudioCall call(*this);
  finishProcessing();
}

void CAudioWrapperCLAP::reset() noexcept {  // audio thread
  if (!isActive) return;
  CFPUState guard;
  const CAudioCall call(*this);
  resetProcessing();
}

int CAudioWrapperCLAP::maxExtEventsPerBlock() const noexcept { return paramCount * 16; }

int CAudioWrapperCLAP::stepsOf(int index) const noexcept {
  return index >= 0 && index < paramCount ? paramSteps[index] : 0;
}

double CAudioWrapperCLAP::automationOf(int index, double value) const noexcept {
  const int steps = stepsOf(index);
  const double automation = steps > 0 ? std::round(value) / steps : value;
  return automation < 0.0 ? 0.0 : (automation > 1.0 ? 1.0 : automation);
}

double CAudioWrapperCLAP::hostValueOf(int index, double automation) const noexcept {
  const int steps = stepsOf(index);
  return steps > 0 ? std::round(automation * steps) : automation;
}

void CAudioWrapperCLAP::takeParamEvents(const clap_input_events_t* in) noexcept {  // audio thread
  if (!in || !in->size || !in->get) return;
  const uint32_t count = in->size(in);
  for (uint32_t i = 0; i < count; ++i) {
    const clap_event_header_t* header = in->get(in, i);
    if (!header || header->space_id != CLAP_CORE_EVENT_SPACE_ID || header->type != CLAP_EVENT_PARAM_VALUE ||
        header->size < sizeof(clap_event_param_value_t))
      continue;
    const auto* event = reinterpret_cast<const clap_event_param_value_t*>(header);
    if (event->param_id >= uint32_t(paramCount) || std::isnan(event->value)) continue;
    const int index = int(event->param_id);
    addExtEventAutomation(int(header->time), index, automationOf(index, event->value));
  }
}

clap_process_status CAudioWrapperCLAP::process(const clap_process_t& data) noexcept {  // audio thread
  CFPUState guard;
  const CAudioCall call(*this);
  takeParamEvents(data.in_events);
  const bool hasAudio = data.audio_inputs_count > 0 && data.audio_outputs_count > 0 && data.audio_inputs &&
                        data.audio_outputs && data.audio_inputs[0].data32 && data.audio_outputs[0].data32;
  if (hasAudio && data.frames_count > 0) {
    const clap_audio_buffer_t& in = data.audio_inputs[0];
    clap_audio_buffer_t& out = data.audio_outputs[0];
    void* inputs[2] = {in.data32[0], in.channel_count > 1 ? in.data32[1] : in.data32[0]};
    void* outputs[2] = {out.data32[0], out.channel_count > 1 ? out.data32[1] : nullptr};
    setInputFormat(2, false, false, 0, false, false);
    setOutputFormat(2, false, false);
    updateChannelConfig();
    out.constant_mask = 0;
    performProcess(inputs, outputs, int(data.frames_count));
  } else {
    flushExtEvents();
  }
  // After the block: an edit the host's own events of this block replaced is not told.
  sendOutEvents(data.out_events);
  return CLAP_PROCESS_CONTINUE;
}

void CAudioWrapperCLAP::flush(const clap_input_events_t* in, const clap_output_events_t* out) noexcept {
  CFPUState guard;
  if (isActive) {
    // Active: the host calls this on its audio thread, in place of a block.
    const CAudioCall call(*this);
    takeParamEvents(in);
    flushExtEvents();
    // A host whose transport stopped may flush for minutes and run no block.
    applyParkedHostValues();
  } else if (in && in->size && in->get && wrapperInitialised) {
    // Not active: no block context runs, the values are the instance's at once.
    CAudioExtParamList* list = getExtParamList();
    const uint32_t count = in->size(in);
    for (uint32_t i = 0; i < count && list; ++i) {
      const clap_event_header_t* header = in->get(in, i);
      if (!header || header->space_id != CLAP_CORE_EVENT_SPACE_ID || header->type != CLAP_EVENT_PARAM_VALUE ||
          header->size < sizeof(clap_event_param_value_t))
        continue;
      const auto* event = reinterpret_cast<const clap_event_param_value_t*>(header);
      if (event->param_id >= uint32_t(paramCount)) continue;
      (*list)[int(event->param_id)]->setAutomationValueFromHost(automationOf(int(event->param_id), event->value));
    }
  }
  sendOutEvents(out);
}

void CAudioWrapperCLAP::sendOutEvents(const clap_output_events_t* out) noexcept {
  if (!out || !out->try_push) return;
  const uint32_t written = outWritten.load(std::memory_order_acquire);
  uint32_t read = outRead.load(std::memory_order_relaxed);
  for (; read != written; ++read) {
    const COutEvent& item = outQueue[read % OutQueueSize];
    if (item.type == CLAP_EVENT_PARAM_VALUE) {
      // A newer change replaced the value on its way (the host's automation, a state it
      // loaded, its value waiting for the parameter): the host knows that one, or hears of it in
      // an event of its own, and an older value told now would leave its view behind the
      // instance.
      const CAudioExtParam* param = paramOf(clap_id(item.index));
      if (!param || param->isHostValueWaiting() || param->getLastAutomationValue() != item.value) continue;
      clap_event_param_value_t event{};
      event.header = {sizeof event, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
      event.param_id = clap_id(item.index);
      event.note_id = -1;
      event.port_index = -1;
      event.channel = -1;
      event.key = -1;
      event.value = hostValueOf(item.index, item.value);
      if (!out->try_push(out, &event.header)) break;
    } else {
      clap_event_param_gesture_t event{};
      event.header = {sizeof event, 0, CLAP_CORE_EVENT_SPACE_ID, item.type, 0};
      event.param_id = clap_id(item.index);
      if (!out->try_push(out, &event.header)) break;
    }
  }
  outRead.store(read, std::memory_order_release);
}

void CAudioWrapperCLAP::queueOutEvent(std::uint16_t type, int index, double value) {
  const uint32_t written = outWritten.load(std::memory_order_relaxed);
  // A full queue (a host that neither processes nor flushes) keeps the edits it holds.
  if (written - outRead.load(std::memory_order_acquire) >= uint32_t(OutQueueSize)) return;
  outQueue[written % OutQueueSize] = {type, index, value};
  outWritten.store(written + 1, std::memory_order_release);
  // Asked for whether the host processes or not: a started host whose transport is stopped may
  // run no block for minutes and takes the edit only by a flush it is asked for. A request made
  // while an earlier one is unanswered costs the host nothing: one flush answers both.
  if (hostParams && hostParams->request_flush) hostParams->request_flush(host);
}

void CAudioWrapperCLAP::setAutomationValue(int index, double value) {
  if (!wrapperInitialised || !isEditorOpen.load(std::memory_order_acquire) || !isChangeForHost()) return;
  interfaceThread.call([this, index, value] {
    if (index < 0 || index >= paramCount) return;
    // Hosts record automation by gestures: an edit outside one (a reset, A/B, undo, a preset)
    // comes inside one of its own, held open long enough for a host that writes touch
    // automation on a tick of its own to see it.
    if (openGestures[index] == 0) heldGestures.change(index);
    queueOutEvent(CLAP_EVENT_PARAM_VALUE, index, value);
    markStateDirty();
  });
}

void CAudioWrapperCLAP::updateProgramDisplay() {
  // Only the editor changes the program: without it, the host made the change itself.
  if (!wrapperInitialised || !isEditorOpen.load(std::memory_order_acquire) || !isChangeForHost()) return;
  interfaceThread.call([this] { markStateDirty(); });
}

void CAudioWrapperCLAP::markStateDirty() const {
  // Hosts that keep a session's state as a block of ours (Qtractor) save again only when told.
  if (hostState && hostState->mark_dirty) hostState->mark_dirty(host);
}

void CAudioWrapperCLAP::performBeginParamEdit(int index) {
  if (!isEditorOpen.load(std::memory_order_acquire)) return;
  interfaceThread.call([this, index] {
    if (index < 0 || index >= paramCount) return;
    heldGestures.release(index);
    ++openGestures[index];
    queueOutEvent(CLAP_EVENT_PARAM_GESTURE_BEGIN, index, 0.0);
  });
}

void CAudioWrapperCLAP::performEndParamEdit(int index) {
  if (!isEditorOpen.load(std::memory_order_acquire)) return;
  interfaceThread.call([this, index] {
    if (index < 0 || index >= paramCount || openGestures[index] == 0) return;
    // A gesture the interface opens and closes in one instant (a wheel step, a choice from a
    // list) is held like any other change made in one step; a drag's end the same way.
    if (--openGestures[index] == 0)
      heldGestures.hold(index);
    else
      queueOutEvent(CLAP_EVENT_PARAM_GESTURE_END, index, 0.0);
  });
}

// --- parameters ---

std::uint32_t CAudioWrapperCLAP::getParamCount() const noexcept { return uint32_t(paramCount); }

CAudioExtParam* CAudioWrapperCLAP::paramOf(clap_id id) const noexcept {
  CAudioExtParamList* list = getExtParamList();
  return list && id < uint32_t(paramCount) ? (*list)[int(id)] : nullptr;
}

bool CAudioWrapperCLAP::getParamInfo(std::uint32_t index, clap_param_info_t& info) {
  CAudioExtParam* param = paramOf(index);
  if (!param) return false;
  info = clap_param_info_t{};
  info.id = index;
  const int steps = stepsOf(int(index));
  info.flags = CLAP_PARAM_IS_AUTOMATABLE;
  if (steps > 0) info.flags |= CLAP_PARAM_IS_STEPPED;
  if (param->getExtName() == BypassName) info.flags |= CLAP_PARAM_IS_BYPASS;
  info.cookie = nullptr;
  copyText(info.name, sizeof info.name, param->getExtName());
  info.module[0] = 0;
  info.min_value = 0.0;
  info.max_value = steps > 0 ? double(steps) : 1.0;
  info.default_value = hostValueOf(int(index), param->getDefAutomationValue());
  return true;
}

bool CAudioWrapperCLAP::getParamValue(clap_id id, double& value) {
  CAudioExtParam* param = paramOf(id);
  if (!param) return false;
  // A host may stop running blocks without stopping processing: a value parked for the next
  // block is taken here, in its order (see CAudioParamHandOff::settle).
  param->settleHandedOffValue();
  value = hostValueOf(int(id), param->getLastAutomationValue());
  return true;
}

bool CAudioWrapperCLAP::paramValueToText(clap_id id, double value, char* display, std::uint32_t size) {
  CAudioExtParam* param = paramOf(id);
  if (!param || std::isnan(value)) return false;
  // CLAP hosts show the text alone: the unit goes with it.
  const CString label = param->getLabel();
  const CString readout = param->getParameterReadoutVal(automationOf(int(id), value));
  copyText(display, size, label.isEmpty() ? readout : readout + " " + label);
  return true;
}

bool CAudioWrapperCLAP::paramTextToValue(clap_id id, const char* display, double& value) {
  CAudioExtParam* param = paramOf(id);
  if (!param) return false;
  // The converter reads the text as value_to_text gives it, unit and all, or as a user types it.
  bool parsed = false;
  const double automation = param->getAutomationValueFromString(CString(display), &parsed);
  if (!parsed) return false;
  value = hostValueOf(int(id), automation);
  return true;
}

// --- state, latency ---

bool CAudioWrapperCLAP::saveState(const clap_ostream_t& stream) {
  if (!stream.write) return false;
  settleParkedHostValues();
  CWriteSeqBuffer out(4096);
  CByteBuffer block;
  CErrorCode err = storeHostState(out);
  if (!err) err = out.moveToBuffer(block);
  if (err) {
    CSystem::echoErrorCodeInfo(std::move(err));
    return false;
  }
  const auto* bytes = static_cast<const unsigned char*>(block.getData());
  int64_t left = block.getCapacity();
  // A host stream may take a block in parts.
  while (left > 0) {
    const int64_t taken = stream.write(&stream, bytes, uint64_t(left));
    if (taken <= 0 || taken > left) return false;
    bytes += taken;
    left -= taken;
  }
  return true;
}

bool CAudioWrapperCLAP::loadState(const clap_istream_t& stream) {
  if (!stream.read) return false;
  std::vector<unsigned char> block;
  unsigned char part[4096];
  for (;;) {
    const int64_t delivered = stream.read(&stream, part, sizeof part);
    if (delivered < 0 || delivered > int64_t(sizeof part)) return false;
    if (delivered == 0) break;
    if (block.size() + size_t(delivered) > size_t(MaxHostStateBytes)) return false;
    block.insert(block.end(), part, part + delivered);
  }
  CMemoryReader reader(block.data(), int(block.size()));
  // A refused block changes nothing; the host reports the failure. The host that restores a
  // state reads the values itself: a rescan would tell it of a change it made (Qtractor then
  // marks a session it just opened modified).
  return !isError(loadHostState(reader));
}

std::uint32_t CAudioWrapperCLAP::getLatency() {
  CAudioEnv* env = getAudioEnv();
  const int32_t latency = env ? env->latency.load(std::memory_order_relaxed) : 0;
  return latency > 0 ? uint32_t(latency) : 0;
}

// --- the editor ---

bool CAudioWrapperCLAP::createEditor(const char* api, bool isFloating) {
  if (editor || !InstalledEditorFactory || !wrapperInitialised) return false;
  if (!api || std::strcmp(api, CLAP_WINDOW_API_X11) != 0 || isFloating) return false;
  editor = InstalledEditorFactory(*this);
  if (!editor) return false;
  if (editorScale > 0.0) editor->setScale(editorScale);
  return true;
}

void CAudioWrapperCLAP::destroyEditor() {
  if (!editor) return;
  if (editorTimer != CLAP_INVALID_ID && hostTimers && hostTimers->unregister_timer)
    hostTimers->unregister_timer(host, editorTimer);
  editorTimer = CLAP_INVALID_ID;
  isEditorOpen.store(false, std::memory_order_release);
  // Gestures the editor leaves open or held are closed for the host.
  heldGestures.releaseAll();
  for (int i = 0; i < paramCount; ++i)
    for (; openGestures[i] > 0; --openGestures[i]) queueOutEvent(CLAP_EVENT_PARAM_GESTURE_END, i, 0.0);
  editor.reset();
}

bool CAudioWrapperCLAP::setEditorScale(double scale) {
  // As the interface takes it: the size reported before it opens is made from this one.
  const double usable = usableContentScale(scale);
  if (usable == 0.0) return false;
  editorScale = usable;
  return !editor || editor->setScale(usable);
}

bool CAudioWrapperCLAP::getEditorSize(std::uint32_t& width, std::uint32_t& height) {
  int w = 0, h = 0;
  if (!editor) return false;
  if (!editor->getSize(w, h)) {
    // Not open yet: the size the wrapper keeps, at the host's scale.
    const double scale = editorScale > 0.0 ? editorScale : 1.0;
    w = int(std::lround(getWindowWidth() * scale));
    h = int(std::lround(getWindowHeight() * scale));
  }
  if (w <= 0 || h <= 0) return false;
  width = uint32_t(w);
  height = uint32_t(h);
  return true;
}

bool CAudioWrapperCLAP::setEditorParent(const clap_window_t& window) {
  if (!editor || !window.api || std::strcmp(window.api, CLAP_WINDOW_API_X11) != 0 || !window.x11) return false;
  // The main loop runs on the host's timer: without one the editor would never draw.
  if (!hostTimers || !hostTimers->register_timer || !hostTimers->unregister_timer) return false;
  if (!editor->open(window.x11)) return false;
  clap_id timer = CLAP_INVALID_ID;
  if (!hostTimers->register_timer(host, 16, &timer)) {
    editor.reset();
    return false;
  }
  editorTimer = timer;
  isEditorOpen.store(true, std::memory_order_release);
  return true;
}

void CAudioWrapperCLAP::onTimer(clap_id timer) {
  if (editor && timer == editorTimer) editor->onTimer();
}

}  // namespace qen
