// The visualisation collector across threads: an audio thread applies attachments and submits
// records while an interface thread subscribes, polls and renames. Meant for thread-sanitizer
// builds as much as for the plain ones.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "VizTestSupport.h"

namespace qen::test {

class CAudioVizCollectorThreads : public VizFixture {};

TEST_F(CAudioVizCollectorThreads, AudioAndInterfaceThreadsShareTheCollectorsSafely) {
  constexpr int AudioCalls = 600;
  // A publishes group 0 into slot 0 and group 1 into slot 1 and has an interface of its own;
  // B's interface reads A's slots.
  ASSERT_FALSE(isError(addVizCollector(first, ExportSlotParam, ExportColorParam)));
  VizInstance& b = addInstance();
  ASSERT_FALSE(isError(addVizCollector(b, ExportSlotParam, "", "B")));
  setGroupValue(first, ExportSlotParam, 0, 1.0);
  setGroupValue(first, ExportSlotParam, 1, 2.0);
  CAudioViz* meter = first.viz->getViz("meter");
  CAudioViz* spectrum = first.viz->getViz("spectrum");
  first.process();

  std::atomic<bool> audioDone{false};
  std::thread audio([&] {
    for (int call = 0; call < AudioCalls; ++call) {
      first.process(0.005);
      for (int k = 0; k < 3; ++k) {
        first.viz->submitVizData(meter, new CCountedRecord(call, k % 2));
        first.viz->submitVizData(spectrum, new CCountedRecord(call, 1));
      }
    }
    audioDone = true;
  });

  int polls = 0;
  bool attached = false, exportAttached = false;
  for (int round = 0; !audioDone || round < 50; ++round) {
    if (round % 3 == 0) {
      attached ? first.viz->detachViz(meter) : first.viz->attachViz(meter);
      attached = !attached;
    }
    if (round % 5 == 0) {
      for (const char* name : {"meter", "spectrum"}) {
        exportAttached ? b.viz->detachExportViz(0, name) : b.viz->attachExportViz(0, name);
        exportAttached ? b.viz->detachExportViz(1, name) : b.viz->attachExportViz(1, name);
      }
      exportAttached = !exportAttached;
    }
    if (round % 7 == 0) setGroupValue(first, ExportColorParam, 0, double(round % 4));
    if (round % 11 == 0) setGroupValue(first, ExportSlotParam, 1, round % 2 ? 2.0 : 3.0);
    for (VizInstance* instance : {&first, &b}) {
      const Poll poll = instance->poll();
      ASSERT_TRUE(poll.complete);
      ++polls;
    }
    CVectorOutput names;
    ASSERT_FALSE(isError(b.viz->requestExportSlotNames(names)));
    std::this_thread::yield();
  }
  audio.join();
  EXPECT_GE(polls, 100);

  // Everything still queued or published goes with the polls and clear.
  if (attached) first.viz->detachViz(meter);
  first.process();
  first.poll();
  b.poll();
  first.viz->clear();
  EXPECT_EQ(CCountedRecord::alive, 0);
  EXPECT_EQ(meter->viewerCount, exportAttached ? meter->exportViewerCount : 0);
}

}  // namespace qen::test
