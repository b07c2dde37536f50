// Blocks of 32 frames through the plug-in wrapper and the plug-in's own graph on a thread of
// their own, as a host's audio thread calls them, while the editor drags Gain on another thread
// (an open undo record, a change of the parameter through the interface's client at every step,
// the loop pumped between steps, without a pause): a block carrying the value the plug-in last
// reported for Gain, which a VST3 host sends back once, in its next block, during an edit (the
// blocks that carry one are counted, the others run as a host runs them) beside a block without
// a value; and, with no drag, an idle block and a block carrying a change of Gain,
// the common cases. Blocks are timed one by one in runs of 64, a run counted only when no
// test-signal event sounded in it; a plain copy of the same buffers is timed after each run, the
// reference.
// The unlocks that woke the dragging thread are counted on the blocks' thread with the tests'
// lock counter, and the drag's steps per second show that the interface side keeps up.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioExtParamList.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioWrapper.h"
#include "Core/CApplication.h"
#include "Core/CErrorCode.h"
#include "LockCounter.h"
#include "Other/CParamInterfaceClient.h"
#include "Other/CParamInterfaceParamListener.h"
#include "Platform/CMainLoop.h"
#include "UI/CStdEventBridge.h"

namespace {

using qen::CObject;
using qen::CString;

constexpr int Frames = 32;
constexpr int BlocksPerRun = 64;
// Gain's index among the host-automation parameters.
constexpr int GainIndex = 4;
const char* const GainName = "plugin.modMain.modKadrinModule.gain";

/// A wrapper that tells the host Gain's values as the VST3 wrapper does (a value the parameter
/// still holds, noted as told before the host hears it) and keeps the last one, which the host
/// sends back once as a VST3 host does; its other host operations do nothing.
class CBenchWrapper : public qen::CAudioWrapper {
 public:
  void setAutomationValue(int index, double value) override {
    if (index != GainIndex || !gain || gain->getLastAutomationValue() != value) return;
    gain->noteToldToHost(value);
    reported.store(value, std::memory_order_relaxed);
    toSendBack.store(true, std::memory_order_release);
  }
  bool isEchoedByHost() const noexcept override { return true; }
  void updateProgramDisplay() override {}
  void performBeginParamEdit(int) override {}
  void performEndParamEdit(int) override {}

  qen::CAudioExtParam* gain = nullptr;
  std::atomic<double> reported{0.5};
  // Set when a value was told that the host has not sent back yet.
  std::atomic<bool> toSendBack{false};
};

/// The editor's client of the parameter messages.
class CBenchClient : public qen::CParamInterfaceClient {
 public:
  static CObject* create() { return new CBenchClient; }
};

/// Follows Gain as a knob of the editor does, keeping nothing.
class CKnobListener : public qen::CParamInterfaceParamListener {
 public:
  qen::CErrorCode onParamInfoChange(qen::CInputStream& stream) override {
    std::int32_t has = 0;
    if (auto err = stream.readInt32(has)) return err;
    if (!has) return {};
    qen::CAudioParamInfo info;
    return info.load(stream);
  }
  void onParamChange(const qen::CAudioParamChangeData&) override {}
};

/// The application with the module's tables, one processing instance (stereo 64-bit) and an
/// editor's client following Gain, on a main loop of the benchmark's own.
struct CEditedInstance {
  CEditedInstance() {
    for (const qen::CApplication::CCreatorRow* row = qen::CApplication::Creators; row->create; ++row)
      creators.push_back(*row);
    creators.push_back({"bench:client", &CBenchClient::create, &CBenchClient::registerHandlers});
    creators.push_back({nullptr, nullptr, nullptr});
    qen::Application = new qen::CApplication;
    if (qen::isError(qen::Application->init(creators.data(), qen::CApplication::Resources))) return;
    auto* made = new CBenchWrapper;
    if (qen::isError(made->init())) {
      delete made;
      return;
    }
    made->postInit();
    made->setInputFormat(2, true, false, 0, false, false);
    made->setOutputFormat(2, true, false);
    made->updateChannelConfig();
    made->startProcessing();
    wrapper = made;
    gainExt = (*wrapper->getExtParamList())[GainIndex];
    made->gain = gainExt;
    CObject* root = nullptr;
    if (qen::isError(qen::CApplication::initRootObject(root, CString()))) return;
    editor = root;
    qen::CStdEventBridge* ui = nullptr;
    qen::CEventParams connectorAttrs, clientAttrs;
    connectorAttrs[CString("base-connector")] = "plugin.interface-base-connector";
    clientAttrs[CString("client-connector")] = "^interface-client-connector";
    CObject* connector = nullptr;
    void* const instanceRoot = wrapper->getRootObject();
    if (qen::isError(editor->setAttribute("BaseConnectorRootPtr", instanceRoot, true)) ||
        qen::isError(editor->createChild(ui, "ui:ui-event-bridge", "ui", false)) ||
        qen::isError(ui->createChild(connector, "other:param-interface-client-connector-uni",
                                     "interface-client-connector", false, &connectorAttrs)) ||
        qen::isError(ui->createChild(client, "bench:client", "interface-client", false, &clientAttrs)))
      return;
    gainId = client->listenParam(CString(GainName), &knob);
    ready = gainId >= 0 && gainExt && gainExt->getParam() == wrapper->getCollector()->getParam(GainName);
  }
  ~CEditedInstance() {
    if (client && gainId >= 0) client->unlistenParam(gainId);
    if (editor) editor->release();
    if (wrapper) wrapper->finishProcessing();
    delete wrapper;
    qen::Application->release();
    qen::Application = nullptr;
    CObject::SharedObject.reset();
    CObject::Creators.clear();
  }

  qen::CMainLoop loop;
  qen::CMainLoop::CScopedMain scopedLoop{loop};
  std::vector<qen::CApplication::CCreatorRow> creators;
  CBenchWrapper* wrapper = nullptr;
  qen::CAudioExtParam* gainExt = nullptr;
  CObject* editor = nullptr;
  CBenchClient* client = nullptr;
  CKnobListener knob;
  int gainId = -1;
  bool ready = false;
};

/// The editor's drag of Gain on a thread of its own, which pumps the main loop as the
/// interface's thread does, from construction to destruction, in one undo record.
class CDrag {
 public:
  explicit CDrag(CEditedInstance& instance) : instance(instance) {
    // The steps' values: over a part of the range and back.
    for (int i = 0; i < 64; ++i) {
      const double automation = 0.3 + 0.4 * double(i < 32 ? i : 63 - i) / 32.0;
      double real = 0.0;
      if (!instance.gainExt->getRealValueOf(automation, real, layout)) return;
      reals.push_back(real);
    }
    thread = std::thread([this] { run(); });
  }
  ~CDrag() {
    stop.store(true, std::memory_order_relaxed);
    if (thread.joinable()) thread.join();
    // The benchmark's thread is the main thread again.
    instance.loop.pump();
  }
  CDrag(const CDrag&) = delete;
  CDrag& operator=(const CDrag&) = delete;

  /// Steps made per second so far.
  double stepsPerSecond() const {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return seconds > 0.0 ? double(steps.load(std::memory_order_relaxed)) / seconds : 0.0;
  }

 private:
  void run() {
    qen::CParamInterfaceClient* client = instance.client;
    const int undoId = client->createUndoData(CString("Gain"), true, 0);
    double value = 0.0;
    qen::CAudioParamChangeData change;
    change.group = 0;
    change.first = 0;
    change.count = 1;
    change.isTruncating = true;
    change.storageInfo = layout;
    change.values = &value;
    for (std::size_t i = 0; !stop.load(std::memory_order_relaxed); ++i) {
      value = reals[i % reals.size()];
      client->changeParam(instance.gainId, change, undoId);
      instance.loop.pump();
      steps.fetch_add(1, std::memory_order_relaxed);
    }
    client->submitUndoData(undoId, CString());
    instance.loop.pump();
  }

  CEditedInstance& instance;
  std::vector<double> reals;
  qen::CAudioParamStorageInfo layout;
  std::atomic<bool> stop{false};
  std::atomic<std::int64_t> steps{0};
  const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  std::thread thread;
};

/// Stereo host buffers of a block: channel 0 silent (so an event shows in its output), channel
/// 1 a ramp.
struct CHostBuffers {
  CHostBuffers() {
    for (int c = 0; c < 2; ++c) {
      in[c].assign(Frames, 0.0);
      out[c].assign(Frames, 0.0);
      inPtr[c] = in[c].data();
      outPtr[c] = out[c].data();
    }
    for (int t = 0; t < Frames; ++t) in[1][std::size_t(t)] = double(t % 100) / 200.0;
  }
  bool outputHasEvent() const {
    return std::any_of(out[0].begin(), out[0].end(), [](double v) { return v != 0.0; });
  }
  std::vector<double> in[2], out[2];
  void* inPtr[2];
  void* outPtr[2];
};

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/// What the timed blocks carry and what goes on beside them.
struct CBlocks {
  /// The editor drags Gain meanwhile.
  bool duringDrag;
  /// Each block carries a value of Gain, else a change (0.3 to 0.6 over four blocks); during a
  /// drag, the blocks after a report carry the value reported, and only they are counted.
  bool carriesValue;
};

// Times runs of BlocksPerRun blocks, each block alone, on a thread that calls the wrapper for
// nothing else, as a host's audio thread (the time reported is a run's); a run in which an event
// sounded is done again. Reported: the mean, median and 99th percentile of the counted blocks,
// the plain copy's block, and the blocks whose unlocks woke another thread (counted as the tests
// count them): how many in a thousand, and their mean.
void timedBlocks(benchmark::State& state, const CBlocks& how) {
  CEditedInstance instance;
  if (!instance.ready) return state.SkipWithError("the plug-in instance or its editor's client could not be built");
  CHostBuffers buffers;
  std::unique_ptr<CDrag> drag;
  if (how.duringDrag) drag = std::make_unique<CDrag>(instance);
  CBenchWrapper& wrapper = *instance.wrapper;
  std::vector<double> blockSeconds, copySeconds, wakingSeconds;
  std::int64_t block = 0;
  const auto runs = [&] {
    qen::test::CLockCounter counter;
    std::chrono::steady_clock::time_point marks[BlocksPerRun + 1];
    std::int64_t wakes[BlocksPerRun + 1];
    bool counted[BlocksPerRun];
    for (auto _ : state) {
      for (;;) {
        bool event = false;
        marks[0] = std::chrono::steady_clock::now();
        wakes[0] = counter.wakingUnlocks();
        for (int b = 0; b < BlocksPerRun; ++b, ++block) {
          {
            const qen::CAudioWrapper::CAudioCall call(wrapper);
            const bool sendsBack = how.duringDrag && how.carriesValue &&
                                   wrapper.toSendBack.exchange(false, std::memory_order_acquire);
            counted[b] = sendsBack || !(how.duringDrag && how.carriesValue);
            if (sendsBack || (how.carriesValue && !how.duringDrag)) {
              const double value = sendsBack ? wrapper.reported.load(std::memory_order_relaxed)
                                             : 0.3 + 0.1 * double(block % 4);
              wrapper.addExtEventAutomation(0, GainIndex, value);
            }
            wrapper.performProcess(buffers.inPtr, buffers.outPtr, Frames);
          }
          marks[b + 1] = std::chrono::steady_clock::now();
          wakes[b + 1] = counter.wakingUnlocks();
          event = buffers.outputHasEvent() || event;
        }
        if (event) continue;
        state.SetIterationTime(std::chrono::duration<double>(marks[BlocksPerRun] - marks[0]).count());
        for (int b = 0; b < BlocksPerRun; ++b) {
          if (!counted[b]) continue;
          const double seconds = std::chrono::duration<double>(marks[b + 1] - marks[b]).count();
          blockSeconds.push_back(seconds);
          if (wakes[b + 1] != wakes[b]) wakingSeconds.push_back(seconds);
        }
        const auto copyStart = std::chrono::steady_clock::now();
        for (int b = 0; b < BlocksPerRun; ++b) {
          for (int c = 0; c < 2; ++c)
            std::memcpy(buffers.outPtr[c], buffers.inPtr[c], std::size_t(Frames) * sizeof(double));
          benchmark::ClobberMemory();
        }
        copySeconds.push_back(secondsSince(copyStart) / BlocksPerRun);
        break;
      }
    }
  };
  std::thread(runs).join();
  if (drag) state.counters["drag_steps_per_s"] = drag->stepsPerSecond();
  drag.reset();
  state.SetItemsProcessed(state.iterations() * BlocksPerRun * Frames);
  if (blockSeconds.empty()) return;
  const auto rank = [](std::vector<double>& values, double fraction) {
    const auto at = values.begin() + std::ptrdiff_t(double(values.size() - 1) * fraction);
    std::nth_element(values.begin(), at, values.end());
    return *at;
  };
  const auto mean = [](const std::vector<double>& values) {
    double total = 0.0;
    for (double v : values) total += v;
    return values.empty() ? 0.0 : total / double(values.size());
  };
  state.counters["block_ns"] = 1e9 * mean(blockSeconds);
  state.counters["block_ns_median"] = 1e9 * rank(blockSeconds, 0.5);
  state.counters["block_ns_p99"] = 1e9 * rank(blockSeconds, 0.99);
  state.counters["copy_block_ns"] = 1e9 * rank(copySeconds, 0.5);
  if (qen::test::CLockCounter::counted()) {
    state.counters["waking_blocks_per_1k"] = 1000.0 * double(wakingSeconds.size()) / double(blockSeconds.size());
    state.counters["waking_block_ns"] = 1e9 * mean(wakingSeconds);
  }
}

void BM_IdleBlock(benchmark::State& state) { timedBlocks(state, {false, false}); }
void BM_BlockWithHostChange(benchmark::State& state) { timedBlocks(state, {false, true}); }
void BM_BlockDuringDrag(benchmark::State& state) { timedBlocks(state, {true, false}); }
void BM_BlockWithHostValueDuringDrag(benchmark::State& state) { timedBlocks(state, {true, true}); }

BENCHMARK(BM_IdleBlock)->UseManualTime();
BENCHMARK(BM_BlockWithHostChange)->UseManualTime();
BENCHMARK(BM_BlockDuringDrag)->UseManualTime();
BENCHMARK(BM_BlockWithHostValueDuringDrag)->UseManualTime();

}  // namespace
