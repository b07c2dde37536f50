// The audio interface end to end within one process: the audio side's visualisation, count and
// sample-rate messages byte for byte, the interface-side audio client, and the visualisation
// exchange driven by its timer on the manual main loop.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Audio/CAudioInterfaceBase.h"
#include "Audio/CAudioInterfaceClient.h"
#include "Audio/Converters/CAudioParamConverterText.h"
#include "Core/CTimer.h"
#include "ParamInterfaceTestSupport.h"
#include "Platform/CManualMainLoopDriver.h"
#include "UI/CVizExchange.h"
#include "VizTestSupport.h"

namespace qen::test {
namespace {

/// The host's answers: fixed counts and rate; counts the edit gestures and label imports.
class CTestProvider : public CAudioInterfaceDataProvider {
 public:
  // The fixed answers are the numbers the tests expect back on the wire: 6 internal channels, 3
  // groups, input/output/sidechain counts of 4, 5 and 1, and a rate of 48000.
  int getInternalChannelCount() const override { return 6; }
  int getGroupCount() const override { return 3; }
  int getInputChannelCount() const override { return 4; }
  int getOutputChannelCount() const override { return 5; }
  int getSidechainChannelCount() const override { return 1; }
  double getSampleRate() const override { return 48000.0; }
  // Begin and end both add to the same field, so one complete edit gesture raises it by 2.
  void beginParamEdit(CAudioParam*, int, int) override { ++gestures; }
  void endParamEdit(CAudioParam*, int, int) override { ++gestures; }
  // Each import-channel-labels message that reaches the audio side adds 1 here; the tests check it
  // stays at 1 after one message.
  void importChannelLabels() override { ++imports; }
  int gestures = 0;
  int imports = 0;
};

/// Counts the events it is subscribed to.
class CEventCounter : public CObject {
 public:
  // The counter is made through the fixture's "test:counter" creator, so this factory and
  // registerHandlers below must stay in step with that registration.
  static CObject* create() { return new CEventCounter; }
  // The base handlers are registered first, then the "count" event that counterOf names as the
  // target of its subscription.
  static void registerHandlers(CObjectHandlers& handlers) {
    CObject::registerHandlers(handlers);
    handlers.regEvent("count", &_onCount);
  }
  // An empty error code reports success, so the event chain goes on after each count.
  static CErrorCode _onCount(CObject* object) {
    ++static_cast<CEventCounter*>(object)->count;
    return {};
  }
  int count = 0;
};

/// Records what the exchange hands it: "clear" or "data <name> <index>".
class CTestVizListener : public CVizListener {
 public:
  void onClear() override { trace.push_back("clear"); }
  // An entry reads, for example, "data meter 2" for a record with itemIndex 2 of the visualisation
  // "meter".
  void onData(const CString& vizName, CAudioVizData* record) override {
    trace.push_back("data " + narrow(vizName) + " " + std::to_string(record->itemIndex));
  }
  // Hands back everything recorded so far and leaves the trace empty, so each check sees only what
  // arrived since the previous take.
  std::vector<std::string> take() { return std::exchange(trace, {}); }
  std::vector<std::string> trace;
};

/// A meter record of the instance's own visualisation.
CAudioVizData* meter(int index, double timeStamp, int group = 0, int channel = 0, int slot = -1) {
  // The record is allocated here and passed straight to submitVizData. Group 0, channel 0 and slot
  // -1 are the defaults, and firstValue 0.5 matches the 0.5 that framedMeter writes, so both
  // helpers describe the same record.
  auto* record = new CAudioVizDataMeter;
  record->itemIndex = index;
  record->timeStamp = timeStamp;
  record->group = group;
  record->channel = channel;
  record->slot = slot;
  record->firstValue = 0.5;
  return record;
}

/// A framed meter record as the wire carries it.
Bytes framedMeter(int index, double timeStamp, int group = 0, int channel = 0, int slot = -1) {
  // The channel goes on the wire before the group, although the parameters come group first.
  // framedMeter(8, 0.75, 1, -1) therefore writes -1 and then 1.
  return ByteBuilder()
      .i32(0)
      .i32(40)
      .i32(channel)
      .i32(group)
      .i32(index)
      .f64(timeStamp)
      .i32(slot)
      .f64(0.5)
      .f64(0.0)
      .bytes;
}

/// The parameter interface fixture with a visualisation collector, the audio-side audio
/// interface "audio-interface" on a test provider, and interface trees holding an audio client
/// and, when asked, an exchange.
class AudioInterfaceFixture : public ParamInterfaceFixture {
 protected:
  // Raw pointers into the "auiN" tree that addAudioSide builds; exchange stays null when no
  // exchange was asked for.
  struct AudioSide {
    CStdEventBridge* ui = nullptr;
    CTapClientConnector* connector = nullptr;
    CAudioInterfaceClient* client = nullptr;
    CVizExchange* exchange = nullptr;
  };

  void SetUp() override {
    ParamInterfaceFixture::SetUp();
    // Visualisation slot numbering is global, so it is reset here and again in TearDown to keep
    // one test's slots out of the next.
    CAudioVizCollector::GlobalVizSlotManager.reset();
    // Each creator ties a tag to a factory and its handlers; every createChild and make call in
    // this file depends on these tags.
    addCreator("audio:viz-collector", &CAudioVizCollector::create, &CObject::registerHandlers);
    addCreator("audio:interface-base", &CAudioInterfaceBase::create, &CAudioInterfaceBase::registerHandlers);
    addCreator("audio:interface-client", &CAudioInterfaceClient::create, &CAudioInterfaceClient::registerHandlers);
    addCreator("ui:viz-exchange", &CVizExchange::create, &CVizExchange::registerHandlers);
    addCreator("core:timer", &CTimer::create, &CTimer::registerHandlers);
    addCreator("test:counter", &CEventCounter::create, &CEventCounter::registerHandlers);
    addCreator("audio:cvt-text", &CAudioParamConverterText::create, &CObject::registerHandlers);
    // The shared text converter "cvt-text" must exist before namesInfo names it as
    // "shared::cvt-text".
    make(CObject::SharedObject.get(), "audio:cvt-text", "cvt-text");
    CObject* audio = CObject::SharedObject->findObject("audio");
    CEventParams enable;
    // Describes the single global enable value "param-enable-viz": one element ranging from 0 to 1
    // with default 0, neither storable nor persistent.
    for (const auto& [key, value] : std::vector<std::pair<const char*, const char*>>{
             {"element-size", "1"}, {"data-type", ""}, {"is-storable", "false"}, {"is-persistent", "false"},
             {"is-global", "true"}, {"min-values", "0"}, {"max-values", "1"}, {"def-values", "0"},
             {"is-single-group", "true"}, {"is-single-element", "true"}, {"converter", "shared::cvt"}})
      enable[CString(key)] = value;
    CAudioParamDef* enableDef = nullptr;
    // The enable parameter is created under "audio" before the collector below, which is given the
    // parameter collector to work with.
    CErrorCode err = audio->createChild(enableDef, "audio:param", "param-enable-viz", false, &enable);
    ASSERT_FALSE(err) << lines(err);
    CEventParams vizAttrs;
    vizAttrs[CString("env")] = "^audio-env";
    vizAttrs[CString("param-collector")] = "^param-collector";
    // The collector finds its environment and the parameter collector through the "^" references
    // in vizAttrs.
    err = root->createChild(instance.viz, "audio:viz-collector", "viz-collector", false, &vizAttrs);
    ASSERT_FALSE(err) << lines(err);
    // instance wraps the same root, environment and parameter collector, so instance.process and
    // instance.value act on this tree.
    instance.root = root;
    instance.env = env;
    instance.params = collector;
    CEventParams attrs;
    attrs[CString("base-connector")] = "^interface-base-connector";
    attrs[CString("param-collector")] = "^param-collector";
    attrs[CString("viz-collector")] = "^viz-collector";
    attrs[CString("undo-count-max")] = "32";
    // The audio side is named "audio-interface" and reaches the viz collector and the parameter
    // collector through the references above; undo-count-max is set to 32.
    err = root->createChild(audioBase, "audio:interface-base", "audio-interface", false, &attrs);
    ASSERT_FALSE(err) << lines(err);
    // The provider is a fixture member; every count, rate, gesture and import that the audio side
    // reports or records goes through it.
    audioBase->setDataProvider(&provider);
  }
  void TearDown() override {
    // The instance's attachments and events are dropped before the base fixture tears the tree
    // down.
    instance.attachments.reset();
    instance.events.reset();
    ParamInterfaceFixture::TearDown();
    CAudioVizCollector::GlobalVizSlotManager.reset();
  }

  /// A new interface tree "auiN" with connector, audio client and, with withExchange, an
  /// exchange polling at fps; the taps are cleared.
  AudioSide& addAudioSide(bool withExchange, const char* groupNamesParam = "", double fps = 30.0) {
    // Sides are named by how many exist already: the first is "aui0", the second "aui1".
    const std::string name = "aui" + std::to_string(audioSides.size());
    auto side = std::make_unique<AudioSide>();
    side->ui = make<CStdEventBridge>(root, "ui:ui-event-bridge", name.c_str());
    CEventParams connectorAttrs;
    // The connector's base-connector reference has no "^", unlike the client's and exchange's
    // references below.
    connectorAttrs[CString("base-connector")] = "interface-base-connector";
    CErrorCode err = side->ui->createChild(side->connector, "test:client-connector", "interface-client-connector",
                                           false, &connectorAttrs);
    EXPECT_FALSE(err) << lines(err);
    CEventParams clientAttrs;
    clientAttrs[CString("client-connector")] = "^interface-client-connector";
    // An empty name, the default, leaves the client without a names parameter, so group names fall
    // back to group numbers.
    clientAttrs[CString("group-names-param")] = groupNamesParam;
    err = side->ui->createChild(side->client, "audio:interface-client", "interface-client", false, &clientAttrs);
    EXPECT_FALSE(err) << lines(err);
    if (withExchange) {
      CEventParams exchangeAttrs;
      exchangeAttrs[CString("timer-tag")] = "core:timer";
      // A timeout of 0.6 s at the default 30 fps gives 0.6 × 30 = 18 idle ticks, the count the
      // end-to-end test steps through.
      exchangeAttrs[CString("inactive-timeout")] = "0.6";
      exchangeAttrs[CString("interface-client")] = "^interface-client";
      exchangeAttrs[CString("fps")] = fps;
      err = side->ui->createChild(side->exchange, "ui:viz-exchange", "viz-exchange", false, &exchangeAttrs);
      EXPECT_FALSE(err) << lines(err);
    }
    // The client's start-up traffic is discarded here, so each test sees only the messages it
    // caused itself.
    side->connector->clearTaps();
    // Holding each side through a unique_ptr keeps its address fixed when the vector grows, so
    // references returned earlier stay valid after more sides are added.
    audioSides.push_back(std::move(side));
    return *audioSides.back();
  }
  /// A counter of an event of an object.
  CEventCounter* counterOf(CObject* sender, const char* event) {
    // The counter is created beside the sender, under the sender's parent, and ++counters gives
    // each one a unique name: "counter1", "counter2" and so on.
    CEventCounter* counter = make<CEventCounter>(sender->getParent(), "test:counter", ("counter" + std::to_string(++counters)).c_str());
    // The subscription names the sender by its full name and sends each of its events to the
    // counter's "count" handler.
    counter->listenObject(sender->getFullName(), event, "count");
    return counter;
  }
  /// A text description shown by the text converter, whose default group 0 holds defaults.
  CAudioParamInfo& namesInfo(const char* name, const Texts& defaults) {
    // The info is kept in infos through a unique_ptr, so the returned reference outlives this call
    // and stays valid as more are added.
    infos.push_back(std::make_unique<CAudioParamInfo>());
    CAudioParamInfo& info = *infos.back();
    // The layout holds one string element per group.
    info.storageInfo = layoutOf(1, CAudioParamStorageInfo::String);
    info.converterNames.add(CString("shared::cvt-text"));
    CErrorCode err = info.parseConverterNames();
    EXPECT_FALSE(err) << lines(err);
    err = info.parseMinMaxValues("", "");
    EXPECT_FALSE(err) << lines(err);
    info.defaultStorage.setInfo(info.storageInfo);
    // The defaults become the elements of layout group 0. For {"Main", "Side"}, group 0 reads
    // "Main" and group 1 reads "Side".
    info.defaultStorage.setElements(Change::texts(CAudioParamStorage::NewLayoutGroup, 0, defaults, true));
    info.name = CString(name);
    return info;
  }
  /// Lets the manual loop's clock run one tick of a 30 fps timer, count times.
  void tick(int count = 1) {
    // Only the manual driver lets the test move the clock by hand.
    auto& driver = static_cast<CManualMainLoopDriver&>(loop.getDriver());
    for (int i = 0; i < count; ++i) {
      // The extra 1e-9 s makes the clock pass the 1/30 s interval even when the sum rounds just
      // below it.
      driver.advance(1.0 / 30.0 + 1e-9);
      // The tick itself comes through the event bridge: one pump more runs it.
      loop.pump();
      loop.pump();
    }
  }

  // provider is a member, so it lives as long as audioBase, which keeps a pointer to it.
  CTestProvider provider;
  CAudioInterfaceBase* audioBase = nullptr;
  VizInstance instance;
  // Sides in the order they were added; that order gives the client indices that requests carry.
  std::vector<std::unique_ptr<AudioSide>> audioSides;
  // Only counts upward to give counter objects unique names.
  int counters = 0;
};

// The three test groups share one fixture and differ only in name.
class CAudioInterfaceBaseTest : public AudioInterfaceFixture {};
class CAudioInterfaceClientTest : public AudioInterfaceFixture {};
class CVizExchangeTest : public AudioInterfaceFixture {};

// --- the audio side's messages ---

TEST_F(CAudioInterfaceBaseTest, AnswersEachRequestToTheRequesterByteForByte) {
  // Two sides show that an answer reaches only the client that asked: each request carries the
  // client index 1, which is the second side.
  AudioSide& first = addAudioSide(false);
  AudioSide& second = addAudioSide(false);
  // The audio side's time becomes 0.25, which the viz-data answer carries below.
  instance.process(0.25);
  struct Case {
    Bytes request;
    Bytes answer;
  };
  // The sample-rate answer carries 3 because both sides asked once at start-up (1 and 2). With
  // nothing collected, viz-data holds only the time and 0, and export-slot-names holds only the
  // count 0.
  const std::vector<Case> cases = {
      {ByteBuilder().str("request-internal-channel-count").i32(1).bytes,
       ByteBuilder().str("update-internal-channel-count").i32(6).bytes},
      {ByteBuilder().str("request-group-count").i32(1).bytes, ByteBuilder().str("update-group-count").i32(3).bytes},
      {ByteBuilder().str("request-io-channel-counts").i32(1).bytes,
       ByteBuilder().str("update-io-channel-counts").i32(4).i32(5).i32(1).bytes},
      {ByteBuilder().str("request-sample-rate").i32(1).bytes,
       ByteBuilder().str("update-sample-rate").i32(3).f64(48000.0).bytes},
      {ByteBuilder().str("request-export-slot-names").i32(1).bytes,
       ByteBuilder().str("export-slot-names").i32(0).bytes},
      {ByteBuilder().str("request-viz-data").i32(1).f64(30.0).bytes,
       ByteBuilder().str("viz-data").f64(0.25).i32(0).bytes},
  };
  // Both taps are cleared for each case, so each answer is checked on its own.
  for (const Case& c : cases) {
    first.connector->clearTaps();
    second.connector->clearTaps();
    CErrorCode err = runOnBase(c.request);
    EXPECT_FALSE(err) << lines(err);
    EXPECT_TRUE(first.connector->delivered.empty()) << eventOf(c.request);
    ASSERT_EQ(second.connector->delivered.size(), 1u) << eventOf(c.request);
    EXPECT_EQ(second.connector->delivered[0], c.answer) << eventOf(c.request);
  }
}

TEST_F(CAudioInterfaceBaseTest, SendersReachTheGivenClientOrAll) {
  AudioSide& first = addAudioSide(false);
  AudioSide& second = addAudioSide(false);
  // -1 reaches every client and any other number reaches that client only: 0 is the first side, 1
  // the second. So start-viz and export-slot-names go only to the second side, the group count
  // only to the first.
  audioBase->clearClient();
  audioBase->startViz(1);
  audioBase->stopViz(-1);
  audioBase->updateInternalChannelCount(-1);
  audioBase->updateGroupCount(0);
  audioBase->updateIOChannelCounts(-1);
  // One broadcast carries the single number 3 to both clients, not one number per recipient.
  audioBase->updateSampleRate(-1);
  audioBase->updateExportSlotNames(1);
  const std::vector<Bytes> toFirst = {
      ByteBuilder().str("clear-client").bytes,
      ByteBuilder().str("stop-viz").bytes,
      ByteBuilder().str("update-internal-channel-count").i32(6).bytes,
      ByteBuilder().str("update-group-count").i32(3).bytes,
      ByteBuilder().str("update-io-channel-counts").i32(4).i32(5).i32(1).bytes,
      ByteBuilder().str("update-sample-rate").i32(3).f64(48000.0).bytes,
  };
  const std::vector<Bytes> toSecond = {
      ByteBuilder().str("clear-client").bytes,
      ByteBuilder().str("start-viz").bytes,
      ByteBuilder().str("stop-viz").bytes,
      ByteBuilder().str("update-internal-channel-count").i32(6).bytes,
      ByteBuilder().str("update-io-channel-counts").i32(4).i32(5).i32(1).bytes,
      ByteBuilder().str("update-sample-rate").i32(3).f64(48000.0).bytes,
      ByteBuilder().str("export-slot-names").i32(0).bytes,
  };
  EXPECT_EQ(first.connector->delivered, toFirst);
  EXPECT_EQ(second.connector->delivered, toSecond);
}

TEST_F(CAudioInterfaceBaseTest, VizDataCarriesTheRecordsFramedBehindTheirName) {
  AudioSide& side = addAudioSide(false);
  // Subscribes the instance's own visualisation (slot -1) "meter" under listen id 1.
  ASSERT_FALSE(isError(runOnBase(ByteBuilder().str("listen-viz").i32(-1).str("meter").i32(1).bytes)));
  // process applies the subscription and moves the audio side's time to 0.5, the time stamp of the
  // answer below.
  instance.process(0.5);
  CAudioViz* viz = instance.viz->getViz("meter");
  instance.viz->submitVizData(viz, meter(7, 0.25));
  instance.viz->submitVizData(viz, meter(8, 0.75, 1, -1));
  side.connector->clearTaps();
  // The client index is 0 here, the only side, so the answer goes to it.
  ASSERT_FALSE(isError(runOnBase(ByteBuilder().str("request-viz-data").i32(0).f64(25.0).bytes)));
  ASSERT_EQ(side.connector->delivered.size(), 1u);
  // The answer holds the time 0.5, then 2, the name and both framed records in the order they were
  // submitted, then a closing 0.
  EXPECT_EQ(side.connector->delivered[0], ByteBuilder()
                                               .str("viz-data")
                                               .f64(0.5)
                                               .i32(2)
                                               .str("meter")
                                               .raw(framedMeter(7, 0.25))
                                               .raw(framedMeter(8, 0.75, 1, -1))
                                               .i32(0)
                                               .bytes);
}

TEST_F(CAudioInterfaceBaseTest, ARepeatedSubscriptionAttachesOnce) {
  addAudioSide(false);
  // Both requests use the same listen id 65537 for the same name.
  const Bytes listen = ByteBuilder().str("listen-viz").i32(-1).str("meter").i32(65537).bytes;
  ASSERT_FALSE(isError(runOnBase(listen)));
  ASSERT_FALSE(isError(runOnBase(listen)));
  int subscriptions = 0;
  // The listeners are counted by walking the container; a repeated subscription must leave exactly
  // one entry.
  for (auto it = audioBase->getVizListeners().begin(); it != audioBase->getVizListeners().end(); ++it) ++subscriptions;
  EXPECT_EQ(subscriptions, 1);
  // The viewer count and the enable parameter change only after process runs.
  instance.process();
  EXPECT_EQ(instance.viz->getViz("meter")->viewerCount, 1);
  EXPECT_EQ(instance.value("meter-enable"), 1.0);
  // An id that nothing uses (999) is accepted without an error and changes nothing.
  ASSERT_FALSE(isError(runOnBase(ByteBuilder().str("unlisten-viz").i32(999).bytes)));
  ASSERT_FALSE(isError(runOnBase(ByteBuilder().str("unlisten-viz").i32(65537).bytes)));
  // Once the last viewer is gone, process drops the count to 0 and the enable value back to 0.
  instance.process();
  EXPECT_EQ(instance.viz->getViz("meter")->viewerCount, 0);
  EXPECT_EQ(instance.value("meter-enable"), 0.0);
}

TEST_F(CAudioInterfaceBaseTest, SampleRateReportsAreNumberedAcrossRecipients) {
  AudioSide& first = addAudioSide(false);
  AudioSide& second = addAudioSide(false);
  // Each client asked once when it started (1 and 2).
  ASSERT_FALSE(isError(runOnBase(ByteBuilder().str("request-sample-rate").i32(0).bytes)));
  // The request's client index picks the recipient: 0 is the first side, which gets 3, and 1 is
  // the second side, which gets 4.
  ASSERT_FALSE(isError(runOnBase(ByteBuilder().str("request-sample-rate").i32(1).bytes)));
  // A broadcast takes the next number, 5, and both sides get that same number.
  audioBase->updateSampleRate(-1);
  EXPECT_EQ(first.connector->delivered,
            (std::vector<Bytes>{ByteBuilder().str("update-sample-rate").i32(3).f64(48000.0).bytes,
                                ByteBuilder().str("update-sample-rate").i32(5).f64(48000.0).bytes}));
  EXPECT_EQ(second.connector->delivered,
            (std::vector<Bytes>{ByteBuilder().str("update-sample-rate").i32(4).f64(48000.0).bytes,
                                ByteBuilder().str("update-sample-rate").i32(5).f64(48000.0).bytes}));
}

TEST_F(CAudioInterfaceBaseTest, ACutRequestSendsNothingAndTrailingBytesOfAnImportAreNotRead) {
  AudioSide& side = addAudioSide(false);
  // Only two bytes follow the event name, too few for the 32-bit client index, so the request
  // fails.
  CErrorCode err = runOnBase(ByteBuilder().str("request-sample-rate").raw({1, 0}).bytes);
  ASSERT_TRUE(err);
  // The error names the audio side's source file, so the failure comes from the audio side, not
  // from the test's own reader.
  EXPECT_NE(lines(err).find("Sources/Audio/CAudioInterfaceBase("), std::string::npos) << lines(err);
  EXPECT_TRUE(side.connector->delivered.empty());
  // The two extra integers after the import are left unread and cause no error; the import reaches
  // the provider once and sends no reply.
  ASSERT_FALSE(isError(runOnBase(ByteBuilder().str("import-channel-labels").i32(5).i32(6).bytes)));
  EXPECT_EQ(provider.imports, 1);
  EXPECT_TRUE(side.connector->delivered.empty());
}

// --- the interface-side client ---

TEST_F(CAudioInterfaceClientTest, SendsEachRequestByteForByte) {
  // The client under test belongs to the second side, so its requests carry the client index 1.
  AudioSide& first = addAudioSide(false);
  AudioSide& side = addAudioSide(false);
  CAudioInterfaceClient* client = side.client;
  const int own = client->listenViz(-1, "x");
  const int slot = client->listenViz(3, "x");
  // Listen ids are handed out in call order, one apart, whatever the slot.
  EXPECT_EQ(own, 65537);
  EXPECT_EQ(slot, 65538);
  client->unlistenViz(own);
  // The second unlisten for the same id sends nothing; the expected list holds one unlisten-viz.
  client->unlistenViz(own);
  client->requestVizData(30.0);
  client->requestExportSlotNames();
  client->requestInternalChannelCount();
  client->requestGroupCount();
  client->requestIOChannelCounts();
  client->requestSampleRate();
  // The import goes through the client's event and reaches the provider before the next line
  // checks it.
  ASSERT_FALSE(isError(client->runEvent("import-channel-labels")));
  const std::vector<Bytes> expected = {
      ByteBuilder().str("listen-viz").i32(-1).str("x").i32(65537).bytes,
      ByteBuilder().str("listen-viz").i32(3).str("x").i32(65538).bytes,
      ByteBuilder().str("unlisten-viz").i32(65537).bytes,
      ByteBuilder().str("request-viz-data").i32(1).f64(30.0).bytes,
      ByteBuilder().str("request-export-slot-names").i32(1).bytes,
      ByteBuilder().str("request-internal-channel-count").i32(1).bytes,
      ByteBuilder().str("request-group-count").i32(1).bytes,
      ByteBuilder().str("request-io-channel-counts").i32(1).bytes,
      ByteBuilder().str("request-sample-rate").i32(1).bytes,
      ByteBuilder().str("import-channel-labels").bytes,
  };
  // The messages appear in call order; each request carries the index 1 and the viz-data request
  // also carries the rate.
  EXPECT_EQ(side.connector->sent, expected);
  EXPECT_EQ(provider.imports, 1);
  // The other side's connector sends nothing, so traffic stays on the client that made the calls.
  EXPECT_TRUE(first.connector->sent.empty());
}

TEST_F(CAudioInterfaceClientTest, StartsWithTheAudioSidesCountsAndRate) {
  AudioSide& side = addAudioSide(false);
  // These are the provider's numbers, which reached the client through the answers to its start-up
  // requests.
  EXPECT_EQ(side.client->getInternalChannelCount(), 6);
  EXPECT_EQ(side.client->getGroupCount(), 3);
  EXPECT_EQ(side.client->getInputChannelCount(), 4);
  EXPECT_EQ(side.client->getOutputChannelCount(), 5);
  EXPECT_EQ(side.client->getSidechainChannelCount(), 1);
  EXPECT_EQ(side.client->getSampleRate(), 48000.0);
}

TEST_F(CAudioInterfaceClientTest, AnOlderSampleRateReportIsIgnored) {
  AudioSide& side = addAudioSide(false);
  CEventCounter* events = counterOf(side.client, "update-sample-rate");
  // A report numbered 5 is applied, then a report numbered 4 is older and dropped: the rate stays
  // 96000.
  sendToClient(0, ByteBuilder().str("update-sample-rate").i32(5).f64(96000.0).bytes);
  sendToClient(0, ByteBuilder().str("update-sample-rate").i32(4).f64(22050.0).bytes);
  EXPECT_EQ(side.client->getSampleRate(), 96000.0);
  // The change event arrives only after a pump, and only the applied report raised one.
  loop.pump();
  EXPECT_EQ(events->count, 1);
  // A report carrying the same number 5 again counts as current and replaces the rate.
  sendToClient(0, ByteBuilder().str("update-sample-rate").i32(5).f64(88200.0).bytes);
  EXPECT_EQ(side.client->getSampleRate(), 88200.0);
  loop.pump();
  EXPECT_EQ(events->count, 2);
}

TEST_F(CAudioInterfaceClientTest, ACutChannelCountMessageKeepsAllThreeCounts) {
  AudioSide& side = addAudioSide(false);
  CEventCounter* events = counterOf(side.client, "update-io-channel-counts");
  CConsoleCapture capture;
  // Only two of the three counts are present, so none of them is applied and no event is raised.
  sendToClient(0, ByteBuilder().str("update-io-channel-counts").i32(8).i32(9).bytes);
  EXPECT_EQ(side.client->getInputChannelCount(), 4);
  EXPECT_EQ(side.client->getOutputChannelCount(), 5);
  EXPECT_EQ(side.client->getSidechainChannelCount(), 1);
  loop.pump();
  EXPECT_EQ(events->count, 0);
  // With all three counts present, input and sidechain become 8 and 2 and one event follows the
  // pump.
  sendToClient(0, ByteBuilder().str("update-io-channel-counts").i32(8).i32(9).i32(2).bytes);
  EXPECT_EQ(side.client->getInputChannelCount(), 8);
  EXPECT_EQ(side.client->getSidechainChannelCount(), 2);
  loop.pump();
  EXPECT_EQ(events->count, 1);
}

TEST_F(CAudioInterfaceClientTest, GroupNamesComeFromTheParameterOrTheGroupNumber) {
  AudioSide& plain = addAudioSide(false);
  // Without a names parameter a group's name is its number plus one: 0 gives "1", 7 gives "8", and
  // -1 gives "0".
  EXPECT_EQ(narrow(plain.client->getGroupName(0)), "1");
  EXPECT_EQ(narrow(plain.client->getGroupName(7)), "8");
  EXPECT_EQ(narrow(plain.client->getGroupName(-1)), "0");

  // The parameter must be defined before the side is added, because the side's client is given its
  // name at creation.
  define(GroupNamesParam, namesInfo(GroupNamesParam, {"Main", "Side"}));
  AudioSide& named = addAudioSide(false, GroupNamesParam);
  EXPECT_EQ(narrow(named.client->getGroupName(0)), "Main");
  EXPECT_EQ(narrow(named.client->getGroupName(1)), "Side");
  // Group 5 has no name of its own and takes the first default, "Main".
  EXPECT_EQ(narrow(named.client->getGroupName(5)), "Main");
  // A negative group is out of range and takes the first default, never a value before it.
  EXPECT_EQ(narrow(named.client->getGroupName(-1)), "Main");
}

TEST_F(CAudioInterfaceClientTest, VisualisationMessagesWithoutAnExchangeAreIgnored) {
  AudioSide& side = addAudioSide(false);
  CConsoleCapture capture;
  // Without an exchange the client has no visualisation processor, so these three messages have no
  // receiver.
  sendToClient(0, ByteBuilder().str("viz-data").f64(1.0).i32(1).str("meter").raw(framedMeter(1, 0.5)).i32(0).bytes);
  sendToClient(0, ByteBuilder().str("export-slot-names").i32(0).bytes);
  sendToClient(0, ByteBuilder().str("start-viz").bytes);
  EXPECT_EQ(side.client->getVizProcessor(), nullptr);
  // Ignoring them also writes nothing to the console.
  EXPECT_EQ(capture.getLineCount(), 0) << logText(capture);
}

// --- the exchange ---

TEST_F(CVizExchangeTest, IdleTickCountFollowsTimeoutAndRate) {
  struct Case {
    const char* timeout;
    double fps;
    int count;
  };
  // Each case gives timeout × fps: 0.6 × 25 = 15 and 0.6 × 30 = 18. An empty timeout gives 10 at
  // 20 fps, and 0.001 s at 10 fps still gives 5 rather than a tick count near 0.
  const Case cases[] = {{"", 20.0, 10}, {"0.6", 25.0, 15}, {"0.6", 30.0, 18}, {"0.001", 10.0, 5}};
  AudioSide& side = addAudioSide(false);
  for (const Case& c : cases) {
    CEventParams attrs;
    attrs[CString("timer-tag")] = "core:timer";
    attrs[CString("inactive-timeout")] = c.timeout;
    attrs[CString("interface-client")] = "^interface-client";
    attrs[CString("fps")] = c.fps;
    CVizExchange* exchange = nullptr;
    CErrorCode err = side.ui->createChild(exchange, "ui:viz-exchange", "probe", false, &attrs);
    ASSERT_FALSE(err) << lines(err);
    EXPECT_EQ(exchange->getIdleTickCount(), c.count) << c.timeout << " " << c.fps;
    // Each probe is released before the next one is created under the same name "probe".
    exchange->release();
  }
}

TEST_F(CVizExchangeTest, ANewRateRetunesTheOneTimer) {
  AudioSide& side = addAudioSide(true);
  CObject* timer = side.exchange->getTimer();
  ASSERT_NE(timer, nullptr);
  // A new exchange's timer ticks at 1/fps, here 1/30 s.
  EXPECT_NEAR(static_cast<CTimer*>(timer)->getInterval(), 1.0 / 30.0, 1e-12);
  // Changing the rate keeps the same timer object and only sets its interval to 1/60 s. The idle
  // count follows: 0.6 × 60 = 36.
  ASSERT_FALSE(isError(side.exchange->setAttribute("fps", 60.0, true)));
  EXPECT_EQ(side.exchange->getTimer(), timer);
  EXPECT_NEAR(static_cast<CTimer*>(timer)->getInterval(), 1.0 / 60.0, 1e-12);
  EXPECT_EQ(side.exchange->getIdleTickCount(), 36);
  int timers = 0;
  // The exchange's children are counted; after the change there is still one child, the timer.
  for (int i = 0; i < side.exchange->getChilds().getItemCount(); ++i) ++timers;
  EXPECT_EQ(timers, 1);
}

TEST_F(CVizExchangeTest, RecordsAreHeldUntilTheirTimeAndFiltered) {
  AudioSide& side = addAudioSide(true);
  CVizExchange* exchange = side.exchange;
  // One listener per filter: any, one group, one slot, one channel.
  CTestVizListener any, group1, slot3, channel2;
  exchange->registerVizListener(&any, "meter", -1, -1, -1);
  exchange->registerVizListener(&group1, "meter", -1, 1, -1);
  exchange->registerVizListener(&slot3, "meter", 3, 1, -1);
  exchange->registerVizListener(&channel2, "meter", -1, -1, 2);
  // Registering the same listener for the same name a second time does not double its deliveries;
  // each record appears once in any's trace.
  exchange->registerVizListener(&any, "meter", -1, -1, -1);
  // The batch time is 1.5. Record 1, stamped 2.0, lies in the future; the other records are
  // stamped 1.0. Records 3 and 4 carry slot 3 and channel 2.
  const Bytes first = ByteBuilder()
                          .f64(1.5)
                          .i32(4)
                          .str("meter")
                          .raw(framedMeter(1, 2.0))
                          .raw(framedMeter(2, 1.0, 1, 0))
                          .raw(framedMeter(3, 1.0, 0, -1, 3))
                          .raw(framedMeter(4, 1.0, 0, 2))
                          .i32(0)
                          .bytes;
  CMemoryReader reader = readerOf(first);
  ASSERT_FALSE(isError(exchange->onVizData(reader)));
  // Record 1 is held back. The slot record 3 reaches only slot3, while group1 and channel2 each
  // get only the record that matches their group or channel.
  EXPECT_EQ(any.take(), (std::vector<std::string>{"data meter 2", "data meter 4"}));
  EXPECT_EQ(group1.take(), (std::vector<std::string>{"data meter 2"}));
  EXPECT_EQ(slot3.take(), (std::vector<std::string>{"data meter 3"}));
  EXPECT_EQ(channel2.take(), (std::vector<std::string>{"data meter 4"}));
  // The one held time is record 1's 2.0.
  EXPECT_EQ(exchange->getHeldTimeCount(), 1);
  // At batch time 2.0, held record 1 is due and is delivered ahead of the new record 5 (1.9), and
  // nothing is left held.
  const Bytes second = ByteBuilder().f64(2.0).i32(1).str("meter").raw(framedMeter(5, 1.9)).i32(0).bytes;
  CMemoryReader later = readerOf(second);
  ASSERT_FALSE(isError(exchange->onVizData(later)));
  EXPECT_EQ(any.take(), (std::vector<std::string>{"data meter 1", "data meter 5"}));
  EXPECT_EQ(exchange->getHeldTimeCount(), 0);
}

TEST_F(CVizExchangeTest, ReleasingItsListenersEndsEverySubscriptionAtTheAudioSide) {
  AudioSide& side = addAudioSide(true);
  CTestVizListener own, slot;
  side.exchange->registerVizListener(&own, "x", -1, -1, -1);
  side.exchange->registerVizListener(&slot, "y", 3, -1, -1);
  // The listen ids come from the exchange's own tables, so the expected unlisten messages use
  // exactly what was sent at registration.
  const int ownId = side.exchange->findListener(&own, "x")->listenId;
  const int slotId = side.exchange->findListener(&slot, "y")->listenId;
  side.connector->clearTaps();
  // Other messages may follow the release, so only the unlisten-viz ones are collected, and both
  // lists are sorted because the order is not fixed.
  side.exchange->releaseListeners();
  std::vector<Bytes> unlistened;
  for (const Bytes& message : side.connector->sent) {
    CMemoryReader reader = readerOf(message);
    CString name;
    ASSERT_FALSE(isError(reader.readString(name)));
    if (narrow(name) == "unlisten-viz") unlistened.push_back(message);
  }
  std::vector<Bytes> expected = {ByteBuilder().str("unlisten-viz").i32(ownId).bytes,
                                 ByteBuilder().str("unlisten-viz").i32(slotId).bytes};
  std::sort(unlistened.begin(), unlistened.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(unlistened, expected);
  // The tables stay.
  EXPECT_NE(side.exchange->findListener(&own, "x"), nullptr);
}

TEST_F(CVizExchangeTest, ExportSlotNamesAreReplacedAndAnnouncedEvenWhenEmpty) {
  AudioSide& side = addAudioSide(true);
  CEventCounter* events = counterOf(side.exchange, "export-slot-names-changed");
  // Three entries of slot and name follow the count 3. Slot 4 appears twice and the later name,
  // "Kick 1", wins.
  const Bytes names = ByteBuilder().i32(3).i32(4).str("Kick").i32(9).str("Snare").i32(4).str("Kick 1").bytes;
  CMemoryReader named = readerOf(names);
  CErrorCode err = side.exchange->onExportSlotNames(named);
  ASSERT_FALSE(err) << lines(err);
  EXPECT_EQ(narrow(side.exchange->getExportSlotName(4)), "Kick 1");
  EXPECT_EQ(narrow(side.exchange->getExportSlotName(9)), "Snare");
  // A slot with no entry reads as an empty name.
  EXPECT_EQ(narrow(side.exchange->getExportSlotName(5)), "");
  const Bytes none = ByteBuilder().i32(0).bytes;
  CMemoryReader empty = readerOf(none);
  // A message with the count 0 clears every name, and the change is still announced, so two events
  // arrive in all.
  ASSERT_FALSE(isError(side.exchange->onExportSlotNames(empty)));
  EXPECT_EQ(narrow(side.exchange->getExportSlotName(4)), "");
  loop.pump();
  EXPECT_EQ(events->count, 2);
}

TEST_F(CVizExchangeTest, PollsOnlyWhileSomebodyReadsTheAnswer) {
  AudioSide& side = addAudioSide(true);
  // Counts the viz-data polls sent since the last call and clears the tap, so each window of three
  // ticks is judged alone.
  const auto polls = [&] {
    int count = 0;
    for (const Bytes& message : side.connector->sent) count += eventOf(message) == "request-viz-data";
    side.connector->sent.clear();
    return count;
  };
  // Without any reader the timer ticks but sends no requests.
  tick(3);
  EXPECT_EQ(polls(), 0) << "no listener";
  CTestVizListener listener;
  side.exchange->registerVizListener(&listener, "meter", -1, -1, -1);
  tick(3);
  // With a visualisation listener, each tick sends one poll.
  EXPECT_EQ(polls(), 3) << "a visualisation listener";
  side.exchange->unregisterVizListener(&listener, "meter");
  tick(3);
  EXPECT_EQ(polls(), 0) << "its subscription ended";
  // The poll also brings new export slot names, which a list of the slots shows.
  CEventCounter* names = counterOf(side.exchange, "export-slot-names-changed");
  tick(3);
  EXPECT_EQ(polls(), 3) << "a listener of the export slot names";
  // Removing that last subscription stops the polls again.
  names->unlistenObject(side.exchange->getFullName(), "export-slot-names-changed");
  tick(3);
  EXPECT_EQ(polls(), 0);
}

TEST_F(CVizExchangeTest, WithoutAnAudioClientItLogsAndNeitherAttachesNorPolls) {
  AudioSide& side = addAudioSide(false);
  CConsoleCapture capture;
  CEventParams attrs;
  attrs[CString("timer-tag")] = "core:timer";
  // "^nobody" names no object, so the exchange has no audio client to talk to.
  attrs[CString("interface-client")] = "^nobody";
  attrs[CString("fps")] = 30.0;
  CVizExchange* exchange = nullptr;
  CErrorCode err = side.ui->createChild(exchange, "ui:viz-exchange", "lost", false, &attrs);
  // Creation still succeeds; the missing client only shows up in the log.
  ASSERT_FALSE(err) << lines(err);
  EXPECT_NE(logText(capture).find("NULL pointer usage detected!"), std::string::npos) << logText(capture);
  CTestVizListener listener;
  exchange->registerVizListener(&listener, "meter", -1, -1, -1);
  tick(3);
  // Neither the registration nor the ticks send anything, and the client never gets this exchange
  // as its processor.
  EXPECT_TRUE(side.connector->sent.empty());
  EXPECT_EQ(side.client->getVizProcessor(), nullptr);
}

// --- end to end ---

TEST_F(CVizExchangeTest, RecordsTravelFromTheProducerToTheListenerAtTheirTimes) {
  AudioSide& side = addAudioSide(true);
  // Creating the exchange makes it the client's visualisation processor.
  EXPECT_EQ(side.client->getVizProcessor(), side.exchange);
  CTestVizListener listener;
  side.exchange->registerVizListener(&listener, "meter", -1, -1, -1);
  // The subscription takes effect on the audio side only once process runs, so the enable value is
  // not yet 1 here.
  EXPECT_NE(instance.value("meter-enable"), 1.0);
  instance.process(0.5);
  EXPECT_EQ(instance.value("meter-enable"), 1.0);
  CAudioViz* viz = instance.viz->getViz("meter");
  // Records stamped 0.25 and 0.75 around the audio side's time of 0.5.
  instance.viz->submitVizData(viz, meter(1, 0.25));
  instance.viz->submitVizData(viz, meter(2, 0.75));
  // The tick's poll brings both records, but only record 1 (0.25) is due; record 2 is held.
  tick();
  EXPECT_EQ(listener.take(), (std::vector<std::string>{"data meter 1"}));
  instance.process(0.5);
  // After a second process(0.5), the time reaches 0.75 and the next tick releases record 2.
  tick();
  EXPECT_EQ(listener.take(), (std::vector<std::string>{"data meter 2"}));
  // Idle count 18: cleared on the 19th tick after the record, and only once.
  tick(18);
  EXPECT_TRUE(listener.take().empty());
  tick();
  EXPECT_EQ(listener.take(), (std::vector<std::string>{"clear"}));
  // After the clear, further idle ticks send nothing more.
  tick(20);
  EXPECT_TRUE(listener.take().empty());
  side.exchange->unregisterVizListener(&listener, "meter");
  // Unregistering ends the subscription at the audio side, and after process the enable value
  // falls back to 0.
  instance.process();
  EXPECT_EQ(instance.value("meter-enable"), 0.0);
}

TEST_F(CVizExchangeTest, ProcessingStartAndStopFollowTheAlwaysActiveSetting) {
  AudioSide& side = addAudioSide(true);
  CTestVizListener listener;
  side.exchange->registerVizListener(&listener, "meter", -1, -1, -1);
  // Two passes. In the first, startViz alone keeps the exchange active with no trace, and
  // clearClient then sends "clear" while it stays active. In the second, startViz with clearClient
  // gives "clear" while active, and stopViz then makes it inactive without a clear.
  for (const bool alwaysActive : {true, false}) {
    // Processing starts.
    audioBase->startViz(-1);
    if (!alwaysActive) audioBase->clearClient();
    EXPECT_TRUE(side.exchange->isVizActive()) << alwaysActive;
    EXPECT_EQ(listener.take(), alwaysActive ? std::vector<std::string>{} : std::vector<std::string>{"clear"});
    // Processing stops.
    if (alwaysActive)
      audioBase->clearClient();
    else
      audioBase->stopViz(-1);
    EXPECT_EQ(side.exchange->isVizActive(), alwaysActive);
    EXPECT_EQ(listener.take(), alwaysActive ? std::vector<std::string>{"clear"} : std::vector<std::string>{});
    // Processing is started again so each pass begins from an active state.
    audioBase->startViz(-1);
  }
}

}  // namespace
}  // namespace qen::test
