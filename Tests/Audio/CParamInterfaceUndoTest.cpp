// Undo records that clients open, fill, submit and remove, and the undo history the audio side
// reports to every client.
#include "ParamInterfaceTestSupport.h"

namespace qen::test {
namespace {

// Each test starts with "plugin.p" (two groups of four elements), two sides, and the first side's
// client listening to the parameter under id.
class CParamInterfaceUndoTest : public ParamInterfaceFixture {
 protected:
  void SetUp() override {
    ParamInterfaceFixture::SetUp();
    p = defineFloat("plugin.p", "0,0,0,0;0,0,0,0");
    side = &addSide();
    other = &addSide();
    client = side->client;
    id = client->listenParam("plugin.p", &listener);
  }
  /// One undoable edit of element 0 of group 0 to value, as its own record named name.
  void undoable(const char* name, double value, bool combinable = false, int combineId = -1) {
    // The change needs the open record's id, so it comes after create and before submit, which
    // closes the record.
    const int undoId = client->createUndoData(name, combinable, combineId);
    client->changeParam(id, Change(0, 0, {value}, false), undoId);
    client->submitUndoData(undoId, "");
  }
  /// Counts the "update-undo-history" messages a side received.
  static int historyMessages(Side& at) {
    int count = 0;
    // A bool adds 0 or 1, so each delivered event named update-undo-history counts exactly once.
    for (const std::string& name : at.connector->deliveredEvents()) count += name == "update-undo-history";
    return count;
  }

  CAudioParam* p = nullptr;
  Side* side = nullptr;
  Side* other = nullptr;
  CTestClient* client = nullptr;
  CRecordingParamListener listener;
  int id = 0;
};

// Init's request gives each client the start entry alone at position 0, together with one history
// event.
TEST_F(CParamInterfaceUndoTest, AnEmptyHistoryIsItsStartAlone) {
  EXPECT_EQ(client->history(), History({"Undo history start"}, 0));
  EXPECT_EQ(client->historyEvents, 1) << "the answer to init's request";
  EXPECT_EQ(other->client->history(), History({"Undo history start"}, 0));
}

// Two changes of element 3 of group 1 under one record begin a single gesture. Submit ends that
// gesture and sends one history message to each client.
TEST_F(CParamInterfaceUndoTest, ASubmittedRecordEndsItsGesturesAndReachesEveryClientUnderItsFirstName) {
  side->connector->clearTaps();
  other->connector->clearTaps();
  const int undoId = client->createUndoData("Knob", false, -1);
  client->changeParam(id, Change(1, 3, {1}, false), undoId);
  client->changeParam(id, Change(1, 3, {2}, false), undoId);
  EXPECT_EQ(base->edits, std::vector<std::string>{"begin plugin.p 1 3"});
  client->submitUndoData(undoId, "");
  EXPECT_EQ(base->edits, (std::vector<std::string>{"begin plugin.p 1 3", "end plugin.p 1 3"}));
  EXPECT_EQ(client->history(), History({"Undo history start", "Knob"}, 1));
  EXPECT_EQ(other->client->history(), History({"Undo history start", "Knob"}, 1));
  EXPECT_EQ(historyMessages(*side), 1);
  EXPECT_EQ(historyMessages(*other), 1);
  EXPECT_EQ(base->getOpenRecords().count, 0);
}

TEST_F(CParamInterfaceUndoTest, AFinalNameRenamesTheRecord) {
  const int undoId = client->createUndoData("Provisional", false, -1);
  client->changeParam(id, Change(0, 0, {1}, false), undoId);
  client->submitUndoData(undoId, "Final");
  EXPECT_EQ(client->history(), History({"Undo history start", "Final"}, 1));
}

// A submit with the same combine id 5 as the previous record merges into it, so no message goes
// out; combine id 6 starts a new entry. Moving to position 1 undoes that entry, leaving the merged
// drag's value 2.
TEST_F(CParamInterfaceUndoTest, TheStepsOfOneDragBecomeOneEntryAndTheSecondSubmitReportsNothing) {
  undoable("Drag", 1, true, 5);
  other->connector->clearTaps();
  undoable("Drag", 2, true, 5);
  EXPECT_EQ(historyMessages(*other), 0);
  EXPECT_EQ(client->history(), History({"Undo history start", "Drag"}, 1));
  undoable("Drag", 3, true, 6);
  EXPECT_EQ(client->history(), History({"Undo history start", "Drag", "Drag"}, 2)) << "another combine id";
  client->setUndoHistoryPos(1);
  EXPECT_EQ(current(p, 0), (Values{2, 0, 0, 0}));
}

// Submitting a record that holds no changes adds no entry and sends no message.
TEST_F(CParamInterfaceUndoTest, ARecordWithoutChangesAddsNothing) {
  other->connector->clearTaps();
  const int undoId = client->createUndoData("Nothing", false, -1);
  client->submitUndoData(undoId, "");
  EXPECT_EQ(historyMessages(*other), 0);
  EXPECT_EQ(client->history(), History({"Undo history start"}, 0));
}

// Changing elements 1 and 2 begins one gesture per element. Removing the record ends both but
// keeps the values 7 and 8 without adding a history entry. Removing the record again, or
// submitting its closed id, changes nothing.
TEST_F(CParamInterfaceUndoTest, ARemovedRecordEndsItsGesturesAndKeepsItsChangesOutOfTheHistory) {
  other->connector->clearTaps();
  const int undoId = client->createUndoData("Dropped", false, -1);
  client->changeParam(id, Change(0, 1, {7, 8}, false), undoId);
  client->removeUndoData(undoId);
  EXPECT_EQ(base->edits, (std::vector<std::string>{"begin plugin.p 0 1", "begin plugin.p 0 2", "end plugin.p 0 1",
                                                   "end plugin.p 0 2"}));
  EXPECT_EQ(current(p, 0), (Values{0, 7, 8, 0}));
  EXPECT_EQ(client->history(), History({"Undo history start"}, 0));
  EXPECT_EQ(historyMessages(*other), 0);
  client->removeUndoData(undoId);
  client->submitUndoData(undoId, "late");
  EXPECT_EQ(base->edits.size(), 4u) << "a closed id is ignored";
}

// Sent straight to the base, a second create-undo-data with id 77 replaces the open record instead
// of adding another.
TEST_F(CParamInterfaceUndoTest, ARecordOpenedAgainUnderItsIdIsReplaced) {
  const Bytes create = ByteBuilder().str("create-undo-data").i32(77).str("First").i32(0).i32(-1).bytes;
  EXPECT_FALSE(isError(runOnBase(create)));
  EXPECT_FALSE(isError(runOnBase(ByteBuilder().str("create-undo-data").i32(77).str("Second").i32(0).i32(-1).bytes)));
  ASSERT_EQ(base->getOpenRecords().count, 1);
  EXPECT_EQ(narrow(base->getOpenRecords().find(77).value()->name), "Second");
}

// Position 0 undoes both records, so the listener sees all four elements reset and the other
// client gets one message. The current position, -1 and 3 (past the two records) send nothing, and
// position 2 redoes both.
TEST_F(CParamInterfaceUndoTest, MovingInTheHistoryReplaysRecordsAndReportsOnlyRealMoves) {
  undoable("One", 1);
  undoable("Two", 2);
  other->connector->clearTaps();
  client->setUndoHistoryPos(0);
  EXPECT_EQ(current(p, 0), (Values{0, 0, 0, 0}));
  EXPECT_EQ(listener.lines().back(), "change 0 0 4 0.00 0.00 0.00 0.00");
  EXPECT_EQ(other->client->history(), History({"Undo history start", "One", "Two"}, 0));
  EXPECT_EQ(historyMessages(*other), 1);
  for (int position : {0, -1, 3}) client->setUndoHistoryPos(position);
  EXPECT_EQ(historyMessages(*other), 1) << "the current position, -1 and one past the end report nothing";
  client->setUndoHistoryPos(2);
  EXPECT_EQ(current(p, 0), (Values{2, 0, 0, 0}));
  EXPECT_EQ(historyMessages(*other), 2);
}

// The first base's listeners are released and a base with a maximum of 32 is attached before
// listening. After 33 records the oldest, "1", is dropped, leaving the start entry plus "2" to
// "33" at position 32.
TEST_F(CParamInterfaceUndoTest, TheHistoryKeepsTheNewestRecordsUpToItsMaximum) {
  // A second interface object with room for 32 records, reached through its own connector.
  base->releaseListeners();
  CTestInterfaceBase* big = makeBase("interface-base-32", "32");
  big->attach();
  CRecordingParamListener bigListener;
  const int bigId = client->listenParam("plugin.p", &bigListener);
  for (int k = 1; k <= 33; ++k) {
    const int undoId = client->createUndoData(CString::itos(k), false, -1);
    client->changeParam(bigId, Change(0, 0, {double(k)}, false), undoId);
    client->submitUndoData(undoId, "");
  }
  const History history = client->history();
  ASSERT_EQ(history.first.size(), 33u);
  EXPECT_EQ(history.first[0], "Undo history start");
  EXPECT_EQ(history.first[1], "2") << "the oldest was dropped";
  EXPECT_EQ(history.first[32], "33");
  EXPECT_EQ(history.second, 32);
}

// A history request is answered only to the client that asked.
TEST_F(CParamInterfaceUndoTest, TheHistoryIsAskedForByOneClientAndAnsweredToItAlone) {
  undoable("One", 1);
  side->connector->clearTaps();
  other->connector->clearTaps();
  other->client->requestUndoHistory();
  EXPECT_EQ(historyMessages(*other), 1);
  EXPECT_EQ(historyMessages(*side), 0);
}

// A count of 0 still replaces the names with none, takes position 4 and raises one event.
TEST_F(CParamInterfaceUndoTest, AHistoryMessageWithNoNamesStillRaisesTheEvent) {
  const int events = client->historyEvents;
  sendToClient(0, ByteBuilder().str("update-undo-history").i32(4).i32(0).bytes);
  EXPECT_EQ(client->history(), History({}, 4));
  EXPECT_EQ(client->historyEvents, events + 1);
}

// The count says 3 but only two names follow. The names read so far and the position are kept, no
// event is raised, and the client logs an error naming its source.
TEST_F(CParamInterfaceUndoTest, ACutHistoryMessageKeepsWhatWasReadAndRaisesNoEvent) {
  const int events = client->historyEvents;
  CConsoleCapture capture;
  sendToClient(0, ByteBuilder().str("update-undo-history").i32(2).i32(3).str("a").str("b").bytes);
  EXPECT_EQ(client->history(), History({"a", "b"}, 2));
  EXPECT_EQ(client->historyEvents, events);
  EXPECT_NE(logText(capture).find("Sources/Other/CParamInterfaceClient( "), std::string::npos) << logText(capture);
}

}  // namespace
}  // namespace qen::test
