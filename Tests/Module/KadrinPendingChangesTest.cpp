// Changes a host makes while no block runs: processing switched off, never switched on, or
// started with a transport that stands (a CLAP host that runs no block then). However many
// edits and state loads come meanwhile, what waits for the next block is one change of each
// parameter: the memory kept does not grow with them, and the next block, on the host's
// processing thread, takes nothing from the system heap.
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "AllocationCounter.h"
#include "Core/StreamTestSupport.h"
#include "kadrin-host/CHostCLAPPlugin.h"
#include "kadrin-host/CHostModule.h"
#include "kadrin-host/CHostProcessData.h"
#include "kadrin-host/CHostedPlugin.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace qen::test {
namespace {

constexpr int Frames = 256;

// Bytes the process holds from the system heap.
std::int64_t heapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return std::int64_t(info.uordblks) + std::int64_t(info.hblkhd);
}

/// An instance of a form that a host keeps without blocks while its main thread changes it.
class CWaitingInstance {
 public:
  virtual ~CWaitingInstance() = default;
  /// Runs blocks blocks on a processing thread of its own, as a host does, never the main
  /// thread.
  void processElsewhere(int blocks) {
    std::thread processing([&] {
      for (int i = 0; i < blocks; ++i) process();
    });
    processing.join();
  }
  /// One change on the main thread: edit n of a parameter's value, or (loads) a state load.
  virtual void change(int n) = 0;
  /// One block on the calling thread.
  virtual void process() = 0;
  /// Switches processing on again where the case switched it off.
  virtual void resume() {}
};

/// How the VST3 host left processing before the changes.
enum class CVST3Stop { ProcessingOff, NeverSwitchedOn };

class CVST3Waiting final : public CWaitingInstance {
 public:
  CVST3Waiting(CVST3Stop stop, bool loads) : stop(stop), loads(loads) {
    EXPECT_EQ(messageOf(module.load(CString(KADRIN_BUNDLE))), "<success>");
    EXPECT_EQ(messageOf(plugin.open(module, "")), "<success>");
    ParameterInfo info{};
    EXPECT_EQ(messageOf(plugin.findParameter("Gain", info)), "<success>");
    gain = info.id;
    EXPECT_EQ(messageOf(data.prepare(ProcessSetup{kRealtime, kSample32, Frames, 48000.0}, {2}, {2})), "<success>");
    EXPECT_EQ(messageOf(plugin.startProcessing(data.getSetup())), "<success>");
    processElsewhere(8);
    plugin.getController()->setParamNormalized(gain, 0.25);
    EXPECT_EQ(messageOf(plugin.getState(states[0])), "<success>");
    plugin.getController()->setParamNormalized(gain, 0.75);
    EXPECT_EQ(messageOf(plugin.getState(states[1])), "<success>");
    if (stop == CVST3Stop::NeverSwitchedOn) {
      plugin.getProcessor()->setProcessing(false);
      plugin.getComponent()->setActive(false);
      plugin.getComponent()->setActive(true);
    } else {
      plugin.getProcessor()->setProcessing(false);
    }
  }
  ~CVST3Waiting() override { plugin.close(); }
  void change(int n) override {
    if (loads)
      EXPECT_EQ(messageOf(plugin.setState(states[std::size_t(n % 2)])), "<success>");
    else
      plugin.getController()->setParamNormalized(gain, double(n % 1000) / 1000.0);
  }
  void process() override {
    plugin.getProcessor()->process(data.getData());
    data.advance();
  }
  void resume() override { plugin.getProcessor()->setProcessing(true); }

 private:
  const CVST3Stop stop;
  const bool loads;
  CHostModule module;
  CHostedPlugin plugin;
  CHostProcessData data;
  ParamID gain = 0;
  std::string states[2];
};

class CCLAPWaiting final : public CWaitingInstance {
 public:
  explicit CCLAPWaiting(bool loads) : loads(loads) {
    EXPECT_EQ(messageOf(plugin.open(CString(KADRIN_CLAP_FILE), CString())), "<success>");
    EXPECT_EQ(messageOf(plugin.findControl("Gain", gain)), "<success>");
    const clap_plugin_t* p = plugin.getPlugin();
    EXPECT_TRUE(p->activate(p, 48000.0, 1, Frames));
    std::thread processing([&] {
      EXPECT_TRUE(p->start_processing(p));
      for (int i = 0; i < 8; ++i) process();
    });
    processing.join();
    for (int i = 0; i < 2; ++i) {
      plugin.setValue(gain, -12.0 * (i + 1));
      plugin.applyValues();
      EXPECT_TRUE(plugin.saveState(states[i]));
    }
  }
  ~CCLAPWaiting() override {
    const clap_plugin_t* p = plugin.getPlugin();
    p->stop_processing(p);
    p->deactivate(p);
  }
  void change(int n) override {
    if (loads) {
      EXPECT_TRUE(plugin.loadState(states[n % 2]));
      return;
    }
    // A host's flush while its transport stands, on its audio thread as CLAP has it for an
    // active plug-in.
    plugin.setValue(gain, -0.01 * double(n % 1000));
    std::thread audio([&] { plugin.applyValues(); });
    audio.join();
  }
  void process() override {
    float* channels[2] = {left.data(), right.data()};
    clap_audio_buffer_t buffer{channels, nullptr, 2, 0, 0};
    const clap_process_t block = plugin.blockOf(&buffer, &buffer, Frames, steadyTime, &events.list);
    steadyTime += Frames;
    plugin.getPlugin()->process(plugin.getPlugin(), &block);
  }

 private:
  const bool loads;
  CHostCLAPPlugin plugin;
  CHostCLAPPlugin::CInputEvents events;
  int gain = -1;
  std::string states[2];
  std::vector<float> left = std::vector<float>(Frames, 0.25f), right = std::vector<float>(Frames, -0.25f);
  std::int64_t steadyTime = 0;
};

struct CWaitCase {
  const char* name;
  std::function<std::unique_ptr<CWaitingInstance>()> make;
};

class KadrinPendingChanges : public ::testing::TestWithParam<CWaitCase> {};

TEST_P(KadrinPendingChanges, ChangesWhileNoBlockRunsKeepNoMoreMemoryAndTheNextBlockTakesNothingFromTheHeap) {
  if (!CAllocationCounter::systemHeapCounted()) GTEST_SKIP() << "the sanitizer's allocator takes every request";
  const std::unique_ptr<CWaitingInstance> instance = GetParam().make();
  int n = 0;
  for (; n < 1000; ++n) instance->change(n);
  const std::int64_t after1000 = heapInUse();
  for (; n < 20000; ++n) instance->change(n);
  const std::int64_t after20000 = heapInUse();
  // A change that waits as an event of its own keeps about 200 bytes: 19,000 keep 3.8 MB.
  EXPECT_LT(after20000 - after1000, 256 * 1024) << "bytes kept by 19,000 further changes";

  instance->resume();
  std::int64_t heapCalls = -1;
  std::thread processing([&] {
    CAllocationCounter counter;
    instance->process();
    heapCalls = counter.systemHeapCalls() + counter.systemHeapRequests();
  });
  processing.join();
  EXPECT_EQ(heapCalls, 0) << "heap calls in the first block after the changes";
}

INSTANTIATE_TEST_SUITE_P(
    Forms, KadrinPendingChanges,
    ::testing::Values(
        CWaitCase{"VST3_EditsWhileProcessingIsOff", [] { return std::make_unique<CVST3Waiting>(CVST3Stop::ProcessingOff, false); }},
        CWaitCase{"VST3_StateLoadsWhileProcessingIsOff", [] { return std::make_unique<CVST3Waiting>(CVST3Stop::ProcessingOff, true); }},
        CWaitCase{"VST3_EditsBeforeProcessingIsSwitchedOn",
                  [] { return std::make_unique<CVST3Waiting>(CVST3Stop::NeverSwitchedOn, false); }},
        CWaitCase{"CLAP_FlushesWhileNoBlockRuns", [] { return std::make_unique<CCLAPWaiting>(false); }},
        CWaitCase{"CLAP_StateLoadsWhileNoBlockRuns", [] { return std::make_unique<CCLAPWaiting>(true); }}),
    [](const ::testing::TestParamInfo<CWaitCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qen::test
