// What the host hears of the changes made in Kadrin's own interface, opened headless over the
// module's project with a component handler that records every call: a drag is one edit gesture,
// every other change (a reset, A/B, undo and redo) a gesture of its own per parameter, the host's
// own edits are never echoed, and every call comes on the interface's thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioExtParamEchoes.h"
#include "Audio/CAudioExtParamList.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioInterfaceBase.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioParamStorage.h"
#include "Core/CSyncObject.h"
#include "Formats/VST3/CAudioWrapperVST3ProgramParameter.h"
#include "Platform/CHeadlessWindow.h"
#include "Platform/CHostTellerThread.h"
#include "Platform/CMainLoop.h"
#include "KadrinWindowsSupport.h"
#include "public.sdk/source/common/memorystream.h"
#include "RecordingComponentHandler.h"
#include "TestComponentHandler.h"
#include "kadrin-host/CHostParameterChanges.h"
#include "kadrin-host/CHostProcessData.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace qen::test {
namespace {

// The host ids of Kadrin's host-automation parameters.
constexpr ParamID PeriodId = 1, DurationId = 2, FreqId = 3, GainId = 4, SignalId = 6;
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
    endHeldGestures();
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
  /// Host parameter id's element takes hostValue on the calling thread, as a change the
  /// framework makes there (the audio thread's, a worker's) does.
  void changeElsewhere(ParamID id, double hostValue) {
    CAudioExtParam* extParam = (*controller->getExtParamList())[int(id)];
    double real = 0.0;
    CAudioParamStorageInfo layout;
    ASSERT_TRUE(extParam->getRealValueOf(hostValue, real, layout));
    extParam->getParam()->setSingleElement(real, nullptr, nullptr);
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
  // The drag's end is held as a change made in one step.
  endHeldGestures();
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

// A drag whose release never reaches the editor's window (the host hid the window with the
// button held, the pointer grab ended without it): the window tells the interface so, which ends
// the drag as a release where the pointer was last seen: the host's gesture ends with the drag's
// last value, whatever the pointer did meanwhile; a button merely pressed is not clicked. A
// second press of the button still held, whose release went elsewhere unnoticed, ends the drag
// the same way before it begins its own.
TEST_F(KadrinHostEdits, ADragWhoseReleaseNeverReachesTheWindowEndsItsGesture) {
  enum EEnd { WindowLosesTheButton, SecondPress };
  struct CCase {
    const char* how;
    EEnd end;
  };
  const CCase cases[] = {{"the window tells it lost the button", WindowLosesTheButton},
                         {"a second press of the button", SecondPress}};
  ASSERT_TRUE(openWithHandler());
  auto* window = dynamic_cast<CHeadlessWindow*>(mainEditor->getMainWindow()->getPlatformWindow());
  ASSERT_TRUE(window);
  const CPoint origin = mainEditor->getMainWindow()->getWindowActualOrigin();
  const CPoint knob = centreOf("ui.main-window.knob-freq.knob-base");
  const int x = int(knob.x), y = int(knob.y);
  for (const CCase& row : cases) {
    SCOPED_TRACE(row.how);
    ASSERT_EQ(controller->setParamNormalized(FreqId, 0.25), kResultOk);
    runLoop.pumpAll();
    handler.take();
    pointerTime += 2000;
    const ParamValue before = controller->getParamNormalized(FreqId);
    pointerAt(x, y, 0, false);
    pointerAt(x, y, 1, true);
    for (int step = 1; step <= 8; ++step) {
      pointerAt(x, y - 2 * step, 0, false, PlatformButton1Mask);
      runLoop.pump(5);
    }
    runLoop.pumpAll();
    const ParamValue dragged = controller->getParamNormalized(FreqId);
    ASSERT_GT(dragged, before);
    if (row.end == WindowLosesTheButton) {
      // The pointer went on elsewhere, unseen by the window.
      desktop.setPointerPosition(origin.x + x, origin.y + y + 100);
      window->injectButtonsLost(pointerTime += 40);
    } else {
      pointerTime += 2000;
      pointerAt(x, y, 1, true);
      pointerAt(x, y, 1, false);
    }
    runLoop.pumpAll();
    endHeldGestures();
    const std::vector<CRecordingComponentHandler::CCall> calls = handler.take();
    std::map<ParamID, std::vector<int>> gestures;
    ASSERT_TRUE(CRecordingComponentHandler::gestures(calls, std::this_thread::get_id(), &gestures));
    ASSERT_EQ(gestures.size(), 1u) << CRecordingComponentHandler::describe(calls);
    EXPECT_EQ(gestures[FreqId].size(), 1u) << "the drag's gesture ended; a click makes none";
    EXPECT_EQ(controller->getParamNormalized(FreqId), dragged) << "the end made no step";
  }

  // A lost release over the undo button: the press is cancelled, nothing undone.
  const CPoint undo = centreOf("ui.main-window.title-bar.history.button-undo");
  const ParamValue dragged = controller->getParamNormalized(FreqId);
  pointerTime += 2000;
  pointerAt(int(undo.x), int(undo.y), 0, false);
  pointerAt(int(undo.x), int(undo.y), 1, true);
  window->injectButtonsLost(pointerTime += 40);
  runLoop.pumpAll();
  EXPECT_EQ(controller->getParamNormalized(FreqId), dragged) << "nothing undone";
  clickOn("ui.main-window.title-bar.history.button-undo");
  EXPECT_NE(controller->getParamNormalized(FreqId), dragged) << "a click undoes";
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

// A host that restores a session gives the plug-in its state and reads the values back; an edit
// reported after it would be a change of the session just opened (Qtractor then shows it
// modified). The restored values are the host's to read, and nothing is reported.
TEST_F(KadrinHostEdits, ARestoredStateReportsNoChangeToTheHost) {
  ASSERT_TRUE(openWithHandler());
  ASSERT_EQ(controller->setParamNormalized(PeriodId, 0.25), kResultOk);
  ASSERT_EQ(controller->setParamNormalized(GainId, 0.5), kResultOk);
  ASSERT_EQ(controller->setParamNormalized(SignalId, 1.0), kResultOk);
  runLoop.pumpAll();
  Steinberg::IPtr<Steinberg::MemoryStream> state = Steinberg::owned(new Steinberg::MemoryStream);
  ASSERT_EQ(controller->getState(state), kResultOk);
  ASSERT_EQ(controller->setParamNormalized(PeriodId, 0.75), kResultOk);
  ASSERT_EQ(controller->setParamNormalized(GainId, 0.9), kResultOk);
  ASSERT_EQ(controller->setParamNormalized(SignalId, 0.0), kResultOk);
  runLoop.pumpAll();
  endHeldGestures();
  handler.take();

  Steinberg::int64 position = 0;
  state->seek(0, Steinberg::IBStream::kIBSeekSet, &position);
  ASSERT_EQ(controller->setState(state), kResultOk);
  runLoop.pumpAll();
  endHeldGestures();
  EXPECT_EQ(CRecordingComponentHandler::describe(handler.take()), "");
  EXPECT_DOUBLE_EQ(controller->getParamNormalized(PeriodId), 0.25) << "the host reads the restored values";
  EXPECT_DOUBLE_EQ(controller->getParamNormalized(GainId), 0.5);
  EXPECT_DOUBLE_EQ(controller->getParamNormalized(SignalId), 1.0);

  // A change of the user's after the restore still reaches the host.
  const std::vector<ParamValue> before = hostValues();
  const CPoint gain = centreOf("ui.main-window.knob-gain.knob-base");
  doubleClick(int(gain.x), int(gain.y));
  expectOneGesturePerChange(before, "a reset after the restore");
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

// A host's preset menu chooses a program through "Program": the program's values are the host's
// to read, told by restartComponent(kParamValuesChanged) alone. An edit told instead would be
// recorded as the user's move by a host writing touch automation, and sent back to the
// processor by a host passing edits on.
TEST_F(KadrinHostEdits, AProgramTheHostChoosesIsToldAsMovedValuesAndNoEdit) {
  ASSERT_TRUE(openWithHandler());
  CAudioWrapperVST3ProgramParameter* program = controller->getProgramParameter();
  ASSERT_NE(program, nullptr);
  for (int index : {1, 2, 0}) {
    SCOPED_TRACE(index);
    const std::vector<ParamValue> before = hostValues();
    ASSERT_EQ(controller->setParamNormalized(ParamID(CAudioWrapperVST3::ProgramListId), program->toNormalized(index)),
              kResultOk);
    runLoop.pumpAll();
    endHeldGestures();
    const std::vector<CRecordingComponentHandler::CCall> calls = handler.take();
    ASSERT_EQ(CRecordingComponentHandler::describe(calls), "restart 0\n");
    EXPECT_EQ(calls[0].value, ParamValue(kParamValuesChanged));
    EXPECT_NE(hostValues(), before) << "the program moved the values";
    EXPECT_EQ(controller->getParamNormalized(ParamID(CAudioWrapperVST3::ProgramListId)), program->toNormalized(index));
  }
  // A change of the user's after it still reaches the host as an edit.
  ASSERT_EQ(controller->setParamNormalized(GainId, 0.9), kResultOk);
  runLoop.pumpAll();
  handler.take();
  const std::vector<ParamValue> before = hostValues();
  const CPoint gain = centreOf("ui.main-window.knob-gain.knob-base");
  doubleClick(int(gain.x), int(gain.y));
  expectOneGesturePerChange(before, "a reset after the program change");
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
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
  endHeldGestures();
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
  std::thread worker([this] { changeElsewhere(DurationId, 0.375); });
  worker.join();
  EXPECT_EQ(CRecordingComponentHandler::describe(handler.take()), "") << "nothing before the interface's thread runs";
  runLoop.pumpAll();
  endHeldGestures();
  const std::vector<CRecordingComponentHandler::CCall> calls = handler.take();
  ASSERT_TRUE(CRecordingComponentHandler::gestures(calls, std::this_thread::get_id(), nullptr));
  EXPECT_EQ(CRecordingComponentHandler::describe(calls), "begin 2\nperform 2 0.375\nend 2\n");
  EXPECT_EQ(controller->getParamNormalized(DurationId), 0.375);
}

// Inside a host that drives no run loop of ours (no editor open), what another thread reported
// reaches the host after its next call into the controller, from the plug-in's own thread.
TEST_F(KadrinHostEdits, WithoutARunLoopAChangeFromAnotherThreadReachesTheHostAfterItsNextCall) {
  startKadrin();
  controller = makeController();
  ASSERT_EQ(controller->setComponentHandler(&handler), kResultTrue);
  handler.take();
  std::thread worker([this] { changeElsewhere(GainId, 0.625); });
  worker.join();
  EXPECT_EQ(CRecordingComponentHandler::describe(handler.take()), "");
  EXPECT_EQ(handler.asLockingHost([&] { return controller->getParamNormalized(GainId); }), 0.625);
  ASSERT_TRUE(CHostTellerThread::waitUntilTold(20.0));
  EXPECT_EQ(CRecordingComponentHandler::describe(handler.takeCallsBackInside()), "");
  const std::vector<CRecordingComponentHandler::CCall> calls = handler.take();
  ASSERT_FALSE(calls.empty());
  EXPECT_NE(calls[0].thread, std::this_thread::get_id()) << "not from inside the host's call";
  ASSERT_TRUE(CRecordingComponentHandler::gestures(calls, calls[0].thread, nullptr));
  EXPECT_EQ(CRecordingComponentHandler::describe(calls), "begin 4\nperform 4 0.625\nend 4\n");
}

// A host may hold a lock of its own across each of its calls into the plug-in and take it again
// in its component handler (Ardour does when it sets a program from its preset menu): a call back
// from inside one of them would hang it. What must be told is told once its call has returned:
// with the editor open, at the run loop's next turn.
TEST_F(KadrinHostEdits, NothingCallsBackIntoTheHostFromInsideItsOwnCalls) {
  ASSERT_TRUE(openWithHandler());
  CAudioWrapperVST3ProgramParameter* program = controller->getProgramParameter();
  ASSERT_NE(program, nullptr);
  const auto programId = ParamID(CAudioWrapperVST3::ProgramListId);
  Steinberg::IPtr<Steinberg::MemoryStream> state = Steinberg::owned(new Steinberg::MemoryStream);
  ProcessSetup setup{kRealtime, kSample32, 256, 44100.0};
  SpeakerArrangement mono = SpeakerArr::kMono;
  struct CHostCall {
    const char* name;
    std::function<tresult()> call;
    const char* toldAfter;
    tresult result = kResultOk;
  };
  const std::vector<CHostCall> hostCalls = {
      {"a program from the host's menu", [&] { return controller->setParamNormalized(programId, program->toNormalized(1)); },
       "restart 0\n"},
      {"a value", [&] { return controller->setParamNormalized(GainId, 0.3); }, ""},
      {"getState", [&] { return controller->getState(state); }, ""},
      {"setState",
       [&] {
         state->seek(0, Steinberg::IBStream::kIBSeekSet, nullptr);
         return controller->setState(state);
       },
       ""},
      {"setComponentState",
       [&] {
         state->seek(0, Steinberg::IBStream::kIBSeekSet, nullptr);
         return controller->setComponentState(state);
       },
       "", kNotImplemented},
      {"setBusArrangements", [&] { return controller->setBusArrangements(&mono, 1, &mono, 1); }, ""},
      {"setupProcessing", [&] { return controller->setupProcessing(setup); }, ""},
      {"setActive(true)", [&] { return controller->setActive(true); }, ""},
      {"setProcessing(true)", [&] { return controller->setProcessing(true); }, ""},
      {"the first program again", [&] { return controller->setParamNormalized(programId, program->toNormalized(0)); },
       "restart 0\n"},
      {"setProcessing(false)", [&] { return controller->setProcessing(false); }, ""},
      {"setActive(false)", [&] { return controller->setActive(false); }, ""},
  };
  for (const CHostCall& hostCall : hostCalls) {
    SCOPED_TRACE(hostCall.name);
    runLoop.pumpAll();
    handler.take();
    EXPECT_EQ(handler.asLockingHost(hostCall.call), hostCall.result);
    EXPECT_EQ(CRecordingComponentHandler::describe(handler.takeCallsBackInside()), "");
    runLoop.pumpAll();
    const std::vector<CRecordingComponentHandler::CCall> calls = handler.take();
    EXPECT_EQ(CRecordingComponentHandler::describe(calls), hostCall.toldAfter);
    if (!calls.empty() && calls[0].kind == CRecordingComponentHandler::Restart) {
      EXPECT_EQ(calls[0].value, ParamValue(kParamValuesChanged));
    }
  }
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

// A host without a run loop of ours (no editor open) that holds a lock of its own across every
// call into the plug-in, reading calls too, takes it in its handler and reads every value again
// when told to (Ardour 7.3 does): the program it chooses is told from outside all of its calls,
// also when it goes straight on to load a user preset under the same lock and then calls nothing.
class CLockingHost final : public CTestComponentHandler {
 public:
  explicit CLockingHost(IEditController* controller) : controller(controller) {}

  /// A call of the host into the plug-in, under its lock (taken unless this thread holds it).
  template <typename Call>
  auto call(Call&& body) {
    const bool outer = inCall;
    inCall = true;
    const bool take = !holdsLock;
    if (take) lockHost();
    auto result = body();
    if (take) unlockHost();
    inCall = outer;
    return result;
  }
  /// Several calls under one taking of the lock.
  void lockHost() {
    hostLock.lock();
    holdsLock = true;
  }
  void unlockHost() {
    holdsLock = false;
    hostLock.unlock();
  }

  tresult PLUGIN_API beginEdit(ParamID) override { return simple(); }
  tresult PLUGIN_API performEdit(ParamID, ParamValue) override { return simple(); }
  tresult PLUGIN_API endEdit(ParamID) override { return simple(); }
  tresult PLUGIN_API restartComponent(int32 flags) override {
    if (!enter()) return kResultOk;
    if (flags & kParamValuesChanged) {
      ++restarts;
      const int32 count = call([&] { return controller->getParameterCount(); });
      for (int32 i = 0; i < count; ++i) {
        ParameterInfo info{};
        call([&] { return controller->getParameterInfo(i, info); });
        call([&] { return controller->getParamNormalized(info.id); });
      }
    }
    unlockHost();
    return kResultOk;
  }

  std::atomic<int> restarts{0};
  std::atomic<int> callsInside{0};  // made while the thread held the lock or was inside a call
  std::atomic<int> lockTimeouts{0};

 private:
  // A call back made where the host holds its lock or is inside its own call hangs such a host:
  // counted instead. Elsewhere the lock is taken, as the host does (waiting at most 10 s).
  bool enter() {
    if (holdsLock || inCall) {
      ++callsInside;
      return false;
    }
    // Polled: a timed lock waits by a call the thread sanitizer does not follow.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!hostLock.try_lock()) {
      if (std::chrono::steady_clock::now() > until) {
        ++lockTimeouts;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    holdsLock = true;
    return true;
  }
  tresult simple() {
    if (enter()) unlockHost();
    return kResultOk;
  }

  IEditController* controller;
  std::mutex hostLock;
  static thread_local bool holdsLock;
  static thread_local bool inCall;
};
thread_local bool CLockingHost::holdsLock = false;
thread_local bool CLockingHost::inCall = false;

TEST_F(KadrinHostEdits, WithoutARunLoopAProgramIsToldOutsideAHostsCallsThoughItNeverCallsAgain) {
  startKadrin();
  controller = makeController();
  CLockingHost host(controller);
  ASSERT_EQ(host.call([&] { return controller->setComponentHandler(&host); }), kResultTrue);
  CAudioWrapperVST3ProgramParameter* program = controller->getProgramParameter();
  ASSERT_NE(program, nullptr);
  const auto programId = ParamID(CAudioWrapperVST3::ProgramListId);
  // A user preset: the values of the first program with Gain and Freq of the user's.
  ASSERT_EQ(controller->setParamNormalized(GainId, 0.555), kResultOk);
  ASSERT_EQ(controller->setParamNormalized(FreqId, 0.25), kResultOk);
  Steinberg::IPtr<Steinberg::MemoryStream> preset = Steinberg::owned(new Steinberg::MemoryStream);
  ASSERT_EQ(controller->getState(preset), kResultOk);
  const std::vector<ParamValue> presetValues = hostValues();
  ASSERT_TRUE(CHostTellerThread::waitUntilTold(20.0));
  host.restarts = 0;

  // A program from the host's menu, then every value read.
  ASSERT_EQ(host.call([&] { return controller->setParamNormalized(programId, program->toNormalized(2)); }), kResultOk);
  const std::vector<ParamValue> programValues = host.call([&] { return hostValues(); });
  ASSERT_TRUE(CHostTellerThread::waitUntilTold(20.0));
  EXPECT_GE(host.restarts.load(), 1);
  EXPECT_NE(programValues, presetValues);

  // A program, then at once the user preset in one stretch under the lock, then nothing.
  host.restarts = 0;
  ASSERT_EQ(host.call([&] { return controller->setParamNormalized(programId, program->toNormalized(1)); }), kResultOk);
  host.lockHost();
  preset->seek(0, Steinberg::IBStream::kIBSeekSet, nullptr);
  EXPECT_EQ(host.call([&] { return controller->setState(preset); }), kResultOk);
  const std::vector<ParamValue> afterPreset = host.call([&] { return hostValues(); });
  host.unlockHost();
  ASSERT_TRUE(CHostTellerThread::waitUntilTold(20.0));
  EXPECT_GE(host.restarts.load(), 1) << "the program change is told";
  EXPECT_EQ(afterPreset, presetValues);
  EXPECT_EQ(host.call([&] { return hostValues(); }), presetValues);
  EXPECT_EQ(host.callsInside.load(), 0);
  EXPECT_EQ(host.lockTimeouts.load(), 0);
  ASSERT_EQ(host.call([&] { return controller->setComponentHandler(nullptr); }), kResultTrue);
}

// A host that loads its plug-ins on a thread that then ends, and calls them on its main thread
// after: the program it chooses is told all the same.
TEST_F(KadrinHostEdits, WithoutARunLoopAProgramIsToldWhenTheThreadThatLoadedTheModuleHasEnded) {
  std::unique_ptr<CMainLoop> loaderLoop;
  std::thread loader([&] { loaderLoop = std::make_unique<CMainLoop>(); });
  loader.join();
  const CMainLoop::CScopedMain installed(*loaderLoop);
  startKadrin();
  controller = makeController();
  ASSERT_EQ(controller->setComponentHandler(&handler), kResultTrue);
  CAudioWrapperVST3ProgramParameter* program = controller->getProgramParameter();
  ASSERT_NE(program, nullptr);
  ASSERT_TRUE(CHostTellerThread::waitUntilTold(20.0));
  handler.take();
  const std::vector<ParamValue> before = hostValues();
  ASSERT_EQ(handler.asLockingHost([&] {
    return controller->setParamNormalized(ParamID(CAudioWrapperVST3::ProgramListId), program->toNormalized(2));
  }),
            kResultOk);
  ASSERT_TRUE(CHostTellerThread::waitUntilTold(20.0));
  EXPECT_EQ(CRecordingComponentHandler::describe(handler.takeCallsBackInside()), "");
  EXPECT_EQ(CRecordingComponentHandler::describe(handler.take()), "restart 0\n");
  EXPECT_NE(hostValues(), before) << "the program's values are read";
  EXPECT_EQ(controller->getParamNormalized(ParamID(CAudioWrapperVST3::ProgramListId)), program->toNormalized(2));
  ASSERT_EQ(controller->setComponentHandler(nullptr), kResultTrue);
}

// A host that writes touch automation block by block (Ardour) sees a control touched only while
// its gesture is open across a processing block: the gesture of a change made in one step stays
// open until a block that began after the change has been processed. The holds are timed on a
// clock the test drives, which the plug-in's main loop and the handler's record read alike.
class KadrinHeldGestures : public KadrinHostEdits {
 protected:
  /// The latest a hold can end on the driven clock: at the first check after its limit.
  static constexpr double LatestEnd = CHeldEditGestures::MaxHoldSeconds + CHeldEditGestures::CheckSeconds + 1e-9;

  KadrinHeldGestures() {
    handler.setClock(&CTestRunLoop::now);
    CAudioExtParamEchoes::setClock(&CTestRunLoop::now);
  }
  ~KadrinHeldGestures() override { CAudioExtParamEchoes::setClock(nullptr); }
  bool openProcessing() {
    if (!openWithHandler()) return false;
    EXPECT_EQ(messageOf(block.prepare(ProcessSetup{kRealtime, kSample32, 256, 44100.0}, {2}, {2})), "<success>");
    EXPECT_EQ(controller->setupProcessing(block.getSetup()), kResultOk);
    EXPECT_EQ(controller->setProcessing(true), kResultOk);
    isProcessing = true;
    return true;
  }
  void TearDown() override {
    if (isProcessing) {
      EXPECT_EQ(controller->setProcessing(false), kResultOk);
    }
    KadrinHostEdits::TearDown();
  }
  /// One host block, noted in the handler's record.
  void processBlock() {
    handler.noteProcess();
    ASSERT_EQ(controller->process(block.getData()), kResultOk);
    block.advance();
  }
  /// Processes a block about every 5 ms of the driven clock and pumps until every gesture is
  /// closed, at most a second of that clock (or, against a hang, 20 s of the real one).
  void processUntilClosed() { pumpUntilClosed(true); }
  /// Pumps, with or without blocks, until every gesture is closed (bounds as processUntilClosed).
  void pumpUntilClosed(bool withBlocks) {
    const double end = CTestRunLoop::now() + 1.0;
    const double hang = CTestRunLoop::realNow() + 20.0;
    do {
      if (withBlocks) processBlock();
      runLoop.pump(5);
      runLoop.pumpAll();
    } while (CTestRunLoop::now() < end && CTestRunLoop::realNow() < hang &&
             !CRecordingComponentHandler::gestures(calls(), std::this_thread::get_id(), nullptr));
  }
  /// Everything recorded since the last forget.
  const std::vector<CRecordingComponentHandler::CCall>& calls() {
    for (const auto& call : handler.take()) recorded.push_back(call);
    return recorded;
  }
  void forget() {
    calls();
    recorded.clear();
  }
  /// Runs before (when given) and lets every gesture it opened end while blocks are processed;
  /// the record starts empty and the host's values are returned.
  std::vector<ParamValue> prepareCase(const std::function<void()>& before) {
    if (before) before();
    pointerTime += 2000;
    runLoop.pumpAll();
    processUntilClosed();
    forget();
    return hostValues();
  }
  /// One wheel notch up over the knob at centre, the run loop turned; the values of Gain the host
  /// was told are added to told.
  void wheelNotchOver(const CPoint& centre, std::vector<double>& told) {
    pointerAt(int(centre.x), int(centre.y), 4, true);
    pointerAt(int(centre.x), int(centre.y), 4, false);
    runLoop.pumpAll();
    for (const auto& call : handler.take())
      if (call.kind == CRecordingComponentHandler::Perform && call.id == GainId) told.push_back(call.value);
  }
  /// Chooses factory preset index from the preset button's lists.
  void chooseFactoryPreset(int index) {
    auto* button = dynamic_cast<CView*>(ui("ui.main-window.title-bar.button-presets"));
    ASSERT_TRUE(button);
    CEventParams none;
    ASSERT_FALSE(button->runCommand(CString("mouse-press"), &none));
    settle();
    CView* banks = childWindow(button, "ui:window-app-popup-list");
    ASSERT_TRUE(banks);
    auto* bankList = dynamic_cast<CTextView*>(banks->findObject(CString(".list")));
    choosePopupItem(bankList, 1);
    settle();
    CView* presets = childWindow(bankList, "ui:window-app-popup-list");
    ASSERT_TRUE(presets);
    choosePopupItem(dynamic_cast<CTextView*>(presets->findObject(CString(".list"))), index);
    runLoop.pumpAll();
  }

  CTestRunLoop::CDrivenClock drivenClock;
  CHostProcessData block;
  bool isProcessing = false;
  std::vector<CRecordingComponentHandler::CCall> recorded;
};

TEST_F(KadrinHeldGestures, AChangeInOneStepEndsItsGestureOnlyAfterABlockProcessedIt) {
  ASSERT_TRUE(openProcessing());
  const CPoint freq = centreOf("ui.main-window.knob-freq.knob-base");
  const CPoint gain = centreOf("ui.main-window.knob-gain.knob-base");
  const struct {
    const char* what;
    std::function<void()> before, change;
  } cases[] = {
      {"double-click reset", [&] { dragUp(int(freq.x), int(freq.y)); }, [&] { doubleClick(int(freq.x), int(freq.y)); }},
      {"right-click reset", [&] { ASSERT_EQ(controller->setParamNormalized(SignalId, 1.0), kResultOk); },
       [&] { clickOn("ui.main-window.title-bar.param-value-selector.object0.button", 3); }},
      {"undo", [&] { dragUp(int(gain.x), int(gain.y)); },
       [&] { clickOn("ui.main-window.title-bar.history.button-undo"); }},
      {"redo", nullptr, [&] { clickOn("ui.main-window.title-bar.history.button-redo"); }},
      {"to B",
       [&] {
         clickOn("ui.main-window.title-bar.ab-copy");
         ASSERT_EQ(controller->setParamNormalized(PeriodId, 0.75), kResultOk);
       },
       [&] { clickOn("ui.main-window.title-bar.button-ab"); }},
      {"back to A", nullptr, [&] { clickOn("ui.main-window.title-bar.button-ab"); }},
      {"a factory preset", nullptr, [&] { chooseFactoryPreset(2); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<ParamValue> before = prepareCase(c.before);

    c.change();
    runLoop.pumpAll();
    settle();
    std::map<ParamID, std::vector<int>> gestures;
    std::string open = CRecordingComponentHandler::describe(calls());
    EXPECT_FALSE(CRecordingComponentHandler::gestures(calls(), std::this_thread::get_id(), nullptr))
        << "held open while nothing is processed:\n" << open;
    processUntilClosed();
    ASSERT_TRUE(CRecordingComponentHandler::gestures(calls(), std::this_thread::get_id(), &gestures));
    const std::vector<ParamValue> after = hostValues();
    int changed = 0;
    for (ParamID id = 0; id < ParamID(HostParameterCount); ++id) {
      if (after[id] == before[id]) continue;
      ++changed;
      // The last value told inside the gesture, then a process call, then its end.
      bool performed = false, processed = false, ended = false;
      for (const auto& call : calls()) {
        if (call.kind == CRecordingComponentHandler::Perform && call.id == id) {
          EXPECT_FALSE(ended) << "one gesture of " << id;
          performed = true;
          processed = false;
        } else if (call.kind == CRecordingComponentHandler::Process) {
          processed = performed;
        } else if (call.kind == CRecordingComponentHandler::End && call.id == id) {
          EXPECT_TRUE(processed) << "parameter " << id << " ended before a block processed it:\n"
                                 << CRecordingComponentHandler::describe(calls());
          ended = true;
        }
      }
      EXPECT_TRUE(ended) << "parameter " << id;
    }
    EXPECT_GT(changed, 0) << "nothing changed";
  }
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

// A host that writes touch automation on a tick of its own (Ardour, about every 32 ms) sees a
// gesture only when it is open across such a tick: every change made in one step holds its
// gesture at least the shortest hold, however fast blocks come.
TEST_F(KadrinHeldGestures, EveryChangeInOneStepHoldsItsGestureAtLeastTheShortestHold) {
  ASSERT_FALSE(AppDataGlobal.setString(CString("is-mouse-wheel-on-lists"), CString("true"), nullptr));
  ASSERT_TRUE(openProcessing());
  const CPoint freq = centreOf("ui.main-window.knob-freq.knob-base");
  const CPoint gain = centreOf("ui.main-window.knob-gain.knob-base");
  const CPoint signal = centreOf("ui.main-window.title-bar.param-value-selector.object0.button");
  auto wheel = [&](const CPoint& at, unsigned button) {
    pointerAt(int(at.x), int(at.y), 0, false);
    pointerAt(int(at.x), int(at.y), button, true);
    pointerAt(int(at.x), int(at.y), button, false);
  };
  auto chooseSignal = [&](int index) {
    auto* button = dynamic_cast<CView*>(ui("ui.main-window.title-bar.param-value-selector.object0.button"));
    ASSERT_TRUE(button);
    CEventParams none;
    ASSERT_FALSE(button->runCommand(CString("mouse-press"), &none));
    settle();
    CView* popup = childWindow(button, "ui:window-app-popup-list");
    ASSERT_TRUE(popup);
    choosePopupItem(dynamic_cast<CTextView*>(popup->findObject(CString(".list"))), index);
  };
  const struct {
    const char* what;
    std::function<void()> before, change;
  } cases[] = {
      {"double-click reset", [&] { dragUp(int(freq.x), int(freq.y)); }, [&] { doubleClick(int(freq.x), int(freq.y)); }},
      {"undo", [&] { dragUp(int(gain.x), int(gain.y)); },
       [&] { clickOn("ui.main-window.title-bar.history.button-undo"); }},
      {"A/B", [&] { clickOn("ui.main-window.title-bar.ab-copy"); ASSERT_EQ(controller->setParamNormalized(PeriodId, 0.75), kResultOk); },
       [&] { clickOn("ui.main-window.title-bar.button-ab"); }},
      {"a factory preset", nullptr, [&] { chooseFactoryPreset(3); }},
      {"a choice from the Signal popup", nullptr, [&] { chooseSignal(2); }},
      {"a wheel notch on a knob", nullptr, [&] { wheel(gain, 4); }},
      {"a wheel step on Signal", nullptr, [&] { wheel(signal, 5); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<ParamValue> before = prepareCase(c.before);

    c.change();
    runLoop.pumpAll();
    // Blocks come every 5 ms of the driven clock, far more often than the host's tick.
    processUntilClosed();
    ASSERT_TRUE(CRecordingComponentHandler::gestures(calls(), std::this_thread::get_id(), nullptr));
    const std::vector<ParamValue> after = hostValues();
    int changed = 0;
    for (ParamID id = 0; id < ParamID(HostParameterCount); ++id) {
      if (after[id] == before[id]) continue;
      ++changed;
      const double held = CRecordingComponentHandler::heldFor(calls(), id);
      ASSERT_GE(held, 0.0) << "parameter " << id;
      EXPECT_GE(held, CHeldEditGestures::MinHoldSeconds - 1e-9)
          << "parameter " << id << ":\n" << CRecordingComponentHandler::describe(calls());
      EXPECT_LE(held, LatestEnd) << "parameter " << id << ":\n" << CRecordingComponentHandler::describe(calls());
    }
    EXPECT_GT(changed, 0) << "nothing changed";
  }
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
  EXPECT_FALSE(AppDataGlobal.setString(CString("is-mouse-wheel-on-lists"), CString("false"), nullptr));
}

// A host that processes nothing (stopped, or its engine off) still gets the end, within the limit.
TEST_F(KadrinHeldGestures, WithoutProcessingAHeldGestureEndsWithinItsLimit) {
  ASSERT_TRUE(openWithHandler());
  const CPoint centre = centreOf("ui.main-window.knob-period.knob-base");
  dragUp(int(centre.x), int(centre.y));
  endHeldGestures();
  forget();
  doubleClick(int(centre.x), int(centre.y));
  ASSERT_EQ(CRecordingComponentHandler::describe(calls()).rfind("begin 1\nperform 1 ", 0), 0u)
      << CRecordingComponentHandler::describe(calls());
  pumpUntilClosed(false);
  ASSERT_TRUE(CRecordingComponentHandler::gestures(calls(), std::this_thread::get_id(), nullptr));
  const double held = CRecordingComponentHandler::heldFor(calls(), PeriodId);
  EXPECT_GE(held, CHeldEditGestures::MaxHoldSeconds - 1e-9) << CRecordingComponentHandler::describe(calls());
  EXPECT_LE(held, LatestEnd) << CRecordingComponentHandler::describe(calls());
  EXPECT_EQ(controller->getParamNormalized(PeriodId), calls()[1].value);
}

// A host that passes every edit the controller tells it on to the processor (Ardour does) sends
// each step of a fast wheel spin back in a block that comes after the next step was made: the
// spin keeps every step, each one reaches the host, and the controller and a state end at the
// user's last value, as against a host that sends nothing back.
TEST_F(KadrinHeldGestures, AFastWheelSpinAgainstAHostThatSendsEveryEditBackKeepsEveryStep) {
  ASSERT_TRUE(openProcessing());
  const CPoint knob = centreOf("ui.main-window.knob-gain.knob-base");
  CHostParameterChanges changes{2, 4};
  // A block on a thread of the host's own, carrying Gain at echo when it is not negative.
  const auto blockElsewhere = [&](double echo) {
    changes.clear();
    if (echo >= 0.0) changes.addPoint(GainId, 0, echo);
    block.setParameterChanges(&changes, nullptr);
    std::thread audio([&] { processBlock(); });
    audio.join();
    block.setParameterChanges(nullptr, nullptr);
  };
  const auto spin = [&](bool sendsBack) {
    EXPECT_EQ(controller->setParamNormalized(GainId, 0.3), kResultOk);
    blockElsewhere(-1);
    pumpUntilClosed(true);
    forget();
    std::vector<double> told;
    for (int notch = 0; notch < 5; ++notch) {
      wheelNotchOver(knob, told);
      // The step before this one comes back only now, and the run loop turns before the next.
      blockElsewhere(sendsBack && told.size() >= 2 ? told[told.size() - 2] : -1.0);
      runLoop.pumpAll();
    }
    blockElsewhere(sendsBack && !told.empty() ? told.back() : -1.0);
    pumpUntilClosed(true);
    return told;
  };
  const std::vector<double> alone = spin(false);
  ASSERT_EQ(alone.size(), 5u);
  Steinberg::IPtr<Steinberg::MemoryStream> expected = Steinberg::owned(new Steinberg::MemoryStream);
  ASSERT_EQ(controller->getState(expected), kResultOk);

  EXPECT_EQ(spin(true), alone) << "every step, from the same start";
  EXPECT_EQ(controller->getParamNormalized(GainId), alone.back());
  Steinberg::IPtr<Steinberg::MemoryStream> saved = Steinberg::owned(new Steinberg::MemoryStream);
  ASSERT_EQ(controller->getState(saved), kResultOk);
  EXPECT_EQ(std::string(saved->getData(), size_t(saved->getSize())),
            std::string(expected->getData(), size_t(expected->getSize())))
      << "a state saved now";
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

// A host that passes every edit on to the processor sends each wheel step back in its next
// block, before the next notch: the newest step then, no news to the instance. The host's own
// change afterwards to the step before the last (an undo in the host, its own control, a typed
// value) is taken by the instance, the controller and a state saved now, whether a block carries
// it or none comes.
TEST_F(KadrinHeldGestures, TheHostsOwnChangeToAWheelStepItSentBackIsTaken) {
  ASSERT_TRUE(openProcessing());
  const CPoint knob = centreOf("ui.main-window.knob-gain.knob-base");
  CHostParameterChanges changes{2, 4};
  const auto blockElsewhere = [&](double value) {
    changes.clear();
    changes.addPoint(GainId, 0, value);
    block.setParameterChanges(&changes, nullptr);
    std::thread audio([&] { processBlock(); });
    audio.join();
    block.setParameterChanges(nullptr, nullptr);
  };
  const auto state = [&] {
    Steinberg::IPtr<Steinberg::MemoryStream> saved = Steinberg::owned(new Steinberg::MemoryStream);
    EXPECT_EQ(controller->getState(saved), kResultOk);
    return std::string(saved->getData(), size_t(saved->getSize()));
  };
  for (bool withBlock : {true, false}) {
    SCOPED_TRACE(withBlock ? "the host's value in its next block" : "no block after the host's value");
    EXPECT_EQ(controller->setParamNormalized(GainId, 0.3), kResultOk);
    blockElsewhere(0.3);
    pumpUntilClosed(true);
    forget();
    std::vector<double> told;
    for (int notch = 0; notch < 3; ++notch) {
      wheelNotchOver(knob, told);
      ASSERT_EQ(told.size(), size_t(notch + 1));
      blockElsewhere(told.back());
      runLoop.pumpAll();
    }
    const double undo = told[1];
    EXPECT_EQ(controller->setParamNormalized(GainId, undo), kResultOk);
    if (withBlock) blockElsewhere(undo);
    pumpUntilClosed(withBlock);
    EXPECT_EQ(controller->getParamNormalized(GainId), undo);
    const std::string saved = state();
    // The same value set again after another: a state that holds it.
    EXPECT_EQ(controller->setParamNormalized(GainId, 0.9), kResultOk);
    EXPECT_EQ(controller->setParamNormalized(GainId, undo), kResultOk);
    EXPECT_EQ(saved, state()) << "a state saved now";
  }
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

}  // namespace
}  // namespace qen::test

namespace qen::test {
namespace {

// A host that reads the values after one program's telling queues those that changed for the
// processor's next block; when the user chooses the next program before that block runs, the
// block carries the older values and then the program (Ardour 7.3): the instance ends on the
// program the host chose last, whatever the block's values say.
TEST_F(KadrinHeldGestures, ABlocksValuesBeforeAProgramChoiceDoNotUndoTheProgram) {
  ASSERT_TRUE(openProcessing());
  CAudioWrapperVST3ProgramParameter* program = controller->getProgramParameter();
  ASSERT_NE(program, nullptr);
  const auto programId = ParamID(CAudioWrapperVST3::ProgramListId);
  CHostParameterChanges changes{HostParameterCount + 1, 2};
  for (const auto& pair : {std::pair<int, int>{2, 1}, {1, 3}, {3, 2}}) {
    SCOPED_TRACE(pair.first * 10 + pair.second);
    ASSERT_EQ(controller->setParamNormalized(programId, program->toNormalized(pair.first)), kResultOk);
    processBlock();
    runLoop.pumpAll();
    const std::vector<ParamValue> first = hostValues();
    ASSERT_EQ(controller->setParamNormalized(programId, program->toNormalized(pair.second)), kResultOk);
    const std::vector<ParamValue> second = hostValues();
    ASSERT_NE(first, second);
    changes.clear();
    for (int id = 0; id < HostParameterCount; ++id)
      if (first[id] != second[id]) changes.addPoint(ParamID(id), 0, first[id]);
    changes.addPoint(programId, 0, program->toNormalized(pair.second));
    block.setParameterChanges(&changes, nullptr);
    processBlock();
    block.setParameterChanges(nullptr, nullptr);
    processBlock();
    runLoop.pumpAll();
    EXPECT_EQ(hostValues(), second);
    EXPECT_EQ(controller->getParamNormalized(programId), program->toNormalized(pair.second));
  }
  // The values after a program in the block are the host's own and stand.
  changes.clear();
  changes.addPoint(programId, 0, program->toNormalized(1));
  changes.addPoint(GainId, 10, 0.125);
  block.setParameterChanges(&changes, nullptr);
  processBlock();
  block.setParameterChanges(nullptr, nullptr);
  processBlock();
  EXPECT_EQ(controller->getParamNormalized(GainId), 0.125);
}

// Only a block that carries the program the host chose through the controller, within the bound
// of the choice (one of the first 16 blocks to begin after it, or within 0.6 s of it), leaves out
// the values before the program's point, once: any other program point (the current program sent
// again, the echo of the editor's own program change, a program sent only to the processor, which
// applies none, the host's choice carried a second time or beyond the bound) drops nothing, and the
// block's values are the host's own. A host that queues blocks ahead brings the choice some blocks
// late, also across a stop of processing or a deactivation.
TEST_F(KadrinHeldGestures, OnlyTheProgramTheHostChoseInItsBlockDropsTheValuesBeforeIt) {
  // The clock moves only where a row moves it.
  CTestRunLoop::CDrivenClock drivenClock;
  ASSERT_TRUE(openProcessing());
  CAudioWrapperVST3ProgramParameter* program = controller->getProgramParameter();
  ASSERT_NE(program, nullptr);
  CAudioParamRegistry* registry = controller->getMasterRegistry();
  ASSERT_NE(registry, nullptr);
  const auto programId = ParamID(CAudioWrapperVST3::ProgramListId);
  const double g = 0.123, f = 0.432;
  // What comes before the row's block: a choice through the controller, the editor's choice, a
  // block without changes, a block carrying only a program point, processing stopped and started
  // again, the instance deactivated and activated again, a second passing.
  enum Before { Choose2, EditorChooses2, EmptyBlock, BlockOfProgram2, ProcessingRestarts, Reactivates, SecondPasses };
  struct Point {
    ParamID id;
    int32 offset;
    double value;  // for "Program": the program
    bool stands;   // the block's value is taken (else the program's is kept); not for "Program"
  };
  const auto gainAt = [&](int32 offset, bool stands) { return Point{GainId, offset, g, stands}; };
  const auto freqAt = [&](int32 offset, bool stands) { return Point{FreqId, offset, f, stands}; };
  const auto programAt = [&](int32 offset, int chosen) { return Point{programId, offset, double(chosen), false}; };
  const auto then = [](std::vector<Before> steps, int count, Before step) {
    steps.insert(steps.end(), size_t(count), step);
    return steps;
  };
  struct Row {
    std::string what;
    std::vector<Before> before;
    std::vector<Point> block;
  };
  // The block carrying the choice 0 to 10 blocks late: the host's Gain and Freq before the point
  // give way to the program.
  std::vector<Row> rows;
  for (int late : {0, 1, 2, 3, 10})
    for (int32 offset : {0, 128})
      rows.push_back({std::to_string(late) + " blocks late, the point at " + std::to_string(offset),
                      then({Choose2}, late, EmptyBlock),
                      {gainAt(0, false), freqAt(0, false), programAt(offset, 2)}});
  // A value that stands while program 2 is current is program 2's from then on: such rows come
  // after those in which program 2's values are to win over the same values.
  rows.insert(rows.end(),
              {
                  {"chosen, processing stopped and started again",
                   {Choose2, EmptyBlock, ProcessingRestarts},
                   {gainAt(0, false), freqAt(0, false), programAt(128, 2)}},
                  {"chosen, processing stopped and started again, the block a second later",
                   {Choose2, ProcessingRestarts, SecondPasses},
                   {gainAt(0, false), freqAt(0, false), programAt(0, 2)}},
                  {"chosen, deactivated and activated again",
                   {Choose2, EmptyBlock, Reactivates},
                   {gainAt(0, false), freqAt(0, false), programAt(128, 2)}},
                  {"chosen, 15 blocks and a second before",
                   then({Choose2, SecondPasses}, 15, EmptyBlock),
                   {gainAt(0, false), freqAt(0, false), programAt(0, 2)}},
                  {"chosen 40 blocks before, within the time",
                   then({Choose2}, 40, EmptyBlock),
                   {gainAt(0, false), freqAt(0, false), programAt(128, 2)}},
                  {"the current program sent again", {}, {gainAt(0, true), programAt(0, 1)}},
                  {"the current program's point after Freq and Gain",
                   {},
                   {freqAt(0, true), gainAt(10, true), programAt(20, 1)}},
                  {"a program sent only to the processor", {}, {gainAt(0, true), programAt(0, 3)}},
                  {"the editor's own program change sent back", {EditorChooses2}, {gainAt(0, true), programAt(0, 2)}},
                  {"chosen; the block: Gain before the program's point, Freq after it",
                   {Choose2},
                   {gainAt(0, false), programAt(10, 2), freqAt(20, true)}},
                  {"chosen, and carried by a block before",
                   {Choose2, BlockOfProgram2},
                   {gainAt(0, true), programAt(0, 2)}},
                  {"chosen, and carried by a block 3 late before",
                   {Choose2, EmptyBlock, EmptyBlock, EmptyBlock, BlockOfProgram2},
                   {gainAt(0, true), freqAt(0, true), programAt(128, 2)}},
                  {"chosen, and the block carries another program", {Choose2}, {gainAt(0, true), programAt(0, 3)}},
                  {"chosen 16 blocks and a second before",
                   then({Choose2, SecondPasses}, 16, EmptyBlock),
                   {gainAt(0, true), freqAt(0, true), programAt(0, 2)}},
                  {"chosen 16 blocks and a second before, the point at 128",
                   then({Choose2, SecondPasses}, 16, EmptyBlock),
                   {gainAt(0, true), freqAt(0, true), programAt(128, 2)}},
              });
  CHostParameterChanges changes{HostParameterCount + 1, 2};
  const auto processWith = [&](const std::vector<Point>& points) {
    changes.clear();
    for (const Point& point : points) {
      const double value = point.id == programId ? program->toNormalized(point.value) : point.value;
      changes.addPoint(point.id, point.offset, value);
    }
    block.setParameterChanges(&changes, nullptr);
    processBlock();
    block.setParameterChanges(nullptr, nullptr);
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // Program 1 chosen, carried and settled.
    ASSERT_EQ(controller->setParamNormalized(programId, program->toNormalized(1)), kResultOk);
    processWith({{programId, 0, 1}});
    processWith({});
    runLoop.pumpAll();
    for (Before step : row.before) {
      switch (step) {
        case Choose2:
          EXPECT_EQ(controller->setParamNormalized(programId, program->toNormalized(2)), kResultOk);
          break;
        case EditorChooses2:
          registry->setCurrentProgram(2, nullptr);
          break;
        case EmptyBlock:
          processWith({});
          break;
        case BlockOfProgram2:
          processWith({{programId, 0, 2}});
          break;
        case ProcessingRestarts:
        case Reactivates:
          EXPECT_EQ(controller->setProcessing(false), kResultOk);
          if (step == Reactivates) {
            EXPECT_EQ(controller->setActive(false), kResultOk);
            EXPECT_EQ(controller->setActive(true), kResultOk);
          }
          EXPECT_EQ(controller->setProcessing(true), kResultOk);
          break;
        case SecondPasses:
          CTestRunLoop::advanceClock(1.0);
          break;
      }
      runLoop.pumpAll();
    }
    std::vector<ParamValue> expected = hostValues();
    const ParamValue programShown = controller->getParamNormalized(programId);
    for (const Point& point : row.block) {
      if (point.id == programId) continue;
      if (point.stands)
        expected[point.id] = point.value;
      else
        EXPECT_NE(expected[point.id], point.value) << "the program's value is the block's: the row shows nothing";
    }
    processWith(row.block);
    processWith({});
    runLoop.pumpAll();
    EXPECT_EQ(hostValues(), expected);
    EXPECT_EQ(controller->getParamNormalized(programId), programShown) << "the program";
  }
}

// A host that takes a lock of its own in its callbacks and holds it across a restore, which takes
// the undo history's lock of the plug-in, would meet the two in both orders if the editor's edits
// reached it with that lock held: every call into the host comes after the change let it go (the
// thread sanitizer, in its build, sees the two orders as a cycle otherwise).
class CUndoLockWatcher final : public CTestComponentHandler {
 public:
  explicit CUndoLockWatcher(CSyncObject& undoSync) : undoSync(undoSync) {}
  tresult PLUGIN_API beginEdit(ParamID) override { return look(); }
  tresult PLUGIN_API performEdit(ParamID, ParamValue) override { return look(); }
  tresult PLUGIN_API endEdit(ParamID) override { return look(); }
  tresult PLUGIN_API restartComponent(int32) override { return look(); }

  int calls = 0;
  int callsUnderTheLock = 0;
  std::mutex hostLock;

 private:
  // Whether another thread could take the lock now, as the host's restoring thread would.
  tresult look() {
    const std::lock_guard<std::mutex> host(hostLock);
    ++calls;
    bool free = false;
    std::thread other([&] {
      free = undoSync.tryAcquire();
      if (free) undoSync.release();
    });
    other.join();
    if (!free) ++callsUnderTheLock;
    return kResultOk;
  }
  CSyncObject& undoSync;
};

TEST_F(KadrinHeldGestures, TheEditorsEditsReachTheHostWithNoLockOfThePluginsHeld) {
  ASSERT_TRUE(openProcessing());
  ASSERT_NE(controller->getInterfaceObject(), nullptr);
  CUndoLockWatcher watcher(controller->getInterfaceObject()->getUndoSync());
  ASSERT_EQ(controller->setComponentHandler(&watcher), kResultTrue);
  const CPoint gain = centreOf("ui.main-window.knob-gain.knob-base");
  dragUp(int(gain.x), int(gain.y));
  pointerAt(int(gain.x), int(gain.y), 4, true);
  pointerAt(int(gain.x), int(gain.y), 4, false);
  runLoop.pumpAll();
  doubleClick(int(gain.x), int(gain.y));
  processBlock();
  endHeldGestures();
  EXPECT_GE(watcher.calls, 6);
  EXPECT_EQ(watcher.callsUnderTheLock, 0);
  // The host restores a state on a thread of its own, holding its lock across the call.
  Steinberg::IPtr<Steinberg::MemoryStream> state = Steinberg::owned(new Steinberg::MemoryStream);
  ASSERT_EQ(controller->getState(state), kResultOk);
  std::thread restorer([&] {
    const std::lock_guard<std::mutex> host(watcher.hostLock);
    state->seek(0, Steinberg::IBStream::kIBSeekSet, nullptr);
    EXPECT_EQ(controller->setState(state), kResultOk);
  });
  restorer.join();
  ASSERT_EQ(controller->setComponentHandler(&handler), kResultTrue);
}

}  // namespace
}  // namespace qen::test
