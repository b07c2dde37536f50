// The LV2 instance over the application's embedded shared tree, driven in-process on settings
// stores of its own as an LV2 host drives it: control values that reach the wrapper as
// automation, runs that take nothing from the heap at any block length, and the state
// interface, which refuses what it cannot load with a message and keeps what it has.
#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <iomanip>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/parameters/parameters.h>

#include "AddressSpaceLimit.h"
#include "AllocationCounter.h"
#include "ListedBlocks.h"
#include "RecordingWrapper.h"
#include "EmbeddedApplication.h"
#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioExtParamList.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamSync.h"
#include "Audio/CDSPBlockManager.h"
#include "Formats/LV2/CAudioWrapperLV2.h"
#include "Formats/LV2/CAudioWrapperLV2Ports.h"
#include "Core/StreamTestSupport.h"
#include "Module/PresetBlock.h"
#include "Platform/CMainLoop.h"

namespace qen::test {
namespace {

// The features an LV2 host hands over: a URID map, a log that keeps what it is told, and the
// options (sample rate and block lengths).
class CTestHostFeatures {
 public:
  explicit CTestHostFeatures(int32_t maxBlock) : maxBlock(maxBlock) {
    map.handle = this;
    map.map = [](LV2_URID_Map_Handle handle, const char* uri) -> LV2_URID {
      auto& uris = static_cast<CTestHostFeatures*>(handle)->uris;
      return uris.emplace(uri, LV2_URID(uris.size() + 1)).first->second;
    };
    log.handle = this;
    log.printf = &logPrintf;
    log.vprintf = [](LV2_Log_Handle handle, LV2_URID, const char* format, va_list args) {
      char line[1024];
      const int n = std::vsnprintf(line, sizeof line, format, args);
      static_cast<CTestHostFeatures*>(handle)->logged += line;
      return n;
    };
    const LV2_URID atomInt = map.map(this, LV2_ATOM__Int);
    options = {{LV2_OPTIONS_INSTANCE, 0, map.map(this, LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t), atomInt, &this->maxBlock},
               {LV2_OPTIONS_INSTANCE, 0, map.map(this, LV2_PARAMETERS__sampleRate), sizeof(float),
                map.map(this, LV2_ATOM__Float), &rate},
               {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
    mapFeature = {LV2_URID__map, &map};
    logFeature = {LV2_LOG__log, &log};
    optionsFeature = {LV2_OPTIONS__options, options.data()};
    list = {&mapFeature, &logFeature, &optionsFeature, nullptr};
  }
  static int logPrintf(LV2_Log_Handle handle, LV2_URID type, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = static_cast<CTestHostFeatures*>(handle)->log.vprintf(handle, type, format, args);
    va_end(args);
    return n;
  }
  const LV2_Feature* const* get() const { return list.data(); }
  LV2_URID uri(const std::string& text) { return map.map(this, text.c_str()); }

  std::map<std::string, LV2_URID> uris;
  std::string logged;
  LV2_URID_Map map{};
  LV2_Log_Log log{};
  int32_t maxBlock;
  float rate = 48000.0f;
  std::vector<LV2_Options_Option> options;
  LV2_Feature mapFeature{}, logFeature{}, optionsFeature{};
  std::vector<const LV2_Feature*> list;
};

// Records the automation events the wrapper applies.
using CRecordingWrapperLV2 = CRecordingWrapper<CAudioWrapperLV2>;

// Port indices of the host-automation list (Bypass, Period, Duratn, Freq, Gain, Variatn, Signal).
constexpr int Bypass = 0, Period = 1, Gain = 4, Signal = 6;
constexpr const char* GainName = "plugin.modMain.modKadrinModule.gain";

class AudioWrapperLV2 : public ::testing::Test {
 protected:
  static constexpr int MaxBlock = 4096;

  void SetUp() override {
    ASSERT_EQ(application.start("lv2-wrapper"), "<success>");
    wrapper = makeInstance();
    ASSERT_NE(wrapper, nullptr);
  }
  void TearDown() override { instances.clear(); }

  /// A new initialised instance with its ports connected to this fixture's buffers (each
  /// instance its own), the controls at the defaults the bundle declares.
  CRecordingWrapperLV2* makeInstance() {
    auto instance = std::make_unique<CInstance>();
    instance->wrapper.reset(new CRecordingWrapperLV2(48000.0, features.get()));
    instance->wrapper->setStores(application.getLocal(), application.getGlobal());
    CErrorCode err = instance->wrapper->initialise();
    EXPECT_FALSE(err) << linesOf(std::move(err));
    if (err) return nullptr;
    CAudioExtParamList& list = *instance->wrapper->getExtParamList();
    instance->controls.resize(std::size_t(list.getCount()));
    for (int i = 0; i < list.getCount(); ++i) {
      instance->controls[std::size_t(i)] = float(CAudioWrapperLV2Ports::describe(*list[i]).defaultValue);
      instance->wrapper->connectPort(CAudioWrapperLV2Ports::controlPort(i), &instance->controls[std::size_t(i)]);
    }
    for (auto& buffer : instance->audio) buffer.assign(MaxBlock, 0.0f);
    for (uint32_t port = 0; port < 4; ++port) instance->wrapper->connectPort(port, instance->audio[port].data());
    instance->wrapper->connectPort(CAudioWrapperLV2Ports::latencyPort(list.getCount()), &instance->latency);
    CRecordingWrapperLV2* made = instance->wrapper.get();
    controlsOf[made] = &instance->controls;
    instances.push_back(std::move(instance));
    return made;
  }
  float& control(int index, CRecordingWrapperLV2* of = nullptr) { return (*controlsOf[of ? of : wrapper])[std::size_t(index)]; }

  /// The state block the instance saves now.
  std::string saved(CRecordingWrapperLV2* instance) {
    std::string bytes;
    struct CStore {
      std::string* bytes;
    } store{&bytes};
    const LV2_State_Status status = instance->saveState(
        [](LV2_State_Handle handle, uint32_t, const void* value, size_t size, uint32_t, uint32_t) {
          static_cast<CStore*>(handle)->bytes->assign(static_cast<const char*>(value), size);
          return LV2_STATE_SUCCESS;
        },
        &store);
    EXPECT_EQ(status, LV2_STATE_SUCCESS);
    return bytes;
  }
  /// Restores bytes of type type under key.
  LV2_State_Status restore(CRecordingWrapperLV2* instance, const std::string& bytes, LV2_URID key, LV2_URID type) {
    struct CRetrieve {
      const std::string* bytes;
      LV2_URID key, type;
    } retrieve{&bytes, key, type};
    return instance->restoreState(
        [](LV2_State_Handle handle, uint32_t wanted, size_t* size, uint32_t* type, uint32_t* flags) -> const void* {
          const auto* stored = static_cast<const CRetrieve*>(handle);
          if (wanted != stored->key) return nullptr;
          *size = stored->bytes->size();
          *type = stored->type;
          *flags = LV2_STATE_IS_POD;
          return stored->bytes->data();
        },
        &retrieve);
  }
  LV2_URID stateKey() { return features.uri(narrow(CAudioWrapperLV2::stateKeyOf(wrapper->getPluginUri()))); }
  LV2_URID chunk() { return features.uri(LV2_ATOM__Chunk); }

  struct CInstance {
    std::unique_ptr<CRecordingWrapperLV2> wrapper;
    std::vector<float> controls;
    std::vector<float> audio[4];
    float latency = -1.0f;
  };

  CTestHostFeatures features{MaxBlock};
  CEmbeddedApplication application;
  std::vector<std::unique_ptr<CInstance>> instances;
  std::map<CRecordingWrapperLV2*, std::vector<float>*> controlsOf;
  CRecordingWrapperLV2* wrapper = nullptr;
};

TEST_F(AudioWrapperLV2, ReadsTheHostsOptions) {
  EXPECT_EQ(wrapper->getMaxBlockLength(), MaxBlock);
  EXPECT_EQ(wrapper->getSampleRate(), 48000.0);
}

// A changed value is automation at the start of the run, read as the VST3 form reads the
// typed value; the enable switch is the inverted bypass; an unchanged value (-0 after 0 too)
// or a NaN does nothing.
TEST_F(AudioWrapperLV2, AChangedControlValueIsAutomationAtTheBlockStart) {
  wrapper->activate();
  wrapper->run(64);
  EXPECT_TRUE(wrapper->events.empty()) << "the declared defaults are the instance's";
  CAudioExtParamList& list = *wrapper->getExtParamList();
  struct Case {
    int index;
    float port;
    double automation;
  };
  const Case cases[] = {
      {Gain, -6.0f, list[Gain]->getAutomationValueFromString("-6")},
      {Period, 7.5f, list[Period]->getAutomationValueFromString("7.5")},
      {Signal, 2.0f, 1.0},
      {Bypass, 0.0f, 1.0},
      {Bypass, 1.0f, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    wrapper->events.clear();
    control(c.index) = c.port;
    wrapper->run(100);
    ASSERT_EQ(wrapper->events.size(), 1u);
    EXPECT_EQ(wrapper->events[0].index, c.index);
    EXPECT_EQ(wrapper->events[0].time, 0);
    EXPECT_EQ(wrapper->events[0].value, c.automation);
    wrapper->events.clear();
    wrapper->run(100);
    EXPECT_TRUE(wrapper->events.empty()) << "an unchanged value does nothing";
  }
  control(Gain) = std::nanf("");
  wrapper->run(100);
  EXPECT_TRUE(wrapper->events.empty()) << "a NaN does nothing";
  EXPECT_NEAR(20.0 * std::log10(wrapper->value(GainName)), -6.0, 1e-9);
  control(Gain) = -6.0f;
  wrapper->run(100);
  EXPECT_TRUE(wrapper->events.empty()) << "the value from before the NaN does nothing";
  control(Bypass) = 0.0f;
  wrapper->run(100);
  ASSERT_EQ(wrapper->events.size(), 1u);
  wrapper->events.clear();
  control(Bypass) = -0.0f;
  wrapper->run(100);
  EXPECT_TRUE(wrapper->events.empty()) << "an equal value of other bits does nothing";
  wrapper->deactivate();
}

// Every port value reaches its parameter as a number, whatever a host or its automation lane
// writes: the decimal the port's float stands for, beyond the range (infinities too) the nearer
// end, between the values of a list the nearest one, on the enable switch anything above 0
// processes; a NaN changes nothing. Each
// value comes after the port's default, so every case is a change the run takes.
TEST_F(AudioWrapperLV2, APortValueReachesItsParameterAsANumber) {
  wrapper->activate();
  wrapper->run(64);
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const auto decibels = [](double db) { return std::pow(10.0, db / 20.0); };
  constexpr int Duratn = 2, Freq = 3, Variatn = 5;
  const std::string module = "plugin.modMain.modKadrinModule.";
  struct Case {
    int index;
    std::string param;
    float port;
    double real;
  };
  const Case cases[] = {
      {Bypass, "plugin.modMain.bypass-enable", 0.0f, 1.0},
      {Bypass, "plugin.modMain.bypass-enable", 0.5f, 0.0},
      {Bypass, "plugin.modMain.bypass-enable", 1e-7f, 0.0},
      {Bypass, "plugin.modMain.bypass-enable", 2.0f, 0.0},
      {Bypass, "plugin.modMain.bypass-enable", -1.0f, 1.0},
      {Bypass, "plugin.modMain.bypass-enable", inf, 0.0},
      {Bypass, "plugin.modMain.bypass-enable", -inf, 1.0},
      {Bypass, "plugin.modMain.bypass-enable", nan, 0.0},
      {Period, module + "period", 7.5f, 7.5},
      {Period, module + "period", 0.25f, 1.0},
      {Period, module + "period", 1000.0f, 90.0},
      {Period, module + "period", inf, 90.0},
      {Period, module + "period", -inf, 1.0},
      {Period, module + "period", nan, 30.0},
      {Duratn, module + "duration", 1.2f, 1.2},
      {Duratn, module + "duration", 2.0f, 1.5},
      {Duratn, module + "duration", -inf, 0.1},
      {Freq, module + "freq", 1000.0f, 1000.0},
      {Freq, module + "freq", 1e9f, 2000.0},
      {Freq, module + "freq", -5.0f, 60.0},
      {Freq, module + "freq", inf, 2000.0},
      {Freq, module + "freq", -inf, 60.0},
      {Gain, module + "gain", -6.0f, decibels(-6.0)},
      {Gain, module + "gain", 6.0f, 1.0},
      {Gain, module + "gain", -100.0f, decibels(-36.0)},
      {Gain, module + "gain", inf, 1.0},
      {Gain, module + "gain", -inf, decibels(-36.0)},
      {Gain, module + "gain", nan, decibels(-12.0)},
      {Variatn, module + "variation", 12.5f, 0.125},
      {Variatn, module + "variation", 80.0f, 0.5},
      {Variatn, module + "variation", -3.0f, 0.0},
      {Variatn, module + "variation", inf, 0.5},
      {Signal, module + "signal", 0.5f, 1.0},
      {Signal, module + "signal", 1.4f, 1.0},
      {Signal, module + "signal", 1.5f, 2.0},
      {Signal, module + "signal", 0.99999994f, 1.0},
      {Signal, module + "signal", 2.4f, 2.0},
      {Signal, module + "signal", 7.0f, 2.0},
      {Signal, module + "signal", -0.4f, 0.0},
      {Signal, module + "signal", inf, 2.0},
      {Signal, module + "signal", -inf, 0.0},
      {Signal, module + "signal", nan, 0.0},
  };
  CAudioExtParamList& list = *wrapper->getExtParamList();
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.param << " at " << std::setprecision(9) << c.port);
    control(c.index) = float(CAudioWrapperLV2Ports::describe(*list[c.index]).defaultValue);
    wrapper->run(64);
    wrapper->events.clear();
    control(c.index) = c.port;
    wrapper->run(64);
    EXPECT_EQ(wrapper->events.size(), std::isnan(c.port) ? 0u : 1u);
    EXPECT_NEAR(wrapper->value(c.param.c_str()), c.real, 1e-12 * std::fabs(c.real) + 1e-15);
  }
  wrapper->deactivate();
}

// The audio thread converts port values with what it took from the parameters at start-up:
// while another thread holds the lock of every exposed parameter (as the interface does while
// it edits one), each port's value still converts, to what it converted to before.
TEST_F(AudioWrapperLV2, APortValueConvertsWithoutTheParametersLock) {
  CAudioExtParamList& list = *wrapper->getExtParamList();
  std::vector<CAudioWrapperLV2Ports::CPortConversion> conversions;
  std::vector<double> expected;
  const float ports[] = {-6.0f, 0.5f, 7.5f, 1000.0f};
  for (int i = 0; i < list.getCount(); ++i) {
    conversions.push_back(CAudioWrapperLV2Ports::conversionOf(*list[i]));
    for (float port : ports) expected.push_back(CAudioWrapperLV2Ports::automationValueOf(conversions.back(), port));
  }
  std::mutex mutex;
  std::condition_variable changed;
  bool locked = false, converted = false;
  std::thread holder([&] {
    std::vector<std::unique_ptr<CAudioParamSync>> syncs;
    for (int i = 0; i < list.getCount(); ++i) syncs.push_back(std::make_unique<CAudioParamSync>(list[i]->getParam(), nullptr));
    std::unique_lock<std::mutex> lock(mutex);
    locked = true;
    changed.notify_all();
    changed.wait(lock, [&] { return converted; });
  });
  {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return locked; });
  }
  std::vector<double> values;
  for (const auto& conversion : conversions)
    for (float port : ports) values.push_back(CAudioWrapperLV2Ports::automationValueOf(conversion, port));
  {
    std::lock_guard<std::mutex> lock(mutex);
    converted = true;
  }
  changed.notify_all();
  holder.join();
  EXPECT_EQ(values, expected);
}

// Every length up to the largest the options promise, with control changes in every run: the
// activation made room for all of it, so nothing reaches the heap and the block pool is not
// refilled.
TEST_F(AudioWrapperLV2, RunTakesNothingFromTheHeapAtAnyBlockLength) {
  wrapper->activate();
  const CDSPBlockManager& pool = *wrapper->getBlockManager();
  auto listed = [&pool] { return countListedBlocks(pool); };
  const int listedAfterActivation = listed();
  const uint32_t lengths[] = {1, 7, 64, 300, 511, 512, 513, 1024, 2000, MaxBlock};
  wrapper->events.reserve(64);
  auto runs = [&](int count) {
    for (int i = 0; i < count; ++i) {
      control(Bypass) = float(i / 7 % 2);
      control(Period) = float(1 + i % 90);
      control(Gain) = float(-(i % 37));
      control(Signal) = float(i % 3);
      wrapper->events.clear();
      wrapper->run(lengths[std::size_t(i) % std::size(lengths)]);
    }
  };
  for (int half = 0; half < 2; ++half) {
    CAllocationCounter counter;
    runs(200);
    if (CAllocationCounter::systemHeapCounted()) {
      EXPECT_EQ(counter.systemHeapRequests(), 0) << "runs " << half * 200 << " on";
      EXPECT_EQ(counter.systemHeapCalls(), 0) << "runs " << half * 200 << " on";
    }
    EXPECT_EQ(listed(), listedAfterActivation) << "the block pool was refilled";
  }
  wrapper->deactivate();
}

// A host activates on its main thread and runs on its audio thread: from the very first run on
// that thread, nothing reaches the heap.
TEST_F(AudioWrapperLV2, TheFirstRunsOnAThreadOtherThanTheActivatingOneTakeNothingFromTheHeap) {
  wrapper->activate();
  wrapper->events.reserve(64);
  std::int64_t first = -1, later = -1;
  std::thread audio([&] {
    CAllocationCounter counter;
    control(Gain) = -7.0f;
    wrapper->run(256);
    first = counter.systemHeapRequests() + counter.systemHeapCalls();
    counter.reset();
    for (int i = 0; i < 100; ++i) {
      control(Period) = float(1 + i % 90);
      control(Gain) = float(-(i % 37));
      control(Signal) = float(i % 3);
      wrapper->events.clear();
      wrapper->run(256);
    }
    later = counter.systemHeapRequests() + counter.systemHeapCalls();
  });
  audio.join();
  if (CAllocationCounter::systemHeapCounted()) {
    EXPECT_EQ(first, 0) << "the first run";
    EXPECT_EQ(later, 0) << "the runs after it";
  }
  wrapper->deactivate();
}

// A saved state restores every value in another instance; its ports, which still hold the
// host's older values, change nothing until the host moves one.
TEST_F(AudioWrapperLV2, ARestoredStateStandsUntilTheHostMovesAControl) {
  control(Gain) = -30.0f;
  wrapper->activate();
  wrapper->run(64);
  const std::string state = saved(wrapper);
  CRecordingWrapperLV2* other = makeInstance();
  ASSERT_NE(other, nullptr);
  other->activate();
  other->run(64);
  ASSERT_EQ(restore(other, state, stateKey(), chunk()), LV2_STATE_SUCCESS) << features.logged;
  EXPECT_EQ(saved(other), state);
  other->run(64);
  EXPECT_NEAR(20.0 * std::log10(other->value(GainName)), -30.0, 1e-9) << "the port's -12 dB did not come back";
  control(Gain, other) = -3.0f;
  other->run(64);
  EXPECT_NEAR(20.0 * std::log10(other->value(GainName)), -3.0, 1e-9);
  other->deactivate();
  wrapper->deactivate();
}

// The host's last control change before it deactivates the instance comes while another thread
// holds the parameter (a host asking the value's text, an interface edit), so the run leaves it
// waiting: the state saved while the instance is stopped holds it all the same. And a state
// restored after such a stop stands: the next run does not bring the older value back.
TEST_F(AudioWrapperLV2, TheLastControlChangeBeforeAStopIsKeptAndNeverUndoesANewerState) {
  CAudioExtParam* const gain = (*wrapper->getExtParamList())[Gain];
  control(Gain) = -20.0f;
  wrapper->activate();
  wrapper->run(64);
  const std::string older = saved(wrapper);
  const double olderValue = wrapper->value(GainName);
  for (const bool restoredAfterTheStop : {false, true}) {
    SCOPED_TRACE(restoredAfterTheStop ? "a state restored after the stop" : "a state saved after the stop");
    control(Gain) = restoredAfterTheStop ? -9.0f : -6.0f;
    {
      std::mutex mutex;
      std::condition_variable changed;
      bool held = false, released = false;
      std::thread holder([&] {
        CAudioParamSync sync(gain->getParam(), nullptr);
        std::unique_lock<std::mutex> lock(mutex);
        held = true;
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
      });
      {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return held; });
      }
      wrapper->run(64);
      wrapper->deactivate();
      {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
      }
      changed.notify_all();
      holder.join();
    }
    ASSERT_EQ(wrapper->value(GainName), olderValue) << "the value waited while the parameter was held";
    if (!restoredAfterTheStop) {
      EXPECT_NE(saved(wrapper), older);
      EXPECT_NEAR(20.0 * std::log10(wrapper->value(GainName)), -6.0, 1e-6);
      ASSERT_EQ(restore(wrapper, older, stateKey(), chunk()), LV2_STATE_SUCCESS) << features.logged;
      wrapper->activate();
      wrapper->run(64);
      continue;
    }
    ASSERT_EQ(restore(wrapper, older, stateKey(), chunk()), LV2_STATE_SUCCESS) << features.logged;
    wrapper->activate();
    wrapper->run(64);
    EXPECT_EQ(wrapper->value(GainName), olderValue) << "the restored state stands";
    EXPECT_EQ(saved(wrapper), older);
    wrapper->deactivate();
  }
}

// A state of another type, cut short, damaged or with data after its block is refused with a
// message in the host's log, and the instance keeps every value; a state without the
// plug-in's key (a preset of port values, a host's default state) loads nothing, silently.
TEST_F(AudioWrapperLV2, ARefusedStateChangesNothingAndSaysWhy) {
  control(Gain) = -20.0f;
  wrapper->activate();
  wrapper->run(64);
  const std::string good = saved(wrapper);
  CRecordingWrapperLV2* other = makeInstance();
  ASSERT_NE(other, nullptr);
  control(Period, other) = 4.0f;
  other->activate();
  other->run(64);
  const std::string before = saved(other);
  std::string damaged = good;
  damaged[damaged.size() / 2] = char(damaged[damaged.size() / 2] ^ 0x5A);
  struct Case {
    const char* what;
    std::string bytes;
    LV2_URID key;
    LV2_URID type;
    const char* message;
  };
  const Case cases[] = {
      {"another type", good, stateKey(), features.uri(LV2_ATOM__String), "of another type"},
      {"cut short", good.substr(0, good.size() / 2), stateKey(), chunk(), "refused"},
      {"damaged", damaged, stateKey(), chunk(), "refused"},
      {"data after the block", good + "tail", stateKey(), chunk(), "refused"},
      {"empty", std::string(), stateKey(), chunk(), "refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    features.logged.clear();
    EXPECT_NE(restore(other, c.bytes, c.key, c.type), LV2_STATE_SUCCESS);
    EXPECT_NE(features.logged.find(c.message), std::string::npos) << features.logged;
    EXPECT_NE(features.logged.find("nothing was changed"), std::string::npos) << features.logged;
    EXPECT_EQ(saved(other), before);
  }
  features.logged.clear();
  EXPECT_EQ(restore(other, good, features.uri("urn:another#state"), chunk()), LV2_STATE_SUCCESS);
  EXPECT_EQ(features.logged, "");
  EXPECT_EQ(saved(other), before);
  other->deactivate();
  wrapper->deactivate();
}

// Whatever refuses a state, nothing of it stays: no parameter is made (not even of an item
// that reads), no value changes, and the next saved state is the one before. An item of a
// definition the state does not store makes no parameter in a state that applies either.
TEST_F(AudioWrapperLV2, ARefusedStateLeavesTheInstanceAsItWas) {
  control(Gain) = -20.0f;
  wrapper->activate();
  wrapper->run(64);
  const std::string before = saved(wrapper);
  const CString unmade = CString("plugin.modMain.") + UnmadeParameterKey;
  for (const auto& [reason, state] : refusedStatesOf(before)) {
    SCOPED_TRACE(reason);
    features.logged.clear();
    EXPECT_NE(restore(wrapper, state, stateKey(), chunk()), LV2_STATE_SUCCESS);
    EXPECT_NE(features.logged.find("nothing was changed"), std::string::npos) << features.logged;
    EXPECT_EQ(wrapper->getCollector()->findParam(unmade), nullptr);
    wrapper->run(64);
    EXPECT_TRUE(saved(wrapper) == before) << "the saved state changed";
  }
  const CAudioPresetItem gain = presetOfState(before).items.findNode(CString("modKadrinModule.gain"))->value;
  const std::string applied = withMoreItems(before, 1, [](int) { return std::string(UnmadeParameterKey); }, gain);
  EXPECT_EQ(restore(wrapper, applied, stateKey(), chunk()), LV2_STATE_SUCCESS) << features.logged;
  EXPECT_EQ(wrapper->getCollector()->findParam(unmade), nullptr);
  wrapper->run(64);
  EXPECT_TRUE(saved(wrapper) == before) << "the saved state changed";
  wrapper->deactivate();
}

// A state of a megabyte whose preset block inflates to a gigabyte is refused before it costs
// the gigabyte, whether the block claims it or only the preset it starts with; the host's log
// says why.
TEST_F(AudioWrapperLV2, AStateThatInflatesToAGigabyteIsRefusedAtOnceWithBoundedMemory) {
  control(Gain) = -20.0f;
  wrapper->activate();
  wrapper->run(64);
  const std::string before = saved(wrapper);
  for (const CInflatingState& c : inflatingStatesOf(before, CAudioWrapper::MaxHostStatePayloadBytes)) {
    SCOPED_TRACE(c.what);
    features.logged.clear();
    LV2_State_Status status = LV2_STATE_SUCCESS;
    {
      // Room for the ceiling's megabyte and the state's copy; the gigabyte would fail in it.
      std::optional<CAddressSpaceLimit> limit;
      if (CAddressSpaceLimit::supported()) limit.emplace(32 << 20);
      status = restore(wrapper, c.bytes, stateKey(), chunk());
    }
    EXPECT_NE(status, LV2_STATE_SUCCESS);
    EXPECT_NE(features.logged.find(c.error), std::string::npos) << features.logged;
    EXPECT_NE(features.logged.find("nothing was changed"), std::string::npos) << features.logged;
    wrapper->run(64);
    EXPECT_TRUE(saved(wrapper) == before) << "the saved state changed";
  }
  wrapper->deactivate();
}

// Every control at an end of its range (the lowest and the highest value the bundle declares)
// gives its parameter the very end of the range, so that a state saved there, restored and
// saved again, is the same state.
TEST_F(AudioWrapperLV2, AStateWithEveryControlAtAnEndOfItsRangeComesBackTheSame) {
  CAudioExtParamList& list = *wrapper->getExtParamList();
  for (const bool isTop : {false, true}) {
    SCOPED_TRACE(isTop);
    CRecordingWrapperLV2* instance = makeInstance();
    ASSERT_NE(instance, nullptr);
    for (int i = 0; i < list.getCount(); ++i) {
      const CAudioWrapperLV2Ports::CControlInfo port = CAudioWrapperLV2Ports::describe(*list[i]);
      control(i, instance) = float(isTop ? port.maximum : port.minimum);
    }
    instance->activate();
    instance->run(64);
    const std::string first = saved(instance);
    ASSERT_EQ(restore(instance, first, stateKey(), chunk()), LV2_STATE_SUCCESS) << features.logged;
    EXPECT_TRUE(saved(instance) == first) << "the state changed on its way back";
    instance->deactivate();
  }
}

// Keys that reach the Gain definition by another path ("k<n>/audio..." restarts at the root)
// name no parameter: a few are passed over, a state made mostly of them is refused with a word
// in the host's log. Either way they make no parameter and nothing of them is saved back.
TEST_F(AudioWrapperLV2, StateKeysSpellingAParameterAnotherWayMakeNoParameter) {
  control(Gain) = -20.0f;
  wrapper->activate();
  wrapper->run(64);
  const std::string before = saved(wrapper);
  const struct {
    int keys;
    bool isRestored;
  } rows[] = {{1024, true}, {20000, false}};
  int first = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.keys);
    for (int load = 0; load < 3; ++load) {
      features.logged.clear();
      const std::string state = withGainSpelledOtherWays(before, row.keys, first);
      EXPECT_EQ(restore(wrapper, state, stateKey(), chunk()) == LV2_STATE_SUCCESS, row.isRestored) << features.logged;
      EXPECT_EQ(features.logged.find("1024 items that name no parameter") != std::string::npos, !row.isRestored)
          << features.logged;
      for (const int n : {first, first + row.keys - 1}) {
        const std::string spelled = "plugin.modMain.k" + std::to_string(n) + "/audio.modMain.modKadrinModule.gain";
        EXPECT_EQ(wrapper->getCollector()->findParam(CString(spelled.c_str())), nullptr) << spelled;
      }
      first += row.keys;
    }
    wrapper->run(64);
    EXPECT_TRUE(saved(wrapper) == before) << "no other spelling is saved back";
  }
  wrapper->deactivate();
}

// The editor hears, on the main thread, of the framework's edits meant for the host, so it can
// move the host's ports: a value the interface side sets, a gesture, a program change.
TEST_F(AudioWrapperLV2, TheEditorsLinkHearsOfTheEditsMeantForTheHost) {
  struct CRecordingLink : CAudioWrapperLV2::CEditorLink {
    void onAutomationValue(int index, double value) override { calls.push_back("value " + std::to_string(index) + " " + std::to_string(value)); }
    void onParamEdit(int index, bool begin) override { calls.push_back((begin ? "begin " : "end ") + std::to_string(index)); }
    void onProgramChange() override { calls.push_back("program"); }
    void onInstanceFreed() override { calls.push_back("freed"); }
    std::vector<std::string> calls;
  } link;
  CMainLoop::getMain().pump();  // this thread is the main thread
  EXPECT_EQ(wrapper->setEditorLink(&link), nullptr);
  CAudioParam* gain = wrapper->getCollector()->getParam(GainName);
  wrapper->beginParamEdit(gain, 0, 0);
  gain->setSingleElement(std::pow(10.0, -6.0 / 20.0), nullptr, nullptr);
  wrapper->endParamEdit(gain, 0, 0);
  const double automation = wrapper->getExtParamList()->getCount() > Gain ? (*wrapper->getExtParamList())[Gain]->getLastAutomationValue() : -1.0;
  EXPECT_EQ(link.calls, (std::vector<std::string>{"begin 4", "value 4 " + std::to_string(automation), "end 4"}));
  EXPECT_NEAR(CAudioWrapperLV2Ports::portValueOf(*(*wrapper->getExtParamList())[Gain], automation), -6.0, 1e-9);
  EXPECT_EQ(wrapper->setEditorLink(nullptr), &link);
  link.calls.clear();
  gain->setSingleElement(1.0, nullptr, nullptr);
  EXPECT_TRUE(link.calls.empty());
}

// The open editor changes the instance at once and writes the port; a host that keeps its port
// (an automation lane playing) leaves it. The runs that follow bring the port's value back into
// the instance and its state, unless the host restored a state after the write: that stands. An
// editor whose host calls its idle interface holds the write until the host's GUI loop had its
// turns; once that editor closes, the runs alone decide.
TEST_F(AudioWrapperLV2, AnEditorsWriteTheHostKeepsOutGivesWayToThePortUnlessAStateCameAfter) {
  struct CIdleLink : CAudioWrapperLV2::CEditorLink {
    void onAutomationValue(int, double) override {}
    void onParamEdit(int, bool) override {}
    void onProgramChange() override {}
    void onInstanceFreed() override {}
  } link;
  enum CCase { PortKept, StateAfter, EditorClosed };
  CAudioParam* gain = wrapper->getCollector()->getParam(GainName);
  const auto gainDb = [&] { return 20.0 * std::log10(wrapper->value(GainName)); };
  control(Gain) = -12.0f;
  wrapper->activate();
  wrapper->run(256);
  const std::string restored = saved(wrapper);
  for (const CCase scenario : {PortKept, StateAfter, EditorClosed}) {
    SCOPED_TRACE(scenario == PortKept     ? "the port kept"
                 : scenario == StateAfter ? "a state restored after the write"
                                          : "the editor closed before the host's turns");
    // A lane of its own in each case: a restored state counts the port's value as seen.
    const float lane = -30.0f - float(scenario);
    control(Gain) = lane;
    wrapper->run(256);
    const std::string kept = saved(wrapper);
    const std::uint64_t giveWays = wrapper->getGiveWayCount();
    if (scenario == EditorClosed) {
      wrapper->attachEditor(link);
      wrapper->noteEditorTurn(link);
    }
    // What the editor does: the parameter changes, the port write is noted and handed over.
    gain->setSingleElement(std::pow(10.0, -20.0 / 20.0), nullptr, nullptr);
    wrapper->noteEditorWrite(Gain, -20.0f);
    wrapper->run(256);
    ASSERT_NEAR(gainDb(), -20.0, 1e-9) << "the instance plays the edit at once";
    if (scenario == StateAfter) {
      ASSERT_EQ(restore(wrapper, restored, stateKey(), chunk()), LV2_STATE_SUCCESS) << features.logged;
    }
    if (scenario == EditorClosed) {
      // 100 runs of 256 pass the runs' bounds; the idle call after the write never comes.
      for (int run = 0; run < 100; ++run) wrapper->run(256);
      EXPECT_NEAR(gainDb(), -20.0, 1e-9) << "the write waits for the host's turns";
      wrapper->detachEditor(link);
    }
    for (int run = 0; run < 100; ++run) wrapper->run(256);
    EXPECT_EQ(control(Gain), lane);
    if (scenario == StateAfter) {
      EXPECT_NEAR(gainDb(), -12.0, 1e-9) << "the state stands";
      EXPECT_TRUE(saved(wrapper) == restored) << "the state saved says the restored value";
      EXPECT_EQ(wrapper->getGiveWayCount(), giveWays);
    } else {
      EXPECT_NEAR(gainDb(), lane, 1e-5) << "the port's value is back";
      EXPECT_TRUE(saved(wrapper) == kept) << "the state saved says the port's value";
      EXPECT_EQ(wrapper->getGiveWayCount(), giveWays + 1);
    }
  }
  wrapper->deactivate();
}

// The editors attached to an instance: the one attached last hears the edits, the one before it
// again once that one is detached, and every one still attached hears of the instance being
// freed, while it is still whole; a freed instance is no live one any more.
TEST_F(AudioWrapperLV2, AttachedEditorsHearOfTheInstanceBeingFreed) {
  struct CLink : CAudioWrapperLV2::CEditorLink {
    void onAutomationValue(int, double) override {}
    void onParamEdit(int, bool) override {}
    void onProgramChange() override {}
    void onInstanceFreed() override {
      ++freed;
      wholeWhenFreed = of && of->getExtParamList() && CAudioWrapperLV2::isLiveInstance(of) == false;
    }
    CAudioWrapperLV2* of = nullptr;
    int freed = 0;
    bool wholeWhenFreed = false;
  } first, second, third;
  CRecordingWrapperLV2* other = makeInstance();
  ASSERT_NE(other, nullptr);
  EXPECT_TRUE(CAudioWrapperLV2::isLiveInstance(other));
  EXPECT_FALSE(CAudioWrapperLV2::isLiveInstance(&first)) << "no instance at all";
  for (CLink* link : {&first, &second, &third}) {
    link->of = other;
    other->attachEditor(*link);
  }
  EXPECT_EQ(other->setEditorLink(&third), &third) << "the one attached last hears the edits";
  other->detachEditor(third);
  EXPECT_EQ(other->setEditorLink(&second), &second) << "then the one before it";
  other->detachEditor(first);
  EXPECT_EQ(other->setEditorLink(&second), &second) << "an earlier one's going changes nothing";
  for (auto& instance : instances)
    if (instance->wrapper.get() == other) instance->wrapper.reset();
  EXPECT_FALSE(CAudioWrapperLV2::isLiveInstance(other));
  EXPECT_EQ(first.freed + third.freed, 0) << "detached before";
  EXPECT_EQ(second.freed, 1);
  EXPECT_TRUE(second.wholeWhenFreed);
  EXPECT_TRUE(CAudioWrapperLV2::isLiveInstance(wrapper)) << "another instance lives on";
}

}  // namespace
}  // namespace qen::test
