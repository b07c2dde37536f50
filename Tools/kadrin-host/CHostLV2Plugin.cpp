/*
 * Hosts one LV2 plug-in through lilv: open loads the bundle into a fresh world, picks the plug-in,
 * sorts its ports in readControls, instantiates it with the URID map, log and options features,
 * and connectControls binds each input control port to its slot in values. A control changes only
 * by writing that slot, so a new value reaches the plug-in at its next run; that is why
 * applyValues runs zero frames and render cuts blocks at automation points. State travels as one
 * chunk through the storeChunk and retrieveChunk callbacks, with small structs as their handles.
 * open calls close first, so every open starts from empty port lists.
 */
#include "kadrin-host/CHostLV2Plugin.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/parameters/parameters.h>
#include <lv2/port-props/port-props.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/units/units.h>

#include "Core/CReplaceFileWriter.h"
#include "Core/CValueConverter.h"
#include "kadrin-host/CHostFloatBlocks.h"
#include "kadrin-host/CHostPath.h"
#include "kadrin-host/CHostText.h"

namespace qen {

namespace {

std::string utf8(const CString& text) { return CHostText::utf8(text); }

// The text of a node, then the node freed.
std::string takeText(LilvNode* node) {
  // The callers pass nodes that they own, so the node is freed here after its text is copied; an
  // absent node gives empty text.
  std::string text = node ? lilv_node_as_string(node) : "";
  lilv_node_free(node);
  return text;
}

CString fromUtf8(const std::string& text) {
  CString converted;
  converted.assignUTF8(reinterpret_cast<const unsigned char*>(text.c_str()));
  return converted;
}

std::string lowered(const std::string& text) { return CHostText::lowered(text); }

// The symbol hosts show for an LV2 unit, from the fragment of its URI.
std::string unitSymbol(const std::string& uri) {
  // Looked up by the fragment after the last '#', e.g. a URI ending in "#khz" gives "kHz"; an
  // unknown fragment is returned unchanged, and a URI without '#', such as the empty text of a
  // port with no unit, gives an empty symbol.
  static const std::pair<const char*, const char*> Units[] = {{"s", "s"},   {"ms", "ms"}, {"hz", "Hz"},
                                                              {"khz", "kHz"}, {"db", "dB"}, {"pc", "%"}};
  const std::size_t hash = uri.rfind('#');
  const std::string fragment = hash == std::string::npos ? "" : uri.substr(hash + 1);
  for (const auto& unit : Units)
    if (fragment == unit.first) return unit.second;
  return fragment;
}

// The chunk a plug-in saves, caught by the store function of a state save.
struct CSavedChunk {
  LV2_URID chunkType = 0;
  std::string bytes;
  // Counts the store calls, since saveState accepts exactly one; each call overwrites bytes, so
  // only the last value is kept.
  int count = 0;
  bool wrongType = false;
};

// The key and flags are ignored. Every value is recorded, one whose type is not chunkType is
// flagged, and success is always returned so that the plug-in finishes its save; saveState judges
// the result afterwards.
LV2_State_Status storeChunk(LV2_State_Handle handle, uint32_t, const void* value, size_t size, uint32_t type,
                            uint32_t) {
  auto* saved = static_cast<CSavedChunk*>(handle);
  ++saved->count;
  if (type != saved->chunkType) saved->wrongType = true;
  saved->bytes.assign(static_cast<const char*>(value), size);
  return LV2_STATE_SUCCESS;
}

// The state block a restore hands over, under the one key the plug-in asks for.
struct CStoredChunk {
  LV2_URID key = 0;
  LV2_URID chunkType = 0;
  const std::string* bytes = nullptr;
};

// Only the one key is answered, and any other key gets null. The bytes stay owned by the string in
// loadState, which outlives the restore call.
const void* retrieveChunk(LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags) {
  const auto* stored = static_cast<const CStoredChunk*>(handle);
  if (key != stored->key) return nullptr;
  *size = stored->bytes->size();
  *type = stored->chunkType;
  *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
  return stored->bytes->data();
}

}  // namespace

// The map and the log carry this object as their handle, so the static callbacks reach this
// instance through it.
CHostLV2Plugin::CHostLV2Plugin() {
  uridMap.handle = this;
  uridMap.map = &mapUri;
  log.handle = this;
  log.printf = &logPrintf;
  log.vprintf = &logVPrintf;
}

CHostLV2Plugin::~CHostLV2Plugin() { close(); }

// IDs are dense from 1 in first-seen order, so 0 is never handed out; e.g. the first URI gets 1,
// the second gets 2, and mapping the first again returns 1. close does not clear uris, so IDs stay
// the same across reopenings.
LV2_URID CHostLV2Plugin::mapUri(LV2_URID_Map_Handle handle, const char* uri) {
  auto& uris = static_cast<CHostLV2Plugin*>(handle)->uris;
  const auto found = uris.find(uri);
  if (found != uris.end()) return found->second;
  const LV2_URID id = LV2_URID(uris.size() + 1);
  uris.emplace(uri, id);
  return id;
}

int CHostLV2Plugin::logPrintf(LV2_Log_Handle handle, LV2_URID type, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int written = logVPrintf(handle, type, format, args);
  va_end(args);
  return written;
}

// The message type is ignored: every message goes to standard error after a prefix, and the count
// returned leaves the prefix out.
int CHostLV2Plugin::logVPrintf(LV2_Log_Handle, LV2_URID, const char* format, va_list args) {
  std::fputs("kadrin-host: the plug-in says: ", stderr);
  return std::vfprintf(stderr, format, args);
}

CErrorCode CHostLV2Plugin::open(const CString& bundle, const CString& uri, double rate, int blockSize) {
  // Closing first discards any earlier world, instance and port lists, so readControls appends to
  // empty vectors.
  close();
  world = lilv_world_new();
  // A bundle is named to lilv by the URI of its folder, which ends with a slash.
  std::string folder = CHostPath::inWorkingFolder(bundle);
  if (folder.empty() || folder.back() != '/') folder += '/';
  LilvNode* bundleNode = lilv_new_file_uri(world, nullptr, folder.c_str());
  lilv_world_load_bundle(world, bundleNode);
  lilv_node_free(bundleNode);
  const LilvPlugins* plugins = lilv_world_get_all_plugins(world);
  // With an empty uri the first plug-in lilv lists is taken; otherwise the URI must match exactly.
  LILV_FOREACH(plugins, i, plugins) {
    const LilvPlugin* candidate = lilv_plugins_get(plugins, i);
    if (uri.isEmpty() || utf8(uri) == lilv_node_as_uri(lilv_plugin_get_uri(candidate))) {
      plugin = candidate;
      break;
    }
  }
  if (!plugin) {
    // Closing here frees the world, so a failed open leaves nothing open.
    close();
    return QEN_ERR({}, getFullName(), "@qenstr_CHostLV2Plugin_open_NoPlugin The bundle '%1' holds no LV2 plug-in%2.",
                   bundle, uri.isEmpty() ? CString() : CString(" '") + uri + "'");
  }
  readControls();
  // maxBlock and rateOption are members because the options point at them, so they must stay valid
  // as long as the instance lives.
  maxBlock = blockSize;
  rateOption = float(rate);
  const LV2_URID atomInt = mapUri(this, LV2_ATOM__Int);
  // Both block-length options point at the same maxBlock; the last, empty entry ends the list.
  options = {{LV2_OPTIONS_INSTANCE, 0, mapUri(this, LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t), atomInt, &maxBlock},
             {LV2_OPTIONS_INSTANCE, 0, mapUri(this, LV2_BUF_SIZE__nominalBlockLength), sizeof(int32_t), atomInt,
              &maxBlock},
             {LV2_OPTIONS_INSTANCE, 0, mapUri(this, LV2_PARAMETERS__sampleRate), sizeof(float),
              mapUri(this, LV2_ATOM__Float), &rateOption},
             {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
  mapFeature = {LV2_URID__map, &uridMap};
  logFeature = {LV2_LOG__log, &log};
  optionsFeature = {LV2_OPTIONS__options, options.data()};
  // The null entry ends the array; features stays a member because save and restore pass it to the
  // plug-in again.
  features = {&mapFeature, &logFeature, &optionsFeature, nullptr};
  instance = lilv_plugin_instantiate(plugin, rate, features.data());
  if (!instance) {
    // The name is read before close, which clears plugin and would make getName return empty text.
    const std::string name = getName();
    close();
    return QEN_ERR({}, getFullName(), "@qenstr_CHostLV2Plugin_open_Instantiate The plug-in '%1' made no instance.",
                   fromUtf8(name));
  }
  connectControls();
  return {};
}

// Sorts every port into one of three groups: audio ports by direction, input control ports as
// controls starting at their defaults, and all the rest, such as control outputs, into otherPorts.
// The lilv nodes made here are freed at the end.
void CHostLV2Plugin::readControls() {
  LilvNode* inputPort = lilv_new_uri(world, LV2_CORE__InputPort);
  LilvNode* audioPort = lilv_new_uri(world, LV2_CORE__AudioPort);
  LilvNode* controlPort = lilv_new_uri(world, LV2_CORE__ControlPort);
  LilvNode* designation = lilv_new_uri(world, LV2_CORE__designation);
  LilvNode* logarithmic = lilv_new_uri(world, LV2_PORT_PROPS__logarithmic);
  LilvNode* unitNode = lilv_new_uri(world, LV2_UNITS__unit);
  const uint32_t count = lilv_plugin_get_num_ports(plugin);
  for (uint32_t index = 0; index < count; ++index) {
    const LilvPort* port = lilv_plugin_get_port_by_index(plugin, index);
    const bool input = lilv_port_is_a(plugin, port, inputPort);
    if (lilv_port_is_a(plugin, port, audioPort)) {
      (input ? audioInputs : audioOutputs).push_back(index);
      continue;
    }
    if (!input || !lilv_port_is_a(plugin, port, controlPort)) {
      otherPorts.push_back(index);
      continue;
    }
    CControl control;
    control.index = index;
    // The symbol node is only copied here, while the name goes through takeText, which also frees
    // its node.
    control.symbol = lilv_node_as_string(lilv_port_get_symbol(plugin, port));
    control.name = takeText(lilv_port_get_name(plugin, port));
    LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
    lilv_port_get_range(plugin, port, &def, &min, &max);
    // A missing range value falls back to 0 for the default and the minimum and to 1 for the
    // maximum.
    control.defaultValue = def ? lilv_node_as_float(def) : 0.0f;
    control.minimum = min ? lilv_node_as_float(min) : 0.0f;
    control.maximum = max ? lilv_node_as_float(max) : 1.0f;
    lilv_node_free(def);
    lilv_node_free(min);
    lilv_node_free(max);
    // The enable switch is recognised by its designation URI, whatever its name.
    control.isEnable = takeText(lilv_port_get(plugin, port, designation)) == LV2_CORE__enabled;
    control.isLogarithmic = lilv_port_has_property(plugin, port, logarithmic);
    control.unit = unitSymbol(takeText(lilv_port_get(plugin, port, unitNode)));
    if (LilvScalePoints* points = lilv_port_get_scale_points(plugin, port)) {
      LILV_FOREACH(scale_points, i, points) {
        const LilvScalePoint* point = lilv_scale_points_get(points, i);
        control.scalePoints.emplace_back(lilv_node_as_float(lilv_scale_point_get_value(point)),
                                         lilv_node_as_string(lilv_scale_point_get_label(point)));
      }
      lilv_scale_points_free(points);
    }
    controls.push_back(control);
    // values runs parallel to controls, so slot c holds control c's value; connectControls points
    // the port at that slot.
    values.push_back(control.defaultValue);
  }
  // Each other port gets a scratch float at the same position it holds in otherPorts.
  otherValues.assign(otherPorts.size(), 0.0f);
  for (LilvNode* node : {inputPort, audioPort, controlPort, designation, logarithmic, unitNode}) lilv_node_free(node);
}

void CHostLV2Plugin::connectControls() {
  for (std::size_t c = 0; c < controls.size(); ++c) lilv_instance_connect_port(instance, controls[c].index, &values[c]);
  // Control outputs (the latency) are read after each run; other kinds of port get a dummy.
  LilvNode* latencyNode = lilv_new_uri(world, LV2_CORE__latency);
  LilvNode* designation = lilv_new_uri(world, LV2_CORE__designation);
  for (std::size_t p = 0; p < otherPorts.size(); ++p) {
    const LilvPort* port = lilv_plugin_get_port_by_index(plugin, otherPorts[p]);
    LilvNode* designated = lilv_port_get(plugin, port, designation);
    // Only a port designated as latency is bound to the latency member; the others write into
    // their scratch slots.
    const bool isLatency = designated && lilv_node_equals(designated, latencyNode);
    lilv_node_free(designated);
    lilv_instance_connect_port(instance, otherPorts[p], isLatency ? &latency : &otherValues[p]);
  }
  lilv_node_free(designation);
  lilv_node_free(latencyNode);
}

void CHostLV2Plugin::close() {
  // The instance is freed before the world it came from.
  if (instance) lilv_instance_free(instance);
  instance = nullptr;
  plugin = nullptr;
  if (world) lilv_world_free(world);
  world = nullptr;
  controls.clear();
  values.clear();
  audioInputs.clear();
  audioOutputs.clear();
  otherPorts.clear();
  otherValues.clear();
}

std::string CHostLV2Plugin::getUri() const { return plugin ? lilv_node_as_uri(lilv_plugin_get_uri(plugin)) : ""; }

std::string CHostLV2Plugin::getName() const { return plugin ? takeText(lilv_plugin_get_name(plugin)) : ""; }

std::vector<std::string> CHostLV2Plugin::getPresetNames() const {
  std::vector<std::string> names;
  if (!plugin) return names;
  LilvNode* presetClass = lilv_new_uri(world, LV2_PRESETS__Preset);
  LilvNode* label = lilv_new_uri(world, LILV_NS_RDFS "label");
  LilvNodes* presets = lilv_plugin_get_related(plugin, presetClass);
  LILV_FOREACH(nodes, i, presets) {
    const LilvNode* preset = lilv_nodes_get(presets, i);
    // The preset resource is loaded before its label is queried, so a label kept outside the
    // plug-in's description is found; a preset without a label gives an empty name.
    lilv_world_load_resource(world, preset);
    names.push_back(takeText(lilv_world_get(world, preset, label, nullptr)));
  }
  lilv_nodes_free(presets);
  lilv_node_free(label);
  lilv_node_free(presetClass);
  return names;
}

CErrorCode CHostLV2Plugin::findControl(const CString& name, int& control) const {
  const std::string wanted = lowered(utf8(name));
  for (std::size_t c = 0; c < controls.size(); ++c) {
    const CControl& candidate = controls[c];
    // The first control matching any form wins. The number compared is the port index, not the
    // control's place: a control on port 5 that is the second control answers to "5" and is
    // returned as 1.
    if (lowered(candidate.name) == wanted || lowered(candidate.symbol) == wanted ||
        std::to_string(candidate.index) == wanted || (candidate.isEnable && wanted == "bypass")) {
      control = int(c);
      return {};
    }
  }
  return QEN_ERR({}, getFullName(), "@qenstr_CHostLV2Plugin_findControl_Unknown The plug-in has no control '%1'.", name);
}

float CHostLV2Plugin::plainOf(int control, double normalised) const {
  const CControl& port = controls[std::size_t(control)];
  // The slider is read as bypass: 0.5 or more gives 0 (disabled) and less gives 1.
  if (port.isEnable) return normalised >= 0.5 ? 0.0f : 1.0f;
  if (port.isLogarithmic && port.minimum > 0.0f)
    return float(port.minimum * std::pow(double(port.maximum) / port.minimum, normalised));
  return float(port.minimum + (double(port.maximum) - port.minimum) * normalised);
}

CErrorCode CHostLV2Plugin::plainOfText(int control, const CString& name, const CString& text, float& value) const {
  const CControl& port = controls[std::size_t(control)];
  const std::string given = lowered(utf8(text.trim()));
  // Inversion applies only when the caller named the switch "Bypass"; named by its own name, "on"
  // means 1.
  const bool inverted = port.isEnable && lowered(utf8(name)) == "bypass";
  if (port.isEnable && (given == "on" || given == "off")) {
    // Named "Bypass", "on" gives 0 (the plug-in disabled) and "off" gives 1.
    value = (given == "on") != inverted ? 1.0f : 0.0f;
    return {};
  }
  // Scale-point labels match the trimmed text in any case; the first match wins.
  for (const auto& point : port.scalePoints)
    if (lowered(point.second) == given) {
      value = point.first;
      return {};
    }
  // A number as the plug-in's other forms show it: with or without the port's unit, in hertz
  // also with a "k" for thousands.
  bool isNumber = false;
  const double number = CValueConverter::convertTextToNumber(text, fromUtf8(port.unit), port.unit == "Hz", 0.0, &isNumber);
  // The check is made on the float, so a number too large for a float is refused as well.
  if (!isNumber || !std::isfinite(float(number)))
    return QEN_ERR({}, getFullName(), "@qenstr_CHostLV2Plugin_plainOfText_Unreadable The text '%1' of '%2' is no value.",
                   text, name);
  // A numeric bypass value is split at 0.5 and inverted: 1 gives 0 and 0 gives 1.
  value = inverted ? (number >= 0.5 ? 0.0f : 1.0f) : float(number);
  return {};
}

void CHostLV2Plugin::setValue(int control, float value) { values[std::size_t(control)] = value; }

float CHostLV2Plugin::getValue(int control) const { return values[std::size_t(control)]; }

void CHostLV2Plugin::applyValues() {
  // Element 0 is shared by all inputs and each output gets its own element after it; the extra
  // element keeps index 0 valid when there are no ports. render connects the audio ports again
  // before each of its runs.
  std::vector<float> silence(audioInputs.size() + audioOutputs.size() + 1, 0.0f);
  for (std::size_t port = 0; port < audioInputs.size(); ++port) lilv_instance_connect_port(instance, audioInputs[port], &silence[0]);
  for (std::size_t port = 0; port < audioOutputs.size(); ++port)
    lilv_instance_connect_port(instance, audioOutputs[port], &silence[1 + port]);
  lilv_instance_activate(instance);
  lilv_instance_run(instance, 0);
  lilv_instance_deactivate(instance);
}

CErrorCode CHostLV2Plugin::saveState(const CString& path) {
  // LV2 control values reach a plug-in when it runs: a run without samples hands them over.
  applyValues();
  const auto* state = static_cast<const LV2_State_Interface*>(lilv_instance_get_extension_data(instance, LV2_STATE__interface));
  if (!state || !state->save)
    return QEN_ERR({}, getFullName(), "@qenstr_CHostLV2Plugin_saveState_NoState The plug-in saves no state.");
  CSavedChunk saved;
  saved.chunkType = mapUri(this, LV2_ATOM__Chunk);
  const LV2_State_Status status =
      state->save(lilv_instance_get_handle(instance), &storeChunk, &saved, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                  features.data());
  // A save of several properties, or of anything but one atom chunk, is refused, since loadState
  // can hand back only one chunk.
  if (status != LV2_STATE_SUCCESS || saved.count != 1 || saved.wrongType)
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CHostLV2Plugin_saveState_Failed The plug-in saved no state block of one chunk (status %1).",
                   CString::itos<int>(int(status), 0, 10));
  if (auto err = CReplaceFileWriter::writeFile(path, saved.bytes.data(), int(saved.bytes.size()),
                                               CReplaceFileWriter::NonRegularTarget::WriteInto))
    return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CHostLV2Plugin::loadState(const CString& path) {
  // The file is read whole before the plug-in is asked, so an unreadable file fails without
  // touching the plug-in.
  std::ifstream in(utf8(path), std::ios::binary);
  if (!in)
    return QEN_ERR({}, getFullName(), "@qenstr_CHostLV2Plugin_loadState_Unreadable The state file '%1' cannot be read.",
                   path);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto* state = static_cast<const LV2_State_Interface*>(lilv_instance_get_extension_data(instance, LV2_STATE__interface));
  if (!state || !state->restore)
    return QEN_ERR({}, getFullName(), "@qenstr_CHostLV2Plugin_loadState_NoState The plug-in restores no state.");
  // The plug-in's one chunk is kept under its URI's "#state".
  CStoredChunk stored;
  stored.key = mapUri(this, (getUri() + "#state").c_str());
  stored.chunkType = mapUri(this, LV2_ATOM__Chunk);
  stored.bytes = &bytes;
  // What the state set is the plug-in's: the host knows none of the values until it sets one.
  std::fill(values.begin(), values.end(), std::nanf(""));
  const LV2_State_Status status =
      state->restore(lilv_instance_get_handle(instance), &retrieveChunk, &stored, 0, features.data());
  if (status != LV2_STATE_SUCCESS)
    return QEN_ERR({}, getFullName(), "@qenstr_CHostLV2Plugin_loadState_Refused The plug-in refused the state in '%1'.",
                   path);
  return {};
}

CErrorCode CHostLV2Plugin::render(const CHostRenderSettings& settings, CHostAudioSource& source, long long length,
                                  const std::vector<CHostAutomationPoint>& points, CHostAudioSink& sink) {
  if (settings.sampleSize != Steinberg::Vst::kSample32)
    return QEN_ERR({}, getFullName(), "@qenstr_CHostLV2Plugin_render_SampleSize An LV2 plug-in takes 32-bit samples only.");
  const int block = settings.blockSize;
  CHostFloatBlocks buffers(source.getChannelCount(), block, audioInputs.size(), audioOutputs.size());
  std::vector<std::vector<float>>& ins = buffers.inputs();
  std::vector<std::vector<float>>& outs = buffers.outputs();
  // Points are copied and stable-sorted by position, so points at the same position apply in the
  // given order and the last one wins.
  std::vector<CHostAutomationPoint> timeline = points;
  std::stable_sort(timeline.begin(), timeline.end(),
                   [](const CHostAutomationPoint& a, const CHostAutomationPoint& b) { return a.position < b.position; });

  if (auto err = sink.begin(length)) return QEN_ERR(std::move(err), getFullName(), "");
  lilv_instance_activate(instance);
  CErrorCode err;
  std::size_t nextPoint = 0;
  // Blocks hold at most blockSize frames, e.g. length 1000 with block 256 gives 256, 256, 256 and
  // 232; the loop stops at the first error.
  for (long long start = 0; start < length && !err; start += block) {
    const int count = int(std::min<long long>(block, length - start));
    err = buffers.read(source, count);
    if (err) break;
    // The block runs in pieces that end where the next point lies; values change between them.
    for (int done = 0; done < count;) {
      // Every point at or before the piece's start is applied first, including points before frame
      // 0 and the point the previous piece stopped at.
      for (; nextPoint < timeline.size() && timeline[nextPoint].position <= start + done; ++nextPoint)
        setValue(int(timeline[nextPoint].id), float(timeline[nextPoint].value));
      int piece = count - done;
      // The piece ends at the next point and is always at least one frame, since the points up to
      // here were consumed. Example: a block at 0..256 with a point at 100 runs 100 frames,
      // applies the point, then runs 156.
      if (nextPoint < timeline.size()) piece = int(std::min<long long>(piece, timeline[nextPoint].position - start - done));
      // The ports are connected again for every piece at an offset of done, so each run starts at
      // the right frame of the buffers.
      for (std::size_t port = 0; port < ins.size(); ++port)
        lilv_instance_connect_port(instance, audioInputs[port], ins[port].data() + done);
      for (std::size_t port = 0; port < outs.size(); ++port)
        lilv_instance_connect_port(instance, audioOutputs[port], outs[port].data() + done);
      lilv_instance_run(instance, uint32_t(piece));
      done += piece;
    }
    // A block is written only after all of its pieces have run; a read error breaks out before its
    // block is written.
    err = buffers.write(sink, count);
  }
  // Deactivation follows any error inside the loop; a failing sink.begin returns before
  // activation.
  lilv_instance_deactivate(instance);
  return err;
}

}  // namespace qen
