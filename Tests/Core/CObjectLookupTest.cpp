/*
 * Tests findObjectChecked and findObjectByAttr on a small tree, covering relative, parent and
 * absolute names. A failed lookup returns an error whose message line and location line split
 * pulls apart. A missing object leaves the result alone, while an object of the wrong class sets
 * it to null. findObjectByAttr reads the name from an attribute, so an absent or empty attribute
 * counts as missing.
 */
#include "CObjectTestSupport.h"

namespace qen::test {
namespace {

/// A class unrelated to CRecorder, for the class checks.
class COther : public CObject {
 public:
  static CObject* create() { return new COther; }
};

// root: ui (panel (rec: test:recorder), other: test:other)
class ObjectLookup : public ObjectFixture {
 protected:
  void SetUp() override {
    ObjectFixture::SetUp();
    addCreator("test:other", &COther::create, &CObject::registerHandlers);
    ui = make(root, "core:object", "ui");
    panel = make(ui, "core:object", "panel");
    rec = make<CRecorder>(panel, "test:recorder", "rec");
    other = make(ui, "test:other", "other");
  }
  /// The message line and the location line of an error.
  static std::pair<std::string, std::string> split(const CErrorCode& err) {
    const std::string text = lines(err);
    const auto first = text.find('\n');
    const auto second = text.find('\n', first + 1);
    return {text.substr(0, first), text.substr(first + 1, second - first - 1)};
  }
  static bool endsWith(const std::string& s, const std::string& tail) {
    // Checking the sizes first keeps size minus tail size from wrapping around.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
  }
  CObject *ui, *panel, *other;
  CRecorder* rec;
};

TEST_F(ObjectLookup, FindObjectCheckedGivesAnObjectOfTheClass) {
  cptr<CRecorder*> found;
  // ".rec" names a child of panel, and "^other" is resolved from panel's parent, giving ui.other.
  ASSERT_FALSE(panel->findObjectChecked(found, ".rec"));
  EXPECT_EQ(found.get(), rec);
  cptr<CObject*> any;
  ASSERT_FALSE(panel->findObjectChecked(any, "^other"));
  EXPECT_EQ(any.get(), other);
}

TEST_F(ObjectLookup, AFailedLookUpNamesTheObjectAsWrittenAndAsItsAbsoluteName) {
  cptr<CObject*> found = rec;
  CErrorCode err = panel->findObjectChecked(found, ".knob");
  ASSERT_TRUE(err);
  const auto [message, location] = split(err);
  // The message gives the name as written and then resolved against panel.
  EXPECT_EQ(message, "Unable to find object '.knob' ('ui.panel.knob')");
  EXPECT_TRUE(endsWith(location, " // ui.panel")) << location;
  EXPECT_EQ(location.rfind("Sources/Core/CObjectLookup( ", 0), 0u) << location;
  EXPECT_EQ(found.get(), rec) << "a failed look-up leaves the result alone";
}

TEST_F(ObjectLookup, AnObjectOfAnotherClassIsACastError) {
  cptr<CRecorder*> found = rec;
  CErrorCode err = panel->findObjectChecked(found, "ui.other");
  ASSERT_TRUE(err);
  EXPECT_EQ(split(err).first, "Incompatible type of object 'ui.other' ('ui.other')");
  // Unlike a missing object, an object of the wrong class sets the result to null.
  EXPECT_EQ(found.get(), nullptr);
}

TEST_F(ObjectLookup, WithoutAFullNameTheLocationHasNoObject) {
  cptr<CObject*> found;
  CErrorCode err = root->findObjectChecked(found, "nothing");
  ASSERT_TRUE(err);
  EXPECT_TRUE(endsWith(split(err).second, " )")) << split(err).second;
}

TEST_F(ObjectLookup, FindObjectByAttrReadsTheNameFromAnAttribute) {
  ASSERT_FALSE(panel->setAttribute("partner", ".rec", true));
  cptr<CRecorder*> found;
  ASSERT_FALSE(panel->findObjectByAttr(found, "partner", true));
  EXPECT_EQ(found.get(), rec);
  const CObject* constPanel = panel;
  cptr<const CRecorder*> constFound;
  // The const overload accepts a const result pointer.
  ASSERT_FALSE(constPanel->findObjectByAttr(constFound, "partner", true));
  EXPECT_EQ(constFound.get(), rec);
}

TEST_F(ObjectLookup, FindObjectByAttrOutcomes) {
  struct Case {
    const char* value;  // null: no attribute
    bool required;
    const char* message;  // null: success
    bool resultNull;
    bool resultUnchanged;
  };
  // The cases: an absent attribute that is not required succeeds with a null result; an absent or
  // empty one that is required is an error; a missing target keeps the old result; a target of
  // another class gives null. ".knob" resolves from o to ui.panel.o.knob, and "^^other" resolves
  // to ui.other.
  const Case cases[] = {
      {nullptr, false, nullptr, true, false},
      {nullptr, true, "Object name attribute 'partner' cannot be empty.", true, false},
      {"", true, "Object name attribute 'partner' cannot be empty.", true, false},
      {".knob", false, "Name attribute 'partner' refers to a non-existent object '.knob' ('ui.panel.o.knob')", false, true},
      {"^^other", true,
       "Name attribute 'partner' refers to object '^^other' ('ui.other') of incompatible type.", true, false},
  };
  for (const auto& c : cases) {
    // A fresh o for each case, released at the end, so no case sees an earlier partner value.
    CObject* o = make(panel, "core:object", "o");
    if (c.value) {
      ASSERT_FALSE(o->setAttribute("partner", c.value, true));
    }
    cptr<CRecorder*> found = rec;
    CErrorCode err = o->findObjectByAttr(found, "partner", c.required);
    const std::string value = c.value ? c.value : "(none)";
    if (c.message) {
      ASSERT_TRUE(err) << value;
      EXPECT_EQ(split(err).first, c.message);
      EXPECT_TRUE(endsWith(split(err).second, " // ui.panel.o")) << split(err).second;
    } else {
      EXPECT_FALSE(err) << value;
    }
    if (c.resultNull) {
      EXPECT_EQ(found.get(), nullptr) << value;
    }
    if (c.resultUnchanged) {
      EXPECT_EQ(found.get(), rec) << value;
    }
    o->release();
  }
}

TEST_F(ObjectLookup, ANumericAttributeIsLookedUpByItsText) {
  CObject* named = make(root, "core:object", "42");
  CObject* o = make(root, "core:object", "o");
  // The Int 42 is looked up by its text "42", which matches root's child of that name.
  ASSERT_FALSE(o->setAttribute("partner", 42, true));
  cptr<CObject*> found;
  ASSERT_FALSE(o->findObjectByAttr(found, "partner", true));
  EXPECT_EQ(found.get(), named);
}

}  // namespace
}  // namespace qen::test
