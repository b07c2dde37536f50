#include "Formats/VST3/CAudioWrapperVST3.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioExtParamEchoes.h"
#include "Audio/CAudioExtParamList.h"
#include "Audio/CAudioParamRegistry.h"
#include "Formats/VST3/CAudioWrapperVST3Parameter.h"
#include "Formats/VST3/CControllerEntry.h"
#include "Formats/VST3/CInputStreamVST.h"
#include "Formats/VST3/COutputStreamVST.h"
#include "Formats/VST3/CAudioWrapperVST3ProgramParameter.h"
#include "Core/CFPUState.h"
#include "Core/CSyncObject.h"
#include "Core/CSystem.h"
#include "Platform/CHostRunLoopLease.h"
#include "Platform/CHostTellerThread.h"
#include "pluginterfaces/base/ustring.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace qen {

namespace {

// The most points of one parameter's queue handed to the wrapper per block.
constexpr int32 MaxPointsPerQueue = 32;

// The factory of editor views; none until the module installs one.
std::atomic<CAudioWrapperVST3::EditorFactory> InstalledEditorFactory{nullptr};

// The number of channels (set bits) of an arrangement.
int channelCountOf(SpeakerArrangement arrangement) {
  return __builtin_popcountll(static_cast<unsigned long long>(arrangement));
}

// The speaker names of the set bits of arrangement, lowest bit first.
void setSpeakerNames(CStructArray<CString, 32>& names, SpeakerArrangement arrangement) {
  names.clear();
  const auto bits = static_cast<unsigned long long>(arrangement);
  for (int bit = 0; bit < 64; ++bit)
    if (bits >> bit & 1) names.add(CString(CAudioWrapperVST3::speakerName(bit)));
}

}  // namespace

FUnknown* CAudioWrapperVST3::createInstance(void*) {
  CFPUState guard;
  auto* instance = new CAudioWrapperVST3;
  return static_cast<IAudioProcessor*>(instance);
}

CAudioWrapperVST3::CAudioWrapperVST3()
    : heldGestures(getBlockCounter(), [this](int id) { beginEdit(static_cast<ParamID>(id)); },
                   [this](int id) { endEdit(static_cast<ParamID>(id)); }) {}

tresult PLUGIN_API CAudioWrapperVST3::terminate() {
  CFPUState guard;
  const CControllerEntry entry;
  heldGestures.releaseAll();
  // No call into the host begins from here. A handler's call still running past the wait's bound
  // may read the parameters, their texts and the tables until it returns: they stay until the
  // next initialize, and live on beyond it until the call returned (removeHostParameters).
  if (!handlerCalls.takeBack(nullptr)) return CSingleComponentEffect::terminateKeepingParameters();
  removeHostParameters();
  return CSingleComponentEffect::terminate();
}

void CAudioWrapperVST3::removeHostParameters() {
  if (CAudioExtParamList* list = getExtParamList())
    for (int i = 0; i < list->getCount(); ++i) (*list)[i]->setHostCopy(nullptr);
  // A call that ran past terminate's wait may still be inside a read of one of them when the
  // host initialises again. The tables keep their storage for the new parameters: only the
  // parameters themselves need keeping.
  if (handlerCalls.isCallRunning())
    retireHostParameters();
  else
    retiredParameters.clear();
  hostParameters.clear();
  programParameter = nullptr;  // the container lets it go
  parameters.removeAll();
}

void CAudioWrapperVST3::retireHostParameters() {
  const int32 count = parameters.getParameterCount();
  for (int32 i = 0; i < count; ++i) {
    Parameter* parameter = parameters.getParameterByIndex(i);
    try {
      retiredParameters.emplace_back(parameter);
    } catch (const std::bad_alloc&) {
      // With no room to hold it, it is never let go: a leak rather than a read of freed memory.
      parameter->addRef();
    }
  }
}

tresult PLUGIN_API CAudioWrapperVST3::setComponentHandler(IComponentHandler* handler) {
  CFPUState guard;
  const CHostCallEntry entry(getProcessingThread());
  IComponentHandler* const previous = componentHandler;
  if (handler == previous) return kResultTrue;
  // What the old handler was still to hear (the gestures ended here too) it hears no more.
  heldGestures.releaseAll();
  // From here a telling may come from the plug-in's own thread: it is made now, once for the
  // process, so that a telling later only wakes it.
  if (handler) CHostTellerThread::start();
  const tresult result = CSingleComponentEffect::setComponentHandler(handler);
  // The old handler's call still running reads nothing this frees.
  (void)handlerCalls.takeBack(previous);
  return result;
}

uint32 PLUGIN_API CAudioWrapperVST3::addRef() { return CSingleComponentEffect::addRef(); }

uint32 PLUGIN_API CAudioWrapperVST3::release() {
  if (FUnknownPrivate::atomicAdd(refCount, -1) != 0) return uint32(refCount);
  refCount = -1000;
  // A host's handler still running a call of ours may read the instance until it returns.
  if (!handlerCalls.deleteAfterCalls([this] { delete this; })) delete this;
  return 0;
}

tresult PLUGIN_API CAudioWrapperVST3::initialize(FUnknown* context) {
  CFPUState guard;
  const CMainLoop::CHostCall call;
  const tresult result = CSingleComponentEffect::initialize(context);
  if (result != kResultOk) return result;
  if (!wrapperInitialised) {
    CErrorCode error = init();
    if (error) {
      CSystem::echoErrorCodeInfo(std::move(error));
      // The next initialize tries again: the SDK base must accept it.
      CSingleComponentEffect::terminate();
      return kResultFalse;
    }
    postInit();
    wrapperInitialised = true;
  }
  // What a terminate kept for a call still running then goes now, or once that call returned.
  removeHostParameters();
  addAudioInput(u"Audio In", SpeakerArr::kStereo);
  addAudioOutput(u"Audio Out", SpeakerArr::kStereo);
  addEventInput(u"MIDI In", 1);
  if (getUseSidechain()) addAudioInput(u"Sidechain", SpeakerArr::kStereo, kAux, 0);
  addHostParameters();
  return kResultOk;
}

void CAudioWrapperVST3::addHostParameters() {
  CAudioExtParamList* list = getExtParamList();
  const int count = list ? list->getCount() : 0;
  hostParameters.clear();
  bypassHostIndex = -1;
  for (int i = 0; i < count; ++i) {
    CAudioExtParam* extParam = (*list)[i];
    auto* parameter = new CAudioWrapperVST3Parameter(extParam);
    hostParameters.add(parameter);
    ParameterInfo& info = parameter->getInfo();
    info.id = static_cast<ParamID>(i);
    copyToHostText(extParam->getExtName(), info.title, 128);
    copyToHostText(extParam->getLabel(), info.units, 128);
    info.shortTitle[0] = 0;
    // A list of values is stepped, so hosts offer its values rather than a slider between them.
    info.stepCount = extParam->getStepCount();
    info.unitId = kRootUnitId;
    info.flags = ParameterInfo::kCanAutomate;
    info.defaultNormalizedValue = extParam->getDefAutomationValue();
    if (extParam->getExtName() == "Bypass") {
      bypassHostIndex = i;
      info.flags |= ParameterInfo::kIsBypass;
      info.stepCount = 1;
    }
    parameter->setNormalizedQuietly(extParam->getLastAutomationValue());
    extParam->setHostCopy(parameter->getValueCell());
    parameters.addParameter(parameter);
  }
  // A table the heap cut short would give later parameters wrong ids: the container's search
  // serves instead.
  if (hostParameters.getItemCount() != count) hostParameters.clear();
  // A gesture left open when the host last terminated the controller is not the new one's.
  openGestures.setItemCount(count);
  for (int i = 0; i < count; ++i) openGestures[i] = 0;
  CAudioParamRegistry* registry = getMasterRegistry();
  const int programs = registry ? registry->getProgramCount() : 0;
  programParameter = new CAudioWrapperVST3ProgramParameter(registry, this, programs);
  ParameterInfo& info = programParameter->getInfo();
  info.id = ProgramListId;
  UString(info.title, 128).fromAscii("Program");
  info.units[0] = 0;
  info.shortTitle[0] = 0;
  info.flags = ParameterInfo::kIsProgramChange | ParameterInfo::kIsList;
  info.stepCount = programs > 1 ? programs - 1 : 0;
  info.defaultNormalizedValue = 0;
  info.unitId = kRootUnitId;
  if (registry) programParameter->setNormalizedQuietly(programParameter->toNormalized(registry->getCurrentProgram()));
  parameters.addParameter(programParameter);
}

CAudioWrapperVST3::EditorFactory CAudioWrapperVST3::setEditorFactory(EditorFactory factory) noexcept {
  return InstalledEditorFactory.exchange(factory, std::memory_order_acq_rel);
}

IPlugView* PLUGIN_API CAudioWrapperVST3::createView(FIDString name) {
  CFPUState guard;
  CControllerEntry entry;
  if (!name || std::strcmp(name, ViewType::kEditor) != 0) return nullptr;
  const EditorFactory factory = InstalledEditorFactory.load(std::memory_order_acquire);
  if (!factory) return nullptr;
  const ViewRect rect(0, 0, getWindowWidth(), getWindowHeight());
  return factory(*this, rect, getRootObject());
}

tresult PLUGIN_API CAudioWrapperVST3::setState(IBStream* state) {
  CFPUState guard;
  CHostCallEntry entry(getProcessingThread());
  CInputStreamVST in(state);
  // A state that cannot be read is the host's to report; the error itself is not logged.
  CErrorCode error = loadHostState(in);
  return error ? kResultFalse : kResultOk;
}

tresult PLUGIN_API CAudioWrapperVST3::getState(IBStream* state) {
  CFPUState guard;
  // A host saves from any of its threads (an autosave beside its GUI thread): a reading call.
  CControllerEntry entry;
  COutputStreamVST out(state);
  // Hosts save during processing too, and may run no block before the next save: what waits
  // is taken here, in its order, as every other thread's change would be.
  settleParkedHostValues();
  CErrorCode error = storeHostState(out);
  return error ? kResultFalse : kResultOk;
}

tresult PLUGIN_API CAudioWrapperVST3::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                         SpeakerArrangement* outputs, int32 numOuts) {
  CFPUState guard;
  const CMainLoop::CHostCall call;
  if (numIns < 1 || numOuts < 1 || !inputs || !outputs) return kResultFalse;
  const int in = channelCountOf(inputs[0]);
  const int out = channelCountOf(outputs[0]);
  const int side = getUseSidechain() && numIns > 1 ? channelCountOf(inputs[1]) : 0;
  const int most = getInternalChannelCount();
  const bool accepted =
      in > 0 && in <= most && out <= most && side <= 2 && in + side <= most && (in == out || in == 1 || out == 2);
  if (!accepted) return kResultFalse;
  removeAudioBusses();
  addAudioInput(u"Audio In", inputs[0]);
  addAudioOutput(u"Audio Out", outputs[0]);
  if (side > 0) addAudioInput(u"Sidechain", inputs[1], kAux, 0);
  updateChannelNames(inputs[0], side > 0 ? inputs[1] : SpeakerArrangement(0));
  return kResultOk;
}

const char* CAudioWrapperVST3::speakerName(int bit) noexcept {
  static const char* const ChNames[64] = {
      "L",   "R",   "C",   "Lfe", "Ls",   "Rs", "Lc",  "Rc",  "S",   "Sl",  "Sr",  "Tm",  "Tfl", "Tfc", "Tfr", "Trl",
      "Trc", "Trr", "Lfe2", "M",  "B-W",  "B-X", "B-Y", "B-Z", "Tsl", "Tsr", "Lcs", "Rcs", "",    "",    "",    "",
      "",    "",    "",    "",    "",     "",   "",    "",    "",    "",    "",    "",    "",    "",    "",    "",
      "",    "",    "",    "",    "",     "",   "",    "",    "",    "",    "",    "",    "",    "",    "",    ""};
  return bit >= 0 && bit < 64 ? ChNames[bit] : "";
}

void CAudioWrapperVST3::updateChannelNames(SpeakerArrangement mainArrangement, SpeakerArrangement sidechainArrangement) {
  CSyncKeeper lock(channelNameSync);
  setSpeakerNames(inputChannelNames, mainArrangement);
  setSpeakerNames(sidechainChannelNames, sidechainArrangement);
  channelNamesSet = true;
  updateRouting(true, nullptr, nullptr);
}

tresult PLUGIN_API CAudioWrapperVST3::canProcessSampleSize(int32 symbolicSampleSize) {
  return symbolicSampleSize == kSample32 || symbolicSampleSize == kSample64 ? kResultTrue : kResultFalse;
}

uint32 PLUGIN_API CAudioWrapperVST3::getLatencySamples() {
  CFPUState guard;
  markLatencyChange();
  CAudioEnv* env = getAudioEnv();
  const int32 latency = env ? env->latency.load(std::memory_order_relaxed) : 0;
  return latency > 0 ? static_cast<uint32>(latency) : 0;
}

tresult PLUGIN_API CAudioWrapperVST3::setupProcessing(ProcessSetup& setup) {
  CFPUState guard;
  const CMainLoop::CHostCall call;
  if (!std::isfinite(setup.sampleRate) || setup.sampleRate <= 0.0) return kResultFalse;
  const tresult stored = CSingleComponentEffect::setupProcessing(setup);
  if (stored != kResultOk) return stored;
  updateSampleRate(setup.sampleRate);
  const bool isOffline = setup.processMode == kOffline;
  if (isOffline != offlineMode) {
    offlineMode = isOffline;
    updateHostOversamplingMode(offlineMode);
  }
  // Hosts set up before they activate, and some activate on their processing thread: what the
  // arranged buses take at this rate is reserved here, so that the activation finds it.
  if (!isProcessingStarted() && busLayout.inChannels < 0) reserveFor(arrangedLayout());
  return kResultOk;
}

tresult PLUGIN_API CAudioWrapperVST3::setActive(TBool state) {
  CFPUState guard;
  const CMainLoop::CHostCall call;
  if (!state) {
    finishProcessing();
    return kResultOk;
  }
  const CBusLayout arranged = arrangedLayout();
  if (busLayout.inChannels >= 0) {
    // The graph is built for the buses and sample size the next blocks bring: a host that
    // activates on its processing thread after changing the buses (Ardour does) then meets no
    // reconfiguration in its first block.
    applyBusLayout(arranged);
    startProcessing();
    return kResultOk;
  }
  // Before the first block, the graph starts without the host's channels, which the first block
  // brings, so that its start is the graph's start; what processing the arranged buses takes is
  // reserved all the same, mostly by the set-up already.
  reserveFor(arranged);
  startProcessing();
  return kResultOk;
}

CAudioWrapperVST3::CBusLayout CAudioWrapperVST3::arrangedLayout() {
  SpeakerArrangement in = 0, out = 0;
  getBusArrangement(kInput, 0, in);
  getBusArrangement(kOutput, 0, out);
  const int most = getInternalChannelCount();
  return CBusLayout{std::clamp(channelCountOf(in), 0, most),
                    std::clamp(channelCountOf(out), 0, std::min(most, MaxOutputChannels)),
                    std::max(busLayout.sidechainChannels, 0), processSetup.symbolicSampleSize == kSample64};
}

void CAudioWrapperVST3::reserveFor(const CBusLayout& layout) {
  // A start for the layout, then finished: the graph is left as before any block.
  if (!isReservedFor(layout.inChannels + layout.sidechainChannels, layout.sidechainChannels, layout.outChannels)) {
    applyBusLayout(layout);
    startProcessing();
    finishProcessing();
  }
  busLayout = CBusLayout{};
  setInputFormat(0, false, false, 0, false, false);
  setOutputFormat(0, false, false);
}

tresult PLUGIN_API CAudioWrapperVST3::setProcessing(TBool state) {
  // Hosts call this on their processing thread too (a transport stop and play): the start and
  // the finish then work within what activation reserved, without a heap call or a lock, and
  // the blocks after a switch off and on sound as a fresh instance's.
  CFPUState guard;
  const CMainLoop::CHostCall call;
  if (state)
    startProcessing();
  else
    finishProcessing();
  return kResultOk;
}

int CAudioWrapperVST3::maxExtEventsPerBlock() const noexcept {
  const CAudioExtParamList* list = getExtParamList();
  return list ? list->getCount() * MaxPointsPerQueue : 0;
}

int32 CAudioWrapperVST3::automationPointIndex(int32 j, int32 points) noexcept {  // audio thread
  const int32 taken = std::min(points, MaxPointsPerQueue);
  // The first taken - 1 points spread evenly over the queue, then always its last one.
  return j < taken - 1 ? static_cast<int32>(int64(j) * points / taken) : points - 1;
}

// Inline: with from at its least, the common road pays no compare for it.
[[gnu::always_inline]] inline void CAudioWrapperVST3::takeQueue(IParamValueQueue* queue, int32 id, int32 points,
                                                                int32 from) noexcept {  // audio thread
  const int32 taken = std::min(points, MaxPointsPerQueue);
  for (int32 j = 0; j < taken; ++j) {
    int32 offset = 0;
    ParamValue value = 0;
    if (queue->getPoint(automationPointIndex(j, points), offset, value) == kResultOk && offset >= from)
      addExtEventAutomation(offset, id, value);
  }
}

void CAudioWrapperVST3::takeAutomation(IParameterChanges* changes) noexcept {  // audio thread
  CAudioExtParamList* list = getExtParamList();
  const int32 hostParams = list ? list->getCount() : 0;
  const int32 queues = changes->getParameterCount();
  for (int32 q = 0; q < queues; ++q) {
    IParamValueQueue* queue = changes->getParameterData(q);
    if (!queue) continue;
    const int32 id = static_cast<int32>(queue->getParameterId());
    const int32 points = queue->getPointCount();
    if (id < 0 || id >= hostParams || points <= 0) {
      if (id == ProgramListId && points > 0) return takeAutomationFromProgram(changes, q, queue, points);
      continue;
    }
    takeQueue(queue, id, points, std::numeric_limits<int32>::min());
  }
}

[[gnu::noinline]] void CAudioWrapperVST3::takeAutomationFromProgram(IParameterChanges* changes, int32 programQueue,
                                                                    IParamValueQueue* queue,
                                                                    int32 points) noexcept {  // audio thread
  // The host's choice of a program, sent to the processor too: the controller took the program
  // already, and the values the block carries before it are older than the program's (a host
  // that read the values after one program and chose the next before the block ran). Any other
  // program point (the current program sent again, the echo of the editor's own choice, a point
  // sent only to the processor, which applies none) leaves the values alone.
  int32 from = std::numeric_limits<int32>::min();
  int32 offset = 0;
  ParamValue value = 0;
  if (queue->getPoint(points - 1, offset, value) == kResultOk && takeProgramChoice(value)) {
    // The values taken so far at its offset or before came before it in the block; the later
    // queues keep what lies at its offset or after.
    from = std::max<int32>(offset, 0);
    dropExtEventAutomationUpTo(from, bypassHostIndex);
  }
  CAudioExtParamList* list = getExtParamList();
  const int32 hostParams = list ? list->getCount() : 0;
  const int32 queues = changes->getParameterCount();
  // A host gives each parameter one queue: the program's comes once.
  for (int32 q = programQueue + 1; q < queues; ++q) {
    IParamValueQueue* later = changes->getParameterData(q);
    if (!later) continue;
    const int32 id = static_cast<int32>(later->getParameterId());
    const int32 count = later->getPointCount();
    if (id < 0 || id >= hostParams || count <= 0) continue;
    // The bypass switch is the host's, kept apart from the programs.
    takeQueue(later, id, count, id == bypassHostIndex ? std::numeric_limits<int32>::min() : from);
  }
}

bool CAudioWrapperVST3::takeProgramChoice(ParamValue value) noexcept {  // audio thread
  std::uint64_t choice = programChoice.load(std::memory_order_acquire);
  if (choice == 0 || !programParameter) return false;
  const auto program = std::int64_t(choice & ProgramChoiceMask) - 1;
  if (programParameter->programOf(value) != program) return false;
  // A choice made again meanwhile brings a later time, which only widens the bound.
  const double chosenSeconds = programChoiceSeconds.load(std::memory_order_relaxed);
  // Once: the same point in a later block is the current program sent again.
  if (!programChoice.compare_exchange_strong(choice, 0, std::memory_order_acq_rel)) return false;
  // The blocks begun since the choice, this one not counted: the host's next block carries it,
  // or a later one where the host had gathered blocks ahead.
  const std::uint64_t blocksSince = (getBlockCounter().mark() - (choice >> ProgramChoiceBits)) & ProgramChoiceBlocksMask;
  return blocksSince < ProgramChoiceBlocks || CAudioExtParamEchoes::now() - chosenSeconds <= ProgramChoiceSeconds;
}

tresult PLUGIN_API CAudioWrapperVST3::process(ProcessData& data) {  // audio thread
  CFPUState guard;
  const CAudioCall call(*this);
  const bool isOffline = data.processMode == kOffline;
  if (isOffline != offlineMode) {
    offlineMode = isOffline;
    updateHostOversamplingMode(offlineMode);
  }
  if (data.inputParameterChanges) takeAutomation(data.inputParameterChanges);
  if (data.numInputs < 1 || data.numOutputs < 1 || !data.inputs || !data.outputs) {
    // No audio to process: the changes are taken all the same.
    flushExtEvents();
    return kResultOk;
  }

  const bool is64 = data.symbolicSampleSize == kSample64;
  const int most = getInternalChannelCount();
  AudioBusBuffers& mainIn = data.inputs[0];
  AudioBusBuffers& mainOut = data.outputs[0];
  const int inChannels = std::clamp<int>(mainIn.numChannels, 0, most);
  const int outChannels = std::clamp<int>(mainOut.numChannels, 0, std::min(most, MaxOutputChannels));
  int sidechainChannels = 0;
  if (data.numInputs > 1 && data.inputs[1].numChannels > 0) {
    AudioBusBuffers& side = data.inputs[1];
    void** buffers = is64 ? reinterpret_cast<void**>(side.channelBuffers64) : reinterpret_cast<void**>(side.channelBuffers32);
    setSidechainBuffers(buffers);
    const int sideChannels = std::min<int>(side.numChannels, 2);
    const uint64 allSilent = (uint64(1) << sideChannels) - 1;
    if (buffers && (side.silenceFlags & allSilent) != allSilent) sidechainChannels = sideChannels;
  }
  applyBusLayout(CBusLayout{inChannels, outChannels, sidechainChannels, is64});
  mainOut.silenceFlags = 0;
  updateChannelConfig();

  // Host channels beyond those the wrapper writes are silent.
  for (int32 c = outChannels; c < mainOut.numChannels && data.numSamples > 0; ++c) {
    if (is64) {
      if (mainOut.channelBuffers64 && mainOut.channelBuffers64[c])
        std::memset(mainOut.channelBuffers64[c], 0, sizeof(Sample64) * size_t(data.numSamples));
    } else if (mainOut.channelBuffers32 && mainOut.channelBuffers32[c]) {
      std::memset(mainOut.channelBuffers32[c], 0, sizeof(Sample32) * size_t(data.numSamples));
    }
  }
  if (data.numSamples <= 0) {
    // A host's parameter flush: the changes are taken without audio.
    flushExtEvents();
    return kResultOk;
  }
  void** inputs = is64 ? reinterpret_cast<void**>(mainIn.channelBuffers64) : reinterpret_cast<void**>(mainIn.channelBuffers32);
  void** outputs =
      is64 ? reinterpret_cast<void**>(mainOut.channelBuffers64) : reinterpret_cast<void**>(mainOut.channelBuffers32);
  performProcess(inputs, outputs, data.numSamples);
  return kResultOk;
}

void CAudioWrapperVST3::applyBusLayout(const CBusLayout& layout) noexcept {
  if (layout == busLayout) return;
  busLayout = layout;
  if (layout.sidechainChannels > 0)
    setInputFormat(layout.inChannels, layout.is64, false, layout.sidechainChannels, layout.is64, false);
  else
    setInputFormat(layout.inChannels, layout.is64, false, 0, false, false);
  setOutputFormat(layout.outChannels, layout.is64, false);
}

uint32 PLUGIN_API CAudioWrapperVST3::getTailSamples() {
  CFPUState guard;
  const double samples = std::round(getTail() * getSampleRate());
  return samples > 0.0 ? static_cast<uint32>(samples) : 0;
}

tresult PLUGIN_API CAudioWrapperVST3::getUnitInfo(int32 unitIndex, UnitInfo& info) {
  CControllerEntry entry;
  if (unitIndex != 0) return kResultFalse;
  // Made on request rather than kept by each instance (268 bytes, nearly all of them the name):
  // a host may hold many instances. Blank before the first initialize.
  info = UnitInfo{};
  if (wrapperInitialised) {
    info.id = kRootUnitId;
    info.parentUnitId = kNoParentUnitId;
    UString(info.name, 128).fromAscii("Root");
    info.programListId = ProgramListId;
  }
  return kResultOk;
}

tresult PLUGIN_API CAudioWrapperVST3::selectUnit(UnitID unitId) {
  if (unitId != 0) return kResultFalse;
  selectedUnit = 0;
  return kResultOk;
}

tresult PLUGIN_API CAudioWrapperVST3::getProgramListInfo(int32 listIndex, ProgramListInfo& info) {
  CControllerEntry entry;
  if (listIndex != 0) return kResultFalse;
  info.id = ProgramListId;
  UString(info.name, 128).fromAscii("Programs");
  info.programCount = programParameter ? programParameter->getProgramCount() : 0;
  return kResultOk;
}

tresult PLUGIN_API CAudioWrapperVST3::getProgramName(ProgramListID listId, int32 programIndex, String128 name) {
  CControllerEntry entry;
  if (listId != ProgramListId || !programParameter) return kResultFalse;
  programParameter->toString(programParameter->toNormalized(programIndex), name);
  return kResultOk;
}

ParamValue PLUGIN_API CAudioWrapperVST3::getParamNormalized(ParamID tag) {
  CControllerEntry entry;
  if (CAudioWrapperVST3Parameter* parameter = hostParameter(static_cast<int>(tag))) return parameter->getNormalized();
  return CSingleComponentEffect::getParamNormalized(tag);
}

tresult PLUGIN_API CAudioWrapperVST3::getParameterInfo(int32 paramIndex, ParameterInfo& info) {
  CControllerEntry entry;
  // The container holds the host parameters in their table's order, then "Program".
  const int count = hostParameters.getItemCount();
  Parameter* parameter = nullptr;
  if (paramIndex >= 0 && paramIndex < count)
    parameter = hostParameters[paramIndex];
  else if (paramIndex == count && count == parameters.getParameterCount() - 1)
    parameter = programParameter;
  if (!parameter) return CSingleComponentEffect::getParameterInfo(paramIndex, info);
  info = parameter->getInfo();
  return kResultTrue;
}

std::uintptr_t CAudioWrapperVST3::getProcessingThread() const noexcept {
  const CAudioEnv* env = getAudioEnv();
  return env ? static_cast<std::uintptr_t>(env->processingThread.load(std::memory_order_relaxed)) : 0;
}

Parameter* CAudioWrapperVST3::getParameterObject(ParamID tag) {
  if (tag < ParamID(hostParameters.getItemCount())) return hostParameters[int(tag)];
  if (tag == ParamID(ProgramListId) && programParameter) return programParameter;
  return CSingleComponentEffect::getParameterObject(tag);
}

CAudioWrapperVST3Parameter* CAudioWrapperVST3::hostParameter(int index) {
  if (index < 0) return nullptr;
  if (index < hostParameters.getItemCount()) return hostParameters[index];
  return FCast<CAudioWrapperVST3Parameter>(getParameterObject(static_cast<ParamID>(index)));
}

void CAudioWrapperVST3::setAutomationValue(int index, double value) {
  // The controller's copy took the value already, under the parameter's lock (setHostCopy).
  if (!wrapperInitialised || !isChangeForHost()) return;
  interfaceThread.callInsideHostCalls([this, index, value] { reportAutomationValue(index, value); });
}

void CAudioWrapperVST3::reportAutomationValue(int index, double value) {
  const auto id = static_cast<ParamID>(index);
  // A newer change replaced the value on its way (the host's automation, a state the host
  // loaded): the host knows that one, or hears of it in a report of its own, and an older value
  // told now would leave its view, and what it records, behind the instance.
  CAudioWrapperVST3Parameter* parameter = hostParameter(index);
  if (parameter && parameter->getNormalized() != value) return;
  // The host passes what it is told on to the processor: waited for before it can come back.
  if (parameter) parameter->getExtParam()->noteToldToHost(value);
  if (index >= 0 && index < openGestures.getItemCount() && openGestures[index] > 0) {
    performEdit(id, value);
    return;
  }
  // Hosts record automation and undo steps by gestures: a change the interface made outside
  // one (a reset, A/B, undo, a preset) gets a gesture of its own. A host that writes touch
  // automation per block must see it open while a block runs, so it is held; only a host's run
  // loop can end the hold on time.
  if (CHostRunLoopLease::getCount() > 0) {
    heldGestures.change(index);
    performEdit(id, value);
    return;
  }
  beginEdit(id);
  performEdit(id, value);
  endEdit(id);
}

void CAudioWrapperVST3::selectProgramForHost(int program) {
  CAudioParamRegistry* registry = getMasterRegistry();
  if (!registry) return;
  {
    // A host writing touch automation would record edits told now as the user's moves, and a
    // host passing edits on to the processor would send the values back.
    const CHostChangeScope hostChange(*this);
    registry->setCurrentProgram(program, this);
  }
  // The host sends its choice to the processor in its next block, or a later one where it queued
  // blocks ahead, whose values before it are older than the program's (see
  // takeAutomationFromProgram).
  if (program >= 0 && std::uint64_t(program) < ProgramChoiceMask) {
    programChoiceSeconds.store(CAudioExtParamEchoes::now(), std::memory_order_relaxed);
    programChoice.store(getBlockCounter().mark() << ProgramChoiceBits | std::uint64_t(program + 1),
                        std::memory_order_release);
  }
  // The host is still inside its call into the controller: it reads the values again once that
  // returned, however it goes on (another call, none, or only blocks).
  handlerCalls.tell(componentHandler, CComponentHandlerCalls::Kind::Restart, 0, kParamValuesChanged);
}

void CAudioWrapperVST3::updateProgramDisplay() {
  // A state the host restores brings its program with it: the host reads it, no edit is told.
  if (isChangeForHost()) isProgramEditPending.store(true, std::memory_order_release);
  // The display shows the current program when it runs: one serves every change made before it
  // (a host may load state after state before its call returns or its run loop turns).
  if (isProgramDisplayPending.exchange(true, std::memory_order_acq_rel)) return;
  interfaceThread.callInsideHostCalls([this] {
    isProgramDisplayPending.store(false, std::memory_order_release);
    const bool isEdit = isProgramEditPending.exchange(false, std::memory_order_acq_rel);
    CAudioParamRegistry* registry = getMasterRegistry();
    if (!programParameter || !registry) return;
    const ParamValue value = programParameter->toNormalized(registry->getCurrentProgram());
    // Stored without changed: the registry already has this program.
    programParameter->setNormalizedQuietly(value);
    if (isEdit) {
      beginEdit(ProgramListId);
      performEdit(ProgramListId, value);
      endEdit(ProgramListId);
    }
    handlerCalls.tell(componentHandler, CComponentHandlerCalls::Kind::ProgramListChange, ProgramListId);
  });
}

tresult CAudioWrapperVST3::beginEdit(ParamID tag) {
  handlerCalls.tell(componentHandler, CComponentHandlerCalls::Kind::BeginEdit, int32(tag));
  return componentHandler ? kResultTrue : kResultFalse;
}

tresult CAudioWrapperVST3::performEdit(ParamID tag, ParamValue value) {
  handlerCalls.tell(componentHandler, CComponentHandlerCalls::Kind::PerformEdit, int32(tag), value);
  return componentHandler ? kResultTrue : kResultFalse;
}

tresult CAudioWrapperVST3::endEdit(ParamID tag) {
  handlerCalls.tell(componentHandler, CComponentHandlerCalls::Kind::EndEdit, int32(tag));
  return componentHandler ? kResultTrue : kResultFalse;
}

void CAudioWrapperVST3::performBeginParamEdit(int index) {
  interfaceThread.callInsideHostCalls([this, index] {
    heldGestures.release(index);
    if (index >= 0 && index < openGestures.getItemCount()) ++openGestures[index];
    beginEdit(static_cast<ParamID>(index));
  });
}

void CAudioWrapperVST3::performEndParamEdit(int index) {
  interfaceThread.callInsideHostCalls([this, index] {
    if (index < 0 || index >= openGestures.getItemCount() || openGestures[index] == 0) {
      endEdit(static_cast<ParamID>(index));
      return;
    }
    // A gesture the interface opens and closes in one instant (a wheel step, a choice from a
    // list) is held like any other change made in one step, so a host writing touch automation
    // sees it; a drag's end is held the same way, so its last value reaches the host's lane.
    if (--openGestures[index] == 0 && CHostRunLoopLease::getCount() > 0)
      heldGestures.hold(index);
    else
      endEdit(static_cast<ParamID>(index));
  });
}

void CAudioWrapperVST3::handleExtEventAutomation(const CExtEvent& event) {  // audio thread
  if (CAudioWrapperVST3Parameter* parameter = hostParameter(event.index))
    parameter->setNormalizedWhileProcessing(event.value);
}

tresult PLUGIN_API CAudioWrapperVST3::queryInterface(const TUID iid, void** object) {
  if (FUnknownPrivate::iidEqual(iid, IUnitInfo::iid)) {
    addRef();
    *object = static_cast<IUnitInfo*>(this);
    return kResultOk;
  }
  return CSingleComponentEffect::queryInterface(iid, object);
}

}  // namespace qen
