// The processing thread of the built bundle Kadrin.vst3 takes nothing from the system heap once
// warmed up: no allocator refill or large block, no operator new, and no call of malloc, free
// or their kin made anywhere in the module. Counted per block around process(), for every
// signal kind, with automation that changes every block, across a program change and a state
// load made on the main thread while blocks run. Under sanitizers that replace the system heap
// the counts are not seen: the blocks still run, with the main thread's calls beside them, so
// the sanitizers watch them, and only the counts go unchecked.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "AllocationCounter.h"
#include "Core/StreamTestSupport.h"
#include "kadrin-host/CHostModule.h"
#include "kadrin-host/CHostParameterChanges.h"
#include "kadrin-host/CHostProcessData.h"
#include "kadrin-host/CHostedPlugin.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace qen::test {
namespace {

constexpr double Rate = 44100.0;
constexpr int32 BlockFrames = 256;
constexpr int BlocksPerSecond = int(Rate) / BlockFrames + 1;

/// One thread that runs the jobs it is given, one at a time, as a host's audio thread runs
/// the blocks; start returns at once, wait until the job is done.
class CProcessingThread {
 public:
  CProcessingThread() : thread([this] { loop(); }) {}
  ~CProcessingThread() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      ending = true;
    }
    changed.notify_all();
    thread.join();
  }

  void start(std::function<void()> work) {
    std::lock_guard<std::mutex> lock(mutex);
    job = std::move(work);
    changed.notify_all();
  }
  void wait() {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return !job; });
  }
  void run(std::function<void()> work) {
    start(std::move(work));
    wait();
  }

 private:
  void loop() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      changed.wait(lock, [this] { return ending || job; });
      if (!job) return;
      lock.unlock();
      job();
      lock.lock();
      job = nullptr;
      changed.notify_all();
    }
  }

  std::mutex mutex;
  std::condition_variable changed;
  std::function<void()> job;
  bool ending = false;
  std::thread thread;
};

struct CAutomatedParameter {
  const char* name;
  ParamID id;
};

/// Kadrin started for processing, with the blocks a host gives it: every block carries a point
/// for each automated parameter at a value of its own.
struct CKadrinBlocks {
  CKadrinBlocks() : changes(8, 4) {
    EXPECT_EQ(messageOf(module.load(KADRIN_BUNDLE)), "<success>");
    EXPECT_EQ(messageOf(plugin.open(module, "")), "<success>");
    if (!plugin.isOpen()) return;
    for (auto& parameter : automated) parameter.id = idOf(parameter.name);
    signalId = idOf("Signal");
    programId = idOf("Program");
    bypassId = idOf("Bypass");
    EXPECT_EQ(messageOf(plugin.setParameterText(idOf("Period"), "1")), "<success>");
    EXPECT_EQ(messageOf(data.prepare(ProcessSetup{kRealtime, kSample32, BlockFrames, Rate}, {2}, {2})), "<success>");
    for (int32 t = 0; t < BlockFrames; ++t) {
      data.getChannel32(kInput, 0, 0)[t] = float(t % 50) / 100.0f;
      data.getChannel32(kInput, 0, 1)[t] = -float(t % 70) / 140.0f;
    }
    data.setParameterChanges(&changes, nullptr);
    ready = !isError(plugin.startProcessing(data.getSetup()));
  }
  ~CKadrinBlocks() {
    plugin.stopProcessing();
    plugin.close();
  }

  ParamID idOf(const char* name) {
    ParameterInfo info{};
    EXPECT_EQ(messageOf(plugin.findParameter(name, info)), "<success>") << name;
    return info.id;
  }

  /// Runs count blocks; from the first, the signal automation holds signal (0, 0.5 or 1) and,
  /// unless it is negative, the host's bypass switch holds bypass. Returns the system-heap
  /// requests and calls the thread made inside process().
  std::int64_t runBlocks(int count, double signal, double bypass = -1.0) {
    CAllocationCounter counter;
    std::int64_t heap = 0;
    for (int b = 0; b < count; ++b, ++block) {
      changes.clear();
      int p = 0;
      for (const auto& parameter : automated) {
        // The offset takes the parameter's index, the value the next one.
        const int offset = (block + 37 * p) % BlockFrames;
        ++p;
        changes.addPoint(parameter.id, offset, double((block * 7 + p * 13) % 64) / 63.0);
      }
      changes.addPoint(signalId, 0, signal);
      if (bypass >= 0.0) changes.addPoint(bypassId, 0, bypass);
      counter.reset();
      plugin.getProcessor()->process(data.getData());
      heap += counter.systemHeapRequests() + counter.systemHeapCalls();
      data.advance();
    }
    return heap;
  }

  CHostModule module;
  CHostedPlugin plugin;
  CHostProcessData data;
  CHostParameterChanges changes;
  CAutomatedParameter automated[4] = {{"Duratn", 0}, {"Freq", 0}, {"Gain", 0}, {"Variatn", 0}};
  ParamID signalId = 0;
  ParamID programId = 0;
  ParamID bypassId = 0;
  long long block = 0;
  bool ready = false;
};

TEST(KadrinAudioThread, TakesNothingFromTheSystemHeapAfterOneSecondOfWarmUp) {
  CKadrinBlocks kadrin;
  ASSERT_TRUE(kadrin.ready);
  std::string state;
  ASSERT_EQ(messageOf(kadrin.plugin.getState(state)), "<success>");
  ParameterInfo program{};
  ASSERT_EQ(messageOf(kadrin.plugin.findParameter("Program", program)), "<success>");
  ASSERT_GT(program.stepCount, 0) << "a program to change to";

  // One second of warm-up, in which the host also changes the program and loads a state once:
  // what an instance grows into at its first state load (entries of the parameters' event
  // lists) it may take from the block pools then.
  CProcessingThread audio;
  audio.start([&] { kadrin.runBlocks(BlocksPerSecond / 2, 0.0); });
  EXPECT_EQ(kadrin.plugin.getController()->setParamNormalized(kadrin.programId, 1.0), kResultOk);
  audio.wait();
  audio.start([&] { kadrin.runBlocks(BlocksPerSecond / 2, 0.0); });
  EXPECT_EQ(messageOf(kadrin.plugin.setState(state)), "<success>");
  audio.wait();

  struct Kind {
    const char* name;
    double value;
  } const kinds[] = {{"Beep", 0.0}, {"Noise", 0.5}, {"Mute", 1.0}};
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.name);
    std::int64_t heap = 0;
    // Two seconds of the kind: events of a one-second period start and end in them.
    audio.run([&] { heap += kadrin.runBlocks(2 * BlocksPerSecond, kind.value); });
    if (CAllocationCounter::systemHeapCounted()) {
      EXPECT_EQ(heap, 0) << "steady blocks";
    }

    // A program change on the main thread while blocks run, then blocks of the new program.
    heap = 0;
    audio.start([&] { heap += kadrin.runBlocks(BlocksPerSecond, kind.value); });
    EXPECT_EQ(kadrin.plugin.getController()->setParamNormalized(kadrin.programId, 1.0), kResultOk);
    audio.wait();
    audio.run([&] { heap += kadrin.runBlocks(BlocksPerSecond, kind.value); });
    if (CAllocationCounter::systemHeapCounted()) {
      EXPECT_EQ(heap, 0) << "around a program change";
    }

    // The state saved at the start, loaded on the main thread while blocks run.
    heap = 0;
    audio.start([&] { heap += kadrin.runBlocks(BlocksPerSecond, kind.value); });
    EXPECT_EQ(messageOf(kadrin.plugin.setState(state)), "<success>");
    audio.wait();
    audio.run([&] { heap += kadrin.runBlocks(BlocksPerSecond, kind.value); });
    if (CAllocationCounter::systemHeapCounted()) {
      EXPECT_EQ(heap, 0) << "around a state load";
    }
  }
}

TEST(KadrinAudioThread, BypassSwitchedFromTheProcessingThreadAfterWarmUpTakesNothingFromTheSystemHeap) {
  // Processing starts before the first block brings the second channel, and nothing rebuilds
  // the bypass in the warm-up: its first crossfades, of both channels at once, come after it.
  CKadrinBlocks kadrin;
  ASSERT_TRUE(kadrin.ready);
  CProcessingThread audio;
  audio.run([&] { kadrin.runBlocks(BlocksPerSecond, 0.0, 0.0); });
  std::int64_t heap = 0;
  for (double bypass : {1.0, 0.0, 1.0, 0.0})
    audio.run([&] { heap += kadrin.runBlocks(BlocksPerSecond / 4, 0.0, bypass); });
  if (CAllocationCounter::systemHeapCounted()) {
    EXPECT_EQ(heap, 0);
  }
}

// Every host starts processing on its main thread and processes on its audio thread: already the
// first block of that thread, which carries automation, takes nothing from the system heap.
TEST(KadrinAudioThread, TheFirstBlocksOnAThreadOtherThanTheStartingOneTakeNothingFromTheSystemHeap) {
  CKadrinBlocks kadrin;
  ASSERT_TRUE(kadrin.ready);
  CProcessingThread audio;
  std::int64_t first = -1, later = -1;
  audio.run([&] {
    first = kadrin.runBlocks(1, 0.0);
    later = kadrin.runBlocks(BlocksPerSecond, 0.5);
  });
  if (CAllocationCounter::systemHeapCounted()) {
    EXPECT_EQ(first, 0) << "the first block";
    EXPECT_EQ(later, 0) << "the blocks after it";
  }
}

}  // namespace
}  // namespace qen::test
