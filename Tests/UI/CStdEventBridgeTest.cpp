/*
 * Checks that the object made under the tag ui:ui-event-bridge owns a CUIEventBridge that holds
 * posts from runEventBridged and forced sendEvent calls and runs them only when the CMainLoop is
 * pumped. The helpers read the static BridgeParams map, keyed by bridge and guarded by ParamsSync,
 * to see which bridges are registered and what each still holds. The tests cover posting order,
 * numbering and its wrap, copying of the parameter map, dropping posts for released objects or a
 * released or disabled bridge, error logging, rounding mode and senders on other threads.
 */
#include "UI/CStdEventBridge.h"

#include <cfenv>
#include <climits>
#include <thread>

#include "../Core/CEventTestSupport.h"
#include "AllocationCounter.h"
#include "Core/CConsoleCapture.h"
#include "Platform/CMainLoop.h"

namespace qen::test {
namespace {

// Read during the program's start, before any test has posted anything.
const int IndexAtLoad = CUIEventBridge::NextParamsIndex;

// A bridge is registered while it has an entry in BridgeParams; the lock is held for the lookup
// since posts can arrive from other threads.
bool isRegistered(CUIEventBridge* bridge) {
  CSyncKeeper keeper(*CUIEventBridge::ParamsSync);
  return CUIEventBridge::BridgeParams->find(bridge) != CUIEventBridge::BridgeParams->end();
}

// Gives -1 when the bridge has no entry, as after disabling, and otherwise the entry's count of
// held posts.
int heldPosts(CUIEventBridge* bridge) {
  CSyncKeeper keeper(*CUIEventBridge::ParamsSync);
  auto it = CUIEventBridge::BridgeParams->find(bridge);
  return it == CUIEventBridge::BridgeParams->end() ? -1 : it.value().count;
}

/// An interface tree: "ui" of tag "ui:ui-event-bridge" under the root, on a loop the test pumps.
class StdEventBridge : public EventFixture {
 protected:
  void SetUp() override {
    EventFixture::SetUp();
    addCreator("ui:ui-event-bridge", &CStdEventBridge::create, &CStdEventBridge::registerHandlers);
    ui = make<CStdEventBridge>(root, "ui:ui-event-bridge", "ui");
  }
  // loop is declared before scoped, which is given it, so scoped is destroyed first when the
  // fixture ends.
  CMainLoop loop;
  CMainLoop::CScopedMain scoped{loop};
  CStdEventBridge* ui = nullptr;
};

TEST_F(StdEventBridge, ProvidesItsBridgeOnTheCreatingThread) {
  CProbe* p = probe(probe(ui, "panel"), "knob");
  pthread_t thread{};
  CObjectEventBridge* bridge = nullptr;
  // The search walks up from knob through panel to ui and reports the thread ui was created on,
  // here the test's own.
  EXPECT_EQ(p->locateEventBridge(thread, bridge), ui);
  EXPECT_EQ(bridge, ui->getBridge());
  EXPECT_TRUE(pthread_equal(thread, pthread_self()));
  EXPECT_TRUE(isRegistered(ui->getBridge()));
  EXPECT_EQ(root->locateEventBridge(thread, bridge), nullptr) << "objects above ui have no bridge";
}

TEST_F(StdEventBridge, PostsRunOnThePumpInTheOrderMade) {
  CProbe* a = probe(ui, "a");
  CProbe* b = probe(ui, "b");
  CEventParams params;
  a->runEventBridged("x", "on-plain", params);
  b->runEventBridged("x", "on-plain", params);
  a->runEventBridged("x", "on-params", params);
  EXPECT_TRUE(EventTrace.empty()) << "never inside the call, also on the bridge's thread";
  // Each runEventBridged call adds one held post, so three are counted before the pump.
  EXPECT_EQ(heldPosts(ui->getBridge()), 3);
  loop.pump();
  EXPECT_EQ(EventTrace, (std::vector<std::string>{"a:on-plain", "b:on-plain", "a:on-params"}));
  EXPECT_EQ(heldPosts(ui->getBridge()), 0);
  loop.pump();
  EXPECT_EQ(EventTrace.size(), 3u) << "each post runs once";
}

// Lists the numbers of the held posts in the entry's iteration order; the wrap test below expects
// INT_MIN before INT_MAX, so that order follows the numbers rather than the posting.
std::vector<int> heldNumbers(CUIEventBridge* bridge) {
  CSyncKeeper keeper(*CUIEventBridge::ParamsSync);
  std::vector<int> numbers;
  auto it = CUIEventBridge::BridgeParams->find(bridge);
  if (it == CUIEventBridge::BridgeParams->end()) return numbers;
  for (auto post = it.value().begin(); post != it.value().end(); ++post) numbers.push_back(post.key());
  return numbers;
}

TEST_F(StdEventBridge, PostNumbersStartAtOneAndWrapAsA32BitInteger) {
  EXPECT_EQ(IndexAtLoad, 1);
  CProbe* a = probe(ui, "a");
  CEventParams params;
  {
    // The counter is set under the same lock the bridge uses, so the next post takes INT_MAX and
    // the one after wraps to INT_MIN.
    CSyncKeeper keeper(*CUIEventBridge::ParamsSync);
    CUIEventBridge::NextParamsIndex = INT_MAX;
  }
  a->runEventBridged("x", "on-plain", params);
  a->runEventBridged("x", "on-params", params);
  EXPECT_EQ(heldNumbers(ui->getBridge()), (std::vector<int>{INT_MIN, INT_MAX}));
  EXPECT_EQ(CUIEventBridge::NextParamsIndex, INT_MIN + 1);
  // Though INT_MIN sorts first among the held numbers, the pump runs on-plain, posted as INT_MAX,
  // first.
  loop.pump();
  EXPECT_EQ(EventTrace, (std::vector<std::string>{"a:on-plain", "a:on-params"})) << "in the order posted";
}

TEST_F(StdEventBridge, BridgeCopiesTheMapWhenPosting) {
  CProbe* a = probe(ui, "a");
  CEventParams params;
  params["n"] = 1;
  // The bridge keeps its own copy at posting time, so setting n to 2 and erasing listener
  // afterwards reach neither value the handler reads.
  a->runEventBridged("x", "on-params", params);
  params["n"] = 2;
  params.erase("listener");
  loop.pump();
  EXPECT_EQ(a->param("n"), "1");
  EXPECT_EQ(a->param("listener"), "ui.a");
}

TEST_F(StdEventBridge, ForcedDeliveryRunsEveryListenerOnThePump) {
  CProbe* a = probe(ui, "a");
  CProbe* b = probe(ui, "b");
  CProbe* sender = probe(ui, "s");
  a->listenObject("ui.s", "click", "on-plain");
  b->listenObject("ui.s", "click", "on-params");
  // true forces delivery through the bridge: sendEvent returns 0 and runs no listener inside the
  // call.
  EXPECT_FALSE(sender->sendEvent("click", true));
  EXPECT_TRUE(EventTrace.empty());
  loop.pump();
  EXPECT_EQ(a->calls, 1);
  EXPECT_EQ(b->calls, 1);
  EXPECT_EQ(b->param("event-name"), "click");
  EXPECT_EQ(b->param("listener-proc"), "on-params");
}

TEST_F(StdEventBridge, ForcedEventWithoutParametersReachesPlainHandlersWithoutTheHeap) {
  CProbe* a = probe(ui, "a");
  CProbe* b = probe(ui, "b");
  CProbe* sender = probe(ui, "s");
  a->listenObject("ui.s", "tick", "on-plain");
  b->listenObject("ui.s", "tick", "on-plain");
  for (int i = 0; i < 3; ++i) {  // the loop's queue grows to its size
    EXPECT_FALSE(sender->sendEvent("tick", true));
    loop.pump();
  }
  EventTrace.reserve(EventTrace.size() + 8);  // the probes' own record takes no memory either
  // Counts allocations from here on: one more forced send and its pump must make none.
  CAllocationCounter counter;
  EXPECT_FALSE(sender->sendEvent("tick", true));
  EXPECT_EQ(a->calls, 3) << "never inside the send";
  EXPECT_EQ(heldPosts(ui->getBridge()), 0) << "no map is kept for a handler that reads none";
  loop.pump();
  EXPECT_EQ(counter.total(), 0);
  EXPECT_EQ(a->calls, 4);
  EXPECT_EQ(b->calls, 4);
}

// s1's listener reads no parameters and s2's reads them, so calls and events mix; the trace must
// still follow the send order, 44 entries in all.
TEST_F(StdEventBridge, CallsAndEventsRunInTheOrderPosted) {
  CProbe* plain = probe(ui, "plain");
  CProbe* reader = probe(ui, "reader");
  CProbe* s1 = probe(ui, "s1");
  CProbe* s2 = probe(ui, "s2");
  plain->listenObject("ui.s1", "tick", "on-plain");
  reader->listenObject("ui.s2", "tick", "on-params");
  EXPECT_FALSE(s1->sendEvent("tick", true));
  EXPECT_FALSE(s2->sendEvent("tick", true));
  EXPECT_FALSE(s1->sendEvent("tick", true));
  // More calls than the bridge keeps at once: the rest go as events, still in order.
  for (int i = 0; i < 40; ++i) EXPECT_FALSE(s1->sendEvent("tick", true));
  EXPECT_FALSE(s2->sendEvent("tick", true));
  loop.pump();
  std::vector<std::string> expected = {"plain:on-plain", "reader:on-params", "plain:on-plain"};
  expected.insert(expected.end(), 40, "plain:on-plain");
  expected.push_back("reader:on-params");
  EXPECT_EQ(EventTrace, expected);
  EXPECT_EQ(reader->param("sender"), "ui.s2");
  EXPECT_EQ(reader->param("listener"), "ui.reader");
}

TEST_F(StdEventBridge, PostForAnObjectReleasedBeforeThePumpIsDropped) {
  // Both kinds of post: an event with its map, and the call a forced event without parameters
  // makes for a handler that reads none.
  for (const bool asCall : {false, true}) {
    SCOPED_TRACE(asCall ? "call" : "event");
    EventTrace.clear();
    const std::string prefix = asCall ? "call-" : "event-";
    CProbe* gone = probe(ui, (prefix + "gone").c_str());
    CProbe* stays = probe(ui, (prefix + "stays").c_str());
    CProbe* sender = probe(ui, (prefix + "s").c_str());
    CEventParams params;
    for (CProbe* listener : {gone, stays}) {
      if (asCall)
        listener->listenObject(sender->getFullName(), "tick", "on-plain");
      else
        listener->runEventBridged("x", "on-plain", params);
    }
    if (asCall) {
      EXPECT_FALSE(sender->sendEvent("tick", true));
    }
    // gone is released with its post still held and a new probe takes its name; only stays' post
    // may run, so a held post follows the object, not its name, and the console stays quiet.
    gone->release();
    CProbe* again = probe(ui, (prefix + "gone").c_str());
    CConsoleCapture capture;
    loop.pump();
    EXPECT_EQ(EventTrace, std::vector<std::string>{prefix + "stays:on-plain"});
    EXPECT_EQ(again->calls, 0);
    EXPECT_EQ(capture.getLineCount(), 0);
  }
}

TEST_F(StdEventBridge, ReleasingTheBridgeObjectDropsWhatIsQueued) {
  CProbe* a = probe(ui, "a");
  CEventParams params;
  a->runEventBridged("x", "on-plain", params);
  CUIEventBridge* bridge = ui->getBridge();
  ui->release();
  ui = nullptr;
  // Releasing ui removes its bridge's entry at once, before any pump, and the queued post never
  // runs.
  EXPECT_FALSE(isRegistered(bridge));
  loop.pump();
  EXPECT_TRUE(EventTrace.empty());
}

TEST_F(StdEventBridge, DisabledBridgeTakesNoMorePosts) {
  CProbe* a = probe(ui, "a");
  CEventParams params;
  a->runEventBridged("x", "on-plain", params);
  // Disabling twice is allowed; afterwards bridgeEvent still returns 0 but keeps nothing, and the
  // entry is gone, so heldPosts gives -1.
  ui->getBridge()->disableBridge();
  ui->getBridge()->disableBridge();
  CEventParams more;
  EXPECT_FALSE(ui->getBridge()->bridgeEvent(more)) << "a disabled bridge still answers 0";
  EXPECT_EQ(heldPosts(ui->getBridge()), -1);
  loop.pump();
  EXPECT_TRUE(EventTrace.empty());
}

TEST_F(StdEventBridge, HandlerErrorIsWrittenToTheLog) {
  CProbe* a = probe(ui, "a");
  CEventParams params;
  a->runEventBridged("x", "on-fail", params);
  a->runEventBridged("x", "on-plain", params);
  CConsoleCapture capture;
  loop.pump();
  // The failing handler writes five console lines, the first its message and the last a source
  // location in the bridge; on-plain, posted after it, still runs.
  ASSERT_EQ(capture.getLineCount(), 5);
  EXPECT_EQ(str(capture.getLine(0)), "Handler failed.");
  EXPECT_EQ(str(capture.getLine(4)).rfind("Sources/UI/CUIEventBridge( ", 0), 0u) << str(capture.getLine(4));
  EXPECT_EQ(EventTrace, (std::vector<std::string>{"a:on-fail", "a:on-plain"})) << "later posts still run";
}

TEST_F(StdEventBridge, PostRunsInRoundToNearest) {
  CProbe* a = probe(ui, "a");
  int seen = -1;
  a->action = [&seen] { seen = std::fegetround(); };
  CEventParams params;
  a->runEventBridged("x", "on-plain", params);
  // The pumping thread is switched to upward rounding, yet the handler must see round-to-nearest.
  ASSERT_EQ(std::fesetround(FE_UPWARD), 0);
  loop.pump();
  const int after = std::fegetround();
  std::fesetround(FE_TONEAREST);
  EXPECT_EQ(seen, FE_TONEAREST);
  EXPECT_EQ(after, FE_UPWARD) << "the pumping thread gets its mode back";
}

TEST_F(StdEventBridge, EventsSentFromOtherThreadsArriveOnThePumpInOrder) {
  // Senders on several threads while the main thread pumps: every event arrives once, and
  // the events of one thread arrive in the order sent.
  constexpr int Threads = 4, PerThread = 300;
  std::vector<CProbe*> senders;
  for (int t = 0; t < Threads; ++t) senders.push_back(probe(ui, ("s" + std::to_string(t)).c_str()));
  CProbe* l = probe(ui, "l");
  for (CProbe* s : senders) l->listenObject(s->getFullName(), "tick", "on-params");
  std::vector<int> next(Threads, 0);
  bool inOrder = true;
  int received = 0;
  l->action = nullptr;
  // Each arrival is checked against the next sequence number expected from its own thread, so only
  // per-thread order is required; check sets itself again as the action after each run.
  std::function<void()> check = [&] {
    const int t = l->lastParams["thread"].getInt(-1);
    const int seq = l->lastParams["seq"].getInt(-1);
    inOrder &= t >= 0 && t < Threads && next[t] == seq;
    if (t >= 0 && t < Threads) next[t] = seq + 1;
    ++received;
    l->action = check;
  };
  l->action = check;
  std::atomic<int> running{Threads};
  std::vector<std::thread> threads;
  for (int t = 0; t < Threads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < PerThread; ++i) {
        CEventParams params;
        params["thread"] = t;
        params["seq"] = i;
        // Even sequence numbers are sent forced and odd ones unforced; both must arrive in order.
        EXPECT_FALSE(senders[t]->sendEvent("tick", params, i % 2 == 0));
      }
      --running;
    });
  while (running > 0) loop.pump();
  for (std::thread& t : threads) t.join();
  loop.pump();
  EXPECT_EQ(received, Threads * PerThread);
  EXPECT_TRUE(inOrder);
  EXPECT_EQ(heldPosts(ui->getBridge()), 0);
}

TEST_F(StdEventBridge, SendingWhileTheInterfaceIsReleased) {
  // Another thread keeps sending while the main thread releases the bridge object and its
  // listeners: posts made after the bridge was disabled are dropped, and nothing runs later.
  std::vector<CProbe*> listeners;
  for (int i = 0; i < 8; ++i) {
    listeners.push_back(probe(ui, ("l" + std::to_string(i)).c_str()));
    listeners.back()->listenObject("ui.s", "tick", "on-plain");
  }
  CNotifyServer* server = root->getNotifyServer();
  std::atomic<bool> stop{false};
  // The sender posts unforced ticks through the notify server until told to stop, racing the
  // release below.
  std::thread sender([&] {
    while (!stop) {
      CEventParams params;
      EXPECT_FALSE(server->sendEvent("ui.s", "tick", params, false));
    }
  });
  while (EventTrace.size() < 20) loop.pump();
  ui->release();
  ui = nullptr;
  // The count is taken after the release while the sender still runs, so any growth after it means
  // a post ran past the release.
  const int beforeStop = static_cast<int>(EventTrace.size());
  stop = true;
  sender.join();
  loop.pump();
  EXPECT_EQ(static_cast<int>(EventTrace.size()), beforeStop) << "nothing runs after the release";
  EXPECT_GT(beforeStop, 0);
}

}  // namespace
}  // namespace qen::test
