/*
 * Tests how objects store attributes and substitute references in them, using a tree ui → window →
 * self (a CRecorder) with other as ui's second child. SetUp seeds attributes that the cases reach
 * by inheritance, by path and by indirection. Most checks go through setAndRead, which sets a
 * value with substitution and reads the stored text back, so each expectation is the value after
 * substitution. Further tests cover narrowing to the tightest type, the typed getters, setters
 * re-running on equal values, a self-reproducing reference, and the length cap on substituted
 * text.
 */
#include "CObjectTestSupport.h"

namespace qen::test {
namespace {

class ObjectAttributes : public ObjectFixture {
 protected:
  void SetUp() override {
    ObjectFixture::SetUp();
    ui = make(root, "core:object", "ui");
    window = make(ui, "core:object", "window");
    self = make<CRecorder>(window, "test:recorder", "self");
    other = make(ui, "core:object", "other");
    // Each seed must return an empty error code, so a failed seed stops the test before any case
    // runs.
    ASSERT_FALSE(ui->setAttribute("inherited", CString("from-ui"), true));
    ASSERT_FALSE(window->setAttribute("value", CString("window-value"), true));
    ASSERT_FALSE(other->setAttribute("label", CString("other-label"), true));
    ASSERT_FALSE(ui->setAttribute("label", CString("ui-label"), true));
    ASSERT_FALSE(self->setAttribute("n", 12, true));
    // Read as text by case t18, which expects an empty string even though a default follows the
    // name.
    ASSERT_FALSE(self->setAttribute("ptr", static_cast<void*>(this), true));
    ASSERT_FALSE(self->setAttribute("own", CString("mine"), true));
    // Case t16 uses this: the inner reference is substituted first, so {/{target-name} label}
    // becomes {/ui.other label}.
    ASSERT_FALSE(window->setAttribute("target-name", CString("ui.other"), true));
  }
  // Uses EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions returning
  // void; a failed set is reported and the read still happens.
  std::string setAndRead(const char* name, const char* value) {
    EXPECT_FALSE(self->setAttribute(name, CString(value), true));
    return str(self->getStringAttribute(name));
  }
  CObject *ui, *window, *other;
  CRecorder* self;
};

TEST_F(ObjectAttributes, SubstitutesEveryReferenceForm) {
  // The cases show the rules. Only the first ? splits a name from its default ("{a?1?2}" gives
  // "1?2"). Unclosed or stray braces stay as literal text. An empty name reads the attribute being
  // set from an ancestor ("value" finds window's). A leading @ reads only the object itself, with
  // no inheritance. A path with no attribute name reads the attribute of the same name.
  struct Case {
    const char* name;
    const char* value;
    const char* expected;
  } cases[] = {
      {"t1", "{inherited}", "from-ui"},
      {"t2", "{missing}tail", "tail"},
      {"t3", "{missing?dflt}", "dflt"},
      {"t4", "{a?1?2}", "1?2"},
      {"t5", "{a} {", "{a} {"},
      {"t6", "x{", "x{"},
      {"t7", "x}", "x}"},
      {"value", "{?fallback}", "window-value"},
      {"t8", "{?fallback}", "fallback"},
      {"own", "{@}", "mine"},
      {"t9", "{@}", ""},
      {"t10", "{@inherited?none}", "none"},
      {"t11", "{/ui.other label}", "other-label"},
      {"t12", "{/ui.other inherited}", "from-ui"},
      {"t13", "{@/ui.other inherited}", ""},
      {"t14", "{@/ui.other inherited?x}", "x"},
      {"label", "{/ui.other}", "other-label"},
      {"t15", "{/ui.none label?gone}", "gone"},
      {"t16", "{/{target-name} label}", "other-label"},
      {"t17", "{/^ value}", "window-value"},
      {"t18", "{ptr?dflt}", ""},
      {"t19", "{full-name}.settings", "ui.window.self.settings"},
      {"t20", "a{n}b{n}c", "a12b12c"},
  };
  // The input is streamed after the comparison so a failing case shows which value produced it.
  for (const auto& c : cases) EXPECT_EQ(setAndRead(c.name, c.value), c.expected) << c.value;
}

TEST_F(ObjectAttributes, TextIsStoredWithTheNarrowestType) {
  // The text after substitution is "12", so narrowing happens after references are replaced and
  // the stored type is Int.
  EXPECT_FALSE(self->setAttribute("num", CString("{n}"), true));
  EXPECT_EQ(self->findAttribute("num")->getType(), CAttribute::Int);
  CAttribute text;
  text.assignOptimal("12");
  text = CAttribute(text);
  CAttribute twelve;
  twelve.assignOptimal(CString("x"));
  // A String "12" (not narrowed) copied as an attribute stays a String.
  CAttribute asString;
  asString.assignOptimal(CString("007"));
  // A String-typed attribute handed over as-is keeps its String type, even though its text "007"
  // would parse as a number.
  EXPECT_FALSE(self->setAttribute("copy", asString, true));
  EXPECT_EQ(self->findAttribute("copy")->getType(), CAttribute::String);
  CAttribute reference;
  reference.assignOptimal(CString("{n}"));
  // A String attribute holding a reference is still substituted on set and then narrowed, ending
  // up as Int 12.
  EXPECT_FALSE(self->setAttribute("ref", reference, true));
  EXPECT_EQ(self->findAttribute("ref")->getType(), CAttribute::Int);
  EXPECT_EQ(self->getIntAttribute("ref"), 12);
}

TEST_F(ObjectAttributes, TypedGetters) {
  EXPECT_FALSE(self->setAttribute("half", CString("2.5"), true));
  // The int getter gives 0 for "2.5", not a truncated 2, while the double getter parses it.
  EXPECT_EQ(self->getIntAttribute("half"), 0);
  EXPECT_DOUBLE_EQ(self->getDoubleAttribute("half"), 2.5);
  EXPECT_FALSE(self->setAttribute("two", 2, true));
  EXPECT_TRUE(self->getBoolAttribute("two"));
  EXPECT_EQ(self->getIntAttribute("missing"), 0);
  EXPECT_EQ(self->getDoubleAttribute("missing"), 0.0);
  // Reading a missing name through a getter leaves no attribute behind.
  EXPECT_EQ(self->findAttribute("missing"), nullptr) << "getters never create attributes";
  // getAttributes exposes the map itself; the pointer stored in SetUp comes back unchanged.
  EXPECT_EQ(self->getAttributes().find("ptr").value().getPointer(), static_cast<void*>(this));
}

TEST_F(ObjectAttributes, GettersFindTheSameAttributeByStringOrPlainText) {
  EXPECT_FALSE(self->setAttribute("count", CString("12"), true));
  EXPECT_FALSE(self->setAttribute("ratio", CString("0.25"), true));
  EXPECT_FALSE(self->setAttribute("flag", CString("true"), true));
  EXPECT_FALSE(self->setAttribute("label", CString("text"), true));
  // The list covers each narrowed type plus an absent and an empty name, so both overloads are
  // compared on every lookup path.
  const char* const names[] = {"count", "ratio", "flag", "label", "absent", ""};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const CString asString(name);
    EXPECT_EQ(self->findAttribute(name), self->findAttribute(asString));
    EXPECT_EQ(self->getIntAttribute(name), self->getIntAttribute(asString));
    EXPECT_EQ(self->getBoolAttribute(name), self->getBoolAttribute(asString));
    EXPECT_EQ(self->getDoubleAttribute(name), self->getDoubleAttribute(asString));
    // Equal addresses show both overloads return a reference to the same stored string.
    EXPECT_EQ(&self->getStringAttribute(name), &self->getStringAttribute(asString));
  }
  EXPECT_EQ(self->getIntAttribute("count"), 12);
  EXPECT_EQ(self->getStringAttribute("label"), "text");
  // A missing attribute yields a reference to the shared CString::EmptyString.
  EXPECT_EQ(&self->getStringAttribute("absent"), &CString::EmptyString);
}

TEST_F(ObjectAttributes, SettingTheSameValueRunsTheSetterAgain) {
  EXPECT_FALSE(self->setAttribute("x", CString("1"), true));
  EXPECT_FALSE(self->setAttribute("x", CString("1"), true));
  EXPECT_FALSE(self->setAttribute("x", 1, true));
  // There is no equal-value shortcut that skips the setter, and Int 1 logs the same as String "1".
  EXPECT_EQ(self->calls, (std::vector<std::string>{"x=1", "x=1", "x=1"}));
}

// Stored values never hold a complete reference, since every set substitutes; only a full
// name (taken from a child's name as it stands) can, and it must not loop.
TEST_F(ObjectAttributes, SelfReproducingSubstitutionFails) {
  // The name is kept literally and not substituted, as the next assertion confirms.
  CObject* odd = make(root, "core:object", "{full-name}");
  ASSERT_EQ(str(odd->getFullName()), "{full-name}");
  CErrorCode err = odd->setAttribute("t", CString("{full-name}"), true);
  CString text;
  // The error code is moved into isError, which fills text with its message.
  ASSERT_TRUE(isError(std::move(err), text, false));
  EXPECT_NE(str(text).find("keep reproducing themselves"), std::string::npos) << str(text);
  EXPECT_EQ(odd->findAttribute("t"), nullptr) << "nothing is stored";
}

TEST_F(ObjectAttributes, SubstitutionStopsAtItsLengthCap) {
  struct Case {
    const char* what;
    int copies;  // of a 65536-character text, joined by one substitution
    bool accepted;
  } const cases[] = {{"exactly 1 MiB", 16, true}, {"one character more", 16, false}};
  // 16 copies of 65536 characters make 16 × 65536 = 1048576, exactly the cap.
  ASSERT_FALSE(self->setAttribute("k", CString(std::string(65536, 'k').c_str()), true));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string value;
    for (int i = 0; i < c.copies; ++i) value += "{k}";
    // One literal character beyond 1048576 gives 1048577 and must be rejected.
    if (!c.accepted) value += "+";
    CErrorCode err = self->setAttribute("joined", CString(value.c_str()), true);
    CString text;
    if (c.accepted) {
      ASSERT_FALSE(isError(std::move(err), text, false)) << str(text);
      EXPECT_EQ(self->getStringAttribute("joined").getLength(), 1 << 20);
    } else {
      ASSERT_TRUE(isError(std::move(err), text, false));
      // The message states the cap of 1048576, so the accepted case sits exactly on it.
      EXPECT_EQ(str(text), "References in the value of 'joined' make it longer than 1048576 characters.\n");
    }
  }
}

}  // namespace
}  // namespace qen::test
