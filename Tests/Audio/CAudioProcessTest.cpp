// The container process: the plug-in's main container wired from its automatic chain, its
// node and its link, bypass and link states switching the wiring on the audio thread, the
// processing order, the edge cases of the wiring, and blocks that allocate nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "Audio/CAudioProcess.h"
#include "Audio/CAudioProcessLinkState.h"
#include "ContainerTestSupport.h"

using qen::CAudioParam;
using qen::CAudioProcess;
using qen::CAudioProcessBase;
using qen::CErrorCode;
using qen::CObject;
using qen::CString;
using qen::dspblk;
using qen::test::bypassStateDef;
using qen::test::CAllocationCounter;
using qen::test::Change;
using qen::test::CLeafProcess;
using qen::test::containerDef;
using qen::test::leafDef;
using qen::test::linkDef;
using qen::test::linkStateDef;
using qen::test::MarkupNode;
using qen::test::messageOf;
using qen::test::narrow;
using qen::test::nodeDef;
using qen::test::object;
using qen::test::paramDef;

namespace {

// The shape of the plug-in's main container: two nodes, an inner container with a leaf that
// doubles, the group solo (triples) bypassed by state 35 while "group-solo-bypass" is 1.0, and
// the bypass leaf (passes port 0, adds port 1), fed the dry signal by the one link.
MarkupNode modMain() {
  // Nodes get no process, so the link's source modInputNode shows up in the expectations as the
  // container input '*'. The link names port 1 ('modBypass/1'), so the dry signal reaches the
  // bypass leaf beside the automatic chain, which feeds its port 0.
  return containerDef(
      "modMain", {{"is-auto-links", "true"}},
      {nodeDef("modInputNode"), nodeDef("modMainPre"),
       containerDef("modKadrinModule", {{"is-auto-links", "true"}}, {leafDef("modKadrin", 2)}),
       leafDef("modGroupSolo", 3, {{"bypass-state-id", "35"}}),
       paramDef("group-solo-bypass", "0", {{"is-global", "true"}}),
       bypassStateDef("process-bypass-state", {{"id", "35"}, {"param", "group-solo-bypass"}, {"value", "1.0"}}),
       leafDef("modBypass", 1),
       linkDef("process-link", "modInputNode", "modBypass/1", {{"state-id", "-1"}, {"bypass-state-id", ""}})});
}

// Builds containers from markup definitions through ContainerFixture. Its helpers turn the wiring,
// parameter writes and leaf lifetimes into plain values that expectations can compare.
class CAudioProcessTest : public qen::test::ContainerFixture {
 protected:
  // Builds the definition and makes the container "plugin.c" of it.
  CAudioProcess* make(MarkupNode def) {
    // The name is copied before def is moved into build, because a moved-from string has no value
    // that can be relied on.
    const std::string defName = def.name;
    build({std::move(def)});
    // Clearing here drops the lines written while the definitions were built, so later log checks
    // see only what making and running the container wrote.
    log.clear();
    return makeContainer(defName, "plugin.c");
  }
  // The routes of the container's input port 0 as "child>port" ("output" for the output process).
  std::vector<std::string> routes() const {
    std::vector<std::string> texts;
    // Only the routes of input port 0 are read. A route whose target is the fixture's output
    // process prints as 'output'.
    const auto& list = container->getPort0()->routes;
    // For a container named plugin.c the prefix 'plugin.c.' is 9 characters long, so substr turns
    // 'plugin.c.modBypass' into 'modBypass'.
    const std::string prefix = narrow(*container->name) + ".";
    for (int i = 0; i < list.getItemCount(); ++i)
      texts.push_back((list[i].target == output.get() ? "output" : narrow(*list[i].target->name).substr(prefix.size())) +
                      ">" + std::to_string(list[i].port));
    return texts;
  }
  // Queues value for group 0, element 0 of the parameter and distributes it.
  void setParam(const char* name, double value) {
    // Takes the full name, e.g. 'plugin.c.group-solo-bypass'. A gtest ASSERT inside a void helper
    // returns only from the helper, so the calling test goes on after a missing parameter.
    CAudioParam* param = collector->findParam(CString(name));
    ASSERT_TRUE(param) << name;
    apply(param, Change(0, 0, {value}, false));
    cycle();
  }
  // The made and deleted counts of a leaf process.
  static std::pair<int, int> lifeOf(const std::string& fullName) {
    // Both counts are keyed by full name. A process rebuilt once reads (2, 1), and one kept
    // throughout reads (1, 0).
    return {CLeafProcess::made()[fullName], CLeafProcess::deleted()[fullName]};
  }
  // True when a log line equals text.
  bool logged(const std::string& text) const {
    const std::vector<std::string> all = logLines();
    return std::find(all.begin(), all.end(), text) != all.end();
  }
  // True when a log line contains text.
  bool loggedPart(const std::string& text) const {
    for (const std::string& line : logLines())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
};

}  // namespace

TEST_F(CAudioProcessTest, MainContainerRoutesAndRunsItsChainEndToEnd) {
  ASSERT_TRUE(make(modMain()));
  // There are five entries: the two nodes, the inner container and the two leaves. The parameter,
  // the bypass state and the link add none.
  EXPECT_EQ(container->getProcesses().getItemCount(), 5);
  EXPECT_FALSE(processOf("modKadrinModule")) << "no child process before the first block";

  // Gain 7 comes from the chain scaling by 2 in the inner leaf and by 3 in the group solo, giving
  // 6. The bypass leaf passes that on and adds the dry input once at port 1: 6 + 1.
  expectScaled(3 * 2 + 1, "first block");
  // Wired in name order of the destinations.
  EXPECT_EQ(routes(), (std::vector<std::string>{"modBypass>1", "modKadrinModule>0"}));
  // The run order follows the chain: the inner container, then the group solo, then the bypass
  // leaf, which reads the group solo's output.
  EXPECT_EQ(order(), (std::vector<std::string>{"modKadrinModule", "modGroupSolo", "modBypass"}));
  EXPECT_EQ(linksOf("modKadrinModule"), (std::vector<std::string>{"*/0>0"}));
  EXPECT_EQ(linksOf("modGroupSolo"), (std::vector<std::string>{"modKadrinModule/0>0"}));
  EXPECT_EQ(linksOf("modBypass"), (std::vector<std::string>{"modGroupSolo/0>0", "*/0>1"}));
  // As a target, '*' is the container output. Only the bypass leaf feeds it, hence one child
  // output below.
  EXPECT_EQ(linksOf("*"), (std::vector<std::string>{"modBypass/0>0"}));
  EXPECT_FALSE(processOf("modInputNode") || processOf("modMainPre")) << "nodes get no process";
  EXPECT_TRUE(dynamic_cast<CAudioProcess*>(processOf("modKadrinModule")));
  // The inner container made its own leaf exactly once, under the name nested in both containers.
  EXPECT_EQ(lifeOf("plugin.c.modKadrinModule.modKadrin"), std::make_pair(1, 0));
  EXPECT_EQ(container->getChildOutputCount(), 1);

  // Four more blocks must keep the gain at 7, and none of the five blocks may write a log line.
  for (int block = 0; block < 4; ++block) expectScaled(7, "later block");
  EXPECT_TRUE(logLines().empty());
}

TEST_F(CAudioProcessTest, BypassStateTakesOnlyTheGroupSoloOutAndBack) {
  ASSERT_TRUE(make(modMain()));
  // One block first, so the children have processes whose pointers can be compared after the state
  // changes.
  runBlock();
  CAudioProcessBase* inner = processOf("modKadrinModule");
  CAudioProcessBase* bypass = processOf("modBypass");
  ASSERT_TRUE(processOf("modGroupSolo"));

  // Value 1.0 matches bypass state 35, so only modGroupSolo's process is deleted and the gain
  // drops to 2 + 1 = 3.
  setParam("plugin.c.group-solo-bypass", 1.0);
  expectScaled(2 + 1, "while bypassed");
  EXPECT_FALSE(processOf("modGroupSolo"));
  EXPECT_EQ(lifeOf("plugin.c.modGroupSolo"), std::make_pair(1, 1));
  // Port 0 of the bypass leaf is now fed straight from the inner container, skipping the bypassed
  // child.
  EXPECT_EQ(linksOf("modBypass"), (std::vector<std::string>{"*/0>1", "modKadrinModule/0>0"}));
  EXPECT_EQ(order(), (std::vector<std::string>{"modKadrinModule", "modBypass"}));

  // Back at 0.0, a new group solo process is made, so made rises to 2 while deleted stays 1, and
  // the gain is 7 again.
  setParam("plugin.c.group-solo-bypass", 0.0);
  expectScaled(7, "after the bypass");
  EXPECT_TRUE(processOf("modGroupSolo"));
  EXPECT_EQ(lifeOf("plugin.c.modGroupSolo"), std::make_pair(2, 1));
  EXPECT_EQ(order(), (std::vector<std::string>{"modKadrinModule", "modGroupSolo", "modBypass"}));

  // The other children kept their processes throughout.
  EXPECT_EQ(processOf("modKadrinModule"), inner);
  EXPECT_EQ(processOf("modBypass"), bypass);
  EXPECT_EQ(lifeOf("plugin.c.modBypass"), std::make_pair(1, 0));
  EXPECT_EQ(lifeOf("plugin.c.modKadrinModule.modKadrin"), std::make_pair(1, 0));
}

TEST_F(CAudioProcessTest, SteadyBlocksAndUnchangingStateEventsAllocateNothing) {
  // prewarm returns the blocks listed for index 0 before the container exists. The same index is
  // listed again after teardown to see that every block came back.
  const std::set<dspblk> prewarmed = qen::test::prewarm(*manager, 0, 64);
  ASSERT_TRUE(make(modMain()));
  // Eight warm-up blocks let the first block's set-up happen before anything is counted.
  for (int block = 0; block < 8; ++block) runBlock();
  std::vector<int> configurations;
  // The inputChanges of both leaves are kept, so the state event below can be shown to leave their
  // inputs alone.
  for (const char* child : {"modGroupSolo", "modBypass"})
    configurations.push_back(static_cast<CLeafProcess*>(processOf(child))->inputChanges);
  CAudioProcessBase* solo = processOf("modGroupSolo");

  {
    // The counter covers only this scope: 32 steady blocks may take nothing from the pool or the
    // system heap.
    CAllocationCounter counter;
    for (int block = 0; block < 32; ++block) runBlock();
    EXPECT_EQ(counter.poolRequests(), 0);
    EXPECT_EQ(counter.systemHeapRequests(), 0);
  }

  // The parameter keeps its value: the state is evaluated again and the wiring stays as it is.
  setParam("plugin.c.group-solo-bypass", 0.0);
  // The write leaves events pending on the container. The next block handles them, and that block
  // too must allocate nothing.
  EXPECT_TRUE(container->getEventsPending());
  {
    CAllocationCounter counter;
    expectScaled(7, "after the event");
    EXPECT_EQ(counter.poolRequests(), 0);
    EXPECT_EQ(counter.systemHeapRequests(), 0);
  }
  // The same process pointer and unchanged inputChanges show that re-evaluating the state kept the
  // wiring as it was.
  EXPECT_EQ(processOf("modGroupSolo"), solo);
  EXPECT_EQ(static_cast<CLeafProcess*>(processOf("modGroupSolo"))->inputChanges, configurations[0]);
  EXPECT_EQ(static_cast<CLeafProcess*>(processOf("modBypass"))->inputChanges, configurations[1]);

  // After teardown the listed blocks must equal the prewarmed set, and the made and deleted maps
  // must match, so no leaf process is left.
  tearDownGraph();
  const std::vector<dspblk> listed = qen::test::listedBlocks(*manager, 0);
  EXPECT_EQ(std::set<dspblk>(listed.begin(), listed.end()), prewarmed);
  EXPECT_EQ(CLeafProcess::made(), CLeafProcess::deleted());
}

TEST_F(CAudioProcessTest, ATakenChildNameIsRefused) {
  ASSERT_TRUE(make(containerDef("dupes", {}, {leafDef("a", 1)})));
  // Asks for a second child made from the first child's definition under the same name 'a'.
  CErrorCode err = container->addProcess(container->getProcesses()[0]->def, CString("a"));
  const std::string all = lines(err);
  EXPECT_EQ(messageOf(std::move(err)), "Duplicate audio process name 'a'.");
  // The error text carries CAudioProcess's source location and, after ' // ', the container's
  // name.
  EXPECT_NE(all.find("Sources/Audio/CAudioProcess( "), std::string::npos) << all;
  EXPECT_NE(all.find(" // plugin.c"), std::string::npos) << all;
  // The refused add leaves the child count at 1.
  EXPECT_EQ(container->getProcesses().getItemCount(), 1);
}

TEST_F(CAudioProcessTest, InitNeedsAContainerDefinition) {
  build({leafDef("leaf", 1)});
  // A bare process gets its name and definition by hand rather than through makeContainer.
  CAudioProcess process;
  const CString name("plugin.wrong");
  process.name = &name;
  // The leaf's definition is looked up by name in the shared object tree, and init must refuse it
  // because it is not a container definition.
  process.def = dynamic_cast<const qen::CAudioProcessDefBase*>(CObject::SharedObject->findObject("leaf"));
  ASSERT_TRUE(process.def);
  CErrorCode err = process.init();
  const std::string all = lines(err);
  EXPECT_EQ(messageOf(std::move(err)), "Audio process def of invalid class supplied.");
  EXPECT_NE(all.find(" // plugin.wrong"), std::string::npos) << all;
  // Its owner may still run it: it wires nothing.
  process.update();
  EXPECT_EQ(process.getActiveSet().count, 0);
  EXPECT_EQ(process.getActiveOrder().getItemCount(), 0);
}

TEST_F(CAudioProcessTest, PrototypesGetNoEntry) {
  // The prototype p, with gain 5, is part of the definition but gets no entry, so the gain stays
  // at a's 2 rather than 10.
  ASSERT_TRUE(make(containerDef("protos", {{"is-auto-links", "true"}}, {leafDef("a", 2), leafDef("p", 5, {{"is-prototype", "true"}})})));
  EXPECT_EQ(container->getProcesses().getItemCount(), 1);
  EXPECT_FALSE(entry("p"));
  expectScaled(2, "prototype left out");
}

TEST_F(CAudioProcessTest, AnEmptyAutoLinkedContainerPassesItsInputOn) {
  // With no children, the active set is empty and port 0 routes straight to the output, which
  // gives gain 1.
  ASSERT_TRUE(make(containerDef("empty", {{"is-auto-links", "true"}})));
  expectScaled(1, "empty container");
  EXPECT_EQ(container->getActiveSet().count, 0);
  EXPECT_EQ(routes(), (std::vector<std::string>{"output>0"}));
}

TEST_F(CAudioProcessTest, AChainStartingWithANodeFeedsTheFirstProcessFromTheInput) {
  // The node n comes first in the automatic chain and has no process, so a takes its input from
  // '*'.
  ASSERT_TRUE(make(containerDef("nodeFirst", {{"is-auto-links", "true"}}, {nodeDef("n"), leafDef("a", 2)})));
  expectScaled(2, "node first");
  EXPECT_EQ(linksOf("a"), (std::vector<std::string>{"*/0>0"}));
  EXPECT_EQ(routes(), (std::vector<std::string>{"a>0"}));
}

TEST_F(CAudioProcessTest, ANodeLastInTheChainMakesItsSourcesTheOutputs) {
  // With the node last, a's output is what reaches the container output.
  ASSERT_TRUE(make(containerDef("nodeLast", {{"is-auto-links", "true"}}, {leafDef("a", 2), nodeDef("n")})));
  expectScaled(2, "node last");
  EXPECT_EQ(linksOf("*"), (std::vector<std::string>{"a/0>0"}));
  EXPECT_EQ(container->getChildOutputCount(), 1);
}

TEST_F(CAudioProcessTest, AChildFedOnlyThroughPort1LosesItsInputs) {
  // Links b and c only at port 1. b keeps no input links but stays because it feeds the output. c
  // feeds nothing and gets no process. Only a carries signal, so the gain is 2.
  ASSERT_TRUE(make(containerDef("side", {}, {
      leafDef("a", 2), leafDef("b", 5), leafDef("c", 7),
      linkDef("in-a", "*", "a"), linkDef("a-out", "a", "*"),
      linkDef("in-b", "*", "b/1"), linkDef("b-out", "b", "*"),
      linkDef("in-c", "*", "c/1")})));
  expectScaled(2, "only a carries signal");
  EXPECT_TRUE(linksOf("b").empty());
  ASSERT_TRUE(processOf("b")) << "b still feeds the output";
  EXPECT_EQ(feedsOf(processOf("b"), 1), 0);
  EXPECT_EQ(linksOf("*"), (std::vector<std::string>{"a/0>0", "b/0>0"}));
  EXPECT_FALSE(processOf("c")) << "c feeds nothing";
  EXPECT_FALSE(container->getActiveSet().findNode(entry("c")));
  EXPECT_EQ(routes(), (std::vector<std::string>{"a>0"}));
}

TEST_F(CAudioProcessTest, TheSameLinkAskedForTwiceIsWiredOnce) {
  // The automatic chain and the link 'again' both ask for input to a. The entry keeps one link
  // with refs 2, a is fed once, and the gain stays 2.
  ASSERT_TRUE(make(containerDef("twice", {{"is-auto-links", "true"}}, {leafDef("a", 2), linkDef("again", "*", "a")})));
  expectScaled(2, "one route");
  ASSERT_EQ(entry("a")->links.getItemCount(), 1);
  EXPECT_EQ(entry("a")->links[0].refs, 2);
  EXPECT_EQ(feedsOf(processOf("a"), 0), 1);
  EXPECT_EQ(routes(), (std::vector<std::string>{"a>0"}));
}

TEST_F(CAudioProcessTest, LinkGroupsFollowTheLinkState) {
  // plugin.sel starts at 3, so a's links with state-id 3 and b's links without one are all wired:
  // 2 + 5 = 7.
  defineFloat("plugin.sel", "3");
  settle();
  ASSERT_TRUE(make(containerDef("states", {}, {
      leafDef("a", 2), leafDef("b", 5), linkStateDef("selector", "plugin.sel"),
      linkDef("in-a", "*", "a", {{"state-id", "3"}}), linkDef("a-out", "a", "*", {{"state-id", "3"}}),
      linkDef("in-b", "*", "b"), linkDef("b-out", "b", "*")})));
  ASSERT_EQ(container->getLinkStates().getItemCount(), 1);
  expectScaled(2 + 5, "state 3");
  EXPECT_EQ(container->getLinkStates()[0]->value, 3);
  CAudioProcessBase* b = processOf("b");

  // 3.4 still rounds to 3: no rebuild at all.
  setParam("plugin.sel", 3.4);
  // The pointer is taken after the write, so the check below shows that 3.4 rebuilt nothing.
  CAudioProcessBase* a = processOf("a");
  expectScaled(7, "still state 3");
  EXPECT_EQ(processOf("a"), a);

  // At 4.0, a's links drop out, so a's process is deleted (1 made, 1 deleted) while b keeps its
  // own. Only b is routed, giving gain 5.
  setParam("plugin.sel", 4.0);
  expectScaled(5, "state 4");
  EXPECT_FALSE(processOf("a"));
  EXPECT_EQ(lifeOf("plugin.c.a"), std::make_pair(1, 1));
  EXPECT_EQ(processOf("b"), b);
  EXPECT_EQ(lifeOf("plugin.c.b"), std::make_pair(1, 0));
  EXPECT_EQ(routes(), (std::vector<std::string>{"b>0"}));

  // Returning to 3 makes a new process for a, so made becomes 2.
  setParam("plugin.sel", 3.0);
  expectScaled(7, "state 3 again");
  EXPECT_EQ(lifeOf("plugin.c.a"), std::make_pair(2, 1));
}

TEST_F(CAudioProcessTest, ABypassedLinkIsLeftOut) {
  // mute-side starts at 1, which matches bypass state 4. The side link lists states 9 and 4, and
  // it is left out while 4 is active, so only a's gain of 2 is heard.
  defineFloat("plugin.c.mute-side", "1");
  settle();
  ASSERT_TRUE(make(containerDef("bypassedLink", {{"is-auto-links", "true"}}, {
      leafDef("a", 2), bypassStateDef("mute", {{"id", "4"}, {"param", "mute-side"}, {"value", "1"}}),
      linkDef("side", "*", "a/1", {{"bypass-state-id", "9 4"}})})));
  expectScaled(2, "side link bypassed");
  // At 0 the side link feeds a's port 1, which adds the input once more: 2 + 1 = 3.
  setParam("plugin.c.mute-side", 0.0);
  expectScaled(2 + 1, "side link wired");
  EXPECT_EQ(linksOf("a"), (std::vector<std::string>{"*/0>0", "*/0>1"}));
}

TEST_F(CAudioProcessTest, ACycleThroughOtherPortsIsWiredButNotRun) {
  const std::set<dspblk> prewarmed = qen::test::prewarm(*manager, 0, 64);
  ASSERT_TRUE(make(containerDef("cycle", {{"is-auto-links", "true"}}, {
      leafDef("a", 2), leafDef("b", 3), leafDef("c", 5, {{"is-outoforder", "true"}}), linkDef("back", "b", "a/1"),
      linkDef("side", "*", "c"),
      linkDef("c-b", "c", "b/2")})));
  // a and b feed each other through b's link to a's port 1, so the block logs a sequence error and
  // only c runs. a and b keep their processes in the idle list.
  runBlock();
  EXPECT_TRUE(logged("process seq err // plugin.c"));
  EXPECT_EQ(order(), (std::vector<std::string>{"c"}));
  ASSERT_TRUE(processOf("a") && processOf("b"));
  EXPECT_EQ(feedsOf(processOf("a"), 1), 1);
  EXPECT_EQ(container->getIdleProcesses().getItemCount(), 2);
  for (int block = 0; block < 3; ++block) runBlock();
  // After four blocks a has run none and c all four.
  EXPECT_EQ(static_cast<CLeafProcess*>(processOf("a"))->blocks, 0);
  EXPECT_EQ(static_cast<CLeafProcess*>(processOf("c"))->blocks, 4);

  // What the input and c handed to the cycle went back every block.
  tearDownGraph();
  const std::vector<dspblk> listed = qen::test::listedBlocks(*manager, 0);
  EXPECT_EQ(std::set<dspblk>(listed.begin(), listed.end()), prewarmed);
}

TEST_F(CAudioProcessTest, ACycleThroughPort0ConnectsNothingToTheInput) {
  // a and b feed each other at port 0 and neither is fed from the input. a feeds only b and gets
  // no process. b keeps one for its output link and runs alone, logging nothing.
  ASSERT_TRUE(make(containerDef("loop", {}, {
      leafDef("a", 2), leafDef("b", 3), linkDef("ab", "a", "b"), linkDef("ba", "b", "a"), linkDef("out", "b", "*")})));
  runBlock();
  EXPECT_TRUE(linksOf("a").empty());
  EXPECT_TRUE(linksOf("b").empty());
  EXPECT_FALSE(processOf("a"));
  ASSERT_TRUE(processOf("b")) << "b still feeds the output";
  EXPECT_EQ(order(), (std::vector<std::string>{"b"}));
  EXPECT_TRUE(logLines().empty());
}

TEST_F(CAudioProcessTest, NodesFeedingEachOtherPassOnTheirOtherSources) {
  // n1 and n2 link to each other, but the input still reaches a through n1, so a's link resolves
  // to '*' and the gain is 2.
  ASSERT_TRUE(make(containerDef("nodeLoop", {}, {
      nodeDef("n1"), nodeDef("n2"), leafDef("a", 2), linkDef("in", "*", "n1"), linkDef("n12", "n1", "n2"),
      linkDef("n21", "n2", "n1"), linkDef("to-a", "n1", "a"), linkDef("out", "a", "*")})));
  expectScaled(2, "through the node loop");
  EXPECT_EQ(linksOf("a"), (std::vector<std::string>{"*/0>0"}));
}

TEST_F(CAudioProcessTest, AChildWhoseProcessCannotBeMadeIsLeftOut) {
  // The process of 'bad' cannot be made because of its filter child. It stays in the active set
  // without a process, and the error is logged with CAudioProcessDefBase's location.
  ASSERT_TRUE(make(containerDef("failing", {{"is-auto-links", "true"}}, {
      leafDef("a", 2),
      object("test:leaf", "bad", {{"gain", "5"}}, {object("test:filter-two-sources", "filter", {{"src", "s"}, {"dst", "d"}})}),
      leafDef("c", 3)})));
  runBlock();
  EXPECT_FALSE(processOf("bad"));
  EXPECT_TRUE(container->getActiveSet().findNode(entry("bad")));
  EXPECT_TRUE(loggedPart("Sources/Audio/CAudioProcessDefBase( ")) << testing::PrintToString(logLines());
  // a's output went only to bad, so a has no downlinks and c gets no feed at port 0. Both still
  // run every block.
  EXPECT_EQ(processOf("a")->getDownlinkCount(), 0);
  EXPECT_EQ(feedsOf(processOf("c"), 0), 0);
  EXPECT_EQ(order(), (std::vector<std::string>{"a", "c"}));
  for (int block = 0; block < 3; ++block) runBlock();
  EXPECT_EQ(static_cast<CLeafProcess*>(processOf("c"))->blocks, 4);
}

TEST_F(CAudioProcessTest, ARemovedChildGoesAtTheNextRebuild) {
  ASSERT_TRUE(make(containerDef("removal", {{"is-auto-links", "true"}}, {leafDef("a", 2), leafDef("b", 3)})));
  expectScaled(6, "both");
  // The unknown name 'missing' changes nothing. After update, a's entry and process are gone and b
  // alone gives gain 3.
  container->removeProcess(CString("a"));
  container->removeProcess(CString("missing"));
  container->update();
  EXPECT_FALSE(entry("a"));
  EXPECT_EQ(container->getProcesses().getItemCount(), 1);
  EXPECT_EQ(lifeOf("plugin.c.a"), std::make_pair(1, 1));
  expectScaled(3, "b alone");
  EXPECT_EQ(routes(), (std::vector<std::string>{"b>0"}));
}

TEST_F(CAudioProcessTest, ClearReachesTheChildrenAndDisconnectUndoesTheWiring) {
  ASSERT_TRUE(make(modMain()));
  runBlock();
  // After clear and disconnect, neither the container nor the bypass leaf has downlinks, and port
  // 0 has no routes.
  container->clear();
  container->disconnect();
  EXPECT_EQ(container->getDownlinkCount(), 0);
  EXPECT_EQ(processOf("modBypass")->getDownlinkCount(), 0);
  EXPECT_EQ(routes(), (std::vector<std::string>{}));
}

TEST_F(CAudioProcessTest, LinksNamingAMissingOrBypassedChildAreSkippedSilently) {
  defineFloat("plugin.c.off", "1");
  settle();
  // Links to and from 'ghost', which is no child, are skipped, as are b's links while state 6
  // bypasses b. None of this is logged, and only a reaches the output.
  ASSERT_TRUE(make(containerDef("skips", {}, {
      leafDef("a", 2), leafDef("b", 5, {{"bypass-state-id", "6"}}),
      bypassStateDef("off", {{"id", "6"}, {"param", "off"}, {"value", "1"}}),
      linkDef("in-a", "*", "a"), linkDef("a-out", "a", "*"), linkDef("in-ghost", "*", "ghost"),
      linkDef("ghost-out", "ghost/2", "*"), linkDef("in-b", "*", "b"), linkDef("b-out", "b", "*")})));
  expectScaled(2, "b bypassed");
  EXPECT_FALSE(processOf("b"));
  EXPECT_EQ(linksOf("*"), (std::vector<std::string>{"a/0>0"}));
  EXPECT_TRUE(logLines().empty());
  // With off at 0, b's process is made and its links come back: 2 + 5 = 7.
  setParam("plugin.c.off", 0.0);
  expectScaled(2 + 5, "b back");
  EXPECT_EQ(linksOf("*"), (std::vector<std::string>{"a/0>0", "b/0>0"}));
}
