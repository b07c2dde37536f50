// The plug-in wrapper and the instance's audio-side interface object: the wrapper answers the
// interface's questions once it is the data provider, and tells every interface client of
// channel counts, the sample rate and the start and end of processing; the plug-in's own
// parameters take the interface's changes in the layout they are described in; a block that
// carries a host value wakes no interface thread that waits for the parameter meanwhile.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioExtParamList.h"
#include "Audio/CAudioInterfaceBase.h"
#include "LockCounter.h"
#include "ParamInterfaceTestSupport.h"
#include "Platform/CMainLoop.h"
#include "SpinWaitCounter.h"
#include "ThreadSleep.h"
#include "UI/CStdEventBridge.h"
#include "WrapperTestSupport.h"

namespace qen::test {
namespace {

/// A wrapper of the test project and an editor tree that reaches its interface object the way
/// the editor does, through "BaseConnectorRootPtr", with a client connector that taps the
/// messages it receives.
class WrapperInterface : public WrapperFixture {
 protected:
  void SetUp() override {
    WrapperFixture::SetUp();
    extraCreators = {
        {"test:client-connector", &CTapClientConnector::create, &CParamInterfaceClientConnector::registerHandlers},
        {"test:client", &CTestClient::create, &CTestClient::registerHandlers}};
  }
  void TearDown() override {
    if (editor) editor->release();
    editor = nullptr;
    WrapperFixture::TearDown();
  }

  /// Connects an editor tree to the wrapper's instance.
  CTapClientConnector* connect(CTestWrapper* wrapper) {
    CObject* made = nullptr;
    CErrorCode err = CApplication::initRootObject(made, CString());
    EXPECT_FALSE(err);
    editor = made;
    err = editor->setAttribute("BaseConnectorRootPtr", static_cast<void*>(wrapper->getRootObject()), true);
    EXPECT_FALSE(err);
    err = editor->createChild(ui, "ui:ui-event-bridge", "ui", false);
    EXPECT_FALSE(err);
    CEventParams attrs;
    attrs[CString("base-connector")] = "plugin.interface-base-connector";
    CTapClientConnector* connector = nullptr;
    err = ui->createChild(connector, "test:client-connector", "interface-client-connector", false, &attrs);
    EXPECT_FALSE(err) << narrow(err->getLines());
    return connector;
  }

  /// The events of the audio messages the wrapper causes, in the order delivered; the taps are
  /// cleared.
  static std::vector<std::string> wrapperEvents(CTapClientConnector* connector) {
    std::vector<std::string> events;
    for (const std::string& event : connector->deliveredEvents())
      if (event == "start-viz" || event == "stop-viz" || event == "clear-client" ||
          event == "update-io-channel-counts" || event == "update-sample-rate")
        events.push_back(event);
    connector->clearTaps();
    return events;
  }

  /// An interface-side client beside the connector connect made.
  CTestClient* addClient() {
    CEventParams attrs;
    attrs[CString("client-connector")] = "^interface-client-connector";
    CTestClient* client = nullptr;
    CErrorCode err = ui->createChild(client, "test:client", "interface-client", false, &attrs);
    EXPECT_FALSE(err) << narrow(err->getLines());
    return client;
  }

  CMainLoop loop;
  CMainLoop::CScopedMain scopedLoop{loop};
  CObject* editor = nullptr;
  CStdEventBridge* ui = nullptr;
};

TEST_F(WrapperInterface, TheWrapperAnswersTheInterfaceOncePostInitialised) {
  start();
  CTestWrapper* wrapper = makeWrapper();
  ASSERT_TRUE(wrapper->getInterfaceObject());
  EXPECT_EQ(static_cast<CObject*>(wrapper->getBaseConnector()),
            wrapper->getRootObject()->findObject("plugin.interface-base-connector"));
  CAudioParam* gain = wrapper->param("plugin.modMain.gain");
  wrapper->getInterfaceObject()->beginParamEdit(gain, 0, 0);
  EXPECT_TRUE(wrapper->begins.empty());

  wrapper->postInit();
  wrapper->getInterfaceObject()->beginParamEdit(gain, 0, 0);
  wrapper->getInterfaceObject()->endParamEdit(gain, 0, 0);
  EXPECT_EQ(wrapper->begins, std::vector<int>{1});
  EXPECT_EQ(wrapper->ends, std::vector<int>{1});

  // A client's question is answered with the wrapper's counts.
  wrapper->setInputFormat(2, true, false, 1, true, false);
  wrapper->setOutputFormat(3, true, false);
  CTapClientConnector* connector = connect(wrapper);
  CByteBuffer request;
  const Bytes message = ByteBuilder().str("request-io-channel-counts").i32(connector->getClientId()).bytes;
  ASSERT_TRUE(request.allocinit(int(message.size())));
  for (std::size_t i = 0; i < message.size(); ++i) request[int(i)] = message[i];
  connector->clearTaps();
  EXPECT_TRUE(connector->sendDataToBase(request));
  ASSERT_EQ(connector->delivered.size(), 1u);
  EXPECT_EQ(connector->delivered[0], ByteBuilder().str("update-io-channel-counts").i32(3).i32(3).i32(1).bytes);
}

TEST_F(WrapperInterface, ClientsHearOfCountsRateAndProcessing) {
  for (const bool alwaysActive : {true, false}) {
    start({{"is-viz-always-active", alwaysActive ? "true" : "false"}});
    CTestWrapper* wrapper = makeWrapper();
    CTapClientConnector* connector = connect(wrapper);
    wrapper->postInit();
    // One silent sample at the start, which also configures the host input, and one at the end.
    const std::vector<std::string> running =
        alwaysActive ? std::vector<std::string>{"start-viz", "update-io-channel-counts", "clear-client"}
                     : std::vector<std::string>{"start-viz", "clear-client", "update-io-channel-counts", "stop-viz"};
    EXPECT_EQ(wrapperEvents(connector), running) << alwaysActive;

    wrapper->startProcessing();
    wrapper->startProcessing();
    const std::vector<std::string> started = alwaysActive ? std::vector<std::string>{"start-viz"}
                                                          : std::vector<std::string>{"start-viz", "clear-client"};
    EXPECT_EQ(wrapperEvents(connector), started);
    wrapper->updateSampleRate(48000.0);
    wrapper->updateSampleRate(48000.0);
    EXPECT_EQ(wrapperEvents(connector), std::vector<std::string>{"update-sample-rate"});
    wrapper->updateChannelConfig();
    wrapper->setInputFormat(2, true, false, 0, false, false);
    wrapper->updateChannelConfig();
    wrapper->updateChannelConfig();
    EXPECT_EQ(wrapperEvents(connector),
              (std::vector<std::string>{"update-io-channel-counts", "update-io-channel-counts"}));
    wrapper->finishProcessing();
    wrapper->finishProcessing();
    const std::vector<std::string> finished = {alwaysActive ? "clear-client" : "stop-viz"};
    EXPECT_EQ(wrapperEvents(connector), finished);
    TearDown();
    SetUp();
  }
}

// The six parameters of the test signal hold one group whose elements may grow: the interface
// is told that layout, and a change it makes in it reaches the parameter and comes back to it
// as a report.
TEST_F(WrapperInterface, TheSignalParametersTakeAndReportAnInterfaceChangeInTheirLayout) {
  startKadrin();
  CTestWrapper* wrapper = makeWrapper();
  wrapper->postInit();
  CTapClientConnector* connector = connect(wrapper);
  CTestClient* client = addClient();
  const CAudioParamStorageInfo layout = layoutOf(1, CAudioParamStorageInfo::Float, true, false);
  const struct {
    const char* name;
    double value;
    const char* report;
  } rows[] = {
      {"signal", 2, "change 0 0 1 2.00"},      {"period", 12, "change 0 0 1 12.00"},
      {"duration", 1.25, "change 0 0 1 1.25"}, {"freq", 1000, "change 0 0 1 1000.00"},
      {"gain", 0.5, "change 0 0 1 0.50"},      {"variation", 0.4, "change 0 0 1 0.40"},
  };
  for (const auto& row : rows) {
    const std::string name = std::string("plugin.modMain.modKadrinModule.") + row.name;
    CRecordingParamListener listener;
    const int id = client->listenParam(CString(name.c_str()), &listener);
    ASSERT_TRUE(listener.info) << row.name;
    EXPECT_EQ(listener.info->storageInfo, layout) << row.name;
    connector->clearTaps();
    client->changeParam(id, Change(0, 0, {row.value}, true, layout), -1);
    const std::vector<std::string> events = connector->deliveredEvents();
    EXPECT_NE(std::find(events.begin(), events.end(), "update-param"), events.end()) << row.name;
    EXPECT_EQ(listener.lines().back(), row.report) << row.name;
    EXPECT_EQ(wrapper->value(name.c_str()), row.value) << row.name;
    client->unlistenParam(id);
  }
}

// Keeps the audio thread inside the delivery of its own change of a parameter, the parameter and
// the collector's deliveries held, from the moment the interface thread sets to work until that
// thread sleeps (waiting for one of them), so that the block lets go of them under a sleeper.
class CHoldingListener : public CUpdateListener {
 public:
  CHoldingListener(CAudioParamCollector* collector, CAudioParam* param) { setUpdateNotifier(collector, param); }
  ~CHoldingListener() override { setUpdateNotifier(nullptr, nullptr); }
  void onUpdate(const CUpdateData*) override {
    if (!armed.exchange(false)) return;
    holding = true;
    // The bound only guards against a hang: the interface thread comes, and sleeps once it waits.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!interfaceAtWork && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    while (!(sawSleeper = isThreadAsleep(interfaceTid)) && std::chrono::steady_clock::now() < until)
      std::this_thread::yield();
  }

  std::atomic<bool> armed{false};
  std::atomic<bool> holding{false};
  std::atomic<bool> interfaceAtWork{false};
  pid_t interfaceTid = 0;
  bool sawSleeper = false;
};

// What the interface thread does while a block holds the gain: an edit (a drag's step) of a
// parameter, or a new subscription to one.
struct HeldGainCase {
  const char* what;
  const char* param;
  bool subscribes;
};

// The editor's drag while a host value arrives in a block (the host's own value of the dragged
// parameter, or its automation): the interface thread waits for what the block holds, the
// parameter or the collector's deliveries. The block lets go without waking it through the
// kernel and takes no blocking lock nor spins, and the changes keep their order: an edit made after the
// host value is what the parameter and the host's view hold.
TEST_F(WrapperInterface, AHostValueInABlockWakesNoInterfaceThreadWaitingForItsParameter) {
  const HeldGainCase cases[] = {
      {"an edit of the same parameter waits for its lock", "gain", false},
      {"an edit of another parameter waits for the collector's deliveries", "freq", false},
      {"a new subscription waits for the collector's listener tables", "variation", true},
  };
  // One case on a started instance with an editor's client.
  const auto run = [&](const HeldGainCase& c, CTestWrapper* wrapper, CTestClient* client) {
    const std::string gainName = "plugin.modMain.modKadrinModule.gain";
    const std::string otherName = std::string("plugin.modMain.modKadrinModule.") + c.param;
    const bool editsGain = !c.subscribes && otherName == gainName;
    CAudioParam* gain = wrapper->param(gainName.c_str());
    CAudioExtParam* ext = (*wrapper->getExtParamList())[4];
    ASSERT_EQ(ext->getParam(), gain);
    // The editor is open on the gain: its changes must be told to the interface.
    CRecordingParamListener gainListener, otherListener;
    const int gainId = client->listenParam(CString(gainName.c_str()), &gainListener);
    const int otherId = c.subscribes ? 0 : client->listenParam(CString(otherName.c_str()), &otherListener);
    CHoldingListener holder(wrapper->getCollector(), gain);
    holder.interfaceTid = currentThreadId();

    std::vector<double> samples(32, 0.25);
    void* channels[2] = {samples.data(), samples.data()};
    std::int64_t wakes = -1, lockCalls = -1, spinWaits = -1;
    std::thread audio([&] {
      // Host calls with values before, as a host's audio thread makes them.
      const auto block = [&](double value) {
        const CAudioWrapper::CAudioCall call(*wrapper);
        wrapper->addExtEventAutomation(0, 4, value);
        wrapper->performProcess(channels, channels, 32);
      };
      for (int b = 0; b < 4; ++b) block(0.2 + b / 100.0);
      CLockCounter counter;
      CSpinWaitCounter spins;
      holder.armed = true;
      block(0.3);
      wakes = counter.wakingUnlocks();
      lockCalls = counter.calls();
      spinWaits = spins.waits();
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!holder.holding && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    holder.interfaceAtWork = true;
    CAudioParamStorageInfo layout = wrapper->param(otherName.c_str())->getInfo()->storageInfo;
    double editReal = 1000.0;
    if (editsGain) {
      EXPECT_TRUE(ext->getRealValueOf(0.7, editReal, layout));
    }
    if (c.subscribes)
      client->listenParam(CString(otherName.c_str()), &otherListener);
    else
      client->changeParam(editsGain ? gainId : otherId, Change(0, 0, {editReal}, true, layout), -1);
    audio.join();
    loop.pump();

    ASSERT_TRUE(holder.holding) << "the block never delivered its host value";
    EXPECT_TRUE(holder.sawSleeper) << "the interface thread never slept waiting";
    if (CLockCounter::counted()) {
      EXPECT_EQ(wakes, 0) << "the block's release woke the waiting interface thread";
      EXPECT_EQ(lockCalls, 0) << CLockCounter::lastCall();
    }
    EXPECT_EQ(spinWaits, 0);
    // The edit came after the host value: the parameter, the graph's next block, the host's view
    // and the interface hold it.
    wrapper->performProcess(channels, channels, 32);
    const double gainAutomation = editsGain ? 0.7 : 0.3;
    double gainReal = 0.0;
    ASSERT_TRUE(ext->getRealValueOf(gainAutomation, gainReal, layout));
    EXPECT_EQ(wrapper->value(gainName.c_str()), gainReal);
    EXPECT_NEAR(ext->getLastAutomationValue(), gainAutomation, 1e-12);
    if (editsGain) {
      ASSERT_FALSE(wrapper->automation.empty());
      EXPECT_EQ(wrapper->automation.back().first, 4);
      EXPECT_NEAR(wrapper->automation.back().second, 0.7, 1e-12);
    }
    ASSERT_FALSE(gainListener.lines().empty());
    EXPECT_EQ(gainListener.lines().back(), "change 0 0 1 " + CRecorder::text(CString::ftos(gainReal, 2)));
    if (c.subscribes) {
      EXPECT_FALSE(otherListener.lines().empty());
    } else {
      EXPECT_EQ(wrapper->value(otherName.c_str()), editReal);
    }
    client->unlistenParam(gainId);
    if (!c.subscribes) client->unlistenParam(otherId);
  };
  for (const HeldGainCase& c : cases) {
    SCOPED_TRACE(c.what);
    startKadrin();
    CTestWrapper* wrapper = makeWrapper();
    wrapper->postInit();
    wrapper->setInputFormat(2, true, false, 0, true, false);
    wrapper->setOutputFormat(2, true, false);
    wrapper->updateChannelConfig();
    wrapper->startProcessing();
    connect(wrapper);
    run(c, wrapper, addClient());
    wrapper->finishProcessing();
    TearDown();
    SetUp();
  }
}

}  // namespace
}  // namespace qen::test
