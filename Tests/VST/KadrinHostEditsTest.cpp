// What the host hears of the changes made in Kadrin's own interface, opened headless over the
// module's project with a component handler that records every call: a drag is one edit gesture,
// every other change (a reset, A/B, undo and redo) a gesture of its own per parameter, the host's
// own edits are never echoed, and every call comes on the interface's thread.
#include <gtest/gtest.h>

#include <map>
#include <thread>
#include <vector>

#include "KadrinWindowsSupport.h"
#include "RecordingComponentHandler.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace qen::test {
namespace {

// The host ids of Kadrin's host-automation parameters.
constexpr ParamID PeriodId = 1, DurationId = 2, FreqId = 3, GainId = 4;
constexpr int HostParameterCount = 7;

class KadrinHostEdits : public KadrinWindowsFixture {
 protected:
  /// Opens the interface with the recording handler installed.
  bool openWithHandler() {
    if (!open()) return false;
    EXPECT_EQ(controller->setComponentHandler(&handler), kResultTrue);
    handler.take();
    return true;
  }
  /// The host's values of the host-automation parameters.
  std::vector<ParamValue> hostValues() const {
    std::vector<ParamValue> values;
    for (int id = 0; id < HostParameterCount; ++id) values.push_back(controller->getParamNormalized(ParamID(id)));
    return values;
  }
  /// The calls since the last take are one gesture of one performEdit for each host parameter
  /// that changed from before to now, with the new value, and nothing else.
  void expectOneGesturePerChange(const std::vector<ParamValue>& before, const char* what) {
    SCOPED_TRACE(what);
    const std::vector<CRecordingComponentHandler::CCall> calls = handler.take();
    std::map<ParamID, std::vector<int>> gestures;
    ASSERT_TRUE(CRecordingComponentHandler::gestures(calls, std::this_thread::get_id(), &gestures));
    // A change of the current program is shown in "Program", also inside a gesture.
    gestures.erase(ParamID(CAudioWrapperVST3::ProgramListId));
    const std::vector<ParamValue> after = hostValues();
    std::map<ParamID, std::vector<int>> expected;
    for (int id = 0; id < HostParameterCount; ++id)
      if (after[id] != before[id]) expected[ParamID(id)] = {1};
    ASSERT_FALSE(expected.empty()) << "nothing changed";
    EXPECT_EQ(gestures, expected) << CRecordingComponentHandler::describe(calls);
    for (const auto& call : calls)
      if (call.kind == CRecordingComponentHandler::Perform && call.id < HostParameterCount) {
        EXPECT_EQ(call.value, after[call.id]) << "parameter " << call.id;
      }
  }
  /// A double click with the left button at (x, y).
  void doubleClick(int x, int y) {
    pointerTime += 2000;
    for (int i = 0; i < 2; ++i) {
      pointerAt(x, y, 1, true);
      pointerAt(x, y, 1, false);
    }
    runLoop.pumpAll();
  }

  CRecordingComponentHandler handler;
};

TEST_F(KadrinHostEdits, AKnobDragIsOneGestureAndItsDoubleClickResetAGestureOfItsOwn) {
  ASSERT_TRUE(openWithHandler());
  const CPoint centre = centreOf("ui.main-window.knob-freq.knob-base");
  const int x = int(centre.x), y = int(centre.y);
  const std::vector<ParamValue> start = hostValues();
  dragUp(x, y);
  runLoop.pumpAll();
  std::vector<CRecordingComponentHandler::CCall> calls = handler.take();
  std::map<ParamID, std::vector<int>> gestures;
  ASSERT_TRUE(CRecordingComponentHandler::gestures(calls, std::this_thread::get_id(), &gestures));
  ASSERT_EQ(gestures.size(), 1u) << CRecordingComponentHandler::describe(calls);
  ASSERT_EQ(gestures[FreqId].size(), 1u) << "one gesture";
  EXPECT_GE(gestures[FreqId][0], 2) << "several edits in it";
  EXPECT_GT(controller->getParamNormalized(FreqId), start[FreqId]);

  const std::vector<ParamValue> dragged = hostValues();
  doubleClick(x, y);
  expectOneGesturePerChange(dragged, "double-click reset");
  EXPECT_EQ(controller->getParamNormalized(FreqId), start[FreqId]);
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

TEST_F(KadrinHostEdits, TheHostsOwnEditsAreNeverEchoed) {
  ASSERT_TRUE(openWithHandler());
  for (ParamID id : {PeriodId, DurationId, FreqId, GainId}) {
    ASSERT_EQ(controller->setParamNormalized(id, 0.3), kResultOk);
    runLoop.pumpAll();
    EXPECT_EQ(controller->getParamNormalized(id), 0.3);
  }
  EXPECT_EQ(CRecordingComponentHandler::describe(handler.take()), "");
}

TEST_F(KadrinHostEdits, AnABSwitchGivesAGesturePerChangedParameter) {
  ASSERT_TRUE(openWithHandler());
  ASSERT_EQ(controller->setParamNormalized(PeriodId, 0.25), kResultOk);
  ASSERT_EQ(controller->setParamNormalized(GainId, 0.5), kResultOk);
  runLoop.pumpAll();
  clickOn("ui.main-window.title-bar.ab-copy");
  ASSERT_EQ(controller->setParamNormalized(PeriodId, 0.75), kResultOk);
  ASSERT_EQ(controller->setParamNormalized(GainId, 0.9), kResultOk);
  runLoop.pumpAll();
  handler.take();

  std::vector<ParamValue> before = hostValues();
  clickOn("ui.main-window.title-bar.button-ab");
  EXPECT_DOUBLE_EQ(controller->getParamNormalized(PeriodId), 0.25) << "state B holds the copy";
  expectOneGesturePerChange(before, "to B");
  before = hostValues();
  clickOn("ui.main-window.title-bar.button-ab");
  EXPECT_DOUBLE_EQ(controller->getParamNormalized(PeriodId), 0.75) << "state A comes back";
  expectOneGesturePerChange(before, "back to A");
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

TEST_F(KadrinHostEdits, UndoAndRedoGiveAGestureEach) {
  ASSERT_TRUE(openWithHandler());
  const CPoint centre = centreOf("ui.main-window.knob-gain.knob-base");
  const std::vector<ParamValue> start = hostValues();
  dragUp(int(centre.x), int(centre.y));
  pointerTime += 2000;
  runLoop.pumpAll();
  const std::vector<ParamValue> dragged = hostValues();
  ASSERT_NE(dragged[GainId], start[GainId]);
  handler.take();

  clickOn("ui.main-window.title-bar.history.button-undo");
  EXPECT_EQ(controller->getParamNormalized(GainId), start[GainId]);
  expectOneGesturePerChange(dragged, "undo");
  clickOn("ui.main-window.title-bar.history.button-redo");
  EXPECT_EQ(controller->getParamNormalized(GainId), dragged[GainId]);
  expectOneGesturePerChange(start, "redo");
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

// The audio thread or a worker reports a change: the value is the host's at once, the calls wait
// for the interface's thread.
TEST_F(KadrinHostEdits, AChangeReportedOnAnotherThreadReachesTheHostOnTheInterfacesThread) {
  ASSERT_TRUE(openWithHandler());
  std::thread worker([this] { controller->setAutomationValue(DurationId, 0.375); });
  worker.join();
  EXPECT_EQ(CRecordingComponentHandler::describe(handler.take()), "") << "nothing before the interface's thread runs";
  runLoop.pumpAll();
  const std::vector<CRecordingComponentHandler::CCall> calls = handler.take();
  ASSERT_TRUE(CRecordingComponentHandler::gestures(calls, std::this_thread::get_id(), nullptr));
  EXPECT_EQ(CRecordingComponentHandler::describe(calls), "begin 2\nperform 2 0.375\nend 2\n");
  EXPECT_EQ(controller->getParamNormalized(DurationId), 0.375);
}

// Inside a host that drives no run loop of ours (no editor open), what another thread reported
// reaches the host at its next call into the controller.
TEST_F(KadrinHostEdits, WithoutARunLoopAChangeFromAnotherThreadReachesTheHostAtItsNextCall) {
  startKadrin();
  controller = makeController();
  ASSERT_EQ(controller->setComponentHandler(&handler), kResultTrue);
  handler.take();
  std::thread worker([this] { controller->setAutomationValue(GainId, 0.625); });
  worker.join();
  EXPECT_EQ(CRecordingComponentHandler::describe(handler.take()), "");
  EXPECT_EQ(controller->getParamNormalized(GainId), 0.625);
  const std::vector<CRecordingComponentHandler::CCall> calls = handler.take();
  ASSERT_TRUE(CRecordingComponentHandler::gestures(calls, std::this_thread::get_id(), nullptr));
  EXPECT_EQ(CRecordingComponentHandler::describe(calls), "begin 4\nperform 4 0.625\nend 4\n");
}

}  // namespace
}  // namespace qen::test
