/*
 * Exercises CNotifyServer. Servers register under consecutive ids in a static map guarded by
 * IdSync and leave it when deleted. sendEvent fills sender and event-name into the params of any
 * event that has listeners. It calls same-thread listeners directly in address order, and posts to
 * a bridge's queue when delivery is forced or the bridge claims another thread. Further tests
 * cover a CSendRoute kept between sends, handlers that unregister, release or register listeners
 * mid-delivery, errors that stop a delivery, and nested and concurrent deliveries. A final test
 * covers CCallList when heap growth is refused. EventFixture supplies root, make, probe and the
 * EventTrace of handler calls.
 */
#include "Core/CNotifyServer.h"

#include <algorithm>
#include <functional>
#include <future>
#include <thread>

#include "AllocationCounter.h"
#include "CEventTestSupport.h"

namespace qen::test {
namespace {

using NotifyServer = EventFixture;

bool isRegistered(int id) {
  // Holds IdSync for the look-up in the static map, as the test that sends through a server found
  // by id does.
  CSyncKeeper keeper(*CNotifyServer::IdSync);
  auto it = CNotifyServer::NotifyServers->find(id);
  return it != CNotifyServer::NotifyServers->end();
}

TEST_F(NotifyServer, ServersAreNumberedInOrderAndLeaveTheRegistry) {
  // Ids are consecutive in creation order and LastId tracks the newest one. After b is deleted, d
  // still gets c + 1 rather than b's freed id.
  auto* a = new CNotifyServer;
  auto* b = new CNotifyServer;
  auto* c = new CNotifyServer;
  EXPECT_EQ(b->getId(), a->getId() + 1);
  EXPECT_EQ(c->getId(), a->getId() + 2);
  EXPECT_EQ(CNotifyServer::LastId, c->getId());
  const int idB = b->getId();
  delete b;
  EXPECT_FALSE(isRegistered(idB));
  EXPECT_TRUE(isRegistered(a->getId()));
  EXPECT_TRUE(isRegistered(c->getId()));
  auto* d = new CNotifyServer;
  EXPECT_EQ(d->getId(), c->getId() + 1) << "ids are never reused";
  delete a;
  delete c;
  delete d;
}

TEST_F(NotifyServer, ListenerIdsCountFromZeroInOrderOfJoining) {
  // Root is listener 0 and each probe takes the next id as it joins. An object made under
  // SharedObject has no server, so it reports -1.
  EXPECT_EQ(root->getListenerId(), 0);
  EXPECT_EQ(probe(root, "a")->getListenerId(), 1);
  EXPECT_EQ(probe(root, "b")->getListenerId(), 2);
  CObject* shared = make(CObject::SharedObject.get(), "test:probe", "s");
  EXPECT_EQ(shared->getListenerId(), -1) << "an object without a server";
}

TEST_F(NotifyServer, UnregisteredEventLeavesTheMapUnchanged) {
  CProbe* sender = probe(root, "sender");
  CEventParams params;
  // No listener exists for "nobody", so the send succeeds without writing a single entry into
  // params.
  EXPECT_FALSE(root->getNotifyServer()->sendEvent(sender->getFullName(), "nobody", params, false));
  EXPECT_EQ(params.count, 0);
}

TEST_F(NotifyServer, RegisteredEventFromASilentSenderWritesSenderAndEventName) {
  CObject* bridge = make(root, "test:bridge", "ui");
  // Listening to ui.other makes "click" a registered event. A send from ui.quiet then writes its
  // two entries but calls no handler.
  probe(bridge, "l")->listenObject("ui.other", "click", "on-plain");
  CEventParams params;
  EXPECT_FALSE(root->getNotifyServer()->sendEvent("ui.quiet", "click", params, false));
  EXPECT_EQ(params.count, 2);
  EXPECT_EQ(str(params["sender"].getString()), "ui.quiet");
  EXPECT_EQ(str(params["event-name"].getString()), "click");
  EXPECT_TRUE(EventTrace.empty());
}

TEST_F(NotifyServer, DirectListenersRunInAddressOrderBeforeSendReturns) {
  CObject* bridge = make(root, "test:bridge", "ui");
  std::vector<CProbe*> probes;
  for (const char* name : {"p0", "p1", "p2", "p3"}) probes.push_back(probe(bridge, name));
  CProbe* sender = probe(bridge, "sender");
  for (CProbe* p : probes) p->listenObject(sender->getFullName(), "click", "on-plain");
  EXPECT_FALSE(sender->sendEvent("click", false));
  // Handlers run in address order, not creation order, so the expected trace is built by sorting
  // the probes with std::less.
  std::sort(probes.begin(), probes.end(), [](CProbe* x, CProbe* y) { return std::less<CProbe*>()(x, y); });
  std::vector<std::string> expected;
  for (CProbe* p : probes) expected.push_back(str(p->getName()) + ":on-plain");
  EXPECT_EQ(EventTrace, expected);
}

TEST_F(NotifyServer, ManyDirectListenersAreAllCalled) {
  CObject* bridge = make(root, "test:bridge", "ui");
  CProbe* sender = probe(bridge, "sender");
  std::vector<CProbe*> probes;
  // Forty listeners on one sender, each of which must be called exactly once.
  for (int i = 0; i < 40; ++i) {
    probes.push_back(probe(bridge, ("p" + std::to_string(i)).c_str()));
    probes.back()->listenObject(sender->getFullName(), "click", "on-plain");
  }
  EXPECT_FALSE(sender->sendEvent("click", false));
  for (CProbe* p : probes) EXPECT_EQ(p->calls, 1);
}

TEST_F(NotifyServer, ForcedDeliveryPostsEveryListenerAndRunsNone) {
  auto* bridge = make<CQueueBridgeHost>(root, "test:bridge", "ui");
  CProbe* a = probe(bridge, "a");
  CProbe* b = probe(bridge, "b");
  CProbe* sender = probe(bridge, "sender");
  a->listenObject(sender->getFullName(), "click", "on-params");
  b->listenObject(sender->getFullName(), "click", "on-plain");
  // A forced send posts one entry set per listener into the bridge's queue and runs nothing. Each
  // post carries listener, an Int listener-id, listener-proc, sender and event-name. runPosts
  // returns "" and calls each handler once.
  EXPECT_FALSE(sender->sendEvent("click", true));
  EXPECT_TRUE(EventTrace.empty());
  ASSERT_EQ(bridge->queue().posts.size(), 2u);
  for (CEventParams& post : bridge->queue().posts) {
    const std::string listener = str(post["listener"].getString());
    CProbe* target = listener == "ui.a" ? a : b;
    EXPECT_EQ(post["listener-id"].getType(), CAttribute::Int);
    EXPECT_EQ(post["listener-id"].getInt(-99), target->getListenerId());
    EXPECT_EQ(str(post["listener-proc"].getString()), target == a ? "on-params" : "on-plain");
    EXPECT_EQ(str(post["sender"].getString()), "ui.sender");
    EXPECT_EQ(str(post["event-name"].getString()), "click");
  }
  EXPECT_EQ(bridge->queue().runPosts(), "");
  EXPECT_EQ(a->calls, 1);
  EXPECT_EQ(b->calls, 1);
  EXPECT_EQ(a->param("listener"), "ui.a");
}

TEST_F(NotifyServer, ListenersOnAnotherThreadArePostedAndDirectOnesSeeTheLastPost) {
  auto* near = make<CQueueBridgeHost>(root, "test:bridge", "near");
  auto* far = make<CQueueBridgeHost>(root, "test:bridge", "far");
  // The thread is joined before any send, so far claims a thread id that no sending thread can
  // have.
  std::thread other([] {});
  far->pretendThread(other.native_handle());
  other.join();
  CProbe* direct = probe(near, "direct");
  CProbe* remote = probe(far, "remote");
  direct->listenObject("near.sender", "click", "on-params");
  remote->listenObject("near.sender", "click", "on-plain");
  CEventParams params;
  EXPECT_FALSE(root->getNotifyServer()->sendEvent("near.sender", "click", params, false));
  EXPECT_EQ(EventTrace, std::vector<std::string>{"direct:on-params"});
  EXPECT_EQ(far->queue().posts.size(), 1u);
  EXPECT_TRUE(near->queue().posts.empty());
  // near's listener runs at once, while far's listener is only posted until its queue runs.
  EXPECT_EQ(direct->param("listener"), "far.remote") << "the direct handler sees the last post's entries";
  EXPECT_EQ(far->queue().runPosts(), "");
  EXPECT_EQ(remote->calls, 1);
}

TEST_F(NotifyServer, ListenerWithoutBridgeIsNeverCalled) {
  // lonely sits under root with no bridge, so neither a direct nor a forced send reaches it, and
  // both still succeed.
  CProbe* lonely = probe(root, "lonely");
  lonely->listenObject("sender", "click", "on-plain");
  CEventParams params;
  EXPECT_FALSE(root->getNotifyServer()->sendEvent("sender", "click", params, false));
  EXPECT_FALSE(root->getNotifyServer()->sendEvent("sender", "click", params, true));
  EXPECT_EQ(lonely->calls, 0);
}

// A sender that keeps its route between sends reaches exactly the listeners a look-up by name
// would, whatever changed in between.
TEST_F(NotifyServer, ARouteKeptBetweenSendsFollowsEveryChangeOfTheSubscriptions) {
  // aCalls and bCalls are running totals, not per-step counts.
  struct Step {
    const char* change;
    std::function<void(CProbe* sender, CProbe* a, CProbe* b)> apply;
    int aCalls;  // after the send that follows the change
    int bCalls;
  };
  const CString click("click");
  auto listen = [&](CProbe* listener, CProbe* sender) { listener->listenObject(sender->getFullName(), "click", "on-plain"); };
  auto unlisten = [&](CProbe* listener, CProbe* sender) { listener->unlistenObject(sender->getFullName(), "click"); };
  // In "b leaves inside its call", b is called once more (total 2) and unsubscribes during that
  // call. The next step therefore finds no listener for the sender and b stays at 2, until a
  // listens again and reaches 4.
  const std::vector<Step> steps = {
      {"nobody ever listened to the event", [](CProbe*, CProbe*, CProbe*) {}, 0, 0},
      {"a listens", [&](CProbe* s, CProbe* a, CProbe*) { listen(a, s); }, 1, 0},
      {"nothing changed", [](CProbe*, CProbe*, CProbe*) {}, 2, 0},
      {"b listens to another sender only", [&](CProbe*, CProbe*, CProbe* b) { listen(b, b); }, 3, 0},
      {"a leaves", [&](CProbe* s, CProbe* a, CProbe*) { unlisten(a, s); }, 3, 0},
      {"nobody listens to the sender", [](CProbe*, CProbe*, CProbe*) {}, 3, 0},
      {"b listens", [&](CProbe* s, CProbe*, CProbe* b) { listen(b, s); }, 3, 1},
      {"b leaves inside its call", [&](CProbe* s, CProbe*, CProbe* b) { b->action = [&, s, b] { unlisten(b, s); }; }, 3, 2},
      {"the record of the sender went with b", [](CProbe*, CProbe*, CProbe*) {}, 3, 2},
      {"a listens again", [&](CProbe* s, CProbe* a, CProbe*) { listen(a, s); }, 4, 2},
  };
  CObject* bridge = make(root, "test:bridge", "ui");
  CProbe* sender = probe(bridge, "sender");
  CProbe* a = probe(bridge, "a");
  CProbe* b = probe(bridge, "b");
  // One route is kept across every send, so each step checks it against the subscriptions as they
  // are now.
  CSendRoute route;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.change);
    step.apply(sender, a, b);
    EXPECT_FALSE(sender->sendEvent(click, false, route));
    EXPECT_EQ(a->calls, step.aCalls);
    EXPECT_EQ(b->calls, step.bCalls);
  }
}

TEST_F(NotifyServer, ARouteFoundByAnotherServerIsFoundAgain) {
  CObject* bridge = make(root, "test:bridge", "ui");
  CProbe* sender = probe(bridge, "sender");
  CProbe* listener = probe(bridge, "l");
  listener->listenObject(sender->getFullName(), "click", "on-plain");
  CSendRoute route;
  CNotifyServer other;
  // This first send fills the route through a server where nobody listens, and the send through
  // root must still reach the listener.
  EXPECT_FALSE(other.sendEvent(*sender, "click", false, route)) << "nobody listens there";
  EXPECT_FALSE(sender->sendEvent("click", false, route));
  EXPECT_EQ(listener->calls, 1);
}

TEST_F(NotifyServer, ABridgeTakenNearerToTheListenerAfterADeliveryServesTheNextOne) {
  auto* outer = make<CQueueBridgeHost>(root, "test:bridge", "ui");
  CProbe* inner = probe(outer, "inner");
  CProbe* listener = probe(inner, "l");
  CProbe* sender = probe(outer, "sender");
  listener->listenObject(sender->getFullName(), "click", "on-params");
  // Without a bridge of its own, inner's listener is served by outer's queue.
  EXPECT_FALSE(sender->sendEvent("click", true));
  EXPECT_EQ(outer->queue().posts.size(), 1u);
  CQueueBridge nearer(outer);
  inner->setOwnEventBridge(&nearer);
  EXPECT_FALSE(sender->sendEvent("click", true));
  EXPECT_EQ(nearer.posts.size(), 1u) << "the nearer bridge serves the listener now";
  EXPECT_EQ(outer->queue().posts.size(), 1u);
  // nearer is a local that is destroyed at the end of the test, so inner must drop its pointer to
  // it first.
  inner->setOwnEventBridge(nullptr);
}

TEST_F(NotifyServer, HandlerUnregisteringAPendingListenerPreventsItsCall) {
  CObject* bridge = make(root, "test:bridge", "ui");
  CProbe* x = probe(bridge, "x");
  CProbe* y = probe(bridge, "y");
  // Picking by address makes first's handler run before second's, since listeners are called in
  // address order.
  CProbe* first = std::min(x, y, std::less<CProbe*>());
  CProbe* second = first == x ? y : x;
  first->listenObject("ui.s", "click", "on-plain");
  second->listenObject("ui.s", "click", "on-plain");
  // Unsubscribing second while its call is still pending removes that call.
  first->action = [second] { second->unlistenObject("ui.s", "click"); };
  CEventParams params;
  EXPECT_FALSE(root->getNotifyServer()->sendEvent("ui.s", "click", params, false));
  EXPECT_EQ(first->calls, 1);
  EXPECT_EQ(second->calls, 0);
}

TEST_F(NotifyServer, HandlerReleasingAPendingListenerPreventsItsCall) {
  CObject* bridge = make(root, "test:bridge", "ui");
  CProbe* x = probe(bridge, "x");
  CProbe* y = probe(bridge, "y");
  CProbe* first = std::min(x, y, std::less<CProbe*>());
  CProbe* second = first == x ? y : x;
  first->listenObject("ui.s", "click", "on-plain");
  second->listenObject("ui.s", "click", "on-plain");
  const std::string secondName = str(second->getName());
  // Releasing second while its call is pending both skips the call and removes second from the
  // bridge's children.
  first->action = [second] { second->release(); };
  CEventParams params;
  EXPECT_FALSE(root->getNotifyServer()->sendEvent("ui.s", "click", params, false));
  EXPECT_EQ(EventTrace, std::vector<std::string>{str(first->getName()) + ":on-plain"});
  EXPECT_EQ(bridge->getNamedChild(secondName.c_str()), nullptr);
}

TEST_F(NotifyServer, HandlerUnregisteringItselfFinishesTheDelivery) {
  CObject* bridge = make(root, "test:bridge", "ui");
  CProbe* x = probe(bridge, "x");
  CProbe* y = probe(bridge, "y");
  x->listenObject("ui.s", "click", "on-plain");
  y->listenObject("ui.s", "click", "on-plain");
  // Each handler removes only its own subscription, so both are still called once. The second send
  // then finds nobody.
  x->action = [x] { x->unlistenAll(); };
  y->action = [y] { y->unlistenAll(); };
  CEventParams params;
  EXPECT_FALSE(root->getNotifyServer()->sendEvent("ui.s", "click", params, false));
  EXPECT_EQ(x->calls + y->calls, 2) << "each unregistered only itself";
  EXPECT_FALSE(root->getNotifyServer()->sendEvent("ui.s", "click", params, false));
  EXPECT_EQ(x->calls + y->calls, 2);
}

TEST_F(NotifyServer, HandlerRegisteringANewListenerDoesNotAddItToTheDelivery) {
  CObject* bridge = make(root, "test:bridge", "ui");
  CProbe* a = probe(bridge, "a");
  CProbe* late = probe(bridge, "late");
  a->listenObject("ui.s", "click", "on-plain");
  // A listener added during a delivery is first called by the next send.
  a->action = [late] { late->listenObject("ui.s", "click", "on-plain"); };
  CEventParams params;
  EXPECT_FALSE(root->getNotifyServer()->sendEvent("ui.s", "click", params, false));
  EXPECT_EQ(late->calls, 0);
  EXPECT_FALSE(root->getNotifyServer()->sendEvent("ui.s", "click", params, false));
  EXPECT_EQ(late->calls, 1);
}

TEST_F(NotifyServer, UnsubscribingFromAnotherSenderKeepsThePendingCall) {
  // The outer delivery from ui.s1 is in progress when a nested one from ui.s2 of the same event
  // ends the subscription to ui.s2; the pending call for ui.s1 is a different subscription.
  CObject* bridge = make(root, "test:bridge", "ui");
  CProbe* x = probe(bridge, "x");
  CProbe* y = probe(bridge, "y");
  CProbe* first = std::min(x, y, std::less<CProbe*>());
  CProbe* second = first == x ? y : x;
  first->listenObject("ui.s1", "click", "on-plain");
  second->listenObject("ui.s1", "click", "on-plain");
  second->listenObject("ui.s2", "click", "on-plain");
  CNotifyServer* server = root->getNotifyServer();
  // Removing second's subscription to ui.s2 must not cancel its pending call for ui.s1.
  first->action = [second] { second->unlistenObject("ui.s2", "click"); };
  CEventParams params;
  EXPECT_FALSE(server->sendEvent("ui.s1", "click", params, false));
  EXPECT_EQ(second->calls, 1);
}

TEST_F(NotifyServer, ErrorStopsTheDeliveryWithOneLocationLine) {
  CObject* bridge = make(root, "test:bridge", "ui");
  CProbe* x = probe(bridge, "x");
  CProbe* y = probe(bridge, "y");
  CProbe* first = std::min(x, y, std::less<CProbe*>());
  CProbe* second = first == x ? y : x;
  first->listenObject("ui.s", "click", "on-fail");
  second->listenObject("ui.s", "click", "on-plain");
  CEventParams params;
  // first fails, so the delivery stops before second. The error has three lines: the handler's
  // message, then a location line starting "Sources/Core/CNotifyServer( " that contains no "//".
  CErrorCode err = root->getNotifyServer()->sendEvent("ui.s", "click", params, false);
  ASSERT_TRUE(err);
  ASSERT_EQ(lineCount(err), 3);
  EXPECT_EQ(line(err, 0), "Handler failed.");
  EXPECT_EQ(line(err, 2).rfind("Sources/Core/CNotifyServer( ", 0), 0u) << line(err, 2);
  EXPECT_EQ(line(err, 2).find("//"), std::string::npos);
  EXPECT_EQ(second->calls, 0);

  // Once the failing listener is gone, the same event delivers again.
  first->unlistenObject("ui.s", "click");
  EXPECT_FALSE(root->getNotifyServer()->sendEvent("ui.s", "click", params, false));
  EXPECT_EQ(second->calls, 1) << "a following delivery works";
}

TEST_F(NotifyServer, NestedDeliveryOfTheSameEventFinishesFirst) {
  CObject* bridge = make(root, "test:bridge", "ui");
  CProbe* x = probe(bridge, "x");
  CProbe* y = probe(bridge, "y");
  CProbe* first = std::min(x, y, std::less<CProbe*>());
  CProbe* second = first == x ? y : x;
  first->listenObject("ui.s", "click", "on-plain");
  second->listenObject("ui.s", "click", "on-plain");
  second->listenObject("ui.inner", "click", "on-params");
  CNotifyServer* server = root->getNotifyServer();
  // The inner send of the same event runs to completion inside first's handler. second's on-params
  // call therefore comes before its outer on-plain call.
  first->action = [server] {
    CEventParams inner;
    EXPECT_FALSE(server->sendEvent("ui.inner", "click", inner, false));
  };
  CEventParams params;
  EXPECT_FALSE(server->sendEvent("ui.s", "click", params, false));
  const std::string f = str(first->getName()), s = str(second->getName());
  EXPECT_EQ(EventTrace, (std::vector<std::string>{f + ":on-plain", s + ":on-params", s + ":on-plain"}));
}

TEST_F(NotifyServer, DestroyingOneServerLeavesTheOtherWorking) {
  // A second root with its own server. Releasing it removes only that server from the registry.
  CObject* other = new CObject;
  other->initRoot(new CNotifyServer);
  const int otherId = other->getNotifyServerId();
  CObject* bridge = make(root, "test:bridge", "ui");
  probe(bridge, "l")->listenObject("ui.s", "click", "on-plain");
  other->release();
  EXPECT_FALSE(isRegistered(otherId));
  EXPECT_TRUE(isRegistered(root->getNotifyServerId()));
  CEventParams params;
  EXPECT_FALSE(root->getNotifyServer()->sendEvent("ui.s", "click", params, false));
  EXPECT_EQ(EventTrace.size(), 1u);
}

TEST_F(NotifyServer, ServerWithoutEventsOnlyLeavesTheRegistry) {
  auto* server = new CNotifyServer;
  const int id = server->getId();
  delete server;
  EXPECT_FALSE(isRegistered(id));
}

TEST_F(NotifyServer, ServerFoundByIdDeliversUnderIdSync) {
  auto* bridge = make<CQueueBridgeHost>(root, "test:bridge", "ui");
  CProbe* l = probe(bridge, "l");
  l->listenObject("ui.dialog", "done", "on-params");
  const int id = root->getNotifyServerId();
  {
    // The server is used while IdSync is still held, and the forced send only posts, so nothing
    // runs until runPosts.
    CSyncKeeper keeper(*CNotifyServer::IdSync);
    auto it = CNotifyServer::NotifyServers->find(id);
    ASSERT_NE(it, CNotifyServer::NotifyServers->end());
    CEventParams params;
    EXPECT_FALSE(it.value()->sendEvent("ui.dialog", "done", params, true));
  }
  EXPECT_EQ(l->calls, 0);
  EXPECT_EQ(bridge->queue().runPosts(), "");
  EXPECT_EQ(l->calls, 1);
}

TEST_F(NotifyServer, DeliveriesOfDifferentEventsRunSideBySide) {
  // A handler of "a" waits for a whole delivery of "b" and a registration on another thread:
  // neither may need the server mutex or the event mutex that the delivery of "a" holds.
  CObject* bridge = make(root, "test:bridge", "ui");
  CProbe* l = probe(bridge, "l");
  CProbe* m = probe(bridge, "m");
  l->listenObject("ui.s", "a", "on-plain");
  CNotifyServer* server = root->getNotifyServer();
  // The handler is taken from the probe creator's table so that registerListener can be called
  // directly.
  const CEventHandler handler = CObject::Creators["test:probe"].handlers->events["on-plain"];
  bool delivered = false;
  // The handler blocks until the other thread has sent "b" and registered and unregistered a
  // listener. This join would hang if those needed a lock held by the delivery of "a".
  l->action = [&] {
    std::thread other([&] {
      CEventParams params;
      delivered = !server->sendEvent("ui.s", "b", params, false);
      server->registerListener(m, handler, "on-plain", "ui.t", "c");
      server->unregisterListener(m, "ui.t", "c");
    });
    other.join();
  };
  CEventParams params;
  EXPECT_FALSE(server->sendEvent("ui.s", "a", params, false));
  EXPECT_TRUE(delivered);
}

TEST_F(NotifyServer, OneEventIsDeliveredFromSeveralThreadsInTurn) {
  auto* bridge = make<CQueueBridgeHost>(root, "test:bridge", "ui");
  CProbe* l = probe(bridge, "l");
  l->listenObject("ui.s", "tick", "on-plain");
  // The bridge's thread stays alive, so no sending thread can have its id.
  std::promise<void> done;
  std::thread helper([&done] { done.get_future().wait(); });
  bridge->pretendThread(helper.native_handle());
  CNotifyServer* server = root->getNotifyServer();
  std::vector<std::thread> threads;
  // 4 threads × 200 sends give 800 posts. The queue is never run, so l is never called.
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([server] {
      for (int i = 0; i < 200; ++i) {
        CEventParams params;
        EXPECT_FALSE(server->sendEvent("ui.s", "tick", params, false));
      }
    });
  for (std::thread& t : threads) t.join();
  done.set_value();
  helper.join();
  EXPECT_EQ(bridge->queue().posts.size(), 800u);
  EXPECT_EQ(l->calls, 0);
}

TEST(NotifyServerCallList, RefusedGrowthAddsNoCall) {
  // Skipped when CSystemHeapFailure cannot refuse allocations.
  if (!test::CSystemHeapFailure::supported()) GTEST_SKIP() << "sanitizers replace the system heap";
  CNotifyServer::CCallList list;
  const CEventHandler handler{};
  // True when the list is full and growing to 2 * count + 1 items would exceed MaxPooledSize, so
  // the next block must come from the system heap.
  auto nextGrowthIsLarge = [&] {
    return list.count == list.items.getCapacity() &&
           (2 * list.count + 1) * sizeof(CNotifyServer::CCallListItem) > CMemoryBlockPoolAllocator::MaxPooledSize;
  };
  while (!nextGrowthIsLarge()) ASSERT_TRUE(list.add(nullptr, handler));
  const int count = list.count;
  {
    test::CSystemHeapFailure refuse;
    // With the system heap refusing, add fails and the count stays the same. Once allowed again,
    // the next add succeeds.
    EXPECT_FALSE(list.add(nullptr, handler));
  }
  EXPECT_EQ(list.count, count);
  EXPECT_TRUE(list.add(nullptr, handler));
  EXPECT_EQ(list.count, count + 1);
}

}  // namespace
}  // namespace qen::test
