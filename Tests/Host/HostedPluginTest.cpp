// A plug-in driven end to end through the hosting library: load the bundle, create and
// initialise processor and controller, arrange buses, set up, process with parameter changes,
// events and context, move state, shut down and unload; twice in one process, in any block
// size, with 32- and 64-bit samples.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "HostTestSupport.h"
#include "TestGainIds.h"
#include "kadrin-host/CHostEventList.h"
#include "kadrin-host/CHostModule.h"
#include "kadrin-host/CHostParameterChanges.h"
#include "kadrin-host/CHostProcessData.h"
#include "kadrin-host/CHostRenderer.h"
#include "kadrin-host/CHostedPlugin.h"
#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "public.sdk/source/common/memorystream.h"

using namespace Steinberg;
using namespace Steinberg::Vst;
using qen::test::firstLine;

namespace {

// The second argument of each CHostParameterChanges below. The tests add at most two points per
// parameter per block, and the plug-in adds one output point per parameter per block.
constexpr int32 PointCapacity = 16;

// Opens one instance of the test plug-in, processor and its separate controller, as a host does.
void openGain(qen::CHostedPlugin& plugin, const qen::CHostModule& module) {
  // An ASSERT in a void helper returns only from the helper. Callers must check plugin.isOpen()
  // afterwards, as render and the tests do.
  ASSERT_EQ(firstLine(plugin.open(module, qen::test::TestGainProcessorName)), "");
  // The processor names its controller class through setControllerClass, so the plug-in has two
  // components.
  ASSERT_FALSE(plugin.isSingleComponent());
}

// A gain automation point at an absolute sample position of the render.
qen::CHostAutomationPoint gainPoint(int64 position, ParamValue value) { return {position, qen::test::GainId, value}; }

// What the test plug-in must give: every input sample times the gain in force at it, in the
// precision of the sample size.
std::vector<double> expectedOutput(const std::vector<double>& input, const std::vector<qen::CHostAutomationPoint>& points,
                                   int32 sampleSize) {
  std::vector<double> output(input.size());
  // The gain starts at 1.0, as the processor's member does. Points must be in ascending position
  // order.
  double gain = 1.0;
  std::size_t next = 0;
  for (std::size_t sample = 0; sample < input.size(); ++sample) {
    while (next < points.size() && points[next].position <= static_cast<int64>(sample)) gain = points[next++].value;
    // For 32-bit samples the input is first rounded to float, then multiplied by the gain in
    // double, then rounded to float again. This is what static_cast<Sample>(in * gain) does in the
    // processor when Sample is float.
    output[sample] = sampleSize == kSample64 ? input[sample] * gain
                                             : static_cast<float>(static_cast<float>(input[sample]) * gain);
  }
  return output;
}

std::vector<double> testInput(int32 length) {
  std::vector<double> input(length);
  // The values repeat every 101 samples, from -0.375 up to 100/128 - 0.375 = 0.40625. Each is a
  // multiple of 1/128, so float holds it exactly and both sample sizes start from the same input.
  for (int32 sample = 0; sample < length; ++sample) input[sample] = (sample % 101) / 128.0 - 0.375;
  return input;
}

// Renders input (mono) through a new instance in blocks of blockSize with the automation
// points, the way a host does: each block gets the points that fall into it at their offsets.
std::vector<double> render(const qen::CHostModule& module, int32 sampleSize, int32 blockSize,
                           const std::vector<double>& input, const std::vector<qen::CHostAutomationPoint>& points) {
  // A new instance for each render, so the gain starts at 1.0 and nothing carries over from an
  // earlier render.
  qen::CHostedPlugin plugin;
  openGain(plugin, module);
  // A failed open returns an empty vector, which cannot equal the expected output, so the test
  // fails.
  if (!plugin.isOpen()) return {};
  qen::CHostRenderSettings settings;
  settings.sampleSize = sampleSize;
  settings.blockSize = blockSize;
  settings.outputChannels = 1;
  std::vector<std::vector<double>> output;
  qen::CHostRenderer renderer;
  // The outer vector of the input holds one channel per entry, here the single mono channel.
  EXPECT_EQ(firstLine(renderer.render(plugin, settings, {input}, points, output)), "");
  EXPECT_FALSE(plugin.isProcessing()) << "the render stops processing again";
  // Exactly one output channel was asked for. Any other count yields an empty vector and fails the
  // comparison.
  return output.size() == 1 ? output[0] : std::vector<double>();
}

// Used with dlopen and RTLD_NOLOAD to check whether the library is still mapped after unload.
std::string moduleFile() { return qen::CHostModule::moduleFileOfBundle(qen::test::testBundle("HostTestGain")); }

}  // namespace

// Two full load-to-unload rounds. The second round only passes if ModuleExit reset Entered and the
// first round released everything.
TEST(HostedPlugin, RunsTheWholeCallOrderTwiceInOneProcess) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    qen::CHostModule module;
    ASSERT_EQ(firstLine(module.load(qen::test::testBundle("HostTestGain").c_str())), "");
    // The processor class and the controller class.
    ASSERT_EQ(module.getClassCount(), 2);
    {
      // This scope ends before unload, so both instances are released first. ModuleExit refuses
      // while any object or the factory is still alive.
      qen::CHostedPlugin plugin;
      openGain(plugin, module);
      ASSERT_TRUE(plugin.isOpen());
      IComponent* const component = plugin.getComponent();
      IAudioProcessor* const processor = plugin.getProcessor();
      IEditController* const controller = plugin.getController();

      // Buses and parameters as the plug-in declares them.
      ASSERT_EQ(component->getBusCount(kAudio, kInput), 1);
      ASSERT_EQ(component->getBusCount(kEvent, kInput), 1);
      BusInfo bus{};
      ASSERT_EQ(component->getBusInfo(kAudio, kOutput, 0, bus), kResultOk);
      EXPECT_EQ(bus.channelCount, 2);
      ASSERT_EQ(controller->getParameterCount(), 3);
      ParameterInfo parameter{};
      ASSERT_EQ(controller->getParameterInfo(0, parameter), kResultOk);
      EXPECT_EQ(parameter.id, qen::test::GainId);
      EXPECT_TRUE(parameter.flags & ParameterInfo::kCanAutomate);

      // Stereo both ways is accepted, mono in and stereo out is not.
      SpeakerArrangement stereo = SpeakerArr::kStereo;
      SpeakerArrangement mono = SpeakerArr::kMono;
      // The processor requires the input and output arrangements to be equal.
      EXPECT_EQ(processor->setBusArrangements(&mono, 1, &stereo, 1), kResultFalse);
      ASSERT_EQ(processor->setBusArrangements(&stereo, 1, &stereo, 1), kResultOk);
      EXPECT_EQ(processor->canProcessSampleSize(kSample64), kResultOk);

      qen::CHostProcessData holder;
      // The setup is processMode, symbolicSampleSize, maxSamplesPerBlock and sampleRate, in
      // ProcessSetup order. Its 64 samples cover the first block.
      ASSERT_EQ(firstLine(holder.prepare({kRealtime, kSample32, 64, 48000.0}, {2}, {2})), "");
      ASSERT_EQ(firstLine(plugin.startProcessing(holder.getSetup())), "");
      qen::CHostParameterChanges changes(4, PointCapacity);
      qen::CHostParameterChanges outputChanges(4, PointCapacity);
      qen::CHostEventList events(8);
      qen::CHostEventList outputEvents(8);
      holder.setParameterChanges(&changes, &outputChanges);
      holder.setEvents(&events, &outputEvents);
      // The left channel ramps 0 to 63/64, and the right channel runs 0 to -63/32.
      for (int32 sample = 0; sample < 64; ++sample) {
        holder.getChannel32(kInput, 0, 0)[sample] = sample / 64.0f;
        holder.getChannel32(kInput, 0, 1)[sample] = -sample / 32.0f;
      }

      // Block 1: gain 0.5 from sample 16, 0.25 from 32, a note-on of velocity 0.75 at 48.
      ASSERT_TRUE(changes.addPoint(qen::test::GainId, 16, 0.5));
      ASSERT_TRUE(changes.addPoint(qen::test::GainId, 32, 0.25));
      Event noteOn{};
      noteOn.type = Event::kNoteOnEvent;
      noteOn.sampleOffset = 48;
      noteOn.noteOn.velocity = 0.75f;
      ASSERT_EQ(events.addEvent(noteOn), kResultOk);
      ASSERT_EQ(processor->process(holder.getData()), kResultOk);
      for (int32 sample = 0; sample < 64; ++sample) {
        // The note-on at 48 sets the gain to its velocity. For example, sample 40 expects 40/64 ×
        // 0.25 = 0.15625.
        const double gain = sample < 16 ? 1.0 : sample < 32 ? 0.5 : sample < 48 ? 0.25 : 0.75;
        EXPECT_EQ(holder.getChannel32(kOutput, 0, 0)[sample], static_cast<float>(sample / 64.0f * gain)) << sample;
        EXPECT_EQ(holder.getChannel32(kOutput, 0, 1)[sample], static_cast<float>(-sample / 32.0f * gain)) << sample;
      }
      // The processor echoes every input event to the output event list.
      ASSERT_EQ(outputEvents.getEventCount(), 1);
      Event echoed{};
      ASSERT_EQ(outputEvents.getEvent(0, echoed), kResultOk);
      EXPECT_EQ(echoed.sampleOffset, 48);
      // An ASSERT inside this lambda returns only from the lambda. offset and value then keep
      // their -1 markers, so the EXPECTs after it fail visibly.
      const auto lastPoint = [&](ParamID id, int32& offset, ParamValue& value) {
        qen::CHostParamValueQueue* const queue = outputChanges.findQueue(id);
        ASSERT_NE(queue, nullptr) << id;
        ASSERT_EQ(queue->getPoint(queue->getPointCount() - 1, offset, value), kResultOk);
      };
      int32 offset = -1;
      ParamValue value = -1.0;
      lastPoint(qen::test::LevelId, offset, value);
      // The Level point sits at numSamples - 1 = 63 and holds the gain at the block's end, which
      // is the note-on's 0.75.
      EXPECT_EQ(offset, 63);
      EXPECT_EQ(value, 0.75);
      lastPoint(qen::test::PositionId, offset, value);
      // Position is projectTimeSamples from the process context, which is 0 for the first block.
      EXPECT_EQ(value, 0.0);

      // Block 2 of 10 samples: no changes, the gain stays; the context moved on by 64.
      holder.advance();
      // All four lists are cleared, because the processor reads whatever is still queued and would
      // apply old points and events again.
      changes.clear();
      outputChanges.clear();
      events.clear();
      outputEvents.clear();
      ASSERT_TRUE(holder.setNumSamples(10));
      ASSERT_EQ(processor->process(holder.getData()), kResultOk);
      // The gain is kept as a member between blocks, so 0.75 from the note-on still holds: 9/64 ×
      // 0.75.
      EXPECT_EQ(holder.getChannel32(kOutput, 0, 0)[9], static_cast<float>(9 / 64.0f * 0.75));
      EXPECT_EQ(outputEvents.getEventCount(), 0);
      lastPoint(qen::test::LevelId, offset, value);
      // Offset 9 is numSamples - 1 of the 10-sample block.
      EXPECT_EQ(offset, 9);
      lastPoint(qen::test::PositionId, offset, value);
      EXPECT_EQ(value, 64.0);

      // The processor's state moves to the controller and into a second instance.
      IPtr<MemoryStream> state = owned(new MemoryStream);
      // The processor writes its gain, 0.75, as one little-endian double.
      ASSERT_EQ(component->getState(state), kResultOk);
      ASSERT_EQ(state->seek(0, IBStream::kIBSeekSet, nullptr), kResultOk);
      ASSERT_EQ(controller->setComponentState(state), kResultOk);
      // The controller takes that double as the normalised "Gain" value.
      EXPECT_EQ(controller->getParamNormalized(qen::test::GainId), 0.75);
      qen::CHostedPlugin second;
      openGain(second, module);
      ASSERT_TRUE(second.isOpen());
      ASSERT_EQ(state->seek(0, IBStream::kIBSeekSet, nullptr), kResultOk);
      ASSERT_EQ(second.getComponent()->setState(state), kResultOk);
      IPtr<MemoryStream> copy = owned(new MemoryStream);
      ASSERT_EQ(second.getComponent()->getState(copy), kResultOk);
      // A state written by an instance restored from the state must match it byte for byte.
      ASSERT_EQ(copy->getSize(), state->getSize());
      EXPECT_EQ(std::string(copy->getData(), copy->getSize()), std::string(state->getData(), state->getSize()));
    }
    // The test module's exit fails unless every object made from it was released.
    EXPECT_EQ(firstLine(module.unload()), "");
    // RTLD_NOLOAD returns a handle only if the library is still mapped. The extra reference that
    // call takes is dropped at once.
    void* const stillLoaded = dlopen(moduleFile().c_str(), RTLD_LAZY | RTLD_NOLOAD);
    EXPECT_EQ(stillLoaded, nullptr);
    if (stillLoaded) dlclose(stillLoaded);
  }
}

TEST(HostedPlugin, AnyBlockSizeAndEitherSampleSizeGiveTheSameOutput) {
  qen::CHostModule module;
  ASSERT_EQ(firstLine(module.load(qen::test::testBundle("HostTestGain").c_str())), "");
  const std::vector<double> input = testInput(1500);
  // The points at 511, 512 and 513 straddle block edges for several block sizes. 1499 is the last
  // sample, and 0 and 1 change the gain on the first two samples.
  const std::vector<qen::CHostAutomationPoint> points{gainPoint(0, 0.5),   gainPoint(1, 0.75),   gainPoint(511, 0.125),
                                                      gainPoint(512, 1.0), gainPoint(513, 0.25), gainPoint(1499, 0.625)};
  for (const int32 sampleSize : {int32(kSample64), int32(kSample32)}) {
    const std::vector<double> expected = expectedOutput(input, points, sampleSize);
    // The sizes cover single samples, sizes that divide or miss the 512 edge, the whole input, and
    // a block longer than the input.
    for (const int32 blockSize : {1, 3, 64, 511, 512, 1024, 1500, 4096}) {
      SCOPED_TRACE(testing::Message() << "sample size " << sampleSize << ", block size " << blockSize);
      // Every block size must produce output identical to the one sample-by-sample reference.
      EXPECT_EQ(render(module, sampleSize, blockSize, input, points), expected);
    }
  }
}

// The processor checks this variable on each setProcessing call. It is unset straight after the
// render, so other tests see the normal answer.
TEST(HostedPlugin, SetProcessingAnsweringNotImplementedStillRenders) {
  qen::CHostModule module;
  ASSERT_EQ(firstLine(module.load(qen::test::testBundle("HostTestGain").c_str())), "");
  // The test plug-in then answers setProcessing as the SDK's default does.
  setenv("TEST_GAIN_SET_PROCESSING_NOT_IMPLEMENTED", "1", 1);
  const std::vector<double> input = testInput(300);
  const std::vector<qen::CHostAutomationPoint> points{gainPoint(0, 0.5), gainPoint(100, 0.25)};
  const std::vector<double> output = render(module, kSample64, 64, input, points);
  unsetenv("TEST_GAIN_SET_PROCESSING_NOT_IMPLEMENTED");
  EXPECT_EQ(output, expectedOutput(input, points, kSample64));
}

// The output lists are null, so the processor skips the event echo and its output points. Only the
// input path is measured.
TEST(HostedPlugin, SteadyStateProcessingAllocatesNothing) {
  qen::CHostModule module;
  ASSERT_EQ(firstLine(module.load(qen::test::testBundle("HostTestGain").c_str())), "");
  qen::CHostedPlugin plugin;
  openGain(plugin, module);
  ASSERT_TRUE(plugin.isOpen());
  IAudioProcessor* const processor = plugin.getProcessor();
  qen::CHostProcessData holder;
  ASSERT_EQ(firstLine(holder.prepare({kRealtime, kSample64, 256, 48000.0}, {2}, {2})), "");
  ASSERT_EQ(firstLine(plugin.startProcessing(holder.getSetup())), "");
  qen::CHostParameterChanges changes(2, PointCapacity);
  qen::CHostEventList events(4);
  holder.setParameterChanges(&changes, nullptr);
  holder.setEvents(&events, nullptr);
  const auto block = [&](int32 length) {
    changes.clear();
    events.clear();
    // For a block of 0 samples, both the point and the note-on fall at offset 0.
    EXPECT_TRUE(changes.addPoint(qen::test::GainId, length / 2, 0.5));
    Event noteOn{};
    noteOn.type = Event::kNoteOnEvent;
    noteOn.sampleOffset = length / 3;
    noteOn.noteOn.velocity = 0.25f;
    EXPECT_EQ(events.addEvent(noteOn), kResultOk);
    EXPECT_TRUE(holder.setNumSamples(length));
    EXPECT_EQ(processor->process(holder.getData()), kResultOk);
    holder.advance();
  };
  // The first block may allocate once. Counting starts after it.
  block(256);  // warm-up
  qen::test::CAllocationCounter counter;
  // The lengths include 1 and 0 and block sizes below the 256 prepared maximum.
  for (const int32 length : {256, 1, 0, 100, 255}) block(length);
  EXPECT_EQ(counter.total(), 0);
}
