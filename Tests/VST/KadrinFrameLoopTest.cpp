// Kadrin's editor inside a host: the frame loop of the open interface runs on the host's run loop.
#include <gtest/gtest.h>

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
  EXPECT_EQ(editor->removed(), Steinberg::kResultOk);
  EXPECT_TRUE(runLoop.timers.empty()) << "the closed view leaves no timer behind";
  EXPECT_EQ(runLoop.timerRegistrations, 1);
  EXPECT_TRUE(faultLines().empty());
}

}  // namespace
}  // namespace qen::test
