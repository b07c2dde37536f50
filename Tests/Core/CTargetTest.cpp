// Late-bound references: naming, binding and the subscriptions it moves, listened events,
// change notification, resolution and member access with their log lines.
#include "Core/CTarget.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "Core/CConsole.h"
#include "Core/CConsoleCapture.h"
#include "Core/CStructArray.h"
#include "CObjectTestSupport.h"

namespace qen::test {
namespace {

/// Everything the references do on owners and every event the test objects receive, in order.
std::vector<std::string> Trace;
/// Addresses of test objects that have been deleted.
std::set<const void*> Gone;

// Converts a CString to std::string through CRecorder::text, so trace entries and captured log
// lines compare as ordinary strings.
std::string s(const CString& text) { return CRecorder::text(text); }

/// Subscriptions that are traced, checked against deleted owners and then made for real.
struct CTracedSubscriptions {
  // Checks the owner first: if a reference ever subscribes on a deleted CNode, Gone holds its
  // address and the test fails. It then records the call and forwards it, so events are still
  // delivered for real.
  static void listen(CObject* owner, const CString& sender, const CString& event, const CString& handlerName) {
    EXPECT_EQ(Gone.count(owner), 0u) << "listen on a deleted owner";
    Trace.push_back("listen(" + s(sender) + "," + s(event) + "," + s(handlerName) + ")");
    COwnerSubscriptions::listen(owner, sender, event, handlerName);
  }
  // Like listen, this fails the test if the owner is in Gone, which is what proves that a
  // reference withdraws before its owner is deleted.
  static void unlisten(CObject* owner, const CString& sender, const CString& event) {
    EXPECT_EQ(Gone.count(owner), 0u) << "unlisten on a deleted owner";
    Trace.push_back("unlisten(" + s(sender) + "," + s(event) + ")");
    COwnerSubscriptions::unlisten(owner, sender, event);
  }
};

// Puts the traced policy in CTarget's second template argument. Tests that only check resolution
// or logging use plain CTarget<T*> instead, and so leave no listen or unlisten entries in Trace.
template <class T>
using CTraced = CTarget<T*, CTracedSubscriptions>;

/// A test object whose handlers trace "<name>:<event>".
class CNode : public CObject {
 public:
  static CObject* create() { return new CNode; }
  // The events are registered without or with CEventParams. "log-changed" writes to the console so
  // a test can see where notification falls among the log lines. "fail" returns an error so the
  // test can show that change-notification errors are logged and not passed on.
  static void registerHandlers(CObjectHandlers& handlers) {
    CObject::registerHandlers(handlers);
    handlers.regEvent("changed", +[](CObject* o) { return note(o, "changed"); });
    handlers.regEvent("on-e1", +[](CObject* o, CEventParams&) { return note(o, "on-e1"); });
    handlers.regEvent("on-e2", +[](CObject* o, CEventParams&) { return note(o, "on-e2"); });
    handlers.regEvent("request-view-area-updates", +[](CObject* o) { return note(o, "request"); });
    handlers.regEvent("log-changed", +[](CObject*) {
      CConsole::writeToLog("changed");
      return CErrorCode();
    });
    handlers.regEvent("fail", +[](CObject* o) -> CErrorCode {
      return QEN_ERR({}, o->getFullName(), "@qenstr_Test_fail Handler failed.");
    });
  }
  // Recording the address here lets the traced subscriptions catch any call made on an owner after
  // it was deleted.
  ~CNode() override { Gone.insert(this); }
  // Appends "<full name>:<event>" to Trace and returns an empty CErrorCode, which counts as
  // success.
  static CErrorCode note(CObject* o, const char* what) {
    Trace.push_back(s(o->getFullName()) + ":" + what);
    return {};
  }
};

/// A list interface implemented beside CObject, as list objects do.
class IList {
 public:
  virtual ~IList() = default;
  virtual int size() const = 0;
};

// Derives from both CNode and IList. size returns a fixed 3, so a test can tell that the pointer
// it got back works as a real IList.
class CListNode : public CNode, public IList {
 public:
  static CObject* create() { return new CListNode; }
  int size() const override { return 3; }
};

/// Binds a reference through one of its own children and resets it before the children go.
class CChildBinder : public CNode {
 public:
  static CObject* create() { return new CChildBinder; }
  // Resets part before the base class releases the listeners. The reference's owner is one of this
  // object's children, so the withdrawal has to happen while that child is still alive; otherwise
  // the traced unlisten would see a deleted owner.
  void releaseListeners() override {
    part.reset();
    CNode::releaseListeners();
  }
  CTraced<CObject> part;
};

class CTargetFixture : public ObjectFixture {
 protected:
  // Every test class name uses CNode's handlers. The owner is created before Trace and Gone are
  // cleared, so creating it leaves nothing in either.
  void SetUp() override {
    ObjectFixture::SetUp();
    addCreator("test:node", &CNode::create, &CNode::registerHandlers);
    addCreator("test:list", &CListNode::create, &CNode::registerHandlers);
    addCreator("test:binder", &CChildBinder::create, &CNode::registerHandlers);
    // Events are delivered directly on this thread.
    root->setOwnEventBridge(nullptr);
    owner = make<CNode>(root, "test:node", "owner");
    Trace.clear();
    Gone.clear();
  }
  // Children go under root unless another parent is given; the test names then show up as full
  // names such as "n1" or "owner.sub".
  CNode* node(const char* name, CObject* parent = nullptr) {
    return make<CNode>(parent ? parent : root, "test:node", name);
  }
  void setAttr(CObject* object, const char* name, const char* value) {
    // The test fails on any error, with the error's lines as the message.
    CErrorCode err = object->setAttribute(name, value, true);
    EXPECT_FALSE(err) << lines(err);
  }
  void send(CObject* sender, const char* event) {
    CErrorCode err = sender->sendEvent(event, false);
    EXPECT_FALSE(err) << lines(err);
  }
  // Collects the captured console lines in order as std::string.
  static std::vector<std::string> logged(const CConsoleCapture& capture) {
    std::vector<std::string> out;
    for (int i = 0; i < capture.getLineCount(); ++i) out.push_back(s(capture.getLine(i)));
    return out;
  }
  using Lines = std::vector<std::string>;

  // Default owner for the references under test; its full name is "owner", as the expected traces
  // show.
  CNode* owner = nullptr;
};

// ---- naming, construction, equality ----

TEST_F(CTargetFixture, NewReferenceIsUnboundAndEqualAndCallsNothing) {
  {
    // The trace check after the scope shows that neither construction nor destruction of an
    // unbound reference subscribes or withdraws anything.
    CTraced<CObject> a, b;
    EXPECT_EQ(s(a.getObjectName()), "");
    EXPECT_TRUE(a == b);
    EXPECT_EQ(a.getOwner(), nullptr);
    EXPECT_EQ(a.getHandler(), nullptr);
    EXPECT_FALSE(a.getRequired());
  }
  EXPECT_TRUE(Trace.empty());
}

TEST_F(CTargetFixture, ObjectNameComesFromTheOwnersAttributeOrTheDefault) {
  struct Case {
    const char* attrName;
    const char* attrValue;  // null: the owner lacks the attribute
    const char* expected;
  };
  const Case cases[] = {
      {"", nullptr, "fallback"},        // no attribute name: the default name
      {"target", nullptr, ""},          // missing attribute: empty, not the default
      {"target", "panel.knob", "panel.knob"},
      {"target", "42", "42"},           // a number gives its text form
  };
  // Each case uses a fresh object, and the reference is reset before the object is released, so it
  // never refers to a released owner.
  for (const Case& c : cases) {
    CNode* o = node("o");
    if (c.attrValue) setAttr(o, c.attrName, c.attrValue);
    CTarget<CObject*> t;
    // The bind arguments, as these tests use them, are: owner, default name, change event, handler
    // and attribute name. Here an empty attribute name picks the default, while a missing
    // attribute gives "".
    t.bind(o, "fallback", "", nullptr, c.attrName);
    EXPECT_EQ(s(t.getObjectName()), c.expected) << c.attrName << " " << (c.attrValue ? c.attrValue : "-");
    t.reset();
    o->release();
  }
}

// The name is read from the attribute each time getObjectName is called, not stored at bind time,
// so changing "target" is enough to change it.
TEST_F(CTargetFixture, ObjectNameFollowsTheAttributeWithoutRebinding) {
  CTarget<CObject*> t;
  setAttr(owner, "target", "7");
  t.bindByAttr(owner, "target", "", nullptr);
  EXPECT_EQ(s(t.getObjectName()), "7");
  setAttr(owner, "target", "other");
  EXPECT_EQ(s(t.getObjectName()), "other");
}

TEST_F(CTargetFixture, EqualityComparesTheBindingNotTheResolution) {
  node("n1");
  node("n2");
  setAttr(owner, "target", "n1");
  CTarget<CObject*> a, b;
  a.bind(owner, "d", "", nullptr, "target");
  b.bind(owner, "d", "", nullptr, "target");
  // a resolves while "target" is "n1" and b only after it became "n2". They still compare equal,
  // because equality looks at the binding inputs and not at the object found.
  EXPECT_EQ(s(a.get()->getFullName()), "n1");
  setAttr(owner, "target", "n2");
  EXPECT_EQ(s(b.get()->getFullName()), "n2");
  EXPECT_TRUE(a == b);

  CTarget<CObject*> required;
  required.bindRequired(owner, "d", "", nullptr, "target");
  // The required flag is part of equality: the same inputs bound through bindRequired compare
  // unequal.
  EXPECT_FALSE(a == required);

  struct Variant {
    const char* name;
    void (*bind)(CTarget<CObject*>&, CObject*, CObject*);
  };
  const Variant variants[] = {
      {"attr", [](CTarget<CObject*>& t, CObject* o, CObject*) { t.bind(o, "d", "", nullptr, "other"); }},
      {"event", [](CTarget<CObject*>& t, CObject* o, CObject*) { t.bind(o, "d", "changed", nullptr, "target"); }},
      {"handler", [](CTarget<CObject*>& t, CObject* o, CObject* h) { t.bind(o, "d", "", h, "target"); }},
      {"default", [](CTarget<CObject*>& t, CObject* o, CObject*) { t.bind(o, "e", "", nullptr, "target"); }},
      {"owner", [](CTarget<CObject*>& t, CObject*, CObject* h) { t.bind(h, "d", "", nullptr, "target"); }},
  };
  CNode* other = node("h");
  // Each variant differs from a in exactly one binding input, and every one of them must compare
  // unequal.
  for (const Variant& v : variants) {
    CTarget<CObject*> c;
    v.bind(c, owner, other);
    EXPECT_FALSE(a == c) << v.name;
  }
}

TEST_F(CTargetFixture, StructArrayCreatesAndRemovesReferencesByEquality) {
  // remove finds items by equality. probe matches refs[1], so the count drops from 3 to 2 and the
  // "n2" item moves to index 1; the unbound refs[0] stays.
  CStructArray<CTarget<CObject*>, 32> refs;
  refs.setItemCount(3);
  refs[1].bind(owner, "n1", "", nullptr, "");
  refs[2].bind(owner, "n2", "", nullptr, "");
  CTarget<CObject*> probe;
  probe.bind(owner, "n1", "", nullptr, "");
  refs.remove(probe);
  ASSERT_EQ(refs.getItemCount(), 2);
  EXPECT_EQ(s(refs[1].getObjectName()), "n2");
}

// ---- binding ----

TEST_F(CTargetFixture, RebindMovesEachEventThenRunsTheChangeEventOnce) {
  CTraced<CObject> t;
  t.listen("e2", "on-e2");
  t.listen("e1", "on-e1");
  // The subscription is made only here. listen on an unbound reference just records the entry.
  t.bind(owner, "n1", "changed", nullptr, "");
  Trace.clear();
  t.bind(owner, "n2", "changed", nullptr, "");
  // The entries come out in the table's order, e1 before e2, not in the order they were listened.
  // Each one is withdrawn from n1 and subscribed on n2 before the next entry, and the change event
  // runs once after all of them.
  EXPECT_EQ(Trace, (Lines{"unlisten(n1,e1)", "listen(n2,e1,on-e1)", "unlisten(n1,e2)", "listen(n2,e2,on-e2)",
                          "owner:changed"}));
}

TEST_F(CTargetFixture, RebindToTheSameNameSubscribesEveryEntryAgain) {
  CTraced<CObject> t;
  t.listen("e1", "on-e1");
  t.bind(owner, "n1", "changed", nullptr, "");
  Trace.clear();
  // Binding to the same name does not skip anything: every entry is still withdrawn and subscribed
  // again, and the change event runs.
  t.bind(owner, "n1", "changed", nullptr, "");
  EXPECT_EQ(Trace, (Lines{"unlisten(n1,e1)", "listen(n1,e1,on-e1)", "owner:changed"}));
}

TEST_F(CTargetFixture, FirstBindingSetsTheHandlerAndRunsOnlyTheChangeEvent) {
  struct Case {
    const char* changeEvent;
    bool ownHandler;
    Lines expected;
  };
  const Case cases[] = {
      {"", false, {}},
      {"changed", false, {"owner:changed"}},
      {"changed", true, {"h:changed"}},
  };
  CNode* h = node("h");
  // A null handler makes the owner the handler. An empty change event runs nothing, and a given
  // one goes to the handler, so the result is "h:changed" when h is the handler.
  for (const Case& c : cases) {
    Trace.clear();
    CTraced<CObject> t;
    t.bind(owner, "ui.window-shared-data", c.changeEvent, c.ownHandler ? h : nullptr, "");
    EXPECT_EQ(t.getHandler(), c.ownHandler ? static_cast<CObject*>(h) : owner);
    EXPECT_EQ(Trace, c.expected) << c.changeEvent;
  }
}

TEST_F(CTargetFixture, SubscriptionsAreMadeOnTheOwnerWhateverTheHandler) {
  CNode* h = node("h");
  CNode* n1 = node("n1");
  CTraced<CObject> t;
  // h is only the handler, yet the trace shows "owner:on-e1": listened events are delivered to the
  // owner.
  t.bind(owner, "n1", "", h, "");
  t.listen("ping", "on-e1");
  send(n1, "ping");
  EXPECT_EQ(Trace, (Lines{"listen(n1,ping,on-e1)", "owner:on-e1"}));
}

TEST_F(CTargetFixture, BindingToAnEmptyNameWithdrawsAndSubscribesNothing) {
  CTraced<CObject> t;
  t.listen("e1", "on-e1");
  t.bind(owner, "n1", "", nullptr, "");
  Trace.clear();
  // An attribute the owner lacks gives an empty name; the default is not a fallback.
  t.bind(owner, "n1", "", nullptr, "missing");
  EXPECT_EQ(Trace, (Lines{"unlisten(n1,e1)"}));
  Trace.clear();
  // An empty default name with no attribute subscribes nothing, so the reset that follows has
  // nothing to withdraw.
  t.bind(owner, "", "", nullptr, "");
  t.reset();
  EXPECT_TRUE(Trace.empty());
}

TEST_F(CTargetFixture, OnlyBindRequiredLeavesTheReferenceRequired) {
  CTarget<CObject*> t;
  // Only bindRequired sets the flag. A later bind or bindByAttr clears it again.
  t.bindRequired(owner, "n1", "", nullptr, "");
  EXPECT_TRUE(t.getRequired());
  t.bind(owner, "n1", "", nullptr, "");
  EXPECT_FALSE(t.getRequired());
  t.bindRequired(owner, "n1", "", nullptr, "");
  t.bindByAttr(owner, "target", "", nullptr);
  EXPECT_FALSE(t.getRequired());
  EXPECT_EQ(s(t.getObjectName()), "");  // bindByAttr emptied the default name
}

TEST_F(CTargetFixture, PartlyExistingNamesSubscribeUnderTheNameTheyWouldHave) {
  CNode* panel = node("panel");
  node("sub", owner);
  struct Case {
    const char* name;
    const char* sender;
  };
  const Case cases[] = {
      {"panel.view.knob", "panel.view.knob"},
      {".sub.knob", "owner.sub.knob"},
      {"^panel", "panel"},
  };
  (void)panel;
  // None of the named objects below panel or sub exists. Each form is still subscribed under the
  // full name shown in its case, such as "owner.sub.knob" for ".sub.knob".
  for (const Case& c : cases) {
    Trace.clear();
    CTraced<CObject> t;
    t.listen("e1", "on-e1");
    t.bind(owner, c.name, "", nullptr, "");
    EXPECT_EQ(Trace, (Lines{std::string("listen(") + c.sender + ",e1,on-e1)"})) << c.name;
  }
}

TEST_F(CTargetFixture, NewOwnerTakesOverTheSubscriptionsOfTheOldOne) {
  CNode* other = node("other");
  CNode* n1 = node("n1");
  CTraced<CObject> t;
  t.listen("ping", "on-e1");
  t.bind(owner, "n1", "", nullptr, "");
  Trace.clear();
  // Only the owner changes. The subscription is withdrawn for the old owner and made again for the
  // new one, so the next ping reaches other and not owner.
  t.bind(other, "n1", "", nullptr, "");
  EXPECT_EQ(Trace, (Lines{"unlisten(n1,ping)", "listen(n1,ping,on-e1)"}));
  Trace.clear();
  send(n1, "ping");
  EXPECT_EQ(Trace, (Lines{"other:on-e1"}));
}

// ---- reset, destruction, copies ----

TEST_F(CTargetFixture, ResetWithdrawsEachEventOnceInOrder) {
  CTraced<CObject> t;
  t.bind(owner, "n1", "", nullptr, "");
  t.listen("e2", "on-e2");
  t.listen("e1", "on-e1");
  Trace.clear();
  // Listened in the order e2, e1, but withdrawn in table order. Afterwards the table is empty and
  // the owner is cleared, so a second reset withdraws nothing.
  t.reset();
  EXPECT_EQ(Trace, (Lines{"unlisten(n1,e1)", "unlisten(n1,e2)"}));
  EXPECT_EQ(t.getListenTable().count, 0);
  EXPECT_EQ(t.getOwner(), nullptr);
  Trace.clear();
  t.reset();
  EXPECT_TRUE(Trace.empty());
}

// Listening before any binding only fills the table. A reference destroyed in that state makes no
// calls, and the first bind subscribes every entry it holds.
TEST_F(CTargetFixture, EventsListenedBeforeBindingAreSubscribedByTheBinding) {
  {
    CTraced<CObject> t;
    t.listen("e1", "on-e1");
    EXPECT_TRUE(Trace.empty());
    EXPECT_EQ(t.getListenTable().count, 1);
  }
  EXPECT_TRUE(Trace.empty());  // destroyed with a table but nothing subscribed

  CTraced<CObject> t;
  t.listen("e1", "on-e1");
  t.bind(owner, "n1", "", nullptr, "");
  EXPECT_EQ(Trace, (Lines{"listen(n1,e1,on-e1)"}));
}

TEST_F(CTargetFixture, BindingAfterResetWithdrawsNothingItDidNotSubscribe) {
  CTraced<CObject> t;
  t.listen("e1", "on-e1");
  t.bind(owner, "n1", "", nullptr, "");
  // Reset empties the table, so e1 is forgotten and the following bind subscribes only e2,
  // withdrawing nothing.
  t.reset();
  t.listen("e2", "on-e2");
  Trace.clear();
  t.bind(owner, "n2", "", nullptr, "");
  EXPECT_EQ(Trace, (Lines{"listen(n2,e2,on-e2)"}));
}

TEST_F(CTargetFixture, CopyHasNoSubscriptionsOfItsOwn) {
  node("n1");
  // The source is on the heap so its destruction happens at a known point, after the copy is gone.
  auto* source = new CTraced<CObject>;
  source->bind(owner, "n1", "changed", nullptr, "");
  source->listen("e1", "on-e1");
  source->listen("e2", "on-e2");
  ASSERT_NE(source->get(), nullptr);
  Trace.clear();
  {
    // The copy compares equal, holds both table entries and resolves to the same object, yet it
    // owns no subscriptions: destroying it leaves Trace empty. Only deleting the source withdraws
    // e1 and e2.
    CTraced<CObject> copy(*source);
    EXPECT_TRUE(copy == *source);
    EXPECT_EQ(copy.getListenTable().count, 2);
    EXPECT_EQ(copy.get(), source->get());
  }
  EXPECT_TRUE(Trace.empty());  // the copy withdrew nothing and ran no change handling
  delete source;
  EXPECT_EQ(Trace, (Lines{"unlisten(n1,e1)", "unlisten(n1,e2)"}));
}

TEST_F(CTargetFixture, CopyThatFindsAnotherObjectNotifiesOnce) {
  node("n1");
  node("n2");
  setAttr(owner, "target", "n1");
  CTraced<CObject> source;
  source.bind(owner, "", "changed", nullptr, "target");
  ASSERT_NE(source.get(), nullptr);
  setAttr(owner, "target", "n2");
  // The copy is made after "target" changed to n2. Its first get finds n2 instead of the n1 it
  // copied and sends one "owner:changed"; its second get finds the same object again and sends
  // nothing.
  CTraced<CObject> copy(source);
  Trace.clear();
  EXPECT_EQ(s(copy.get()->getFullName()), "n2");
  EXPECT_EQ(s(copy.get()->getFullName()), "n2");
  EXPECT_EQ(Trace, (Lines{"owner:changed"}));
}

TEST_F(CTargetFixture, CopyBindingSubscribesEveryEntryAndWithdrawsNone) {
  CTraced<CObject> source;
  source.bind(owner, "n1", "", nullptr, "");
  source.listen("e1", "on-e1");
  CTraced<CObject> copy(source);
  Trace.clear();
  // The copy's first bind subscribes each copied entry but withdraws none, because the copy never
  // subscribed anything itself.
  copy.bind(owner, "n2", "", nullptr, "");
  EXPECT_EQ(Trace, (Lines{"listen(n2,e1,on-e1)"}));
}

TEST_F(CTargetFixture, SubscriptionUnderTheEmptyAbsoluteNameIsWithdrawnByReset) {
  CObject::SharedObject.reset();  // "shared::" names then denote the empty absolute name
  CTraced<CObject> t;
  t.listen("ping", "on-e1");
  t.bind(owner, "shared::x", "", nullptr, "");
  // The subscription is made under the empty name, so events sent by root reach the owner's
  // handler until reset withdraws it.
  EXPECT_EQ(Trace, (Lines{"listen(,ping,on-e1)"}));
  Trace.clear();
  send(root, "ping");  // the root's full name is the empty name
  EXPECT_EQ(Trace, (Lines{"owner:on-e1"}));
  Trace.clear();
  t.reset();
  EXPECT_EQ(Trace, (Lines{"unlisten(,ping)"}));
  Trace.clear();
  send(root, "ping");
  EXPECT_TRUE(Trace.empty());
}

TEST_F(CTargetFixture, HolderBindingThroughAChildNeverCallsItAfterItWent) {
  auto* holder = make<CChildBinder>(root, "test:binder", "holder");
  CNode* part = node("part", holder);
  // The owner is part, a child of holder, so ".inner" resolves to "holder.part.inner". Releasing
  // holder has to withdraw this before part is deleted, and the Gone check inside the traced
  // unlisten confirms that it does.
  holder->part.bind(part, ".inner", "", nullptr, "");
  holder->part.listen("ping", "on-e1");
  Trace.clear();
  holder->release();
  EXPECT_EQ(Trace, (Lines{"unlisten(holder.part.inner,ping)"}));
  EXPECT_EQ(Gone.count(part), 1u);
}

// ---- listen and change notification ----

TEST_F(CTargetFixture, ListeningAgainReplacesTheHandlerFromTheNextBinding) {
  CNode* n1 = node("n1");
  CTraced<CObject> t;
  t.bind(owner, "n1", "", nullptr, "");
  t.listen("ping", "on-e1");
  // Listening to the same event again replaces the handler name in the single table entry without
  // subscribing again. The owner keeps the on-e1 subscription until the next bind moves every
  // entry.
  t.listen("ping", "on-e2");
  ASSERT_EQ(t.getListenTable().count, 1);
  EXPECT_EQ(s(t.getListenTable().begin().value().handlerName), "on-e2");
  Trace.clear();
  send(n1, "ping");
  EXPECT_EQ(Trace, (Lines{"owner:on-e1"}));  // the owner keeps its first subscription
  t.bind(owner, "n1", "", nullptr, "");
  Trace.clear();
  send(n1, "ping");
  EXPECT_EQ(Trace, (Lines{"owner:on-e2"}));
}

TEST_F(CTargetFixture, ListeningWithoutANameOnlyRecordsTheEvent) {
  CTraced<CObject> t;
  // The attribute is missing, so the name is empty and listen only records the entry.
  t.bindByAttr(owner, "missing", "", nullptr);
  t.listen("e1", "on-e1");
  EXPECT_TRUE(Trace.empty());
  EXPECT_EQ(t.getListenTable().count, 1);
}

TEST_F(CTargetFixture, ListeningAfterTheNameChangedMovesThatEntry) {
  setAttr(owner, "target", "n1");
  CTraced<CObject> t;
  t.bindByAttr(owner, "target", "", nullptr);
  t.listen("e1", "on-e1");
  setAttr(owner, "target", "n2");
  Trace.clear();
  // The name changed from n1 to n2 after the first listen. Listening again withdraws under n1, the
  // name that was actually subscribed, and subscribes under n2; reset then withdraws under n2.
  t.listen("e1", "on-e1");
  t.reset();
  EXPECT_EQ(Trace, (Lines{"unlisten(n1,e1)", "listen(n2,e1,on-e1)", "unlisten(n2,e1)"}));
}

TEST_F(CTargetFixture, ViewAreaListenerAsksEveryNewObjectOnly) {
  CNode* n1 = node("n1");
  CTraced<CObject> t;
  t.bind(owner, "n1", "changed", nullptr, "");
  ASSERT_EQ(t.get(), n1);
  Trace.clear();
  // Listening to "view-area-update" makes the reference, after a change event, send
  // "request-view-area-updates" to every newly found non-null object. listen by itself asks
  // nothing.
  t.listen("view-area-update", "on-e1");
  EXPECT_EQ(Trace, (Lines{"listen(n1,view-area-update,on-e1)"}));  // no request yet
  Trace.clear();
  t.bind(owner, "n1", "changed", nullptr, "");  // object null: only the change event
  EXPECT_EQ(Trace, (Lines{"unlisten(n1,view-area-update)", "listen(n1,view-area-update,on-e1)", "owner:changed"}));
  Trace.clear();
  // The rebind left the remembered object null, so finding n1 again counts as a change: the owner
  // is notified first and then n1 is asked.
  t.get();
  EXPECT_EQ(Trace, (Lines{"owner:changed", "n1:request"}));
  Trace.clear();
  n1->release();
  t.get();  // a change to null asks nobody
  EXPECT_EQ(Trace, (Lines{"owner:changed"}));
}

TEST_F(CTargetFixture, OnlyTheExactViewAreaEventMakesAListener) {
  CNode* n1 = node("n1");
  // Only the exact, case-sensitive event name turns on the request; with these other spellings get
  // asks nothing.
  for (const char* event : {"View-area-update", "view-area-update2", "view-area"}) {
    CTarget<CObject*> t;
    t.listen(event, "on-e1");
    t.bind(owner, "n1", "", nullptr, "");
    Trace.clear();
    ASSERT_EQ(t.get(), n1);
    EXPECT_TRUE(Trace.empty()) << event;
  }
}

TEST_F(CTargetFixture, ChangeNotificationErrorsAreLoggedAndNotPassedOn) {
  CObject* plain = make<CRecorder>(root, "test:recorder", "plain");
  CConsoleCapture capture;
  CTarget<CObject*> t;
  t.listen("view-area-update", "on-e1");
  // The "fail" change handler returns an error, and CRecorder has no handler for the request. Both
  // errors end up in the log, yet get still returns plain.
  t.bind(owner, "plain", "fail", nullptr, "");
  EXPECT_EQ(t.get(), plain);
  const Lines out = logged(capture);
  auto contains = [&](const char* text) {
    for (const auto& line : out)
      if (line.find(text) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(contains("Handler failed."));
  EXPECT_TRUE(contains("Unknown event 'request-view-area-updates'."));
}

TEST_F(CTargetFixture, ListInterfaceTargetsResolveAndAskTheirObject) {
  make<CListNode>(root, "test:list", "list");
  node("plain");
  CTarget<IList*> t;
  t.listen("view-area-update", "on-e1");
  t.bind(owner, "list", "", nullptr, "");
  Trace.clear();
  // Resolution converts the found object to IList; the request still goes to the object itself, as
  // "list:request". A CNode without IList resolves to null.
  IList* found = t.get();
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->size(), 3);
  EXPECT_EQ(Trace, (Lines{"list:request"}));
  t.bind(owner, "plain", "", nullptr, "");
  EXPECT_EQ(t.get(), nullptr);
}

// ---- resolution ----

TEST_F(CTargetFixture, ResolutionFollowsObjectsAndNotifiesOnEveryChange) {
  CTarget<CObject*> t;
  t.bind(owner, "n1", "changed", nullptr, "");
  Trace.clear();
  // Going from null to null sends no notification. Every other change, including to null and back
  // from null, sends exactly one "owner:changed". The conversion operator resolves in the same way
  // as get.
  EXPECT_EQ(t.get(), nullptr);
  EXPECT_TRUE(Trace.empty());  // null after null
  CNode* n1 = node("n1");
  EXPECT_EQ(t.get(), n1);
  EXPECT_EQ(static_cast<CObject*>(t), n1);
  EXPECT_EQ(Trace, (Lines{"owner:changed"}));
  n1->release();
  Trace.clear();
  EXPECT_EQ(t.get(), nullptr);
  EXPECT_EQ(Trace, (Lines{"owner:changed"}));
  CNode* again = node("n1");
  Trace.clear();
  EXPECT_EQ(static_cast<CObject*>(t), again);
  EXPECT_EQ(t.get(), again);
  EXPECT_EQ(Trace, (Lines{"owner:changed"}));
}

TEST_F(CTargetFixture, ResolutionThroughAShortcutFollowsTheShortcutsTarget) {
  CNode* n1 = node("n1");
  CNode* n2 = node("n2");
  CObject* shortcut = make<CObject>(root, "core:shortcut", "sc");
  CObject* entry = make<CObject>(shortcut, "core:object", "entry");
  setAttr(entry, "target", "/n1");
  CTarget<CObject*> t;
  // sc.entry resolves through the shortcut to the object named by the entry's "target" attribute,
  // which is read again on every get.
  t.bind(owner, "sc.entry", "changed", nullptr, "");
  EXPECT_EQ(t.get(), n1);
  // Only the entry's attribute changes: no object is made, named or removed.
  setAttr(entry, "target", "/n2");
  Trace.clear();
  EXPECT_EQ(t.get(), n2);
  EXPECT_EQ(Trace, (Lines{"owner:changed"}));
}

TEST_F(CTargetFixture, ObjectOfAnotherClassCountsAsMissing) {
  make<CRecorder>(root, "test:recorder", "rec");
  node("n1");
  setAttr(owner, "target", "n1");
  CTarget<CNode*> t;
  t.bindRequired(owner, "", "changed", nullptr, "target");
  ASSERT_NE(t.get(), nullptr);
  setAttr(owner, "target", "rec");
  Trace.clear();
  CConsoleCapture capture;
  // A CTarget<CNode*> that finds a CRecorder counts it as missing: it notifies the change to null
  // and, being required, logs the not-found line and the owner line. A CTarget<CObject*> accepts
  // the same object.
  EXPECT_EQ(t.get(), nullptr);
  EXPECT_EQ(Trace, (Lines{"owner:changed"}));
  EXPECT_EQ(logged(capture), (Lines{"Target object not found: rec (attr: target)", "Owner: owner"}));

  CTarget<CObject*> any;
  any.bindByAttr(owner, "target", "", nullptr);
  EXPECT_NE(any.get(), nullptr);
}

TEST_F(CTargetFixture, UnresolvedReferencesLogOnlyWhenRequired) {
  struct Case {
    const char* what;
    void (*bind)(CTarget<CObject*>&, CObject*);
    Lines expected;  // for each of two calls
  };
  const Case cases[] = {
      {"unbound", [](CTarget<CObject*>&, CObject*) {}, {}},
      {"not required", [](CTarget<CObject*>& t, CObject* o) { t.bind(o, "nothing", "", nullptr, ""); }, {}},
      {"required", [](CTarget<CObject*>& t, CObject* o) { t.bindRequired(o, "nothing", "", nullptr, ""); },
       {"Target object not found: nothing (attr: )", "Owner: owner"}},
      {"missing attribute",
       [](CTarget<CObject*>& t, CObject* o) { t.bindRequired(o, "nothing", "", nullptr, "target"); },
       {"Target object not found:  (attr: target)", "Owner: owner"}},
  };
  // get is called twice, and the log is expected twice over, so a required reference logs on every
  // failed call, not just the first. The missing-attribute case logs an empty name rather than the
  // default "nothing".
  for (const Case& c : cases) {
    CTarget<CObject*> t;
    c.bind(t, owner);
    CConsoleCapture capture;
    EXPECT_EQ(t.get(), nullptr);
    EXPECT_EQ(t.get(), nullptr);
    Lines twice = c.expected;
    twice.insert(twice.end(), c.expected.begin(), c.expected.end());
    EXPECT_EQ(logged(capture), twice) << c.what;
  }
}

TEST_F(CTargetFixture, RequiredReferenceWithoutOwnerWritesOnlyTheNotFoundLine) {
  node("n1");
  CTarget<CObject*> t;
  // Bound without owner and handler: the change event has no receiver and is skipped.
  t.bindRequired(nullptr, "n1", "changed", nullptr, "a");
  // With both owner and handler null there is no handler, so the "Owner:" line is left out and no
  // change event runs.
  EXPECT_EQ(t.getHandler(), nullptr);
  CConsoleCapture capture;
  EXPECT_EQ(t.get(), nullptr);
  EXPECT_EQ(logged(capture), (Lines{"Target object not found: n1 (attr: a)"}));
  EXPECT_TRUE(Trace.empty());
}

TEST_F(CTargetFixture, LinesNarrowWideNamesAndAreCutTo1023Characters) {
  CString wide;
  wide.assignUTF8(reinterpret_cast<const unsigned char*>("\xC5\x81x"));
  ASSERT_TRUE(wide.isWideChar());
  const std::string longName(2000, 'a');
  CTarget<CObject*> t;
  CConsoleCapture capture;
  // The wide name is narrowed for the log line, giving the first expected line.
  t.bindRequired(owner, wide, "", nullptr, "");
  EXPECT_EQ(t.get(), nullptr);
  // Each failed get writes two lines, so out[2] is the not-found line for the 2000-character name,
  // cut to 1023 characters.
  t.bindRequired(owner, CString(longName.c_str()), "", nullptr, "");
  EXPECT_EQ(t.get(), nullptr);
  const Lines out = logged(capture);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0], "Target object not found: Ax (attr: )");
  EXPECT_EQ(out[2].size(), 1023u);
  EXPECT_EQ(out[2].substr(0, 30), "Target object not found: aaaaa");
}

// ---- member access ----

TEST_F(CTargetFixture, MemberAccessReturnsTheObjectSilently) {
  CNode* n1 = node("n1");
  CTarget<CNode*> t;
  t.bindRequired(owner, "n1", "", nullptr, "");
  CConsoleCapture capture;
  // A required reference that resolves logs nothing through operator->, even when operator-> is
  // used for a member call.
  EXPECT_EQ(t.operator->(), n1);
  EXPECT_EQ(t->getFullName(), n1->getFullName());
  EXPECT_EQ(capture.getLineCount(), 0);
}

TEST_F(CTargetFixture, MemberAccessOnNothingLogsWhichReferenceFailed) {
  make<CRecorder>(root, "test:recorder", "rec");
  struct Case {
    const char* what;
    void (*bind)(CTarget<CNode*>&, CObject* owner, CObject* root);
    Lines expected;
  };
  const Case cases[] = {
      {"never bound", [](CTarget<CNode*>&, CObject*, CObject*) {}, {"NULL pointer usage detected!", "ObjectName: "}},
      {"not required", [](CTarget<CNode*>& t, CObject* o, CObject*) { t.bind(o, "gone", "", nullptr, ""); },
       {"NULL pointer usage detected!", "Owner: owner", "ObjectName: gone"}},
      {"required", [](CTarget<CNode*>& t, CObject* o, CObject*) { t.bindRequired(o, "gone", "", nullptr, ""); },
       {"Target object not found: gone (attr: )", "Owner: owner", "NULL pointer usage detected!", "Owner: owner",
        "ObjectName: gone"}},
      {"other class", [](CTarget<CNode*>& t, CObject* o, CObject*) { t.bindRequired(o, "rec", "", nullptr, ""); },
       {"Target object not found: rec (attr: )", "Owner: owner", "NULL pointer usage detected!", "Owner: owner",
        "ObjectName: rec"}},
      {"owner without full name", [](CTarget<CNode*>& t, CObject*, CObject* r) { t.bind(r, "gone", "", nullptr, ""); },
       {"NULL pointer usage detected!", "Owner: ", "ObjectName: gone"}},
  };
  // operator-> and access both log "NULL pointer usage detected!", the owner line when there is an
  // owner, and the object name. A required reference writes its not-found lines first. The root
  // owner's empty full name gives "Owner: ".
  for (const Case& c : cases) {
    CTarget<CNode*> t;
    c.bind(t, owner, root);
    CConsoleCapture capture;
    EXPECT_EQ(t.operator->(), nullptr) << c.what;
    EXPECT_EQ(logged(capture), c.expected) << c.what;
    capture.clear();
    EXPECT_EQ(t.access(), nullptr);
    EXPECT_EQ(logged(capture), c.expected) << c.what << " (again)";
  }
}

TEST_F(CTargetFixture, MemberAccessAfterTheObjectWentNotifiesBeforeLogging) {
  CNode* n1 = node("n1");
  CTarget<CNode*> t;
  t.bind(owner, "n1", "log-changed", nullptr, "");
  ASSERT_EQ(t.get(), n1);
  n1->release();
  CConsoleCapture capture;
  // The reference notices that n1 is gone and runs "log-changed" before it writes the null-usage
  // lines, so "changed" comes first in the log.
  EXPECT_EQ(t.operator->(), nullptr);
  EXPECT_EQ(logged(capture), (Lines{"changed", "NULL pointer usage detected!", "Owner: owner", "ObjectName: n1"}));
}

}  // namespace
}  // namespace qen::test
