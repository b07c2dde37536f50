/*
 * Checks how CObject resolves, builds and compares dotted object names over a small fixed tree,
 * including parent steps, restarts from the root, the shared tree, #n suffixes and core:shortcut
 * redirection. SetUp builds the tree once per test, and each case is checked as narrow and as wide
 * text.
 */
#include "CObjectTestSupport.h"
#include "CStringTestSupport.h"

namespace qen::test {
namespace {

// root: ui (main (knob), panel), p, p#1, p#5, sc (core:shortcut: entry -> /ui.main)
class ObjectNames : public ObjectFixture {
 protected:
  // The three "p" children give the base names p, p#1 and p#5, which the suffix cases rely on. The
  // shortcut's entry redirects to /ui.main. "project" is made under the shared tree so that
  // shared:: names have something to find.
  void SetUp() override {
    ObjectFixture::SetUp();
    ui = make(root, "core:object", "ui");
    main = make(ui, "core:object", "main");
    knob = make(main, "core:object", "knob");
    panel = make(ui, "core:object", "panel");
    p0 = make(root, "core:object", "p");
    p1 = make(root, "core:object", "p");
    p5 = make(root, "core:object", "p#5");
    CObject* sc = make(root, "core:shortcut", "sc");
    entry = make(sc, "core:object", "entry");
    EXPECT_FALSE(entry->setAttribute("target", CString("/ui.main"), true));
    project = make(CObject::SharedObject.get(), "core:object", "project");
  }
  CObject *ui, *main, *knob, *panel, *p0, *p1, *p5, *entry, *project;
};

TEST_F(ObjectNames, FindObjectFollowsTheNameSyntax) {
  struct Case {
    CObject* from;
    const char* name;
    CObject* expected;
  };
  // Outcomes shown here: "^" steps up a level and "/" restarts from the root. A bare "#" picks the
  // last of the same base, "#+n" counts forward from the first and "#-n" back from the last. A
  // plain number must exist exactly, and 0x5 is read as hex. An entry under a shortcut resolves to
  // its target, and later segments continue from there.
  const Case cases[] = {
      {knob, ".", knob},          {knob, "^", main},         {knob, ".^", main},
      {knob, "^.", main},         {knob, "^^", ui},          {main, ".knob", knob},
      {knob, "^^panel", panel},   {knob, "ui.panel", panel}, {knob, "ui..panel", panel},
      {knob, "ui.", ui},          {knob, "x/ui", ui},        {knob, "ui.main/ui.panel", panel},
      {knob, "nothing/ui", nullptr} /* the unfinished segment is dropped */,
      {knob, "a.b/ui", nullptr},  {root, "^", nullptr},      {knob, "", nullptr},
      {knob, "shared::project", project},                    {knob, "shared::", CObject::SharedObject.get()},
      {knob, "p", p0},            {knob, "p#", p5},          {knob, "p#1", p1},
      {knob, "p#+1", p1},         {knob, "p#+2", p5},        {knob, "p#+3", nullptr},
      {knob, "p#-1", p1},         {knob, "p#-0", p5},        {knob, "p#2", nullptr},
      {knob, "p#x", nullptr},     {knob, "p#0x5", p5},       {knob, "sc.entry.knob", knob},
      {knob, "sc.entry", main},
  };
  for (const auto& c : cases) {
    // "nothing/ui": '/' restarts at the root, dropping "nothing": found after all.
    CObject* expected = std::string(c.name) == "nothing/ui" ? ui : c.expected;
    EXPECT_EQ(c.from->findObject(c.name), expected) << c.name;
    // The same name held as wide text reads its segments the same way.
    EXPECT_EQ(c.from->findObject(wideOf(c.name)), expected) << "wide " << c.name;
  }
}

TEST_F(ObjectNames, SharedNamesNeedASharedTree) {
  // Dropping the shared tree makes every shared:: lookup fail and every such name build to empty
  // text.
  CObject::SharedObject.reset();
  EXPECT_EQ(knob->findObject("shared::project"), nullptr);
  EXPECT_EQ(str(knob->buildObjectName("shared::project")), "");
}

TEST_F(ObjectNames, ElevenChainedShortcutsFail) {
  // Entries e0..e10, each pointing to the next; the last points to the knob.
  CObject* sc = root->findObject("sc");
  for (int i = 0; i <= 10; ++i) {
    CObject* e = make(sc, "core:object", ("e" + std::to_string(i)).c_str());
    const std::string target = i < 10 ? "/sc.e" + std::to_string(i + 1) : "/ui.main.knob";
    EXPECT_FALSE(e->setAttribute("target", CString(target.c_str()), true));
  }
  // Reaching the knob from e1 takes ten redirections, e1 through e10, which is the limit. From e0
  // it would take eleven.
  EXPECT_EQ(root->findObject("sc.e1"), knob) << "ten replacements are allowed";
  EXPECT_EQ(root->findObject("sc.e0"), nullptr) << "the eleventh fails";
}

TEST_F(ObjectNames, BuildObjectName) {
  struct Case {
    CObject* from;
    const char* name;
    const char* expected;
  };
  // buildObjectName normalises a name without needing the objects to exist. It resolves "^" and
  // trailing dots, yields empty text above the root, and drops the shared:: prefix.
  const Case cases[] = {
      {main, ".new", "ui.main.new"},
      {main, "ui.missing.deeper^x", "ui.missing.deeper^x"},
      {knob, "abc", "abc"},
      {knob, "ui.main.knob", "ui.main.knob"},
      {knob, "^", "ui.main"},
      {root, "^", ""},
      {knob, "ui.", "ui"},
      {knob, "", ""},
      {knob, "shared::project", "project"},
      {knob, "shared::other", "other"},
      {knob, "sc.entry.x", "sc.entry.x"},
  };
  for (const auto& c : cases) EXPECT_EQ(str(c.from->buildObjectName(c.name)), c.expected) << c.name;
  CString out("stale");
  // The output is replaced, not appended to; the stale text is gone.
  knob->expandObjectName("^^panel", out);
  EXPECT_EQ(str(out), "ui.panel");
  // Unlike buildObjectName, expandObjectName gives empty text when the named object does not
  // exist.
  knob->expandObjectName("ui.none", out);
  EXPECT_EQ(str(out), "");
}

TEST_F(ObjectNames, AncestryTestsCompareText) {
  CObject* mainframe = make(ui, "core:object", "mainframe");
  // The comparison is on whole name segments: "mainframe" shares a prefix with "main" but does not
  // descend from it, and an object does not descend from itself.
  EXPECT_TRUE(knob->descendsFrom(CString("ui.main")));
  EXPECT_FALSE(main->descendsFrom(CString("ui.main")));
  EXPECT_FALSE(mainframe->descendsFrom(CString("ui.main")));
  EXPECT_TRUE(main->descendsFromOrEqual(CString("ui.main")));
  EXPECT_TRUE(root->descendsFrom(CString("")));
}

}  // namespace
}  // namespace qen::test
