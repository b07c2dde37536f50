/*
 * Hosts one CLAP plug-in from a shared library. open loads the library, starts its entry, creates
 * the plug-in whose id matches (or the first one if no id is given) and reads its parameters into
 * controls. setValue only queues values in pending; they reach the plug-in when applyValues
 * flushes them as parameter events, which saveState and render do first. render activates the
 * plug-in and feeds it block after block from a source, carrying automation points as events timed
 * within each block. It writes every block to a sink, then stops and deactivates. The host
 * callbacks find this object through host_data and count the plug-in's change reports, resize
 * requests and timers.
 */
#include "kadrin-host/CHostCLAPPlugin.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "Core/CReplaceFileWriter.h"
#include "kadrin-host/CHostFloatBlocks.h"
#include "kadrin-host/CHostPath.h"
#include "kadrin-host/CHostText.h"

namespace qen {

namespace {

std::string utf8Of(const CString& text) { return CHostText::utf8(text); }

std::string lowered(const std::string& text) { return CHostText::lowered(text); }

// ctx points at this struct. Each write appends to bytes and returns how many bytes it took, so
// the plug-in must keep calling until all of its state is written.
struct COutStream {
  std::string* bytes;
  static int64_t write(const clap_ostream_t* stream, const void* buffer, uint64_t size) {
    // Takes at most 1000 bytes a call, as hosts streaming to disk may.
    const uint64_t taken = std::min<uint64_t>(size, 1000);
    static_cast<COutStream*>(stream->ctx)->bytes->append(static_cast<const char*>(buffer), std::size_t(taken));
    return int64_t(taken);
  }
};

struct CInStream {
  const std::string* bytes;
  std::size_t position = 0;
  // Reads onward from position and returns 0 once position reaches the end of bytes. For example,
  // 2500 bytes arrive as 1000, 1000, 500, then 0.
  static int64_t read(const clap_istream_t* stream, void* buffer, uint64_t size) {
    auto* self = static_cast<CInStream*>(stream->ctx);
    // Gives at most 1000 bytes a call.
    const std::size_t count = std::size_t(std::min<uint64_t>({size, 1000, self->bytes->size() - self->position}));
    std::memcpy(buffer, self->bytes->data() + self->position, count);
    self->position += count;
    return int64_t(count);
  }
};

// --- the host's extensions ---
void guiResizeHintsChanged(const clap_host_t*) {}
bool guiRequestShow(const clap_host_t*) { return false; }
bool guiRequestHide(const clap_host_t*) { return false; }
void guiClosed(const clap_host_t*, bool) {}

}  // namespace

CHostCLAPPlugin::CInputEvents::CInputEvents() {
  // The size and get callbacks reach the events through ctx, which holds this object's address.
  list.ctx = this;
  list.size = [](const clap_input_events_t* list) {
    return uint32_t(static_cast<const CInputEvents*>(list->ctx)->events.size());
  };
  list.get = [](const clap_input_events_t* list, uint32_t index) -> const clap_event_header_t* {
    const auto& events = static_cast<const CInputEvents*>(list->ctx)->events;
    // An index past the end gets null instead of an event.
    return index < events.size() ? &events[index].header : nullptr;
  };
}

void CHostCLAPPlugin::CInputEvents::add(uint32_t time, clap_id id, double value) {
  clap_event_param_value_t event{};
  // The time is the frame offset within the block. The -1 note id, port, channel and key make the
  // value apply to the whole parameter, not to one note.
  event.header = {sizeof event, time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
  event.param_id = id;
  event.note_id = -1;
  event.port_index = -1;
  event.channel = -1;
  event.key = -1;
  event.value = value;
  events.push_back(event);
}

CHostCLAPPlugin* CHostCLAPPlugin::hostOf(const clap_host_t* host) {
  // host_data is set to this in the constructor, which is how the shared callbacks reach their
  // instance.
  return static_cast<CHostCLAPPlugin*>(host->host_data);
}

const void* CHostCLAPPlugin::hostExtension(const clap_host_t* host, const char* id) {
  // Every call by which the plug-in says something changed is counted: a host takes each as a
  // change of its session (Qtractor marks the session modified on a rescan of the values).
  static const clap_host_params_t Params{
      [](const clap_host_t* h, clap_param_rescan_flags) { ++hostOf(h)->changeReports.rescans; },
      [](const clap_host_t* h, clap_id, clap_param_clear_flags) { ++hostOf(h)->changeReports.clears; },
      [](const clap_host_t* h) { ++hostOf(h)->flushRequests; }};
  static const clap_host_latency_t HostLatency{[](const clap_host_t* h) { ++hostOf(h)->changeReports.latencyChanges; }};
  static const clap_host_state_t HostState{[](const clap_host_t* h) {
    ++hostOf(h)->changeReports.dirtyMarks;
    // Records the thread of each dirty mark alongside the count.
    hostOf(h)->dirtyMarkThreads.push_back(std::this_thread::get_id());
  }};
  static const clap_host_gui_t Gui{&guiResizeHintsChanged,
                                   [](const clap_host_t* h, uint32_t width, uint32_t height) {
                                     CHostCLAPPlugin* self = hostOf(h);
                                     ++self->resizeRequests;
                                     self->requestedWidth = width;
                                     self->requestedHeight = height;
                                     return true;
                                   },
                                   &guiRequestShow, &guiRequestHide, &guiClosed};
  static const clap_host_timer_support_t Timers{
      [](const clap_host_t* h, uint32_t period, clap_id* timer) {
        CHostCLAPPlugin* self = hostOf(h);
        // A null timer pointer is refused. Otherwise ids are taken from nextTimer, which increases
        // with each registration.
        if (!timer) return false;
        *timer = self->nextTimer++;
        self->timers.emplace_back(*timer, period);
        return true;
      },
      [](const clap_host_t* h, clap_id timer) {
        auto& timers = hostOf(h)->timers;
        const auto found = std::find_if(timers.begin(), timers.end(), [timer](const auto& t) { return t.first == timer; });
        // Unregistering an id that is not held returns false.
        if (found == timers.end()) return false;
        timers.erase(found);
        return true;
      }};
  if (!id) return nullptr;
  if (std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &Params;
  if (std::strcmp(id, CLAP_EXT_GUI) == 0) return &Gui;
  if (std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0) return &Timers;
  if (std::strcmp(id, CLAP_EXT_LATENCY) == 0) return &HostLatency;
  if (std::strcmp(id, CLAP_EXT_STATE) == 0) return &HostState;
  CHostCLAPPlugin* self = hostOf(host);
  // The main clock is offered only when its now function is set.
  if (std::strcmp(id, CLAPHostMainClockId) == 0 && self->mainClock.now) return &self->mainClock;
  return nullptr;
}

bool CHostCLAPPlugin::pushOut(const clap_output_events_t* list, const clap_event_header_t* event) {
  auto* self = static_cast<CHostCLAPPlugin*>(list->ctx);
  // Only core-space events are kept; any other event is refused with false. Value events keep
  // their id and value, gesture events their id, and any other core event only its type.
  if (!event || event->space_id != CLAP_CORE_EVENT_SPACE_ID) return false;
  COutEvent out;
  out.type = event->type;
  if (event->type == CLAP_EVENT_PARAM_VALUE) {
    const auto* value = reinterpret_cast<const clap_event_param_value_t*>(event);
    out.id = value->param_id;
    out.value = value->value;
  } else if (event->type == CLAP_EVENT_PARAM_GESTURE_BEGIN || event->type == CLAP_EVENT_PARAM_GESTURE_END) {
    out.id = reinterpret_cast<const clap_event_param_gesture_t*>(event)->param_id;
  }
  self->outEvents.push_back(out);
  return true;
}

CHostCLAPPlugin::CHostCLAPPlugin() {
  host.clap_version = CLAP_VERSION;
  host.host_data = this;
  host.name = "kadrin-host";
  host.vendor = "Quenvar";
  host.url = "";
  host.version = "1";
  host.get_extension = &hostExtension;
  // Restart requests are counted. Process and callback requests are ignored.
  host.request_restart = [](const clap_host_t* h) { ++hostOf(h)->changeReports.restarts; };
  host.request_process = [](const clap_host_t*) {};
  host.request_callback = [](const clap_host_t*) {};
  outputEvents.ctx = this;
  // ctx is this, so pushOut collects every output event into outEvents, during processing and on
  // flush alike.
  outputEvents.try_push = &pushOut;
}

CHostCLAPPlugin::~CHostCLAPPlugin() { close(); }

CErrorCode CHostCLAPPlugin::open(const CString& path, const CString& id) {
  // open closes first, so opening again replaces a plug-in that is already loaded.
  close();
  const std::string file = CHostPath::inWorkingFolder(path);
  library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library)
    return QEN_ERR({}, getFullName(), "@qenstr_CHostCLAPPlugin_open_Unloadable The CLAP file '%1' cannot be loaded: %2",
                   path, CString(dlerror()));
  entry = static_cast<const clap_plugin_entry_t*>(dlsym(library, "clap_entry"));
  // entry is cleared before close, so close never calls deinit on an entry whose init failed or
  // was never run.
  if (!entry || !clap_version_is_compatible(entry->clap_version) || !entry->init(file.c_str())) {
    entry = nullptr;
    close();
    return QEN_ERR({}, getFullName(), "@qenstr_CHostCLAPPlugin_open_NoEntry '%1' has no CLAP entry that starts.", path);
  }
  factory = static_cast<const clap_plugin_factory_t*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
  const clap_plugin_descriptor_t* descriptor = nullptr;
  for (uint32_t i = 0; factory && i < factory->get_plugin_count(factory); ++i) {
    const clap_plugin_descriptor_t* d = factory->get_plugin_descriptor(factory, i);
    // Takes the first descriptor whose id matches, or the factory's first descriptor when id is
    // empty.
    if (d && (id.isEmpty() || utf8Of(id) == d->id)) {
      descriptor = d;
      break;
    }
  }
  if (descriptor) plugin = factory->create_plugin(factory, &host, descriptor->id);
  // When creation or init fails, close destroys a plug-in that was created and unloads everything.
  if (!plugin || !plugin->init(plugin)) {
    close();
    return QEN_ERR({}, getFullName(), "@qenstr_CHostCLAPPlugin_open_NoPlugin '%1' makes no plug-in '%2'.", path, id);
  }
  readControls();
  return {};
}

void CHostCLAPPlugin::close() {
  // The teardown runs in reverse order: destroy the plug-in, deinit the entry, then unload the
  // library that holds their code. Pending values and timers are dropped too.
  if (plugin) plugin->destroy(plugin);
  plugin = nullptr;
  factory = nullptr;
  if (entry) entry->deinit();
  entry = nullptr;
  if (library) dlclose(library);
  library = nullptr;
  controls.clear();
  pending.clear();
  timers.clear();
}

void CHostCLAPPlugin::readControls() {
  controls.clear();
  const auto* params = extension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
  for (uint32_t i = 0; params && i < params->count(plugin); ++i) {
    clap_param_info_t info{};
    if (!params->get_info(plugin, i, &info)) continue;
    CControl control;
    control.id = info.id;
    control.name = info.name;
    control.minimum = info.min_value;
    control.maximum = info.max_value;
    control.defaultValue = info.default_value;
    control.flags = info.flags;
    controls.push_back(control);
  }
}

CErrorCode CHostCLAPPlugin::findControl(const CString& name, int& control) const {
  // Matches the trimmed name without regard to case, or the id written in decimal. For example, "
  // Gain " finds "gain" and "12" finds id 12. The index of the first match in controls is
  // returned.
  const std::string wanted = lowered(utf8Of(name.trim()));
  for (std::size_t i = 0; i < controls.size(); ++i)
    if (lowered(controls[i].name) == wanted || std::to_string(controls[i].id) == wanted) {
      control = int(i);
      return {};
    }
  return QEN_ERR({}, getFullName(), "@qenstr_CHostCLAPPlugin_findControl_Unknown The plug-in has no parameter '%1'.", name);
}

double CHostCLAPPlugin::plainOf(int control, double normalised) const {
  const CControl& c = controls[std::size_t(control)];
  // The normalised value maps linearly onto the range, and stepped parameters are rounded. For
  // example, with minimum 0, maximum 4 and normalised 0.3, the value is 1.2, which becomes 1 when
  // stepped.
  const double value = c.minimum + normalised * (c.maximum - c.minimum);
  return (c.flags & CLAP_PARAM_IS_STEPPED) ? std::round(value) : value;
}

CErrorCode CHostCLAPPlugin::plainOfText(int control, const CString& name, const CString& text, double& value) const {
  const CControl& c = controls[std::size_t(control)];
  const std::string given = lowered(utf8Of(text.trim()));
  // A bypass parameter takes "on" or "off" in any case, as its maximum or minimum. Any other text
  // goes to the plug-in's own text_to_value.
  if ((c.flags & CLAP_PARAM_IS_BYPASS) && (given == "on" || given == "off")) {
    value = given == "on" ? c.maximum : c.minimum;
    return {};
  }
  const auto* params = extension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
  if (!params || !params->text_to_value(plugin, c.id, utf8Of(text).c_str(), &value))
    return QEN_ERR({}, getFullName(), "@qenstr_CHostCLAPPlugin_plainOfText_Unreadable The text '%1' of '%2' is no value.",
                   text, name);
  return {};
}

// Queues the value by parameter id; nothing reaches the plug-in until applyValues.
void CHostCLAPPlugin::setValue(int control, double value) { pending.emplace_back(controls[std::size_t(control)].id, value); }

double CHostCLAPPlugin::getValue(int control) const {
  const auto* params = extension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
  // The value stays NaN when the plug-in has no params extension.
  double value = std::nan("");
  if (params) params->get_value(plugin, controls[std::size_t(control)].id, &value);
  return value;
}

void CHostCLAPPlugin::applyValues() {
  const auto* params = extension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
  CInputEvents in;
  // Every queued value goes out at time 0 in a single flush. Events the plug-in sends back go to
  // outEvents.
  for (const auto& [id, value] : pending) in.add(0, id, value);
  pending.clear();
  if (params) params->flush(plugin, &in.list, &outputEvents);
}

bool CHostCLAPPlugin::saveState(std::string& block) {
  // Pending values are applied first, so the saved state includes them.
  applyValues();
  const auto* state = extension<clap_plugin_state_t>(CLAP_EXT_STATE);
  block.clear();
  COutStream out{&block};
  const clap_ostream_t stream{&out, &COutStream::write};
  // False when the plug-in has no state extension or its save fails; block may then hold partial
  // bytes.
  return state && state->save(plugin, &stream);
}

bool CHostCLAPPlugin::loadState(const std::string& block) {
  const auto* state = extension<clap_plugin_state_t>(CLAP_EXT_STATE);
  CInStream in{&block};
  const clap_istream_t stream{&in, &CInStream::read};
  return state && state->load(plugin, &stream);
}

CErrorCode CHostCLAPPlugin::saveState(const CString& path) {
  std::string block;
  if (!saveState(block)) return QEN_ERR({}, getFullName(), "@qenstr_CHostCLAPPlugin_saveState_Failed The plug-in saved no state.");
  if (auto err = CReplaceFileWriter::writeFile(path, block.data(), int(block.size()),
                                               CReplaceFileWriter::NonRegularTarget::WriteInto))
    return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CHostCLAPPlugin::loadState(const CString& path) {
  std::ifstream in(utf8Of(path), std::ios::binary);
  if (!in)
    return QEN_ERR({}, getFullName(), "@qenstr_CHostCLAPPlugin_loadState_Unreadable The state file '%1' cannot be read.",
                   path);
  // Reads the whole file as raw bytes, which the plug-in takes in chunks of at most 1000.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!loadState(bytes))
    return QEN_ERR({}, getFullName(), "@qenstr_CHostCLAPPlugin_loadState_Refused The plug-in refused the state in '%1'.",
                   path);
  return {};
}

void CHostCLAPPlugin::tickTimers() {
  const auto* support = extension<clap_plugin_timer_support_t>(CLAP_EXT_TIMER_SUPPORT);
  // Iterates over a copy, so a timer the plug-in registers or unregisters inside on_timer does not
  // disturb the loop. Each timer fires once per call, whatever its period.
  const auto held = timers;
  for (const auto& timer : held)
    if (support) support->on_timer(plugin, timer.first);
}

CErrorCode CHostCLAPPlugin::render(const CHostRenderSettings& settings, CHostAudioSource& source, long long length,
                                   const std::vector<CHostAutomationPoint>& points, CHostAudioSink& sink) {
  if (settings.sampleSize != Steinberg::Vst::kSample32)
    return QEN_ERR({}, getFullName(), "@qenstr_CHostCLAPPlugin_render_SampleSize The CLAP host renders 32-bit samples only.");
  const int block = settings.blockSize;
  CHostFloatBlocks buffers(source.getChannelCount(), block, 2, 2);
  std::vector<std::vector<float>>& ins = buffers.inputs();
  std::vector<std::vector<float>>& outs = buffers.outputs();
  // The stable sort orders points by position and keeps points at the same position in their given
  // order.
  std::vector<CHostAutomationPoint> timeline = points;
  std::stable_sort(timeline.begin(), timeline.end(),
                   [](const CHostAutomationPoint& a, const CHostAutomationPoint& b) { return a.position < b.position; });

  if (auto err = sink.begin(length)) return QEN_ERR(std::move(err), getFullName(), "");
  // A host gives a fresh instance its values before processing, not as automation of its first
  // block, which would end a running event and start the period again.
  applyValues();
  if (!plugin->activate(plugin, settings.sampleRate, 1, uint32_t(block)))
    return QEN_ERR({}, getFullName(), "@qenstr_CHostCLAPPlugin_render_Activate The plug-in refused to activate.");
  // Latency is read after activation, while the plug-in is active.
  if (const auto* reported = extension<clap_plugin_latency_t>(CLAP_EXT_LATENCY)) latency = reported->get(plugin);
  plugin->start_processing(plugin);
  float* inPointers[2] = {ins[0].data(), ins[1].data()};
  float* outPointers[2] = {outs[0].data(), outs[1].data()};
  clap_audio_buffer_t input{inPointers, nullptr, 2, 0, 0};
  clap_audio_buffer_t output{outPointers, nullptr, 2, 0, 0};
  CErrorCode err;
  std::size_t nextPoint = 0;
  CInputEvents events;
  events.events.reserve(256);
  // The last block may be shorter. For example, a length of 1000 with blocks of 256 gives 256,
  // 256, 256 and 232 frames.
  for (long long start = 0; start < length && !err; start += block) {
    const int count = int(std::min<long long>(block, length - start));
    err = buffers.read(source, count);
    if (err) break;
    events.events.clear();
    // Takes every point before the end of this block. Its time is its offset from the block start,
    // clamped at 0; a point at 300 in the block starting at 256 lands at frame 44.
    for (; nextPoint < timeline.size() && timeline[nextPoint].position < start + count; ++nextPoint)
      events.add(uint32_t(std::max<long long>(0, timeline[nextPoint].position - start)), clap_id(timeline[nextPoint].id),
                 timeline[nextPoint].value);
    const clap_process_t process = blockOf(&input, &output, uint32_t(count), start, &events.list);
    // A process error ends the loop after this block, and that block is not written to the sink.
    if (plugin->process(plugin, &process) == CLAP_PROCESS_ERROR)
      err = QEN_ERR({}, getFullName(), "@qenstr_CHostCLAPPlugin_render_Process The plug-in failed to process a block.");
    if (!err) err = buffers.write(sink, count);
  }
  // Processing is stopped and the plug-in deactivated even when a block failed.
  plugin->stop_processing(plugin);
  plugin->deactivate(plugin);
  return err;
}

clap_process_t CHostCLAPPlugin::blockOf(clap_audio_buffer_t* input, clap_audio_buffer_t* output, std::uint32_t frames,
                                        std::int64_t steadyTime, const clap_input_events_t* in) const noexcept {
  clap_process_t process{};
  // steady_time is the block's first frame counted from the start of the render. There is one
  // input and one output port, and output events go through pushOut.
  process.steady_time = steadyTime;
  process.frames_count = frames;
  process.audio_inputs = input;
  process.audio_outputs = output;
  process.audio_inputs_count = 1;
  process.audio_outputs_count = 1;
  process.in_events = in;
  process.out_events = &outputEvents;
  return process;
}

}  // namespace qen
