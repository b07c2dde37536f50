// Instances a host starts at one moment (a transport start, a session load): K instances
// activated one after another on the main thread, each processed on a fresh thread of its own,
// the threads released together, parameter events in every block, and the editor open for
// every other instance with its main loop running on the main thread meanwhile. From the very
// first block no instance takes anything from the system heap, whatever the other threads take
// from the block pools at that moment, round after round, in each form of the built module.
// Some hosts run a first block on the activating thread before the processing thread takes
// over: the editors' main loop runs between the two, and the processing thread's first blocks
// still take nothing from the system heap. A CLAP host may reset an instance on its processing
// thread between blocks (a transport jump): that takes nothing from it either. Hosts that run
// their graph on a pool of worker threads hand each instance's block to whichever worker is
// free, so an instance's blocks move from thread to thread, block by block: with several such
// hosts at once and events of every parameter in every block, those first cycles take nothing
// from the system heap either. A VST3 host may switch processing on and off on its processing
// thread, and Ardour deactivates and activates again there (changing the buses between): that
// takes nothing from it either. No audio call waits on a lock meanwhile, nor spins for one that
// another thread holds, editors open or not.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include "AllocationCounter.h"
#include "LockCounter.h"
#include "SpinWaitCounter.h"
#include "Core/StreamTestSupport.h"
#include "VST/TestRunLoop.h"
#include "kadrin-host/CHostCLAPPlugin.h"
#include "kadrin-host/CHostModule.h"
#include "kadrin-host/CHostOwnedInterface.h"
#include "kadrin-host/CHostParameterChanges.h"
#include "kadrin-host/CHostProcessData.h"
#include "kadrin-host/CHostedPlugin.h"
#include "pluginterfaces/gui/iplugview.h"
// After gtest: Xlib defines None, Bool and Status as macros.
#include "XvfbDisplay.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace qen::test {
namespace {

constexpr int Frames = 256;
constexpr int Rounds = 50;
constexpr int BlocksPerRound = 8;

/// Holds the processing threads of a cycle inside their audio calls until all of them are in,
/// so that that many calls run at the same moment; gives up after a few seconds.
class CAllInside {
 public:
  explicit CAllInside(int parties) : parties(parties) {}
  void arrive() {
    arrived.fetch_add(1, std::memory_order_acq_rel);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (arrived.load(std::memory_order_acquire) < parties && std::chrono::steady_clock::now() < deadline)
      std::this_thread::yield();
  }

 private:
  const int parties;
  std::atomic<int> arrived{0};
};

/// One instance of a form, as a host holds it.
class CStartedInstance {
 public:
  virtual ~CStartedInstance() = default;
  /// Main thread: the host's activation, before the processing thread starts.
  virtual bool activate() = 0;
  /// Processing thread: block n, with a parameter event at an offset of its own for each of
  /// several parameters.
  virtual void process(int n) = 0;
  /// Processing thread, after the last block of a round.
  virtual void endProcessing() {}
  /// Processing thread, between blocks: the host's reset of the processing state (a transport
  /// jump), in the forms that have one.
  virtual void reset() {}
  /// Main thread, after the processing thread ended.
  virtual void deactivate() = 0;
  /// Main thread: opens the editor in the window parent.
  virtual bool openEditor(Window parent) = 0;
  /// Main thread: one turn of the editor's main loop.
  virtual void tick() = 0;

  /// Blocks carry an event of every parameter, Bypass and Period among them, rather than of
  /// the five that leave the test signal running.
  bool everyParameter = false;
  /// Processing thread: the next block waits in the first call the plug-in makes to the host
  /// inside its audio call (before the block where the form makes none) until all are inside.
  CAllInside* holdInside = nullptr;

 protected:
  void arriveInside() {
    if (CAllInside* const hold = std::exchange(holdInside, nullptr)) hold->arrive();
  }
};

// Heap and blocking lock calls of this thread inside CUncountedCalls scopes so far.
thread_local std::int64_t UncountedHeapCalls = 0;
thread_local std::int64_t UncountedLockCalls = 0;
thread_local std::int64_t UncountedSpinWaits = 0;

/// While it lives, what this thread calls is left out of CCallCounts: calls VST3 puts on the
/// main thread that a host makes on its processing thread all the same. The bus arrangements
/// may take from the heap and lock there; an activation takes nothing from the heap and waits
/// on no lock when the set-up needs no more than before.
class CUncountedCalls {
 public:
  CUncountedCalls() = default;
  ~CUncountedCalls() {
    UncountedHeapCalls += heap.systemHeapCalls() + heap.systemHeapRequests();
    UncountedLockCalls += locks.calls();
    UncountedSpinWaits += spins.waits();
  }
  CUncountedCalls(const CUncountedCalls&) = delete;
  CUncountedCalls& operator=(const CUncountedCalls&) = delete;

 private:
  CAllocationCounter heap;
  CLockCounter locks;
  CSpinWaitCounter spins;
};

/// The calling thread's heap calls, blocking lock calls and spin waits since the last reset, but
/// for those inside CUncountedCalls scopes.
class CCallCounts {
 public:
  CCallCounts() { reset(); }
  void reset() {
    heap.reset();
    locks.reset();
    spins.reset();
    heapLeftOut = UncountedHeapCalls;
    locksLeftOut = UncountedLockCalls;
    spinsLeftOut = UncountedSpinWaits;
  }
  std::int64_t heapCalls() const {
    return heap.systemHeapCalls() + heap.systemHeapRequests() - (UncountedHeapCalls - heapLeftOut);
  }
  std::int64_t lockCalls() const { return locks.calls() - (UncountedLockCalls - locksLeftOut); }
  std::int64_t spinWaits() const { return spins.waits() - (UncountedSpinWaits - spinsLeftOut); }

 private:
  CAllocationCounter heap;
  CLockCounter locks;
  CSpinWaitCounter spins;
  std::int64_t heapLeftOut = 0;
  std::int64_t locksLeftOut = 0;
  std::int64_t spinsLeftOut = 0;
};

/// What a VST3 host calls on the processing thread around its blocks.
enum class CVST3Sequence {
  /// Nothing: processing switched on with the activation, on the main thread.
  WithActivation,
  /// setProcessing(true) before the first block and setProcessing(false) after the last.
  Processing,
  /// Ardour's first cycle of an instance whose buses it changes: setProcessing(false),
  /// setActive(false), setBusArrangements (mono and stereo in turn; VST3 puts it on the main
  /// thread, so it is not counted), setActive(true), setProcessing(true), all counted but the
  /// bus arrangements.
  Reactivation,
};

/// A host's parameter changes whose count, the plug-in's first question inside its audio call,
/// first calls a hook.
class CHookedParameterChanges final : public CHostOwnedInterface<IParameterChanges> {
 public:
  CHookedParameterChanges(IParameterChanges& changes, std::function<void()> hook) : changes(changes), hook(std::move(hook)) {}
  int32 PLUGIN_API getParameterCount() override {
    hook();
    return changes.getParameterCount();
  }
  IParamValueQueue* PLUGIN_API getParameterData(int32 index) override { return changes.getParameterData(index); }
  IParamValueQueue* PLUGIN_API addParameterData(const ParamID& id, int32& index) override {
    return changes.addParameterData(id, index);
  }

 private:
  IParameterChanges& changes;
  const std::function<void()> hook;
};

/// Kadrin.vst3's effect with its editor view on the host's run loop.
class CVST3Instance final : public CStartedInstance {
 public:
  explicit CVST3Instance(const CHostModule& module, CVST3Sequence sequence) : sequence(sequence), changes(8, 4) {
    EXPECT_EQ(messageOf(plugin.open(module, "")), "<success>");
    for (const char* name : {"Duratn", "Freq", "Gain", "Variatn", "Signal", "Bypass", "Period"}) {
      ParameterInfo info{};
      EXPECT_EQ(messageOf(plugin.findParameter(name, info)), "<success>") << name;
      ids.push_back(info.id);
    }
    EXPECT_EQ(messageOf(data.prepare(ProcessSetup{kRealtime, kSample32, Frames, 44100.0}, {2}, {2})), "<success>");
    data.setParameterChanges(&hookedChanges, nullptr);
    EXPECT_EQ(messageOf(monoData.prepare(data.getSetup(), {1}, {1})), "<success>");
    monoData.setParameterChanges(&hookedChanges, nullptr);
  }
  ~CVST3Instance() override {
    if (view) {
      view->removed();
      view->release();
    }
    plugin.stopProcessing();
    plugin.close();
  }
  bool activate() override {
    started = false;
    if (isError(plugin.startProcessing(data.getSetup()))) return false;
    // Active, but processing is for the processing thread to switch on.
    if (sequence != CVST3Sequence::WithActivation) plugin.getProcessor()->setProcessing(false);
    return true;
  }
  void process(int n) override {  // audio thread
    IAudioProcessor* processor = plugin.getProcessor();
    if (!started && sequence == CVST3Sequence::Reactivation) {
      IComponent* component = plugin.getComponent();
      processor->setProcessing(false);
      component->setActive(false);
      mono = !mono;
      {
        const CUncountedCalls arrangements;
        SpeakerArrangement arrangement = mono ? SpeakerArr::kMono : SpeakerArr::kStereo;
        processor->setBusArrangements(&arrangement, 1, &arrangement, 1);
      }
      component->setActive(true);
    }
    if (!started && sequence != CVST3Sequence::WithActivation) processor->setProcessing(true);
    started = true;
    CHostProcessData& block = mono ? monoData : data;
    changes.clear();
    for (std::size_t p = 0; p < (everyParameter ? ids.size() : ids.size() - 2); ++p)
      changes.addPoint(ids[p], int32((n * 37 + int(p) * 53) % Frames), double((n * 7 + int(p) * 13) % 64) / 63.0);
    processor->process(block.getData());
    block.advance();
  }
  void endProcessing() override {  // audio thread
    if (sequence != CVST3Sequence::WithActivation) plugin.getProcessor()->setProcessing(false);
  }
  void deactivate() override { plugin.stopProcessing(); }
  bool openEditor(Window parent) override {
    view = plugin.getController()->createView(ViewType::kEditor);
    return view && view->setFrame(&frame) == kResultOk &&
           view->attached(reinterpret_cast<void*>(std::uintptr_t(parent)), kPlatformTypeX11EmbedWindowID) == kResultOk;
  }
  void tick() override { hostRunLoop().pump(0); }

 private:
  // One run loop for every editor, as a host has: the main loop stays on the first attached
  // editor's run loop until the last editor closes, so it must outlive each instance.
  static CTestRunLoop& hostRunLoop() {
    static CTestRunLoop runLoop;
    return runLoop;
  }

  const CVST3Sequence sequence;
  CHostedPlugin plugin;
  CHostProcessData data;
  // Blocks while the buses are mono (Reactivation).
  CHostProcessData monoData;
  bool mono = false;
  bool started = false;
  CHostParameterChanges changes;
  CHookedParameterChanges hookedChanges{changes, [this] { arriveInside(); }};
  std::vector<ParamID> ids;
  CTestPlugFrame frame{&hostRunLoop()};
  IPlugView* view = nullptr;
};

/// Kadrin.clap's plug-in with its embedded editor on the host's timer calls.
class CCLAPInstance final : public CStartedInstance {
 public:
  CCLAPInstance() {
    EXPECT_EQ(messageOf(plugin.open(CString(KADRIN_CLAP_FILE), CString())), "<success>");
    events.events.reserve(8);
  }
  ~CCLAPInstance() override {
    if (gui) gui->destroy(plugin.getPlugin());
  }
  bool activate() override {
    started = false;
    return plugin.getPlugin() && plugin.getPlugin()->activate(plugin.getPlugin(), 44100.0, 1, Frames);
  }
  void process(int n) override {  // audio thread
    const clap_plugin_t* p = plugin.getPlugin();
    if (!started) started = p->start_processing(p);
    events.events.clear();
    // Bypass, Period, Duratn, Freq, Gain, Variatn, Signal: all but the first two unless every
    // parameter changes.
    for (clap_id id = everyParameter ? 0 : 2; id <= 6; ++id)
      events.add(std::uint32_t(n * 37 + int(id) * 53) % Frames, id, id == 6 ? double(n % 3) : (n * 7 + id * 13) % 64 / 63.0);
    const clap_process_t block = plugin.blockOf(&buffer, &buffer, Frames, std::int64_t(n) * Frames, &hookedEvents);
    p->process(p, &block);
  }
  void endProcessing() override {  // audio thread
    if (started) plugin.getPlugin()->stop_processing(plugin.getPlugin());
  }
  void reset() override { plugin.getPlugin()->reset(plugin.getPlugin()); }  // audio thread
  void deactivate() override {
    plugin.getPlugin()->deactivate(plugin.getPlugin());
    plugin.outEvents.clear();
  }
  bool openEditor(Window parent) override {
    const clap_plugin_t* p = plugin.getPlugin();
    gui = plugin.extension<clap_plugin_gui_t>(CLAP_EXT_GUI);
    if (!gui || !gui->create(p, CLAP_WINDOW_API_X11, false)) {
      gui = nullptr;
      return false;
    }
    clap_window_t window{};
    window.api = CLAP_WINDOW_API_X11;
    window.x11 = parent;
    return gui->set_scale(p, 1.0) && gui->set_parent(p, &window) && gui->show(p);
  }
  void tick() override { plugin.tickTimers(); }

 private:
  CHostCLAPPlugin plugin;
  const clap_plugin_gui_t* gui = nullptr;
  CHostCLAPPlugin::CInputEvents events;
  // The events, whose count the plug-in asks first inside its audio call.
  clap_input_events_t hookedEvents{this,
                                   [](const clap_input_events_t* list) {
                                     auto* const self = static_cast<CCLAPInstance*>(list->ctx);
                                     self->arriveInside();
                                     return self->events.list.size(&self->events.list);
                                   },
                                   [](const clap_input_events_t* list, std::uint32_t index) {
                                     auto* const self = static_cast<CCLAPInstance*>(list->ctx);
                                     return self->events.list.get(&self->events.list, index);
                                   }};
  std::vector<float> left = std::vector<float>(Frames, 0.25f), right = std::vector<float>(Frames, -0.125f);
  float* channels[2] = {left.data(), right.data()};
  clap_audio_buffer_t buffer{channels, nullptr, 2, 0, 0};
  bool started = false;
};

/// Kadrin.lv2's instance, loaded as an LV2 host loads it, with its X11 UI on the host's idle
/// calls.
class CLV2Instance final : public CStartedInstance {
 public:
  // Ports: audio in left and right, out left and right, then the controls Bypass, Period,
  // Duratn, Freq, Gain, Variatn and Signal, then the latency.
  static constexpr std::uint32_t FirstControl = 4;
  static constexpr int ControlCount = 7;

  CLV2Instance() {
    const std::string file = std::string(KADRIN_LV2_BUNDLE) + "/Kadrin.so";
    library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) return;
    using PluginEntry = const LV2_Descriptor* (*)(std::uint32_t);
    using UIEntry = const LV2UI_Descriptor* (*)(std::uint32_t);
    const auto pluginEntry = reinterpret_cast<PluginEntry>(dlsym(library, "lv2_descriptor"));
    const auto uiEntry = reinterpret_cast<UIEntry>(dlsym(library, "lv2ui_descriptor"));
    descriptor = pluginEntry ? pluginEntry(0) : nullptr;
    uiDescriptor = uiEntry ? uiEntry(0) : nullptr;
    const LV2_Feature* const noFeatures[] = {nullptr};
    if (descriptor) instance = descriptor->instantiate(descriptor, 44100.0, KADRIN_LV2_BUNDLE, noFeatures);
    EXPECT_TRUE(instance);
    if (!instance) return;
    for (std::uint32_t port = 0; port < 4; ++port) descriptor->connect_port(instance, port, audio[port].data());
    for (int i = 0; i < ControlCount; ++i)
      descriptor->connect_port(instance, FirstControl + std::uint32_t(i), &controls[std::size_t(i)]);
    descriptor->connect_port(instance, FirstControl + ControlCount, &latency);
  }
  ~CLV2Instance() override {
    if (ui) uiDescriptor->cleanup(ui);
    if (instance) descriptor->cleanup(instance);
    if (library) dlclose(library);
  }
  bool activate() override {
    if (!instance) return false;
    descriptor->activate(instance);
    return true;
  }
  void process(int n) override {  // audio thread
    // A host changes control values only between runs: new ones before every run.
    if (everyParameter) controls[0] = float(n % 2);
    controls[1] = float(1 + n % 90);
    controls[2] = float(n % 50) / 10.0f;
    controls[3] = float(200 + n * 37 % 4000);
    controls[4] = -float(n % 37);
    controls[5] = float(n * 7 % 100);
    controls[6] = float(n % 3);
    arriveInside();
    descriptor->run(instance, Frames);
  }
  void deactivate() override { descriptor->deactivate(instance); }
  bool openEditor(Window parent) override {
    if (!uiDescriptor) return false;
    parentFeature = LV2_Feature{LV2_UI__parent, reinterpret_cast<void*>(std::uintptr_t(parent))};
    accessFeature = LV2_Feature{LV2_INSTANCE_ACCESS_URI, instance};
    const LV2_Feature* const features[] = {&parentFeature, &accessFeature, nullptr};
    const LV2UI_Write_Function write = [](LV2UI_Controller, std::uint32_t, std::uint32_t, std::uint32_t, const void*) {};
    LV2UI_Widget widget = nullptr;
    ui = uiDescriptor->instantiate(uiDescriptor, descriptor->URI, KADRIN_LV2_BUNDLE, write, nullptr, &widget, features);
    idle = ui ? static_cast<const LV2UI_Idle_Interface*>(uiDescriptor->extension_data(LV2_UI__idleInterface)) : nullptr;
    return idle != nullptr;
  }
  void tick() override {
    if (idle) idle->idle(ui);
  }

 private:
  void* library = nullptr;
  const LV2_Descriptor* descriptor = nullptr;
  const LV2UI_Descriptor* uiDescriptor = nullptr;
  LV2_Handle instance = nullptr;
  LV2UI_Handle ui = nullptr;
  const LV2UI_Idle_Interface* idle = nullptr;
  LV2_Feature parentFeature{};
  LV2_Feature accessFeature{};
  std::vector<float> audio[4] = {std::vector<float>(Frames, 0.25f), std::vector<float>(Frames, -0.125f),
                                 std::vector<float>(Frames), std::vector<float>(Frames)};
  float controls[ControlCount] = {0.0f, 1.0f, 1.0f, 440.0f, -6.0f, 50.0f, 0.0f};
  float latency = 0.0f;
};

enum class CForm { VST3, CLAP, LV2 };

struct CStartCase {
  const char* name;
  CForm form;
  int instances;
  /// A first block on the activating thread, then the editors' main loop, before the
  /// processing threads start.
  bool firstBlockOnMain = false;
  /// The processing threads reset their instance after its first block and again later.
  bool resets = false;
  /// Hosts that each run `instances` instances on a pool of as many worker threads, every
  /// instance's block going to a worker picked at random in every cycle, all hosts at once; 0
  /// for one host with a processing thread of its own for each instance.
  int workerHosts = 0;
  /// VST3: what the processing thread calls around its blocks.
  CVST3Sequence sequence = CVST3Sequence::WithActivation;
  /// The process made ManyThreadKeys thread keys before the module loads, as hosts that load
  /// many libraries have: the module's own keys are then ones whose first write on a thread
  /// takes memory from the heap.
  bool manyKeys = false;
  /// Every processing thread's first block of a round waits inside its audio call until all
  /// are inside (in the forms that call the host there), so that all run at the same moment.
  bool allInside = false;
  /// A fresh thread for every block of every instance, rather than one for a round's blocks.
  bool freshThreadEachBlock = false;
  /// Editors open for every other instance.
  bool editors = true;
  /// Rounds of activation, processing and deactivation.
  int rounds = Rounds;
};

/// More instances than a workstation has cores, all inside their audio calls at the same moment
/// in every round (editors closed, fewer rounds: the instances are many).
CStartCase allAtOnce(const char* name, CForm form, int instances, bool freshThreadEachBlock, bool manyKeys) {
  CStartCase c{name, form, instances};
  c.manyKeys = manyKeys;
  c.allInside = true;
  c.freshThreadEachBlock = freshThreadEachBlock;
  c.editors = false;
  c.rounds = 4;
  return c;
}

/// Heap calls, blocking lock calls and spin waits of each instance in a round.
struct CRoundCounts {
  explicit CRoundCounts(int instances)
      : heap(std::size_t(instances), 0), locks(std::size_t(instances), 0), spins(std::size_t(instances), 0) {}
  void add(int instance, const CCallCounts& counts) {
    heap[std::size_t(instance)] += counts.heapCalls();
    locks[std::size_t(instance)] += counts.lockCalls();
    spins[std::size_t(instance)] += counts.spinWaits();
  }
  std::vector<std::int64_t> heap;
  std::vector<std::int64_t> locks;
  std::vector<std::int64_t> spins;
};

/// Thread keys the host process made before it loaded the module (Ardour 7.3 gave the module's
/// key 42); glibc keeps keys 0-31 in the thread itself.
constexpr int ManyThreadKeys = 40;

/// Makes count thread keys; the ones made.
std::vector<pthread_key_t> makeThreadKeys(int count) {
  std::vector<pthread_key_t> keys;
  pthread_key_t key;
  while (int(keys.size()) < count && pthread_key_create(&key, nullptr) == 0) keys.push_back(key);
  return keys;
}

/// The hosts' cycles: every party waits for the others at the end of each.
class CCycleBarrier {
 public:
  explicit CCycleBarrier(int parties) : parties(parties) {}
  void arriveAndWait() {
    const int generation = passed.load(std::memory_order_acquire);
    if (arrived.fetch_add(1, std::memory_order_acq_rel) + 1 == parties) {
      arrived.store(0, std::memory_order_relaxed);
      passed.fetch_add(1, std::memory_order_release);
      return;
    }
    while (passed.load(std::memory_order_acquire) == generation) std::this_thread::yield();
  }

 private:
  const int parties;
  std::atomic<int> arrived{0};
  std::atomic<int> passed{0};
};

class KadrinSimultaneousStart : public ::testing::TestWithParam<CStartCase> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(display.isReady()) << display.getError();
    // Before anything loads the module: each form loads it afresh in this test's process.
    if (GetParam().manyKeys) {
      threadKeys = makeThreadKeys(ManyThreadKeys);
      ASSERT_EQ(int(threadKeys.size()), ManyThreadKeys);
    }
    if (GetParam().form == CForm::VST3) {
      ASSERT_EQ(messageOf(module.load(KADRIN_BUNDLE)), "<success>");
    }
  }
  void TearDown() override {
    instances.clear();
    if (GetParam().form == CForm::VST3) (void)module.unload();
    for (const pthread_key_t key : threadKeys) pthread_key_delete(key);
  }
  std::unique_ptr<CStartedInstance> make() {
    if (GetParam().form == CForm::VST3) return std::make_unique<CVST3Instance>(module, GetParam().sequence);
    if (GetParam().form == CForm::LV2) return std::make_unique<CLV2Instance>();
    return std::make_unique<CCLAPInstance>();
  }
  void tickEditors() {
    for (auto& instance : instances) instance->tick();
  }

  /// Processing threads of their own, one per instance, released together; blocks first to
  /// first + BlocksPerRound - 1. Adds each instance's calls to counts.
  void processOnThreadsOfTheirOwn(int first, CRoundCounts& counts) {
    const int perThread = GetParam().freshThreadEachBlock ? 1 : BlocksPerRound;
    for (int from = first; from < first + BlocksPerRound; from += perThread) processOnFreshThreads(from, from + perThread, first, counts);
  }

  /// Threads of their own, one per instance, released together: blocks from to to - 1 of a
  /// round whose first block is first.
  void processOnFreshThreads(int from, int to, int first, CRoundCounts& counts) {
    const int count = int(instances.size());
    std::atomic<int> waiting{0};
    std::atomic<bool> go{false};
    std::atomic<int> done{0};
    CAllInside inside(count);
    if (GetParam().allInside)
      for (auto& instance : instances) instance->holdInside = &inside;
    std::vector<std::thread> threads;
    for (int k = 0; k < count; ++k) {
      threads.emplace_back([&, k] {
        CCallCounts counter;
        waiting.fetch_add(1);
        while (!go.load(std::memory_order_acquire)) std::this_thread::yield();
        for (int n = from; n < to; ++n) {
          counter.reset();
          if (GetParam().resets && (n == first + 1 || n == first + 5)) instances[std::size_t(k)]->reset();
          instances[std::size_t(k)]->process(n);
          if (n == first + BlocksPerRound - 1) instances[std::size_t(k)]->endProcessing();
          counts.add(k, counter);
        }
        done.fetch_add(1);
      });
    }
    while (waiting.load() < count) std::this_thread::yield();
    go.store(true, std::memory_order_release);
    // The editors' main loop goes on meanwhile, as a host's does.
    while (done.load() < count) tickEditors();
    for (auto& thread : threads) thread.join();
  }

  /// Every host's worker pool, started fresh and released together: in each of WorkerCycles
  /// cycles, each instance's block goes to a worker of its host picked at random, and a
  /// host's next cycle starts when its workers finished the last. Adds each instance's calls
  /// to counts.
  void processOnWorkerPools(int round, CRoundCounts& counts) {
    const int perHost = GetParam().instances;
    const int hosts = GetParam().workerHosts;
    const int workers = perHost;
    // owner[h][n][i]: the worker of host h that runs block n of the host's instance i.
    std::vector<std::vector<std::vector<int>>> owner(static_cast<std::size_t>(hosts));
    std::mt19937 random(std::uint32_t(round * 7919 + 17));
    std::uniform_int_distribution<int> pick(0, workers - 1);
    for (auto& cycles : owner) {
      cycles.assign(WorkerCycles, std::vector<int>(std::size_t(perHost)));
      for (auto& cycle : cycles)
        for (int& worker : cycle) worker = pick(random);
    }
    std::vector<std::unique_ptr<CCycleBarrier>> barriers;
    for (int h = 0; h < hosts; ++h) barriers.push_back(std::make_unique<CCycleBarrier>(workers));
    std::atomic<int> waiting{0};
    std::atomic<bool> go{false};
    std::atomic<int> done{0};
    std::vector<std::thread> threads;
    for (int h = 0; h < hosts; ++h) {
      for (int w = 0; w < workers; ++w) {
        threads.emplace_back([&, h, w] {
          CCallCounts counter;
          waiting.fetch_add(1);
          while (!go.load(std::memory_order_acquire)) std::this_thread::yield();
          for (int n = 0; n < WorkerCycles; ++n) {
            for (int i = 0; i < perHost; ++i) {
              if (owner[std::size_t(h)][std::size_t(n)][std::size_t(i)] != w) continue;
              CStartedInstance& instance = *instances[std::size_t(h * perHost + i)];
              counter.reset();
              instance.process(n);
              if (n == WorkerCycles - 1) instance.endProcessing();
              // Only this worker runs the instance in this cycle; the barrier orders the cycles.
              counts.add(h * perHost + i, counter);
            }
            barriers[std::size_t(h)]->arriveAndWait();
          }
          done.fetch_add(1);
        });
      }
    }
    while (waiting.load() < int(threads.size())) std::this_thread::yield();
    go.store(true, std::memory_order_release);
    while (done.load() < int(threads.size())) tickEditors();
    for (auto& thread : threads) thread.join();
  }

  static constexpr int WorkerCycles = 16;

  CXvfbDisplay display;
  CHostModule module;
  std::vector<std::unique_ptr<CStartedInstance>> instances;
  std::vector<pthread_key_t> threadKeys;
};

TEST_P(KadrinSimultaneousStart, TheFirstBlocksOfEveryInstanceTakeNothingFromTheSystemHeapAndWaitOnNoLock) {
  const bool onWorkers = GetParam().workerHosts > 0;
  const int count = GetParam().instances * (onWorkers ? GetParam().workerHosts : 1);
  for (int k = 0; k < count; ++k) {
    instances.push_back(make());
    instances.back()->everyParameter = onWorkers;
    if (k % 2 != 0 || !GetParam().editors) continue;
    const Window parent = XCreateSimpleWindow(display.getHost(), display.getRoot(), 460 * (k / 2 % 2), 0, 460, 180, 0, 0, 0);
    XMapWindow(display.getHost(), parent);
    XSync(display.getHost(), False);
    ASSERT_TRUE(instances.back()->openEditor(parent)) << "editor of instance " << k;
  }
  for (int i = 0; i < 20; ++i) tickEditors();

  std::int64_t heapTotal = 0, lockTotal = 0, spinTotal = 0;
  std::string heapWhere, lockWhere, spinWhere;
  for (int round = 0; round < GetParam().rounds; ++round) {
    for (auto& instance : instances) ASSERT_TRUE(instance->activate());
    const int first = GetParam().firstBlockOnMain ? 1 : 0;
    if (first) {
      for (auto& instance : instances) instance->process(0);
      for (int i = 0; i < 20; ++i) tickEditors();
    }
    CRoundCounts counts(count);
    if (onWorkers)
      processOnWorkerPools(round, counts);
    else
      processOnThreadsOfTheirOwn(first, counts);
    for (auto& instance : instances) instance->deactivate();
    for (int k = 0; k < count; ++k) {
      const auto note = [&](std::int64_t calls, std::int64_t& total, std::string& where) {
        total += calls;
        if (calls > 0 && where.size() < 400)
          where += "round " + std::to_string(round) + " instance " + std::to_string(k) + ": " + std::to_string(calls) + "; ";
      };
      note(counts.heap[std::size_t(k)], heapTotal, heapWhere);
      note(counts.locks[std::size_t(k)], lockTotal, lockWhere);
      note(counts.spins[std::size_t(k)], spinTotal, spinWhere);
    }
  }
  if (CAllocationCounter::systemHeapCounted()) {
    EXPECT_EQ(heapTotal, 0) << "heap calls: " << heapWhere;
  }
  if (CLockCounter::counted()) {
    EXPECT_EQ(lockTotal, 0) << "blocking lock calls: " << lockWhere;
  }
  EXPECT_EQ(spinTotal, 0) << "spin waits: " << spinWhere;
}

INSTANTIATE_TEST_SUITE_P(Forms, KadrinSimultaneousStart,
                         ::testing::Values(CStartCase{"VST3_1", CForm::VST3, 1}, CStartCase{"VST3_2", CForm::VST3, 2},
                                           CStartCase{"VST3_4", CForm::VST3, 4}, CStartCase{"VST3_8", CForm::VST3, 8},
                                           CStartCase{"CLAP_1", CForm::CLAP, 1}, CStartCase{"CLAP_2", CForm::CLAP, 2},
                                           CStartCase{"CLAP_4", CForm::CLAP, 4}, CStartCase{"CLAP_8", CForm::CLAP, 8},
                                           CStartCase{"LV2_1", CForm::LV2, 1}, CStartCase{"LV2_2", CForm::LV2, 2},
                                           CStartCase{"LV2_4", CForm::LV2, 4}, CStartCase{"LV2_8", CForm::LV2, 8},
                                           CStartCase{"VST3_1_MainFirst", CForm::VST3, 1, true},
                                           CStartCase{"VST3_4_MainFirst", CForm::VST3, 4, true},
                                           CStartCase{"CLAP_1_MainFirst", CForm::CLAP, 1, true},
                                           CStartCase{"CLAP_4_MainFirst", CForm::CLAP, 4, true},
                                           CStartCase{"LV2_1_MainFirst", CForm::LV2, 1, true},
                                           CStartCase{"LV2_4_MainFirst", CForm::LV2, 4, true},
                                           CStartCase{"CLAP_1_Resets", CForm::CLAP, 1, false, true},
                                           CStartCase{"CLAP_4_Resets", CForm::CLAP, 4, false, true},
                                           CStartCase{"VST3_4_Workers", CForm::VST3, 4, false, false, 3},
                                           CStartCase{"VST3_8_Workers", CForm::VST3, 8, false, false, 3},
                                           CStartCase{"CLAP_4_Workers", CForm::CLAP, 4, false, false, 3},
                                           CStartCase{"CLAP_8_Workers", CForm::CLAP, 8, false, false, 3},
                                           CStartCase{"LV2_4_Workers", CForm::LV2, 4, false, false, 3},
                                           CStartCase{"LV2_8_Workers", CForm::LV2, 8, false, false, 3},
                                           CStartCase{"VST3_1_Processing", CForm::VST3, 1, false, false, 0, CVST3Sequence::Processing},
                                           CStartCase{"VST3_4_Processing", CForm::VST3, 4, false, false, 0, CVST3Sequence::Processing},
                                           CStartCase{"VST3_8_Processing", CForm::VST3, 8, false, false, 0, CVST3Sequence::Processing},
                                           CStartCase{"VST3_1_Reactivation", CForm::VST3, 1, false, false, 0, CVST3Sequence::Reactivation},
                                           CStartCase{"VST3_4_Reactivation", CForm::VST3, 4, false, false, 0, CVST3Sequence::Reactivation},
                                           CStartCase{"VST3_8_Reactivation", CForm::VST3, 8, false, false, 0, CVST3Sequence::Reactivation},
                                           CStartCase{"VST3_4_ProcessingOnWorkers", CForm::VST3, 4, false, false, 3, CVST3Sequence::Processing},
                                           CStartCase{"VST3_4_ManyKeys", CForm::VST3, 4, false, false, 0, CVST3Sequence::WithActivation, true},
                                           CStartCase{"CLAP_4_ManyKeys", CForm::CLAP, 4, false, false, 0, CVST3Sequence::WithActivation, true},
                                           CStartCase{"LV2_4_ManyKeys", CForm::LV2, 4, false, false, 0, CVST3Sequence::WithActivation, true},
                                           CStartCase{"VST3_4_Workers_ManyKeys", CForm::VST3, 4, false, false, 3, CVST3Sequence::WithActivation, true},
                                           CStartCase{"CLAP_4_Workers_ManyKeys", CForm::CLAP, 4, false, false, 3, CVST3Sequence::WithActivation, true},
                                           CStartCase{"LV2_4_Workers_ManyKeys", CForm::LV2, 4, false, false, 3, CVST3Sequence::WithActivation, true},
                                           CStartCase{"VST3_4_Processing_ManyKeys", CForm::VST3, 4, false, false, 0, CVST3Sequence::Processing, true},
                                           allAtOnce("VST3_70_AllInside", CForm::VST3, 70, false, false),
                                           allAtOnce("VST3_128_AllInside", CForm::VST3, 128, false, false),
                                           allAtOnce("VST3_128_AllInside_FreshThreads", CForm::VST3, 128, true, false),
                                           allAtOnce("VST3_128_AllInside_ManyKeys", CForm::VST3, 128, false, true),
                                           allAtOnce("VST3_70_AllInside_FreshThreads_ManyKeys", CForm::VST3, 70, true, true),
                                           allAtOnce("CLAP_70_AllInside", CForm::CLAP, 70, false, false),
                                           allAtOnce("CLAP_128_AllInside", CForm::CLAP, 128, false, false),
                                           allAtOnce("CLAP_128_AllInside_FreshThreads", CForm::CLAP, 128, true, false),
                                           allAtOnce("CLAP_128_AllInside_ManyKeys", CForm::CLAP, 128, false, true),
                                           allAtOnce("CLAP_70_AllInside_FreshThreads_ManyKeys", CForm::CLAP, 70, true, true),
                                           allAtOnce("LV2_70_AllInside", CForm::LV2, 70, false, false),
                                           allAtOnce("LV2_128_AllInside", CForm::LV2, 128, false, false),
                                           allAtOnce("LV2_128_AllInside_FreshThreads", CForm::LV2, 128, true, false),
                                           allAtOnce("LV2_128_AllInside_ManyKeys", CForm::LV2, 128, false, true),
                                           allAtOnce("LV2_70_AllInside_FreshThreads_ManyKeys", CForm::LV2, 70, true, true)),
                         [](const ::testing::TestParamInfo<CStartCase>& info) { return info.param.name; });

}  // namespace
}  // namespace qen::test
