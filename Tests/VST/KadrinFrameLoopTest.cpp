// Kadrin's editor inside a host: the frame loop of the open interface runs on the host's run loop.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <poll.h>

#include <thread>

#include "../UI/SurfacePictureSupport.h"
#include "AllocationCounter.h"
#include "EditorTestSupport.h"
#include "KadrinInterfaceSupport.h"

namespace qen::test {
namespace {

class KadrinFrameLoop : public KadrinInterfaceFixture {};

TEST_F(KadrinFrameLoop, AnOpenViewHoldsOneTimerOnTheHostsRunLoopForItsLife) {
  CAudioWrapperVST3Editor* editor = openEditor();
  ASSERT_TRUE(editor);
  CWindowRenderer* window = editor->getMainWindow();
  ASSERT_TRUE(window);
  const int framesBefore = window->getFrameCounter();
  const double end = CTestRunLoop::now() + 0.5;
  while (CTestRunLoop::now() < end) runLoop.pump(30);
  EXPECT_GE(window->getFrameCounter() - framesBefore, 10) << "the frame loop runs";
  EXPECT_EQ(runLoop.timers.size(), 1u);
  EXPECT_EQ(runLoop.timerRegistrations, 1) << "no registration per tick";

  // A host's change of a parameter is drawn by the ticks of the same timer.
  const CMemorySurface& surface = headlessSurface(window);
  const std::size_t bytes = std::size_t(surface.getWidth()) * std::size_t(surface.getHeight()) * 4;
  const std::vector<unsigned char> before(surface.getPixels(), surface.getPixels() + bytes);
  Steinberg::Vst::ParamID freq = Steinberg::Vst::ParamID(-1);
  for (Steinberg::int32 i = 0; i < controller->getParameterCount(); ++i) {
    Steinberg::Vst::ParameterInfo info{};
    ASSERT_EQ(controller->getParameterInfo(i, info), Steinberg::kResultOk);
    if (info.title[0] == 'F' && info.title[1] == 'r') freq = info.id;
  }
  ASSERT_NE(freq, Steinberg::Vst::ParamID(-1));
  controller->setParamNormalized(freq, 0.9);
  for (const double stop = CTestRunLoop::now() + 0.2; CTestRunLoop::now() < stop;) runLoop.pump(30);
  writeSurfacePicture(surface, "KADRIN_INTERFACE_PICTURE", "-frame-loop-change");
  EXPECT_NE(std::memcmp(before.data(), surface.getPixels(), bytes), 0) << "the change is drawn";
  EXPECT_EQ(runLoop.timerRegistrations, 1);
  EXPECT_EQ(editor->removed(), Steinberg::kResultOk);
  EXPECT_TRUE(runLoop.timers.empty()) << "the closed view leaves no timer behind";
  EXPECT_EQ(runLoop.timerRegistrations, 1);
  EXPECT_TRUE(faultLines().empty());
}

TEST_F(KadrinFrameLoop, AnIdleTickTakesNothingFromTheHeap) {
  CAudioWrapperVST3Editor* editor = openEditor();
  ASSERT_TRUE(editor);
  for (int i = 0; i < 20; ++i) runLoop.pump(30);  // the opening's animations end
  ASSERT_EQ(runLoop.timers.size(), 1u);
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
  for (int i = 0; i < 4; ++i) tick();
  std::int64_t heapCalls = 0;
  for (int i = 0; i < 20; ++i) heapCalls += tick();
  EXPECT_EQ(heapCalls, 0) << "heap calls in 20 idle ticks";
  EXPECT_EQ(runLoop.watches.size(), watches.size());
  EXPECT_TRUE(faultLines().empty());
}

}  // namespace
}  // namespace qen::test
