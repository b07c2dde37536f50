// The in-process transport: connecting, client ids, running client messages on the audio
// side, broadcasting, queueing and delivering messages on the interface side.
#include "ParamInterfaceTestSupport.h"

namespace qen::test {
namespace {

using CParamInterfaceTransport = ParamInterfaceFixture;

/// A message holding only an event name.
Bytes message(const char* name) { return ByteBuilder().str(name).bytes; }

/// "update-undo-history" with a position and the names.
Bytes historyMessage(int position, const std::vector<std::string>& names) {
  // Writes the event name, the position, the count of names and then each name, in that order; the
  // count is taken from names, so the message always carries as many names as it announces.
  ByteBuilder builder;
  builder.str("update-undo-history").i32(position).i32(int(names.size()));
  for (const std::string& name : names) builder.str(name);
  return builder.bytes;
}

// Ids follow connection order: a and b get 0 and 1. After b is released, the next side gets 2
// rather than the freed 1, while the client count drops to 1 and rises back to 2.
TEST_F(CParamInterfaceTransport, ClientIdsFollowTheConnectionOrderAndAreNeverReused) {
  Side& a = addSide();
  Side& b = addSide();
  EXPECT_EQ(a.connector->getClientId(), 0);
  EXPECT_EQ(a.client->getClientId(), 0);
  EXPECT_EQ(b.client->getClientId(), 1);
  EXPECT_EQ(a.connector->getBaseConnector(), baseConnector);
  b.ui->release();
  EXPECT_EQ(baseConnector->getClientCount(), 1);
  Side& c = addSide();
  EXPECT_EQ(c.client->getClientId(), 2);
  EXPECT_EQ(baseConnector->getClientCount(), 2);
}

// With the base object cleared before any side connects, both init's history request and a direct
// create-undo-data fail. The error's second line names the source and the base connector, and no
// record is opened, although the client still hands out id 1 on its own side.
TEST_F(CParamInterfaceTransport, AClientMessageBeforeTheBaseObjectRegisteredFailsAndChangesNothing) {
  baseConnector->setBaseObject(nullptr);
  Side& side = addSide();
  EXPECT_EQ(side.client->history(), History({}, 0)) << "the history request of init found no base object";
  const std::vector<std::string> error =
      errorLines(runOnBase(ByteBuilder().str("create-undo-data").i32(1).str("x").i32(0).i32(-1).bytes));
  ASSERT_EQ(error.size(), 2u);
  EXPECT_EQ(error[0], "No base object defined.");
  EXPECT_EQ(error[1].rfind("Sources/Other/CParamInterface( ", 0), 0u) << error[1];
  EXPECT_NE(error[1].find(" // interface-base-connector"), std::string::npos) << error[1];
  EXPECT_EQ(base->getOpenRecords().count, 0);
  EXPECT_EQ(side.client->createUndoData("x", false, -1), 1) << "the client still makes the id";
  EXPECT_EQ(base->getOpenRecords().count, 0);
  // Even with the base attached again, activating a preset under registry id 1 fails, because that
  // id is unknown on the audio side.
  base->attach();
  CAudioPreset preset;
  EXPECT_FALSE(side.client->activatePreset(1, preset, -1)) << "an unknown registry id fails on the audio side";
}

// An unknown event name gives an error whose first line quotes the name and whose last line starts
// with the source. A message that cannot be read must not report success, and an empty buffer is
// refused by the connector.
TEST_F(CParamInterfaceTransport, AnUnknownOrUnreadableNameFailsOnTheAudioSide) {
  const std::vector<std::string> unknown = errorLines(runOnBase(message("no-such-message")));
  ASSERT_GE(unknown.size(), 2u);
  EXPECT_EQ(unknown[0], "Unknown event 'no-such-message'.");
  EXPECT_EQ(unknown.back().rfind("Sources/Other/CParamInterface( ", 0), 0u);
  EXPECT_NE(errorLines(runOnBase(Bytes{5, 0, 0, 0, 'a'})).front(), "<success>");
  Side& side = addSide();
  CByteBuffer empty;
  EXPECT_FALSE(side.connector->sendDataToBase(empty));
}

// Three connectors sit under plain trees so broadcasts stay queued. A broadcast copies the buffer
// for connectors 0 and 1 and hands the original storage to connector 2, the last one, which leaves
// the caller's buffer empty.
TEST_F(CParamInterfaceTransport, ABroadcastCopiesForEveryClientButTheLastWhichGetsTheBufferItself) {
  // Trees without an event bridge keep their messages queued, so the buffers can be looked at.
  std::vector<CTapClientConnector*> connectors;
  for (const char* name : {"a", "b", "c"}) {
    CObject* tree = make(root, "test:plain", name);
    CEventParams attrs;
    attrs[CString("base-connector")] = "interface-base-connector";
    CTapClientConnector* connector = nullptr;
    CErrorCode err = tree->createChild(connector, "test:client-connector", "connector", false, &attrs);
    ASSERT_FALSE(err) << lines(err);
    connectors.push_back(connector);
  }
  CByteBuffer buffer;
  ASSERT_TRUE(buffer.allocinit(100));
  for (int i = 0; i < 100; ++i) buffer[i] = static_cast<unsigned char>(i);
  const unsigned char* own = buffer.getData();
  // Client id -1 addresses every connected client.
  baseConnector->sendDataToClient(-1, buffer);
  EXPECT_EQ(buffer.getData(), nullptr) << "the buffer was handed on";
  ASSERT_EQ(connectors[2]->queuedData().size(), 1u);
  EXPECT_EQ(connectors[2]->queuedData()[0], own);
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(connectors[i]->queuedData().size(), 1u);
    EXPECT_NE(connectors[i]->queuedData()[0], own);
  }
  // Copies carry the same bytes; a second message joins each queue behind the first.
  sendToClient(1, message("second"));
  // Only client 1 received the second message, so its queue holds two entries while client 0's
  // still holds one.
  EXPECT_EQ(connectors[1]->getQueuedCount(), 2);
  EXPECT_EQ(connectors[0]->getQueuedCount(), 1);
}

// With no client connected, a broadcast leaves the buffer with the caller. After b is released, a
// message to its id 1 reaches nobody, so a records only the broadcast: one delivery and the
// history "all".
TEST_F(CParamInterfaceTransport, ABroadcastWithNoClientDoesNothingAndOneForAnUnknownIdIsDropped) {
  CByteBuffer buffer;
  ASSERT_TRUE(buffer.allocinit(8));
  baseConnector->sendDataToClient(-1, buffer);
  EXPECT_NE(buffer.getData(), nullptr) << "nobody took it";
  Side& a = addSide();
  Side& b = addSide();
  b.ui->release();
  // Forgets what a received while connecting, so only the deliveries below are counted.
  a.connector->clearTaps();
  sendToClient(1, historyMessage(0, {"gone"}));
  sendToClient(-1, historyMessage(0, {"all"}));
  EXPECT_EQ(a.client->history(), History({"all"}, 0));
  EXPECT_EQ(a.connector->delivered.size(), 1u);
}

// For a client on the listener's own thread, delivery runs inside sendToClient: the history is
// updated, one event is raised and nothing is left queued.
TEST_F(CParamInterfaceTransport, AMessageQueuedOnTheListenersThreadRunsInsideTheSend) {
  Side& side = addSide();
  const int before = side.client->historyEvents;
  sendToClient(0, historyMessage(3, {"start", "one"}));
  EXPECT_EQ(side.client->history(), History({"start", "one"}, 3));
  EXPECT_EQ(side.client->historyEvents, before + 1);
  EXPECT_EQ(side.connector->getQueuedCount(), 0);
}

// addSide(true) puts the client on another thread. Init's answer and the next message stay queued
// (counts 1, then 2), and no history event is raised until loop.pump runs.
TEST_F(CParamInterfaceTransport, AClientOnAnotherThreadGetsItsMessagesOnlyWhenTheLoopRuns) {
  Side& side = addSide(true);
  EXPECT_EQ(side.client->history(), History({}, 0)) << "the answer to init's request waits for the loop";
  EXPECT_EQ(side.connector->getQueuedCount(), 1);
  sendToClient(0, historyMessage(1, {"a", "b"}));
  EXPECT_EQ(side.connector->getQueuedCount(), 2);
  EXPECT_EQ(side.client->historyEvents, 0);
  loop.pump();
  // The first delivery ran both messages in order; the second delivery found nothing.
  EXPECT_EQ(side.connector->delivered.size(), 2u);
  EXPECT_EQ(side.client->history(), History({"a", "b"}, 1));
  EXPECT_EQ(side.connector->getQueuedCount(), 0);
  // The history events raised there are posted through the tree's bridge too.
  EXPECT_EQ(side.client->historyEvents, 0);
  // The second pump delivers the two history events posted during the first, one per history
  // message.
  loop.pump();
  EXPECT_EQ(side.client->historyEvents, 2);
}

// Three messages are queued. The first pump runs "first", fails on the unknown name and discards
// the rest of the batch, so the position stays 1 and the queue ends empty.
TEST_F(CParamInterfaceTransport, AMessageUnknownToTheClientEndsItsBatch) {
  Side& side = addSide(true);
  // Two pumps drain init's answer and the event it posted, so the counts below start from a
  // settled client.
  loop.pump();
  loop.pump();
  CConsoleCapture capture;
  sendToClient(0, historyMessage(1, {"first"}));
  sendToClient(0, message("no-such-message"));
  sendToClient(0, historyMessage(2, {"third"}));
  EXPECT_EQ(side.connector->getQueuedCount(), 3);
  const int events = side.client->historyEvents;
  loop.pump();
  EXPECT_EQ(side.client->history(), History({"first"}, 1)) << "the third message was discarded";
  // The second pump delivers the single event raised by "first".
  loop.pump();
  EXPECT_EQ(side.client->historyEvents, events + 1);
  EXPECT_EQ(side.connector->getQueuedCount(), 0);
  EXPECT_NE(logText(capture).find("Unknown event 'no-such-message'."), std::string::npos);
}

// A failure during an immediate delivery has no caller to return it to, so it is logged with its
// source line and the queue stays empty.
TEST_F(CParamInterfaceTransport, AFailureOfADeliveryRunAtOnceIsLogged) {
  Side& side = addSide();
  CConsoleCapture capture;
  sendToClient(0, message("no-such-message"));
  const std::string log = logText(capture);
  EXPECT_NE(log.find("Unknown event 'no-such-message'."), std::string::npos) << log;
  EXPECT_NE(log.find("Sources/Other/CParamInterface( "), std::string::npos) << log;
  EXPECT_EQ(side.connector->getQueuedCount(), 0);
}

// With the client object cleared, onProcessBaseData discards the queued batch (init's answer) with
// a two-line error. A second call with nothing queued then succeeds.
TEST_F(CParamInterfaceTransport, WithoutAClientObjectTheBatchIsDiscardedWithAnError) {
  Side& side = addSide(true);
  {
    // The client object is replaced only while the connector's client sync is held.
    CSyncKeeper keeper(side.connector->getClientSync());
    side.connector->setClientObject(nullptr);
  }
  const std::vector<std::string> error = errorLines(side.connector->onProcessBaseData());
  ASSERT_GE(error.size(), 2u);
  EXPECT_EQ(error[0], "No client object defined.");
  EXPECT_EQ(error[1].rfind("Sources/Other/CParamInterface( ", 0), 0u);
  EXPECT_EQ(side.connector->getQueuedCount(), 0);
  EXPECT_EQ(errorLines(side.connector->onProcessBaseData()), std::vector<std::string>{"<success>"})
      << "nothing queued: success";
  loop.pump();
  EXPECT_EQ(side.client->history(), History({}, 0));
}

// The connector looks for the base connector under the root that the private root's
// BaseConnectorRootPtr attribute points to. A connector in the editor's tree therefore reaches the
// instance's base connector and gets client id 0.
TEST_F(CParamInterfaceTransport, TheBaseConnectorIsFoundFromTheRootThePrivateRootPointsTo) {
  // An editor's private root: its own tree, its own notify server, pointing at the instance's root.
  auto* editorRoot = new CObject;
  editorRoot->initRoot(new CNotifyServer);
  ASSERT_FALSE(editorRoot->setAttribute("BaseConnectorRootPtr", static_cast<void*>(root), true));
  CStdEventBridge* ui = make<CStdEventBridge>(editorRoot, "ui:ui-event-bridge", "ui");
  CEventParams attrs;
  attrs[CString("base-connector")] = "interface-base-connector";
  CTapClientConnector* connector = nullptr;
  CErrorCode err = ui->createChild(connector, "test:client-connector", "interface-client-connector", false, &attrs);
  EXPECT_FALSE(err) << lines(err);
  EXPECT_EQ(connector->getBaseConnector(), baseConnector);
  EXPECT_EQ(connector->getClientId(), 0);
  // Without the pointer the editor's own root is searched, which has no base connector.
  ASSERT_FALSE(editorRoot->setAttribute("BaseConnectorRootPtr", static_cast<void*>(nullptr), true));
  CTapClientConnector* lost = nullptr;
  err = ui->createChild(lost, "test:client-connector", "lost", false, &attrs);
  const std::vector<std::string> error = errorLines(std::move(err));
  EXPECT_EQ(error[0], "Unable to find object 'interface-base-connector' ('interface-base-connector')");
  // Releasing the editor's root takes its connector with it, leaving the base connector with no
  // client.
  editorRoot->release();
  EXPECT_EQ(baseConnector->getClientCount(), 0);
}

// Each case sets its name as the base-connector attribute, leaving the attribute out when the name
// is empty. An object of another class, a missing name and no name all fail, and the error's third
// line starts with the source.
TEST_F(CParamInterfaceTransport, ABaseConnectorNameOfAnotherClassOrOfNothingLeavesTheConnectorUnconnected) {
  struct Case {
    const char* name;
    const char* message;
  } cases[] = {
      {"param-collector", "Incompatible type of object 'param-collector' ('param-collector')"},
      {"nothing-here", "Unable to find object 'nothing-here' ('nothing-here')"},
      {"", "Unable to find object '' ('')"},
  };
  for (const Case& c : cases) {
    CEventParams attrs;
    if (*c.name) attrs[CString("base-connector")] = c.name;
    CTapClientConnector* connector = nullptr;
    const std::vector<std::string> error =
        errorLines(root->createChild(connector, "test:client-connector", "connector", false, &attrs));
    ASSERT_GE(error.size(), 3u) << c.name;
    EXPECT_EQ(error[0], c.message);
    EXPECT_EQ(error[2].rfind("Sources/Other/CParamInterfaceUni( ", 0), 0u) << error[2];
    // When creation still hands back a connector, it must be unconnected and refuse to send. It is
    // then released so the client count below stays 0.
    if (!connector) continue;
    EXPECT_EQ(connector->getBaseConnector(), nullptr);
    CByteBuffer buffer;
    EXPECT_FALSE(connector->sendDataToBase(buffer));
    connector->release();
  }
  EXPECT_EQ(baseConnector->getClientCount(), 0);
}

}  // namespace
}  // namespace qen::test
