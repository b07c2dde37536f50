#pragma once
// Shared pieces of the plug-in wrapper tests: a small test project built as the module's shared
// mark-up (project, converters, parameter definitions, the real output process and a "plugin"
// template of the real audio objects), a stand-in for the main process, a wrapper that records
// what it reports to the host, and a fixture that starts the application with that project.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioEventList.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamSync.h"
#include "Audio/CAudioProcessBase.h"
#include "Audio/CAudioProcessDefBase.h"
#include "Audio/CAudioProcessEnv.h"
#include "Audio/CAudioWrapper.h"
#include "Core/Application.h"
#include "Core/CAppData.h"
#include "Core/CApplication.h"
#include "Core/CMarkupTestSupport.h"
#include "Core/CResourceReader.h"
#include "Core/CSystem.h"
#include "Core/StreamTestSupport.h"

namespace qen::test {

using WrapperAttrs = std::vector<std::pair<std::string, std::string>>;

/// The main process of the test project: passes every channel of its input port 0 on by
/// reference, with a latency of its own and optionally fewer channels or samples; follows one
/// parameter ("watch-param" of its definition) and records, per block, its length and the
/// parameter's value.
class CWrapperTestProcess : public CAudioProcessBase {
 public:
  /// Failures the next process inits report (then none again).
  static inline int failInits = 0;
  /// Processes alive.
  static inline int live = 0;

  CWrapperTestProcess() { ++live; }
  ~CWrapperTestProcess() override { --live; }

  CErrorCode init() override {
    if (failInits > 0) {
      --failInits;
      return QEN_ERR({}, *name, "@qenstr_CWrapperTestProcess_init_Fail Told to fail.");
    }
    if (!watchName.isEmpty()) attachParamByName(watchName, watched, true, true);
    return {};
  }
  /// Applies the watched parameter's events and, after a reconfiguration or a change of the
  /// test's settings, passes the input layout on with the extra latency.
  void update() override {
    for (CAudioEventListItem* item = events.getHead(); item; item = item->next) watched.setElements(item->event->change);
    events.clear();
    if (!inputChanged && !layoutDirty) return;
    layoutDirty = false;
    outputSampleRate = inputSampleRate;
    const int count = deliverChannels >= 0 && deliverChannels < port0->slotCount ? deliverChannels : port0->slotCount;
    outputChannelCount = count;
    for (int j = 0; j < count; ++j) {
      outputBlocks[j] = CAudioBlock{};
      outputBlocks[j].channelId = port0->slots[j].channelId;
      outputBlocks[j].group = port0->slots[j].group;
      outputBlocks[j].latency = port0->slots[j].latency + extraLatency;
    }
    configureDownlinks();
  }
  void process() override {
    acquireInputData();
    if (layoutDirty) update();
    if (recording) {
      lengths.push_back(blockLength);
      values.push_back(watched.getElementValue(0, 0, -1.0));
    }
    const int length = blockLength;
    blockLength = length > shortBy ? length - shortBy : 0;
    for (int j = 0; j < outputChannelCount; ++j) sendOutput(port0->slots[j].channelId, port0->blockPtrs[j]->data, false);
    blockLength = length;
    closeInputData();
    if (onProcess) onProcess();
  }
  /// The latency added to every channel from the next block on.
  void setExtraLatency(int samples) {
    extraLatency = samples;
    layoutDirty = true;
  }

  CString watchName;
  CAudioParamStorageP watched;
  int extraLatency = 0;
  /// Samples left out at the end of every block handed on.
  int shortBy = 0;
  /// Channels handed on (-1: all).
  int deliverChannels = -1;
  bool layoutDirty = false;
  /// False: process() records nothing (so it allocates nothing).
  bool recording = true;
  std::vector<int> lengths;
  std::vector<double> values;
  std::function<void()> onProcess;
};

/// Makes CWrapperTestProcess objects ("test:wrapper-main"), watching "watch-param".
class CWrapperTestProcessDef : public CAudioProcessDefBase {
 public:
  static CObject* create() { return new CWrapperTestProcessDef; }
  CAudioProcessBase* createProcessObject() const override {
    auto* process = new CWrapperTestProcess;
    if (process) process->watchName = getStringAttribute("watch-param");
    return process;
  }
};

/// Counts its instances alive ("test:live-counter"); the test template holds one.
class CLiveCounter : public CObject {
 public:
  static inline int live = 0;
  static CObject* create() { return new CLiveCounter; }
  CLiveCounter() { ++live; }
  ~CLiveCounter() override { --live; }
};

/// A wrapper whose host operations record their calls; its state is opened for the tests.
class CTestWrapper : public CAudioWrapper {
 public:
  void setAutomationValue(int index, double value) override { automation.emplace_back(index, value); }
  void updateProgramDisplay() override { ++programDisplays; }
  void performBeginParamEdit(int index) override { begins.push_back(index); }
  void performEndParamEdit(int index) override { ends.push_back(index); }
  bool setHostWindowSize(int width, int height) override {
    hostSizes.emplace_back(width, height);
    return hostSizeResult;
  }

  using CAudioWrapper::channelCountsChanged;
  using CAudioWrapper::currentOversamplingMode;
  using CAudioWrapper::extEventCount;
  using CAudioWrapper::extEvents;
  using CAudioWrapper::globalParams;
  using CAudioWrapper::graphPass;
  using CAudioWrapper::isGraphPassAllowed;
  using CAudioWrapper::passedSubBlocks;
  using CAudioWrapper::directSubBlocks;
  using CAudioWrapper::hostInputPortData;
  using CAudioWrapper::inputChannelCount;
  using CAudioWrapper::oversamplingLevel;
  using CAudioWrapper::samplePosition;
  using CAudioWrapper::sidechainChannelCount;
  using CAudioWrapper::tail;

  /// The main process as the test project makes it.
  CWrapperTestProcess* main() const { return static_cast<CWrapperTestProcess*>(getMainProcess()); }
  /// The collector's parameter of that full name.
  CAudioParam* param(const char* fullName) const { return getCollector()->getParam(fullName); }
  /// Element 0 of group 0 of a parameter's current values.
  double value(const char* fullName) const {
    CAudioParam* p = param(fullName);
    CAudioParamSync sync(p, nullptr);
    return sync.getStorage().getElementValue(0, 0, -1.0);
  }

  std::vector<std::pair<int, double>> automation;
  int programDisplays = 0;
  std::vector<int> begins;
  std::vector<int> ends;
  std::vector<std::pair<int, int>> hostSizes;
  bool hostSizeResult = true;
};

/// A host-automation parameter of an instance on element 0 of group 0 of param.
inline MarkupNode instanceExtParam(const std::string& name, const std::string& param) {
  return object("audio:ext-param", name,
                {{"param-collector", "plugin.param-collector"}, {"ext-name", name}, {"param-name", param}});
}

/// The run-time template "plugin" of the test project: environment, collectors, controller table,
/// interface connector and object, master registry and these host-automation parameters, then
/// the objects of more.
inline MarkupNode instanceTemplate(std::vector<MarkupNode> extParams, std::vector<MarkupNode> more = {}) {
  std::vector<MarkupNode> children = {
      object("audio:audio-env", "audio-env"),
      object("audio:param-collector", "param-collector", {{"env", "plugin.audio-env"}}),
      object("audio:viz-collector", "viz-collector",
             {{"env", "plugin.audio-env"}, {"param-collector", "plugin.param-collector"}}),
      object("audio:cctable", "cctable"),
      object("other:param-interface-base-connector-uni", "interface-base-connector"),
      object("audio:interface-base", "interface-base",
             {{"base-connector", "plugin.interface-base-connector"},
              {"param-collector", "plugin.param-collector"},
              {"undo-count-max", "32"},
              {"viz-collector", "plugin.viz-collector"}}),
      object("audio:param-registry", "param-registry",
             {{"id", "50d3"},
              {"hierarchy", "plugin.modMain"},
              {"is-master", "true"},
              {"param-collector", "plugin.param-collector"},
              {"def-name-remap", "plugin=audio"},
              {"param-undo", "plugin.interface-base"}}),
      object("audio:ext-param-list", "ext-param-list", {}, std::move(extParams))};
  for (MarkupNode& node : more) children.push_back(std::move(node));
  return templ("plugin", "core:object", {}, std::move(children));
}

/// A float parameter definition ("audio:param") of one value per element.
inline MarkupNode wrapperParam(const std::string& name, const std::string& lo, const std::string& hi,
                               const std::string& defaults, WrapperAttrs more = {}) {
  WrapperAttrs attrs{{"element-size", "1"},
                     {"converter", "shared::audio.real"},
                     {"min-values", lo},
                     {"max-values", hi},
                     {"def-values", defaults}};
  attrs.insert(attrs.end(), more.begin(), more.end());
  return object("audio:param", name, attrs);
}

/// A string parameter definition ("audio:param") of one item per element.
inline MarkupNode wrapperStringParam(const std::string& name, const std::string& defaults) {
  return object("audio:param", name,
                {{"data-type", "string"}, {"element-size", "1"}, {"def-values", defaults},
                 {"converter", "shared::audio.real"}, {"is-storable", "true"}});
}

/// The project attributes of a test project that uses routing, mid-side and a side-chain.
inline WrapperAttrs routingProject() {
  return {{"use-routing", "true"}, {"use-mid-side", "true"}, {"use-sidechain", "true"}};
}

/// The routing parameters ("io-params" under the main process) of eight internal channels,
/// holding a default routing that no layout has shaped yet.
inline MarkupNode routingParams() {
  const std::string zeros = "0,0,0,0,0,0,0,0", identity = "0,1,2,3,4,5,6,7";
  return object("core:object", "io-params", {},
                {wrapperStringParam("in-channel-names", "In"), wrapperStringParam("group-names", "1,2,3,4,5,6,7,8"),
                 wrapperParam("in-routing", "0", "16", zeros, {{"is-storable", "true"}}),
                 wrapperParam("grouping", "0", "8", "0,0,1,1,2,2,3,3", {{"is-storable", "true"}}),
                 wrapperParam("out-routing", "0", "16", zeros, {{"is-storable", "true"}}),
                 wrapperParam("ms-pairs", "0", "8", zeros, {{"is-storable", "true"}}),
                 wrapperParam("sidechain", "0", "16", identity, {{"is-storable", "true"}}),
                 wrapperParam("sidechain-mute", "0", "1", zeros, {{"is-storable", "true"}})});
}

/// Group 0 of the routing parameter name ("in-routing", ...) of a wrapper, as numbers.
inline std::vector<double> routingNumbers(const CAudioWrapper& wrapper, const char* name) {
  CAudioParam* p = wrapper.getCollector()->getParam((std::string("plugin.modMain.io-params.") + name).c_str());
  CAudioParamSync sync(p, nullptr);
  std::vector<double> values;
  for (int e = 0; e < sync.getStorage().getElementCount(0); ++e) values.push_back(sync.getStorage().getElementValue(0, e, -1.0));
  return values;
}

/// Group 0 of the routing parameter name ("in-channel-names", "group-names") of a wrapper, as texts.
inline std::vector<std::string> routingTexts(const CAudioWrapper& wrapper, const char* name) {
  CAudioParam* p = wrapper.getCollector()->getParam((std::string("plugin.modMain.io-params.") + name).c_str());
  CAudioParamSync sync(p, nullptr);
  std::vector<std::string> texts;
  for (int e = 0; e < sync.getStorage().getElementCount(0); ++e) texts.push_back(narrow(p->getStringElement(0, e, sync)));
  return texts;
}

/// Starts the application with the test project as its shared mark-up, and gives each test
/// settings stores of its own; the wrappers go before the application.
class WrapperFixture : public ::testing::Test {
 protected:
  /// The project attributes of the test project, as this plug-in's mark-up has them.
  static WrapperAttrs defaultProject() {
    return {{"app-name", "Kadrin"},
            {"app-vendor", "Quenvar"},
            {"app-version", "2.7"},
            {"plugin-code", "Kdrn"},
            {"plugin-intchannel-count", "8"},
            {"plugin-group-count", "8"},
            {"plugin-tail", "0.0"},
            {"auto-oversampling-rtmode", "1"},
            {"is-viz-always-active", "true"},
            {"window-width", "446"},
            {"window-height", "163"},
            {"use-routing", "false"},
            {"use-mid-side", "true"},
            {"use-new-palette", "true"}};
  }

  void SetUp() override {
    clean();
    LocalSettings = 1.0;
    static int counter = 0;
    const std::string product = "wrapper-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
    local = std::make_unique<CAppDataLocal>("Quenvar", "Tests", product.c_str());
    global = std::make_unique<CAppDataLocal>("Quenvar", "Tests", (product + "-global").c_str());
  }
  void TearDown() override {
    wrappers.clear();
    if (Application) Application->release();
    Application = nullptr;
    clean();
    CSystem::AppModuleName = savedName;
    CSystem::AppModulePath = savedPath;
    for (const auto* row = CApplication::Resources; row->data; ++row)
      CResourceReader::registerResourceBlock(CString(row->name), row->data);
    for (const auto& store : {local.get(), global.get()}) {
      const std::string folder = narrow(store->getUserPath());
      if (!folder.empty()) std::filesystem::remove_all(folder);
    }
    LocalSettings = 1.0;
    CWrapperTestProcess::failInits = 0;
  }
  static void clean() {
    CObject::SharedObject.reset();
    CObject::Creators.clear();  // the handler tables belong to CApplication::ObjectHandlers
  }

  /// Starts the application with the test project: the default project attributes with
  /// overrides replacing or adding attributes (an empty value leaves an attribute out), and
  /// more parameter definitions under the main process definition.
  void start(const WrapperAttrs& overrides = {}, std::vector<MarkupNode> moreParams = {}) {
    WrapperAttrs project = defaultProject();
    for (const auto& [key, value] : overrides) {
      bool replaced = false;
      for (auto& attr : project)
        if (attr.first == key) {
          attr.second = value;
          replaced = true;
        }
      if (!replaced) project.emplace_back(key, value);
    }
    std::vector<MarkupNode> params = {
        wrapperParam("host-oversampling-mode", "0", "3", "0"),
        wrapperParam("host-offline", "0", "1", "0"),
        wrapperParam("host-latency-change", "0", "1", "0"),
        wrapperParam("bypass-enable", "0", "1", "0"),
        wrapperParam("meter-rmstime", "1", "1000", "300", {{"is-global", "true"}}),
        wrapperParam("gain", "0", "1", "0.5"),
        wrapperParam("freq", "20", "20000", "440"),
    };
    for (auto& node : moreParams) params.push_back(std::move(node));
    MarkupNode audio = object(
        "core:object", "audio", {{"plugin-tag", "plugin"}},
        {object("audio:cvt-real", "real", {{"decimals", "2"}}),
         wrapperParam("param-enable-viz", "0", "1", "0"),
         object("test:wrapper-main", "modMain", {{"watch-param", "plugin.modMain.gain"}}, std::move(params)),
         object(outputTag, "modOutput")});
    std::vector<MarkupNode> extParams = {instanceExtParam("Bypass", "plugin.modMain.bypass-enable"),
                                         instanceExtParam("Gain", "plugin.modMain.gain"),
                                         instanceExtParam("Freq", "plugin.modMain.freq")};
    std::vector<MarkupNode> more = {object("test:live-counter", "live-counter")};
    setSharedData(MarkupWriter().write(object("", "", {},
                                              {object("core:object", "project", project), audio,
                                               instanceTemplate(std::move(extParams), std::move(more))})));
    startApplication(resources.data());
  }

  /// Starts the application with the module's own shared mark-up and resources.
  void startKadrin() { startApplication(CApplication::Resources); }

  /// Keeps a document as the resource block of "SharedData.xml" for startApplication.
  void setSharedData(const Bytes& document) {
    resourceBlock.clear();
    const auto size = std::uint32_t(document.size());
    for (int i = 0; i < 4; ++i) resourceBlock.push_back(std::uint8_t(size >> (8 * i)));
    resourceBlock.insert(resourceBlock.end(), document.begin(), document.end());
    resources = {{resourceBlock.data(), "SharedData.xml"}, {nullptr, nullptr}};
  }

  /// Starts the application with the module's creators and the test's own, and the resources.
  void startApplication(const CApplication::CResourceRow* table) {
    creators.clear();
    for (const CApplication::CCreatorRow* row = CApplication::Creators; row->create; ++row) creators.push_back(*row);
    creators.push_back({"test:wrapper-main", &CWrapperTestProcessDef::create, &CObject::registerHandlers});
    creators.push_back({"test:live-counter", &CLiveCounter::create, &CObject::registerHandlers});
    creators.insert(creators.end(), extraCreators.begin(), extraCreators.end());
    creators.push_back({nullptr, nullptr, nullptr});
    Application = new CApplication;
    CErrorCode err = Application->init(creators.data(), table);
    ASSERT_FALSE(err) << narrow(err->getLines());
  }

  /// A new wrapper on the test's stores; initialised (which must succeed) unless told not to.
  CTestWrapper* makeWrapper(bool doInit = true) {
    wrappers.push_back(std::unique_ptr<CTestWrapper>(new CTestWrapper));
    CTestWrapper* made = wrappers.back().get();
    made->setStores(local.get(), global.get());
    if (doInit) {
      CErrorCode err = made->init();
      EXPECT_FALSE(err) << narrow(err->getLines());
    }
    return made;
  }

  /// The message line of a failed operation (its first line), or "<success>".
  static std::string firstLine(CErrorCode&& err) {
    if (!err) return "<success>";
    const std::string all = narrow(err->getLines());
    return all.substr(0, all.find('\n'));
  }

  /// The tag of the output process definition.
  std::string outputTag = "audio:modOutput";
  std::unique_ptr<CAppData> local;
  std::unique_ptr<CAppData> global;
  std::vector<std::unique_ptr<CTestWrapper>> wrappers;
  Bytes resourceBlock;
  std::vector<CApplication::CResourceRow> resources;
  std::vector<CApplication::CCreatorRow> creators;
  /// Rows a test adds to the creators before it starts the application.
  std::vector<CApplication::CCreatorRow> extraCreators;
  const CString savedName = CSystem::AppModuleName;
  const CString savedPath = CSystem::AppModulePath;
};

}  // namespace qen::test
