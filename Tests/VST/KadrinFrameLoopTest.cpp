// Kadrin's editor inside a host: the frame loop of the open interface runs on the host's run loop.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <poll.h>

#include <thread>

#include "../UI/SurfacePictureSupport.h"
#include "AllocationCounter.h"
#include "Core/CTickWork.h"
#include "EditorTestSupport.h"
#include "KadrinInterfaceSupport.h"
#include "UI/CSectorMap.h"
#include "UI/CUpdateTimer.h"
#include "UI/CUpdateTimerGroup.h"
#include "UI/CVizExchange.h"
#include "UI/CVizListener.h"
#include "UI/CWindowSharedData.h"

namespace qen::test {
namespace {

class KadrinFrameLoop : public KadrinInterfaceFixture {
 protected:
  /// The controller's frequency parameter; -1 when there is none.
  Steinberg::Vst::ParamID frequencyParam() {
    for (Steinberg::int32 i = 0; i < controller->getParameterCount(); ++i) {
      Steinberg::Vst::ParameterInfo info{};
      if (controller->getParameterInfo(i, info) != Steinberg::kResultOk) continue;
      if (info.title[0] == 'F' && info.title[1] == 'r') return info.id;
    }
    return Steinberg::Vst::ParamID(-1);
  }
  /// Waits until the host's next timer is due.
  void waitUntilTickDue() {
    const double due = runLoop.timers.front().due;
    while (CTestRunLoop::now() < due) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  /// One run of the host's loop once its timer is due, as an idle host runs it.
  void oneTick() {
    waitUntilTickDue();
    runLoop.pump(0);
  }
  /// The group that ticks the window's render timer.
  static CUpdateTimerGroup* renderGroup(CWindowRenderer* window) {
    return window->getSharedData()->getUpdateTimerGroup(window->getRenderTimer()->getIntervalMs());
  }
  /// Ticks until the group lets ticks pass unsent (the editor idles); false when it never does.
  bool idleUntilTicksPass(CWindowRenderer* window) {
    for (int i = 0; i < 60; ++i) {
      const std::int64_t passed = renderGroup(window)->getPassedTicks();
      oneTick();
      if (renderGroup(window)->getPassedTicks() > passed) return true;
    }
    return false;
  }
};

TEST_F(KadrinFrameLoop, AnOpenViewHoldsOneTimerOnTheHostsRunLoopAtMostRegisteredOncePerWaking) {
  CAudioWrapperVST3Editor* editor = openEditor();
  ASSERT_TRUE(editor);
  CWindowRenderer* window = editor->getMainWindow();
  ASSERT_TRUE(window);
  const int framesBefore = window->getFrameCounter();
  const double end = CTestRunLoop::now() + 0.5;
  while (CTestRunLoop::now() < end) runLoop.pump(30);
  EXPECT_GE(window->getFrameCounter() - framesBefore, 10) << "the frame loop runs";
  EXPECT_LE(runLoop.timers.size(), 1u);
  // Registered when the view opened and again only after each sleep of the idle frame loop.
  const auto registrationsAllowed = [&] { return 1 + int(renderGroup(window)->getSleeps()); };
  EXPECT_LE(runLoop.timerRegistrations, registrationsAllowed()) << "no registration per tick";

  // A host's change of a parameter is drawn by the ticks of the same timer.
  const CMemorySurface& surface = headlessSurface(window);
  const std::size_t bytes = std::size_t(surface.getWidth()) * std::size_t(surface.getHeight()) * 4;
  const std::vector<unsigned char> before(surface.getPixels(), surface.getPixels() + bytes);
  const Steinberg::Vst::ParamID freq = frequencyParam();
  ASSERT_NE(freq, Steinberg::Vst::ParamID(-1));
  controller->setParamNormalized(freq, 0.9);
  EXPECT_EQ(runLoop.timers.size(), 1u) << "the change has the timer";
  for (const double stop = CTestRunLoop::now() + 0.2; CTestRunLoop::now() < stop;) runLoop.pump(30);
  writeSurfacePicture(surface, "KADRIN_INTERFACE_PICTURE", "-frame-loop-change");
  EXPECT_NE(std::memcmp(before.data(), surface.getPixels(), bytes), 0) << "the change is drawn";
  EXPECT_LE(runLoop.timers.size(), 1u);
  EXPECT_LE(runLoop.timerRegistrations, registrationsAllowed());
  const int registrations = runLoop.timerRegistrations;
  EXPECT_EQ(editor->removed(), Steinberg::kResultOk);
  EXPECT_TRUE(runLoop.timers.empty()) << "the closed view leaves no timer behind";
  EXPECT_EQ(runLoop.timerRegistrations, registrations);
  EXPECT_TRUE(faultLines().empty());
}

TEST_F(KadrinFrameLoop, AnIdleTickTakesNothingFromTheHeap) {
  CAudioWrapperVST3Editor* editor = openEditor();
  ASSERT_TRUE(editor);
  // The opening's animations end, and the idle frame loop sleeps.
  for (int i = 0; i < 60 && !runLoop.timers.empty(); ++i) runLoop.pump(30);
  ASSERT_TRUE(runLoop.timers.empty());
  // One tick as the host runs it: the timer's call when it is due, then the handlers of the
  // descriptors that became readable (the work the tick posted). Only the plug-in's calls are
  // counted, not the test host's own lists.
  const std::vector<CTestRunLoop::CWatch> watches = runLoop.watches;
  std::vector<pollfd> entries;
  for (const auto& watch : watches) entries.push_back(pollfd{watch.fd, POLLIN, 0});
  const auto tick = [&] {
    CTestRunLoop::CTimer& timer = runLoop.timers.front();
    while (CTestRunLoop::now() < timer.due) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    timer.due += timer.interval;
    CAllocationCounter counter;
    timer.handler->onTimer();
    for (pollfd& entry : entries) entry.revents = 0;
    if (poll(entries.data(), nfds_t(entries.size()), 0) > 0) {
      for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].revents & POLLIN) watches[i].handler->onFDIsSet(watches[i].fd);
    }
    return counter.total();
  };
  // A wake-up with nothing to draw, then the ticks until the loop sleeps again: one full tick
  // and those let pass.
  int ticks = 0;
  const auto wakeAndIdle = [&] {
    std::int64_t calls = 0;
    {
      CAllocationCounter counter;
      CTickWork::raise();
      calls += counter.total();
    }
    EXPECT_EQ(runLoop.timers.size(), 1u);
    for (int i = 0; i < 40 && !runLoop.timers.empty(); ++i, ++ticks) calls += tick();
    EXPECT_TRUE(runLoop.timers.empty());
    return calls;
  };
  wakeAndIdle();
  ticks = 0;
  std::int64_t heapCalls = 0;
  for (int i = 0; i < 3; ++i) heapCalls += wakeAndIdle();
  EXPECT_GE(ticks, 3 * CUpdateTimerGroup::TicksBeforeSleep);
  EXPECT_EQ(heapCalls, 0) << "heap calls in " << ticks << " idle ticks and their wake-ups";
  EXPECT_EQ(runLoop.watches.size(), watches.size());
  EXPECT_TRUE(faultLines().empty());
}

/// Each source of a frame's work, made while the editor idles and the ticks pass unsent: the next
/// tick is a full frame again and draws it as when every tick was full.
TEST_F(KadrinFrameLoop, AChangeMadeWhileTheTicksPassIsDrawnByTheNextTick) {
  CAudioWrapperVST3Editor* editor = openEditor();
  ASSERT_TRUE(editor);
  CWindowRenderer* window = editor->getMainWindow();
  ASSERT_TRUE(window && window->getRenderTimer());
  CObject* root = editor->getInterfaceRoot();
  auto* knob = dynamic_cast<CView*>(root->findObject("ui.main-window.knob-freq.knob-base"));
  ASSERT_TRUE(knob);
  const Steinberg::Vst::ParamID freq = frequencyParam();
  ASSERT_NE(freq, Steinberg::Vst::ParamID(-1));
  const CPoint onKnob = centreOf("ui.main-window.knob-freq.knob-base");
  const CPoint offKnobs = centreOf("ui.main-window.title-bar");

  struct CSource {
    const char* name;
    std::function<void()> make;
    int ticks;  // the change is drawn within these ticks: as many as when every tick was full
  };
  const std::vector<CSource> sources = {
      // A layout or value change queued on the interface's expression system.
      {"a host's parameter change", [&] { controller->setParamNormalized(freq, 0.8); }, 1},
      {"a host's parameter change back", [&] { controller->setParamNormalized(freq, 0.3); }, 1},
      // A redraw request straight to the sector map.
      {"a view's redraw request", [&] { knob->redrawAll(); }, 1},
      // Sectors made dirty on the sector map itself, as an attribute change that drops a
      // view's snapshot does.
      {"a view's snapshot dropped", [&] { window->getSectorMap()->clearSnapshot(knob->getLastTotalArea(), knob); }, 1},
      // The knob's scale fades in on "render" while the pointer is over it (from the frame after
      // the one that starts it), and out after it left.
      {"the pointer over a knob (its scale fades in)", [&] { pointerAt(int(onKnob.x), int(onKnob.y), 0, false); }, 2},
      {"the pointer leaving it (the scale fades out)", [&] { pointerAt(int(offKnobs.x), int(offKnobs.y), 0, false); }, 1},
  };
  for (const CSource& source : sources) {
    SCOPED_TRACE(source.name);
    ASSERT_TRUE(idleUntilTicksPass(window)) << "the idle editor lets its ticks pass";
    const int frames = window->getFrameCounter();
    const std::int64_t passed = renderGroup(window)->getPassedTicks();
    source.make();
    int sectorsDrawn = 0;
    for (int i = 0; i < source.ticks; ++i) {
      window->getSectorMap()->getRenderedSectors().clear();
      oneTick();
      sectorsDrawn += window->getSectorMap()->getRenderedSectors().getItemCount();
    }
    EXPECT_GT(sectorsDrawn, 0) << "drawn by the next tick";
    EXPECT_EQ(renderGroup(window)->getPassedTicks(), passed) << "no tick with work let pass";
    EXPECT_EQ(window->getFrameCounter(), frames + source.ticks) << "one frame a tick, drawn or let pass";
  }
  writeSurfacePicture(headlessSurface(window), "KADRIN_INTERFACE_PICTURE", "-frame-loop-sources");
  // A frame let pass still counts, and the shared clock still moves on.
  ASSERT_TRUE(idleUntilTicksPass(window));
  const int frames = window->getFrameCounter();
  const std::int64_t passed = renderGroup(window)->getPassedTicks();
  const double time = window->getSharedData()->getFrameTime();
  for (int i = 0; i < 3; ++i) oneTick();
  // Counted against the ticks let pass: a pump that comes more than half a period late moves
  // the timer's phase, and the host's next pump may then find it not due yet.
  const std::int64_t letPass = renderGroup(window)->getPassedTicks() - passed;
  EXPECT_GT(letPass, 0);
  EXPECT_EQ(window->getFrameCounter(), frames + int(letPass));
  EXPECT_GT(window->getSharedData()->getFrameTime(), time);
  EXPECT_TRUE(faultLines().empty());
}

/// A tick let pass advances what an empty frame did: the frame is counted, the shared clock moves
/// on to the tick's time, and the pointer's position (moved without an event, as a query of the
/// pointer finds it) becomes the last event's, which drags measure against.
TEST_F(KadrinFrameLoop, ATickLetPassCountsItsFrameAndMovesTheClockAndThePointerOn) {
  CAudioWrapperVST3Editor* editor = openEditor();
  ASSERT_TRUE(editor);
  CWindowRenderer* window = editor->getMainWindow();
  ASSERT_TRUE(window);
  ASSERT_TRUE(idleUntilTicksPass(window));
  CWindowSharedData* shared = window->getSharedData();
  CHIDInfo& input = shared->getHIDInfo();
  double previousStart = 0, previousEnd = 0, previousTime = 0;
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const CPoint pointer(200.0 + 7 * i, 100.0 + 3 * i);
    input.mousePos = pointer;
    const int frames = window->getFrameCounter();
    const std::int64_t passed = renderGroup(window)->getPassedTicks();
    waitUntilTickDue();
    const double start = CMainLoop::getMain().now();
    runLoop.pump(0);
    const double end = CMainLoop::getMain().now();
    ASSERT_EQ(renderGroup(window)->getPassedTicks(), passed + 1) << "the tick was let pass";
    EXPECT_EQ(window->getFrameCounter(), frames + 1);
    EXPECT_EQ(input.lastEventPos.x, pointer.x);
    EXPECT_EQ(input.lastEventPos.y, pointer.y);
    const double time = shared->getFrameTime();
    if (i > 0) {
      // The clock moved on by the time between the two ticks.
      EXPECT_GE(time - previousTime, start - previousEnd);
      EXPECT_LE(time - previousTime, end - previousStart);
    }
    previousStart = start;
    previousEnd = end;
    previousTime = time;
  }
  EXPECT_TRUE(faultLines().empty());
}

/// The fade of a knob's scale runs to its end through ticks that pass only once it is over: the
/// window looks the same as when every tick draws.
TEST_F(KadrinFrameLoop, AKnobScaleFadeRunsToItsEndBeforeTheTicksPass) {
  CAudioWrapperVST3Editor* editor = openEditor();
  ASSERT_TRUE(editor);
  CWindowRenderer* window = editor->getMainWindow();
  ASSERT_TRUE(idleUntilTicksPass(window));
  const CPoint onKnob = centreOf("ui.main-window.knob-gain.knob-base");
  pointerAt(int(onKnob.x), int(onKnob.y), 0, false);
  const std::int64_t passed = renderGroup(window)->getPassedTicks();
  // The next tick takes the pointer's move, and the labels' "show" state fades in over the
  // 0.2 s from then: every tick that comes well within it draws, however few of them a loaded
  // machine manages.
  oneTick();
  const double fadeEnds = CTestRunLoop::now() + 0.2 - 0.03;
  int drawingTicks = 0, ticksWithinFade = 0, drawingTicksWithinFade = 0;
  for (int i = 0; i < 40 && renderGroup(window)->getPassedTicks() == passed; ++i) {
    window->getSectorMap()->getRenderedSectors().clear();
    waitUntilTickDue();
    const bool withinFade = CTestRunLoop::now() < fadeEnds;
    runLoop.pump(0);
    const bool drew = window->getSectorMap()->getRenderedSectors().getItemCount() > 0;
    drawingTicks += drew;
    ticksWithinFade += withinFade;
    drawingTicksWithinFade += withinFade && drew;
  }
  EXPECT_EQ(drawingTicksWithinFade, ticksWithinFade) << "a tick within the fade was let pass";
  EXPECT_GT(drawingTicks, 1) << "the fade is drawn step by step";
  const CMemorySurface& surface = headlessSurface(window);
  writeSurfacePicture(surface, "KADRIN_INTERFACE_PICTURE", "-frame-loop-fade-idle");
  const std::size_t bytes = std::size_t(surface.getWidth()) * std::size_t(surface.getHeight()) * 4;
  const std::vector<unsigned char> idle(surface.getPixels(), surface.getPixels() + bytes);
  // The whole window drawn afresh: the same picture.
  window->getRootView()->redrawAll();
  ASSERT_FALSE(window->render());
  EXPECT_EQ(std::memcmp(idle.data(), surface.getPixels(), bytes), 0) << "nothing was left undrawn";
  EXPECT_TRUE(faultLines().empty());
}

/// A visualisation listener that takes nothing.
class CSilentVizListener : public CVizListener {
 public:
  void onClear() override {}
  void onData(const CString&, CAudioVizData*) override {}
};

/// A visualisation listener that comes while the ticks pass has the exchange's poll on every
/// tick from the next on, and without it the ticks pass again.
TEST_F(KadrinFrameLoop, AVisualisationListenerThatComesWhileTheTicksPassIsPolledFromTheNextTick) {
  CAudioWrapperVST3Editor* editor = openEditor();
  ASSERT_TRUE(editor);
  CWindowRenderer* window = editor->getMainWindow();
  auto* exchange = dynamic_cast<CVizExchange*>(editor->getInterfaceRoot()->findObject("ui.viz-exchange"));
  ASSERT_TRUE(exchange);
  ASSERT_TRUE(idleUntilTicksPass(window));
  CSilentVizListener listener;
  exchange->registerVizListener(&listener, "meter", -1, -1, -1);
  const std::int64_t passed = renderGroup(window)->getPassedTicks();
  for (int i = 0; i < 10; ++i) oneTick();
  EXPECT_EQ(renderGroup(window)->getPassedTicks(), passed) << "every tick reaches the exchange";
  exchange->unregisterVizListener(&listener, "meter");
  EXPECT_TRUE(idleUntilTicksPass(window)) << "without the listener the ticks pass again";
  EXPECT_TRUE(faultLines().empty());
}

}  // namespace
}  // namespace qen::test
