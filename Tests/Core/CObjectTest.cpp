/*
 * Tests the object tree built by ObjectFixture from CObjectTestSupport.h. Covers how children are
 * named and made by tag, how setters queued with a false flag wait until updateState, and how
 * read-only objects, shortcut entries, ancestry and notify or listener ids behave. Each test
 * builds children of the fixture's private root through make(), which runs addChild, init,
 * initAttrs and initChilds in that order. CRecorder's calls vector shows which setters ran and in
 * what order.
 */
#include "Core/CObject.h"

#include "Core/CConsoleCapture.h"
#include "CObjectTestSupport.h"

namespace qen::test {
namespace {

using ObjectTree = ObjectFixture;

TEST_F(ObjectTree, ChildNamesAreUniqueUnderTheirParent) {
  std::vector<std::string> names;
  // Three children asked for under the same name "p" get a "#n" suffix counted from 1, so the
  // names come out as p, p#1, p#2.
  for (int i = 0; i < 3; ++i) names.push_back(str(make(root, "core:object", "p")->getFullName()));
  EXPECT_EQ(names, (std::vector<std::string>{"p", "p#1", "p#2"}));
  // Releasing p#1 leaves a gap. The next check shows the gap is not reused: the new key is the
  // largest one in use (2) plus one.
  root->findObject("p#1")->release();
  EXPECT_EQ(str(make(root, "core:object", "p")->getName()), "p#3") << "largest key plus one";
  EXPECT_EQ(str(make(root, "core:object", "p#10")->getName()), "p#10") << "a free key is kept";
  EXPECT_EQ(str(make(root, "core:object", "p#10")->getName()), "p#11");
  // A key of 0 gives the bare name, so "q#0" is stored as "q".
  EXPECT_EQ(str(make(root, "core:object", "q#0")->getName()), "q");
  EXPECT_EQ(str(make(root, "core:object", "r#x")->getName()), "r") << "an unreadable key counts as 0";
  CObject* ui = make(root, "core:object", "ui");
  // A full name joins the names of the ancestors below the root with '.'.
  EXPECT_EQ(str(make(ui, "core:object", "main-window")->getFullName()), "ui.main-window");
}

TEST_F(ObjectTree, CreatesByTagWithTheClassHandlers) {
  CConsoleCapture capture;
  auto* recorder = make<CRecorder>(root, "test:recorder", "rec");
  EXPECT_EQ(str(recorder->getTag()), "test:recorder");
  // With the last argument true, the setter runs at once and its result is returned. No error is
  // expected and the call is logged as "a=1".
  EXPECT_FALSE(recorder->setAttribute("a", CString("1"), true));
  EXPECT_EQ(recorder->calls, (std::vector<std::string>{"a=1"}));
  EXPECT_EQ(capture.getLineCount(), 0);

  // A tag with no registered creator still yields a plain CObject that keeps the tag. One console
  // line reports this.
  CObject* plain = make(root, "nobody:knows", "plain");
  EXPECT_EQ(str(plain->getTag()), "nobody:knows");
  ASSERT_EQ(capture.getLineCount(), 1);
  EXPECT_EQ(str(capture.getLine(0)), "Creating CObject 'plain' (tag 'nobody:knows')");
  make(root, "content", "content");
  make(root, "template", "t");
  EXPECT_EQ(capture.getLineCount(), 1) << "no log line for content and template";
}

TEST_F(ObjectTree, CreateFunctionReturningNothingFails) {
  // The creator returns null. addChild must report an error and must not add anything to the
  // parent.
  addCreator("test:null", [] { return static_cast<CObject*>(nullptr); }, &CObject::registerHandlers);
  CObject* child = nullptr;
  CErrorCode err = root->addChild(child, "test:null", "n", false);
  ASSERT_TRUE(err);
  EXPECT_EQ(child, nullptr);
  EXPECT_EQ(root->getChilds().getItemCount(), 0);
}

TEST_F(ObjectTree, QueuedSettersRunLastInFirstOut) {
  auto* recorder = make<CRecorder>(root, "test:recorder", "rec");
  // Queued with false, so nothing runs yet. The second "a" replaces the value but keeps the first
  // queue slot.
  for (const char* name : {"a", "b", "c", "a"}) EXPECT_FALSE(recorder->setAttribute(name, CString(name), false));
  EXPECT_FALSE(recorder->setAttribute("a", CString("last"), false));
  EXPECT_TRUE(recorder->calls.empty());
  EXPECT_FALSE(recorder->updateState());
  // The queue runs from the newest slot back. "a" sits in the oldest slot, so it runs last and
  // carries its latest value "last".
  EXPECT_EQ(recorder->calls, (std::vector<std::string>{"c=c", "b=b", "a=last"}));
  EXPECT_FALSE(recorder->updateState()) << "an empty list";
  EXPECT_EQ(recorder->calls.size(), 3u);
}

TEST_F(ObjectTree, FailingSetterStopsTheRunAndCarriesLocations) {
  auto* recorder = make<CRecorder>(root, "test:recorder", "rec");
  EXPECT_FALSE(recorder->setAttribute("a", CString("1"), false));
  EXPECT_FALSE(recorder->setAttribute("fail", CString("1"), false));
  EXPECT_FALSE(recorder->setAttribute("b", CString("1"), false));
  CErrorCode err = recorder->updateState();
  ASSERT_TRUE(err);
  // Run from the newest slot: b runs, then fail stops the run. a is never called.
  EXPECT_EQ(recorder->calls, (std::vector<std::string>{"b=1"}));
  CString text;
  EXPECT_TRUE(isError(std::move(err), text, false));
  EXPECT_EQ(str(text), "Setter failed.\n");
  EXPECT_FALSE(recorder->updateState()) << "the attributes after the failure are no longer pending";
  EXPECT_EQ(recorder->calls.size(), 1u);

  // An immediate setter error carries the source location and ends its location line with the
  // object's full name ("rec").
  err = recorder->setAttribute("fail", 3, true);
  ASSERT_TRUE(err);
  const std::string lines = str(err->getLines());
  EXPECT_NE(lines.find("Setter failed.\n"), std::string::npos);
  EXPECT_NE(lines.find("Sources/Core/CObjectAttributes( "), std::string::npos) << lines;
  EXPECT_NE(lines.find(" ) // rec\n"), std::string::npos) << lines;
}

TEST_F(ObjectTree, ReadOnlyObjectsRefuseChanges) {
  // After SharedObject is reset, a newly made child reports read-only. The next checks show how
  // such an object answers.
  CObject::SharedObject.reset();
  CObject* frozen = make(root, "core:object", "frozen");
  EXPECT_TRUE(frozen->isReadOnly());
  // The refused change returns no error, but the value is not stored: the attribute still reads 0.
  EXPECT_FALSE(frozen->setAttribute("x", 5, true));
  EXPECT_EQ(frozen->getIntAttribute("x"), 0);
  CObject* child = nullptr;
  CErrorCode err = frozen->addChild(child, "core:object", "c", false);
  CString text;
  EXPECT_TRUE(isError(std::move(err), text, false));
  EXPECT_EQ(str(text), "Error adding child to read-only object.\n");
  EXPECT_EQ(frozen->getChilds().getItemCount(), 0);
}

TEST_F(ObjectTree, ShortcutChildrenAreMarked) {
  CObject* shortcut = make(root, "core:shortcut", "sc");
  // Only the children of a core:shortcut are marked as entries. The shortcut object itself is not.
  EXPECT_TRUE(make(shortcut, "core:object", "entry")->isShortcutEntry());
  EXPECT_FALSE(shortcut->isShortcutEntry());
}

TEST_F(ObjectTree, IdentityOfRootsAndNumericNames) {
  // The root has an empty name, so its children's full names have no leading '.'.
  EXPECT_EQ(str(root->getFullName()), "");
  EXPECT_EQ(str(root->getName()), "");
  CObject* five = make(root, "core:object", "5");
  EXPECT_EQ(str(five->getFullName()), "5");
  CObject* abc = make(root, "core:object", "a");
  CObject* ab = make(abc, "core:object", "b");
  CObject* abcd = make(ab, "core:object", "c");
  CObject* abx = make(abc, "core:object", "bc");
  EXPECT_TRUE(abcd->descendsFrom(ab));
  EXPECT_FALSE(ab->descendsFrom(abcd));
  EXPECT_FALSE(ab->descendsFrom(ab));
  EXPECT_TRUE(ab->descendsFromOrEqual(ab));
  // "a.bc" shares a name prefix with "a.b" but is a sibling, not a descendant. The test rules out
  // matching by name text.
  EXPECT_FALSE(abx->descendsFromOrEqual(ab));
  EXPECT_TRUE(abcd->descendsFrom(root));
  EXPECT_TRUE(root->descendsFromOrEqual(root));
}

TEST_F(ObjectTree, NotifyServerIdsAndListenerIds) {
  CObject* child = make(root, "core:object", "c");
  // The root listens with id 0 and its first child gets 1.
  EXPECT_EQ(root->getListenerId(), 0);
  EXPECT_EQ(child->getListenerId(), 1);
  EXPECT_GT(child->getNotifyServerId(), 0);
  // All objects in one tree report the id of the notify server passed to initRoot.
  EXPECT_EQ(child->getNotifyServerId(), root->getNotifyServerId());
  // SharedObject was rooted with no server, so it reports 0 as server id and -1 as listener id.
  EXPECT_EQ(CObject::SharedObject->getNotifyServerId(), 0) << "no server: no id, no crash";
  EXPECT_EQ(CObject::SharedObject->getListenerId(), -1);
}

}  // namespace
}  // namespace qen::test
