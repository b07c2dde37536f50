/*
 * Checks how a CAudioCCTable turns its settings item into controller-to-parameter mappings. The
 * item is an int32 count followed by that many pairs, each an int32 controller and a parameter
 * name. Each test gets a store in a product folder of its own, removed at teardown, and makeTable
 * builds a table over that store. The cases cover an absent or empty item, a controller mapped
 * twice, unknown names, out-of-range controllers, a truncated item, and a store write made after
 * the table was built.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Audio/CAudioCCTable.h"
#include "Core/CConsoleCapture.h"
#include "Core/CWriteSeqBuffer.h"
#include "Core/CompressedDataBlock.h"
#include "ParamRuntimeTestSupport.h"

namespace qen::test {
namespace {

using Mappings = std::vector<std::pair<int, std::string>>;

/// Tables over a settings store of their own (a product folder per test), beside a collector
/// that holds the parameters "p1" and "p2".
class CAudioCCTableTest : public ParamRuntimeFixture {
 protected:
  void SetUp() override {
    ParamRuntimeFixture::SetUp();
    addCreator("audio:cctable", &CAudioCCTable::create, &CObject::registerHandlers);
    static int counter = 0;
    // The process id plus a counter keeps folders apart across tests and across parallel runs, for
    // example "cctable-4242-3".
    const std::string product = "cctable-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
    store = std::make_unique<CAppDataLocal>("Quenvar", "Tests", product.c_str());
    p1 = collector->getParam("p1");
    p2 = collector->getParam("p2");
  }
  void TearDown() override {
    // The path is read while the store still exists.
    const std::string folder = narrow(store->getUserPath());
    // The tree goes first because the table holds a plain pointer to the store.
    ParamRuntimeFixture::TearDown();
    store.reset();
    if (!folder.empty()) std::filesystem::remove_all(folder);
  }
  /// Stores the payload: the count (the number of mappings unless given), the mappings, and
  /// cut bytes cut off the end.
  void storeItem(const Mappings& mappings, int count = -1, int cut = 0) {
    CWriteSeqBuffer writer(256);
    // A negative count writes the real number of mappings; an explicit count can differ from the
    // list.
    ASSERT_FALSE(writer.writeDWord32LE(count < 0 ? int(mappings.size()) : count));
    for (const auto& [controller, name] : mappings) {
      ASSERT_FALSE(writer.writeDWord32LE(controller));
      ASSERT_FALSE(writer.writeString(CString(name.c_str())));
    }
    CByteBuffer bytes;
    ASSERT_FALSE(writer.moveToBuffer(bytes));
    CByteBuffer payload;
    // A cut of 1 drops the last byte of the last name, so that record cannot be read in full.
    payload.allocinit(bytes.getCapacity() - cut);
    std::memcpy(payload.getData(), bytes.getData(), std::size_t(payload.getCapacity()));
    CErrorCode err = store->setData(CAudioCCTable::CCItemName, payload, nullptr, CompressedDataTag::AppDataRaw);
    ASSERT_FALSE(err) << lines(err);
  }
  /// A table built in the tree (init, initChilds) over the test's store.
  CAudioCCTable* makeTable() {
    CObject* child = nullptr;
    CErrorCode err = root->addChild(child, "audio:cctable", "cctable", false);
    EXPECT_FALSE(err) << lines(err);
    auto* table = static_cast<CAudioCCTable*>(child);
    // The store is set before the init steps so that they read this test's item.
    table->setStore(store.get());
    EXPECT_FALSE(err = table->init()) << lines(err);
    EXPECT_FALSE(err = table->initAttrs()) << lines(err);
    EXPECT_FALSE(err = table->initChilds()) << lines(err);
    return table;
  }
  /// The controllers that have a parameter, with it.
  static std::vector<std::pair<int, CAudioParam*>> mapped(CAudioCCTable* table) {
    std::vector<std::pair<int, CAudioParam*>> result;
    // The loop runs from -1 to ControllerCount, one past each end of the range, so a non-null
    // result outside the range would show up in the list.
    for (int c = -1; c <= CAudioCCTable::ControllerCount; ++c)
      if (CAudioParam* param = table->getParam(c)) result.emplace_back(c, param);
    return result;
  }
  static std::string logText(const CConsoleCapture& capture) {
    std::string text;
    for (int i = 0; i < capture.getLineCount(); ++i) text += narrow(capture.getLine(i)) + "\n";
    return text;
  }

  std::unique_ptr<CAppDataLocal> store;
  CAudioParam* p1 = nullptr;
  CAudioParam* p2 = nullptr;
};

TEST_F(CAudioCCTableTest, WithoutItemOrMappingsEveryControllerIsUnmapped) {
  CConsoleCapture capture;
  EXPECT_TRUE(mapped(makeTable()).empty());
  // A count of 0 gives a 4-byte item: present, but holding no mappings.
  storeItem({}, 0);
  CAudioCCTable* table = makeTable();
  EXPECT_TRUE(mapped(table).empty());
  EXPECT_FALSE(table->loadTable());
  EXPECT_EQ(capture.getLineCount(), 0) << logText(capture);
}

TEST_F(CAudioCCTableTest, LaterMappingOfAControllerCounts) {
  storeItem({{7, "p1"}, {0, "p2"}, {7, "p2"}, {127, "p1"}});
  CAudioCCTable* table = makeTable();
  // 7 first maps to p1 and is then overwritten by p2; the result is ordered by controller because
  // mapped walks the controllers in order.
  EXPECT_EQ(mapped(table), (std::vector<std::pair<int, CAudioParam*>>{{0, p2}, {7, p2}, {127, p1}}));
  EXPECT_FALSE(table->storeTable());
}

TEST_F(CAudioCCTableTest, NameOfNoParameterLeavesTheControllerUnmapped) {
  storeItem({{1, "p1"}, {2, "plugin.nothing"}});
  CAudioCCTable* table = makeTable();
  EXPECT_EQ(mapped(table), (std::vector<std::pair<int, CAudioParam*>>{{1, p1}}));
  // findParam only looks the name up, so a null here means loading did not create the parameter.
  EXPECT_EQ(collector->findParam("plugin.nothing"), nullptr);  // never made
}

TEST_F(CAudioCCTableTest, ControllerOutsideTheRangeIsSkipped) {
  // 128 and -1 each log one line and are dropped; 3 and 4 are kept.
  storeItem({{128, "p1"}, {3, "p1"}, {-1, "p2"}, {4, "p2"}});
  CConsoleCapture capture;
  CAudioCCTable* table = makeTable();
  EXPECT_EQ(mapped(table), (std::vector<std::pair<int, CAudioParam*>>{{3, p1}, {4, p2}}));
  const std::string text = logText(capture);
  EXPECT_EQ(capture.getLineCount(), 2) << text;
  EXPECT_NE(text.find("Controller 128 of parameter 'p1' is outside 0 to 127"), std::string::npos) << text;
  EXPECT_NE(text.find("Controller -1 of parameter 'p2'"), std::string::npos) << text;
}

TEST_F(CAudioCCTableTest, ItemCutInsideANameKeepsTheMappingsBeforeAndLogsOneError) {
  // Only the second record is cut, so the record for controller 5 reads completely.
  storeItem({{5, "p1"}, {6, "p2"}}, -1, 1);
  CConsoleCapture capture;
  CAudioCCTable* table = makeTable();  // the building step still succeeds
  EXPECT_EQ(mapped(table), (std::vector<std::pair<int, CAudioParam*>>{{5, p1}}));
  const std::string text = logText(capture);
  EXPECT_NE(text.find("Sources/Audio/CAudioCCTable( "), std::string::npos) << text;
  // When the first and last occurrences are at the same position, exactly one error was logged.
  EXPECT_EQ(text.find("Sources/Audio/CAudioCCTable( "), text.rfind("Sources/Audio/CAudioCCTable( ")) << "one error";
  CErrorCode err = table->loadTable();
  ASSERT_TRUE(err);
  // Loading again returns the error, now with the object's location line.
  EXPECT_NE(lines(err).find("// cctable"), std::string::npos) << lines(err);
}

TEST_F(CAudioCCTableTest, WritesOfTheItemAreIgnored) {
  storeItem({{1, "p1"}});
  CAudioCCTable* table = makeTable();
  // This write happens after the table was built, so the table keeps the old mapping until
  // loadTable reads the item again.
  storeItem({{2, "p2"}});
  EXPECT_EQ(mapped(table), (std::vector<std::pair<int, CAudioParam*>>{{1, p1}}));
  EXPECT_FALSE(table->loadTable());
  EXPECT_EQ(mapped(table), (std::vector<std::pair<int, CAudioParam*>>{{2, p2}}));
}

}  // namespace
}  // namespace qen::test
