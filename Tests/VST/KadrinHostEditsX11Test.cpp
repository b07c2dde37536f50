// What a host that writes touch automation on a tick of its own (Ardour, about every 32 ms) hears
// of the changes a user makes in one step in Kadrin's own interface on an X display (Xvfb): the
// editor embedded in the host's window, the server's pointer and keys, and blocks processed on
// an audio thread of the host's meanwhile. Each such change keeps its gesture open at least the
// shortest hold, so that one of the host's ticks falls inside it. The holds are timed on a clock
// the test drives, which the plug-in's main loop and the handler's record read alike.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "Audio/CHeldEditGestures.h"
#include "Core/CAppData.h"
#include "KadrinDesktopSupport.h"
#include "RecordingComponentHandler.h"
#include "kadrin-host/CHostProcessData.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace qen::test {
namespace {

// The host ids of Kadrin's host-automation parameters.
constexpr ParamID PeriodId = 1;
constexpr int HostParameterCount = 7;

class KadrinHostEditsOnX11 : public KadrinDesktopFixture {
 protected:
  bool hasWindowManager() const override { return false; }

  void SetUp() override {
    KadrinDesktopFixture::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(controller->setComponentHandler(&handler), kResultTrue);
    handler.setClock(&CTestRunLoop::now);
    ASSERT_EQ(messageOf(block.prepare(ProcessSetup{kRealtime, kSample32, 256, 44100.0}, {2}, {2})), "<success>");
    ASSERT_EQ(controller->setupProcessing(block.getSetup()), kResultOk);
    ASSERT_EQ(controller->setProcessing(true), kResultOk);
    // The host's audio thread: a block every 5 ms of the real clock, far more often than the
    // host's tick; a loaded machine may leave a hold without one, which then ends at its limit.
    audio = std::thread([this] {
      while (isRunning) {
        EXPECT_EQ(controller->process(block.getData()), kResultOk);
        block.advance();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
  }
  void TearDown() override {
    isRunning = false;
    if (audio.joinable()) audio.join();
    if (controller) {
      EXPECT_EQ(controller->setProcessing(false), kResultOk);
    }
    KadrinDesktopFixture::TearDown();
  }

  /// The host's values of the host-automation parameters.
  std::vector<ParamValue> hostValues() const {
    std::vector<ParamValue> values;
    for (int id = 0; id < HostParameterCount; ++id) values.push_back(controller->getParamNormalized(ParamID(id)));
    return values;
  }
  /// Everything recorded since the last forget.
  const std::vector<CRecordingComponentHandler::CCall>& calls() {
    for (const auto& call : handler.take()) recorded.push_back(call);
    return recorded;
  }
  bool areGesturesClosed() {
    return CRecordingComponentHandler::gestures(calls(), std::this_thread::get_id(), nullptr);
  }
  /// Pumps until every gesture opened is closed again, at most a second of the driven clock (a
  /// test failure when one stays open).
  void waitForClosedGestures() {
    const double end = CTestRunLoop::now() + 1.0;
    EXPECT_TRUE(waitFor([&] { return areGesturesClosed() || CTestRunLoop::now() > end; }));
    EXPECT_TRUE(areGesturesClosed()) << CRecordingComponentHandler::describe(calls());
  }
  void forget() {
    calls();
    recorded.clear();
  }
  CView* view(const char* name) {
    auto* found = dynamic_cast<CView*>(ui(name));
    EXPECT_TRUE(found) << name;
    return found;
  }
  /// A press and release of button (4 and 5 are the wheel's steps) with the pointer on view.
  void buttonOn(CView* target, unsigned button) {
    int x = 0, y = 0;
    ASSERT_TRUE(screenCentreOf(target, x, y));
    display->movePointer(x, y);
    pumpRounds(5);
    display->pressButton(button, true);
    display->pressButton(button, false);
    pumpRounds(2);
  }
  /// Two clicks in quick succession on the middle of view.
  void doubleClick(CView* target) {
    int x = 0, y = 0;
    ASSERT_TRUE(screenCentreOf(target, x, y));
    display->movePointer(x, y);
    pumpRounds(5);
    for (int i = 0; i < 2; ++i) {
      display->pressButton(1, true);
      pumpRounds(1);
      display->pressButton(1, false);
      pumpRounds(1);
    }
  }
  /// Drags view's middle upwards.
  void dragUp(CView* target) {
    int x = 0, y = 0;
    ASSERT_TRUE(screenCentreOf(target, x, y));
    drag(x, y, 0, -30);
  }
  /// Opens the list of a button with a click and picks item index of it.
  void chooseFrom(CView* button, int index) {
    clickView(button);
    CView* popup = nullptr;
    ASSERT_TRUE(waitFor([&] { return (popup = openedWindow(button, "ui:window-app-popup-list")) != nullptr; }));
    pumpRounds(10);
    clickParagraph(dynamic_cast<CTextView*>(popup->findObject(CString(".list"))), index);
  }
  /// Picks factory preset index from the Presets button's lists.
  void chooseFactoryPreset(int index) {
    CView* button = view("ui.main-window.title-bar.button-presets");
    clickView(button);
    CView* banks = nullptr;
    ASSERT_TRUE(waitFor([&] { return (banks = openedWindow(button, "ui:window-app-popup-list")) != nullptr; }));
    pumpRounds(10);
    auto* bankList = dynamic_cast<CTextView*>(banks->findObject(CString(".list")));
    clickParagraph(bankList, 1);
    CView* presets = nullptr;
    ASSERT_TRUE(waitFor([&] { return (presets = openedWindow(bankList, "ui:window-app-popup-list")) != nullptr; }));
    pumpRounds(10);
    clickParagraph(dynamic_cast<CTextView*>(presets->findObject(CString(".list"))), index);
  }

  CTestRunLoop::CDrivenClock drivenClock;
  CRecordingComponentHandler handler;
  CHostProcessData block;
  std::thread audio;
  std::atomic<bool> isRunning{true};
  std::vector<CRecordingComponentHandler::CCall> recorded;
};

TEST_F(KadrinHostEditsOnX11, EveryChangeInOneStepHoldsItsGestureAtLeastTheShortestHold) {
  ASSERT_FALSE(AppDataGlobal.setString(CString("is-mouse-wheel-on-lists"), CString("true"), nullptr));
  CView* freq = view("ui.main-window.knob-freq.knob-base");
  CView* gain = view("ui.main-window.knob-gain.knob-base");
  CView* signal = view("ui.main-window.title-bar.param-value-selector.object0.button");
  const struct {
    const char* what;
    std::function<void()> before, change;
  } cases[] = {
      {"double-click reset", [&] { dragUp(freq); }, [&] { doubleClick(freq); }},
      {"undo", [&] { dragUp(gain); }, [&] { clickView(view("ui.main-window.title-bar.history.button-undo")); }},
      {"A/B",
       [&] {
         clickView(view("ui.main-window.title-bar.ab-copy"));
         ASSERT_EQ(controller->setParamNormalized(PeriodId, 0.75), kResultOk);
       },
       [&] { clickView(view("ui.main-window.title-bar.button-ab")); }},
      {"a factory preset", nullptr, [&] { chooseFactoryPreset(3); }},
      {"a choice from the Signal popup", nullptr, [&] { chooseFrom(signal, 2); }},
      {"a wheel notch on a knob", nullptr, [&] { buttonOn(gain, 4); }},
      {"a wheel step on Signal", nullptr, [&] { buttonOn(signal, 5); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.before) c.before();
    pumpRounds(20);
    waitForClosedGestures();
    forget();
    const std::vector<ParamValue> before = hostValues();

    c.change();
    waitForClosedGestures();
    const std::vector<ParamValue> after = hostValues();
    int changed = 0;
    for (ParamID id = 0; id < ParamID(HostParameterCount); ++id) {
      if (after[id] == before[id]) continue;
      ++changed;
      const double held = CRecordingComponentHandler::heldFor(calls(), id);
      ASSERT_GE(held, 0.0) << "parameter " << id;
      EXPECT_GE(held, CHeldEditGestures::MinHoldSeconds - 1e-9)
          << "parameter " << id << ":\n" << CRecordingComponentHandler::describe(calls());
      // At the latest at the first check after the hold's limit.
      EXPECT_LE(held, CHeldEditGestures::MaxHoldSeconds + CHeldEditGestures::CheckSeconds + 1e-9)
          << "parameter " << id << ":\n" << CRecordingComponentHandler::describe(calls());
    }
    EXPECT_GT(changed, 0) << "nothing changed";
  }
  EXPECT_FALSE(AppDataGlobal.setString(CString("is-mouse-wheel-on-lists"), CString("false"), nullptr));
}

}  // namespace
}  // namespace qen::test
