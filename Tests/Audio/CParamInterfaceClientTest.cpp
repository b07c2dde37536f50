// The interface-side client: the ids it makes, its subscriptions and their release, the
// messages it hands to its listeners, and the requests it refuses before it is connected.
#include "ParamInterfaceTestSupport.h"

namespace qen::test {
namespace {

// Builds on ConnectedInterfaceFixture, whose root, client, side, base and connectors the tests use
// directly. It adds one helper that makes a client with no working connector.
class CParamInterfaceClientTest : public ConnectedInterfaceFixture {
 protected:
  /// A client under the root whose connector attribute is connectorName (not connected).
  CTestClient* unconnectedClient(const char* connectorName, std::vector<std::string>* error) {
    // An empty connectorName leaves the attribute unset. The first case of
    // AClientThatFoundNoConnectorRefusesEveryRequest expects that to be reported as an empty
    // object name.
    CEventParams attrs;
    if (*connectorName) attrs[CString("client-connector")] = connectorName;
    CTestClient* made = nullptr;
    *error = errorLines(root->createChild(made, "test:client", "lonely", false, &attrs));
    // The child is handed back even when createChild reported errors. The refusal tests depend on
    // a client existing after its connector look-up failed.
    return made;
  }
};

// Param subscriptions, registry subscriptions and undo data each keep their own counter. After two
// params, two registries and two undo entries, the third param still gets 3. The second side's
// first ids are 65537 and the third side's are 131073. Those are 1 plus 65536 and plus 131072, so
// each added side's ids sit in their own block of 65536.
TEST_F(CParamInterfaceClientTest, EachKindOfIdCountsOnItsOwnAboveTheClientId) {
  CRecordingParamListener a, b, c;
  CRecordingRegistryListener r;
  EXPECT_EQ(client->listenParam("plugin.a", &a), 1);
  EXPECT_EQ(client->listenParam("plugin.b", &b), 2);
  int first = 0, second = 0;
  client->listenRegistry("param-registry", &r, first);
  client->listenRegistry("param-registry", &r, second);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 2);
  EXPECT_EQ(client->createUndoData("x", false, -1), 1);
  EXPECT_EQ(client->createUndoData("y", false, -1), 2);
  EXPECT_EQ(client->listenParam("plugin.c", &c), 3);
  Side& other = addSide();
  int otherRegistry = 0;
  other.client->listenRegistry("param-registry", &r, otherRegistry);
  EXPECT_EQ(other.client->listenParam("plugin.a", &a), 65537);
  EXPECT_EQ(otherRegistry, 65537);
  EXPECT_EQ(other.client->createUndoData("z", false, -1), 65537);
  Side& third = addSide();
  EXPECT_EQ(third.client->listenParam("plugin.a", &a), 131073);
}

// Id 1 is taken, and the loop's 0xFFFE (65534) listen/unlisten pairs use ids 2 through 65535,
// which exhausts the counter. The next id must wrap within the low block rather than reach 65536,
// which is the next side's first id.
TEST_F(CParamInterfaceClientTest, IdsStayInTheClientsRangeAfterTheCounterWraps) {
  defineFloat("plugin.p", "1");
  CRecordingParamListener kept;
  const int keptId = client->listenParam("plugin.p", &kept);
  ASSERT_EQ(keptId, 1);
  // A long session: subscriptions come and go until the counter has used ids 2 to 65535.
  for (int k = 0; k < 0xFFFE; ++k) {
    // Each passing listener is destroyed at the end of its iteration, so its subscription is ended
    // in the same statement that makes it.
    CRecordingParamListener passing;
    client->unlistenParam(client->listenParam("plugin.p", &passing));
  }
  CRecordingParamListener late;
  const int lateId = client->listenParam("plugin.p", &late);
  EXPECT_EQ(lateId, 2) << "1 is still subscribed, so the wrapped counter skips it";
  EXPECT_FALSE(late.lines().empty()) << "the audio side answered this client, not the next one";
  int registryId = 0;
  CRecordingRegistryListener registry;
  // Registry ids are held to the same rule after the param counter wrapped. The check is only that
  // the id stays below the next block.
  client->listenRegistry("param-registry", &registry, registryId);
  EXPECT_LT(registryId, 65536);
}

// A second unlisten of an ended id, a param id never handed out (999) and a registry id never
// handed out (5) each send no message.
TEST_F(CParamInterfaceClientTest, EndingASubscriptionThatDoesNotExistSendsNothing) {
  CRecordingParamListener listener;
  const int id = client->listenParam("plugin.a", &listener);
  client->unlistenParam(id);
  // Cleared after the one real unlisten, so only the repeated and unknown calls are measured.
  side->connector->clearTaps();
  client->unlistenParam(id);
  client->unlistenParam(999);
  client->unlistenRegistry(5);
  EXPECT_TRUE(side->connector->sent.empty());
}

TEST_F(CParamInterfaceClientTest, MessagesForIdsNoLongerSubscribedAreIgnored) {
  CAudioParam* p = defineFloat("plugin.p", "1");
  CRecordingParamListener listener;
  const int id = client->listenParam("plugin.p", &listener);
  const std::size_t heard = listener.lines().size();
  client->unlistenParam(id);
  CConsoleCapture capture;
  // The arguments are group, first index, values and truncating flag, the same order floatChange
  // writes in the messages test.
  Change change(0, 0, {5}, true);
  sendToClient(0, ByteBuilder().str("update-param").i32(id).raw(stored(change.record)).bytes);
  sendToClient(0, ByteBuilder().str("update-param-info").i32(id).i32(0).i32(0).bytes);
  // Registry id 3 was never subscribed, so the two registry messages cover an id that never
  // existed as well as one that ended.
  sendToClient(0, ByteBuilder().str("update-registry").i32(3).i32(0).str("x").i32(0).i32(0).bytes);
  sendToClient(0, ByteBuilder().str("registry-data").i32(3).i32(1).i32(1).bytes);
  // A genuine change on the audio side after the unlisten must not reach the listener either.
  apply(p, change);
  EXPECT_EQ(listener.lines().size(), heard);
  // The capture shows the dropped messages leave no console line.
  EXPECT_EQ(capture.getLineCount(), 0) << logText(capture);
}

// A value the interface only shows (a host's word on a control the instance takes elsewhere)
// reaches every subscriber of that parameter, as the audio side's changes do, and nobody else;
// nothing is sent, and the parameter keeps its value.
TEST_F(CParamInterfaceClientTest, AShownChangeReachesTheParametersSubscribersAndSendsNothing) {
  CAudioParam* p = defineFloat("plugin.p", "1");
  defineFloat("plugin.q", "1");
  CRecordingParamListener knob, readout, other;
  client->listenParam("plugin.p", &knob);
  client->listenParam("plugin.p", &readout);
  client->listenParam("plugin.q", &other);
  const std::vector<std::string> heardByOther = other.lines();
  side->connector->clearTaps();
  // The change is shown only, not sent, so it must reach both subscribers of plugin.p while
  // plugin.q's subscriber and the connector stay untouched.
  Change change(0, 0, {5}, false);
  client->showParamChange("plugin.p", change);
  // The line reads group 0, first index 0, one value, 5.00. It is the same form an audio-side
  // change produces.
  EXPECT_EQ(knob.lines().back(), "change 0 0 1 5.00");
  EXPECT_EQ(readout.lines().back(), "change 0 0 1 5.00");
  EXPECT_EQ(other.lines(), heardByOther);
  EXPECT_TRUE(side->connector->sent.empty());
  // A sync object reads the audio-side storage directly, confirming the stored value is still the
  // defined 1.
  CAudioParamSync sync(p, nullptr);
  EXPECT_EQ(valuesOf(sync.getStorage(), 0), Values{1});
}

// The listener subscribed before the parameter existed, so it first heard "info none". The info
// message then carries flag 1 with the stored description and flag 1 with a change. The listener
// hears the description before the change.
TEST_F(CParamInterfaceClientTest, AChangeInAnInfoMessageFollowsTheDescription) {
  CRecordingParamListener listener;
  const int id = client->listenParam("plugin.later", &listener);
  CAudioParamInfo& info = floatInfo("plugin.later", "3");
  // Group 9999 carries the defaults, as the delivered info for a defined parameter shows in the
  // messages test.
  Change defaults(9999, 0, {3}, true);
  sendToClient(0, ByteBuilder()
                      .str("update-param-info")
                      .i32(id)
                      .i32(1)
                      .raw(stored(info))
                      .i32(1)
                      .raw(stored(defaults.record))
                      .bytes);
  EXPECT_EQ(listener.lines(), (std::vector<std::string>{"info none", "info plugin.later", "change 9999 0 1 3.00"}));
}

// Both requests are answered synchronously through the in-process connectors. The last line can
// therefore be checked right after each call, with the tags 41 and 42 returned unchanged.
TEST_F(CParamInterfaceClientTest, ABankAnswerReachesTheListenerWithItsTag) {
  CRecordingRegistryListener listener;
  int id = 0;
  client->listenRegistry("param-registry", &listener, id);
  client->requestBank(id, 41, false);
  EXPECT_EQ(listener.lines.back(), "bank 41 Session Bank 7");
  client->requestPreset(id, 42, true, 1, -1);
  EXPECT_EQ(listener.lines.back(), "preset 42 50d3:Beep - 1 s 220 Hz @ 30 s");
}

// Subscription 2 was already ended, so release sends unlisten for 1 and 3 in id order and then the
// registry, three messages in all.
TEST_F(CParamInterfaceClientTest, ReleasingEndsEverySubscriptionInIdOrderAndDetachesFromTheConnector) {
  CRecordingParamListener a, b, c;
  CRecordingRegistryListener r;
  client->listenParam("plugin.a", &a);
  const int middle = client->listenParam("plugin.b", &b);
  client->listenParam("plugin.c", &c);
  client->unlistenParam(middle);
  int registry = 0;
  client->listenRegistry("param-registry", &r, registry);
  side->connector->clearTaps();
  client->releaseListeners();
  ASSERT_EQ(side->connector->sent.size(), 3u);
  EXPECT_EQ(side->connector->sent[0], ByteBuilder().str("unlisten-param").i32(1).bytes);
  EXPECT_EQ(side->connector->sent[1], ByteBuilder().str("unlisten-param").i32(3).bytes);
  EXPECT_EQ(side->connector->sent[2], ByteBuilder().str("unlisten-registry").i32(registry).bytes);
  // The audio side holds no listener for this client any more, for params or registries.
  EXPECT_EQ(base->getParamListeners().count, 0);
  EXPECT_EQ(base->getRegistryListeners().count, 0);
  // The client's own records, ids 1 and 3, are not erased by the release.
  EXPECT_EQ(client->getParamListeners().count, 2) << "the records stay";
  CConsoleCapture capture;
  const History before = client->history();
  // Once detached, the connector has no client for the incoming history. It logs "No client object
  // defined." instead of updating history.
  sendToClient(0, ByteBuilder().str("update-undo-history").i32(9).i32(0).bytes);
  EXPECT_EQ(client->history(), before) << "the connector discards what arrives";
  EXPECT_NE(logText(capture).find("No client object defined."), std::string::npos) << logText(capture);
}

TEST_F(CParamInterfaceClientTest, ActivatingAPresetTellsWhetherTheAudioSideRanIt) {
  CRecordingRegistryListener listener;
  int id = 0;
  client->listenRegistry("param-registry", &listener, id);
  CAudioPreset preset = modulePreset("50d3:Mine", {{"period", 12}});
  // activatePreset reports whether the audio side ran it. id + 1 is no subscribed registry, and
  // with no base object nothing can handle the message.
  EXPECT_TRUE(client->activatePreset(id, preset, -1));
  EXPECT_FALSE(client->activatePreset(id + 1, preset, -1)) << "a handler that failed";
  baseConnector->setBaseObject(nullptr);
  EXPECT_FALSE(client->activatePreset(id, preset, -1)) << "no base object";
}

// Each case names the client-connector differently: empty, an object that does not exist, and an
// existing object of the wrong type. Each case must produce its own creation error and a client
// that refuses everything.
TEST_F(CParamInterfaceClientTest, AClientThatFoundNoConnectorRefusesEveryRequest) {
  struct Case {
    const char* connector;
    const char* message;
  } cases[] = {
      {"", "Object name attribute 'client-connector' cannot be empty."},
      {"^nothing", "Name attribute 'client-connector' refers to a non-existent object '^nothing' ('nothing')"},
      {"^param-collector",
       "Name attribute 'client-connector' refers to object '^param-collector' ('param-collector') of incompatible "
       "type."},
  };
  for (const Case& c : cases) {
    std::vector<std::string> error;
    CTestClient* lonely = unconnectedClient(c.connector, &error);
    ASSERT_GE(error.size(), 3u);
    EXPECT_EQ(error[0], c.message);
    EXPECT_EQ(error[2].rfind("Sources/Other/CParamInterfaceClient( ", 0), 0u) << error[2];
    ASSERT_NE(lonely, nullptr);
    EXPECT_EQ(lonely->getConnector(), nullptr);
    CRecordingParamListener listener;
    CRecordingRegistryListener registryListener;
    EXPECT_EQ(lonely->listenParam("plugin.modMain.modKadrinModule.period", &listener), -1);
    int id = 0;
    lonely->listenRegistry("param-registry", &registryListener, id);
    EXPECT_EQ(id, -1);
    EXPECT_EQ(lonely->createUndoData("x", false, -1), -1);
    CAudioPreset preset = modulePreset("50d3:Mine", {{"period", 12}});
    EXPECT_FALSE(lonely->activatePreset(1, preset, -1));
    // The calls that return nothing are checked by their effects. No lines reach the listeners, no
    // records exist on either side, and period keeps its default.
    lonely->changeParam(1, Change(0, 0, {1}, true), -1);
    lonely->requestUndoHistory();
    lonely->releaseListeners();
    EXPECT_TRUE(listener.lines().empty());
    EXPECT_TRUE(registryListener.lines.empty());
    EXPECT_EQ(lonely->getParamListeners().count, 0);
    EXPECT_EQ(base->getParamListeners().count, 0);
    EXPECT_EQ(base->getOpenRecords().count, 0);
    EXPECT_EQ(value("period"), Defaults.at("period"));
    // Each lonely child is released inside its iteration, before the next case builds another
    // under the same name.
    lonely->release();
  }
  // A client that was never initialised refuses the same way.
  CTestClient fresh;
  CRecordingParamListener listener;
  EXPECT_EQ(fresh.listenParam("plugin.modMain.modKadrinModule.period", &listener), -1);
  EXPECT_EQ(fresh.createUndoData("x", false, -1), -1);
  EXPECT_TRUE(listener.lines().empty());
}

}  // namespace
}  // namespace qen::test
