/*
 * Tests CAttrDoubler, an object that takes a list of target paths and an attribute name and
 * forwards each "value" it is given to that attribute on every target. The fixture registers its
 * creator and builds a "ui" object with two recorder children, a and b. build() adds a doubler
 * under a chosen parent and sets its attributes without applying them. It then runs init,
 * initAttrs, initChilds and updateState in that order and returns the first error. Tests read each
 * recorder's calls list, whose entries here take the form "x=v".
 */
#include "Core/CAttrDoubler.h"

#include "CObjectTestSupport.h"

namespace qen::test {
namespace {

class AttrDoubler : public ObjectFixture {
 protected:
  void SetUp() override {
    ObjectFixture::SetUp();
    // The creator and handler registration must be in place before any addChild names
    // "core:attr-doubler".
    addCreator("core:attr-doubler", &CAttrDoubler::create, &CAttrDoubler::registerHandlers);
    ui = make(root, "core:object", "ui");
    a = make<CRecorder>(ui, "test:recorder", "a");
    b = make<CRecorder>(ui, "test:recorder", "b");
  }
  /// A doubler under parent with the given attributes set before init ("value" deferred, as
  /// the mark-up build does); init's error is returned, the state update runs after it.
  CErrorCode build(CObject* parent, const char* target, const char* attr, const char* value) {
    CObject* child = nullptr;
    // If addChild fails, this returns before doubler is assigned, so the member keeps whatever it
    // held before.
    if (auto err = parent->addChild(child, "core:attr-doubler", "doubler", false)) return err;
    doubler = static_cast<CAttrDoubler*>(child);
    if (target) {
      EXPECT_FALSE(doubler->setAttribute("target", CString(target), false));
    }
    if (attr) {
      EXPECT_FALSE(doubler->setAttribute("attr", CString(attr), false));
    }
    if (value) {
      EXPECT_FALSE(doubler->setAttribute("value", CString(value), false));
    }
    // Each step runs only if the one before succeeded; after a failed init the doubler stays under
    // parent with the targets it had resolved so far.
    if (auto err = doubler->init()) return err;
    if (auto err = doubler->initAttrs()) return err;
    if (auto err = doubler->initChilds()) return err;
    return doubler->updateState();
  }
  // Set in SetUp; doubler is set by build() and points at the most recently built doubler.
  CObject* ui = nullptr;
  CRecorder *a = nullptr, *b = nullptr;
  CAttrDoubler* doubler = nullptr;
};

// Leading, trailing and repeated blanks in the target list yield no empty entries, and the two
// paths resolve in order to a and b.
TEST_F(AttrDoubler, ExtraBlanksInTargetAreSkipped) {
  ASSERT_FALSE(build(ui, " ui.a  ui.b ", "x", nullptr));
  ASSERT_EQ(doubler->getTargets().getItemCount(), 2);
  EXPECT_EQ(doubler->getTargets()[0].get(), a);
  EXPECT_EQ(doubler->getTargets()[1].get(), b);
  EXPECT_EQ(str(doubler->getAttributeName()), "x");
}

// A null, empty or blank-only target list gives the same error, and its second line carries the
// source location and the object path "ui.doubler".
TEST_F(AttrDoubler, InitFailsWithoutTargets) {
  for (const char* target : {static_cast<const char*>(nullptr), "", "   "}) {
    CErrorCode err = build(ui, target, "x", nullptr);
    ASSERT_TRUE(err);
    EXPECT_EQ(str(err->lines[0]), "No target objects specified.");
    EXPECT_NE(str(err->lines[1]).find("Sources/Core/CAttrDoubler( "), std::string::npos);
    EXPECT_NE(str(err->lines[1]).find(" // ui.doubler"), std::string::npos);
    // The failed doubler stays a child of ui, so it is released before the next round adds another
    // one named "doubler".
    doubler->release();
  }
}

// Resolution stops at the first missing path: a, found before it, is kept, and b, listed after it,
// is not added.
TEST_F(AttrDoubler, InitFailsOnAMissingTargetKeepingThoseFoundBefore) {
  CErrorCode err = build(ui, "ui.a ui.missing ui.b", "x", nullptr);
  ASSERT_TRUE(err);
  EXPECT_EQ(str(err->lines[0]), "Target object 'ui.missing' not found.");
  ASSERT_EQ(doubler->getTargets().getItemCount(), 1);
  EXPECT_EQ(doubler->getTargets()[0].get(), a);
}

// Before init no targets are resolved, so even a value applied at once reaches no recorder.
TEST_F(AttrDoubler, ValueSetBeforeInitForwardsNowhere) {
  CObject* child = nullptr;
  ASSERT_FALSE(ui->addChild(child, "core:attr-doubler", "doubler", false));
  ASSERT_FALSE(child->setAttribute("target", CString("ui.a"), true));
  ASSERT_FALSE(child->setAttribute("attr", CString("x"), true));
  EXPECT_FALSE(child->setAttribute("value", CString("early"), true));
  EXPECT_TRUE(a->calls.empty());
}

// The list names b before a; updateState forwards the deferred "true" once to each, and the
// targets hold it as a Bool rather than as text.
TEST_F(AttrDoubler, StateUpdateForwardsTheFirstValueInTargetOrder) {
  ASSERT_FALSE(build(ui, "ui.b ui.a", "x", "true"));
  EXPECT_EQ(a->calls, std::vector<std::string>{"x=true"});
  EXPECT_EQ(b->calls, std::vector<std::string>{"x=true"});
  EXPECT_EQ(a->findAttribute("x")->getType(), CAttribute::Bool);
  EXPECT_TRUE(b->getBoolAttribute("x"));
}

// Every set forwards again, including one that repeats the current value, and an int set arrives
// as its decimal text "7".
TEST_F(AttrDoubler, EveryLaterSetForwardsAgain) {
  ASSERT_FALSE(build(ui, "ui.a", "x", "1"));
  ASSERT_FALSE(doubler->setAttribute("value", CString("1"), true));
  ASSERT_FALSE(doubler->setAttribute("value", 7, true));
  EXPECT_EQ(a->calls, (std::vector<std::string>{"x=1", "x=1", "x=7"}));
}

// The doubler lives under button, and its value links to button's value. The link's current
// "false" is forwarded at build time, and each later set of button's value is forwarded as well.
TEST_F(AttrDoubler, FollowsABoolThroughASchemeLinkAlsoWithoutChange) {
  CRecorder* button = make<CRecorder>(ui, "test:recorder", "button");
  ASSERT_FALSE(button->setAttribute("value", CString("false"), true));
  ASSERT_FALSE(build(button, "ui.a", "is-show-hints", "{*/^ value}"));
  EXPECT_EQ(str(a->getStringAttribute("is-show-hints")), "false");
  ASSERT_FALSE(button->setAttribute("value", CString("true"), true));
  EXPECT_EQ(str(a->getStringAttribute("is-show-hints")), "true");
  EXPECT_EQ(a->findAttribute("is-show-hints")->getType(), CAttribute::Bool);
  // a's attribute is overwritten directly so that the next forward can be seen; the returned error
  // code is reset because it is not under test.
  a->setAttribute("is-show-hints", CString("changed"), true).reset();
  ASSERT_FALSE(button->setAttribute("value", CString("true"), true));
  EXPECT_EQ(str(a->getStringAttribute("is-show-hints")), "true") << "the same value is forwarded again";
}

// With no attr name the doubler still takes values without error but sets nothing on its targets.
TEST_F(AttrDoubler, MissingAttrMakesForwardingANoOp) {
  ASSERT_FALSE(build(ui, "ui.a", nullptr, "v"));
  EXPECT_FALSE(doubler->setAttribute("value", CString("w"), true));
  EXPECT_TRUE(a->calls.empty());
}

// A set of "fail" on a recorder yields "Setter failed."; a later line of the error comes from the
// doubler's source, and b, after a in the list, is never set.
TEST_F(AttrDoubler, TargetErrorStopsTheForwarding) {
  ASSERT_FALSE(build(ui, "ui.a ui.b", "fail", nullptr));
  CErrorCode err = doubler->setAttribute("value", CString("v"), true);
  ASSERT_TRUE(err);
  EXPECT_EQ(str(err->lines[0]), "Setter failed.");
  bool viaDoubler = false;
  for (int i = 1; i < err->lines.getItemCount(); ++i)
    viaDoubler |= str(err->lines[i]).find("Sources/Core/CAttrDoubler( ") == 0;
  EXPECT_TRUE(viaDoubler) << lines(err);
  EXPECT_EQ(b->findAttribute("fail"), nullptr) << "later targets are not set";
}

// A target released after init is skipped without error. A new recorder named b is not used
// either, because the doubler keeps the objects resolved at init rather than their paths.
TEST_F(AttrDoubler, TargetReleasedBeforeTheDoublerIsSkipped) {
  ASSERT_FALSE(build(ui, "ui.a ui.b", "x", nullptr));
  a->release();
  ASSERT_FALSE(doubler->setAttribute("value", CString("v"), true));
  EXPECT_EQ(b->calls, std::vector<std::string>{"x=v"});
  CRecorder* replacement = make<CRecorder>(ui, "test:recorder", "b");
  b->release();
  ASSERT_FALSE(doubler->setAttribute("value", CString("w"), true));
  EXPECT_TRUE(replacement->calls.empty()) << "a replacement is not the target that init resolved";
}

// "^" names the doubler's parent and "shared::s" a child of the shared object; both stay targets
// and receive the value.
TEST_F(AttrDoubler, AncestorAndSharedTargetsStayInUse) {
  CRecorder* shared = make<CRecorder>(CObject::SharedObject.get(), "test:recorder", "s");
  CRecorder* parent = make<CRecorder>(ui, "test:recorder", "p");
  ASSERT_FALSE(build(parent, "^ shared::s", "x", nullptr));
  ASSERT_FALSE(doubler->setAttribute("value", CString("v"), true));
  EXPECT_EQ(parent->calls, std::vector<std::string>{"x=v"});
  EXPECT_EQ(shared->calls, std::vector<std::string>{"x=v"});
}

}  // namespace
}  // namespace qen::test
