// The plug-in's audio definitions in the embedded shared tree ("SharedData.xml"): the
// parameters they describe, and "modMain" with "modOutput" run as the plug-in's graph: the
// chain from the input through the test signal, group solo and bypass to the output, smooth
// rebuilds on parameter changes, the bypass switch, the group-solo bypass state with its
// filter, and blocks that allocate nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "Audio/CAudioParamDef.h"
#include "Audio/CAudioProcess.h"
#include "Audio/Processes/CModBypass.h"
#include "Audio/Processes/CModKadrin.h"
#include "Audio/Processes/CModOutput.h"
#include "Core/CResourceReader.h"
#include "SignalModuleTestSupport.h"

namespace qen::test {
namespace {

constexpr int Block = 512;
constexpr double Rate = 48000.0;

double music(int id, int t) { return 0.3 * std::sin(0.007 * t + id) + 0.02 * id; }
double amplitudeOf(double dB) { return std::exp(dB / 8.685889638065037); }

/// The embedded shared tree loaded into the test's shared root, "plugin.modMain" and
/// "plugin.modOutput" made from its definitions and wired as the host integration wires them,
/// and a host-like stereo feed at 48 kHz.
class SharedAudioGraphTest : public SignalModuleFixture {
 protected:
  void SetUp() override {
    SignalModuleFixture::SetUp();
    loadSharedData();
  }
  void TearDown() override {
    if (main) main->disconnect();
    feed.reset();
    SignalModuleFixture::TearDown();
  }

  /// The definition of that name below "shared::audio".
  template <class T = CObject>
  static const T* shared(const std::string& name) {
    return dynamic_cast<const T*>(CObject::SharedObject->findObject(CString(("shared::audio." + name).c_str())));
  }

  /// Makes the main and output processes and the feed.
  void makeGraph() {
    main = makeFrom("modMain", "plugin.modMain");
    output = dynamic_cast<CModOutput*>(makeFrom("modOutput", "plugin.modOutput"));
    ASSERT_TRUE(dynamic_cast<CAudioProcess*>(main));
    ASSERT_TRUE(output);
    main->attachDownlink(output, 0, 0);
    feed = std::make_unique<CTestFeed>(*main, 0, manager);
    feed->configure(Rate, {channel(0), channel(1)});
    settle();
  }
  CAudioProcessBase* makeFrom(const std::string& defName, const char* processName) {
    const auto* def = shared<CAudioProcessDefBase>(defName);
    EXPECT_TRUE(def) << defName;
    if (!def) return nullptr;
    names.emplace_back(processName);
    keepers.emplace_back();
    CErrorCode err = def->createProcess(keepers.back(), &names.back(), &processEnv, 0, 0, manager, false, false);
    EXPECT_FALSE(err) << lines(err);
    return keepers.back().get();
  }

  /// One host block: the feed writes, the main process runs, the output is read like the host
  /// integration reads it. out[c] gets the samples of channel c; sameBlocks tells whether every
  /// output block was the input block itself.
  void runBlock() {
    feed->write(Block, music);
    main->process();
    output->acquireInputData();
    CAudioProcessBase::CInputPort* port = output->getPort0();
    out.resize(std::size_t(port->slotCount));
    sameBlocks = port->slotCount == 2;
    for (int j = 0; j < port->slotCount; ++j) {
      const double* data = port->blockPtrs[j]->data;
      out[std::size_t(j)].assign(data, data + Block);
      sameBlocks = sameBlocks && data == feed->written[std::size_t(j)];
    }
    output->closeInputData();
  }
  /// True when the last block's output equals its input, sample for sample.
  bool outputIsInput() const {
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < Block; ++i)
        if (out[std::size_t(c)][std::size_t(i)] != music(c, feed->now - Block + i)) return false;
    return true;
  }

  /// The process of a child of a container, or null.
  static CAudioProcessBase* child(CAudioProcessBase* container, const char* name) {
    auto* composite = dynamic_cast<CAudioProcess*>(container);
    CAudioProcess::CProcessDef* entry = composite ? composite->getEntry(CString(name)) : nullptr;
    return entry ? entry->process.get() : nullptr;
  }
  CModKadrin* kadrin() const { return dynamic_cast<CModKadrin*>(child(child(main, "modKadrinModule"), "modKadrin")); }
  CModKadrinModule& kadrinModule() const {
    return *static_cast<CModKadrinModule*>(kadrin()->getModule(0).current.get());
  }
  /// The children in processing order.
  std::vector<std::string> order() const {
    std::vector<std::string> texts;
    const auto& active = static_cast<CAudioProcess*>(main)->getActiveOrder();
    for (int i = 0; i < active.getItemCount(); ++i) texts.push_back(narrow(*active[i]->name).substr(15));
    return texts;
  }
  /// Sets element 0 of group `group` of the parameter, as the interface or the host does.
  void set(const char* name, double value, int group = 0) {
    CAudioParam* param = collector->findParam(CString(name));
    ASSERT_TRUE(param) << name;
    CAudioParamStorageInfo layout;
    {
      CAudioParamSync sync(param, nullptr);
      layout = sync.getStorage().getInfo();
    }
    apply(param, Change(group, 0, {value}, false, layout));
    cycle();
  }
  /// Starts an event of the test signal at the next block and runs into its hold.
  void runIntoTheHold() {
    kadrinModule().countdown = 1;
    while (kadrinModule().state != CModKadrinModule::Hold) runBlock();
  }

  CAudioProcessBase* main = nullptr;
  CModOutput* output = nullptr;
  std::unique_ptr<CTestFeed> feed;
  std::vector<std::vector<double>> out;
  bool sameBlocks = false;
};

TEST_F(SharedAudioGraphTest, TheSharedDefinitionsDescribeThePluginsParameters) {
  const CObject* audio = CObject::SharedObject->findObject("shared::audio");
  ASSERT_TRUE(audio);
  EXPECT_EQ(narrow(audio->getStringAttribute("plugin-tag")), "plugin");
  const struct {
    const char* name;
    double def, lo, hi;
    bool singleGroup, singleElement, global, storable;
    const char* visualName;
  } rows[] = {
      {"param-enable-viz", 0, 0, 1, true, true, true, false, ""},
      {"modMain.modKadrinModule.signal", 0, 0, 2, true, false, true, true, "Signal type"},
      {"modMain.modKadrinModule.period", 30, 1, 90, true, false, true, true, "Signal period"},
      {"modMain.modKadrinModule.duration", 0.5, 0.1, 1.5, true, false, true, true, "Signal duration"},
      {"modMain.modKadrinModule.freq", 440, 60, 2000, true, false, true, true, "Frequency"},
      {"modMain.modKadrinModule.gain", amplitudeOf(-12), amplitudeOf(-36), 1, true, false, true, true, "Signal gain"},
      {"modMain.modKadrinModule.variation", 0.25, 0, 0.5, true, false, true, true, "Parameter variation"},
      {"modMain.modKadrinModule.modKadrin.signal", 0, 0, 2, false, false, false, false, ""},
      {"modMain.modKadrinModule.modKadrin.period", 20, 1, 90, false, false, false, false, ""},
      {"modMain.modKadrinModule.modKadrin.duration", 0.5, 0.1, 1.5, false, false, false, false, ""},
      {"modMain.modKadrinModule.modKadrin.freq", 440, 60, 2000, false, false, false, false, ""},
      {"modMain.modKadrinModule.modKadrin.gain", amplitudeOf(-6), amplitudeOf(-36), 1, false, false, false, false, ""},
      {"modMain.modKadrinModule.modKadrin.variation", 0.05, 0, 0.5, false, false, false, false, ""},
      {"modMain.modGroupSolo.enable", 0, 0, 1, false, false, false, false, ""},
      {"modMain.modBypass.group-solo", 0, 0, 1, false, false, false, false, ""},
      {"modMain.group-solo-bypass", 0, 0, 1, true, true, true, false, ""},
      {"modMain.bypass-enable", 0, 0, 1, true, true, true, false, ""},
      {"modMain.host-oversampling-mode", 0, 0, 3, true, true, true, false, ""},
      {"modMain.groupsel", 0, 0, 7, true, true, true, false, ""},
  };
  for (const auto& row : rows) {
    const auto* def = shared<CAudioParamDef>(row.name);
    ASSERT_TRUE(def) << row.name;
    const CAudioParamInfo& info = def->getParamInfo();
    EXPECT_NEAR(info.defaultStorage.getElementValue(0, 0, -1), row.def, 1e-12) << row.name;
    EXPECT_NEAR(info.minValues[0], row.lo, 1e-12) << row.name;
    EXPECT_NEAR(info.maxValues[0], row.hi, 1e-12) << row.name;
    EXPECT_EQ(info.storageInfo.isSingleGroup, row.singleGroup) << row.name;
    EXPECT_EQ(info.storageInfo.isSingleElement, row.singleElement) << row.name;
    EXPECT_EQ(info.isGlobal, row.global) << row.name;
    EXPECT_EQ(info.isStorable, row.storable) << row.name;
    EXPECT_EQ(narrow(info.visualName), row.visualName) << row.name;
  }
  EXPECT_EQ(shared<CAudioParamDef>("modMain.modKadrinModule.signal")->getParamInfo().stateNames.getItemCount(), 3);
  for (const char* name : {"signal", "period", "duration", "freq", "gain", "variation"}) {
    const std::string path = std::string("modMain.modKadrinModule.") + name;
    EXPECT_FALSE(shared<CAudioParamDef>(path.c_str())->getParamInfo().isPersistent) << name;
  }
  EXPECT_TRUE(shared<CAudioParamDef>("modMain.instance-name")->getParamInfo().isPersistent);
  EXPECT_TRUE(shared<CAudioParamDef>("modMain.groupsel")->getParamInfo().isPersistent);
  EXPECT_TRUE(shared<CAudioParamDef>("modMain.uicolor-params.palette")->getParamInfo().storageInfo.hasItems());
  EXPECT_TRUE(shared<CModOutputDef>("modOutput"));
  EXPECT_TRUE(shared<CModKadrinDef>("modMain.modKadrinModule.modKadrin")->getUseClear());
  EXPECT_EQ(shared<CModBypassDef>("modMain.modGroupSolo")->getBypassStateId(), 35);
  EXPECT_EQ(shared<CModBypassDef>("modMain.modBypass")->getBypassStateId(), -1);
}

TEST_F(SharedAudioGraphTest, MainRunsInputTestSignalGroupSoloBypassToTheOutput) {
  makeGraph();
  runBlock();
  EXPECT_EQ(order(), (std::vector<std::string>{"modKadrinModule", "modGroupSolo", "modBypass"}));
  EXPECT_TRUE(dynamic_cast<CModBypass*>(child(main, "modGroupSolo")));
  EXPECT_TRUE(dynamic_cast<CModBypass*>(child(main, "modBypass")));
  EXPECT_FALSE(child(main, "modInputNode") || child(main, "modMainPre")) << "nodes get no process in a container";
  ASSERT_TRUE(kadrin());
  EXPECT_EQ(kadrinModule().inputCount, 2);
  EXPECT_EQ(kadrinModule().period, 30.0);
  EXPECT_NEAR(kadrinModule().gain, amplitudeOf(-12), 1e-15);
  EXPECT_EQ(kadrinModule().state, CModKadrinModule::Idle);
  EXPECT_EQ(env->latency.load(), 0);
  // Between events every stage passes the input blocks on.
  for (int i = 0; i < 4; ++i) {
    runBlock();
    EXPECT_TRUE(sameBlocks);
  }
  runIntoTheHold();
  runBlock();
  EXPECT_FALSE(outputIsInput());
  EXPECT_EQ(log.getLineCount(), 0);
}

TEST_F(SharedAudioGraphTest, AParameterChangeCrossfadesToAFreshModule) {
  makeGraph();
  runBlock();
  runIntoTheHold();
  CModKadrinModule* running = &kadrinModule();
  set("plugin.modMain.modKadrinModule.period", 60.0);
  runBlock();
  EXPECT_EQ(kadrin()->getCrossfadeSamples(), 720);  // R(0.015 x 48000)
  EXPECT_EQ(kadrin()->getCrossfadeCount(), 1);
  EXPECT_NE(&kadrinModule(), running);
  EXPECT_EQ(kadrinModule().period, 60.0);
  EXPECT_EQ(kadrinModule().state, CModKadrinModule::Idle);
  EXPECT_FALSE(outputIsInput()) << "the event fades out over the crossfade";
  runBlock();  // samples 512 to 1023: the crossfade ends at sample 720
  for (int c = 0; c < 2; ++c)
    for (int i = 720 - Block; i < Block; ++i)
      ASSERT_EQ(out[std::size_t(c)][std::size_t(i)], music(c, feed->now - Block + i)) << i;
  runBlock();
  EXPECT_TRUE(outputIsInput());
}

TEST_F(SharedAudioGraphTest, BypassCrossfadesToTheUntreatedInputAndBack) {
  makeGraph();
  runBlock();
  runIntoTheHold();
  auto* bypass = static_cast<CModBypass*>(child(main, "modBypass"));
  set("plugin.modMain.bypass-enable", 1.0);
  runBlock();
  EXPECT_EQ(bypass->getCrossfadeSamples(), 720);
  EXPECT_FALSE(outputIsInput());
  runBlock();
  for (int c = 0; c < 2; ++c)
    for (int i = 720 - Block; i < Block; ++i)
      ASSERT_EQ(out[std::size_t(c)][std::size_t(i)], music(c, feed->now - Block + i)) << i;
  runBlock();
  runBlock();  // the crossfade has ended
  EXPECT_EQ(bypass->getCrossfadeCount(), 0);
  EXPECT_TRUE(sameBlocks) << "the untreated input blocks themselves";
  EXPECT_EQ(kadrinModule().state, CModKadrinModule::Hold) << "the test signal runs on behind the bypass";

  set("plugin.modMain.bypass-enable", 0.0);
  runBlock();
  runBlock();
  EXPECT_FALSE(outputIsInput());
}

TEST_F(SharedAudioGraphTest, TheGroupSoloBypassStateTakesTheGroupSoloOut) {
  makeGraph();
  runBlock();
  set("plugin.modMain.group-solo-bypass", 1.0);
  runBlock();
  EXPECT_EQ(order(), (std::vector<std::string>{"modKadrinModule", "modBypass"}));
  EXPECT_FALSE(child(main, "modGroupSolo"));
  EXPECT_TRUE(outputIsInput());

  // The solo list drives the state through the filter: soloing another group brings the group
  // solo back, which silences these channels of group 0.
  CAudioParam* solo = collector->findParam("plugin.modMain.io-params.channel-group-solo");
  ASSERT_TRUE(solo);
  ParamRuntimeFixture::define("plugin.modMain.io-params.channel-group-solo",
                              floatInfo("plugin.modMain.io-params.channel-group-solo", "0"));
  set("plugin.modMain.io-params.channel-group-solo", 1.0, 1);
  {
    CAudioParamSync sync(collector->findParam("plugin.modMain.group-solo-bypass"), nullptr);
    EXPECT_EQ(sync.getStorage().getElementValue(0, 0, -1), 0.0);
  }
  runBlock();
  EXPECT_EQ(order(), (std::vector<std::string>{"modKadrinModule", "modGroupSolo", "modBypass"}));
  for (int c = 0; c < 2; ++c)
    for (double x : out[std::size_t(c)]) ASSERT_EQ(std::fabs(x), 1e-11);
}

TEST_F(SharedAudioGraphTest, TheGroupSoloPassesItsInputOnUntilASoloListSilencesItsGroup) {
  makeGraph();
  runBlock();
  runBlock();
  auto* groupSolo = static_cast<CModBypass*>(child(main, "modGroupSolo"));
  auto* bypass = static_cast<CModBypass*>(child(main, "modBypass"));
  ASSERT_TRUE(groupSolo && bypass);
  // With no solo list yet the solo stage stays in the chain and, like the bypass, only hands
  // its input on.
  EXPECT_TRUE(groupSolo->getIsPassingInputs());
  EXPECT_TRUE(bypass->getIsPassingInputs());
  EXPECT_TRUE(sameBlocks);

  // Soloing another group silences group 0 from the block the list arrives in on: the modules
  // crossfade from the input to near-silence over 720 samples from its first sample.
  ParamRuntimeFixture::define("plugin.modMain.io-params.channel-group-solo",
                              floatInfo("plugin.modMain.io-params.channel-group-solo", "0"));
  set("plugin.modMain.io-params.channel-group-solo", 1.0, 1);
  runBlock();
  EXPECT_FALSE(groupSolo->getIsPassingInputs());
  EXPECT_EQ(groupSolo->getCrossfadeCount(), 2);
  const int start = feed->now - Block;
  for (int c = 0; c < 2; ++c) {
    EXPECT_EQ(out[std::size_t(c)][0], music(c, start)) << "the crossfade starts from the input";
    for (int i = 1; i < Block; ++i) {
      const double x = 0.5 * std::cos(i * 3.14159265358979323846 / 720);
      ASSERT_NEAR(out[std::size_t(c)][std::size_t(i)], (0.5 + x) * music(c, start + i), 1e-10) << c << " " << i;
    }
  }
  for (int i = 0; i < 4 && groupSolo->getCrossfadeCount() > 0; ++i) runBlock();
  ASSERT_EQ(groupSolo->getCrossfadeCount(), 0);
  EXPECT_FALSE(groupSolo->getIsPassingInputs());
  for (int c = 0; c < 2; ++c)
    for (double x : out[std::size_t(c)]) ASSERT_EQ(std::fabs(x), 1e-11);

  // Unsoloed again, the solo stage leaves the chain and the input blocks reach the output.
  set("plugin.modMain.io-params.channel-group-solo", 0.0, 1);
  runBlock();
  EXPECT_EQ(order(), (std::vector<std::string>{"modKadrinModule", "modBypass"}));
  EXPECT_TRUE(bypass->getIsPassingInputs());
  EXPECT_TRUE(sameBlocks);
}

TEST_F(SharedAudioGraphTest, SteadyStereoBlocksAllocateNothingIdleOrDuringAnEvent) {
  makeGraph();
  for (int i = 0; i < 4; ++i) runBlock();
  runIntoTheHold();  // warm-up: one whole event
  while (kadrinModule().state != CModKadrinModule::Idle) runBlock();
  runBlock();
  CAllocationCounter counter;
  for (int i = 0; i < 8; ++i) runBlock();
  EXPECT_EQ(counter.total(), 0) << "idle";
  counter.reset();
  runIntoTheHold();
  while (kadrinModule().state != CModKadrinModule::Idle) runBlock();
  EXPECT_EQ(counter.total(), 0) << "during an event";
}

}  // namespace
}  // namespace qen::test
