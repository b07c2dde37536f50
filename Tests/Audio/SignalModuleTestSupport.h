#pragma once
// Shared pieces of the signal module tests: the module tags registered with their real
// classes, mark-up builders for their definitions, and a terminal between a host-like feed
// and a recording sink.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Audio/CAudioProcessTerminalBase.h"
#include "Audio/Processes/CAudioParamFilterBypassGroupSoloDef.h"
#include "Audio/Processes/CModBypassDef.h"
#include "Audio/Processes/CModKadrinDef.h"
#include "Audio/Processes/CModNodeDef.h"
#include "Audio/Processes/CModOutputDef.h"
#include "Core/CApplication.h"
#include "Core/CConsoleCapture.h"
#include "Core/CResourceReader.h"
#include "ProcessDefTestSupport.h"

namespace qen::test {

/// A float parameter definition ("audio:param") of one position in lo..hi with the defaults,
/// the tests' linear converter and further attributes.
inline MarkupNode rangedParam(const std::string& name, double lo, double hi, const std::string& defaults,
                              MarkupAttrs more = {}) {
  MarkupAttrs attrs{{"element-size", "1"},
                    {"converter", "shared::cvt"},
                    {"min-values", std::to_string(lo)},
                    {"max-values", std::to_string(hi)},
                    {"def-values", defaults}};
  attrs.insert(attrs.end(), more.begin(), more.end());
  return object("audio:param", name, attrs);
}

/// A terminal of a signal module fed on port 0 (and on port 1 when asked) by host-like feeds,
/// whose downlink is a sink that records every channel it receives.
struct CSignalRig {
  CAudioProcessTerminalBase* terminal = nullptr;
  std::unique_ptr<CTestProcess> sink;
  std::unique_ptr<CTestFeed> feed;
  std::unique_ptr<CTestFeed> second;
  /// The samples the sink received on channel id.
  const std::vector<double>& received(int id) { return sink->received[id]; }
};

/// The real definition classes of the signal modules under their tags, a log capture, and
/// terminals made from definitions built from mark-up.
class SignalModuleFixture : public ProcessDefFixture {
 protected:
  void SetUp() override {
    ProcessDefFixture::SetUp();
    addCreator("audio:modKadrin", &CModKadrin_create, &CModKadrin_registerHandlers);
    addCreator("audio:modBypass", &CModBypass_create, &CModBypass_registerHandlers);
    addCreator("audio:modNode", &CModNode_create, &CModNode_registerHandlers);
    addCreator("audio:modOutput", &CModOutput_create, &CModOutput_registerHandlers);
    addCreator("audio:param-filter-bypass-group-solo", &CAudioParamFilterBypassGroupSoloDef::create,
               &CObject::registerHandlers);
  }
  void TearDown() override {
    for (auto& rig : rigs) {
      rig->feed.reset();
      rig->second.reset();
    }
    ProcessDefFixture::TearDown();
    rigs.clear();
  }

  /// Registers the module's embedded resources and loads the embedded shared tree
  /// ("SharedData.xml") into the shared root, with every creator of the module; the log of the
  /// loading is cleared.
  void loadSharedData() {
    addApplicationCreators();
    for (const CApplication::CResourceRow* row = CApplication::Resources; row->data; ++row)
      CResourceReader::registerResourceBlock(CString(row->name), row->data);
    CErrorCode err = CObject::SharedObject->loadXMLData("SharedData.xml", true);
    ASSERT_FALSE(err) << lines(err);
    log.clear();
  }

  /// Builds the definition of that tag (the log of the loading is cleared) named "shared::<name>" and gives it.
  const CAudioProcessDefBase* define(const char* tag, const std::string& name, const MarkupAttrs& attrs,
                                     std::vector<MarkupNode> children = {}) {
    build({object(tag, name, attrs, std::move(children))});
    log.clear();
    return dynamic_cast<const CAudioProcessDefBase*>(
        CObject::SharedObject->findObject(CString(("shared::" + name).c_str())));
  }

  /// A terminal "plugin.<definition name>" of the definition with a feed of `layout` at rate
  /// on port 0, one of `secondLayout` on port 1 when not empty, and a recording sink; the
  /// initial parameter events are distributed.
  CSignalRig& rig(const CAudioProcessDefBase* def, const std::vector<CAudioBlock>& layout, double rate,
                  const std::vector<CAudioBlock>& secondLayout = {}) {
    rigs.push_back(std::make_unique<CSignalRig>());
    CSignalRig& r = *rigs.back();
    names.push_back(CString("plugin.") + def->getName());
    keepers.emplace_back();
    CErrorCode err = def->createProcess(keepers.back(), &names.back(), &processEnv, 0, 0, manager, false, false);
    EXPECT_FALSE(err) << lines(err);
    r.terminal = dynamic_cast<CAudioProcessTerminalBase*>(keepers.back().get());
    EXPECT_TRUE(r.terminal);
    if (!r.terminal) return r;
    r.sink = std::make_unique<CTestProcess>(manager);
    r.terminal->attachDownlink(r.sink.get(), 0, 0);
    r.feed = std::make_unique<CTestFeed>(*r.terminal, 0, manager);
    r.feed->configure(rate, layout);
    if (!secondLayout.empty()) {
      r.second = std::make_unique<CTestFeed>(*r.terminal, 1, manager);
      r.second->configure(rate, secondLayout);
    }
    settle();
    return r;
  }

  /// Runs blocks: the feeds write (port 1 gets the negated signal), the terminal processes,
  /// the sink takes its output.
  static void run(CSignalRig& r, const CSignal& signal, int blocks = 1, int length = 64) {
    for (int i = 0; i < blocks; ++i) {
      r.feed->write(length, signal);
      if (r.second) r.second->write(length, [&signal](int id, int t) { return -signal(id, t); });
      r.terminal->process();
      r.sink->process();
    }
  }

  /// Sets element 0 of group `group` of the terminal's parameter `param` and hands the change
  /// to the audio side, as the host wrapper does before a block.
  void change(CSignalRig& r, const char* param, double value, int group = 0) {
    CAudioParam* p = collector->getParam(*r.terminal->name + "." + param);
    CAudioParamStorageInfo layout;
    {
      CAudioParamSync sync(p, nullptr);
      layout = sync.getStorage().getInfo();
    }
    apply(p, Change(group, 0, {value}, false, layout));
    cycle();
  }

  /// The module in service of entry i, as its concrete type.
  template <class Module>
  static Module& moduleOf(CSignalRig& r, int i = 0) {
    return *static_cast<Module*>(r.terminal->getModule(i).current.get());
  }

  CConsoleCapture log;
  std::vector<std::unique_ptr<CSignalRig>> rigs;
};

}  // namespace qen::test
