// Kadrin.vst3 driven through its VST3 interfaces as a host drives it: instances made by the
// module's factory, initialised, set up, fed audio and automation, and asked about their buses,
// host parameters, unit and programs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Core/CString.h"
#include "Core/StreamTestSupport.h"
#include "HostedKadrin.h"
#include "PresetBlock.h"
#include "TypedValues.h"
#include "kadrin-host/CHostModule.h"
#include "kadrin-host/CHostOwnedInterface.h"
#include "kadrin-host/CHostParameterChanges.h"
#include "kadrin-host/CHostProcessData.h"
#include "kadrin-host/CHostText.h"
#include "public.sdk/source/common/memorystream.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace qen::test {
namespace {

const std::string Bundle = KADRIN_BUNDLE;

// Reads up to the first zero unit, so every buffer handed in must be zero-terminated; the
// String128 buffers below are value-initialised with {} so that one left untouched reads as empty.
std::u16string textOf(const TChar* text) { return std::u16string(reinterpret_cast<const char16_t*>(text)); }

// A host's component handler that records which parameters the plug-in reports edits of.
class CRecordingHandler : public CHostOwnedInterface<IComponentHandler> {
 public:
  // All three edit calls go through record, so edited shows any begin, perform or end for an id,
  // in call order and with repeats.
  tresult PLUGIN_API beginEdit(ParamID id) override { return record(id); }
  tresult PLUGIN_API performEdit(ParamID id, ParamValue) override { return record(id); }
  tresult PLUGIN_API endEdit(ParamID id) override { return record(id); }
  // Accepted but not recorded: the tests look only at parameter edits.
  tresult PLUGIN_API restartComponent(int32) override { return kResultOk; }
  std::vector<ParamID> edited;

 private:
  tresult record(ParamID id) {
    edited.push_back(id);
    return kResultOk;
  }
};

// The instance's state as the host keeps it.
std::string stateOf(IComponent* component) {
  // The stream is released below, so the bytes are copied out before that; EXPECT rather than
  // ASSERT because the helper must still return a value.
  auto* stream = new MemoryStream;
  EXPECT_EQ(component->getState(stream), kResultOk);
  std::string bytes(stream->getData(), std::size_t(stream->getSize()));
  stream->release();
  return bytes;
}

tresult setStateOf(IComponent* component, const std::string& bytes) {
  auto* stream = new MemoryStream;
  // Writing leaves the position at the end, so the stream is sought back to 0 before setState
  // reads it.
  stream->write(const_cast<char*>(bytes.data()), int32(bytes.size()), nullptr);
  int64 position = 0;
  stream->seek(0, IBStream::kIBSeekSet, &position);
  const tresult result = component->setState(stream);
  stream->release();
  return result;
}

// The preset block of state with count more items, whose keys of 200 characters (made distinct
// by tag) name no parameter; what followed the block (the bypass record) is left out.
std::string withUnknownKeys(const std::string& state, int count, int tag) {
  // The tag and the index make every key distinct across calls: tag 3 and i 12 give
  // "000003.00000012." followed by 180 'x'.
  const std::string filler(180, 'x');
  CAudioPresetItem item;
  item.allocinit(8);
  return withMoreItems(
      state, count,
      [&](int i) {
        // The format needs 16 characters and the terminator while tag and i stay within their
        // field widths; snprintf cuts longer text to the buffer.
        char key[24];
        std::snprintf(key, sizeof key, "%06d.%08d.", tag, i);
        return std::string(key) + filler;
      },
      item);
}

#ifdef KADRIN_ALLOCATOR_PASSTHROUGH
// Read at the resident-size checks below: false skips them, true keeps them.
constexpr bool ResidentSizeTellsGrowth = false;
#else
constexpr bool ResidentSizeTellsGrowth = true;
#endif

// The resident size of this process in bytes.
long long residentBytes() {
  // Both stay 0 when /proc/self/statm cannot be opened or read, so the function then returns 0.
  long long pages = 0, resident = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%lld %lld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  // The second field of statm counts resident pages, so pages times the page size gives bytes:
  // 1500 pages of 4096 bytes are 6,144,000.
  return resident * sysconf(_SC_PAGESIZE);
}

std::u16string busName(IComponent* component, MediaType type, BusDirection direction, int32 index) {
  BusInfo info{};
  if (component->getBusInfo(type, direction, index, info) != kResultOk) return u"<none>";
  return textOf(info.name);
}

TEST(KadrinHostedInstance, OffersItsBusesParametersUnitAndPrograms) {
  CHostModule module;
  ASSERT_EQ(messageOf(module.load(Bundle.c_str())), "<success>");
  CHostedKadrin kadrin(module);
  ASSERT_TRUE(kadrin.processor && kadrin.component && kadrin.controller && kadrin.units);
  // Every test initialises the component with no host context before it asks anything of the
  // instance.
  ASSERT_EQ(kadrin.component->initialize(nullptr), kResultOk);

  EXPECT_EQ(busName(kadrin.component, kAudio, kInput, 0), u"Audio In");
  EXPECT_EQ(busName(kadrin.component, kAudio, kOutput, 0), u"Audio Out");
  EXPECT_EQ(busName(kadrin.component, kEvent, kInput, 0), u"MIDI In");
  EXPECT_EQ(kadrin.component->getBusCount(kAudio, kInput), 1) << "no side-chain";

  const std::vector<std::u16string> names{u"Bypass", u"Period", u"Duratn", u"Freq", u"Gain", u"Variatn", u"Signal"};
  // Seven listed parameters plus the Program at index 7.
  ASSERT_EQ(kadrin.controller->getParameterCount(), 8);
  for (int32 i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    ParameterInfo info{};
    ASSERT_EQ(kadrin.controller->getParameterInfo(i, info), kResultOk);
    // For the first seven the id equals the index, which later tests rely on when they pass
    // indices as ids.
    EXPECT_EQ(info.id, ParamID(i));
    EXPECT_EQ(textOf(info.title), names[i]);
    EXPECT_TRUE(info.flags & ParameterInfo::kCanAutomate);
    EXPECT_EQ(bool(info.flags & ParameterInfo::kIsBypass), i == 0);
    // The step count is the number of values less one: Bypass has two, Signal three, and 0 marks
    // the continuous ones.
    EXPECT_EQ(info.stepCount, i == 0 ? 1 : i == 6 ? 2 : 0) << "Bypass and Signal are stepped";
  }
  ParameterInfo program{};
  ASSERT_EQ(kadrin.controller->getParameterInfo(7, program), kResultOk);
  // The Program's id is 999, not its index, and it is the same number as the unit's program list
  // and the list's id checked below.
  EXPECT_EQ(program.id, 999u);
  EXPECT_EQ(textOf(program.title), u"Program");
  EXPECT_EQ(program.flags, 32776);
  EXPECT_EQ(program.stepCount, 6);

  UnitInfo unit{};
  ASSERT_EQ(kadrin.units->getUnitInfo(0, unit), kResultOk);
  EXPECT_EQ(unit.id, 0);
  EXPECT_EQ(unit.parentUnitId, -1);
  EXPECT_EQ(textOf(unit.name), u"Root");
  EXPECT_EQ(unit.programListId, 999);
  // The root is the only unit: index 1 is refused.
  EXPECT_EQ(kadrin.units->getUnitInfo(1, unit), kResultFalse);
  ProgramListInfo list{};
  ASSERT_EQ(kadrin.units->getProgramListInfo(0, list), kResultOk);
  EXPECT_EQ(list.id, 999);
  EXPECT_EQ(textOf(list.name), u"Programs");
  // Seven programs, which is why the Program parameter has a step count of 6.
  EXPECT_EQ(list.programCount, 7);
  for (int32 p = 0; p < 7; ++p) {
    String128 name{};
    ASSERT_EQ(kadrin.units->getProgramName(999, p, name), kResultOk);
    EXPECT_FALSE(textOf(name).empty());
    EXPECT_EQ(textOf(name).find(u':'), std::u16string::npos) << "the text after the colon";
  }
  String128 name{};
  // A list id the instance does not own is refused.
  EXPECT_EQ(kadrin.units->getProgramName(998, 0, name), kResultFalse);
}

TEST(KadrinHostedInstance, AcceptsTheBusArrangementsOfItsChannelRule) {
  CHostModule module;
  ASSERT_EQ(messageOf(module.load(Bundle.c_str())), "<success>");
  CHostedKadrin kadrin(module);
  ASSERT_TRUE(kadrin.processor);
  ASSERT_EQ(kadrin.component->initialize(nullptr), kResultOk);
  struct Case {
    SpeakerArrangement in, out;
    tresult result;
  };
  const Case cases[] = {
      {SpeakerArr::kMono, SpeakerArr::kStereo, kResultOk},
      {SpeakerArr::kStereo, SpeakerArr::k51, kResultFalse},
      {SpeakerArr::k51, SpeakerArr::k51, kResultOk},
      {SpeakerArr::k30Cine, SpeakerArr::k40Cine, kResultFalse},
  };
  for (const Case& c : cases) {
    // Copied because setBusArrangements takes non-const pointers.
    SpeakerArrangement in = c.in, out = c.out;
    EXPECT_EQ(kadrin.processor->setBusArrangements(&in, 1, &out, 1), c.result) << in << " " << out;
  }
  // The last accepted pair was 5.1 to 5.1, and the refused 3.0 to 4.0 Cine that followed must
  // leave it in place.
  SpeakerArrangement arrangement = 0;
  EXPECT_EQ(kadrin.processor->getBusArrangement(kOutput, 0, arrangement), kResultOk);
  EXPECT_EQ(arrangement, SpeakerArr::k51) << "a refused arrangement changes nothing";
}

TEST(KadrinHostedInstance, RefusesSampleRatesThatAreNoPositiveNumber) {
  CHostModule module;
  ASSERT_EQ(messageOf(module.load(Bundle.c_str())), "<success>");
  CHostedKadrin kadrin(module);
  ASSERT_TRUE(kadrin.processor);
  ASSERT_EQ(kadrin.component->initialize(nullptr), kResultOk);
  // Zero, a negative rate, NaN and infinity are each refused with 32-bit samples.
  for (const double rate : {0.0, -44100.0, std::nan(""), HUGE_VAL}) {
    ProcessSetup setup{kRealtime, kSample32, 512, rate};
    EXPECT_EQ(kadrin.processor->setupProcessing(setup), kResultFalse) << rate;
  }
  // A positive rate is accepted with 64-bit samples, and the instance reports no tail.
  ProcessSetup setup{kRealtime, kSample64, 512, 48000.0};
  EXPECT_EQ(kadrin.processor->setupProcessing(setup), kResultOk);
  EXPECT_EQ(kadrin.processor->getTailSamples(), 0u);
}

TEST(KadrinHostedInstance, ProcessesAudioWithAutomationInTwoInstances) {
  CHostModule module;
  ASSERT_EQ(messageOf(module.load(Bundle.c_str())), "<success>");
  // Each sample size gets two fresh instances of the one loaded module; the inner loop takes the
  // first through its whole run before the second starts.
  for (const int32 sampleSize : {kSample32, kSample64}) {
    SCOPED_TRACE(sampleSize);
    CHostedKadrin first(module), second(module);
    for (CHostedKadrin* kadrin : {&first, &second}) {
      ASSERT_TRUE(kadrin->processor);
      ASSERT_EQ(kadrin->component->initialize(nullptr), kResultOk);
      CHostProcessData block;
      ASSERT_EQ(messageOf(block.prepare(ProcessSetup{kRealtime, sampleSize, 256, 44100.0}, {2}, {2})), "<success>");
      ASSERT_EQ(kadrin->processor->setupProcessing(block.getSetup()), kResultOk);
      // The host order: setupProcessing, then setActive, then setProcessing; the end of the loop
      // undoes the last two in reverse.
      ASSERT_EQ(kadrin->component->setActive(true), kResultOk);
      ASSERT_EQ(kadrin->processor->setProcessing(true), kResultOk);
      CHostParameterChanges changes(4, 100);
      // Bypass on half-way through the first block, then a tone as input.
      ASSERT_TRUE(changes.addPoint(0, 128, 1.0));
      // A point for the Program at offset 0; the check below shows that process leaves the
      // Program's value at 0.0.
      ASSERT_TRUE(changes.addPoint(999, 0, 1.0));
      block.setParameterChanges(&changes, nullptr);
      for (int32 i = 0; i < 256; ++i) {
        // A sine of amplitude 0.25: sample 100 is 0.25 × sin(5), about -0.2397.
        const double x = 0.25 * std::sin(i * 0.05);
        if (sampleSize == kSample64) {
          block.getChannel64(kInput, 0, 0)[i] = x;
          block.getChannel64(kInput, 0, 1)[i] = x;
        } else {
          block.getChannel32(kInput, 0, 0)[i] = float(x);
          block.getChannel32(kInput, 0, 1)[i] = float(x);
        }
      }
      for (int round = 0; round < 4; ++round) {
        EXPECT_EQ(kadrin->processor->process(block.getData()), kResultOk);
        // Only the first round carries the automation; the later rounds let the bypass crossfade
        // finish.
        block.setParameterChanges(nullptr, nullptr);
        block.advance();
      }
      EXPECT_DOUBLE_EQ(kadrin->controller->getParamNormalized(0), 1.0) << "automation reached the host parameter";
      EXPECT_DOUBLE_EQ(kadrin->controller->getParamNormalized(999), 0.0) << "process ignores the Program queue";
      // Bypassed since the first block, the crossfade long over: the output is the input.
      const double out = sampleSize == kSample64 ? block.getChannel64(kOutput, 0, 0)[100]
                                                 : double(block.getChannel32(kOutput, 0, 0)[100]);
      const double in = sampleSize == kSample64 ? block.getChannel64(kInput, 0, 0)[100]
                                                : double(block.getChannel32(kInput, 0, 0)[100]);
      // The tolerance allows for the rounding of the 32-bit case.
      EXPECT_NEAR(out, in, 1e-6);
      EXPECT_EQ(kadrin->processor->setProcessing(false), kResultOk);
      EXPECT_EQ(kadrin->component->setActive(false), kResultOk);
    }
  }
}

TEST(KadrinHostedInstance, AStateWithEveryParameterAtAnEndOfItsRangeComesBackTheSame) {
  // Host automation at 0 or 1 gives each parameter the very end of its range, so that a state
  // saved there, loaded and saved again, is the same state.
  CHostModule module;
  ASSERT_EQ(messageOf(module.load(Bundle.c_str())), "<success>");
  for (const double end : {0.0, 1.0}) {
    SCOPED_TRACE(end);
    CHostedKadrin kadrin(module);
    ASSERT_TRUE(kadrin.processor);
    ASSERT_EQ(kadrin.component->initialize(nullptr), kResultOk);
    CHostProcessData block;
    ASSERT_EQ(messageOf(block.prepare(ProcessSetup{kRealtime, kSample32, 64, 44100.0}, {2}, {2})), "<success>");
    ASSERT_EQ(kadrin.processor->setupProcessing(block.getSetup()), kResultOk);
    ASSERT_EQ(kadrin.component->setActive(true), kResultOk);
    ASSERT_EQ(kadrin.processor->setProcessing(true), kResultOk);
    // Eight parameters less the Program, which is last, gives 7.
    const int32 count = kadrin.controller->getParameterCount() - 1;  // the Program last
    CHostParameterChanges changes(count, 4);
    for (int32 i = 0; i < count; ++i) {
      ParameterInfo info{};
      ASSERT_EQ(kadrin.controller->getParameterInfo(i, info), kResultOk);
      // A point at offset 0 makes the whole first block see the end value.
      ASSERT_TRUE(changes.addPoint(info.id, 0, end));
    }
    block.setParameterChanges(&changes, nullptr);
    for (int round = 0; round < 4; ++round) {
      EXPECT_EQ(kadrin.processor->process(block.getData()), kResultOk);
      block.setParameterChanges(nullptr, nullptr);
      block.advance();
    }
    // The ids 0 to 6 equal the indices, as the first test checks.
    for (int32 i = 0; i < count; ++i) EXPECT_DOUBLE_EQ(kadrin.controller->getParamNormalized(ParamID(i)), end) << i;
    const std::string first = stateOf(kadrin.component);
    ASSERT_EQ(setStateOf(kadrin.component, first), kResultOk);
    // EXPECT_TRUE keeps a failure from printing the binary state.
    EXPECT_TRUE(stateOf(kadrin.component) == first) << "the state changed on its way back";
    EXPECT_EQ(kadrin.processor->setProcessing(false), kResultOk);
    EXPECT_EQ(kadrin.component->setActive(false), kResultOk);
  }
}

// The text a host shows, as the user typed it into the host: UTF-16 for the controller.
std::u16string hostText(const std::string& text) {
  String128 converted{};
  // CHostText converts the UTF-8 text into at most 128 UTF-16 units of the zero-filled buffer.
  CHostText::toHost(CString(text.c_str()), converted, 128);
  return textOf(converted);
}

std::string shownText(IEditController* controller, ParamID id, ParamValue normalised) {
  String128 text{};
  EXPECT_EQ(controller->getParamStringByValue(id, normalised, text), kResultOk);
  // Converted back to UTF-8 so that it compares with the typed texts, which are std::string.
  return CHostText::utf8(CHostText::fromHost(text));
}

TEST(KadrinHostedInstance, KeepsTheValueWhenTheHostTypesTextItCannotRead) {
  CHostModule module;
  ASSERT_EQ(messageOf(module.load(Bundle.c_str())), "<success>");
  CHostedKadrin kadrin(module);
  ASSERT_TRUE(kadrin.controller);
  ASSERT_EQ(kadrin.component->initialize(nullptr), kResultOk);
  for (const CTypedParameter& p : typedParameters()) {
    SCOPED_TRACE(p.name);
    const ParamID id = p.id;
    // The texts every parameter refuses, then this parameter's own, then one that is plainly no
    // number.
    std::vector<const char*> texts = refusedByAll();
    texts.insert(texts.end(), p.refused.begin(), p.refused.end());
    texts.push_back("not a number");
    for (const char* refused : texts) {
      const ParamValue before = kadrin.controller->getParamNormalized(id);
      // 0.125 is a sentinel: a refusal must leave it untouched.
      ParamValue typed = 0.125;
      std::u16string text = hostText(refused);
      EXPECT_EQ(kadrin.controller->getParamValueByString(id, reinterpret_cast<TChar*>(text.data()), typed), kResultFalse)
          << "'" << refused << "'";
      EXPECT_EQ(typed, 0.125) << "nothing handed back";
      EXPECT_EQ(kadrin.controller->getParamNormalized(id), before);
    }
  }
}

// Every text the controller shows over the whole range, with the unit the parameter names or
// without it, reads back as the value that shows it again; and users type what they see.
TEST(KadrinHostedInstance, ReadsTextsTypedAsTheyAreShown) {
  CHostModule module;
  ASSERT_EQ(messageOf(module.load(Bundle.c_str())), "<success>");
  CHostedKadrin kadrin(module);
  ASSERT_TRUE(kadrin.controller);
  ASSERT_EQ(kadrin.component->initialize(nullptr), kResultOk);
  IEditController* controller = kadrin.controller;
  // The text is a non-const copy because getParamValueByString takes a TChar pointer.
  const auto read = [&](ParamID id, const std::string& typed, ParamValue& value) {
    std::u16string text = hostText(typed);
    return controller->getParamValueByString(id, reinterpret_cast<TChar*>(text.data()), value) == kResultOk;
  };
  for (const CTypedParameter& p : typedParameters()) {
    SCOPED_TRACE(p.name);
    ParameterInfo info{};
    ASSERT_EQ(controller->getParameterInfo(int32(p.id), info), kResultOk);
    EXPECT_EQ(CHostText::utf8(CHostText::fromHost(info.units)), p.unit);
    // Stepped parameters are walked at each step, so a step count of 2 gives 0, 0.5 and 1.0;
    // continuous ones at 2001 points, from 0 to 1 in steps of 1/2000.
    const int count = info.stepCount > 0 ? info.stepCount : 2000;
    for (int k = 0; k <= count; ++k) {
      const std::string shown = shownText(controller, p.id, double(k) / count);
      SCOPED_TRACE(shown);
      for (const std::string& typed : {shown, withUnit(shown, p.unit)}) {
        // -1 lies outside the normalised range, so a value left unwritten shows up.
        ParamValue back = -1.0;
        ASSERT_TRUE(read(p.id, typed, back)) << typed;
        // The text is compared rather than the value, since neighbouring values can show the same
        // text.
        EXPECT_EQ(shownText(controller, p.id, back), shown) << typed;
      }
    }
    // Hand-written inputs with the text each must come to show.
    for (const auto& [typed, shown] : p.typed) {
      ParamValue value = -1.0;
      EXPECT_TRUE(read(p.id, typed, value)) << "'" << typed << "'";
      EXPECT_EQ(shownText(controller, p.id, value), shown) << "'" << typed << "'";
    }
  }
}

// Signal is a list of three values: hosts step between them, and the normalised values of stored
// automation keep their meaning.
TEST(KadrinHostedInstance, OffersSignalAsAStepBetweenItsThreeValues) {
  CHostModule module;
  ASSERT_EQ(messageOf(module.load(Bundle.c_str())), "<success>");
  CHostedKadrin kadrin(module);
  ASSERT_TRUE(kadrin.controller);
  ASSERT_EQ(kadrin.component->initialize(nullptr), kResultOk);
  // Signal's id, which the title check below confirms.
  constexpr ParamID SignalId = 6;
  ParameterInfo info{};
  ASSERT_EQ(kadrin.controller->getParameterInfo(int32(SignalId), info), kResultOk);
  ASSERT_EQ(textOf(info.title), u"Signal");
  EXPECT_EQ(info.stepCount, 2);
  const struct {
    ParamValue normalised;
    std::u16string text;
  } values[] = {{0.0, u"Beep"}, {0.5, u"Noise"}, {1.0, u"Mute"}};
  for (const auto& value : values) {
    SCOPED_TRACE(value.normalised);
    String128 text{};
    ASSERT_EQ(kadrin.controller->getParamStringByValue(SignalId, value.normalised, text), kResultOk);
    EXPECT_EQ(textOf(text), value.text);
    std::u16string typed = value.text;
    ParamValue parsed = -1.0;
    ASSERT_EQ(kadrin.controller->getParamValueByString(SignalId, reinterpret_cast<TChar*>(typed.data()), parsed),
              kResultOk);
    EXPECT_EQ(parsed, value.normalised);
    // The host's step of the value, as VST3 hosts compute it, is the value's index.
    EXPECT_EQ(std::min(int32(info.stepCount), int32(value.normalised * (info.stepCount + 1))),
              int32(&value - values));
  }
}

TEST(KadrinHostedInstance, TakesALongAutomationQueueUpToItsLastPoint) {
  CHostModule module;
  ASSERT_EQ(messageOf(module.load(Bundle.c_str())), "<success>");
  CHostedKadrin kadrin(module);
  ASSERT_TRUE(kadrin.processor);
  ASSERT_EQ(kadrin.component->initialize(nullptr), kResultOk);
  CHostProcessData block;
  ASSERT_EQ(messageOf(block.prepare(ProcessSetup{kRealtime, kSample32, 128, 44100.0}, {2}, {2})), "<success>");
  ASSERT_EQ(kadrin.processor->setupProcessing(block.getSetup()), kResultOk);
  ASSERT_EQ(kadrin.processor->setProcessing(true), kResultOk);
  CHostParameterChanges changes(1, 100);
  // Duratn (id 2) gets a point at each of the offsets 0 to 99 of the 128-sample block, the last at
  // 0.2 + 0.005 × 99 = 0.695.
  for (int32 j = 0; j < 100; ++j) ASSERT_TRUE(changes.addPoint(2, j, 0.2 + 0.005 * j));
  block.setParameterChanges(&changes, nullptr);
  EXPECT_EQ(kadrin.processor->process(block.getData()), kResultOk);
  EXPECT_NEAR(kadrin.controller->getParamNormalized(2), 0.2 + 0.005 * 99, 1e-12) << "the last point is applied";
  EXPECT_EQ(kadrin.processor->setProcessing(false), kResultOk);
}

TEST(KadrinHostedInstance, SwitchesToAProgramTheHostChoosesWithoutReportingItBack) {
  CHostModule module;
  ASSERT_EQ(messageOf(module.load(Bundle.c_str())), "<success>");
  // fresh stays on program 0 as the reference for the state comparison below.
  CHostedKadrin kadrin(module), fresh(module);
  ASSERT_TRUE(kadrin.controller && fresh.controller);
  ASSERT_EQ(kadrin.component->initialize(nullptr), kResultOk);
  ASSERT_EQ(fresh.component->initialize(nullptr), kResultOk);
  // Registered before the change, so any edit the controller reports back is recorded.
  CRecordingHandler handler;
  ASSERT_EQ(kadrin.controller->setComponentHandler(&handler), kResultOk);
  ASSERT_EQ(kadrin.controller->getParamNormalized(999), 0.0);
  // With a step count of 6, 0.5 × (6 + 1) = 3.5 truncates to step 3, the program 3 named below.
  ASSERT_EQ(kadrin.controller->setParamNormalized(999, 0.5), kResultOk);
  EXPECT_EQ(kadrin.controller->getParamNormalized(999), 0.5);
  // Passes when nothing is recorded; only a report of id 999 fails.
  for (const ParamID id : handler.edited) EXPECT_NE(id, 999u) << "the host's own choice is not reported back";

  // The registry now holds program 3: the saved state differs from an instance's on program 0.
  auto* chosen = new MemoryStream;
  auto* initial = new MemoryStream;
  ASSERT_EQ(kadrin.component->getState(chosen), kResultOk);
  ASSERT_EQ(fresh.component->getState(initial), kResultOk);
  EXPECT_NE(std::string(chosen->getData(), size_t(chosen->getSize())),
            std::string(initial->getData(), size_t(initial->getSize())));
  chosen->release();
  initial->release();
  // The handler lives on the stack and is destroyed before kadrin, so the controller must drop its
  // pointer first.
  EXPECT_EQ(kadrin.controller->setComponentHandler(nullptr), kResultOk);
}

TEST(KadrinHostedInstance, SavesAndRestoresItsStateThroughTheHostsStream) {
  CHostModule module;
  ASSERT_EQ(messageOf(module.load(Bundle.c_str())), "<success>");
  CHostedKadrin source(module), target(module);
  ASSERT_TRUE(source.processor && target.processor);
  ASSERT_EQ(source.component->initialize(nullptr), kResultOk);
  ASSERT_EQ(target.component->initialize(nullptr), kResultOk);
  ASSERT_EQ(source.controller->setParamNormalized(3, 0.75), kResultOk);
  // Read back so that the comparisons use the value the controller holds rather than 0.75.
  const ParamValue freq = source.controller->getParamNormalized(3);
  // The target must start elsewhere, or the transfer below would prove nothing.
  ASSERT_NE(target.controller->getParamNormalized(3), freq);

  auto* stream = new MemoryStream;
  ASSERT_EQ(source.component->getState(stream), kResultOk);
  ASSERT_GT(stream->getSize(), 0);
  int64 position = 0;
  // getState leaves the position at the end, so it is sought back before setState reads.
  ASSERT_EQ(stream->seek(0, IBStream::kIBSeekSet, &position), kResultOk);
  EXPECT_EQ(target.component->setState(stream), kResultOk);
  EXPECT_NEAR(target.controller->getParamNormalized(3), freq, 1e-9);

  // A cut state is refused.
  auto* cut = new MemoryStream;
  // Only the first half of the saved bytes.
  cut->write(stream->getData(), int32(stream->getSize() / 2), nullptr);
  cut->seek(0, IBStream::kIBSeekSet, &position);
  EXPECT_EQ(target.component->setState(cut), kResultFalse);
  // The refused state leaves the value the earlier full state gave.
  EXPECT_NEAR(target.controller->getParamNormalized(3), freq, 1e-9) << "nothing changed";
  cut->release();
  stream->release();
}

TEST(KadrinHostedInstance, StatesWhoseKeysNameNoParameterLeaveNothingBehind) {
  // Keys of another plug-in, a newer version or a damaged file make no parameter: a few are
  // passed over, and a state made mostly of them is refused. Either way five such states, each
  // with keys of its own, leave the resident size where the first left it.
  CHostModule module;
  ASSERT_EQ(messageOf(module.load(Bundle.c_str())), "<success>");
  CHostedKadrin kadrin(module);
  ASSERT_TRUE(kadrin.component && kadrin.controller);
  ASSERT_EQ(kadrin.component->initialize(nullptr), kResultOk);
  ASSERT_EQ(kadrin.controller->setParamNormalized(3, 0.75), kResultOk);
  const ParamValue freq = kadrin.controller->getParamNormalized(3);
  // The reference state, with Freq moved, that every later load is measured against.
  const std::string saved = stateOf(kadrin.component);

  const struct {
    int unknownKeys;
    tresult result;
  } rows[] = {{1024, kResultOk}, {20000, kResultFalse}};
  // The tag keeps rising across both rows, so ten loads carry tags 1 to 10 and never repeat a key.
  int tag = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.unknownKeys);
    long long first = 0;
    for (int load = 0; load < 5; ++load) {
      const std::string state = withUnknownKeys(saved, row.unknownKeys, ++tag);
      ASSERT_EQ(setStateOf(kadrin.component, state), row.result) << "load " << load;
      // Measured after the first load, so what that load settles in the heap is not counted as
      // growth.
      if (load == 0) first = residentBytes();
    }
    // Under AddressSanitizer freed memory waits in its quarantine: the size tells nothing there.
    if (ResidentSizeTellsGrowth) {
      // 3 << 20 allows 3,145,728 bytes of growth over the four later loads.
      EXPECT_LT(residentBytes() - first, 3 << 20) << "grown after the first state";
    }
    // Either the accepted loads set Freq from the saved state again, or the refused ones left it
    // as it was.
    EXPECT_NEAR(kadrin.controller->getParamNormalized(3), freq, 1e-9);
    // The state saved back equals the reference byte for byte.
    EXPECT_EQ(stateOf(kadrin.component), saved) << "the unknown keys are not saved back";
  }
}

TEST(KadrinHostedInstance, StatesWhoseKeysSpellAParameterAnotherWayLeaveNothingBehind) {
  // Keys that reach the Gain definition by another path ("k<n>/audio..." restarts at the root)
  // name no parameter: a few are passed over, a state made mostly of them is refused. Either
  // way nothing grows and nothing of them is saved back.
  CHostModule module;
  ASSERT_EQ(messageOf(module.load(Bundle.c_str())), "<success>");
  CHostedKadrin kadrin(module);
  ASSERT_TRUE(kadrin.component && kadrin.controller);
  ASSERT_EQ(kadrin.component->initialize(nullptr), kResultOk);
  // Gain (id 4) is moved so that the saved state holds a value the other spellings could disturb.
  ASSERT_EQ(kadrin.controller->setParamNormalized(4, 0.25), kResultOk);
  const ParamValue gain = kadrin.controller->getParamNormalized(4);
  const std::string saved = stateOf(kadrin.component);

  const struct {
    int keys;
    tresult result;
  } rows[] = {{1024, kResultOk}, {20000, kResultFalse}};
  // A running start index, advanced by the row's key count per state: the first row starts at 0,
  // 1024, 2048, 3072 and 4096, and the second at 5120.
  int first = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.keys);
    // Made first, so that the resident size tells only what the instance keeps.
    std::vector<std::string> states;
    for (int load = 0; load < 5; ++load, first += row.keys)
      states.push_back(withGainSpelledOtherWays(saved, row.keys, first));
    long long resident = 0;
    for (int load = 0; load < 5; ++load) {
      ASSERT_EQ(setStateOf(kadrin.component, states[std::size_t(load)]), row.result) << "load " << load;
      // The heap settles over the first two loads of a size; what grows after them stays.
      if (load == 1) resident = residentBytes();
    }
    if (ResidentSizeTellsGrowth) {
      EXPECT_LT(residentBytes() - resident, 3 << 20) << "grown after the second state";
    }
    EXPECT_NEAR(kadrin.controller->getParamNormalized(4), gain, 1e-9);
    // EXPECT_TRUE keeps a failure from printing the binary state.
    EXPECT_TRUE(stateOf(kadrin.component) == saved) << "no other spelling is saved back";
  }
}

}  // namespace
}  // namespace qen::test
