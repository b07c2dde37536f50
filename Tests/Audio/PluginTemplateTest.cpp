// The plug-in instance template "plugin" of the embedded shared tree, made under a private root
// the way the host integration makes it: the objects it builds, the host-automation list, the
// master registry with the embedded factory bank, and two instances kept apart.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Audio/CAudioCCTable.h"
#include "Audio/CAudioEnv.h"
#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioExtParamList.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioVizCollector.h"
#include "Core/CApplication.h"
#include "Core/CResourceReader.h"
#include "Other/CParamInterfaceUni.h"
#include "SignalModuleTestSupport.h"

namespace qen::test {
namespace {

/// One plug-in instance: its private root with "plugin" made from the template, and its main
/// and output processes made from the shared definitions.
struct CInstance {
  CObject* root = nullptr;
  CObject* plugin = nullptr;
  // Each instance gets its own process environment whose audio environment and collector are taken
  // from that instance's tree, so processes made with it answer to this instance only.
  CAudioProcessEnv processEnv;
  // A pointer to each name is handed to createProcess, so makeInstance reserves two slots first;
  // otherwise the second push_back could move the first name.
  std::vector<CString> names;
  // One keeper per shared definition, in the order modMain, modOutput; TearDown empties these
  // before the root is released.
  std::vector<CPtrKeeper<CAudioProcessBase*>> processes;

  // Looks up a dotted path below this instance's own root; the dynamic_cast gives null when the
  // object is absent or of another type.
  template <class T>
  T* find(const char* name) const {
    return dynamic_cast<T*>(root->findObject(CString(name)));
  }
  CAudioParamCollector* collector() const { return find<CAudioParamCollector>("plugin.param-collector"); }
  CAudioParamRegistry* master() const { return find<CAudioParamRegistry>("plugin.param-registry"); }
  // The key is appended to the module path, e.g. "period" gives
  // "plugin.modMain.modKadrinModule.period", the same parameter the host-automation list names.
  CAudioParam* moduleParam(const std::string& key) const {
    return collector()->getParam(CString(("plugin.modMain.modKadrinModule." + key).c_str()));
  }
};

class PluginTemplateTest : public SignalModuleFixture {
 protected:
  void SetUp() override {
    SignalModuleFixture::SetUp();
    loadSharedData();
  }
  void TearDown() override {
    // Processes were made with this instance's environment and collector, so they are destroyed
    // before the root that owns those objects is released.
    for (auto& instance : instances) {
      instance->processes.clear();
      if (instance->root) instance->root->release();
    }
    instances.clear();
    SignalModuleFixture::TearDown();
  }

  /// Makes an instance as the host integration does: a private root, "plugin" from the template
  /// "shared::audio" names, the processes from the shared definitions, then the registries
  /// enabled and the resulting events settled.
  CInstance& makeInstance() {
    instances.push_back(std::make_unique<CInstance>());
    CInstance& made = *instances.back();
    // An empty name is passed, so every object path in these tests starts at "plugin".
    CErrorCode err = CApplication::initRootObject(made.root, CString());
    EXPECT_FALSE(err) << lines(err);
    const CObject* audio = CObject::SharedObject->findObject(CString("shared::audio"));
    EXPECT_TRUE(audio);
    // The template's tag is read from the "plugin-tag" attribute of "shared::audio" instead of
    // being written here.
    err = made.root->createChild(made.plugin, audio->getStringAttribute("plugin-tag"), "plugin", true);
    EXPECT_FALSE(err) << lines(err);
    made.processEnv.audioEnv = made.find<CAudioEnv>("plugin.audio-env");
    made.processEnv.dspContext = &context;
    made.processEnv.collector = made.collector();
    made.names.reserve(2);
    for (const char* name : {"modMain", "modOutput"}) {
      const auto* def = dynamic_cast<const CAudioProcessDefBase*>(
          CObject::SharedObject->findObject(CString((std::string("shared::audio.") + name).c_str())));
      EXPECT_TRUE(def) << name;
      made.names.push_back(CString("plugin.") + name);
      // An empty keeper is added first, and createProcess fills it in place; the arguments are
      // group 0, index 0, not stacked and not multiband.
      made.processes.emplace_back();
      err = def->createProcess(made.processes.back(), &made.names.back(), &made.processEnv, 0, 0, manager, false,
                               false);
      EXPECT_FALSE(err) << lines(err);
    }
    // Registries are enabled only after both processes exist, and the events this produces are
    // settled so tests read values that are already applied.
    made.collector()->enableRegistries();
    settle(made);
    return made;
  }
  /// Two distributions of the instance's pending events.
  static void settle(CInstance& instance) {
    // Two passes are made, as in ParamRuntimeFixture::settle; when takePendingList yields no list,
    // an empty one is distributed so the second pass still happens.
    for (int i = 0; i < 2; ++i) {
      CPtrKeeper<CAudioEventList*> list;
      instance.collector()->takePendingList(list);
      if (!list) list = CPtrKeeper<CAudioEventList*>(new CAudioEventList);
      instance.collector()->distributeEvents(list);
    }
  }
  /// Group 0, element 0 of the instance's module parameter key.
  static double value(CInstance& instance, const std::string& key) {
    const Values values = current(instance.moduleParam(key), 0);
    // -1.0 marks a parameter that has no values, keeping that case apart from any value these
    // tests expect.
    return values.empty() ? -1.0 : values[0];
  }

  std::vector<std::unique_ptr<CInstance>> instances;
};

TEST_F(PluginTemplateTest, BuildsTheInstanceObjects) {
  CInstance& instance = makeInstance();
  EXPECT_EQ(instance.plugin, instance.root->findObject(CString("plugin")));
  EXPECT_TRUE(instance.find<CAudioEnv>("plugin.audio-env"));
  EXPECT_TRUE(instance.collector());
  EXPECT_TRUE(instance.find<CAudioVizCollector>("plugin.viz-collector"));
  EXPECT_TRUE(instance.find<CAudioCCTable>("plugin.cctable"));
  EXPECT_TRUE(instance.find<CParamInterfaceBaseConnectorUni>("plugin.interface-base-connector"));
  EXPECT_TRUE(instance.find<CObject>("plugin.interface-base"));
  for (const char* name : {"plugin.param-registry", "plugin.param-registry-io", "plugin.param-registry-uicolor"})
    EXPECT_TRUE(instance.find<CAudioParamRegistry>(name)) << name;
  EXPECT_TRUE(instance.master()->getIsMaster());
  // The program names checked in a later test carry this same id as their prefix, e.g.
  // "50d3:Default".
  EXPECT_EQ(narrow(instance.master()->getId()), "50d3");
  EXPECT_EQ(narrow(instance.find<CAudioParamRegistry>("plugin.param-registry-io")->getId()), "QNIO");
  EXPECT_EQ(narrow(instance.find<CAudioParamRegistry>("plugin.param-registry-uicolor")->getId()), "QNUS");
}

TEST_F(PluginTemplateTest, ListsTheHostParametersInOrder) {
  CInstance& instance = makeInstance();
  const auto* list = instance.find<CAudioExtParamList>("plugin.ext-param-list");
  ASSERT_TRUE(list);
  // The order and short host names must match the list exactly, and each entry must resolve to the
  // same collector parameter as its full path.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Bypass", "plugin.modMain.bypass-enable"},
      {"Period", "plugin.modMain.modKadrinModule.period"},
      {"Duratn", "plugin.modMain.modKadrinModule.duration"},
      {"Freq", "plugin.modMain.modKadrinModule.freq"},
      {"Gain", "plugin.modMain.modKadrinModule.gain"},
      {"Variatn", "plugin.modMain.modKadrinModule.variation"},
      {"Signal", "plugin.modMain.modKadrinModule.signal"}};
  ASSERT_EQ(list->getCount(), int(expected.size()));
  for (int i = 0; i < list->getCount(); ++i) {
    const CAudioExtParam* entry = (*list)[i];
    EXPECT_EQ(narrow(entry->getExtName()), expected[std::size_t(i)].first) << i;
    EXPECT_EQ(entry->getParam(), instance.collector()->getParam(CString(expected[std::size_t(i)].second.c_str())))
        << i;
    // Every host entry addresses group 0, element 0 of its parameter.
    EXPECT_EQ(entry->getGroup(), 0) << i;
    EXPECT_EQ(entry->getElementIndex(), 0) << i;
  }
}

TEST_F(PluginTemplateTest, MasterRegistryHoldsTheFactoryBankAsItsPrograms) {
  CInstance& instance = makeInstance();
  CAudioParamRegistry* master = instance.master();
  ASSERT_TRUE(master->getFactoryBank());
  EXPECT_EQ(narrow(master->getFactoryBank()->getName()), "Factory ROM");
  EXPECT_EQ(narrow(master->getSessionBank()->getName()), "Session Bank");
  EXPECT_EQ(master->getProgramCount(), 7);
  EXPECT_EQ(narrow(master->getProgramName(0)), "50d3:Default");
  EXPECT_EQ(narrow(master->getProgramName(6)), "50d3:Mute - 0.5 s @ 15 s");
  // Right after creation, program 0 is active, so period reads 30.
  EXPECT_EQ(value(instance, "period"), 30.0);
  EXPECT_EQ(value(instance, "gain"), std::exp(-12 / 8.685889638065037));
}

TEST_F(PluginTemplateTest, ProgramsSetTheirValuesAndAbsentItemsReset) {
  CInstance& instance = makeInstance();
  CAudioParamRegistry* master = instance.master();
  // Program 6 is "Mute - 0.5 s @ 15 s"; its values appear only after settle distributes the events
  // it queues.
  master->setCurrentProgram(6, nullptr);
  settle(instance);
  EXPECT_EQ(value(instance, "signal"), 2.0);
  EXPECT_EQ(value(instance, "period"), 15.0);
  EXPECT_EQ(value(instance, "duration"), 0.5);
  EXPECT_EQ(value(instance, "freq"), 440.0);
  EXPECT_EQ(value(instance, "gain"), std::exp(-24 / 8.685889638065037));
  EXPECT_EQ(value(instance, "variation"), 0.25);
  // After returning to program 0, signal reads 0.0 again instead of keeping the 2.0 that program 6
  // set.
  master->activateFactoryPreset(0);
  settle(instance);
  EXPECT_EQ(value(instance, "signal"), 0.0);
  EXPECT_EQ(value(instance, "period"), 30.0);
  EXPECT_EQ(value(instance, "gain"), std::exp(-12 / 8.685889638065037));
}

TEST_F(PluginTemplateTest, InstancesKeepTheirOwnObjects) {
  CInstance& first = makeInstance();
  CInstance& second = makeInstance();
  EXPECT_NE(first.find<CAudioEnv>("plugin.audio-env"), second.find<CAudioEnv>("plugin.audio-env"));
  EXPECT_NE(first.collector(), second.collector());
  EXPECT_NE(first.master(), second.master());
  EXPECT_NE(first.moduleParam("period"), second.moduleParam("period"));
  CAudioParam* period = first.moduleParam("period");
  // The change is built with the parameter's own storage layout, so its element count is the
  // number of values divided by that layout's esize.
  apply(period, Change(0, 0, {15.0}, true, period->getInfo()->storageInfo));
  settle(first);
  // The second instance is settled too, which shows that nothing queued in the first instance's
  // collector reaches it; its period stays 30.
  settle(second);
  EXPECT_EQ(value(first, "period"), 15.0);
  EXPECT_EQ(value(second, "period"), 30.0);
  // Program 3 sets period 5 in the second instance only. The first instance keeps 15, and its
  // current program is still 0, because a direct apply does not change the current program.
  second.master()->setCurrentProgram(3, nullptr);
  settle(second);
  EXPECT_EQ(value(second, "period"), 5.0);
  EXPECT_EQ(value(first, "period"), 15.0);
  EXPECT_EQ(first.master()->getCurrentProgram(), 0);
}

}  // namespace
}  // namespace qen::test
