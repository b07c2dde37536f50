// The VST3 component over the application's embedded shared tree, driven in-process on
// settings stores of its own: how host automation reaches the wrapper, the host parameters'
// texts, and the latency notice a host's query resets.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioExtParamList.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamSync.h"
#include "Audio/CDSPBlockManager.h"
#include "Formats/VST3/CAudioWrapperVST3.h"
#include "Formats/VST3/CAudioWrapperVST3Parameter.h"
#include "Formats/VST3/CAudioWrapperVST3ProgramParameter.h"
#include "AddressSpaceLimit.h"
#include "AllocationCounter.h"
#include "ListedBlocks.h"
#include "RecordingWrapper.h"
#include "EmbeddedApplication.h"
#include "Core/Application.h"
#include "Core/CAppData.h"
#include "Core/CMemoryReader.h"
#include "Core/CApplication.h"
#include "Core/StreamTestSupport.h"
#include "kadrin-host/CHostParameterChanges.h"
#include "kadrin-host/CHostProcessData.h"
#include "Module/PresetBlock.h"
#include "ComponentStateSupport.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace qen::test {
namespace {

// Records the automation events the wrapper applies.
using CRecordingWrapperVST3 = CRecordingWrapper<CAudioWrapperVST3>;

class AudioWrapperVST3 : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(application.start("vst3-wrapper"), "<success>");
    wrapper = new CRecordingWrapperVST3;
    wrapper->setStores(application.getLocal(), application.getGlobal());
    ASSERT_EQ(wrapper->initialize(nullptr), kResultOk);
  }
  void TearDown() override {
    if (wrapper) {
      wrapper->terminate();
      wrapper->release();
    }
  }

  CEmbeddedApplication application;
  CRecordingWrapperVST3* wrapper = nullptr;
};

TEST_F(AudioWrapperVST3, ALatencyQueryResetsTheLatencyNotice) {
  const char* notice = "plugin.modMain.host-latency-change";
  EXPECT_EQ(wrapper->value(notice), 0.0);
  wrapper->setLatencyChange();
  EXPECT_EQ(wrapper->value(notice), 1.0);
  EXPECT_EQ(wrapper->getLatencySamples(), 0u);
  EXPECT_EQ(wrapper->value(notice), 0.0) << "the host has been told";
}

TEST_F(AudioWrapperVST3, SpreadsALongAutomationQueueOverThirtyTwoPoints) {
  CHostProcessData block;
  ASSERT_EQ(messageOf(block.prepare(ProcessSetup{kRealtime, kSample32, 128, 44100.0}, {2}, {2})), "<success>");
  ASSERT_EQ(wrapper->setupProcessing(block.getSetup()), kResultOk);
  ASSERT_EQ(wrapper->setProcessing(true), kResultOk);
  CHostParameterChanges changes(2, 100);
  // The program first: values the host queued before a program in the block are older than it.
  ASSERT_TRUE(changes.addPoint(999, 0, 1.0));
  for (int32 i = 0; i < 100; ++i) ASSERT_TRUE(changes.addPoint(2, i, i / 100.0));
  block.setParameterChanges(&changes, nullptr);
  wrapper->events.clear();
  ASSERT_EQ(wrapper->process(block.getData()), kResultOk);
  std::vector<int> expected;
  for (int j = 0; j <= 30; ++j) expected.push_back(j * 100 / 32);
  expected.push_back(99);
  std::vector<int> times;
  for (const auto& event : wrapper->events) {
    EXPECT_EQ(event.index, 2) << "the Program queue is not automation";
    EXPECT_DOUBLE_EQ(event.value, event.time / 100.0);
    times.push_back(event.time);
  }
  EXPECT_EQ(times, expected);
  EXPECT_DOUBLE_EQ(wrapper->getParamNormalized(2), 0.99);
  EXPECT_EQ(wrapper->setProcessing(false), kResultOk);
}

// Hosts flush parameter changes with calls that carry no samples: the changes are taken at
// once, and none waits for the next block at an offset that meant nothing there.
TEST_F(AudioWrapperVST3, AFlushWithoutSamplesTakesItsChangesAtOnce) {
  CHostProcessData block;
  ASSERT_EQ(messageOf(block.prepare(ProcessSetup{kRealtime, kSample32, 128, 44100.0}, {2}, {2})), "<success>");
  ASSERT_EQ(wrapper->setupProcessing(block.getSetup()), kResultOk);
  ASSERT_EQ(wrapper->setProcessing(true), kResultOk);
  CHostParameterChanges changes(2, 4);
  ASSERT_TRUE(changes.addPoint(2, 0, 0.25));
  ASSERT_TRUE(changes.addPoint(2, 100, 0.75));
  ASSERT_TRUE(changes.addPoint(0, 50, 1.0));
  block.setParameterChanges(&changes, nullptr);
  ASSERT_TRUE(block.setNumSamples(0));
  wrapper->events.clear();
  ASSERT_EQ(wrapper->process(block.getData()), kResultOk);
  ASSERT_EQ(wrapper->events.size(), 3u);
  EXPECT_EQ(wrapper->events[0].time, 0);
  EXPECT_EQ(wrapper->events[1].time, 50);
  EXPECT_EQ(wrapper->events[2].time, 100);
  EXPECT_DOUBLE_EQ(wrapper->getParamNormalized(2), 0.75);
  EXPECT_DOUBLE_EQ(wrapper->getParamNormalized(0), 1.0);

  block.setParameterChanges(nullptr, nullptr);
  ASSERT_TRUE(block.setNumSamples(128));
  wrapper->events.clear();
  ASSERT_EQ(wrapper->process(block.getData()), kResultOk);
  EXPECT_TRUE(wrapper->events.empty()) << "nothing of the flush is left for the next block";
  EXPECT_EQ(wrapper->setProcessing(false), kResultOk);
}

TEST_F(AudioWrapperVST3, TreatsAnAllSilentSidechainAsNone) {
  CHostProcessData block;
  ASSERT_EQ(messageOf(block.prepare(ProcessSetup{kRealtime, kSample32, 64, 44100.0}, {2, 2}, {2})), "<success>");
  ASSERT_EQ(wrapper->setupProcessing(block.getSetup()), kResultOk);
  ASSERT_EQ(wrapper->setProcessing(true), kResultOk);
  struct Case {
    uint64 silenceFlags;
    int sidechainChannels;
  };
  for (const Case& c : {Case{3, 0}, Case{1, 2}, Case{2, 2}, Case{0, 2}, Case{7, 0}}) {
    block.getData().inputs[1].silenceFlags = c.silenceFlags;
    ASSERT_EQ(wrapper->process(block.getData()), kResultOk);
    EXPECT_EQ(wrapper->getSidechainChannelCount(), c.sidechainChannels) << "silence flags " << c.silenceFlags;
    EXPECT_EQ(wrapper->getInputChannelCount(), 2 + c.sidechainChannels) << "silence flags " << c.silenceFlags;
  }
  EXPECT_EQ(wrapper->setProcessing(false), kResultOk);
}

// A block keeps the formats of the block before while the host's layout stays; each change of
// the main buses' channel counts takes effect in the block that brings it.
TEST_F(AudioWrapperVST3, TakesEachNewMainBusLayoutInTheBlockThatBringsIt) {
  CHostProcessData block;
  ASSERT_EQ(messageOf(block.prepare(ProcessSetup{kRealtime, kSample64, 64, 44100.0}, {2}, {2})), "<success>");
  ASSERT_EQ(wrapper->setupProcessing(block.getSetup()), kResultOk);
  ASSERT_EQ(wrapper->setProcessing(true), kResultOk);
  struct Case {
    int32 inputs;
    int32 outputs;
  };
  for (const Case& c : {Case{2, 2}, Case{2, 2}, Case{1, 2}, Case{1, 2}, Case{2, 1}, Case{0, 2}, Case{2, 2}}) {
    block.getData().inputs[0].numChannels = c.inputs;
    block.getData().outputs[0].numChannels = c.outputs;
    ASSERT_EQ(wrapper->process(block.getData()), kResultOk);
    EXPECT_EQ(wrapper->getInputChannelCount(), c.inputs) << c.inputs << " in, " << c.outputs << " out";
    EXPECT_EQ(wrapper->getOutputChannelCount(), c.outputs) << c.inputs << " in, " << c.outputs << " out";
  }
  EXPECT_EQ(wrapper->setProcessing(false), kResultOk);
}

TEST_F(AudioWrapperVST3, HostEditsAndAutomationAtOnceBothReachTheModules) {
  const char* period = "plugin.modMain.modKadrinModule.period";
  const char* duration = "plugin.modMain.modKadrinModule.duration";
  constexpr ParamValue finalPeriod = 0.75, finalDuration = 0.25;
  CHostProcessData block;
  ASSERT_EQ(messageOf(block.prepare(ProcessSetup{kRealtime, kSample32, 64, 44100.0}, {2}, {2})), "<success>");
  ASSERT_EQ(wrapper->setupProcessing(block.getSetup()), kResultOk);
  ASSERT_EQ(wrapper->setProcessing(true), kResultOk);
  CHostParameterChanges changes(1, 4);
  auto automateDuration = [&](ParamValue value) {
    changes.clear();
    changes.addPoint(2, 0, value);
    block.setParameterChanges(&changes, nullptr);
    return wrapper->process(block.getData());
  };

  // The module values the final host values give, one after the other.
  ASSERT_EQ(wrapper->setParamNormalized(1, finalPeriod), kResultOk);
  ASSERT_EQ(automateDuration(finalDuration), kResultOk);
  const double periodWanted = wrapper->value(period), durationWanted = wrapper->value(duration);
  ASSERT_EQ(wrapper->setParamNormalized(1, 0.1), kResultOk);
  ASSERT_EQ(automateDuration(0.9), kResultOk);
  ASSERT_NE(wrapper->value(period), periodWanted);
  ASSERT_NE(wrapper->value(duration), durationWanted);

  // Both at once: the host edits "Period" on this thread while its audio thread automates "Duratn".
  constexpr int Rounds = 200;
  std::thread audio([&] {
    for (int i = 0; i < Rounds; ++i) automateDuration(i + 1 < Rounds ? 0.5 + 0.4 * (i % 2) : finalDuration);
  });
  for (int i = 0; i < Rounds; ++i) wrapper->setParamNormalized(1, i + 1 < Rounds ? 0.2 + 0.6 * (i % 2) : finalPeriod);
  audio.join();
  block.setParameterChanges(nullptr, nullptr);
  ASSERT_EQ(wrapper->process(block.getData()), kResultOk);
  EXPECT_EQ(wrapper->value(period), periodWanted);
  EXPECT_EQ(wrapper->value(duration), durationWanted);
  EXPECT_DOUBLE_EQ(wrapper->getParamNormalized(1), finalPeriod);
  EXPECT_DOUBLE_EQ(wrapper->getParamNormalized(2), finalDuration);
  EXPECT_EQ(wrapper->setProcessing(false), kResultOk);
}

TEST_F(AudioWrapperVST3, KeepsTheHostsValueForTextItCannotParse) {
  auto* period = FCast<CAudioWrapperVST3Parameter>(wrapper->getParameterObject(1));
  ASSERT_NE(period, nullptr);
  ParamValue value = 0.25;
  EXPECT_FALSE(period->fromString(u"not a number", value));
  EXPECT_EQ(value, 0.25);
  String128 text{};
  period->toString(period->getNormalized(), text);
  EXPECT_TRUE(period->fromString(text, value));
  EXPECT_NEAR(value, period->getNormalized(), 1e-6);
}

// Whatever refuses a state, nothing of it stays: no parameter is made (not even of an item
// that reads), no value changes, and the next saved state is the one before. An item of a
// definition the state does not store makes no parameter in a state that applies either.
TEST_F(AudioWrapperVST3, ARefusedStateLeavesTheInstanceAsItWas) {
  ASSERT_EQ(wrapper->setParamNormalized(4, 0.25), kResultOk);
  const std::string before = stateOf(wrapper);
  std::vector<ParamValue> values;
  for (int32 i = 0; i < 7; ++i) values.push_back(wrapper->getParamNormalized(ParamID(i)));
  const CString unmade = CString("plugin.modMain.") + UnmadeParameterKey;
  for (const auto& [reason, state] : refusedStatesOf(before)) {
    SCOPED_TRACE(reason);
    EXPECT_EQ(setStateOf(wrapper, state), kResultFalse);
    EXPECT_EQ(wrapper->getCollector()->findParam(unmade), nullptr);
    for (int32 i = 0; i < 7; ++i) EXPECT_EQ(wrapper->getParamNormalized(ParamID(i)), values[std::size_t(i)]) << i;
    EXPECT_TRUE(stateOf(wrapper) == before) << "the saved state changed";
  }
  const CAudioPresetItem gain = presetOfState(before).items.findNode(CString("modKadrinModule.gain"))->value;
  const std::string applied = withMoreItems(before, 1, [](int) { return std::string(UnmadeParameterKey); }, gain);
  EXPECT_EQ(setStateOf(wrapper, applied), kResultOk);
  EXPECT_EQ(wrapper->getCollector()->findParam(unmade), nullptr);
  EXPECT_TRUE(stateOf(wrapper) == before) << "the saved state changed";
}

// A state of a megabyte whose preset block inflates to a gigabyte is refused before it costs
// the gigabyte, whether the block claims it or only the preset it starts with.
TEST_F(AudioWrapperVST3, AStateThatInflatesToAGigabyteIsRefusedAtOnceWithBoundedMemory) {
  ASSERT_EQ(wrapper->setParamNormalized(4, 0.25), kResultOk);
  const std::string before = stateOf(wrapper);
  for (const CInflatingState& c : inflatingStatesOf(before, CAudioWrapper::MaxHostStatePayloadBytes)) {
    SCOPED_TRACE(c.what);
    ASSERT_LT(c.bytes.size(), 1100000u);
    std::string error;
    tresult result = kResultOk;
    {
      // Room for the state's copies and the ceiling's megabyte; the gigabyte would fail in it.
      std::optional<CAddressSpaceLimit> limit;
      if (CAddressSpaceLimit::supported()) limit.emplace(32 << 20);
      CMemoryReader reader(reinterpret_cast<const unsigned char*>(c.bytes.data()), int(c.bytes.size()));
      error = messageOf(wrapper->loadHostState(reader));
      result = setStateOf(wrapper, c.bytes);
    }
    EXPECT_EQ(error.substr(0, c.error.size()), c.error) << error;
    EXPECT_EQ(result, kResultFalse);
    EXPECT_TRUE(stateOf(wrapper) == before) << "the saved state changed";
  }
}

TEST_F(AudioWrapperVST3, ProgramParameterNamesProgramsAndParsesNone) {
  CAudioWrapperVST3ProgramParameter* program = wrapper->getProgramParameter();
  ASSERT_NE(program, nullptr);
  EXPECT_EQ(program->getProgramCount(), 7);
  EXPECT_DOUBLE_EQ(program->toPlain(1.0), 6.0);
  EXPECT_DOUBLE_EQ(program->toNormalized(3.0), 0.5);
  ParamValue value = 0;
  EXPECT_FALSE(program->fromString(u"anything", value));
  // Any double a host passes names a program: the nearest end of the range, program 0 for NaN.
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double normalised;
    double named;
  } cases[] = {{-1.0, 0.0}, {2.0, 1.0}, {std::nan(""), 0.0}, {inf, 1.0}, {-inf, 0.0}};
  for (const auto& c : cases) {
    String128 text{}, expected{};
    program->toString(c.normalised, text);
    program->toString(c.named, expected);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(text)),
              std::u16string(reinterpret_cast<const char16_t*>(expected)))
        << c.normalised;
    EXPECT_NE(text[0], 0) << c.normalised;
  }
}

TEST_F(AudioWrapperVST3, OverlappingCrossfadesRightAfterActivationTakeNoNewSampleBlocks) {
  CHostProcessData block;
  ASSERT_EQ(messageOf(block.prepare(ProcessSetup{kRealtime, kSample32, 512, 44100.0}, {2}, {2})), "<success>");
  ASSERT_EQ(wrapper->setupProcessing(block.getSetup()), kResultOk);
  ASSERT_EQ(wrapper->setActive(true), kResultOk);
  ASSERT_EQ(wrapper->setProcessing(true), kResultOk);
  // Blocks go back to the heap only with their manager: a block made while processing stays
  // listed afterwards.
  const CDSPBlockManager& pool = *wrapper->getBlockManager();
  auto listed = [&pool] { return countListedBlocks(pool); };
  const int listedAfterActivation = listed();
  // Bypass, period, duration, freq, gain and variation change twice in every block, at
  // offsets that cut the blocks into sub-blocks of every size class; a crossfade lasts 662
  // samples, so each change lands on running crossfades of the module and of the bypass.
  constexpr int32 Params[] = {0, 1, 2, 3, 4, 5};
  CHostParameterChanges changes(6, 2);
  wrapper->events.reserve(64);
  auto run = [&](int blocks) {
    for (int i = 0; i < blocks; ++i) {
      changes.clear();
      for (int32 p : Params) {
        const int32 first = (i * 67 + p * 131) % 256;
        ASSERT_TRUE(changes.addPoint(p, first, ((i + p) % 5) / 4.0));
        ASSERT_TRUE(changes.addPoint(p, first + 1 + (i * 29 + p * 53) % 255, ((i + p + 2) % 5) / 4.0));
      }
      block.setParameterChanges(&changes, nullptr);
      wrapper->events.clear();
      ASSERT_EQ(wrapper->process(block.getData()), kResultOk);
    }
  };
  // Activation made room for the events, the internal events and a spare module per module:
  // from the very first block nothing reaches the heap at all.
  for (int half = 0; half < 2; ++half) {
    CAllocationCounter counter;
    run(512);
    if (CAllocationCounter::systemHeapCounted()) {
      EXPECT_EQ(counter.systemHeapRequests(), 0) << "blocks " << half * 512 << " on";
    }
    EXPECT_EQ(listed(), listedAfterActivation) << "the block pool was refilled";
  }
  EXPECT_EQ(wrapper->setProcessing(false), kResultOk);
  EXPECT_EQ(wrapper->setActive(false), kResultOk);
}

// Hosts set up before they activate, and some activate on their processing thread (Ardour, when
// it changes an instance's buses): the set-up reserves what the arranged buses take at its rate,
// so the activation and the first blocks take nothing from the heap. Buses arranged anew after
// the set-up are reserved for by the activation, and their blocks take nothing either.
TEST_F(AudioWrapperVST3, TheSetUpReservesWhatTheArrangedBusesTakeAndTheActivationFindsIt) {
  const struct {
    const char* name;
    SpeakerArrangement arrangedAfterSetUp;  // 0: the buses as they were
    int channels;
  } cases[] = {{"stereo, as set up", 0, 2}, {"mono, arranged after the set-up", SpeakerArr::kMono, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CHostProcessData block;
    ASSERT_EQ(messageOf(block.prepare(ProcessSetup{kRealtime, kSample32, 256, 48000.0}, {c.channels}, {c.channels})),
              "<success>");
    SpeakerArrangement stereo = SpeakerArr::kStereo;
    ASSERT_EQ(wrapper->setBusArrangements(&stereo, 1, &stereo, 1), kResultOk);
    ASSERT_EQ(wrapper->setupProcessing(block.getSetup()), kResultOk);
    if (c.arrangedAfterSetUp) {
      SpeakerArrangement arranged = c.arrangedAfterSetUp;
      ASSERT_EQ(wrapper->setBusArrangements(&arranged, 1, &arranged, 1), kResultOk);
    }
    {
      CAllocationCounter counter;
      ASSERT_EQ(wrapper->setActive(true), kResultOk);
      ASSERT_EQ(wrapper->setProcessing(true), kResultOk);
      if (CAllocationCounter::systemHeapCounted() && !c.arrangedAfterSetUp) {
        EXPECT_EQ(counter.systemHeapRequests() + counter.systemHeapCalls(), 0) << "in the activation";
      }
    }
    CAllocationCounter counter;
    for (int i = 0; i < 8; ++i) ASSERT_EQ(wrapper->process(block.getData()), kResultOk);
    if (CAllocationCounter::systemHeapCounted()) {
      EXPECT_EQ(counter.systemHeapRequests() + counter.systemHeapCalls(), 0) << "in the first blocks";
    }
    EXPECT_EQ(wrapper->setProcessing(false), kResultOk);
    EXPECT_EQ(wrapper->setActive(false), kResultOk);
  }
}

}  // namespace
}  // namespace qen::test
