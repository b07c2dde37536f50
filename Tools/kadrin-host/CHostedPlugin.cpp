/*
 * Holds one VST3 effect instance made from a CHostModule. open creates the component, initialises
 * it with the member host context and queries its processor. The controller is then either the
 * component itself or a separate class that is initialised, connected through IConnectionPoint and
 * given the component's state. Parameter values go to the controller; for a separate controller
 * they also queue in pending until takePendingChanges hands them to the processor's next block.
 * State moves as bytes through MemoryStream, and through files by saveState and loadState.
 * startProcessing and stopProcessing bracket processing, and close and reinitialize tear down in
 * the reverse order of set-up.
 */
#include "kadrin-host/CHostedPlugin.h"

#include <cmath>
#include <cstring>

#include "Core/CFileReader.h"
#include "Core/CReplaceFileWriter.h"
#include "kadrin-host/CHostText.h"
#include "pluginterfaces/vst/vstspeaker.h"
#include "public.sdk/source/common/memorystream.h"

namespace qen {

using Steinberg::int32;
using Steinberg::kResultOk;
using Steinberg::kResultTrue;
using namespace Steinberg::Vst;

namespace {

// A state file larger than this is not a state this host reads.
constexpr long long MaxStateBytes = 256LL << 20;

// 1 and 2 channels use the SDK's names; n others set the lowest n speaker bits, e.g. 4 gives
// 0b1111 = 15.
SpeakerArrangement arrangementOf(int32 channels) {
  if (channels == 1) return SpeakerArr::kMono;
  if (channels == 2) return SpeakerArr::kStereo;
  // 64 or more sets every bit, because shifting the 64-bit arrangement by 64 is not defined.
  return channels >= 64 ? ~SpeakerArrangement(0) : (SpeakerArrangement(1) << channels) - 1;
}

CString decimal(long long value) { return CString::itos<long long>(value, 0, 10); }

}  // namespace

CHostedPlugin::CHostedPlugin() = default;

CHostedPlugin::~CHostedPlugin() { close(); }

// Reads as "The plug-in 'name' refused what", e.g. "refused to initialise".
CErrorCode CHostedPlugin::pluginError(const char* what) const {
  return QEN_ERR({}, getFullName(), "@qenstr_CHostedPlugin_Refused The plug-in '%1' refused %2.",
                 CHostText::fromUTF8(classInfo.name), what);
}

CErrorCode CHostedPlugin::open(const CHostModule& module, const char* className) {
  // Any earlier instance is torn down first, so a second open starts from nothing.
  close();
  if (auto err = module.findClass(kVstAudioEffectClass, className, classInfo)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = module.createInstance(classInfo.cid, component)) return QEN_ERR(std::move(err), getFullName(), "");
  // The component is dropped without terminate, because it never initialised.
  if (component->initialize(&host) != kResultOk) {
    component = nullptr;
    return pluginError("to initialise");
  }
  // FUnknownPtr asks the component for the interface and holds null when the component lacks it.
  processor = Steinberg::FUnknownPtr<IAudioProcessor>(component);
  if (!processor) {
    CErrorCode err = pluginError("the audio processor interface");
    close();
    return err;
  }
  if (auto err = openController(module)) {
    close();
    return QEN_ERR(std::move(err), getFullName(), "");
  }
  return {};
}

CErrorCode CHostedPlugin::openController(const CHostModule& module) {
  // A single-component plug-in implements IEditController on the component itself; it then needs
  // no separate initialisation or connection.
  controller = Steinberg::FUnknownPtr<IEditController>(component);
  controllerIsComponent = controller != nullptr;
  if (controllerIsComponent) return {};
  Steinberg::TUID controllerId;
  if (component->getControllerClassId(controllerId) != kResultOk) return pluginError("to name its edit controller");
  if (auto err = module.createInstance(controllerId, controller)) return QEN_ERR(std::move(err), getFullName(), "");
  // On failure controllerInitialised stays false, so the close in open does not terminate it.
  if (controller->initialize(&host) != kResultOk) return pluginError("to initialise its edit controller");
  // Tells close and reinitialize that this controller needs terminate.
  controllerInitialised = true;
  connect();
  return {};
}

void CHostedPlugin::connect() {
  componentPoint = Steinberg::FUnknownPtr<IConnectionPoint>(component);
  controllerPoint = Steinberg::FUnknownPtr<IConnectionPoint>(controller);
  // Both sides are connected only when both expose IConnectionPoint; disconnect tests the same
  // pair.
  if (componentPoint && controllerPoint) {
    componentPoint->connect(controllerPoint);
    controllerPoint->connect(componentPoint);
  }
  // The controller starts from the component's state, as in a host.
  std::string state;
  // A component that gives no state leaves the controller as it initialised.
  if (!isError(getState(state))) {
    // The stream reads state's own buffer, which lives until this block ends.
    Steinberg::MemoryStream stream(state.data(), static_cast<Steinberg::TSize>(state.size()));
    controller->setComponentState(&stream);
  }
}

void CHostedPlugin::disconnect() {
  if (componentPoint && controllerPoint) {
    componentPoint->disconnect(controllerPoint);
    controllerPoint->disconnect(componentPoint);
  }
  componentPoint = nullptr;
  controllerPoint = nullptr;
}

CErrorCode CHostedPlugin::reinitialize() {
  if (!component) return pluginError("to initialise again: it is not open");
  stopProcessing();
  // Values queued for the old instance are dropped and not sent after the reset.
  pending.clear();
  // The controller is terminated before the component, and initialised after it again.
  if (!controllerIsComponent) {
    disconnect();
    controller->terminate();
    controllerInitialised = false;
  }
  component->terminate();
  if (component->initialize(&host) != kResultOk) {
    CErrorCode err = pluginError("to initialise again");
    // Any failure here closes the whole instance, so nothing half-initialised stays open.
    close();
    return err;
  }
  if (!controllerIsComponent) {
    if (controller->initialize(&host) != kResultOk) {
      CErrorCode err = pluginError("to initialise its edit controller again");
      close();
      return err;
    }
    controllerInitialised = true;
    connect();
  }
  return {};
}

// Each step checks its own state, so close on an instance not open changes nothing.
void CHostedPlugin::close() {
  stopProcessing();
  disconnect();
  // The controller goes before the component; a controller that failed to initialise is released
  // without terminate.
  if (controller && controllerInitialised) controller->terminate();
  controllerInitialised = false;
  controller = nullptr;
  processor = nullptr;
  if (component) component->terminate();
  component = nullptr;
  controllerIsComponent = false;
  pending.clear();
}

CErrorCode CHostedPlugin::arrangeBuses(int32 inputChannels, int32 outputChannels) {
  if (!processor) return pluginError("bus arrangements: it is not open");
  SpeakerArrangement input = arrangementOf(inputChannels);
  SpeakerArrangement output = arrangementOf(outputChannels);
  // Counts below 1 are refused without asking the plug-in, which must answer kResultTrue.
  if (inputChannels < 1 || outputChannels < 1 || processor->setBusArrangements(&input, 1, &output, 1) != kResultTrue)
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CHostedPlugin_arrangeBuses_Refused The plug-in '%1' takes no %2 input channels with %3 "
                   "output channels.",
                   CHostText::fromUTF8(classInfo.name), decimal(inputChannels), decimal(outputChannels));
  return {};
}

std::vector<int32> CHostedPlugin::getAudioBusChannels(BusDirection direction) const {
  std::vector<int32> channels;
  // No component gives an empty list.
  const int32 count = component ? component->getBusCount(kAudio, direction) : 0;
  for (int32 index = 0; index < count; ++index) {
    BusInfo info{};
    // A bus whose info fails counts as 0 channels, so each index still matches its bus.
    channels.push_back(component->getBusInfo(kAudio, direction, index, info) == kResultOk ? info.channelCount : 0);
  }
  return channels;
}

CErrorCode CHostedPlugin::findParameter(const CString& name, ParameterInfo& info) const {
  const CString wanted = name.trim().tolower();
  bool isNumber = false;
  // Text that is no number gives isNumber false, so only titles are compared; e.g. "7" matches id
  // 7 or a title "7".
  const int id = wanted.getInt(-1, &isNumber);
  const int32 count = controller ? controller->getParameterCount() : 0;
  for (int32 index = 0; index < count; ++index) {
    // Parameters whose info the controller refuses are skipped.
    if (controller->getParameterInfo(index, info) != kResultOk) continue;
    // The first match in the controller's order wins; the short title is compared only when it is
    // not empty.
    if ((isNumber && id >= 0 && info.id == ParamID(id)) || CHostText::fromHost(info.title).tolower() == wanted ||
        (info.shortTitle[0] && CHostText::fromHost(info.shortTitle).tolower() == wanted))
      return {};
  }
  // Cleared, so a caller never sees the last parameter checked as a result.
  info = ParameterInfo();
  return QEN_ERR({}, getFullName(), "@qenstr_CHostedPlugin_findParameter_Unknown The plug-in '%1' has no parameter '%2'.",
                 CHostText::fromUTF8(classInfo.name), name);
}

CErrorCode CHostedPlugin::setParameter(ParamID id, ParamValue normalised) {
  if (!controller) return pluginError("parameter values: it is not open");
  // Written negated, so NaN fails too, since every comparison with NaN is false.
  if (!(normalised >= 0.0 && normalised <= 1.0))
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CHostedPlugin_setParameter_Range The value %1 of '%2' is not between 0 and 1.",
                   CString::ftos(normalised, 6), titleOf(id));
  if (controller->setParamNormalized(id, normalised) != kResultOk)
    return QEN_ERR({}, getFullName(), "@qenstr_CHostedPlugin_setParameter_Refused The plug-in '%1' refused the value %2 of '%3'.",
                   CHostText::fromUTF8(classInfo.name), CString::ftos(normalised, 6), titleOf(id));
  // A separate controller does not pass the value to the processor here; pending carries it to the
  // next block.
  if (!controllerIsComponent) pending.push_back({id, normalised});
  return {};
}

CErrorCode CHostedPlugin::setParameterText(ParamID id, const CString& text) {
  if (!controller) return pluginError("parameter values: it is not open");
  String128 hostText{};
  CHostText::toHost(text, hostText, 128);
  ParamValue normalised = 0.0;
  // The plug-in turns the text into a normalised value, which setParameter then checks for 0 to 1.
  if (controller->getParamValueByString(id, hostText, normalised) != kResultOk)
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CHostedPlugin_setParameterText_Unreadable The plug-in '%1' cannot read '%2' as a value of "
                   "'%3'.",
                   CHostText::fromUTF8(classInfo.name), text, titleOf(id));
  if (auto err = setParameter(id, normalised)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// A linear search through the controller's parameters on each call.
CString CHostedPlugin::titleOf(ParamID id) const {
  const int32 count = controller ? controller->getParameterCount() : 0;
  for (int32 index = 0; index < count; ++index) {
    ParameterInfo info{};
    if (controller->getParameterInfo(index, info) == kResultOk && info.id == id) return CHostText::fromHost(info.title);
  }
  return decimal(id);
}

CString CHostedPlugin::getParameterText(ParamID id, ParamValue normalised) const {
  String128 text{};
  // No controller or a refused value gives an empty text.
  if (!controller || controller->getParamStringByValue(id, normalised, text) != kResultOk) return CString();
  return CHostText::fromHost(text);
}

// Compacts pending in place: points changes accepts are removed and refused ones keep their order,
// e.g. [a, b, c] with b refused leaves [b]; shrinking allocates nothing.
void CHostedPlugin::takePendingChanges(CHostParameterChanges& changes) noexcept {  // audio thread
  std::size_t kept = 0;
  for (const CPendingValue& value : pending)
    if (!changes.addPoint(value.id, 0, value.value)) pending[kept++] = value;
  pending.resize(kept);
}

CErrorCode CHostedPlugin::getState(std::string& bytes) const {
  // Cleared first, so any failure leaves bytes empty.
  bytes.clear();
  if (!component) return pluginError("to give its state: it is not open");
  // owned takes the new stream's only reference, so the IPtr releases it.
  Steinberg::IPtr<Steinberg::MemoryStream> stream = Steinberg::owned(new Steinberg::MemoryStream);
  if (component->getState(stream) != kResultOk) return pluginError("to give its state");
  bytes.assign(stream->getData(), static_cast<std::size_t>(stream->getSize()));
  return {};
}

CErrorCode CHostedPlugin::setState(const std::string& bytes) {
  if (!component) return pluginError("a state: it is not open");
  std::string copy = bytes;  // the stream reads from memory it may not change
  Steinberg::MemoryStream stream(copy.data(), static_cast<Steinberg::TSize>(copy.size()));
  if (component->setState(&stream) != kResultOk) return pluginError("the state");
  if (!controllerIsComponent) {
    // Rewound so the controller reads the same bytes from the start; a controller that then
    // refuses leaves the component with the new state.
    stream.seek(0, Steinberg::IBStream::kIBSeekSet, nullptr);
    if (controller->setComponentState(&stream) != kResultOk) return pluginError("the state in its edit controller");
  }
  return {};
}

CErrorCode CHostedPlugin::saveState(const CString& path) const {
  std::string bytes;
  if (auto err = getState(bytes)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = CReplaceFileWriter::writeFile(path, bytes.data(), static_cast<int>(bytes.size()),
                                               CReplaceFileWriter::NonRegularTarget::WriteInto))
    return QEN_ERR(std::move(err), getFullName(), "@qenstr_CHostedPlugin_saveState_Failed Unable to save the state to '%1'.",
                   path);
  return {};
}

CErrorCode CHostedPlugin::loadState(const CString& path) {
  CFileReader reader;
  long long size = 0;
  CErrorCode err = reader.open(path, false);
  if (!err) err = reader.getSize(size);
  // MaxStateBytes is 256 << 20 = 268,435,456 bytes.
  if (!err && size > MaxStateBytes)
    err = QEN_ERR({}, getFullName(), "@qenstr_CHostedPlugin_loadState_TooLarge The file holds %1 bytes, more than a state.",
                  decimal(size));
  // Each step runs only when all before it succeeded; after an error the buffer is empty, so an
  // oversized file allocates nothing.
  std::string bytes(static_cast<std::size_t>(err ? 0 : size), '\0');
  if (!err) err = reader.read(bytes.data(), static_cast<int>(size));
  if (!err) err = setState(bytes);
  // Every failure, whether opening, sizing, reading or the plug-in's refusal, is wrapped with the
  // path.
  if (err)
    return QEN_ERR(std::move(err), getFullName(), "@qenstr_CHostedPlugin_loadState_Failed Unable to load the state from '%1'.",
                   path);
  return {};
}

CErrorCode CHostedPlugin::startProcessing(ProcessSetup& setup) {
  if (!processor) return pluginError("to process: it is not open");
  // A run already under way is stopped, so each start begins from an inactive plug-in.
  stopProcessing();
  // The symbolic size is kSample32 or kSample64, hence the "32" or "64" in the message.
  if (processor->canProcessSampleSize(setup.symbolicSampleSize) != kResultTrue)
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CHostedPlugin_startProcessing_SampleSize The plug-in '%1' cannot process %2-bit samples.",
                   CHostText::fromUTF8(classInfo.name), setup.symbolicSampleSize == kSample64 ? "64" : "32");
  // setupProcessing and setActive(true) failing leave nothing active that needs undoing.
  if (processor->setupProcessing(setup) != kResultOk) return pluginError("the processing set-up");
  if (component->setActive(true) != kResultOk) return pluginError("to become active");
  // kNotImplemented is the SDK's default answer: such a plug-in processes without being told.
  const Steinberg::tresult started = processor->setProcessing(true);
  if (started != kResultOk && started != Steinberg::kNotImplemented) {
    // Only the activation needs undoing, since setProcessing did not take.
    component->setActive(false);
    return pluginError("to start processing");
  }
  processing = true;
  return {};
}

void CHostedPlugin::stopProcessing() {
  // processing is set only by a successful start, so a stop after a failed start does nothing.
  if (!processing) return;
  processor->setProcessing(false);
  component->setActive(false);
  processing = false;
}

}  // namespace qen
