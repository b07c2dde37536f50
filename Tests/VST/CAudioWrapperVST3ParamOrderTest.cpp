// One order for every parameter in the VST3 form: whichever of a main-thread change and the
// host's automation of the same parameter is made last, the instance plays it and the edit
// controller and a state saved now say it, also where one of them waited on its way.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioExtParamEchoes.h"
#include "Audio/CAudioExtParamList.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamSync.h"
#include "../Audio/HostStateTestSupport.h"
#include "ComponentStateSupport.h"
#include "EmbeddedApplication.h"
#include "Formats/VST3/CAudioWrapperVST3.h"
#include "Formats/VST3/CAudioWrapperVST3Parameter.h"
#include "Platform/SpinLock.h"
#include "RecordingComponentHandler.h"
#include "RecordingWrapper.h"
#include "kadrin-host/CHostParameterChanges.h"
#include "kadrin-host/CHostProcessData.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace qen::test {
namespace {

constexpr const char* GainName = "plugin.modMain.modKadrinModule.gain";
constexpr const char* GainKey = "modKadrinModule.gain";

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }
std::string textOf(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

/// The VST3 form with a step of the test's run where a change, its parameter let go, is about
/// to be told to the host: the window in which another thread's change can overtake the report.
class CReportWindowWrapper : public CRecordingWrapper<CAudioWrapperVST3> {
 public:
  void setAutomationValue(int index, double value) override {
    if (beforeReport) {
      const std::function<void()> step = std::move(beforeReport);
      beforeReport = nullptr;
      step();
    }
    CRecordingWrapper<CAudioWrapperVST3>::setAutomationValue(index, value);
  }
  std::function<void()> beforeReport;
};

class AudioWrapperVST3ParamOrder : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(application.start("vst3-order"), "<success>");
    wrapper = new CReportWindowWrapper;
    wrapper->setStores(application.getLocal(), application.getGlobal());
    ASSERT_EQ(wrapper->initialize(nullptr), kResultOk);
    CAudioExtParamList* list = wrapper->getExtParamList();
    for (int i = 0; list && i < list->getCount(); ++i)
      if ((*list)[i]->getExtName() == CString("Gain")) gain = ParamID((*list)[i]->getHostIndex());
    ASSERT_NE(gain, ParamID(-1));
    gainParam = wrapper->getCollector()->getParam(GainName);
    ASSERT_EQ(messageOf(block.prepare(ProcessSetup{kRealtime, kSample32, 64, 44100.0}, {2}, {2})), "<success>");
    ASSERT_EQ(wrapper->setupProcessing(block.getSetup()), kResultOk);
    ASSERT_EQ(wrapper->setActive(true), kResultOk);
  }
  void TearDown() override {
    if (!wrapper) return;
    wrapper->setActive(false);
    wrapper->terminate();
    wrapper->release();
  }

  /// One block on a thread of its own, as a host's audio thread runs it, carrying the host's
  /// Gain when hostGain is not negative.
  void blockOnAudioThread(double hostGain) {
    std::thread audio([&] { process(hostGain); });
    audio.join();
  }
  void process(double hostGain) {
    changes.clear();
    if (hostGain >= 0.0) changes.addPoint(gain, 0, hostGain);
    block.setParameterChanges(&changes, nullptr);
    wrapper->process(block.getData());
  }
  /// Gain's element as the audio side holds it once the blocks before ran: what the instance
  /// plays. Read only while no block runs.
  double playedGain() const {
    double value = gainParam->getAudioValues().getElementValue(0, 0, -1.0);
    for (CAudioEventListItem* item = gainParam->getEvents().getHead(); item; item = item->next) {
      const CAudioParamChangeData& change = item->event->change;
      if (change.group == 0 && change.first == 0 && change.count > 0) value = change.values[0];
    }
    return value;
  }
  /// Gain's element on the main side (what the interface shows and a state saves).
  double mainGain() const { return wrapper->value(GainName); }
  /// The real value of a host value of Gain.
  double realOf(double hostValue) const {
    double real = 0;
    CAudioParamStorageInfo layout;
    EXPECT_TRUE(extGain()->getRealValueOf(hostValue, real, layout));
    return real;
  }
  CAudioExtParam* extGain() const { return (*wrapper->getExtParamList())[int(gain)]; }
  /// A state of the instance with Gain's group holding the real values of hostValues, the
  /// instance's Gain left as it was.
  std::string stateWithGainElements(const std::vector<double>& hostValues) {
    std::vector<double> elements;
    for (double hostValue : hostValues) elements.push_back(realOf(hostValue));
    return textOf(withElements(bytesOf(stateWithGain(hostValues.at(0))), GainKey, elements));
  }
  /// Loads state, whose Gain's first element is the real value of stateGain, on a thread of its
  /// own while another thread holds the environment's lock, so that its batch waits; the host's
  /// automation of Gain at hostGain arrives meanwhile. Processing is on. False when the state's
  /// values never came in.
  bool loadStateMeetingTheHostsValue(const std::string& state, double stateGain, double hostGain) {
    CAudioEnv* env = wrapper->getAudioEnv();
    OSSpinLockLock(&env->lock);
    std::thread loader([&] { EXPECT_EQ(setStateOf(wrapper, state), kResultOk); });
    // (The bound only keeps a fault from hanging the test: the loader needs microseconds.)
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (mainGain() != realOf(stateGain) && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
    const bool loaded = mainGain() == realOf(stateGain);
    if (loaded) {
      blockOnAudioThread(hostGain);
      blockOnAudioThread(-1);
    }
    OSSpinLockUnlock(&env->lock);
    loader.join();
    for (int b = 0; b < 3; ++b) blockOnAudioThread(-1);
    return loaded;
  }
  /// A state of the instance with Gain at hostValue, the instance's Gain left as it was.
  std::string stateWithGain(double hostValue) {
    const ParamValue before = wrapper->getParamNormalized(gain);
    EXPECT_EQ(wrapper->setParamNormalized(gain, hostValue), kResultOk);
    const std::string state = stateOf(wrapper);
    EXPECT_EQ(wrapper->setParamNormalized(gain, before), kResultOk);
    return state;
  }
  /// The instance, its controller, its main side and a state saved now agree on Gain.
  void expectAgreement(double hostValue, const char* when) {
    SCOPED_TRACE(when);
    const double real = realOf(hostValue);
    EXPECT_DOUBLE_EQ(playedGain(), real) << "what the instance plays";
    EXPECT_DOUBLE_EQ(mainGain(), real) << "what the interface shows";
    EXPECT_NEAR(wrapper->getParamNormalized(gain), hostValue, 1e-9) << "what the edit controller says";
  }

  CEmbeddedApplication application;
  CReportWindowWrapper* wrapper = nullptr;
  ParamID gain = ParamID(-1);
  CAudioParam* gainParam = nullptr;
  CHostProcessData block;
  CHostParameterChanges changes{2, 4};
};

// A user's edit waits for the next block while another thread holds the environment's lock;
// the block brings the host's automation of the same parameter, made after the edit.
TEST_F(AudioWrapperVST3ParamOrder, AnEditThatWaitedDoesNotUndoTheHostsLaterValue) {
  ASSERT_EQ(wrapper->setProcessing(true), kResultOk);
  process(-1);
  ASSERT_EQ(wrapper->setParamNormalized(gain, 0.3), kResultOk);
  CAudioEnv* env = wrapper->getAudioEnv();
  OSSpinLockLock(&env->lock);
  blockOnAudioThread(0.8);
  OSSpinLockUnlock(&env->lock);
  for (int b = 0; b < 3; ++b) blockOnAudioThread(-1);
  expectAgreement(0.8, "the host's value came last");
  EXPECT_EQ(wrapper->setProcessing(false), kResultOk);
}

// A state load applies its values, then hands them to the audio side in one batch; the host's
// automation of Gain arrives between the two.
TEST_F(AudioWrapperVST3ParamOrder, AStateHandedOverAfterTheHostsLaterValueDoesNotUndoIt) {
  ASSERT_EQ(wrapper->setParamNormalized(gain, 0.6), kResultOk);
  const std::string state = stateWithGain(0.2);
  ASSERT_EQ(wrapper->setProcessing(true), kResultOk);
  process(-1);
  CAudioEnv* env = wrapper->getAudioEnv();
  OSSpinLockLock(&env->lock);
  std::thread loader([&] { EXPECT_EQ(setStateOf(wrapper, state), kResultOk); });
  // The state's values are in; its batch waits for the lock. (The bound only keeps a fault
  // from hanging the test: the loader needs microseconds.)
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (mainGain() != realOf(0.2) && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
  ASSERT_EQ(mainGain(), realOf(0.2));
  blockOnAudioThread(0.9);
  blockOnAudioThread(-1);
  OSSpinLockUnlock(&env->lock);
  loader.join();
  for (int b = 0; b < 3; ++b) blockOnAudioThread(-1);
  expectAgreement(0.9, "the host's value came after the state's");
  EXPECT_EQ(wrapper->setProcessing(false), kResultOk);
}

// A state load lets Gain go before its change is told to the controller; the host's block,
// applied in that moment, is the newer change, and the controller must not be left with the
// state's value while the instance plays the host's.
TEST_F(AudioWrapperVST3ParamOrder, AHostValueAppliedBeforeAStatesReportIsWhatTheControllerSays) {
  ASSERT_EQ(wrapper->setParamNormalized(gain, 0.6), kResultOk);
  const std::string state = stateWithGain(0.2);
  ASSERT_EQ(wrapper->setProcessing(true), kResultOk);
  process(-1);
  wrapper->beforeReport = [&] { blockOnAudioThread(0.9); };
  ASSERT_EQ(setStateOf(wrapper, state), kResultOk);
  ASSERT_FALSE(wrapper->beforeReport) << "the state's change of Gain was not reported";
  for (int b = 0; b < 2; ++b) blockOnAudioThread(-1);
  expectAgreement(0.9, "the host's value came between the state and its report");
  EXPECT_EQ(wrapper->setProcessing(false), kResultOk);
}

// The host's edit through the controller waits for Gain, which another thread holds, while the
// host's block brings its automation of Gain and finds Gain held too: the edit, applied last, is
// what the instance plays and what the controller says.
TEST_F(AudioWrapperVST3ParamOrder, AHostEditAppliedAfterItsAutomationIsWhatTheControllerSays) {
  ASSERT_EQ(wrapper->setProcessing(true), kResultOk);
  process(-1);
  std::thread edit;
  {
    CAudioParamSync held(gainParam, nullptr);
    edit = std::thread([&] { EXPECT_EQ(wrapper->setParamNormalized(gain, 0.3), kResultOk); });
    // The edit stored its value and waits for Gain. (The bound only keeps a fault from hanging
    // the test.)
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (wrapper->getParamNormalized(gain) != 0.3 && std::chrono::steady_clock::now() < giveUp)
      std::this_thread::yield();
    blockOnAudioThread(0.8);
  }
  edit.join();
  for (int b = 0; b < 2; ++b) blockOnAudioThread(-1);
  expectAgreement(0.3, "the host's edit was applied after its automation");
  EXPECT_EQ(wrapper->setProcessing(false), kResultOk);
}

// A state is outside input: its Gain may have two elements (hand-made, another plug-in's), of
// which the instance uses the first. Whether such a state meets the host's automation of Gain,
// or came before the one that does, the host's later value is what the instance plays, what
// the controller says and what a state saved now holds; and the host's value sent again is heard.
TEST_F(AudioWrapperVST3ParamOrder, AfterAStateOfTwoGainElementsTheHostsLaterValueWins) {
  ASSERT_EQ(wrapper->setParamNormalized(gain, 0.6), kResultOk);
  struct Case {
    const char* what;
    std::vector<double> before, racing;
    double host;
  };
  const Case cases[] = {
      {"the state meeting the host's value has two elements", {}, {0.2, 0.05}, 0.9},
      {"a state of two elements came before", {0.4, 0.1}, {0.3}, 0.85},
  };
  std::vector<std::string> before, racing;
  for (const Case& c : cases) {
    before.push_back(c.before.empty() ? std::string() : stateWithGainElements(c.before));
    racing.push_back(stateWithGainElements(c.racing));
  }
  ASSERT_EQ(wrapper->setProcessing(true), kResultOk);
  process(-1);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    if (!before[i].empty()) {
      ASSERT_EQ(setStateOf(wrapper, before[i]), kResultOk);
      for (int b = 0; b < 2; ++b) blockOnAudioThread(-1);
      expectAgreement(c.before[0], "the earlier state loaded");
    }
    ASSERT_TRUE(loadStateMeetingTheHostsValue(racing[i], c.racing[0], c.host));
    expectAgreement(c.host, "the host's value came after the state's");
    EXPECT_EQ(elementsIn(bytesOf(stateOf(wrapper)), GainKey), std::vector<double>{realOf(c.host)})
        << "what a state saved now holds";
    blockOnAudioThread(c.host);
    blockOnAudioThread(-1);
    expectAgreement(c.host, "the host sent its value again");
  }
  EXPECT_EQ(wrapper->setProcessing(false), kResultOk);
}

// The host's value finds Gain held by the main thread and waits in its slot through a stop;
// a state then puts Gain back to the value it had before. The state wins, the controller is
// told so, and the host playing its lane at the same value again is heard.
TEST_F(AudioWrapperVST3ParamOrder, AParkedHostValueDroppedForANewerStateLeavesTheControllerWithTheInstance) {
  ASSERT_EQ(wrapper->setParamNormalized(gain, 0.5), kResultOk);
  const std::string state = stateOf(wrapper);
  ASSERT_EQ(wrapper->setProcessing(true), kResultOk);
  process(-1);
  {
    CAudioParamSync held(gainParam, nullptr);
    std::thread audio([&] {
      process(0.85);
      wrapper->setProcessing(false);
    });
    audio.join();
  }
  ASSERT_EQ(mainGain(), realOf(0.5)) << "the host's value did not wait";
  ASSERT_EQ(setStateOf(wrapper, state), kResultOk);
  ASSERT_EQ(wrapper->setProcessing(true), kResultOk);
  for (int b = 0; b < 2; ++b) blockOnAudioThread(-1);
  expectAgreement(0.5, "the state came after the parked value");

  blockOnAudioThread(0.85);
  blockOnAudioThread(-1);
  expectAgreement(0.85, "the host sent its value again");
  EXPECT_EQ(wrapper->setProcessing(false), kResultOk);
}

// The host's last value waits in its slot; processing stays on and no block comes. A state
// saved now holds it, as the controller already says it.
TEST_F(AudioWrapperVST3ParamOrder, AStateSavedWithProcessingOnAndNoBlockComingHoldsTheHostsLastValue) {
  ASSERT_EQ(wrapper->setParamNormalized(gain, 0.5), kResultOk);
  ASSERT_EQ(wrapper->setProcessing(true), kResultOk);
  process(-1);
  {
    CAudioParamSync held(gainParam, nullptr);
    blockOnAudioThread(0.7);
  }
  ASSERT_EQ(mainGain(), realOf(0.5)) << "the host's value did not wait";
  const std::string saved = stateOf(wrapper);
  ASSERT_EQ(wrapper->setParamNormalized(gain, 0.1), kResultOk);
  ASSERT_EQ(setStateOf(wrapper, saved), kResultOk);
  EXPECT_DOUBLE_EQ(mainGain(), realOf(0.7));
  EXPECT_EQ(wrapper->setProcessing(false), kResultOk);
}

// Where the controller already holds the value a host sends (it sent it before) but the
// instance holds another, the value is applied all the same.
TEST_F(AudioWrapperVST3ParamOrder, AHostValueTheInstanceDoesNotHoldIsAppliedThoughTheHostSentItBefore) {
  ASSERT_EQ(wrapper->setParamNormalized(gain, 0.4), kResultOk);
  auto* parameter = FCast<CAudioWrapperVST3Parameter>(wrapper->getParameterObject(gain));
  ASSERT_NE(parameter, nullptr);
  parameter->setNormalizedQuietly(0.6);
  ASSERT_EQ(wrapper->setProcessing(true), kResultOk);
  blockOnAudioThread(0.6);
  blockOnAudioThread(-1);
  expectAgreement(0.6, "by automation");
  parameter->setNormalizedQuietly(0.3);
  ASSERT_EQ(wrapper->setProcessing(false), kResultOk);
  ASSERT_EQ(wrapper->setParamNormalized(gain, 0.3), kResultOk);
  EXPECT_DOUBLE_EQ(mainGain(), realOf(0.3)) << "by the host's main thread";
}

// A host that passes every edit the controller tells it on to the processor (Ardour does) sends
// each step of a fast edit back a block or two later, after the user's next step was made: that
// is no change of the host's. The step after it still reaches the host, and the instance, the
// controller and a state keep the user's last value.
// The waits are timed on a clock the test drives, which stands still unless a row moves it.
class AudioWrapperVST3EchoingHost : public AudioWrapperVST3ParamOrder {
 protected:
  void SetUp() override {
    CAudioExtParamEchoes::setClock(&drivenNow);
    AudioWrapperVST3ParamOrder::SetUp();
    ASSERT_EQ(wrapper->setComponentHandler(&handler), kResultTrue);
    ASSERT_EQ(wrapper->setProcessing(true), kResultOk);
    process(-1);
  }
  void TearDown() override {
    if (wrapper) {
      EXPECT_EQ(wrapper->setProcessing(false), kResultOk);
      wrapper->setComponentHandler(nullptr);
    }
    AudioWrapperVST3ParamOrder::TearDown();
    CAudioExtParamEchoes::setClock(nullptr);
  }
  /// The driven clock, read by the waits on every thread.
  static double drivenNow() { return drivenSeconds.load(); }
  /// Time passes on the driven clock, as it does while the host runs no block.
  static void advance(double seconds) { drivenSeconds.store(drivenSeconds.load() + seconds); }
  /// n blocks without a value, on a thread of the host's.
  void blocks(int n) {
    std::thread audio([&] {
      for (int b = 0; b < n; ++b) process(-1);
    });
    audio.join();
  }
  /// The user's steps 0.3, 0.4 and 0.5, which the host does not send back.
  void stepsNotSentBack() {
    for (double step : {0.3, 0.4, 0.5}) userStep(step);
  }
  /// Runs each row after the host's own start, and checks that the instance, its main side,
  /// the controller and a state saved now end at the row's value.
  template <class Rows>
  void expectEachRowPlays(const Rows& rows) {
    for (const auto& row : rows) {
      SCOPED_TRACE(row.what);
      // The host's own start, after which nothing is waited for.
      blockOnAudioThread(0.1);
      row.run();
      // A change on the main thread reaches what the instance plays with the next block.
      EXPECT_DOUBLE_EQ(mainGain(), realOf(row.played)) << "what the interface shows";
      EXPECT_NEAR(wrapper->getParamNormalized(gain), row.played, 1e-9) << "what the edit controller says";
      EXPECT_EQ(stateOf(wrapper), stateWithGain(row.played)) << "a state saved now";
      blockOnAudioThread(-1);
      expectAgreement(row.played, "after a block");
    }
  }
  struct CRow {
    const char* what;
    std::function<void()> run;
    double played;
  };
  /// A step of the user's edit of Gain, made on the interface's thread as the interface makes it.
  void userStep(double hostValue) { gainParam->setSingleElement(realOf(hostValue), nullptr, nullptr); }
  /// Values alike but for the rounding of a conversion and back.
  static ::testing::AssertionResult near(const std::vector<double>& values, const std::vector<double>& expected) {
    bool alike = values.size() == expected.size();
    for (size_t i = 0; alike && i < values.size(); ++i) alike = std::abs(values[i] - expected[i]) < 1e-9;
    if (alike) return ::testing::AssertionSuccess();
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    for (double value : values) failure << value << " ";
    return failure;
  }
  /// The values told to the host by performEdit since the last look.
  std::vector<double> told() {
    std::vector<double> values;
    for (const CRecordingComponentHandler::CCall& call : handler.take())
      if (call.kind == CRecordingComponentHandler::Perform && call.id == gain) values.push_back(call.value);
    return values;
  }

  CRecordingComponentHandler handler;
  static inline std::atomic<double> drivenSeconds{1000.0};
};

TEST_F(AudioWrapperVST3EchoingHost, AnEarlierStepSentBackBeforeTheNextIsToldLeavesTheNextStanding) {
  userStep(0.3);
  // The host's block sends the first step back after the second was made, before it was told.
  wrapper->beforeReport = [&] { blockOnAudioThread(0.3); };
  userStep(0.5);
  ASSERT_FALSE(wrapper->beforeReport);
  EXPECT_TRUE(near(told(), {0.3, 0.5})) << "every step reaches the host";
  blockOnAudioThread(0.5);
  blockOnAudioThread(-1);
  expectAgreement(0.5, "after the last step came back");
  EXPECT_EQ(stateOf(wrapper), stateWithGain(0.5)) << "a state saved now";
}

TEST_F(AudioWrapperVST3EchoingHost, AnEarlierStepSentBackAfterTheNextWasToldDoesNotPullTheInstanceBack) {
  for (double step : {0.3, 0.4, 0.5}) userStep(step);
  EXPECT_TRUE(near(told(), {0.3, 0.4, 0.5}));
  for (double echo : {0.3, 0.4}) {
    blockOnAudioThread(echo);
    expectAgreement(0.5, "an earlier step came back");
  }
  blockOnAudioThread(0.5);
  expectAgreement(0.5, "the last step came back");
  // The host's own change after that is taken.
  blockOnAudioThread(0.45);
  expectAgreement(0.45, "the host's own value");
  EXPECT_EQ(told(), std::vector<double>{}) << "the host's values are not told back";
}

// Each value told is waited for once, from the host's blocks after its telling on: the newest
// step's too, though it is no news when it comes back. What the host sends besides, a value it
// already sent back, one it was never told or one it kept beyond the wait, is a change of its own
// (an undo in the host, its own control, a lane), whether a block carries it or its main thread.
TEST_F(AudioWrapperVST3EchoingHost, EachValueToldIsAnsweredOnceAndAnythingElseIsTheHostsOwn) {
  const int wait = int(CAudioExtParamEchoes::WaitBlocks);
  // The user's steps 0.3, 0.4 and 0.5, each sent back in the host's next block.
  const auto stepsEachSentBack = [&] {
    for (double step : {0.3, 0.4, 0.5}) {
      userStep(step);
      blockOnAudioThread(step);
    }
  };
  const CRow rows[] = {
      {"the host's own change to the step before the last, in its next block",
       [&] {
         stepsEachSentBack();
         blockOnAudioThread(0.4);
       },
       0.4},
      {"the same from its main thread, no block after",
       [&] {
         stepsEachSentBack();
         EXPECT_EQ(wrapper->setParamNormalized(gain, 0.4), kResultOk);
       },
       0.4},
      {"the newest step was answered: the host's change to it after the user's next step",
       [&] {
         stepsEachSentBack();
         userStep(0.6);
         blockOnAudioThread(0.5);
       },
       0.5},
      {"an earlier step sent back after the last was told", [&] {
         stepsNotSentBack();
         blockOnAudioThread(0.3);
       },
       0.5},
      {"a step sent back twice: the second is the host's own",
       [&] {
         stepsNotSentBack();
         blockOnAudioThread(0.3);
         blockOnAudioThread(0.3);
       },
       0.3},
      {"a step the host was never told, a newer one replacing it before its telling",
       [&] {
         {
           CAudioParamSync scope(gainParam, nullptr);
           gainParam->setSingleElement(realOf(0.3), nullptr, &scope);
           gainParam->setSingleElement(realOf(0.4), nullptr, &scope);
         }
         blockOnAudioThread(0.3);
       },
       0.3},
      {"a step sent back within the host's blocks after its telling",
       [&] {
         stepsNotSentBack();
         blocks(wait - 1);
         blockOnAudioThread(0.4);
       },
       0.5},
      {"the same value after them: the host's own",
       [&] {
         stepsNotSentBack();
         blocks(wait);
         blockOnAudioThread(0.4);
       },
       0.4},
      {"the blocks counted from the telling, which waited for more of them than the wait",
       [&] {
         wrapper->beforeReport = [&] { blocks(wait + 4); };
         userStep(0.3);
         userStep(0.4);
         blockOnAudioThread(0.3);
       },
       0.4},
  };
  expectEachRowPlays(rows);
}

// A value told is waited for only while the host runs: blocks that stopped for longer than the
// wait (a transport stopped with processing on), processing switched off meanwhile, or blocks
// that last longer than the wait end it, and the host's own change to that value (an undo in the
// host, its own control, a lane) is taken, in a block or from its main thread. Within the wait a
// value sent back is still answered.
TEST_F(AudioWrapperVST3EchoingHost, AToldValueIsWaitedForOnlyWhileTheHostRuns) {
  const double wait = CAudioExtParamEchoes::WaitSeconds;
  const CRow rows[] = {
      {"no block for longer than the wait, then the host's own change to a step in its block",
       [&] {
         stepsNotSentBack();
         advance(wait + 0.01);
         blockOnAudioThread(0.4);
       },
       0.4},
      {"the same from its main thread",
       [&] {
         stepsNotSentBack();
         advance(wait + 0.01);
         EXPECT_EQ(wrapper->setParamNormalized(gain, 0.4), kResultOk);
       },
       0.4},
      {"processing switched off and on, then the host's own change in its first block",
       [&] {
         stepsNotSentBack();
         EXPECT_EQ(wrapper->setProcessing(false), kResultOk);
         EXPECT_EQ(wrapper->setProcessing(true), kResultOk);
         blockOnAudioThread(0.4);
       },
       0.4},
      {"processing off, the host's own change from its main thread",
       [&] {
         stepsNotSentBack();
         EXPECT_EQ(wrapper->setProcessing(false), kResultOk);
         EXPECT_EQ(wrapper->setParamNormalized(gain, 0.4), kResultOk);
         EXPECT_EQ(wrapper->setProcessing(true), kResultOk);
       },
       0.4},
      {"blocks longer than the wait: the host's own change in the second block after the telling",
       [&] {
         stepsNotSentBack();
         advance(wait / 2 + 0.01);
         blocks(1);
         advance(wait / 2 + 0.01);
         blockOnAudioThread(0.4);
       },
       0.4},
      {"blocks paused for less than the wait: an earlier step sent back after them",
       [&] {
         stepsNotSentBack();
         advance(wait - 0.01);
         blockOnAudioThread(0.4);
       },
       0.5},
  };
  expectEachRowPlays(rows);
}


}  // namespace
}  // namespace qen::test
