// The shared attribute: binding to a store key, defaults, reloading through the bridge after
// any write of the key, separate stores, release, and failures.
#include "Core/CSharedAttribute.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <utility>
#include <vector>

#include "CAppDataTestSupport.h"
#include "CObjectTestSupport.h"
#include "CQueuedEventBridge.h"
#include "Core/CConsoleCapture.h"

namespace qen::test {
namespace {

// The fixture's root uses a CQueuedEventBridge as its own bridge, with a child handler object.
// Store updates wait in the bridge and reach attributes only when runPending is called with that
// handler.
class SharedAttribute : public ObjectFixture {
 protected:
  void SetUp() override {
    // The process-wide stores find their folders on first use: one private folder per process.
    static const std::string config = [] {
      const std::string folder = makePrivateFolder() + "/config";
      setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
      return folder;
    }();
    (void)config;
    ObjectFixture::SetUp();
    addCreator("core:shared-attribute", &CSharedAttribute::create, &CSharedAttribute::registerHandlers);
    addCreator("test:bridge-handler", &createBridgeHandler, &CObject::registerHandlers);
    // The shared attributes made by makeShared are added after this, under a root that already has
    // the bridge.
    root->setOwnEventBridge(&bridge);
    CObject* child = nullptr;
    EXPECT_FALSE(root->addChild(child, "test:bridge-handler", "bridge", false));
    // The cast holds because "test:bridge-handler" is registered with createBridgeHandler just
    // above.
    handler = static_cast<CObjectEventBridgeHandler*>(child);
  }

  /// A unique key per test, so that tests run in one process do not meet in the stores.
  std::string key(const char* name) const {
    // Prefixing the current test's name keeps store keys distinct between tests in one process.
    return std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" + name;
  }

  /// Creates a shared attribute with the given mark-up attributes and runs its init.
  CSharedAttribute* makeShared(const char* name, std::vector<std::pair<const char*, std::string>> attrs,
                               CErrorCode* initError = nullptr) {
    CObject* child = nullptr;
    EXPECT_FALSE(root->addChild(child, "core:shared-attribute", name, false));
    // Attributes are set before init, which reads them; without "attribute", init fails.
    for (auto& [attr, value] : attrs) EXPECT_FALSE(child->setAttribute(attr, cstr(value), false));
    CErrorCode err = child->init();
    // With initError given, the init error is handed back for the test to inspect instead of
    // failing at once.
    if (initError) {
      *initError = std::move(err);
    } else {
      EXPECT_FALSE(err) << lines(err);
    }
    return static_cast<CSharedAttribute*>(child);
  }
  static std::string value(CSharedAttribute* object, const char* attr = "value") {
    return utf8(object->getStringAttribute(attr));
  }

  CQueuedEventBridge bridge;
  CObjectEventBridgeHandler* handler = nullptr;
};

TEST_F(SharedAttribute, ShowsTheDefaultWithoutAStoredItem) {
  // No item is stored under this key, so def-value "40" shows. Without is-global the binding goes
  // to AppDataLocal.
  auto* a = makeShared("a", {{"attribute", "value"}, {"data-name", key("fps")}, {"def-value", "40"}});
  EXPECT_EQ(value(a), "40");
  EXPECT_EQ(a->getStore(), &AppDataLocal);
}

TEST_F(SharedAttribute, EmptyDataNameUsesTheObjectsName) {
  // There is no data-name, so the object's own name becomes the key, and is-global selects
  // AppDataGlobal.
  auto* a = makeShared("frames-per-second", {{"attribute", "value"}, {"def-value", "40"}, {"is-global", "true"}});
  EXPECT_EQ(utf8(a->getDataName()), "frames-per-second");
  EXPECT_EQ(a->getStore(), &AppDataGlobal);
}

TEST_F(SharedAttribute, ValueWrittenThroughOneReachesEveryBoundAttributeAfterTheBridgeRuns) {
  auto* a = makeShared("a", {{"attribute", "value"}, {"data-name", key("k")}, {"def-value", "1.0"}});
  auto* b = makeShared("b", {{"attribute", "scale"}, {"data-name", key("k")}, {"def-value", "1.0"}});
  ASSERT_FALSE(a->setValue("2.0"));
  // setValue has written the store, but both attributes keep "1.0" until the bridge runs.
  EXPECT_EQ(value(a), "1.0");
  EXPECT_EQ(value(b, "scale"), "1.0");
  // Two queued updates run, one for each attribute bound to the key.
  EXPECT_EQ(bridge.runPending(*handler), 2);
  EXPECT_EQ(value(a), "2.0");
  EXPECT_EQ(value(b, "scale"), "2.0");
  EXPECT_EQ(utf8(AppDataLocal.getString(cstr(key("k")), "")), "2.0");
}

TEST_F(SharedAttribute, GlobalAndLocalBindingsOfOneKeyAreSeparate) {
  auto* local = makeShared("a", {{"attribute", "value"}, {"data-name", key("k")}, {"def-value", "d"}});
  auto* global =
      makeShared("b", {{"attribute", "value"}, {"data-name", key("k")}, {"def-value", "d"}, {"is-global", "true"}});
  ASSERT_FALSE(global->setValue("g"));
  bridge.runPending(*handler);
  EXPECT_EQ(value(global), "g");
  // The same key in the global store does not touch the local binding, which keeps its default.
  EXPECT_EQ(value(local), "d");
}

TEST_F(SharedAttribute, MissingAttributeNameFailsInitAndLeavesItUnbound) {
  CErrorCode err;
  auto* a = makeShared("a", {{"data-name", key("k")}}, &err);
  ASSERT_TRUE(err);
  EXPECT_NE(lines(err).find("No attached attribute name specified."), std::string::npos);
  EXPECT_NE(lines(err).find("Sources/Core/CSharedAttribute( "), std::string::npos);
  EXPECT_EQ(a->getStore(), nullptr);
  // An unbound attribute has no store, so setValue returns an error.
  EXPECT_TRUE(a->setValue("x"));
}

TEST_F(SharedAttribute, ReleasedAttributeNoLongerFollowsTheKey) {
  auto* a = makeShared("a", {{"attribute", "value"}, {"data-name", key("k")}, {"def-value", "d"}});
  auto* b = makeShared("b", {{"attribute", "value"}, {"data-name", key("k")}, {"def-value", "d"}});
  b->releaseListeners();
  ASSERT_FALSE(a->setValue("new"));
  bridge.runPending(*handler);
  EXPECT_EQ(value(a), "new");
  // After releaseListeners, b gets no update and keeps its default.
  EXPECT_EQ(value(b), "d");
}

TEST_F(SharedAttribute, StoredExpressionIsExpandedWhenSet) {
  auto* a = makeShared("a", {{"attribute", "value"}, {"data-name", key("k")}, {"base", "7"}});
  // The text "{base}" is expanded against the object's own attribute base, which is 7, when it is
  // set.
  ASSERT_FALSE(a->setValue("{base}"));
  bridge.runPending(*handler);
  EXPECT_EQ(value(a), "7");
}

TEST_F(SharedAttribute, WriteThatCannotBeStoredIsReportedAndChangesNothing) {
  CConsoleCapture capture;  // the invalid key's reads are logged
  auto* a = makeShared("a", {{"attribute", "value"}, {"data-name", "../outside"}, {"def-value", "d"}});
  CErrorCode err = a->setValue("x");
  ASSERT_TRUE(err);
  EXPECT_NE(lines(err).find("Invalid settings key '../outside'."), std::string::npos);
  // A rejected write queues nothing for the bridge to run.
  EXPECT_EQ(bridge.runPending(*handler), 0);
  EXPECT_EQ(value(a), "d");
}

TEST_F(SharedAttribute, WithoutABridgeStoreUpdatesAreIgnored) {
  root->setOwnEventBridge(nullptr);
  auto* a = makeShared("a", {{"attribute", "value"}, {"data-name", key("k")}, {"def-value", "d"}});
  ASSERT_FALSE(a->setValue("x"));
  // Without a bridge, setValue still succeeds but the attribute never sees the update.
  EXPECT_EQ(value(a), "d");
}

}  // namespace
}  // namespace qen::test
