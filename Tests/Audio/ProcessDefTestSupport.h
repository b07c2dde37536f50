#pragma once
// Shared pieces of the process definition and process parameter tests: a process that
// registers the parameters of its definition's slots and records what its updates see, a
// definition that makes it, filter definitions of the tests' own, and a fixture that builds
// definitions from compiled mark-up and makes processes with an instance's environment.
#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Audio/CAudioParamAllocDef.h"
#include "Audio/CAudioParamDef.h"
#include "Audio/CAudioParamFilterBypassGroupSolo.h"
#include "Audio/CAudioParamFilterDef.h"
#include "Audio/CAudioParamRemapDef.h"
#include "Audio/CAudioProcessBase.h"
#include "Audio/CAudioProcessDefBase.h"
#include "Audio/CAudioProcessEnv.h"
#include "Audio/CDSPContext.h"
#include "Core/CMarkupTestSupport.h"
#include "Core/CResourceReader.h"
#include "ParamRuntimeTestSupport.h"
#include "ProcessTestSupport.h"

namespace qen::test {

/// A process as the terminal process registers its parameters: in init, every slot of its
/// definition in index order with a flag word of its own. Its update records the flag words it
/// sees (while recording) and runs onUpdate.
class CParamTestProcess : public CAudioProcessBase {
 public:
  /// Slots a test may use (indices 0 to Slots - 1).
  static constexpr int Slots = 300;
  using Flags = std::array<int, Slots>;

  using CAudioProcessBase::events;
  using CAudioProcessBase::filters;
  using CAudioProcessBase::intEvents;
  using CAudioProcessBase::localKeyCount;
  using CAudioProcessBase::paramsChanged;
  using CAudioProcessBase::processEvents;
  using CAudioProcessBase::remapNames;
  using CAudioProcessBase::subscribers;

  /// Registers every slot; a refused registration fails.
  CErrorCode init() override {
    calls.push_back("init");
    const auto& slots = def->getAllocDefs();
    for (auto it = slots.begin(); it != slots.end(); ++it) {
      if (it.key() >= Slots) continue;
      allocateParam(it.key(), storages[std::size_t(it.key())], &flags[std::size_t(it.key())]);
      if (!storages[std::size_t(it.key())])
        return QEN_ERR({}, *name, "@qenstr_CParamTestProcess_init_NoParam Parameter slot %1 was refused.",
                       CString::itos(it.key(), 0, 10));
    }
    if (failInit) return QEN_ERR({}, *name, "@qenstr_CParamTestProcess_init_Fail Told to fail.");
    return {};
  }
  void regParam0() override { calls.push_back("regParam0"); }
  void update() override {
    ++updates;
    if (recording) {
      seen.push_back(flags);
      eventsSeen.push_back(events.getEventCount());
    }
    if (onUpdate) onUpdate();
  }
  /// One block: acquire (and so apply what waits), release.
  void process() override {
    acquireInputData();
    closeInputData();
  }

  /// Slot i's flag word and private copy.
  Flags flags{};
  std::array<CAudioParamStorageP*, Slots> storages{};
  /// The flag words at each update, and the received events then waiting.
  std::vector<Flags> seen;
  std::vector<int> eventsSeen;
  bool recording = true;
  int updates = 0;
  bool failInit = false;
  std::vector<std::string> calls;
  std::function<void()> onUpdate;
};

/// Makes CParamTestProcess objects ("test:process-def"); failInit makes their init fail.
class CTestProcessDef : public CAudioProcessDefBase {
 public:
  static CObject* create() { return new CTestProcessDef; }
  CAudioProcessBase* createProcessObject() const override {
    auto* process = new CParamTestProcess;
    if (process) process->failInit = failInit;
    return process;
  }
  bool failInit = false;
};

/// Makes bypass/group-solo filters ("test:filter-group-solo").
class CGroupSoloFilterDef : public CAudioParamFilterDef {
 public:
  static CObject* create() { return new CGroupSoloFilterDef; }
  CAudioParamFilter* createParamFilter() const override { return new CAudioParamFilterBypassGroupSolo; }
};

/// A filter that needs two sources, so one source fails its init.
class CTwoSourceFilter : public CAudioParamFilterBypassGroupSolo {
 public:
  int getReqSrcParamCount() const override { return 2; }
};

/// Makes CTwoSourceFilter objects ("test:filter-two-sources").
class CTwoSourceFilterDef : public CAudioParamFilterDef {
 public:
  static CObject* create() { return new CTwoSourceFilterDef; }
  CAudioParamFilter* createParamFilter() const override { return new CTwoSourceFilter; }
};

using MarkupAttrs = std::vector<std::pair<std::string, std::string>>;

/// A float parameter definition ("audio:param") of one position in 0..100 with the defaults.
inline MarkupNode paramDef(const std::string& name, const std::string& defaults, MarkupAttrs more = {}) {
  MarkupAttrs attrs{{"element-size", "1"}, {"converter", "shared::cvt"}, {"min-values", "0"}, {"max-values", "100"},
              {"def-values", defaults}};
  attrs.insert(attrs.end(), more.begin(), more.end());
  return object("audio:param", name, attrs);
}

/// A parameter slot definition ("audio:param-alloc").
inline MarkupNode slotDef(const std::string& name, const std::string& param, int index, MarkupAttrs more = {}) {
  MarkupAttrs attrs{{"param-name", param}, {"index", std::to_string(index)}};
  attrs.insert(attrs.end(), more.begin(), more.end());
  return object("audio:param-alloc", name, attrs);
}

/// A collector and environment (ParamRuntimeFixture) with the definition tags registered, a
/// block context, and processes made from definitions built from compiled mark-up.
class ProcessDefFixture : public ParamRuntimeFixture {
 protected:
  void SetUp() override {
    ParamRuntimeFixture::SetUp();
    addCreator("audio:param", &CAudioParamDef::create, &CObject::registerHandlers);
    addCreator("audio:param-alloc", &CAudioParamAllocDef::create, &CObject::registerHandlers);
    addCreator("audio:param-remap", &CAudioParamRemapDef::create, &CObject::registerHandlers);
    addCreator("core:object", &CObject::create, &CObject::registerHandlers);
    addCreator("test:process-def", &CTestProcessDef::create, &CObject::registerHandlers);
    addCreator("test:filter-group-solo", &CGroupSoloFilterDef::create, &CObject::registerHandlers);
    addCreator("test:filter-two-sources", &CTwoSourceFilterDef::create, &CObject::registerHandlers);
    processEnv.audioEnv = env;
    processEnv.dspContext = &context;
    processEnv.collector = collector;
  }
  void TearDown() override {
    // Processes go before the collector, their definitions and their names.
    for (auto& keeper : keepers) {
      if (keeper) keeper->disconnect();
      keeper.reset();
    }
    keepers.clear();
    ParamRuntimeFixture::TearDown();
  }

  /// Builds the nodes below the shared tree; the building error goes to err (else it must pass).
  void build(std::vector<MarkupNode> nodes, CErrorCode* err = nullptr) {
    static std::deque<Bytes> documents;
    static int serial = 0;
    documents.push_back(MarkupWriter().write(object("", "", {}, std::move(nodes))));
    const CString resource(("test-process-def-" + std::to_string(serial++)).c_str());
    CResourceReader::registerResource(resource, documents.back().data(), int(documents.back().size()));
    CErrorCode result = CObject::SharedObject->loadXMLData(resource, true);
    if (err)
      *err = std::move(result);
    else
      ASSERT_FALSE(result) << lines(result);
  }
  /// A process definition ("test:process-def") named name with the attributes and children.
  static MarkupNode processDef(const std::string& name, MarkupAttrs attrs, std::vector<MarkupNode> children = {}) {
    return object("test:process-def", name, std::move(attrs), std::move(children));
  }
  /// The definition of that name below the shared tree.
  CTestProcessDef* definition(const std::string& name) {
    return dynamic_cast<CTestProcessDef*>(CObject::SharedObject->findObject(CString(name.c_str())));
  }

  /// Makes a process named processName from the definition; its error goes to err (else it
  /// must pass). The process stays with the test; the result is null when none was made or
  /// when it is of another kind (a stacked or multiband process).
  CParamTestProcess* makeProcess(const CAudioProcessDefBase* def, const std::string& processName, int group = 0,
                                 int index = 0, bool stacked = false, bool multiband = false,
                                 CErrorCode* err = nullptr) {
    names.emplace_back(processName.c_str());
    keepers.emplace_back();
    CErrorCode result = def->createProcess(keepers.back(), &names.back(), &processEnv, group, index, manager, stacked,
                                           multiband);
    if (err)
      *err = std::move(result);
    else
      EXPECT_FALSE(result) << lines(result);
    return dynamic_cast<CParamTestProcess*>(keepers.back().get());
  }

  CDSPContext context;
  CDSPBlockManager* manager = context.getBlockManager(0);
  CAudioProcessEnv processEnv;
  std::deque<CString> names;
  std::deque<CPtrKeeper<CAudioProcessBase*>> keepers;
};

}  // namespace qen::test
