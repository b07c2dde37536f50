/*
 * Checks the order in which a released subtree tears itself down, how release keeps the parent's
 * name tables in step, and how scheme links between attributes are made, followed, refused and
 * undone. CTraced records each stage of its release into the global Trace, which the fixture
 * clears before every test. The scheme tests use the recorder type to see every setter call that a
 * linked value triggers.
 */
#include "CObjectTestSupport.h"

namespace qen::test {
namespace {

// Shared by every CTraced instance; cleared in ObjectRelease::SetUp.
std::vector<std::string> Trace;

class CTraced : public CObject {
 public:
  static CObject* create() { return new CTraced; }
  // Uses the stored name because the name is captured in releaseListeners, the first hook the
  // trace shows for each object.
  ~CTraced() override { Trace.push_back("delete " + name); }
  void releaseListeners() override {
    // The name is copied here so the later detach and delete entries can still report it.
    name = str(getName());
    Trace.push_back("listeners " + name);
    CObject::releaseListeners();
  }
  void performRelease() override {
    Trace.push_back("detach " + name);
    CObject::performRelease();
  }
  static std::string str(const CString& s) { return reinterpret_cast<const char*>(s.convertToASCII().narrowData()); }
  std::string name;
};

class ObjectRelease : public ObjectFixture {
 protected:
  void SetUp() override {
    ObjectFixture::SetUp();
    addCreator("test:traced", &CTraced::create, &CObject::registerHandlers);
    Trace.clear();
  }
};

TEST_F(ObjectRelease, ReleasesLeavesFirstAndYoungestFirst) {
  CObject* r = make(root, "test:traced", "r");
  CObject* a = make(r, "test:traced", "a");
  make(a, "test:traced", "a1");
  make(a, "test:traced", "a2");
  make(r, "test:traced", "b");
  r->release();
  // For each object, listeners are released first; then its children go, youngest first, each
  // fully; then the object itself is detached and deleted.
  EXPECT_EQ(Trace, (std::vector<std::string>{
                       "listeners r", "listeners b", "detach b", "delete b", "listeners a", "listeners a2",
                       "detach a2", "delete a2", "listeners a1", "detach a1", "delete a1", "detach a",
                       "delete a", "detach r", "delete r"}));
  EXPECT_EQ(root->getChilds().getItemCount(), 0);
  EXPECT_EQ(root->findObject("r"), nullptr);
}

TEST_F(ObjectRelease, RemovesTheChildFromItsParentsTables) {
  CObject* p = make(root, "core:object", "p");
  CObject* p1 = make(root, "core:object", "p");
  CObject* p3 = make(root, "core:object", "p#3");
  p3->release();
  EXPECT_EQ(root->findObject("p"), p);
  EXPECT_EQ(root->findObject("p#1"), p1);
  // After p#3 goes, the bare "#" suffix falls back to the largest key left, p#1.
  EXPECT_EQ(root->findObject("p#"), p1);
  p->release();
  p1->release();
  EXPECT_EQ(root->getChilds().getItemCount(), 0);
  // Once the last "p" is released, the base is gone, so a new child gets the plain name again
  // instead of a suffix.
  EXPECT_EQ(str(make(root, "core:object", "p")->getName()), "p") << "the base was removed with its last key";
}

TEST_F(ObjectRelease, ADuplicateAfterTheLargestKeyTakesTheFirstFreeOne) {
  // 2147483647 is the largest int, so no suffix above it exists and the next duplicate must take
  // the first free number, 1.
  CObject* top = make(root, "core:object", "p#2147483647");
  CObject* p = make(root, "core:object", "p");
  CObject* next = make(root, "core:object", "p");
  // The plain "p" was free, so the first duplicate took it; this is the second.
  EXPECT_EQ(str(next->getName()), "p#1");
  EXPECT_EQ(root->findObject("p#2147483647"), top);
  EXPECT_EQ(root->findObject("p"), p);
  next->release();
  top->release();
  EXPECT_EQ(root->findObject("p#1"), nullptr);
  EXPECT_EQ(root->findObject("p"), p);
}

TEST_F(ObjectRelease, AChildWithADotInItsNameLeavesOnlyItsOwnEntry) {
  CObject* p = make(root, "core:object", "p");
  CObject* b = make(p, "core:object", "b");
  CObject* dotted = make(p, "core:object", "a.b");
  // A dot inside a child's own name is looked up as one key by getNamedChild, not split into
  // segments.
  EXPECT_EQ(p->getNamedChild("a.b"), dotted);
  dotted->release();
  EXPECT_EQ(p->getNamedChild("a.b"), nullptr);
  EXPECT_EQ(p->getNamedChild("b"), b) << "the sibling whose name ends the same keeps its entry";
}

TEST_F(ObjectRelease, ReleaseChildBridgedWithoutSenderDoesNothing) {
  CObject* child = make(root, "core:object", "c");
  CEventParams params;
  // Outcomes shown here: with no sender, or a sender that names no child, the event succeeds and
  // changes nothing; a sender naming an existing child releases it.
  EXPECT_FALSE(root->runEvent("release-child-bridged", params));
  params["sender"].assignOptimal(CString("gone"));
  EXPECT_FALSE(root->runEvent("release-child-bridged", params));
  EXPECT_EQ(root->findObject("c"), child);
  params["sender"].assignOptimal(CString("c"));
  EXPECT_FALSE(root->runEvent("release-child-bridged", params));
  EXPECT_EQ(root->findObject("c"), nullptr);
}

TEST_F(ObjectRelease, ReleaseBridgedWithoutBridgeDoesNothing) {
  CObject* child = make(root, "core:object", "c");
  // With no bridge set, releaseBridged leaves the object in place.
  child->releaseBridged();
  EXPECT_EQ(root->findObject("c"), child);
}

class ObjectSchemes : public ObjectFixture {};

TEST_F(ObjectSchemes, AChainOfThreeFollowsEveryChange) {
  CObject* a = make(root, "core:object", "a");
  auto* b = make<CRecorder>(root, "test:recorder", "b");
  auto* c = make<CRecorder>(root, "test:recorder", "c");
  ASSERT_FALSE(a->setAttribute("x", 1, true));
  ASSERT_FALSE(b->setAttribute("x", CString("{*/a x}"), true));
  ASSERT_FALSE(c->setAttribute("value", CString("{*/b x}"), true));
  EXPECT_EQ(b->getIntAttribute("x"), 1);
  EXPECT_EQ(c->getIntAttribute("value"), 1);
  b->calls.clear();
  c->calls.clear();
  // The repeated 7 is sent on too: each set on the scheme reaches followers even when the value
  // does not change.
  for (int v : {7, 7, 9}) ASSERT_FALSE(a->setAttribute("x", v, true));
  EXPECT_EQ(b->calls, (std::vector<std::string>{"x=7", "x=7", "x=9"}));
  EXPECT_EQ(c->calls, (std::vector<std::string>{"value=7", "value=7", "value=9"}));
  EXPECT_EQ(c->findAttribute("value")->getType(), CAttribute::Int) << "the value travels as an attribute";

  // Releasing the middle link breaks the chain, so c hears nothing more from a.
  b->release();
  c->calls.clear();
  EXPECT_FALSE(a->setAttribute("x", 3, true)) << "a released follower is no longer told";
  EXPECT_TRUE(c->calls.empty());
}

TEST_F(ObjectSchemes, RefusedLinksGiveEmptyText) {
  CObject* a = make(root, "core:object", "a");
  ASSERT_FALSE(a->setAttribute("x", 5, true));
  struct Case {
    const char* value;
  } cases[] = {{"{*/. x}"}, {"{*/^}"}, {"{*/^ }"}, {"{*/missing x}"}, {"{*a#1 x}"}};
  for (const auto& c : cases) {
    EXPECT_FALSE(a->setAttribute("y", CString(c.value), true));
    EXPECT_EQ(str(a->getStringAttribute("y")), "") << c.value;
  }
  CObject* b = make(root, "core:object", "b");
  ASSERT_FALSE(b->setAttribute("y", CString("{*a x extra}"), true));
  EXPECT_EQ(b->getIntAttribute("y"), 5) << "a child of an ancestor by base name; extra pieces ignored";
}

TEST_F(ObjectSchemes, LinksNeverCloseACycle) {
  CObject* a = make(root, "core:object", "a");
  CObject* b = make(root, "core:object", "b");
  ASSERT_FALSE(b->setAttribute("x", CString("{*/a x}"), true));
  // b already follows a, so a link back would close a cycle; it is dropped quietly and a's x holds
  // empty text.
  EXPECT_FALSE(a->setAttribute("x", CString("{*/b x}"), true)) << "refused, not an error";
  EXPECT_FALSE(a->setAttribute("x", 4, true)) << "one set does not propagate without end";
  EXPECT_EQ(b->getIntAttribute("x"), 4);
  CErrorCode err = a->processSchemeAttribute("/b x", true);
  CString text;
  ASSERT_TRUE(isError(std::move(err), text, false));
  // The same cycle requested through processSchemeAttribute is an error rather than a quiet
  // refusal.
  EXPECT_EQ(str(text), "Circular scheme '/b' reference.\n");
}

TEST_F(ObjectSchemes, ProcessSchemeAttributeLinksPairsAndWholeObjects) {
  CObject* scheme = make(root, "core:object", "s");
  ASSERT_FALSE(scheme->setAttribute("a", 1, true));
  ASSERT_FALSE(scheme->setAttribute("b", 2, true));
  auto* f = make<CRecorder>(root, "test:recorder", "f");
  // "a=value" maps the scheme's a onto the follower's "value"; a bare "b" keeps its name.
  ASSERT_FALSE(f->processSchemeAttribute("/s a=value b", true));
  EXPECT_EQ(f->getIntAttribute("value"), 1);
  EXPECT_EQ(f->getIntAttribute("b"), 2);
  ASSERT_FALSE(scheme->setAttribute("a", 10, true));
  EXPECT_EQ(f->getIntAttribute("value"), 10);

  CObject* g = make(root, "core:object", "g");
  // A link with no attribute list follows the whole scheme.
  ASSERT_FALSE(g->processSchemeAttribute("/s", true));
  EXPECT_EQ(g->getIntAttribute("a"), 10);
  ASSERT_FALSE(scheme->setAttribute("new", 3, true));
  EXPECT_EQ(g->getIntAttribute("new"), 3) << "an empty link map follows every attribute";

  CObject::SharedObject.reset();
  CObject* frozen = make(root, "core:object", "frozen");
  // After the shared tree is reset, attaching to an object made from then on fails with the
  // read-only error.
  CErrorCode err = f->processSchemeAttribute("/frozen", true);
  CString text;
  ASSERT_TRUE(isError(std::move(err), text, false));
  EXPECT_EQ(str(text), "Attaching to read-only scheme '/frozen' is an error.\n");
  (void)frozen;
}

TEST_F(ObjectSchemes, AFollowerWhoseFirstCopyFailedStillLeavesItsSchemeOnRelease) {
  CObject* scheme = make(root, "core:object", "s");
  ASSERT_FALSE(scheme->setAttribute("fail", 1, true));
  auto* f = make<CRecorder>(root, "test:recorder", "f");
  // Copying "fail" into the recorder fails, yet the link is already made, which the release below
  // must still undo.
  EXPECT_TRUE(f->processSchemeAttribute("/s fail", true)) << "the follower's setter fails";
  f->release();
  // Had the released follower stayed linked, this set would reach it.
  EXPECT_FALSE(scheme->setAttribute("fail", 2, true)) << "the released follower is not told";

  CObject* g = make(root, "core:object", "g");
  EXPECT_FALSE(g->processSchemeAttribute("/s fail", true));
  auto* h = make<CRecorder>(root, "test:recorder", "h");
  ASSERT_FALSE(h->setAttribute("x", 5, true));
  // h's setter fails on the copied value, but h still counts as following g.
  EXPECT_TRUE(h->processSchemeAttribute("/g fail", true));
  // g linking back to h would close a cycle through the half-made link, so it is refused.
  EXPECT_FALSE(g->setAttribute("x", CString("{*/h x}"), true));
  EXPECT_EQ(str(g->getStringAttribute("x")), "") << "the half-made link still counts against a cycle";
}

TEST_F(ObjectSchemes, FollowingAWholeSchemeKeepsTheFollowersOwnName) {
  CObject* scheme = make(root, "core:object", "s");
  ASSERT_FALSE(scheme->setAttribute("a", 1, true));
  CObject* parent = make(root, "core:object", "p");
  CObject* g = make(parent, "core:object", "g");
  // Following the whole scheme copies attributes only; g keeps its place and name under p.
  ASSERT_FALSE(g->processSchemeAttribute("/s", true));
  EXPECT_EQ(g->getIntAttribute("a"), 1);
  EXPECT_EQ(str(g->getFullName()), "p.g");
  EXPECT_EQ(root->findObject("p.g"), g);

  g->release();
  // Release removes g from its parent's names even though it was a scheme follower.
  EXPECT_EQ(root->findObject("p.g"), nullptr) << "the follower left its parent's names";
  EXPECT_EQ(root->findObject("s"), scheme);
}

}  // namespace
}  // namespace qen::test
