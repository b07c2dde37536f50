// Changes a host makes while no block runs: processing switched off, never switched on, or
// started with a transport that stands (a CLAP host that runs no block then, an LV2 host that
// keeps the instance activated, or deactivated, and calls no run). However many
// edits and state loads come meanwhile, what waits for the next block is one change of each
// parameter: the memory kept does not grow with them, and the next block, on the host's
// processing thread, takes nothing from the system heap.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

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

/// How the LV2 host left the instance before the changes.
enum class CLV2Stop { Active, Deactivated };

/// Kadrin.lv2's instance, loaded as an LV2 host loads it, with the features a host hands over
/// (a URID map and the block length); its main thread loads states through the state interface.
class CLV2Waiting final : public CWaitingInstance {
 public:
  // Ports: audio in left and right, out left and right, then the controls Bypass, Period,
  // Duratn, Freq, Gain, Variatn and Signal, then the latency.
  static constexpr std::uint32_t FirstControl = 4;
  static constexpr int ControlCount = 7;
  static constexpr int Gain = 4;

  explicit CLV2Waiting(CLV2Stop stop) {
    map.handle = &uris;
    map.map = [](LV2_URID_Map_Handle handle, const char* uri) -> LV2_URID {
      auto& known = *static_cast<std::map<std::string, LV2_URID>*>(handle);
      return known.emplace(uri, LV2_URID(known.size() + 1)).first->second;
    };
    const LV2_URID atomInt = map.map(map.handle, LV2_ATOM__Int);
    options = {{LV2_OPTIONS_INSTANCE, 0, map.map(map.handle, LV2_BUF_SIZE__maxBlockLength), sizeof(std::int32_t), atomInt,
                &maxBlock},
               {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
    mapFeature = {LV2_URID__map, &map};
    optionsFeature = {LV2_OPTIONS__options, options.data()};
    const std::string file = std::string(KADRIN_LV2_BUNDLE) + "/Kadrin.so";
    library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_TRUE(library) << dlerror();
    if (!library) return;
    using PluginEntry = const LV2_Descriptor* (*)(std::uint32_t);
    const auto entry = reinterpret_cast<PluginEntry>(dlsym(library, "lv2_descriptor"));
    descriptor = entry ? entry(0) : nullptr;
    if (descriptor) instance = descriptor->instantiate(descriptor, 48000.0, KADRIN_LV2_BUNDLE, features);
    EXPECT_TRUE(instance);
    if (!instance) return;
    state = static_cast<const LV2_State_Interface*>(descriptor->extension_data(LV2_STATE__interface));
    EXPECT_TRUE(state);
    if (!state) return;
    stateKey = map.map(map.handle, (std::string(descriptor->URI) + "#state").c_str());
    chunkType = map.map(map.handle, LV2_ATOM__Chunk);
    for (std::uint32_t port = 0; port < 4; ++port) descriptor->connect_port(instance, port, audio[port].data());
    for (int i = 0; i < ControlCount; ++i)
      descriptor->connect_port(instance, FirstControl + std::uint32_t(i), &controls[std::size_t(i)]);
    descriptor->connect_port(instance, FirstControl + ControlCount, &latency);
    descriptor->activate(instance);
    processElsewhere(8);
    // Two states of Gain, each taken by a run before it is saved.
    for (int i = 0; i < 2; ++i) {
      controls[Gain] = -12.0f * float(i + 1);
      processElsewhere(1);
      EXPECT_EQ(state->save(instance, &storeState, &states[i], LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features),
                LV2_STATE_SUCCESS);
      EXPECT_FALSE(states[i].empty());
    }
    if (stop == CLV2Stop::Deactivated) descriptor->deactivate(instance);
    active = stop == CLV2Stop::Active;
  }
  ~CLV2Waiting() override {
    if (instance) {
      if (active) descriptor->deactivate(instance);
      descriptor->cleanup(instance);
    }
    if (library) dlclose(library);
  }
  void change(int n) override {
    if (!state) return;
    CStoredState stored{this, &states[n % 2]};
    EXPECT_EQ(state->restore(instance, &retrieveState, &stored, 0, features), LV2_STATE_SUCCESS);
  }
  void process() override {
    if (instance) descriptor->run(instance, Frames);
  }
  void resume() override {
    if (active || !instance) return;
    descriptor->activate(instance);
    active = true;
  }

 private:
  struct CStoredState {
    const CLV2Waiting* self;
    const std::string* bytes;
  };
  static LV2_State_Status storeState(LV2_State_Handle handle, std::uint32_t, const void* value, std::size_t size,
                                     std::uint32_t, std::uint32_t) {
    static_cast<std::string*>(handle)->assign(static_cast<const char*>(value), size);
    return LV2_STATE_SUCCESS;
  }
  static const void* retrieveState(LV2_State_Handle handle, std::uint32_t key, std::size_t* size, std::uint32_t* type,
                                   std::uint32_t* flags) {
    const auto* stored = static_cast<const CStoredState*>(handle);
    if (key != stored->self->stateKey) return nullptr;
    *size = stored->bytes->size();
    *type = stored->self->chunkType;
    *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
    return stored->bytes->data();
  }

  std::map<std::string, LV2_URID> uris;
  LV2_URID_Map map{};
  std::int32_t maxBlock = Frames;
  std::vector<LV2_Options_Option> options;
  LV2_Feature mapFeature{}, optionsFeature{};
  const LV2_Feature* const features[3] = {&mapFeature, &optionsFeature, nullptr};
  void* library = nullptr;
  const LV2_Descriptor* descriptor = nullptr;
  LV2_Handle instance = nullptr;
  const LV2_State_Interface* state = nullptr;
  LV2_URID stateKey = 0, chunkType = 0;
  bool active = false;
  std::string states[2];
  std::vector<float> audio[4] = {std::vector<float>(Frames, 0.25f), std::vector<float>(Frames, -0.25f),
                                 std::vector<float>(Frames), std::vector<float>(Frames)};
  float controls[ControlCount] = {1.0f, 30.0f, 1.0f, 440.0f, -12.0f, 0.0f, 0.0f};
  float latency = 0.0f;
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
        CWaitCase{"CLAP_StateLoadsWhileNoBlockRuns", [] { return std::make_unique<CCLAPWaiting>(true); }},
        CWaitCase{"LV2_StateLoadsWhileActivatedAndNoRunComes", [] { return std::make_unique<CLV2Waiting>(CLV2Stop::Active); }},
        CWaitCase{"LV2_StateLoadsWhileDeactivated", [] { return std::make_unique<CLV2Waiting>(CLV2Stop::Deactivated); }}),
    [](const ::testing::TestParamInfo<CWaitCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qen::test
