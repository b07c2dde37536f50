// The visualisation collector: set-up, viewer counts and enable parameters, queued records and
// polls, export slots across instances.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "VizTestSupport.h"

namespace qen::test {
namespace {

/// Counts the updates a notifier sends without data.
class CUpdateCounter : public CUpdateListener {
 public:
  // The counter registers with the notifier when built and deregisters in its destructor, so one
  // on the stack stops counting when it leaves scope.
  explicit CUpdateCounter(CUpdateNotifier* notifier) { setUpdateNotifier(notifier, nullptr); }
  ~CUpdateCounter() override { setUpdateNotifier(nullptr, nullptr); }
  // Only the number of calls is kept; the data pointer is ignored.
  void onUpdate(const CUpdateData*) override { ++count; }
  int count = 0;
};

// The range is half-open: range(6, 1030) holds 6 to 1029, which is 1024 values.
std::vector<int> range(int from, int to) {
  std::vector<int> result;
  for (int i = from; i < to; ++i) result.push_back(i);
  return result;
}

}  // namespace

class CAudioVizCollectorTest : public VizFixture {};

/// The first instance publishes through export slots, the instance b ("B") reads them.
class CAudioVizExportTest : public VizFixture {
 protected:
  // b is made in the initialiser and owned by the others list. The reference stays valid because
  // the list holds unique_ptrs, whose objects do not move.
  CAudioVizExportTest() : b(*others.emplace_back(std::make_unique<VizInstance>())) {}
  void SetUp() override {
    VizFixture::SetUp();
    setUpInstance(b);
    // Both collectors get the export slot parameter, and the second gets the instance name 'B',
    // which is why slot names here read like '5: B (Main)'.
    ASSERT_FALSE(isError(addVizCollector(first, ExportSlotParam)));
    ASSERT_FALSE(isError(addVizCollector(b, ExportSlotParam, "", "B")));
  }

  VizInstance& b;
};

TEST_F(CAudioVizCollectorTest, InitReportsWhatItCannotFind) {
  struct Case {
    const char* what;
    const char* env;
    const char* params;
    const char* message;
  };
  const Case cases[] = {
      {"no environment named", "", "^param-collector", "Object name attribute 'env' cannot be empty."},
      {"an environment that is not there", "^nothing", "^param-collector",
       "Name attribute 'env' refers to a non-existent object '^nothing'"},
      {"an environment of another class", "^param-collector", "^param-collector",
       "Name attribute 'env' refers to object '^param-collector'"},
      {"a parameter collector of another class", "^audio-env", "^audio-env",
       "Name attribute 'param-collector' refers to object '^audio-env'"},
  };
  // Each case creates a collector with the two attributes. It checks the message and
  // CAudioVizCollector's source location in the error text.
  for (const Case& c : cases) {
    CEventParams attrs;
    attrs[CString("env")] = c.env;
    attrs[CString("param-collector")] = c.params;
    CAudioVizCollector* viz = nullptr;
    CErrorCode err = root->createChild(viz, "audio:viz-collector", "viz", false, &attrs);
    const std::string text = linesOf(std::move(err));
    EXPECT_NE(text.find(c.message), std::string::npos) << c.what << ": " << text;
    EXPECT_NE(text.find("Sources/Audio/CAudioVizCollector("), std::string::npos) << c.what;
    // Any child made under the name 'viz' is released, so the next case can use the name again.
    if (CObject* made = root->findObject("viz")) made->release();
  }
}

TEST_F(CAudioVizCollectorTest, InitNeedsTheSharedEnableDescription) {
  // With the shared enable description released, init cannot find 'audio.param-enable-viz'.
  enableDef->release();
  const std::string text = linesOf(addVizCollector(first));
  EXPECT_NE(text.find("Unable to find object 'audio.param-enable-viz'"), std::string::npos) << text;

  // 'audio' is then replaced by a plain object with a plain child of that name, so the object is
  // found but has the wrong class.
  CObject::SharedObject->findObject("audio")->release();
  CObject* audio = create("test:plain", "audio", {});
  CObject* plain = nullptr;
  ASSERT_FALSE(isError(audio->createChild(plain, "test:plain", "param-enable-viz", false)));
  // A collector left from the first attempt is released before trying again.
  if (CObject* made = root->findObject("viz-collector")) made->release();
  const std::string cast = linesOf(addVizCollector(first));
  EXPECT_NE(cast.find("Incompatible type of object 'audio.param-enable-viz'"), std::string::npos) << cast;
}

TEST_F(CAudioVizCollectorTest, WithoutAnExportSlotParameterPollsCarryTheBlockEndTimeAndTheEndMark) {
  // Added without an export slot parameter, the collector has no slot manager and the global one
  // stays unset.
  ASSERT_FALSE(isError(addVizCollector(first)));
  EXPECT_EQ(first.viz->getSlotManager(), nullptr);
  EXPECT_EQ(CAudioVizCollector::GlobalVizSlotManager.get(), nullptr);
  first.process(0.5);
  CVectorOutput out;
  ASSERT_FALSE(isError(first.viz->requestVizData(out, 60.0)));
  // With nothing submitted, the poll holds only the time 0.5 as a 64-bit float followed by a
  // 32-bit zero.
  EXPECT_EQ(out.bytes, ByteBuilder().f64(0.5).i32(0).bytes);
  {
    CSyncKeeperSpin lock(&env->lock);
    // The rate given to requestVizData ends up in the environment, which is read under its spin
    // lock.
    EXPECT_EQ(env->vizRateRequested, 60.0);
  }
  CVectorOutput names;
  ASSERT_FALSE(isError(first.viz->requestExportSlotNames(names)));
  // Without slots, the names answer is just a zero count.
  EXPECT_EQ(names.bytes, ByteBuilder().i32(0).bytes);
}

TEST_F(CAudioVizCollectorTest, ARecordWithoutViewersIsDeletedAtOnce) {
  ASSERT_FALSE(isError(addVizCollector(first)));
  // getViz returns the same object for the same name.
  CAudioViz* viz = first.viz->getViz("meter");
  EXPECT_EQ(first.viz->getViz("meter"), viz);
  EXPECT_EQ(*viz->name, "meter");
  EXPECT_EQ(viz->collector, first.viz);
  // No one watches 'meter', so the record is deleted at submit and the poll is empty.
  first.viz->submitVizData(viz, new CCountedRecord(1));
  EXPECT_EQ(CCountedRecord::alive, 0);
  EXPECT_TRUE(first.poll().records.empty());
}

TEST_F(CAudioVizCollectorTest, APollGivesTheLast1024RecordsOldestFirst) {
  ASSERT_FALSE(isError(addVizCollector(first)));
  CAudioViz* viz = first.viz->getViz("meter");
  // One viewer and a processing call come first, so that submitted records are kept.
  first.viz->attachViz(viz);
  first.process();
  // Of 1030 records only the last 1024 stay: indexes 6 to 1029, oldest first, in one block named
  // 'meter'. Own records carry slot -1, and the poll deletes them all.
  for (int i = 0; i < 1030; ++i) first.viz->submitVizData(viz, new CCountedRecord(i));
  EXPECT_EQ(CCountedRecord::alive, 1024);
  const Poll poll = first.poll();
  EXPECT_EQ(poll.indexes(), range(6, 1030));
  ASSERT_EQ(poll.blocks.size(), 1u);
  EXPECT_EQ(poll.blocks[0], std::make_pair(std::string("meter"), 1024));
  EXPECT_EQ(poll.records[0].slot, -1);
  EXPECT_EQ(CCountedRecord::alive, 0);
  EXPECT_TRUE(first.poll().records.empty());
}

TEST_F(CAudioVizCollectorTest, RecordsAreFramedWithTheirExactPayloadLength) {
  ASSERT_FALSE(isError(addVizCollector(first)));
  CAudioViz* viz = first.viz->getViz("spectrum");
  first.viz->attachViz(viz);
  first.process(0.25);
  auto* spectrum = new CAudioVizDataSpectrum;
  ASSERT_TRUE(spectrum->setValueCount(7));
  for (int i = 0; i < 7; ++i) spectrum->values[i] = i;
  spectrum->group = 1;
  first.viz->submitVizData(viz, spectrum);
  CVectorOutput out;
  ASSERT_FALSE(isError(first.viz->requestVizData(out, 30.0)));
  // The header is the time 0.25, one block, the name, then 3 and the payload length 108. The whole
  // output is that header, 108 payload bytes and 4 more.
  const Bytes head = ByteBuilder().f64(0.25).i32(1).str("spectrum").i32(3).i32(108).bytes;
  ASSERT_EQ(out.bytes.size(), head.size() + 108 + 4);
  EXPECT_EQ(Bytes(out.bytes.begin(), out.bytes.begin() + long(head.size())), head);
}

TEST_F(CAudioVizCollectorTest, ViewersSwitchTheEnableParameterAtTheNextProcessingCall) {
  ASSERT_FALSE(isError(addVizCollector(first)));
  CAudioViz* viz = first.viz->getViz("meter");
  first.viz->attachViz(viz);
  // attachViz alone makes no parameter. 'meter-enable' appears at the next process(), using the
  // shared description's info and holding 1.
  EXPECT_EQ(collector->findParam("meter-enable"), nullptr) << "nothing before the processing call";
  first.process();
  CAudioParam* enable = collector->findParam("meter-enable");
  ASSERT_NE(enable, nullptr);
  EXPECT_EQ(enable->getInfo(), &enableDef->getParamInfo());
  EXPECT_EQ(first.value("meter-enable"), 1.0);
  EXPECT_EQ(viz->viewerCount, 1);

  // From here on, only the change the count reaching 0 causes is recorded. A second attach and the
  // first detach write nothing. The last detach writes 0.0 once, with the collector as source and
  // the truncating flag set.
  CRecordingListener changes(collector, enable);
  first.viz->attachViz(viz);
  first.process();
  EXPECT_EQ(viz->viewerCount, 2);
  EXPECT_TRUE(changes.seen.empty()) << "a second viewer changes nothing";
  first.viz->detachViz(viz);
  first.process();
  EXPECT_TRUE(changes.seen.empty());
  first.viz->detachViz(viz);
  first.process();
  EXPECT_EQ(first.value("meter-enable"), 0.0);
  ASSERT_EQ(changes.seen.size(), 1u);
  EXPECT_EQ(changes.seen[0].source, static_cast<CObject*>(first.viz));
  EXPECT_TRUE(changes.seen[0].truncating);
}

TEST_F(CAudioVizCollectorTest, AttachAndDetachBeforeAProcessingCallChangeNothing) {
  ASSERT_FALSE(isError(addVizCollector(first)));
  CAudioViz* viz = first.viz->getViz("meter");
  first.viz->attachViz(viz);
  first.viz->detachViz(viz);
  // The list is taken under the environment's spin lock. The attach and detach show as one item
  // for viz with a net count of 0, and applying it changes nothing.
  CPtrKeeper<CAudioVizCollector::CAttachmentList*> keeper;
  bool changed = true;
  {
    CSyncKeeperSpin lock(&env->lock);
    first.viz->acquireLatestAttachments(keeper, changed);
  }
  EXPECT_FALSE(changed) << "no slot manager, nothing to report";
  ASSERT_NE(keeper.get(), nullptr);
  ASSERT_EQ(keeper->getItemCount(), 1);
  EXPECT_EQ((*keeper)[0].first, viz);
  EXPECT_EQ((*keeper)[0].second, 0);
  first.viz->updateAttachments(keeper, changed);
  EXPECT_EQ(viz->viewerCount, 0);
  EXPECT_EQ(collector->findParam("meter-enable"), nullptr);
}

TEST_F(CAudioVizCollectorTest, ADetachWithoutAnAttachKeepsTheCountAtZero) {
  ASSERT_FALSE(isError(addVizCollector(first)));
  CAudioViz* viz = first.viz->getViz("meter");
  // A detach with no earlier attach keeps the count at 0, and a later attach still switches the
  // enable parameter on.
  first.viz->detachViz(viz);
  first.process();
  EXPECT_EQ(viz->viewerCount, 0);
  EXPECT_EQ(collector->findParam("meter-enable"), nullptr);
  first.viz->attachViz(viz);
  first.process();
  EXPECT_EQ(first.value("meter-enable"), 1.0);
}

TEST_F(CAudioVizCollectorTest, ClearDropsRecordsAndKeepsCounts) {
  ASSERT_FALSE(isError(addVizCollector(first)));
  CAudioViz* viz = first.viz->getViz("meter");
  first.viz->attachViz(viz);
  first.process();
  first.viz->submitVizData(viz, new CCountedRecord(1));
  // clear deletes the queued record, but the viewer count and enable value stay, so a later record
  // is still kept and polled.
  first.viz->clear();
  EXPECT_EQ(CCountedRecord::alive, 0);
  EXPECT_EQ(viz->viewerCount, 1);
  EXPECT_EQ(first.value("meter-enable"), 1.0);
  first.viz->submitVizData(viz, new CCountedRecord(2));
  EXPECT_EQ(first.poll().indexes(), std::vector<int>{2});
}

TEST_F(CAudioVizCollectorTest, RecordsOfNoChannelGroupAreDeleted) {
  ASSERT_FALSE(isError(addVizCollector(first)));
  CAudioViz* viz = first.viz->getViz("meter");
  first.viz->attachViz(viz);
  first.process();
  // The records of groups -1, 8 and 1000 are deleted at submit; only the record of group 7 is
  // kept.
  for (int group : {-1, 8, 1000}) first.viz->submitVizData(viz, new CCountedRecord(group, group));
  first.viz->submitVizData(viz, new CCountedRecord(7, 7));
  EXPECT_EQ(CCountedRecord::alive, 1);
  EXPECT_EQ(first.poll().indexes(), std::vector<int>{7});
}

TEST_F(CAudioVizCollectorTest, AWriteErrorIsReturnedAndTheTakenRecordsAreFreed) {
  ASSERT_FALSE(isError(addVizCollector(first)));
  CAudioViz* viz = first.viz->getViz("meter");
  first.viz->attachViz(viz);
  first.process();
  // The failing output fails at write 0, then 1, and so on up to 5. Each time, the error carries
  // CAudioVizCollector's location and both records taken for the poll are deleted.
  for (int failAt = 0; failAt < 6; ++failAt) {
    for (int i = 0; i < 2; ++i) first.viz->submitVizData(viz, new CCountedRecord(i));
    CRecordingOutput failing;
    failing.failAt = failAt;
    const std::string text = linesOf(first.viz->requestVizData(failing, 30.0));
    EXPECT_NE(text.find("Sources/Audio/CAudioVizCollector("), std::string::npos) << text;
    EXPECT_EQ(CCountedRecord::alive, 0) << "write " << failAt;
  }
}

// ---- export slots ----

TEST_F(CAudioVizCollectorTest, AnExportSlotParameterJoinsTheSlotManagerAndNamesTheSlot) {
  // Added with slot and colour parameters, the collector joins the global slot manager as instance
  // 1.
  ASSERT_FALSE(isError(addVizCollector(first, ExportSlotParam, ExportColorParam)));
  CAudioVizSlotManager* manager = first.viz->getSlotManager();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager, CAudioVizCollector::GlobalVizSlotManager.get());
  EXPECT_EQ(first.viz->getInstanceId(), 1);
  // Counts the name-change updates the collector sends.
  CUpdateCounter renamed(first.viz);

  setGroupValue(first, ExportColorParam, 0, 3.0);
  // Value 3 selects slot 2, one below it, and names it with the colour written just before. The
  // name is set at once, but the slot is taken only at the next process().
  setGroupValue(first, ExportSlotParam, 0, 3.0);
  EXPECT_EQ(manager->getSlotName(2), "3: Kick (Main)|color=3");
  EXPECT_EQ(manager->getSlotNameOwner(2), 1);
  EXPECT_EQ(renamed.count, 1);
  EXPECT_EQ(first.viz->getGroupSlotNumber(0), -1) << "slots are taken on the audio thread";
  first.process();
  EXPECT_EQ(first.viz->getGroupSlotNumber(0), 2);
  EXPECT_EQ(first.viz->getGroupSlot(0), manager->getSlot(2));
  EXPECT_EQ(manager->getSlot(2)->getOwnerId(), 1);

  // The names follow the instance name, the group names and the colour.
  setText(first, InstanceNameParam, 0, "Snare");
  setText(first, GroupNamesParam, 0, "Top");
  // 5.4 appears as color=5.
  setGroupValue(first, ExportColorParam, 0, 5.4);
  EXPECT_EQ(manager->getSlotName(2), "3: Snare (Top)|color=5");
  // Group 1 with value 10 names slot 9 and, lacking a group name, shows 'Side'.
  setGroupValue(first, ExportSlotParam, 1, 10.0);
  EXPECT_EQ(manager->getSlotName(9), "10: Snare (Side)|color=0");
  CVectorOutput names;
  ASSERT_FALSE(isError(first.viz->requestExportSlotNames(names)));
  // The names answer is a count of 2, then each slot number followed by its name.
  EXPECT_EQ(names.bytes,
            ByteBuilder().i32(2).i32(2).str("3: Snare (Top)|color=5").i32(9).str("10: Snare (Side)|color=0").bytes);

  // Value 0 drops group 0's slot, leaving no owner and an empty name, while group 1 keeps slot 9.
  setGroupValue(first, ExportSlotParam, 0, 0.0);
  first.process();
  EXPECT_EQ(first.viz->getGroupSlot(0), nullptr);
  EXPECT_EQ(manager->getSlot(2)->getOwnerId(), -1);
  EXPECT_EQ(manager->getSlotName(2), "");
  EXPECT_EQ(first.viz->getGroupSlotNumber(1), 9);
}

TEST_F(CAudioVizCollectorTest, ExportSlotValuesOutsideTheTableSelectNoSlot) {
  ASSERT_FALSE(isError(addVizCollector(first, ExportSlotParam)));
  CAudioVizSlotManager* manager = first.viz->getSlotManager();
  // 48 and 48.4 round to 48 and select slot 47, and 0.6 rounds to 1 and selects slot 0. The other
  // values select none. Only two names result, as groups 0 and 1 share slot 47.
  const double values[] = {48.0, 48.4, 48.6, 49.0, 100.0, -1.0, -0.4, 0.6};
  const int slots[] = {47, 47, -1, -1, -1, -1, -1, 0};
  for (int i = 0; i < 8; ++i) setGroupValue(first, ExportSlotParam, i, values[i]);
  first.process();
  int named = 0;
  for (int slot = 0; slot < CAudioVizSlotManager::SlotCount; ++slot)
    if (!manager->getSlotName(slot).isEmpty()) ++named;
  EXPECT_EQ(named, 2);
  for (int g = 0; g < 8; ++g) EXPECT_EQ(first.viz->getGroupSlotNumber(g), slots[g]) << "value " << values[g];
  EXPECT_EQ(manager->getSlotName(47), "48: Kick (Side)|color=0") << "group 1 names the slot group 0 chose too";
}

TEST_F(CAudioVizExportTest, TwoCollectorsPublishAndReadThroughOneSlot) {
  // A publishes group 0 into slot 2; B and C read it.
  VizInstance& c = addInstance();
  // C is the third instance, with id 3.
  ASSERT_FALSE(isError(addVizCollector(c, ExportSlotParam, "", "C")));
  EXPECT_EQ(b.viz->getInstanceId(), 2);
  EXPECT_EQ(c.viz->getInstanceId(), 3);
  setGroupValue(first, ExportSlotParam, 0, 3.0);
  // B's and C's subscriptions reach slot 2 only at their next poll. The publisher counts them at
  // its next process(): two viewers, both export, both on group 0.
  b.viz->attachExportViz(2, "meter");
  c.viz->attachExportViz(2, "meter");
  EXPECT_EQ(b.poll().records.size(), 0u) << "subscriptions are taken over at the poll";
  EXPECT_EQ(c.poll().records.size(), 0u);
  first.process();
  CAudioViz* viz = first.viz->getViz("meter");
  EXPECT_EQ(viz->viewerCount, 2);
  EXPECT_EQ(viz->exportViewerCount, 2);
  EXPECT_EQ(viz->groupViewerCounts[0], 2);
  EXPECT_EQ(first.value("meter-enable"), 1.0);

  first.process();  // time position 0.02
  // With only export viewers, the records go to the slot without a copy: both stay alive and the
  // publisher's own poll is empty.
  first.viz->submitVizData(viz, new CCountedRecord(1));
  first.viz->submitVizData(viz, new CCountedRecord(2));
  EXPECT_EQ(CCountedRecord::alive, 2) << "published, not copied: the own interface does not watch";
  EXPECT_TRUE(first.poll().records.empty());

  // B reads the records newest first with slot 2 and time stamp 0, each as its own block, and only
  // once. After C has also read them, they are deleted.
  const Poll fromB = b.poll();
  EXPECT_EQ(fromB.indexes(), (std::vector<int>{2, 1})) << "newest first";
  ASSERT_EQ(fromB.records.size(), 2u);
  EXPECT_EQ(fromB.records[0].slot, 2);
  EXPECT_EQ(fromB.records[0].timeStamp, 0.0);
  EXPECT_EQ(fromB.blocks.size(), 2u) << "each export record is a block of one";
  EXPECT_TRUE(b.poll().records.empty()) << "read once per reader";
  EXPECT_EQ(c.poll().indexes(), (std::vector<int>{2, 1}));
  EXPECT_EQ(CCountedRecord::alive, 0) << "the last expected reader deletes";

  // A's own interface watches too: the slot gets a copy, A's poll the original.
  first.viz->attachViz(viz);
  first.process();
  EXPECT_EQ(viz->viewerCount, 3);
  first.viz->submitVizData(viz, new CCountedRecord(3));
  EXPECT_EQ(first.poll().indexes(), std::vector<int>{3});
  EXPECT_EQ(b.poll().indexes(), std::vector<int>{3});
  EXPECT_EQ(c.poll().indexes(), std::vector<int>{3});
  EXPECT_EQ(CCountedRecord::alive, 0);
}

TEST_F(CAudioVizExportTest, UnreadExportRecordsExpireWithThePublishersTime) {
  setGroupValue(first, ExportSlotParam, 0, 1.0);
  b.viz->attachExportViz(0, "meter");
  first.process();
  CAudioViz* viz = first.viz->getViz("meter");
  first.viz->submitVizData(viz, new CCountedRecord(1));  // at time 0.01
  // The record survives the call with 0.75 but not the following one with 0.01, and B never sees
  // it.
  first.process(0.75);
  EXPECT_EQ(CCountedRecord::alive, 1) << "0.01 is not older than 0.76 - 0.75";
  first.process(0.01);
  EXPECT_EQ(CCountedRecord::alive, 0);
  EXPECT_TRUE(b.poll().records.empty());
}

TEST_F(CAudioVizExportTest, TheLastExportListenerGoingDropsTheNamesRecords) {
  setGroupValue(first, ExportSlotParam, 0, 1.0);
  b.viz->attachExportViz(0, "meter");
  first.process();
  CAudioViz* viz = first.viz->getViz("meter");
  first.viz->submitVizData(viz, new CCountedRecord(1));
  // B's detach takes effect at the publisher's next process(): export viewers fall to 0, enable to
  // 0, and the queued record is deleted.
  b.viz->detachExportViz(0, "meter");
  first.process();
  EXPECT_EQ(viz->exportViewerCount, 0);
  EXPECT_EQ(first.value("meter-enable"), 0.0);
  EXPECT_EQ(CCountedRecord::alive, 0);
}

TEST_F(CAudioVizExportTest, AHeldSlotLeavesTheSecondCollectorsGroupWithoutOne) {
  CAudioVizSlotManager* manager = first.viz->getSlotManager();
  setGroupValue(first, ExportSlotParam, 0, 5.0);
  // Both instances name slot 4, and B, written last, owns the name. B processes first and takes
  // the slot, so the first instance gets none but keeps the number 4.
  setGroupValue(b, ExportSlotParam, 0, 5.0);
  EXPECT_EQ(manager->getSlotName(4), "5: B (Main)|color=0") << "the last writer names the slot";
  EXPECT_EQ(manager->getSlotNameOwner(4), 2);
  b.process();
  first.process();
  EXPECT_EQ(b.viz->getGroupSlot(0), manager->getSlot(4));
  EXPECT_EQ(first.viz->getGroupSlot(0), nullptr);
  EXPECT_EQ(first.viz->getGroupSlotNumber(0), 4) << "no retry until the number changes";

  // A subscriber of slot 4 counts on B's visualisation only.
  first.viz->attachExportViz(4, "meter");
  first.poll();
  b.process();
  first.process();
  EXPECT_EQ(b.viz->getViz("meter")->viewerCount, 1);
  EXPECT_EQ(first.viz->getViz("meter")->viewerCount, 0);
  first.viz->submitVizData(first.viz->getViz("meter"), new CCountedRecord(1));
  EXPECT_EQ(CCountedRecord::alive, 0);
}

TEST_F(CAudioVizExportTest, ReleasedSlotsHandTheirViewersToTheNextHolder) {
  CAudioVizSlotManager* manager = first.viz->getSlotManager();
  setGroupValue(first, ExportSlotParam, 0, 1.0);
  first.process();
  b.viz->attachExportViz(0, "meter");
  first.process();
  EXPECT_EQ(first.value("meter-enable"), 1.0);

  // The first instance goes: slot 0 is free and unnamed, its viewers stay with the slot.
  CUpdateCounter renamed(b.viz);
  // Releasing the first collector frees slot 0 and clears its name. B's next poll sends one name
  // update, and the poll after it sends none.
  first.root->findObject("viz-collector")->release();
  first.viz = nullptr;
  EXPECT_EQ(manager->getSlot(0)->getOwnerId(), -1);
  EXPECT_EQ(manager->getSlotName(0), "");
  b.poll();
  EXPECT_EQ(renamed.count, 1) << "the next poll tells the interface that names changed";
  b.poll();
  EXPECT_EQ(renamed.count, 1);

  // C chooses value 1, takes slot 0 at its first process() and counts B's viewer at once, so its
  // enable parameter is 1 right away.
  VizInstance& c = addInstance();
  ASSERT_FALSE(isError(addVizCollector(c, ExportSlotParam, "", "C")));
  setGroupValue(c, ExportSlotParam, 0, 1.0);
  c.process();
  EXPECT_EQ(c.viz->getGroupSlot(0), manager->getSlot(0));
  EXPECT_EQ(c.viz->getViz("meter")->viewerCount, 1) << "counted at once";
  EXPECT_EQ(c.value("meter-enable"), 1.0);
}

TEST_F(CAudioVizExportTest, ReleasingAnInstanceRemovesEveryNameItWrote) {
  CAudioVizSlotManager* manager = first.viz->getSlotManager();
  setGroupValue(b, ExportSlotParam, 0, 2.0);
  b.process();
  setGroupValue(first, ExportSlotParam, 0, 2.0);  // slot 1: held by B, named by the first
  setGroupValue(first, ExportSlotParam, 1, 3.0);  // slot 2: held and named by the first
  first.process();
  EXPECT_EQ(manager->getSlotNameOwner(1), 1);
  EXPECT_EQ(manager->getSlot(2)->getOwnerId(), 1);
  // Releasing the first instance clears both names it wrote and frees slot 2 while B keeps slot 1.
  // Slot 2 can then be acquired again.
  first.root->findObject("viz-collector")->release();
  first.viz = nullptr;
  EXPECT_EQ(manager->getSlotName(1), "");
  EXPECT_EQ(manager->getSlotName(2), "");
  EXPECT_EQ(manager->getSlot(1)->getOwnerId(), 2) << "B keeps its slot";
  EXPECT_EQ(manager->getSlot(2)->getOwnerId(), -1);
  EXPECT_EQ(manager->acquireExportSlot(2, 9), manager->getSlot(2));
}

TEST_F(CAudioVizCollectorTest, WithoutASlotManagerExportSubscriptionsAreNeverRead) {
  ASSERT_FALSE(isError(addVizCollector(first)));
  VizInstance& b = addInstance();
  // Only b joins a slot manager. The first collector's subscription to slot 0 never reaches it, so
  // b counts no viewers and the first collector's poll stays empty.
  ASSERT_FALSE(isError(addVizCollector(b, ExportSlotParam)));
  setGroupValue(b, ExportSlotParam, 0, 1.0);
  b.process();
  first.viz->attachExportViz(0, "meter");
  first.poll();
  b.process();
  EXPECT_EQ(b.viz->getViz("meter")->viewerCount, 0) << "the subscription never reached the slot";
  EXPECT_TRUE(first.poll().records.empty());
}

TEST_F(CAudioVizCollectorTest, ExportSubscriptionsOutsideTheTableAreIgnored) {
  ASSERT_FALSE(isError(addVizCollector(first, ExportSlotParam)));
  // -1, 48 and 1 << 20 lie outside the slot table. Attaching and detaching them still leaves the
  // poll complete.
  for (int slot : {-1, 48, 1 << 20}) {
    first.viz->attachExportViz(slot, "meter");
    first.viz->detachExportViz(slot, "meter");
  }
  EXPECT_TRUE(first.poll().complete);
}

TEST_F(CAudioVizExportTest, AStrayOwnDetachLeavesExportViewersAlone) {
  setGroupValue(first, ExportSlotParam, 0, 1.0);
  b.viz->attachExportViz(0, "meter");
  first.process();
  CAudioViz* viz = first.viz->getViz("meter");
  // A detach with no own attach leaves B's export viewer, so the count stays 1 and enable 1. A
  // later own attach makes 2.
  first.viz->detachViz(viz);
  first.process();
  EXPECT_EQ(viz->viewerCount, 1);
  EXPECT_EQ(first.value("meter-enable"), 1.0);
  first.viz->attachViz(viz);
  first.process();
  EXPECT_EQ(viz->viewerCount, 2);
}

TEST_F(CAudioVizExportTest, ExportSubscriptionsCountPerSlotAndName) {
  setGroupValue(first, ExportSlotParam, 0, 1.0);
  setGroupValue(first, ExportSlotParam, 1, 2.0);
  first.process();
  CAudioViz* viz = first.viz->getViz("meter");
  // Two subscriptions to slot 0 and one to slot 1 give group counts of 2 and 1, and one detach
  // brings group 0 down to 1.
  b.viz->attachExportViz(0, "meter");
  b.viz->attachExportViz(0, "meter");
  b.viz->attachExportViz(1, "meter");
  b.poll();
  first.process();
  EXPECT_EQ(viz->groupViewerCounts[0], 2);
  EXPECT_EQ(viz->groupViewerCounts[1], 1);
  b.viz->detachExportViz(0, "meter");
  b.poll();
  first.process();
  EXPECT_EQ(viz->groupViewerCounts[0], 1);

  // Group 1's record is submitted before group 0's, yet B reads index 4 from slot 0 before 5 from
  // slot 1, in the order it subscribed.
  auto* side = new CCountedRecord(5, 1);
  first.viz->submitVizData(viz, side);
  auto* main = new CCountedRecord(4, 0);
  first.viz->submitVizData(viz, main);
  const Poll poll = b.poll();
  EXPECT_EQ(poll.indexes(), (std::vector<int>{4, 5})) << "slots in the order subscribed";
  EXPECT_EQ(poll.records[0].slot, 0);
  EXPECT_EQ(poll.records[1].slot, 1);
}

// ---- the audio thread's steady state ----

TEST_F(CAudioVizCollectorTest, TakingAndApplyingNothingPendingAllocatesNothing) {
  // The warmed state holds one slot and one viewer after four processing calls.
  ASSERT_FALSE(isError(addVizCollector(first, ExportSlotParam)));
  setGroupValue(first, ExportSlotParam, 0, 1.0);
  CAudioViz* viz = first.viz->getViz("meter");
  first.viz->attachViz(viz);
  for (int i = 0; i < 4; ++i) first.process();
  ASSERT_NE(first.viz->getGroupSlot(0), nullptr);
  CPtrKeeper<CAudioVizCollector::CAttachmentList*> keeper;
  // Over 100 rounds with nothing new, taking the attachment list under the lock and applying it
  // may not touch the pool or the system heap.
  CAllocationCounter counter;
  for (int i = 0; i < 100; ++i) {
    bool changed = false;
    {
      CSyncKeeperSpin lock(&env->lock);
      first.viz->acquireLatestAttachments(keeper, changed);
    }
    first.viz->updateAttachments(keeper, changed);
  }
  EXPECT_EQ(counter.poolRequests(), 0);
  EXPECT_EQ(counter.systemHeapRequests(), 0);
}

}  // namespace qen::test
