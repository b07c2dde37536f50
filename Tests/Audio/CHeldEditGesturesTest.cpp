// The edit gestures held for changes made in one step, on a main loop whose clock the test sets:
// one begin per hold, the end only after a block that began after the last change was
// processed, or after the limit when no block comes.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>

#include "Audio/CAudioBlockCounter.h"
#include "Audio/CHeldEditGestures.h"
#include "Platform/CMainLoop.h"
#include "Platform/CManualMainLoopDriver.h"

namespace qen::test {
namespace {

class HeldEditGestures : public ::testing::Test {
 protected:
  HeldEditGestures() {
    auto owned = std::make_unique<CManualMainLoopDriver>();
    driver = owned.get();
    loop = std::make_unique<CMainLoop>(std::move(owned));
    scopedMain = std::make_unique<CMainLoop::CScopedMain>(*loop);
    driver->setTime(100.0);
  }
  /// Moves the clock on and lets the due timers run.
  void wait(double seconds) {
    driver->advance(seconds);
    loop->pump();
  }
  /// A whole block of the audio side.
  void processBlock() {
    blocks.blockStarted();
    blocks.blockFinished();
  }

  CManualMainLoopDriver* driver = nullptr;
  std::unique_ptr<CMainLoop> loop;
  std::unique_ptr<CMainLoop::CScopedMain> scopedMain;
  CAudioBlockCounter blocks;
  std::string calls;
  CHeldEditGestures gestures{blocks, [this](int id) { calls += "begin " + std::to_string(id) + ";"; },
                             [this](int id) { calls += "end " + std::to_string(id) + ";"; }};
};

TEST_F(HeldEditGestures, EndsAfterABlockThatBeganAfterTheLastChange) {
  gestures.change(3);
  EXPECT_EQ(calls, "begin 3;");
  wait(CHeldEditGestures::CheckSeconds);
  EXPECT_EQ(calls, "begin 3;") << "no block yet";
  // A block running while the value changed did not carry it.
  blocks.blockStarted();
  gestures.change(3);
  blocks.blockFinished();
  wait(CHeldEditGestures::CheckSeconds);
  EXPECT_EQ(calls, "begin 3;") << "one gesture, and the block that ran over the change does not count";
  EXPECT_TRUE(gestures.isHeld(3));
  processBlock();
  wait(CHeldEditGestures::MinHoldSeconds);
  EXPECT_EQ(calls, "begin 3;end 3;");
  EXPECT_FALSE(gestures.isHeld(3));
}

// A host writing touch automation on its own tick misses a gesture shorter than the tick.
TEST_F(HeldEditGestures, ABlockAtOnceEndsNoHoldBeforeTheShortestHold) {
  gestures.change(3);
  processBlock();
  wait(CHeldEditGestures::MinHoldSeconds - 2 * CHeldEditGestures::CheckSeconds);
  EXPECT_EQ(calls, "begin 3;");
  wait(3 * CHeldEditGestures::CheckSeconds);
  EXPECT_EQ(calls, "begin 3;end 3;");
}

// A gesture the caller opened itself (a wheel step: begin, change and end at once) is held the
// same way, and only its end is called.
TEST_F(HeldEditGestures, AHandedOverGestureEndsOnlyWhenItsHoldIsOver) {
  gestures.hold(6);
  EXPECT_EQ(calls, "");
  EXPECT_TRUE(gestures.isHeld(6));
  processBlock();
  wait(CHeldEditGestures::MinHoldSeconds / 2);
  EXPECT_EQ(calls, "");
  wait(CHeldEditGestures::MinHoldSeconds);
  EXPECT_EQ(calls, "end 6;");
}

TEST_F(HeldEditGestures, WithoutBlocksEndsAtTheLimitCountedFromTheLastChange) {
  gestures.change(1);
  wait(0.2);
  gestures.change(1);
  gestures.change(2);
  wait(0.2);
  EXPECT_EQ(calls, "begin 1;begin 2;") << "the second change holds it on";
  wait(0.06);
  EXPECT_EQ(calls, "begin 1;begin 2;end 1;end 2;");
  EXPECT_EQ(driver->getDeadline(), std::numeric_limits<double>::infinity()) << "no timer left";
}

TEST_F(HeldEditGestures, AReleaseOrReleaseAllEndsAtOnce) {
  gestures.change(4);
  gestures.change(5);
  gestures.release(4);
  EXPECT_EQ(calls, "begin 4;begin 5;end 4;");
  gestures.release(4);
  gestures.releaseAll();
  EXPECT_EQ(calls, "begin 4;begin 5;end 4;end 5;");
}

}  // namespace
}  // namespace qen::test
