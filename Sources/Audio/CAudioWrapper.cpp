// The plug-in wrapper's set-up: the instance's object tree, its audio objects and processes,
// the host parameters and the questions the interface side asks of the host.
#include "Audio/CAudioWrapper.h"

#include <cstdio>

#include "Audio/CAudioCCTable.h"
#include "Audio/CAudioEnv.h"
#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioExtParamList.h"
#include "Audio/CAudioInterfaceBase.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioProcessBase.h"
#include "Audio/CAudioProcessDefBase.h"
#include "Audio/CAudioProcessPortData.h"
#include "Audio/CDSPContext.h"
#include "Audio/Processes/CModOutput.h"
#include "Core/Application.h"
#include "Core/CAppData.h"
#include "Core/CApplication.h"
#include "Core/CConsole.h"
#include "Core/CMemoryBlockPoolAllocator.h"
#include "Core/CSystem.h"
#include "Other/CColorSchemeRecord.h"

namespace qen {

namespace {

// A parameter bound to a settings key by init, whether the key lives in the global store
// (else the local one), whether the binding needs "use-new-palette", and the check of a raw
// value that comes from a preset or the setting (null: none).
struct CGlobalParamRow {
  const char* paramName;
  bool isGlobal;
  const char* key;
  bool needsNewPalette;
  // Null by default, so rows without a check can leave the field out.
  CAudioParam::RawDataCheck check = nullptr;
};

}  // namespace

// The stores point at the application's local and global settings. A console that fails to open is
// only reported, and construction still completes.
CAudioWrapper::CAudioWrapper() : localStore(&AppDataLocal), globalStore(&AppDataGlobal) {
  if (CErrorCode err = openConsole()) err->echoLines();
}

CAudioWrapper::~CAudioWrapper() {
  CMemoryBlockPoolAllocator::deleteBlockCache(processingBlocks);
  releaseInstance();
  closeConsole();
}

void CAudioWrapper::releaseInstance() {
  // initialised is cleared first, so beginParamEdit, endParamEdit and program-change updates stop
  // reaching the host during teardown.
  initialised = false;
  // Detaches the listener from the registry it watched.
  programChangeListener.setUpdateNotifier(nullptr, nullptr);
  winSizeListener.reset();
  // Each process leaves its downlinks before it goes, and both go before the collector their
  // subscriptions belong to.
  if (mainProcess) mainProcess->disconnect();
  mainProcess.reset();
  if (outputProcess) outputProcess->disconnect();
  outputProcess.reset();
  // outputModule is only a cast view of outputProcess, and the port data came from mainProcess, so
  // these pointers are cleared, not deleted.
  outputModule = nullptr;
  hostInputPortData = nullptr;
  // It names terminals of the graph just gone.
  graphPass = CGraphPass{};
  globalParams.clear();
  // The other object pointers lead into the root's tree, so they are cleared once it is released.
  if (rootObject) rootObject->release();
  rootObject = nullptr;
  project = nullptr;
  pluginObject = nullptr;
  extParamList = nullptr;
  masterRegistry = nullptr;
  audioEnv = nullptr;
  interfaceObject = nullptr;
  collector = nullptr;
  vizCollector = nullptr;
  ccTable = nullptr;
  hostParamMap.clear();
  vizAttachments.reset();
  // The default environment drops the pointers to audioEnv, dspContext and collector.
  processEnv = CAudioProcessEnv();
  // The block manager belongs to the DSP context, so it is cleared before the context is reset.
  blockManager = nullptr;
  dspContext.reset();
  // The loop runs over the members' addresses, so every host parameter pointer is set to null.
  for (CAudioParam** param : {&hostOversamplingModeParam, &hostOfflineParam, &hostLatencyChangeParam,
                              &bypassEnableParam, &hostBpmParam, &hostRecParam, &sidechainParam, &sidechainMuteParam,
                              &inChannelNamesParam, &groupNamesParam, &inRoutingParam, &groupingParam,
                              &outRoutingParam, &msPairsParam, &mainWindowSizeParam})
    *param = nullptr;
}

CErrorCode CAudioWrapper::init() {
  // The start time for the init-time line written to the log at the end.
  const TClock start = CSystem::getClock();
  // A host tries again after a failed initialisation: nothing of the earlier attempt may stay.
  releaseInstance();
  // Fails before anything of the object tree is touched.
  if (!Application) return QEN_ERR({}, getFullName(), "@qenstr_CAudioWrapper_init_NoApp No application object created.");
  CObject* root = nullptr;
  if (auto err = CApplication::initRootObject(root, CString())) return QEN_ERR(std::move(err), getFullName(), "");
  // The root is stored as soon as it exists, so releaseInstance can release it even when
  // initInstance fails later.
  rootObject = root;
  if (auto err = initInstance()) return QEN_ERR(std::move(err), getFullName(), "");
  char line[1024];
  // snprintf cuts the line to 1023 characters.
  std::snprintf(line, sizeof line, "CAudioWrapper init time: %f s", CSystem::getClockDiffSec(start));
  CConsole::writeToLog(line);
  return {};
}

CErrorCode CAudioWrapper::initInstance() {
  cptr<CObject*> audio;
  if (auto err = rootObject->findObjectChecked(audio, "shared::audio")) return QEN_ERR(std::move(err), getFullName(), "");
  // The tag read from shared::audio chooses what createChild makes under the name "plugin", which
  // is then looked up again by path.
  const CString pluginTag = audio->getStringAttribute("plugin-tag");
  CObject* plugin = nullptr;
  if (auto err = rootObject->createChild(plugin, pluginTag, "plugin", true)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = rootObject->findObjectChecked(pluginObject, "plugin")) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = rootObject->findObjectChecked(project, "shared::project"))
    return QEN_ERR(std::move(err), getFullName(), "");
  // The order matters: findAudioObjects needs the root; takeHostParams needs the collector and
  // project; createProcess needs processEnv and blockManager, which findAudioObjects fills.
  if (auto err = readProjectAttributes()) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = findAudioObjects()) return QEN_ERR(std::move(err), getFullName(), "");
  takeHostParams();
  if (auto err = createProcess(mainProcess, mainProcessName, "shared::audio.modMain", "plugin.modMain"))
    return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = createProcess(outputProcess, outputProcessName, "shared::audio.modOutput", "plugin.modOutput"))
    return QEN_ERR(std::move(err), getFullName(), "");
  // dynamic_cast gives null when the output process is of any other type, and that is reported.
  outputModule = dynamic_cast<CModOutput*>(outputProcess.get());
  if (!outputModule)
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CAudioWrapper_init_InvalidOutProcessType Output process object 'shared::audio.modOutput' is not "
                   "of required 'CModOutput' type.");
  initWindowSize();
  // Registers the wrapper as the registry's routing information provider.
  masterRegistry->routingInfoProvider = this;
  bindGlobalParams();

  // Port data for the host input; a null result is an allocation failure.
  hostInputPortData = mainProcess->createPortData(0, 0);
  if (!hostInputPortData)
    return QEN_ERR({}, getFullName(), "@qenstr_CAudioWrapper_init_OutOfMemory Unable to allocate the host input.");
  // The main process's output feeds the output process.
  mainProcess->attachDownlink(outputProcess, 0, 0);
  mapHostParams();
  {
    // Under audioEnv's spin lock the counts start at 1 in, 1 out and 0 sidechain, and are flagged
    // as changed.
    CSyncKeeperSpin lock(&audioEnv->lock);
    inputChannelCount = 1;
    outputChannelCount = 1;
    sidechainChannelCount = 0;
    channelCountsChanged = true;
  }
  // Read as a string with "1" as the default, then converted with getInt, whose fallback is 1.
  oversamplingLevel = globalStore->getString("oversampling-level", "1").getInt(1);
  updateHostOversamplingMode(false);
  return {};
}

CErrorCode CAudioWrapper::readProjectAttributes() {
  appName = project->getStringAttribute("app-name");
  if (appName.isEmpty())
    return QEN_ERR({}, getFullName(), "@qenstr_CAudioWrapper_init_PluginNameEmpty Plug-in name is empty.");
  vendorName = project->getStringAttribute("app-vendor");
  if (vendorName.isEmpty())
    return QEN_ERR({}, getFullName(), "@qenstr_CAudioWrapper_init_VendorNameEmpty Vendor name is empty.");
  internalChannelCount = project->getIntAttribute("plugin-intchannel-count");
  // Only 1 to 16 internal channels and 1 to 8 groups pass; 0 or 17 channels fail.
  if (internalChannelCount < 1 || internalChannelCount > 16)
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CAudioWrapper_init_InvalidIntChannelCount Invalid 'plugin-intchannel-count' attribute value.");
  groupCount = project->getIntAttribute("plugin-group-count");
  if (groupCount < 1 || groupCount > 8)
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CAudioWrapper_init_InvalidGroupCount Invalid 'plugin-group-count' attribute value.");
  if (auto err = acquirePluginCode()) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = parseVersion()) return QEN_ERR(std::move(err), getFullName(), "");
  const CString& tailText = project->getStringAttribute("plugin-tail");
  // A missing "plugin-tail" gives 0.4 with tailGiven false; "1.5" gives 1.5 with tailGiven true.
  tailGiven = !tailText.isEmpty();
  tail = tailGiven ? tailText.getDouble(0.4) : 0.4;
  return {};
}

CErrorCode CAudioWrapper::findAudioObjects() {
  if (auto err = rootObject->findObjectChecked(audioEnv, "plugin.audio-env")) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = rootObject->findObjectChecked(collector, "plugin.param-collector"))
    return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = rootObject->findObjectChecked(vizCollector, "plugin.viz-collector"))
    return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = rootObject->findObjectChecked(interfaceObject, "plugin.interface-base"))
    return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = rootObject->findObjectChecked(extParamList, "plugin.ext-param-list"))
    return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = rootObject->findObjectChecked(ccTable, "plugin.cctable")) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = rootObject->findObjectChecked(masterRegistry, "plugin.param-registry"))
    return QEN_ERR(std::move(err), getFullName(), "");

  processEnv.audioEnv = audioEnv;
  dspContext = new CDSPContext;
  // Block manager 0 of the new context, or null when the context could not be allocated.
  blockManager = dspContext ? dspContext->getBlockManager(0) : nullptr;
  if (!blockManager)
    return QEN_ERR({}, getFullName(), "@qenstr_CAudioWrapper_init_OutOfMemory Unable to allocate the block context.");
  processEnv.dspContext = dspContext;
  processEnv.collector = collector;
  return {};
}

void CAudioWrapper::takeHostParams() {
  hostOversamplingModeParam = collector->getParam("plugin.modMain.host-oversampling-mode");
  hostOfflineParam = collector->getParam("plugin.modMain.host-offline");
  hostLatencyChangeParam = collector->getParam("plugin.modMain.host-latency-change");
  bypassEnableParam = collector->getParam("plugin.modMain.bypass-enable");
  rtOversamplingMode = project->getIntAttribute("auto-oversampling-rtmode");
  isVizAlwaysActive = project->getBoolAttribute("is-viz-always-active");
  useHostTempo = project->getBoolAttribute("use-host-bpm");
  // The tempo, recording, sidechain and routing parameters are looked up only when the project
  // enables them; otherwise the pointers stay null, as releaseInstance left them.
  if (useHostTempo) {
    hostTempo = -1.0;
    hostBpmParam = collector->getParam("plugin.modMain.host-bpm");
  }
  useHostRecording = project->getBoolAttribute("use-host-recording");
  if (useHostRecording) {
    hostRecording = false;
    hostRecParam = collector->getParam("plugin.modMain.host-rec");
  }
  useSidechain = project->getBoolAttribute("use-sidechain");
  if (useSidechain) {
    sidechainParam = collector->getParam("plugin.modMain.io-params.sidechain");
    sidechainMuteParam = collector->getParam("plugin.modMain.io-params.sidechain-mute");
  }
  useRouting = project->getBoolAttribute("use-routing");
  // Mid-side is used only when routing is.
  useMidSide = useRouting && project->getBoolAttribute("use-mid-side");
  if (useRouting) {
    inChannelNamesParam = collector->getParam("plugin.modMain.io-params.in-channel-names");
    groupNamesParam = collector->getParam("plugin.modMain.io-params.group-names");
    inRoutingParam = collector->getParam("plugin.modMain.io-params.in-routing");
    groupingParam = collector->getParam("plugin.modMain.io-params.grouping");
    outRoutingParam = collector->getParam("plugin.modMain.io-params.out-routing");
    if (useMidSide) msPairsParam = collector->getParam("plugin.modMain.io-params.ms-pairs");
  }
}

CErrorCode CAudioWrapper::createProcess(CPtrKeeper<CAudioProcessBase*>& keeper, CString& name, const char* defName,
                                        const char* processName) {
  cptr<CAudioProcessDefBase*> def;
  if (auto err = rootObject->findObjectChecked(def, defName)) return QEN_ERR(std::move(err), getFullName(), "");
  // The name is set first, because createProcess receives its address.
  name = processName;
  if (auto err = def->createProcess(keeper, &name, &processEnv, 0, 0, blockManager, false, false))
    return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

void CAudioWrapper::bindGlobalParams() {
  const CGlobalParamRow rows[] = {
      {"plugin.modMain.lp-oversampling-enable", false, "lp-oversampling-enable", false},
      {"plugin.modMain.meter-rmstime", false, "integration-time", false},
      {"plugin.modMain.meter-releasetime", false, "release-time", false},
      {"plugin.modMain.meter-peaktime", false, "peak-level-hold-time", false},
      {"plugin.modMain.denorm-enable", true, "denorm-enable", false},
      {"plugin.modMain.uicolor-params.mode-name", false, "uicolor-name", true},
      {"plugin.modMain.uicolor-params.palette", false, "uicolor-palette", true, &CColorSchemeRecord::check},
  };
  const bool useNewPalette = project->getBoolAttribute("use-new-palette");
  for (const CGlobalParamRow& row : rows) {
    // Palette rows are skipped unless the project sets use-new-palette, leaving 5 bindings.
    if (row.needsNewPalette && !useNewPalette) continue;
    // The count is taken before add, so a refused add shows up as an unchanged count.
    const int count = globalParams.getItemCount();
    CGlobalParam& binding = globalParams.add();
    // A binding the heap refused is left out; the parameter then keeps its own values.
    if (globalParams.getItemCount() == count) continue;
    // Only the denorm-enable row uses the global store.
    binding.attach(collector, row.paramName, row.isGlobal ? globalStore : localStore, row.key, row.check);
  }
}

void CAudioWrapper::mapHostParams() {
  // Each external parameter gets the wrapper as its host bridge, the block counter and its index
  // i. The map goes parameter → element/group key → index, and a repeated key keeps the later
  // index.
  for (int i = 0; i < extParamList->getCount(); ++i) {
    CAudioExtParam* extParam = (*extParamList)[i];
    extParam->setHostBridge(this);
    extParam->setHostBlocks(&blockCounter);
    extParam->setHostIndex(i);
    if (extParam->getParam())
      hostParamMap[extParam->getParam()][elementGroupKey(extParam->getElementIndex(), extParam->getGroup())] = i;
  }
}

void CAudioWrapper::postInit() {
  // Does nothing when init did not get as far as finding the collector.
  if (!collector) return;
  interfaceObject->setDataProvider(this);
  programChangeListener.setUpdateNotifier(masterRegistry, nullptr);
  collector->enableRegistries();
  // One processing pass runs while initialised is still false, so edit calls made during it are
  // not forwarded to the host.
  startProcessing();
  finishProcessing();
  initialised = true;
}

int CAudioWrapper::getInternalChannelCount() const { return internalChannelCount; }

int CAudioWrapper::getGroupCount() const { return groupCount; }

// The counts have one writer, the thread of the audio calls; any thread reads them.
int CAudioWrapper::getInputChannelCount() const { return __atomic_load_n(&inputChannelCount, __ATOMIC_RELAXED); }

int CAudioWrapper::getOutputChannelCount() const { return __atomic_load_n(&outputChannelCount, __ATOMIC_RELAXED); }

int CAudioWrapper::getSidechainChannelCount() const {
  return __atomic_load_n(&sidechainChannelCount, __ATOMIC_RELAXED);
}

double CAudioWrapper::getSampleRate() const {
  // Before audioEnv is found, the default rate is reported.
  if (!audioEnv) return CAudioEnv::DefaultSampleRate;
  return audioEnv->sampleRate.load(std::memory_order_relaxed);
}

CParamInterfaceBaseConnector* CAudioWrapper::getBaseConnector() const {
  return interfaceObject ? interfaceObject->getConnector() : nullptr;
}

std::int64_t CAudioWrapper::elementGroupKey(int element, int group) noexcept {
  // The element goes in the high 32 bits and the group in the low ones: element 2, group 3 gives
  // 0x0000000200000003. A -1 becomes 0xFFFFFFFF, which is still a distinct key.
  return std::int64_t(std::uint64_t(std::uint32_t(element)) << 32 | std::uint32_t(group));
}

int CAudioWrapper::findHostParamIndex(CAudioParam* param, int group, int element) const {
  // Gives -1 when the parameter or its element/group pair was never mapped. Note the argument
  // order: group, element here, element, group in the key.
  const auto elements = hostParamMap.find(param);
  if (elements == hostParamMap.end()) return -1;
  const auto index = elements.value().find(elementGroupKey(element, group));
  return index == elements.value().end() ? -1 : index.value();
}

void CAudioWrapper::beginParamEdit(CAudioParam* param, int group, int element) {
  const int index = findHostParamIndex(param, group, element);
  // The call is forwarded only for a mapped parameter on an initialised wrapper.
  if (index >= 0 && initialised) performBeginParamEdit(index);
}

void CAudioWrapper::endParamEdit(CAudioParam* param, int group, int element) {
  const int index = findHostParamIndex(param, group, element);
  if (index >= 0 && initialised) performEndParamEdit(index);
}

void CAudioWrapper::CProgramChangeListener::onUpdate(const CUpdateData* data) {
  // A null data has no sender. Updates sent by the wrapper itself are ignored, and nothing is
  // refreshed before initialisation.
  const void* sender = data ? data->sender : nullptr;
  if (sender != static_cast<const void*>(owner) && owner->initialised) owner->updateProgramDisplay();
}

}  // namespace qen
