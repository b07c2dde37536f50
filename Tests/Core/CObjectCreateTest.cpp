/*
 * Tests CObject::createChild: a missing template, creating by tag, a child of the wrong class, a
 * failing build step, attributes passed for init, and preset attributes. SetUp registers two
 * helper classes with addCreator. One fails in initChilds after the base has run. The other
 * records whether creationAttrs was set before and after the base init. params builds a
 * CEventParams map whose values are narrowed from text, and firstLine keeps only the message line
 * of an error.
 */
#include "CObjectTestSupport.h"

namespace qen::test {
namespace {

/// A class whose initChilds fails, to see what createChild leaves behind.
class CFailingChilds : public CObject {
 public:
  static CObject* create() { return new CFailingChilds; }
  CErrorCode initChilds() override {
    // The base children are built first, so the failure comes after the child exists and is
    // attached to its parent.
    if (auto err = CObject::initChilds()) return err;
    return QEN_ERR({}, getFullName(), "@qenstr_Test_initChilds Children failed.");
  }
};

/// Keeps what its init saw of the attributes-at-init map.
class CInitProbe : public CObject {
 public:
  static CObject* create() { return new CInitProbe; }
  CErrorCode init() override {
    // Sampling creationAttrs around CObject::init shows that the base init clears it.
    sawMap = creationAttrs != nullptr;
    if (auto err = CObject::init()) return err;
    clearedAfterBase = creationAttrs == nullptr;
    return {};
  }
  // Lets the test check the map again after createChild has returned.
  const CEventParams* remaining() const { return creationAttrs; }
  bool sawMap = false, clearedAfterBase = false;
};

class ObjectCreate : public ObjectFixture {
 protected:
  void SetUp() override {
    ObjectFixture::SetUp();
    addCreator("test:failing-childs", &CFailingChilds::create, &CObject::registerHandlers);
    addCreator("test:probe", &CInitProbe::create, &CObject::registerHandlers);
    ui = make(root, "core:object", "ui");
  }
  static CEventParams params(std::initializer_list<std::pair<const char*, const char*>> values) {
    CEventParams map;
    // Each value is narrowed from its text, so "1" is stored with the tightest type.
    for (auto& [k, v] : values) map[CString(k)].assignOptimal(CString(v));
    return map;
  }
  std::string firstLine(const CErrorCode& err) {
    const std::string text = lines(err);
    // If there is no newline, find returns npos and substr keeps the whole text.
    return text.substr(0, text.find('\n'));
  }
  CObject* ui;
};

TEST_F(ObjectCreate, MissingTemplateLeavesTheResultAlone) {
  CObject* keep = ui;
  // true asks for a template lookup; a missing template fails before any object exists, so keep
  // stays ui.
  CErrorCode err = ui->createChild(keep, "no-template", "x", true);
  ASSERT_TRUE(err);
  EXPECT_EQ(firstLine(err), "Run-time template 'no-template' does not exist.");
  EXPECT_EQ(keep, ui);
  EXPECT_EQ(ui->getChilds().getItemCount(), 0);
  // Repeats the check with a cptr result to cover the other overload.
  cptr<CObject*> kept = ui;
  EXPECT_TRUE(ui->createChild(kept, "no-template", "x", true));
  EXPECT_EQ(kept.get(), ui);
}

TEST_F(ObjectCreate, WithoutTheTemplateFlagTheTagIsCreated) {
  CRecorder* rec = nullptr;
  // false creates the tag itself; getInitStage returns 3 once creation has completed.
  ASSERT_FALSE(ui->createChild(rec, "test:recorder", "rec", false));
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->getInitStage(), 3);
  cptr<CObject*> plain;
  // A tag with no class of its own still gives a plain object that keeps its tag.
  ASSERT_FALSE(ui->createChild(plain, "core:unknown", "plain", false));
  EXPECT_EQ(str(plain->getTag()), "core:unknown");
}

TEST_F(ObjectCreate, AChildOfTheWrongClassIsReleased) {
  // rec starts non-null, pointing at ui under the wrong type, so the test can see it cleared.
  CRecorder* rec = reinterpret_cast<CRecorder*>(ui);
  CErrorCode err = ui->createChild(rec, "core:unknown", "plain", false);
  ASSERT_TRUE(err);
  EXPECT_EQ(firstLine(err), "Object of invalid class created (child tag 'core:unknown', child name 'plain').");
  // The created object is not a CRecorder, so it is released: the result is null and ui keeps no
  // child.
  EXPECT_EQ(rec, nullptr);
  EXPECT_EQ(ui->getChilds().getItemCount(), 0);
  EXPECT_EQ(ui->findObject(".plain"), nullptr);
}

TEST_F(ObjectCreate, AFailedBuildingStepLeavesTheChildAttached) {
  cptr<CObject*> child;
  CErrorCode err = ui->createChild(child, "test:failing-childs", "f", false);
  ASSERT_TRUE(err);
  EXPECT_EQ(firstLine(err), "Children failed.");
  ASSERT_TRUE(child.get());
  // The error is returned, but the child remains under ui and is found by its relative name.
  EXPECT_EQ(ui->findObject(".f"), child.get());
}

TEST_F(ObjectCreate, TheAttributesAtInitAreNotKeptAfterInit) {
  CInitProbe* probe = nullptr;
  {
    const CEventParams attrs = params({{"a", "1"}});
    ASSERT_FALSE(ui->createChild(probe, "test:probe", "probe", false, &attrs));
  }
  ASSERT_TRUE(probe);
  EXPECT_TRUE(probe->sawMap);
  EXPECT_TRUE(probe->clearedAfterBase);
  EXPECT_EQ(probe->remaining(), nullptr);
  EXPECT_EQ(str(probe->getStringAttribute("a")), "1");
}

TEST_F(ObjectCreate, PresetAttributesAreSetBeforeInit) {
  CRecorder* rec = nullptr;
  const CEventParams preset = params({{"a", "p"}, {"b", "p"}});
  const CEventParams attrs = params({{"b", "i"}});
  ASSERT_FALSE(ui->createChild(rec, "test:recorder", "rec", false, &attrs, &preset));
  EXPECT_EQ(str(rec->getStringAttribute("a")), "p");
  EXPECT_EQ(str(rec->getStringAttribute("b")), "i");
  // b was queued by the preset map and set again at init: its setter runs once, with "i"
  // (queued setters run last queued first).
  EXPECT_EQ(rec->calls, (std::vector<std::string>{"b=i", "a=p"}));
}

TEST_F(ObjectCreate, WithoutAFullNameTheLocationEndsPlainly) {
  CObject* child = nullptr;
  CErrorCode err = root->createChild(child, "none", "x", true);
  ASSERT_TRUE(err);
  const std::string text = lines(err);
  const std::string location = text.substr(text.find('\n') + 1, text.find('\n', text.find('\n') + 1) - text.find('\n') - 1);
  // root has no full name, so the location line ends in a space and a closing parenthesis, with no
  // name after it.
  EXPECT_EQ(location.substr(location.size() - 2), " )") << location;
}

}  // namespace
}  // namespace qen::test
