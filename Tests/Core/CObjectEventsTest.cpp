/*
 * Tests CObject event handling through EventFixture. runEvent dispatches by name to handlers on
 * probes. sendEvent goes through the notify server reached from a test:bridge object, and
 * subscriptions made with listenObject and removed with unlistenObject and unlistenAll are keyed
 * by sender name and event. runEventBridged queues a post on the nearest bridge provider, and
 * processBridgeEvent delivers it when runPosts runs. Error checks count lines, because each layer
 * a failure passes through adds one location line with its source and the object's full name.
 * Probe call counts and EventTrace record which handlers ran.
 */
#include <thread>

#include "CEventTestSupport.h"
#include "Core/CConsoleCapture.h"

namespace qen::test {
namespace {

using ObjectEvents = EventFixture;

TEST_F(ObjectEvents, RunEventOfAnUnknownNameFailsNamingEventAndObject) {
  CProbe* p = probe(root, "p");
  CErrorCode err = p->runEvent("nope");
  ASSERT_TRUE(err);
  // The error has two lines: the message and one location line.
  ASSERT_EQ(lineCount(err), 2);
  EXPECT_EQ(line(err, 0), "Unknown event 'nope'.");
  // The location line starts with the source path and "( " and ends by naming the object's full
  // name after "// ".
  EXPECT_EQ(line(err, 1).rfind("Sources/Core/CObjectEvents( ", 0), 0u) << line(err, 1);
  EXPECT_NE(line(err, 1).find(") // p"), std::string::npos) << line(err, 1);
  EXPECT_EQ(p->calls, 0);
}

TEST_F(ObjectEvents, RunEventPassesAnEmptyMapToAHandlerThatTakesOne) {
  CProbe* p = probe(root, "p");
  // on-params takes a map; calling runEvent without one passes an empty map.
  EXPECT_FALSE(p->runEvent("on-params"));
  EXPECT_EQ(p->calls, 1);
  EXPECT_EQ(p->lastParams.count, 0);
}

TEST_F(ObjectEvents, RunEventAddsOneLocationLineToAHandlerError) {
  CProbe* p = probe(root, "p");
  CErrorCode err = p->runEvent("on-fail");
  // The count of 3 includes the one location line runEvent adds to the handler's error.
  EXPECT_EQ(lineCount(err), 3);
  CEventParams params;
  err = p->runEvent("on-fail", params);
  EXPECT_EQ(lineCount(err), 3) << "both forms add the same single line";
}

TEST_F(ObjectEvents, SendEventWithoutServerReachesNobody) {
  // SharedObject lies outside the fixture's bridge, so no server is found: sendEvent succeeds,
  // params stay empty and the listener never runs.
  CObject* shared = CObject::SharedObject.get();
  CProbe* sender = make<CProbe>(shared, "test:probe", "s");
  CProbe* l = make<CProbe>(shared, "test:probe", "l");
  l->listenObject("s", "click", "on-plain");
  CEventParams params;
  EXPECT_FALSE(sender->sendEvent("click", params, true));
  EXPECT_EQ(params.count, 0);
  EXPECT_EQ(l->calls, 0);
}

TEST_F(ObjectEvents, SendEventWritesSenderAndEventNameOnlyForRegisteredNames) {
  CObject* bridge = make(root, "test:bridge", "ui");
  probe(bridge, "l")->listenObject("ui.elsewhere", "click", "on-plain");
  CProbe* sender = probe(bridge, "s");
  CEventParams params;
  // No one listens for "other", so params are left untouched.
  EXPECT_FALSE(sender->sendEvent("other", params, false));
  EXPECT_EQ(params.count, 0);
  // Someone listens for "click", though not to this sender, and that is enough for sender and
  // event-name to be written.
  EXPECT_FALSE(sender->sendEvent("click", params, false));
  EXPECT_EQ(str(params["sender"].getString()), "ui.s");
  EXPECT_EQ(str(params["event-name"].getString()), "click");
}

TEST_F(ObjectEvents, SendEventAddsItsLocationLineToTheServersError) {
  CObject* bridge = make(root, "test:bridge", "ui");
  CProbe* sender = probe(bridge, "s");
  probe(bridge, "l")->listenObject("ui.s", "click", "on-fail");
  CErrorCode err = sender->sendEvent("click", false);
  ASSERT_EQ(lineCount(err), 4);
  EXPECT_EQ(line(err, 2).rfind("Sources/Core/CNotifyServer( ", 0), 0u);
  EXPECT_EQ(line(err, 3).rfind("Sources/Core/CObjectEvents( ", 0), 0u);
  EXPECT_NE(line(err, 3).find(") // ui.s"), std::string::npos);
}

TEST_F(ObjectEvents, ASecondSubscriptionOfTheSameEventChangesNothing) {
  CObject* bridge = make(root, "test:bridge", "ui");
  CProbe* sender = probe(bridge, "s");
  CProbe* l = probe(bridge, "l");
  l->listenObject("ui.s", "click", "on-plain");
  // The second subscription for the same sender and event is ignored, and the first handler stays.
  l->listenObject("ui.s", "click", "on-params");
  EXPECT_FALSE(sender->sendEvent("click", false));
  EXPECT_EQ(EventTrace, std::vector<std::string>{"l:on-plain"});
}

TEST_F(ObjectEvents, SubscribingWithAnUnknownHandlerLogsOneLine) {
  CProbe* l = probe(root, "l");
  CConsoleCapture capture;
  l->listenObject("s", "click", "on-missing");
  ASSERT_EQ(capture.getLineCount(), 1);
  // The logged line ends with "// l", naming the listener.
  EXPECT_EQ(str(capture.getLine(0)), "Event handler 'on-missing' not found in listenObject(). // l");
  root->listenObject("s", "click", "on-missing");
  ASSERT_EQ(capture.getLineCount(), 2);
  // root has no full name, so its line has no suffix.
  EXPECT_EQ(str(capture.getLine(1)), "Event handler 'on-missing' not found in listenObject().");
}

TEST_F(ObjectEvents, UnlistenOfAMissingSubscriptionDoesNothing) {
  CObject* bridge = make(root, "test:bridge", "ui");
  CProbe* sender = probe(bridge, "s");
  CProbe* l = probe(bridge, "l");
  l->listenObject("ui.s", "click", "on-plain");
  // Neither call matches the existing subscription, so the click still arrives.
  l->unlistenObject("ui.s", "other");
  l->unlistenObject("ui.nobody", "click");
  EXPECT_FALSE(sender->sendEvent("click", false));
  EXPECT_EQ(l->calls, 1);
}

TEST_F(ObjectEvents, UnlistenAllEndsEverySubscription) {
  CObject* bridge = make(root, "test:bridge", "ui");
  CProbe* s1 = probe(bridge, "s1");
  CProbe* s2 = probe(bridge, "s2");
  CProbe* l = probe(bridge, "l");
  l->listenObject("ui.s1", "click", "on-plain");
  l->listenObject("ui.s1", "move", "on-plain");
  l->listenObject("ui.s2", "click", "on-plain");
  l->unlistenAll();
  EXPECT_FALSE(s1->sendEvent("click", false));
  EXPECT_FALSE(s1->sendEvent("move", false));
  EXPECT_FALSE(s2->sendEvent("click", false));
  EXPECT_EQ(l->calls, 0);
  l->listenObject("ui.s1", "click", "on-plain");
  EXPECT_FALSE(s1->sendEvent("click", false));
  EXPECT_EQ(l->calls, 1) << "a new subscription after unlistenAll works";
}

TEST_F(ObjectEvents, SubscriptionFollowsTheSendersName) {
  CObject* bridge = make(root, "test:bridge", "ui");
  CProbe* l = probe(bridge, "l");
  l->listenObject("ui.s", "click", "on-plain");
  CProbe* s = probe(bridge, "s");
  EXPECT_FALSE(s->sendEvent("click", false));
  // The subscription is kept by name, so a new object named ui.s reaches the listener too.
  s->release();
  s = probe(bridge, "s");
  EXPECT_FALSE(s->sendEvent("click", false));
  EXPECT_EQ(l->calls, 2);
}

TEST_F(ObjectEvents, LocateEventBridgeFindsTheNearestProvider) {
  auto* host = make<CQueueBridgeHost>(root, "test:bridge", "ui");
  CProbe* deep = probe(probe(host, "a"), "b");
  pthread_t thread{};
  CObjectEventBridge* bridge = nullptr;
  // The search walks up from b through a to the host, which supplies the queue and the current
  // thread.
  EXPECT_EQ(deep->locateEventBridge(thread, bridge), host);
  EXPECT_EQ(bridge, &host->queue());
  EXPECT_TRUE(pthread_equal(thread, pthread_self()));
  bridge = nullptr;
  EXPECT_EQ(host->locateEventBridge(thread, bridge), host) << "the provider serves itself";
  // A non-null value that the failed search must leave as it is; it is only compared, never used.
  CObjectEventBridge* untouched = reinterpret_cast<CObjectEventBridge*>(0x10);
  EXPECT_EQ(probe(root, "out")->locateEventBridge(thread, untouched), nullptr);
  EXPECT_EQ(untouched, reinterpret_cast<CObjectEventBridge*>(0x10));
}

TEST_F(ObjectEvents, RunEventBridgedWithoutBridgeDoesNothing) {
  CProbe* p = probe(root, "p");
  CConsoleCapture capture;
  CEventParams params;
  p->runEventBridged("x", "on-plain", params);
  EXPECT_EQ(params.count, 0);
  EXPECT_EQ(capture.getLineCount(), 0);
  EXPECT_EQ(p->calls, 0);
}

TEST_F(ObjectEvents, RunEventBridgedRunsLaterWithTheListenerEntries) {
  auto* host = make<CQueueBridgeHost>(root, "test:bridge", "ui");
  CProbe* p = probe(host, "p");
  CEventParams params;
  p->runEventBridged("ui.who", "on-params", params);
  // The post is queued, not run inside the call.
  EXPECT_EQ(p->calls, 0) << "never inside the call, also on the bridge's thread";
  // runPosts delivers the queued posts; an empty string is expected back.
  EXPECT_EQ(host->queue().runPosts(), "");
  EXPECT_EQ(p->calls, 1);
  EXPECT_EQ(p->param("sender"), "ui.who");
  EXPECT_EQ(p->param("listener"), "ui.p");
  EXPECT_EQ(p->param("listener-proc"), "on-params");
  // -99 is returned if the entry is missing, so a match shows the id was added.
  EXPECT_EQ(p->lastParams["listener-id"].getInt(-99), p->getListenerId());
  EXPECT_EQ(p->param("event-name"), "<none>");
}

TEST_F(ObjectEvents, PostForAReleasedOrReplacedObjectIsDropped) {
  auto* host = make<CQueueBridgeHost>(root, "test:bridge", "ui");
  CEventParams params;
  probe(host, "gone")->runEventBridged("x", "on-plain", params);
  host->getNamedChild("gone")->release();
  CProbe* again = probe(host, "again");
  again->runEventBridged("x", "on-plain", params);
  again->release();
  again = probe(host, "again");
  EXPECT_EQ(host->queue().runPosts(), "");
  // The listener id in the post belongs to the released object, so the new object with the same
  // name is not called.
  EXPECT_EQ(again->calls, 0) << "a new object under the old name has a new listener id";
  EXPECT_TRUE(EventTrace.empty());
}

TEST_F(ObjectEvents, PostNamingNoObjectOrWithABadIdIsDropped) {
  auto* host = make<CQueueBridgeHost>(root, "test:bridge", "ui");
  CProbe* p = probe(host, "p");
  ASSERT_NE(p->getListenerId(), 0);
  struct Case {
    const char* listener;
    const char* id;
  };
  // Cases: an unknown name, an empty name, no listener entry, an id that is not a number, and no
  // id. Each one is dropped without an error.
  for (const Case& c : {Case{"ui.nobody", nullptr}, Case{"", nullptr}, Case{nullptr, nullptr},
                        Case{"ui.p", "not a number"}, Case{"ui.p", nullptr}}) {
    CEventParams post;
    if (c.listener) post["listener"].assignOptimal(CString(c.listener));
    if (c.id) post["listener-id"].assignOptimal(CString(c.id));
    post["listener-proc"].assignOptimal(CString("on-plain"));
    EXPECT_FALSE(host->processBridgeEvent(post));
  }
  EXPECT_EQ(p->calls, 0);
}

TEST_F(ObjectEvents, PostWithAnUnknownHandlerReturnsTheError) {
  auto* host = make<CQueueBridgeHost>(root, "test:bridge", "ui");
  CProbe* p = probe(host, "p");
  CEventParams post;
  post["listener"].assignOptimal(CString("ui.p"));
  post["listener-id"] = p->getListenerId();
  post["listener-proc"].assignOptimal(CString("on-missing"));
  CErrorCode err = host->processBridgeEvent(post);
  // Three lines: the message, runEvent's location, and the location added while processing the
  // post, which names the host.
  ASSERT_EQ(lineCount(err), 3);
  EXPECT_EQ(line(err, 0), "Unknown event 'on-missing'.");
  EXPECT_NE(line(err, 2).find(") // ui"), std::string::npos) << line(err, 2);
}

}  // namespace
}  // namespace qen::test
