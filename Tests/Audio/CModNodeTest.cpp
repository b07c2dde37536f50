// The fan-out node made on its own (inside a container a node gets no process) and the output
// process: references handed to every consumer, the output layout, and the latency the output
// process reports to the audio environment.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Audio/Processes/CModNode.h"
#include "Audio/Processes/CModOutput.h"
#include "Core/CApplication.h"
#include "SignalModuleTestSupport.h"

namespace qen::test {
namespace {

// Each channel gets its own offset and each sample its own step, so a misrouted or stale block
// shows up; channel 1 at sample 10 gives 0.5 + 0.01 = 0.51.
double music(int id, int t) { return 0.5 * id + 0.001 * t; }

// Processes are made straight from their definitions, with no graph or container, so the node gets
// a process of its own.
class CModNodeTest : public SignalModuleFixture {
 protected:
  /// A process named "plugin.<name>" of the definition of that tag.
  template <class P>
  P* made(const char* tag, const char* name) {
    const CAudioProcessDefBase* def = define(tag, name, {});
    // The name and the owning pointer are kept in fixture members so both outlive this call;
    // createProcess is handed the address of the stored name.
    names.push_back(CString("plugin.") + name);
    keepers.emplace_back();
    // On failure the error code's text lines are printed with the expectation.
    CErrorCode err = def->createProcess(keepers.back(), &names.back(), &processEnv, 0, 0, manager, false, false);
    EXPECT_FALSE(err) << lines(err);
    // The cast gives null when the definition made another class, which each test's ASSERT_TRUE
    // catches.
    return dynamic_cast<P*>(keepers.back().get());
  }
};

TEST_F(CModNodeTest, ANodeHandsEveryBlockToEachConsumerByReference) {
  CModNode* node = made<CModNode>("audio:modNode", "node");
  ASSERT_TRUE(node);
  std::vector<std::unique_ptr<CTestProcess>> consumers;
  for (int i = 0; i < 3; ++i) {
    consumers.push_back(std::make_unique<CTestProcess>(manager));
    node->attachDownlink(consumers.back().get(), 0, 0);
  }
  CTestFeed feed(*node, 0, manager);
  // Channel 1 is in group 2 with latency 5; the consumers later see exactly these in their second
  // slot.
  feed.configure(48000.0, {channel(0, 0, 5), channel(1, 2, 5)});
  for (int block = 0; block < 3; ++block) {
    // The last argument keeps one reference for the test, so after the node runs each block holds
    // 1 + 3: the test's and one for each consumer.
    feed.write(64, music, 1);  // one reference of the test's own
    node->process();
    for (dspblk written : feed.written) EXPECT_EQ(CDSPBlockManager::getRefCount(written), 1 + 3);
    for (auto& consumer : consumers) {
      CAudioProcessBase::CInputPort* port = consumer->getPort0();
      // Each consumer takes the same block the feed wrote, not a copy, and closing its input drops
      // that consumer's reference.
      consumer->acquireInputData();
      ASSERT_EQ(port->slotCount, 2);
      EXPECT_EQ(consumer->getBlockLength(), 64);
      for (int j = 0; j < 2; ++j) EXPECT_EQ(port->blockPtrs[j]->data, feed.written[std::size_t(j)]);
      consumer->closeInputData();
    }
    for (dspblk written : feed.written) {
      // With all three consumers closed, only the test's own reference is left, which the test
      // releases before the next block.
      EXPECT_EQ(CDSPBlockManager::getRefCount(written), 1);
      CDSPBlockManager::release(written);
    }
  }
  // The consumers see the node's input layout at its rate.
  for (auto& consumer : consumers) {
    CAudioProcessBase::CInputPort* port = consumer->getPort0();
    EXPECT_EQ(consumer->getInputSampleRate(), 48000.0);
    EXPECT_EQ(port->slots[1].channelId, 1);
    EXPECT_EQ(port->slots[1].group, 2);
    EXPECT_EQ(port->slots[1].latency, 5);
  }
  // Three blocks passed, but the layout reached the consumer as one input change.
  EXPECT_EQ(consumers[0]->inputChanges, 1);
  // Called while the consumers still exist, since they are destroyed when the test body ends.
  node->disconnect();
}

// With no consumer attached the node drops its own reference, leaving only the test's.
TEST_F(CModNodeTest, ANodeWithoutConsumersReleasesItsBlocks) {
  CModNode* node = made<CModNode>("audio:modNode", "alone");
  ASSERT_TRUE(node);
  CTestFeed feed(*node, 0, manager);
  feed.configure(44100.0, {channel(0)});
  for (int block = 0; block < 2; ++block) {
    feed.write(32, music, 1);
    node->process();
    EXPECT_EQ(CDSPBlockManager::getRefCount(feed.written[0]), 1);
    CDSPBlockManager::release(feed.written[0]);
  }
}

TEST_F(CModNodeTest, TheOutputStoresTheLatencyOnlyAfterAReconfiguration) {
  CModOutput* output = made<CModOutput>("audio:modOutput", "modOutput");
  ASSERT_TRUE(output);
  EXPECT_FALSE(output->isDoubleSamples);
  EXPECT_FALSE(output->isInterleaved);
  EXPECT_EQ(output->channelCount, 0);
  CTestFeed feed(*output, 0, manager);
  auto block = [&] {
    feed.write(16, music);
    // The output does nothing in process; the port keeps the block, which acquireInputData then
    // shows by reference.
    output->process();  // nothing: the blocks wait in the port for the host integration
    output->acquireInputData();
    EXPECT_EQ(output->getPort0()->blockPtrs[0]->data, feed.written[0]);
    output->closeInputData();
  };
  // With latencies 7 and 3 on its two channels the output stores 7 in the environment.
  feed.configure(44100.0, {channel(0, 0, 7), channel(1, 0, 3)});
  block();
  EXPECT_EQ(env->latency.load(), 7);
  // Overwritten here, the value survives the next block because no reconfiguration comes between
  // them.
  env->latency = 99;
  block();
  EXPECT_EQ(env->latency.load(), 99);
  // A new layout stores its latency again, replacing the 99.
  feed.configure(44100.0, {channel(0, 0, 12), channel(1, 0, 12)});
  block();
  EXPECT_EQ(env->latency.load(), 12);
}

TEST_F(CModNodeTest, TheCreatorsTableMakesTheSignalModuleDefinitions) {
  const struct {
    const char* tag;
    bool (*isRightClass)(CObject*);
  } rows[] = {
      {"audio:modKadrin", [](CObject* o) { return dynamic_cast<CModKadrinDef*>(o) != nullptr; }},
      {"audio:modBypass", [](CObject* o) { return dynamic_cast<CModBypassDef*>(o) != nullptr; }},
      {"audio:modNode", [](CObject* o) { return dynamic_cast<CModNodeDef*>(o) != nullptr; }},
      {"audio:modOutput", [](CObject* o) { return dynamic_cast<CModOutputDef*>(o) != nullptr; }},
      {"audio:param-filter-bypass-group-solo",
       [](CObject* o) { return dynamic_cast<CAudioParamFilterBypassGroupSoloDef*>(o) != nullptr; }},
  };
  for (const auto& row : rows) {
    const CApplication::CCreatorRow* found = nullptr;
    // The table ends at the row whose create is null; a later row of the same tag would win over
    // an earlier one.
    for (const CApplication::CCreatorRow* r = CApplication::Creators; r->create; ++r)
      if (std::string(r->tag) == row.tag) found = r;
    ASSERT_TRUE(found) << row.tag;
    // The made object is owned here and deleted at the end of each pass.
    std::unique_ptr<CObject> made(found->create());
    EXPECT_TRUE(row.isRightClass(made.get())) << row.tag;
  }
  // Each definition makes its own process class.
  std::unique_ptr<CAudioProcessBase> processes[] = {
      std::unique_ptr<CAudioProcessBase>(CModNodeDef().createProcessObject()),
      std::unique_ptr<CAudioProcessBase>(CModOutputDef().createProcessObject())};
  EXPECT_TRUE(dynamic_cast<CModNode*>(processes[0].get()));
  EXPECT_TRUE(dynamic_cast<CModOutput*>(processes[1].get()));
}

}  // namespace
}  // namespace qen::test
