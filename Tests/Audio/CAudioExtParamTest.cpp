/*
 * Tests host-automation parameters. Built under the fixture's root and bound to a collector by
 * name, they turn one element of a described parameter into a host value from 0 to 1, give labels
 * and readouts, write host values into the parameter, and report other changes to a bridge. A test
 * defines the parameter's description first, then exposes an element and drives it.
 * CRecordingBridge keeps the reported (host index, value) pairs and CRecordingListener keeps the
 * changes delivered to it. The fixture registers the three creators each test builds from.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioExtParamList.h"
#include "Audio/Converters/CAudioParamConverterEnum.h"
#include "AllocationCounter.h"
#include "ParamRuntimeTestSupport.h"

namespace qen::test {
namespace {

using Calls = std::vector<std::pair<int, double>>;
using Attrs = std::vector<std::pair<const char*, const char*>>;

/// Host-automation parameters under the fixture's root, bound to its collector.
class CAudioExtParamTest : public ParamRuntimeFixture {
 protected:
  // The base setup runs first so that root and collector exist before the three creators are
  // registered for the createChild calls below.
  void SetUp() override {
    ParamRuntimeFixture::SetUp();
    addCreator("audio:ext-param", &CAudioExtParam::create, &CObject::registerHandlers);
    addCreator("audio:ext-param-list", &CAudioExtParamList::create, &CObject::registerHandlers);
    addCreator("audio:cvt-enum", &CAudioParamConverterEnum::create, &CAudioParamConverterEnum::registerHandlers);
  }

  /// Creates a host-automation parameter below parent (the root when null); err receives the
  /// building error, which otherwise fails the test.
  CAudioExtParam* expose(const char* name, Attrs attrs, CObject* parent = nullptr, CErrorCode* err = nullptr) {
    // Each parameter names the fixture's collector unless attrs override it: the attrs are written
    // afterwards, which the collector-name test relies on.
    CEventParams params;
    params[CString("param-collector")] = "param-collector";
    for (const auto& [key, value] : attrs) params[CString(key)] = value;
    CAudioExtParam* ext = nullptr;
    CErrorCode result = (parent ? parent : root)->createChild(ext, "audio:ext-param", name, false, &params);
    // With err given, the caller inspects the building error. Without it, any error fails the
    // test.
    if (err)
      *err = std::move(result);
    else
      EXPECT_FALSE(result) << lines(result);
    return ext;
  }
  /// A host-automation parameter of element element of group group of param-name name, with
  /// bridge as its host bridge under host index index.
  CAudioExtParam* exposeElement(const char* paramName, int group, int element, CAudioExtParamHostBridge* bridge,
                                int index = 0) {
    // The strings live in locals so their c_str pointers stay valid while expose copies them.
    const std::string g = std::to_string(group), e = std::to_string(element);
    CAudioExtParam* ext = expose((std::string("ext-") + paramName).c_str(),
                                 {{"ext-name", "Ext"}, {"param-name", paramName}, {"group", g.c_str()},
                                  {"element-index", e.c_str()}});
    // A failed build returns null, so no bridge or index is set.
    if (ext) {
      ext->setHostBridge(bridge);
      ext->setHostIndex(index);
    }
    return ext;
  }
  /// The message of a host-automation parameter that must fail to build.
  std::string failure(Attrs attrs, std::string* all = nullptr) {
    // The static counter gives every failing object its own name for the whole run.
    static int serial = 0;
    CErrorCode err;
    expose(("bad" + std::to_string(serial++)).c_str(), std::move(attrs), nullptr, &err);
    if (all) *all = lines(err);
    // For a build that succeeds the message is "<success>", which the seven-character case
    // expects.
    return messageOf(std::move(err));
  }
  /// An enumeration description whose states are "Beep;Noise|Noisy;Mute", default "Noise".
  CAudioParamInfo& enumInfo(const char* name) {
    // Registers the enumeration converter as 'enum' under the shared object, which the description
    // reaches as "shared::enum".
    make<CAudioParamConverterEnum>(CObject::SharedObject.get(), "audio:cvt-enum", "enum");
    // The fixture owns the description through infos, which keeps the returned reference valid
    // after this call.
    infos.push_back(std::make_unique<CAudioParamInfo>());
    CAudioParamInfo& info = *infos.back();
    info.storageInfo = layoutOf();
    info.converterNames.add(CString("shared::enum"));
    EXPECT_FALSE(isError(info.parseConverterNames()));
    // Three states over 0 .. 2 give host values Beep 0, Noise 0.5 and Mute 1.
    EXPECT_FALSE(isError(info.parseMinMaxValues("0", "2")));
    for (const char* state : {"Beep", "Noise", "Mute"}) info.stateNames.add(CString(state));
    for (const char* state : {"Beep", "Noisy", "Mute"}) info.shortStateNames.add(CString(state));
    // Default value 1 is Noise, which is host value 0.5.
    EXPECT_FALSE(isError(info.defaultStorage.parseValues("1", info)));
    info.name = CString(name);
    return info;
  }
};

// Only host-automation children count as entries. The plain child added after the third entry is
// skipped, so the seven entries keep the table's order. Releasing entry 2 removes it and moves
// Freq to index 2.
TEST_F(CAudioExtParamTest, ListKeepsItsEntriesInOrder) {
  struct Row {
    const char* extName;
    const char* paramName;
  };
  const Row table[] = {{"Bypass", "plugin.modMain.bypass-enable"},
                       {"Period", "plugin.modMain.modKadrinModule.period"},
                       {"Duratn", "plugin.modMain.modKadrinModule.duration"},
                       {"Freq", "plugin.modMain.modKadrinModule.freq"},
                       {"Gain", "plugin.modMain.modKadrinModule.gain"},
                       {"Variatn", "plugin.modMain.modKadrinModule.variation"},
                       {"Signal", "plugin.modMain.modKadrinModule.signal"}};
  CAudioExtParamList* list = nullptr;
  ASSERT_FALSE(isError(root->createChild(list, "audio:ext-param-list", "ext-param-list", false, nullptr)));
  int n = 0;
  for (const Row& row : table) {
    expose(("entry" + std::to_string(n++)).c_str(),
           {{"ext-name", row.extName}, {"param-name", row.paramName}, {"group", "0"}, {"element-index", "0"}}, list);
    if (n == 3) make(list, "test:plain", "not-an-entry");
  }
  ASSERT_EQ(list->getCount(), 7);
  for (int i = 0; i < list->getCount(); ++i) {
    (*list)[i]->setHostIndex(i);
    EXPECT_EQ(narrow((*list)[i]->getExtName()), table[i].extName);
    EXPECT_EQ((*list)[i]->getParam(), collector->getParam(table[i].paramName));
    EXPECT_EQ((*list)[i]->getHostIndex(), i);
  }
  (*list)[2]->release();
  ASSERT_EQ(list->getCount(), 6);
  EXPECT_EQ(narrow((*list)[2]->getExtName()), "Freq");
}

// Seven characters pass ("Variatn") and eight fail ("Duration"). An empty or missing name fails
// with the same "too long" message.
TEST_F(CAudioExtParamTest, ExtNameHasOneToSevenCharacters) {
  EXPECT_EQ(failure({{"ext-name", "Variatn"}, {"param-name", "p"}}), "<success>");
  std::string all;
  EXPECT_EQ(failure({{"ext-name", "Duration"}, {"param-name", "p"}}, &all),
            "Externalized parameter name 'Duration' is too long");
  EXPECT_NE(all.find("Sources/Audio/CAudioExtParam( "), std::string::npos) << all;
  EXPECT_EQ(failure({{"ext-name", ""}, {"param-name", "p"}}), "Externalized parameter name '' is too long");
  EXPECT_EQ(failure({{"param-name", "p"}}), "Externalized parameter name '' is too long");
}

TEST_F(CAudioExtParamTest, CollectorMustBeNamed) {
  struct Case {
    const char* collectorName;
    const char* messageStart;
  };
  const Case cases[] = {{"", "Object name attribute 'param-collector' cannot be empty."},
                        {"no-such-object", "Name attribute 'param-collector' refers to a non-existent object"},
                        {"audio-env", "Name attribute 'param-collector' refers to object 'audio-env'"}};
  for (const Case& c : cases) {
    std::string all;
    const std::string message = failure({{"param-collector", c.collectorName}, {"ext-name", "X"}}, &all);
    // rfind at position 0 succeeds only when the message starts with the expected text.
    EXPECT_EQ(message.rfind(c.messageStart, 0), 0u) << message;
    EXPECT_NE(all.find("Sources/Audio/CAudioExtParam( "), std::string::npos) << all;
  }
}

// "undefined" has no description, so every answer is neutral: last value 0, default 0.5, empty
// texts, and 0.5 for any parsed string. A host value is remembered, but the storage stays
// undefined and the bridge gets no call.
TEST_F(CAudioExtParamTest, ParameterWithoutDescriptionAnswersNeutralValues) {
  CRecordingBridge bridge;
  CAudioExtParam* ext = exposeElement("undefined", 0, 0, &bridge);
  EXPECT_EQ(ext->getLastAutomationValue(), 0);
  EXPECT_EQ(ext->getDefAutomationValue(), 0.5);
  EXPECT_EQ(narrow(ext->getLabel()), "");
  EXPECT_EQ(narrow(ext->getParameterReadout()), "");
  EXPECT_EQ(narrow(ext->getParameterReadoutVal(0.3)), "");
  EXPECT_EQ(ext->getAutomationValueFromString("12"), 0.5);
  CAudioParamSync sync(ext->getParam(), nullptr);
  EXPECT_EQ(ext->updateAutomationValue(sync), 0);
  ext->setAutomationValueFromHost(0.7);
  EXPECT_EQ(ext->getLastAutomationValue(), 0.7);
  EXPECT_FALSE(sync.getStorage().getIsDefined());
  EXPECT_TRUE(bridge.calls.empty());
}

TEST_F(CAudioExtParamTest, DescribedParameterGivesItsDefaultLabelAndReadouts) {
  // Going by the cases here, 20 reads as host value 0.2, a readout of 0.5 shows 50.00, and "75"
  // parses to 0.75. Text that does not parse gives 0.2.
  CAudioParamInfo& info = floatInfo("p", "20,40");
  converter->setAttribute("label", "ms", true).reset();
  ASSERT_FALSE(isError(converter->initChilds()));
  define("p", info);
  CAudioExtParam* first = exposeElement("p", 0, 0, nullptr);
  CAudioExtParam* beyond = exposeElement("p", 3, 5, nullptr);
  EXPECT_DOUBLE_EQ(first->getLastAutomationValue(), 0.2);
  EXPECT_DOUBLE_EQ(first->getDefAutomationValue(), 0.2);
  // Beyond the default elements the first default element stands in.
  EXPECT_DOUBLE_EQ(beyond->getDefAutomationValue(), 0.2);
  EXPECT_DOUBLE_EQ(beyond->getLastAutomationValue(), 0.2);
  EXPECT_EQ(narrow(first->getLabel()), "ms");
  EXPECT_EQ(narrow(first->getParameterReadout()), "20.00");
  EXPECT_EQ(narrow(first->getParameterReadoutVal(0.5)), "50.00");
  EXPECT_DOUBLE_EQ(first->getAutomationValueFromString("75"), 0.75);
  EXPECT_DOUBLE_EQ(first->getAutomationValueFromString("no number"), 0.2);
}

TEST_F(CAudioExtParamTest, HostValuesAreClampedAndNaNIgnored) {
  struct Case {
    double host;
    double real;
  };
  // Host values are clamped to 0 .. 1, so 1.5 becomes 100 and -1 becomes 0. NaN leaves the defined
  // 10 untouched, and the last automation value never becomes NaN.
  const Case cases[] = {{0.25, 25}, {1.5, 100}, {-1, 0}, {std::numeric_limits<double>::quiet_NaN(), 10}};
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "p" + std::to_string(n++);
    // Each case gets a new parameter so that each starts from 10.
    defineFloat(name.c_str(), "10");
    CAudioExtParam* ext = exposeElement(name.c_str(), 0, 0, nullptr);
    ext->setAutomationValueFromHost(c.host);
    EXPECT_EQ(current(ext->getParam(), 0), (Values{c.real})) << c.host;
    EXPECT_FALSE(std::isnan(ext->getLastAutomationValue()));
  }
}

// The repeated 0.5 changes nothing and sends no second change. The one change names ext as its
// source and does not truncate.
TEST_F(CAudioExtParamTest, SameHostValueTwiceChangesTheParameterOnce) {
  CAudioParam* p = defineFloat("p", "10");
  CAudioExtParam* ext = exposeElement("p", 0, 0, nullptr);
  CRecordingListener listener(collector, p);
  ext->setAutomationValueFromHost(0.5);
  ext->setAutomationValueFromHost(0.5);
  ASSERT_EQ(listener.seen.size(), 1u);
  EXPECT_EQ(listener.seen[0].source, ext);
  EXPECT_FALSE(listener.seen[0].truncating);
}

TEST_F(CAudioExtParamTest, HostValuesReachEveryOtherListenerWhileItListens) {
  // The host parameter is often its parameter's only listener; its own changes then need no
  // delivery, but a listener that comes later must hear each one until it goes.
  CAudioParam* p = defineFloat("p", "10");
  CAudioExtParam* ext = exposeElement("p", 0, 0, nullptr);
  struct Step {
    double host;
    bool listening;
    double real;
  };
  // Trace: the first listener appears at 0.3 and hears 0.3 and 0.4. It goes at 0.5, which nobody
  // hears. A new listener at 0.6 hears only 0.6, which is why heard restarts at zero.
  const Step steps[] = {{0.2, false, 20}, {0.3, true, 30}, {0.4, true, 40}, {0.5, false, 50}, {0.6, true, 60}};
  std::unique_ptr<CRecordingListener> listener;
  std::size_t heard = 0;
  for (const Step& step : steps) {
    if (step.listening && !listener) {
      listener = std::make_unique<CRecordingListener>(collector, p);
      heard = 0;
    }
    if (!step.listening) listener.reset();
    ext->setAutomationValueFromHost(step.host);
    EXPECT_EQ(current(p, 0), (Values{step.real})) << step.host;
    if (!listener) continue;
    ASSERT_EQ(listener->seen.size(), ++heard) << step.host;
    EXPECT_EQ(listener->seen.back().source, ext);
    EXPECT_EQ(listener->seen.back().values, (Values{step.real}));
  }
  // A layout change the host parameter makes itself still reaches it as its only listener.
  CRecordingBridge bridge;
  ext->setHostBridge(&bridge);
  listener.reset();
  // A truncating layout change of {70}, sourced from ext and sent with ext as the sending
  // listener, still reaches the bridge as 0.7 at index 0.
  Change layout(CAudioParamStorage::NewLayoutGroup, 0, {70}, true);
  layout.record.source = ext;
  CAudioParamDist dist;
  dist.sendingListener = ext;
  p->setElements(layout.record, nullptr, dist);
  EXPECT_EQ(bridge.calls, (Calls{{0, 0.7}}));
}

// After the truncating apply, group 0 holds only {9}. Setting element 3 to 0.5 writes elements
// 1..3 in one change: the defaults 2 and 3, then 50.
TEST_F(CAudioExtParamTest, HostValueBeyondTheGroupEndFillsTheGapInOneChange) {
  CAudioParam* p = defineFloat("p", "1,2,3,4");
  Change one(0, 0, {9}, true);
  apply(p, one);
  CAudioExtParam* ext = exposeElement("p", 0, 3, nullptr);
  CRecordingListener listener(collector, p);
  ext->setAutomationValueFromHost(0.5);
  ASSERT_EQ(listener.seen.size(), 1u);
  EXPECT_EQ(listener.seen[0].first, 1);
  EXPECT_EQ(listener.seen[0].count, 3);
  EXPECT_EQ(listener.seen[0].values, (Values{2, 3, 50}));
  EXPECT_EQ(current(p, 0), (Values{9, 2, 3, 50}));
}

TEST_F(CAudioExtParamTest, HostChangesAreNotReportedBackOtherChangesOncePerScope) {
  CAudioParam* p = defineFloat("p", "10,10");
  CRecordingBridge bridge;
  std::vector<bool> unlocked;
  // The probe thread takes the parameter's lock and join waits for it. If a report came while a
  // scope held the lock, the call would never return, so one recorded call proves the report came
  // after the lock was released.
  bridge.onCall = [&] {
    // Another thread can take the parameter's lock only when no scope of ours holds it.
    std::thread([&] { CAudioParamSync probe(p, nullptr); }).join();
    unlocked.push_back(true);
  };
  CAudioExtParam* ext = exposeElement("p", 0, 1, &bridge, 5);
  // A value that came from the host is not reported back to it.
  ext->setAutomationValueFromHost(0.3);
  EXPECT_TRUE(bridge.calls.empty());
  {
    CAudioParamSync sync(p, nullptr);
    Change first(0, 1, {60}, false), second(0, 0, {70, 80}, false), other(0, 0, {1}, false), group(1, 1, {2}, false);
    // Inside one scope, first sets element 1 to 60 and second overwrites it with 80. other touches
    // only element 0 and group touches group 1. One report follows when the scope ends, with the
    // final 80 as 0.8 at index 5.
    for (const Change* change : {&first, &second, &other, &group}) p->setElements(*change, &sync, CAudioParamDist());
    EXPECT_TRUE(bridge.calls.empty());
  }
  EXPECT_EQ(bridge.calls, (Calls{{5, 0.8}}));
  EXPECT_EQ(unlocked.size(), 1u);
  // Changes that leave the element alone report nothing.
  Change other(0, 0, {3}, false);
  apply(p, other);
  EXPECT_EQ(bridge.calls.size(), 1u);
}

// A new layout is recomputed even when it comes from ext and leaves element 1 out. The bridge
// hears 0.4 at index 2, and the identical second layout reports nothing because the value stays
// the same.
TEST_F(CAudioExtParamTest, NewLayoutAlwaysRecomputes) {
  CAudioParam* p = defineFloat("p", "10,20");
  CRecordingBridge bridge;
  CAudioExtParam* ext = exposeElement("p", 0, 1, &bridge, 2);
  EXPECT_DOUBLE_EQ(ext->getLastAutomationValue(), 0.2);
  // From the host parameter itself, and not touching element 1: still recomputed.
  Change layout(CAudioParamStorage::NewLayoutGroup, 0, {40}, true);
  layout.record.source = ext;
  apply(p, layout);
  EXPECT_EQ(bridge.calls, (Calls{{2, 0.4}}));
  Change same(CAudioParamStorage::NewLayoutGroup, 0, {40}, true);
  apply(p, same);
  EXPECT_EQ(bridge.calls.size(), 1u);  // the value did not move
}

// Readouts use the short names (Noisy, not Noise). Parsing matches the full state names without
// regard to case. An unknown name gives 0.5.
TEST_F(CAudioExtParamTest, EnumerationShowsShortNamesAndTakesStateNames) {
  define("sig", enumInfo("sig"));
  CAudioExtParam* ext = exposeElement("sig", 0, 0, nullptr);
  EXPECT_DOUBLE_EQ(ext->getDefAutomationValue(), 0.5);
  EXPECT_EQ(narrow(ext->getParameterReadout()), "Noisy");
  EXPECT_EQ(narrow(ext->getParameterReadoutVal(1.0)), "Mute");
  EXPECT_DOUBLE_EQ(ext->getAutomationValueFromString("mute"), 1.0);
  EXPECT_DOUBLE_EQ(ext->getAutomationValueFromString("Beep"), 0.0);
  EXPECT_DOUBLE_EQ(ext->getAutomationValueFromString("Whistle"), 0.5);
  ext->setAutomationValueFromHost(ext->getAutomationValueFromString("mute"));
  // Host value 1.0 stores state index 2, Mute.
  EXPECT_EQ(current(ext->getParam(), 0), (Values{2}));
}

TEST_F(CAudioExtParamTest, ReleasedParameterHearsNoMoreChanges) {
  CAudioParam* p = defineFloat("p", "10");
  CRecordingBridge bridge;
  CAudioExtParam* ext = exposeElement("p", 0, 0, &bridge);
  // Once released, the parameter reports no further changes to its bridge.
  ext->release();
  Change change(0, 0, {30}, true);
  apply(p, change);
  EXPECT_TRUE(bridge.calls.empty());
}

TEST_F(CAudioExtParamTest, HostValuesWhileProcessingTakeNothingFromTheSystemHeap) {
  CAudioParam* p = defineFloat("p", "10");
  CAudioExtParam* ext = exposeElement("p", 0, 0, nullptr);
  env->isProcessing = true;
  // (i + round % 2) / 32 alternates between 0 .. 15/32 and 1 .. 16/32, so each block brings values
  // different from the one before. cycle() then ends the block.
  const auto block = [&](int round) {
    for (int i = 0; i < 16; ++i) ext->setAutomationValueFromHost((i + round % 2) / 32.0);
    cycle();
  };
  // Eight warm-up rounds go uncounted; the next eight must make no system-heap requests.
  for (int round = 0; round < 8; ++round) block(round);
  CAllocationCounter counter;
  for (int round = 0; round < 8; ++round) block(round);
  // The check runs only where the counter reports that it can see system-heap requests.
  if (CAllocationCounter::systemHeapCounted()) {
    EXPECT_EQ(counter.systemHeapRequests(), 0);
  }
  env->isProcessing = false;
  // With processing off, settling applies what is still pending, so the parameter ends above 0.
  settle();
  EXPECT_GT(current(p, 0)[0], 0);
}

}  // namespace
}  // namespace qen::test
