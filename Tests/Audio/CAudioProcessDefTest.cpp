// Process definitions: shared attributes, child lists, parameter names relative to a process,
// and the making of processes of the kind the definition chooses, with their remaps, global
// parameters and filters.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "Audio/CAudioParamFilter.h"
#include "Audio/CAudioProcessMB.h"
#include "Audio/CAudioProcessStack.h"
#include "ProcessDefTestSupport.h"

namespace qen::test {
namespace {

using Mode = CAudioProcessBase::InputComboMode;

// Builds definitions from markup nodes and makes processes from them through the ProcessDefFixture
// helpers; the two members below read back what creation produced.
class CAudioProcessDefTest : public ProcessDefFixture {
 protected:
  /// The names of the parameters a filter of the process reads and writes.
  static std::vector<std::string> filterNames(const CParamTestProcess* process, int i) {
    // Sources come first, then destinations, each by the full parameter name the filter holds.
    std::vector<std::string> names;
    const CAudioParamFilter* filter = process->filters[i];
    for (int k = 0; k < filter->getSources().getItemCount(); ++k) names.push_back(narrow(filter->getSources()[k]->getName()));
    for (int k = 0; k < filter->getDestinations().getItemCount(); ++k)
      names.push_back(narrow(filter->getDestinations()[k]->getName()));
    return names;
  }
  /// The remap entries of the collector as "old>new".
  std::vector<std::string> remapEntries() const {
    std::vector<std::string> entries;
    // Walks the collector's remap table in its own iteration order, pairing each old-name key with
    // the entry's new name.
    const auto& remaps = collector->getParamNameRemaps();
    for (auto it = remaps.begin(); it != remaps.end(); ++it)
      entries.push_back(narrow(it.key()) + ">" + narrow(it.value().newName));
    return entries;
  }
};

// One name to expand, the base process name, and the expected result.
struct CExpandCase {
  const char* name;
  const char* base;
  const char* expected;
};

// The cases show the rules. A plain name, or one starting with '.', goes under the base. Each
// leading '^' climbs one level, so "^^x" against "plugin.modMain.modBypass" gives "plugin.x", and
// a bare "^" gives the parent. A leading '/' makes the rest absolute. Climbing past the top leaves
// an empty prefix, giving ".x", and "/" alone gives an empty name.
TEST_F(CAudioProcessDefTest, ExpandsParameterNamesRelativeToAProcess) {
  const CExpandCase cases[] = {
      {"enable", "plugin.modMain.modBypass", "plugin.modMain.modBypass.enable"},
      {".enable", "plugin.modMain.modBypass", "plugin.modMain.modBypass.enable"},
      {"^bypass-enable", "plugin.modMain.modBypass", "plugin.modMain.bypass-enable"},
      {"^^x", "plugin.modMain.modBypass", "plugin.x"},
      {"^", "plugin.modMain.modBypass", "plugin.modMain"},
      {"/plugin.y", "plugin.modMain.modBypass", "plugin.y"},
      {"^^x", "a", ".x"},
      {"^^^^x", "a.b", ".x"},
      {"^.y", "a.b", "a.y"},
      {"x.y", "a", "a.x.y"},
      {"/", "a", ""},
  };
  for (const CExpandCase& c : cases)
    EXPECT_EQ(narrow(CAudioProcessDefBase::expandParamName(CString(c.name), CString(c.base))), c.expected)
        << c.name << " against " << c.base;
}

TEST_F(CAudioProcessDefTest, ReadsTheSharedAttributes) {
  // One definition sets every shared attribute and the other sets none, so the test checks each
  // value read and each default.
  build({processDef("all", {{"multiband-freq-param", "freqs"}, {"multiband-count-param", "bands"}, {"stack-param", "depth"},
                            {"is-stacked", "true"}, {"is-smooth-update", "true"}, {"stack-index-shift", "4"},
                            {"is-multiband", "true"}, {"is-terminal-whole", "true"}, {"is-channel-stack", "true"},
                            {"is-prototype", "true"}, {"is-outoforder", "true"}, {"bypass-state-id", "7"},
                            {"is-comp-input", "true"}, {"input-combo-mode", "max"}}),
         processDef("none", {})});
  const CTestProcessDef* all = definition("all");
  ASSERT_TRUE(all);
  EXPECT_EQ(narrow(all->getMultibandFreqParam()), "freqs");
  EXPECT_EQ(narrow(all->getMultibandCountParam()), "bands");
  EXPECT_EQ(narrow(all->getStackParam()), "depth");
  EXPECT_TRUE(all->getIsStacked() && all->getIsSmoothUpdate() && all->getIsMultiband() && all->getIsTerminalWhole() &&
              all->getIsChannelStack() && all->getIsPrototype() && all->getIsOutOfOrder() && all->getIsCompInput());
  EXPECT_EQ(all->getStackIndexShift(), 4);
  EXPECT_EQ(all->getBypassStateId(), 7);
  EXPECT_EQ(all->getInputComboMode(), Mode::Maximum);

  const CTestProcessDef* none = definition("none");
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->getMultibandFreqParam().isEmpty() && none->getMultibandCountParam().isEmpty() &&
              none->getStackParam().isEmpty());
  EXPECT_FALSE(none->getIsStacked() || none->getIsSmoothUpdate() || none->getIsMultiband() || none->getIsTerminalWhole() ||
               none->getIsChannelStack() || none->getIsPrototype() || none->getIsOutOfOrder() || none->getIsCompInput());
  EXPECT_EQ(none->getStackIndexShift(), 0);
  EXPECT_EQ(none->getBypassStateId(), 0);
  // Without the attribute, the combo mode is Sum.
  EXPECT_EQ(none->getInputComboMode(), Mode::Sum);
}

TEST_F(CAudioProcessDefTest, InputComboModeTextsChooseTheMode) {
  // Only the exact lowercase texts "avg" and "max" choose a mode; other casing, a trailing space,
  // the empty text and "sum" all give Sum.
  const std::pair<const char*, Mode> cases[] = {{"avg", Mode::Average}, {"max", Mode::Maximum}, {"AVG", Mode::Sum},
                                                {"Max", Mode::Sum},     {"sum", Mode::Sum},     {"", Mode::Sum},
                                                {"avg ", Mode::Sum}};
  std::vector<MarkupNode> nodes;
  // Each case gets its own definition, named by its index, so all cases build in one pass.
  for (std::size_t i = 0; i < std::size(cases); ++i)
    nodes.push_back(processDef("mode" + std::to_string(i), {{"input-combo-mode", cases[i].first}}));
  build(nodes);
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(definition("mode" + std::to_string(i))->getInputComboMode(), cases[i].second) << '"' << cases[i].first << '"';
}

TEST_F(CAudioProcessDefTest, NegativeStackIndexShiftFailsInit) {
  CErrorCode err;
  // A negative shift makes the definition's init fail, and build hands the error back through err.
  build({processDef("shifted", {{"stack-index-shift", "-1"}})}, &err);
  ASSERT_TRUE(err);
  const std::string all = lines(err);
  EXPECT_EQ(messageOf(std::move(err)), "Invalid stack index shift value '-1' specified.");
  // Besides the message, the error lines name the definition's source file and the definition
  // "shifted".
  EXPECT_NE(all.find("Sources/Audio/CAudioProcessDefBase( "), std::string::npos) << all;
  EXPECT_NE(all.find("// shifted"), std::string::npos) << all;
}

TEST_F(CAudioProcessDefTest, CreationConfiguresTheProcessBeforeRegParam0AndInit) {
  build({processDef("shifted", {{"stack-index-shift", "2"}})});
  // With a shift of 2, the element index passed as 1 becomes 3 and the group index 5 passes
  // through; the process gets the fixture's name, environment, context and block manager.
  CParamTestProcess* process = makeProcess(definition("shifted"), "plugin.proc1", 5, 1);
  ASSERT_TRUE(process);
  EXPECT_EQ(process->elementIndex, 3);
  EXPECT_EQ(process->groupIndex, 5);
  EXPECT_EQ(process->name, &names.back());
  EXPECT_EQ(process->def, definition("shifted"));
  EXPECT_EQ(process->env, &processEnv);
  EXPECT_EQ(process->dspContext, &context);
  EXPECT_EQ(process->blockManager, manager);
  EXPECT_FALSE(process->isStackMember);
  // During creation the process must see regParam0, then init, and no other call.
  EXPECT_EQ(process->calls, (std::vector<std::string>{"regParam0", "init"}));
  // Made as a stack member, index 0 plus the shift gives 2.
  CParamTestProcess* member = makeProcess(definition("shifted"), "plugin.proc2", 0, 0, true);
  ASSERT_TRUE(member);
  EXPECT_TRUE(member->isStackMember);
  EXPECT_EQ(member->elementIndex, 2);
}

TEST_F(CAudioProcessDefTest, ChildListsHoldSlotsRemapsFiltersAndParameters) {
  const MarkupNode remap = object("audio:param-remap", "remap", {{"orig", "a"}, {"new", "^b"}});
  const MarkupNode filter = object("test:filter-group-solo", "solo", {{"src", "s"}, {"dst", "d"}});
  // The definition mixes direct children with a group object, a group two levels down and a plain
  // object, to show which levels each list reads.
  build({processDef("def", {}, {
      slotDef("first", "one", 0), slotDef("second", "two", 2), slotDef("later", "three", 0), remap, filter,
      paramDef("p", "1"),
      object("core:object", "grp", {}, {
          paramDef("q", "2"), object("test:filter-group-solo", "gsolo", {{"src", "gs"}, {"dst", "gd"}}),
          slotDef("ignored", "x", 5), object("audio:param-remap", "gremap", {{"orig", "c"}, {"new", "d"}}),
          object("core:object", "deep", {}, {paramDef("r", "3")})}),
      object("test:plain", "other", {}, {paramDef("s", "4")})})});
  const CTestProcessDef* def = definition("def");
  ASSERT_TRUE(def);

  // Slots are keyed by index: "later" replaces "first" at index 0, the slot inside the group is
  // not taken, and iteration runs in index order.
  const auto& slots = def->getAllocDefs();
  std::vector<std::string> slotNames;
  for (auto it = slots.begin(); it != slots.end(); ++it)
    slotNames.push_back(std::to_string(it.key()) + ":" + narrow(it.value()->getParamName()));
  EXPECT_EQ(slotNames, (std::vector<std::string>{"0:three", "2:two"}));

  // Only the direct remap is listed; the one inside the group is not.
  ASSERT_EQ(def->getRemapDefs().getItemCount(), 1);
  EXPECT_EQ(narrow(def->getRemapDefs()[0]->getFullName()), "def.remap");

  // Filters come from the definition and from one group level, each paired with its group path
  // relative to the definition, which is empty for a direct filter.
  const auto& filters = def->getFilterDefs();
  ASSERT_EQ(filters.getItemCount(), 2);
  EXPECT_EQ(narrow(filters[0].first->getFullName()), "def.solo");
  EXPECT_EQ(narrow(filters[0].second), "");
  EXPECT_EQ(narrow(filters[1].first->getFullName()), "def.grp.gsolo");
  EXPECT_EQ(narrow(filters[1].second), ".grp");

  // Each parameter is paired with its name relative to the definition, group part included.
  const auto& params = def->getParamDefs();
  ASSERT_EQ(params.getItemCount(), 2);  // neither "deep.r" two groups down nor the plain object's "s"
  EXPECT_EQ(narrow(params[0].first->getFullName()), "def.p");
  EXPECT_EQ(narrow(params[0].second), ".p");
  EXPECT_EQ(narrow(params[1].first->getFullName()), "def.grp.q");
  EXPECT_EQ(narrow(params[1].second), ".grp.q");
}

struct CFlagCase {
  bool stacked;
  bool multiband;
};

TEST_F(CAudioProcessDefTest, OnlyTheTopLevelCreationMakesRemapsParametersAndFilters) {
  // The definition has a remap, a global parameter and a filter, so a copy made as stacked,
  // multiband or both can be checked for each.
  build({processDef("def", {}, {
      object("audio:param-remap", "remap", {{"orig", "old"}, {"new", "^new"}}), paramDef("g", "1", {{"is-global", "true"}}),
      object("test:filter-group-solo", "solo", {{"src", "g"}, {"dst", "out"}})})});
  const CFlagCase cases[] = {{true, false}, {false, true}, {true, true}};
  int n = 0;
  // Each copy gets its own name, so its global parameter can be looked up on its own.
  for (const CFlagCase& c : cases) {
    const std::string name = "plugin.copy" + std::to_string(n++);
    CParamTestProcess* process = makeProcess(definition("def"), name, 0, 0, c.stacked, c.multiband);
    ASSERT_TRUE(process);
    EXPECT_EQ(process->filters.getItemCount(), 0) << name;
    EXPECT_EQ(process->remapNames.getItemCount(), 0) << name;
    EXPECT_EQ(collector->findParam(CString((name + ".g").c_str())), nullptr) << name;
  }
  EXPECT_TRUE(remapEntries().empty());

  // Made with neither flag, the process gets its one filter, a remap from its "old" to the
  // expanded "^new", and the global parameter.
  CParamTestProcess* process = makeProcess(definition("def"), "plugin.top");
  ASSERT_TRUE(process);
  EXPECT_EQ(process->filters.getItemCount(), 1);
  EXPECT_EQ(remapEntries(), (std::vector<std::string>{"plugin.top.old>plugin.new"}));
  CAudioParam* global = collector->findParam("plugin.top.g");
  ASSERT_TRUE(global);
  // The global parameter carries the definition's parameter info object itself, as the pointer
  // comparison shows.
  EXPECT_EQ(global->getInfo(), &definition("def")->findParamDef("g")->getParamInfo());
}

TEST_F(CAudioProcessDefTest, CreateParamsDescribesGlobalParametersOnly) {
  build({processDef("def", {}, {
      object("audio:param-remap", "remap", {{"orig", "moved"}, {"new", "^elsewhere"}}),
      paramDef("storable", "1", {{"is-storable", "true"}}), paramDef("persistent", "2", {{"is-persistent", "true"}}),
      paramDef("global", "3", {{"is-global", "true"}}), paramDef("local", "4"),
      paramDef("moved", "5", {{"is-global", "true"}}),
      object("core:object", "grp", {}, {paramDef("inner", "6", {{"is-storable", "true"}})})})});
  const CTestProcessDef* def = definition("def");
  ASSERT_TRUE(makeProcess(def, "plugin.proc"));
  // Storable, persistent and global parameters are each created under the process name, and
  // current(param, 0) gives one entry for each.
  for (const char* name : {"storable", "persistent", "global"}) {
    CAudioParam* param = collector->findParam(CString("plugin.proc.") + name);
    ASSERT_TRUE(param) << name;
    EXPECT_EQ(param->getInfo(), &def->findParamDef(name)->getParamInfo()) << name;
    EXPECT_EQ(current(param, 0).size(), 1u) << name;
  }
  // A storable parameter inside a group is created too, and its info carries the group-qualified
  // definition name.
  CAudioParam* inner = collector->findParam("plugin.proc.grp.inner");
  ASSERT_TRUE(inner);
  EXPECT_EQ(narrow(inner->getInfo()->name), "def.grp.inner");
  // A plain local parameter is not created, and a global one whose name is remapped is created
  // neither under its own name nor under the remap target.
  EXPECT_EQ(collector->findParam("plugin.proc.local"), nullptr);
  EXPECT_EQ(collector->findParam("plugin.proc.moved"), nullptr);
  EXPECT_EQ(collector->findParam("plugin.elsewhere"), nullptr);
}

TEST_F(CAudioProcessDefTest, RemapsFollowTheProcessAndGoWithIt) {
  // Here the remap is given as content text instead of as orig and new attributes.
  build({processDef("modBypass", {}, {
      object("audio:param-remap", "remap", {}, {object("content", "content", {{"value", "enable = ^bypass-enable;"}})})})});
  CParamTestProcess* process = makeProcess(definition("modBypass"), "plugin.modMain.modBypass");
  ASSERT_TRUE(process);
  EXPECT_EQ(remapEntries(), (std::vector<std::string>{"plugin.modMain.modBypass.enable>plugin.modMain.bypass-enable"}));
  // Looking up the old name through the remap yields the same parameter as looking up the new
  // name.
  EXPECT_EQ(collector->getParamRemapped("plugin.modMain.modBypass.enable"), collector->getParam("plugin.modMain.bypass-enable"));
  // A second process of the same name shares the entry; the entry goes with the last of them.
  CParamTestProcess* twin = makeProcess(definition("modBypass"), "plugin.modMain.modBypass");
  ASSERT_TRUE(twin);
  // Dropping one keeper leaves the entry in place; dropping the other removes it.
  keepers.back().reset();
  EXPECT_EQ(remapEntries().size(), 1u);
  keepers.front().reset();
  EXPECT_TRUE(remapEntries().empty());
}

TEST_F(CAudioProcessDefTest, FilterNamesExpandAgainstTheProcessAndItsGroup) {
  build({processDef("def", {}, {
      object("test:filter-group-solo", "direct", {{"src", "/abs.x"}, {"dst", "y"}}),
      object("core:object", "grp", {}, {object("test:filter-group-solo", "grouped", {{"src", "solo"}, {"dst", "^out"}})})})});
  CParamTestProcess* process = makeProcess(definition("def"), "plugin.proc");
  ASSERT_TRUE(process);
  ASSERT_EQ(process->filters.getItemCount(), 2);
  EXPECT_EQ(filterNames(process, 0), (std::vector<std::string>{"abs.x", "plugin.proc.y"}));
  // Inside the group, "solo" expands under plugin.proc.grp, while "^out" climbs out of the group
  // to plugin.proc.out.
  EXPECT_EQ(filterNames(process, 1), (std::vector<std::string>{"plugin.proc.grp.solo", "plugin.proc.out"}));
  EXPECT_TRUE(process->filters[0]->isAttached() && process->filters[1]->isAttached());
  // Each filter is attached and links back to its entry in the definition, in the definition's
  // order.
  EXPECT_EQ(process->filters[1]->getDefinition(), definition("def")->getFilterDefs()[1].first);
}

TEST_F(CAudioProcessDefTest, FilterErrorDiscardsTheNewProcessAndKeepsTheKeeper) {
  // The "bad" filter needs two sources but is given one, so creating a process from "def" fails.
  build({processDef("def", {}, {
      object("audio:param-remap", "remap", {{"orig", "a"}, {"new", "b"}}),
      object("test:filter-group-solo", "good", {{"src", "s"}, {"dst", "d"}}),
      object("test:filter-two-sources", "bad", {{"src", "s"}, {"dst", "d"}})}),
         processDef("fine", {})});
  // An older process fills the keeper first, to see whether the failure replaces it.
  CParamTestProcess* old = makeProcess(definition("fine"), "plugin.old");
  ASSERT_TRUE(old);
  names.emplace_back("plugin.proc");
  // createProcess is called directly so the error comes back, and keepers.back() is the keeper
  // that holds the old process.
  CErrorCode err = definition("def")->createProcess(keepers.back(), &names.back(), &processEnv, 0, 0, manager, false, false);
  ASSERT_TRUE(err);
  EXPECT_EQ(keepers.back().get(), old);
  const std::string all = lines(err);
  EXPECT_EQ(messageOf(std::move(err)), "Not enough source parameters 1 defined in the param filter (required 2).");
  // The process's source line must come before the definition's, and each is followed by its own
  // name: the process's full name, then the definition's.
  const std::size_t processLine = all.find("Sources/Audio/CAudioProcessBase( ");
  const std::size_t defLine = all.find("Sources/Audio/CAudioProcessDefBase( ");
  ASSERT_NE(processLine, std::string::npos) << all;
  ASSERT_NE(defLine, std::string::npos) << all;
  EXPECT_LT(processLine, defLine);
  EXPECT_NE(all.find(" // plugin.proc\n"), std::string::npos) << all;
  EXPECT_NE(all.find(" // def\n", defLine), std::string::npos) << all;
  // The discarded process took its remap and its good filter with it.
  EXPECT_TRUE(remapEntries().empty());
  // The good filter's source parameter is left with no subscriber.
  EXPECT_EQ(collector->getParam("plugin.proc.s")->getFirstSubscriber(), nullptr);
}

TEST_F(CAudioProcessDefTest, InitErrorLeavesTheProcessInTheKeeper) {
  build({processDef("def", {})});
  // failInit makes init fail after regParam0, as the call list below shows.
  definition("def")->failInit = true;
  CErrorCode err;
  CParamTestProcess* process = makeProcess(definition("def"), "plugin.proc", 0, 0, false, false, &err);
  // Unlike a filter error, an init error still leaves the new process in the keeper.
  ASSERT_TRUE(process);
  EXPECT_EQ(process->calls, (std::vector<std::string>{"regParam0", "init"}));
  const std::string all = lines(err);
  EXPECT_EQ(messageOf(std::move(err)), "Told to fail.");
  EXPECT_NE(all.find("Sources/Audio/CAudioProcessDefBase( "), std::string::npos) << all;
}

struct CKindCase {
  // The definition's name, the flags the caller passes, and the class the created process should
  // have.
  const char* def;
  bool stacked;
  bool multiband;
  const char* kind;
};

TEST_F(CAudioProcessDefTest, CreationChoosesMultibandBeforeStackedUnlessTheCallerIsOfThatKind) {
  // "both" is multiband and stacked, with "^lp" as its multiband-lp naming the sibling definition
  // "lp"; "stacked" is stacked only.
  build({processDef("lp", {}),
         processDef("both", {{"is-multiband", "true"}, {"is-stacked", "true"}, {"multiband-freq-param", "freqs"},
                             {"multiband-count-param", "bands"}, {"multiband-lp", "^lp"}}),
         processDef("stacked", {{"is-stacked", "true"}})});
  // A multiband definition yields a multiband process unless the caller is already multiband.
  // After that, stacking applies unless the caller is already stacked, and otherwise the
  // definition's own class is made. So "both" made as stacked only still becomes multiband.
  const CKindCase cases[] = {{"both", false, false, "multiband"}, {"both", true, false, "multiband"},
                             {"both", true, true, "own"},         {"both", false, true, "stacked"},
                             {"stacked", false, false, "stacked"}, {"stacked", true, false, "own"},
                             {"stacked", true, true, "own"},       {"lp", false, false, "own"}};
  int n = 0;
  for (const CKindCase& c : cases) {
    const std::string name = "plugin.kind" + std::to_string(n++);
    CErrorCode err;
    makeProcess(definition(c.def), name, 0, 0, c.stacked, c.multiband, &err);
    EXPECT_FALSE(err) << name << ": " << lines(err);
    CAudioProcessBase* process = keepers.back().get();
    const std::string kind = dynamic_cast<CAudioProcessMB*>(process)      ? "multiband"
                             : dynamic_cast<CAudioProcessStack*>(process) ? "stacked"
                             : dynamic_cast<CParamTestProcess*>(process)  ? "own"
                                                                          : "none";
    EXPECT_EQ(kind, c.kind) << c.def << " made with stacked " << c.stacked << ", multiband " << c.multiband;
    // Every kind of process keeps the stacked flag the caller gave.
    EXPECT_EQ(process->isStackMember, c.stacked) << name;
  }
}

}  // namespace
}  // namespace qen::test
