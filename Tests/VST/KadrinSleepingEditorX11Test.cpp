// Kadrin's editor on a real X display while nothing changes: the frame loop's timer sleeps, and
// the host's run loop calls none of the plug-in's timers until something needs drawing. The host's
// clock is moved on by the test instead of waited for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EditorTestSupport.h"
#include "Platform/CHostMainLoopDriver.h"
#include "UI/CUpdateTimer.h"
#include "UI/CUpdateTimerGroup.h"
#include "UI/CView.h"
#include "UI/CWindowSharedData.h"
// After gtest: Xlib defines None, Bool and Status as macros.
#include "Platform/X11/CX11Connection.h"
#include "X11HostPump.h"
#include "XvfbDisplay.h"

using namespace Steinberg;

namespace qen::test {
namespace {

class KadrinSleepingEditorOnX11 : public EditorFixture {
 protected:
  void SetUp() override {
    EditorFixture::SetUp();
    ASSERT_TRUE(display.isReady()) << display.getError();
    CAudioWrapperVST3Editor::setDisplayOpener(previousOpener);
    CHostMainLoopDriver::setClock(&CTestRunLoop::now);
    startKadrin();
  }
  void TearDown() override {
    EditorFixture::TearDown();
    CHostMainLoopDriver::setClock(nullptr);
  }

  /// Opens the editor in the display's host window and waits until its frame shows.
  CAudioWrapperVST3Editor* openEditor() {
    controller = makeController();
    CAudioWrapperVST3Editor* editor = makeEditor(controller, &frame);
    if (!editor || !attachTo(editor, display.getParentHandle())) return nullptr;
    const bool shown = pumpHostUntil(display, runLoop, [&] {
      const std::vector<unsigned char> pixel = display.readBack(display.getParent(), 223, 81, 1, 1);
      return pixel.size() == 4 && (pixel[0] | pixel[1] | pixel[2]) != 0;
    });
    return shown ? editor : nullptr;
  }
  /// Sends what the editors' connections still buffer and waits for the host's own requests,
  /// as a host's loop does between its rounds. The editors' connections are not synced: a sync
  /// reads their events ahead, where only the editors' own pumps look for them.
  void flushAll() {
    for (CX11Connection* connection : CX11Connection::getConnections()) connection->flush();
    XSync(display.getHost(), False);
  }
  /// Runs the host's loop over `seconds` of its clock in steps of `step`, the clock moved on
  /// instead of waited for.
  void runHostFor(double seconds, double step = 0.005) {
    for (double passed = 0; passed < seconds; passed += step) {
      CTestRunLoop::advanceClock(step);
      flushAll();
      runLoop.pump(0);
      while (XPending(display.getHost()) > 0) {
        XEvent ignored;
        XNextEvent(display.getHost(), &ignored);
      }
    }
  }
  /// The group that ticks the main window's render timer.
  static CUpdateTimerGroup* renderGroup(CAudioWrapperVST3Editor* editor) {
    CWindowRenderer* window = editor->getMainWindow();
    return window->getSharedData()->getUpdateTimerGroup(window->getRenderTimer()->getIntervalMs());
  }
  /// The controller's parameter whose title begins with `prefix`; -1 when there is none.
  Vst::ParamID paramTitled(const char* prefix) {
    const std::string wanted(prefix);
    for (int32 i = 0; i < controller->getParameterCount(); ++i) {
      Vst::ParameterInfo info{};
      if (controller->getParameterInfo(i, info) != kResultOk) continue;
      std::string title;
      for (int k = 0; info.title[k] && k < 128; ++k) title += char(info.title[k]);
      if (title.rfind(wanted, 0) == 0) return info.id;
    }
    return Vst::ParamID(-1);
  }
  /// The server's pixels of a view of the main window.
  std::vector<unsigned char> serverPixels(CAudioWrapperVST3Editor* editor, const char* view) {
    auto* found = dynamic_cast<CView*>(editor->getInterfaceRoot()->findObject(CString(view)));
    if (!found) return {};
    const CRectangle area = found->getLastTotalArea();
    flushAll();
    return display.readBack(display.getParent(), int(area.x), int(area.y), int(area.width), int(area.height));
  }

  CXvfbDisplay display;
  CAudioWrapperVST3* controller = nullptr;
};

TEST_F(KadrinSleepingEditorOnX11, AnOpenEditorWithNothingHappeningCallsAtMostFifteenTimersInTenSeconds) {
  CAudioWrapperVST3Editor* editor = openEditor();
  ASSERT_TRUE(editor);
  // Ten seconds from the moment the editor shows, its opening's animations included.
  const int callsBefore = runLoop.timerCalls;
  runHostFor(10.0);
  const int calls = runLoop.timerCalls - callsBefore;
  EXPECT_LE(calls, 15) << "timer calls in 10 s of an idle editor";
  EXPECT_GE(renderGroup(editor)->getSleeps(), 1);
  EXPECT_TRUE(runLoop.timers.empty()) << "no timer of the plug-in is registered while it sleeps";
  EXPECT_FALSE(runLoop.watches.empty()) << "the X connection and the wake-up stay watched";
  // And the next ten seconds call none at all.
  const int callsAsleep = runLoop.timerCalls;
  runHostFor(10.0, 0.05);
  EXPECT_EQ(runLoop.timerCalls, callsAsleep);
  EXPECT_EQ(editor->removed(), kResultOk);
  EXPECT_TRUE(runLoop.timers.empty());
}

TEST_F(KadrinSleepingEditorOnX11, AValueFromTheHostWhileTheEditorSleepsIsDrawnWithinOneFrame) {
  CAudioWrapperVST3Editor* editor = openEditor();
  ASSERT_TRUE(editor);
  const Vst::ParamID freq = paramTitled("Freq");
  ASSERT_NE(freq, Vst::ParamID(-1));
  struct CChange {
    const char* name;
    double value;
  };
  for (const CChange& change : {CChange{"up", 0.9}, CChange{"down", 0.2}}) {
    SCOPED_TRACE(change.name);
    runHostFor(2.0);
    ASSERT_TRUE(runLoop.timers.empty()) << "the editor sleeps";
    const std::vector<unsigned char> before = serverPixels(editor, "ui.main-window.knob-freq");
    ASSERT_FALSE(before.empty());
    const int sleeps = int(renderGroup(editor)->getSleeps());
    const int calls = runLoop.timerCalls;
    ASSERT_EQ(controller->setParamNormalized(freq, change.value), kResultOk);
    ASSERT_EQ(runLoop.timers.size(), 1u) << "the value wakes the frame loop";
    // One frame of the loop's rate later the host's timer has called once, and the knob shows it.
    runHostFor(1.0 / 40 + 0.002, 0.001);
    EXPECT_EQ(runLoop.timerCalls - calls, 1);
    EXPECT_NE(serverPixels(editor, "ui.main-window.knob-freq"), before) << "drawn within one frame";
    runHostFor(2.0);
    EXPECT_EQ(renderGroup(editor)->getSleeps(), sleeps + 1) << "and it sleeps again";
  }
  EXPECT_EQ(editor->removed(), kResultOk);
}

}  // namespace
}  // namespace qen::test
