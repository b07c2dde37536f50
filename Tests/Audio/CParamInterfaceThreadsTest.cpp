// The parameter interface with two threads: automation changes parameters and distributes
// their events on one thread while the interface thread subscribes, edits, submits and moves
// through the undo history; messages from the other thread wait for the main loop.
#include <atomic>
#include <thread>

#include "ParamInterfaceTestSupport.h"

namespace qen::test {
namespace {

using CParamInterfaceThreads = ParamInterfaceFixture;

TEST_F(CParamInterfaceThreads, AutomationOnAnotherThreadWhileTheInterfaceSubscribesEditsAndSubmits) {
  CAudioParam* automated = defineFloat("plugin.automated", "0");
  defineFloat("plugin.edited", "0");
  Side& side = addSide();
  CTestClient* client = side.client;
  // The automation thread makes a fixed number of changes, yielding between them as a thread
  // that runs once per block would, so the interface thread's loop keeps up with them.
  constexpr int AutomationChanges = 5000;
  std::atomic<bool> done{false};
  std::thread automation([&] {
    int host = 0;
    CPtrKeeper<CAudioEventList*> list;
    for (int k = 0; k < AutomationChanges; ++k) {
      Change change(0, 0, {double(k % 100)}, true);
      change.record.source = &host;
      automated->setElements(change, nullptr, CAudioParamDist());
      list.reset();
      collector->takePendingList(list);
      collector->distributeEvents(list);
      std::this_thread::yield();
    }
    done = true;
  });
  for (int round = 0; round < 200 || !done.load(); ++round) {
    CRecordingParamListener automatedListener, editedListener;
    const int automatedId = client->listenParam("plugin.automated", &automatedListener);
    const int editedId = client->listenParam("plugin.edited", &editedListener);
    const int undoId = client->createUndoData("Edit", true, round % 3);
    client->changeParam(editedId, Change(0, 0, {double(round % 50)}, true), undoId);
    client->changeParam(automatedId, Change(0, 0, {double(round % 50)}, true), undoId);
    client->submitUndoData(undoId, "");
    if (round % 7 == 0) client->setUndoHistoryPos(0);
    if (round % 7 == 1) client->setUndoHistoryPos(client->getUndoHistoryPos() + 1);
    loop.pump();
    client->unlistenParam(automatedId);
    client->unlistenParam(editedId);
  }
  automation.join();
  loop.pump();

  CRecordingParamListener last;
  client->listenParam("plugin.automated", &last);
  ASSERT_FALSE(last.lines().empty());
  EXPECT_EQ(last.lines().back(), "change 0 0 1 " + CRecorder::text(CString::ftos(current(automated, 0)[0], 2)));
  const History history = client->history();
  EXPECT_EQ(history.first.front(), "Undo history start");
  EXPECT_LE(history.first.size(), 11u) << "at most undo-count-max records";
  EXPECT_EQ(base->getOpenRecords().count, 0);
  EXPECT_EQ(base->getParamListeners().count, 1);
  EXPECT_EQ(base->edits.size() % 2, 0u) << "every gesture begun was ended";
}

}  // namespace
}  // namespace qen::test
