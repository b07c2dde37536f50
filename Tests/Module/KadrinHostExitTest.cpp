// Kadrin.vst3 in hosts that exit while they still hold it, as many hosts and scanners do: the
// process ends with status 0 and nothing reads freed memory, whether the host's audio thread
// still calls process through the exit, a static object of the host releases the effect after
// the module's own static objects have ended, or the host simply exits holding everything.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Core/StreamTestSupport.h"
#include "HostedKadrin.h"
#include "kadrin-host/CHostModule.h"
#include "kadrin-host/CHostProcessData.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace qen::test {
namespace {

// What the host holds of Kadrin when it exits. A static object of the test program, built
// before main: the module, loaded later, has its static objects end before this one does.
struct CHeldAtExit {
  ~CHeldAtExit() {
    if (!releaseAtExit) return;
    reuseTheHeap();
    // As a host's own static object would: the effect terminated and released, then the
    // factory released, the module's exit called and the module closed.
    delete kadrin;
    delete module;
  }
  // What the host's own exit does before (freeing and allocating) takes whatever the system
  // heap got back meanwhile: blocks of many sizes, written over and freed again.
  static void reuseTheHeap() {
    std::vector<std::unique_ptr<unsigned char[]>> blocks;
    for (std::size_t size = 16; size <= (std::size_t(1) << 20); size *= 2) {
      for (std::size_t total = 0; total < (std::size_t(2) << 20); total += size) {
        blocks.emplace_back(new unsigned char[size]);
        std::memset(blocks.back().get(), 0xA5, size);
      }
    }
  }
  CHostModule* module = nullptr;
  CHostedKadrin* kadrin = nullptr;
  CHostProcessData* block = nullptr;
  bool releaseAtExit = false;
};
CHeldAtExit Held;

enum class CExitWay { HoldingEverything, ReleasingAfterTheModule, WhileProcessing };

// Loads the bundle, makes an effect, initialises, sets up and activates it and processes a few
// blocks, then exits the process the given way with status 0.
[[noreturn]] void holdKadrinAndExit(CExitWay way) {
  Held.module = new CHostModule;
  if (Held.module->load(KADRIN_BUNDLE)) std::_Exit(3);
  Held.kadrin = new CHostedKadrin(*Held.module);
  CHostedKadrin& kadrin = *Held.kadrin;
  if (!kadrin.processor || kadrin.component->initialize(nullptr) != kResultOk) std::_Exit(4);
  Held.block = new CHostProcessData;
  if (Held.block->prepare(ProcessSetup{kRealtime, kSample32, 64, 44100.0}, {2}, {2})) std::_Exit(5);
  if (kadrin.processor->setupProcessing(Held.block->getSetup()) != kResultOk ||
      kadrin.component->setActive(true) != kResultOk || kadrin.processor->setProcessing(true) != kResultOk)
    std::_Exit(6);
  for (int i = 0; i < 8; ++i) kadrin.processor->process(Held.block->getData());
  Held.releaseAtExit = way == CExitWay::ReleasingAfterTheModule;
  if (way == CExitWay::WhileProcessing) {
    static std::atomic<int> blocks{0};
    // The host's audio thread goes on calling process until the process is gone.
    std::thread([] {
      for (;;) {
        Held.kadrin->processor->process(Held.block->getData());
        blocks.fetch_add(1, std::memory_order_release);
      }
    }).detach();
    while (blocks.load(std::memory_order_acquire) < 50) std::this_thread::yield();
  }
  std::exit(0);
}

TEST(KadrinHostExit, AHostThatExitsHoldingTheEffectEndsWithStatusZeroAndNoSanitizerReport) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    const char* name;
    CExitWay way;
  } rows[] = {{"holding everything", CExitWay::HoldingEverything},
              {"a static object releasing the effect after the module's", CExitWay::ReleasingAfterTheModule},
              {"an audio thread calling process through the exit", CExitWay::WhileProcessing}};
  const auto clean = testing::AllOf(testing::Not(testing::HasSubstr("Sanitizer")),
                                    testing::Not(testing::HasSubstr("runtime error")));
  for (const auto& row : rows) {
    for (int run = 0; run < 3; ++run) {
      EXPECT_EXIT(holdKadrinAndExit(row.way), testing::ExitedWithCode(0), clean) << row.name << ", run " << run;
    }
  }
}

}  // namespace
}  // namespace qen::test
