// The parameter bridge against a test audio side: reads with their fall-backs, the write path
// with its gap filling and clamping, undo records, resets, group copies and subscriptions.
#include "ParamBindingTestSupport.h"

namespace qen::test {
namespace {

// Each test reads the parameters that ParamBindingFixture defines. "multi" stores three elements
// in group 0, 10, 20 and 30, with a range of 0 to 100, as the clamping test shows.
class CParamBridgeTest : public ParamBindingFixture {};

TEST(ParamBindingCreators, TheModuleCreatesBridgesAndInterfaceParametersByTheirTags) {
  // The module maps each tag to its type, so markup can name these objects by the tag alone.
  EXPECT_TRUE(moduleCreates<CParamBridge>("ui:param-bridge"));
  EXPECT_TRUE(moduleCreates<CUIParam>("ui:ui-param"));
}

TEST_F(CParamBridgeTest, SubscribingGivesTheDescriptionAndTheValues) {
  CParamBridge* b = bridge("b", "plugin.multi");
  ASSERT_NE(b->getParamInfo(), nullptr);
  EXPECT_EQ(str(b->getParamInfo()->visualName), "Multi");
  // A group beyond the stored ones and a negative group both count zero elements rather than
  // failing.
  EXPECT_EQ(b->getElementCount(0), 3);
  EXPECT_EQ(b->getElementCount(1), 0);
  EXPECT_EQ(b->getElementCount(-1), 0);
  CSubDouble v;
  // Element 1 reads 20 as a real value. The automation read of element 2 gives 0.3, which is 30
  // placed within the 0 to 100 range.
  b->getRealValue(0, 1, v);
  EXPECT_EQ(double(v), 20.0);
  b->getAutomationValue(0, 2, v);
  EXPECT_DOUBLE_EQ(double(v), 0.3);
  CString shown;
  // The text form prints the real value with two decimals.
  b->getStringValue(0, 0, 0, shown, 0);
  EXPECT_EQ(str(shown), "10.00");
  b->getStringValue(0, 0, 1, shown, 0);
  EXPECT_EQ(str(shown), "") << "a value index equal to the element size";
}

TEST_F(CParamBridgeTest, WritingBeyondTheGroupFillsTheGapWithDefaults) {
  CParamBridge* b = bridge("b", "plugin.multi");
  // This call drops the subscription's messages, so the comparison below sees only the write.
  sent();
  // With three elements stored, writing element 5 sends offset 3 and count 3 (5 - 3 + 1), so the
  // values for elements 3 and 4 travel ahead of 77.
  b->setRealValue(0, 5, CSubDouble(77));
  EXPECT_EQ(sent(), (std::vector<std::string>{"change-param -1 0 3 3 10.00 10.00 77.00"}))
      << "elements 3 and 4 take the first default, the list being shorter";
  // settle() lets the change come back from the audio side, so current() reads the stored group,
  // now six elements long.
  settle();
  EXPECT_EQ(current(multi, 0), (Values{10, 20, 30, 10, 10, 77}));
}

TEST_F(CParamBridgeTest, WritesAreClampedToTheirRange) {
  CParamBridge* b = bridge("b", "plugin.multi");
  sent();
  // Automation values are normalized to 0..1. Here -0.2 and 1.3 fall outside it and are clamped to
  // the ends of the range, 0.00 and 100.00.
  b->setAutomationValue(0, 0, CSubDouble(-0.2));
  b->setAutomationValue(0, 1, CSubDouble(1.3));
  EXPECT_EQ(sent(), (std::vector<std::string>{"change-param -1 0 0 1 0.00", "change-param -1 0 1 1 100.00"}));

  // A description whose minimum, 10, lies above its maximum, 0.
  CAudioParamInfo& reversed = named(floatInfo("plugin.reversed", "5"), "Reversed");
  reversed.minValues[0] = 10;
  reversed.maxValues[0] = 0;
  define("plugin.reversed", reversed);
  CParamBridge* r = bridge("r", "plugin.reversed");
  sent();
  // -5 becomes 0.00 and 12 becomes 10.00, so the clamp takes the lower and the higher bound
  // whichever field holds them. 5 passes unchanged.
  for (double v : {-5.0, 12.0, 5.0}) r->setRealValue(0, 0, CSubDouble(v));
  EXPECT_EQ(sent(), (std::vector<std::string>{"change-param -1 0 0 1 0.00", "change-param -1 0 0 1 10.00",
                                              "change-param -1 0 0 1 5.00"}));
}

TEST_F(CParamBridgeTest, ASingleGroupParameterWritesGroupZeroAndResetsAllGroupsAsMinusOne) {
  // In these lines change-param gives the record (-1 for none), group, offset and count, then the
  // values. reset-param gives group, element, record and the last flag of resetParam.
  CParamBridge* b = bridge("b", "plugin.single");
  sent();
  // A single-group parameter sends group 3 as group 0. Resetting group -1 keeps -1 for all groups,
  // while group 3 again becomes 0 and the final true shows as 1.
  b->setRealValue(3, 0, CSubDouble(7));
  b->resetParam(-1, 0, -1, false, false);
  b->resetParam(3, 0, -1, false, true);
  EXPECT_EQ(sent(), (std::vector<std::string>{"change-param -1 0 0 1 7.00", "reset-param -1 0 -1 0",
                                              "reset-param 0 0 -1 1"}));
  b->setRealValue(-1, 0, CSubDouble(9));
  EXPECT_EQ(sent(), std::vector<std::string>{"change-param -1 0 0 1 9.00"}) << "a single group takes group 0";
}

TEST_F(CParamBridgeTest, RecordsAreNamedAfterTheParameterAndItsGroups) {
  CParamBridge* b = bridge("b", "plugin.multi");
  CParamBridge* s = bridge("s", "plugin.single");
  sent();
  CArray<int, 32> groups;
  groups.add(0);
  groups.add(2);
  // The listed groups 0 and 2 appear one-based in the record's name, as (1, 3).
  b->startParamChange(0, false, -1, &groups);
  b->finishParamChange();
  // Without a list, group 1 alone names the record (2). The single-group parameter adds no group
  // at all.
  b->startParamChange(1, false, -1, nullptr);
  b->finishParamChange();
  s->startParamChange(1, false, -1, nullptr);
  s->finishParamChange();
  // Each start opens a new record numbered from 1, and each finish submits it with an empty text.
  EXPECT_EQ(sent(), (std::vector<std::string>{"create-undo-data 1 Multi change (1, 3)", "submit-undo-data 1 ''",
                                              "create-undo-data 2 Multi change (2)", "submit-undo-data 2 ''",
                                              "create-undo-data 3 Single change", "submit-undo-data 3 ''"}));
}

TEST_F(CParamBridgeTest, AResetWithItsOwnRecordIsNamedAndSubmittedAfterTheReset) {
  CParamBridge* b = bridge("b", "plugin.multi");
  sent();
  // A reset with its own record creates the record before the reset and submits it after. Group -1
  // adds nothing to the name, while group 1 adds (2).
  b->resetParam(-1, -1, -1, true, false);
  b->resetParam(1, 0, -1, true, false);
  EXPECT_EQ(sent(), (std::vector<std::string>{"create-undo-data 1 Multi reset", "reset-param -1 -1 1 0",
                                              "submit-undo-data 1 ''", "create-undo-data 2 Multi reset (2)",
                                              "reset-param 1 0 2 0", "submit-undo-data 2 ''"}));
  // The start opens record 3 and leaves it unsubmitted. The next reset therefore sends no
  // create-undo-data and submits record 3 itself.
  b->startParamChange(0, false, -1, nullptr);
  sent();
  b->resetParam(0, 0, -1, true, false);
  EXPECT_EQ(sent(), (std::vector<std::string>{"reset-param 0 0 3 0", "submit-undo-data 3 ''"}))
      << "an open record takes the reset";
  EXPECT_TRUE(b->getIsChanged());
  CEventParams params;
  // The event's group 1 and element 2 pass straight into the reset-param line, and no record is
  // created for it.
  params[CString("group")] = 1;
  params[CString("element")] = 2;
  params[CString("undo-id")] = "x";
  CErrorCode err = b->runEvent("reset", params);
  EXPECT_FALSE(err) << lines(err);
  EXPECT_EQ(sent(), std::vector<std::string>{"reset-param 1 2 -1 0"}) << "an undo id that is no number is none";
}

TEST_F(CParamBridgeTest, ASecondStartRemovesTheUnsubmittedRecordOnce) {
  CParamBridge* b = bridge("b", "plugin.multi");
  sent();
  b->startParamChange(0, false, -1, nullptr);
  // Record 1 is still open when the second start runs, so it is removed before record 2 is created
  // under the same name.
  b->startParamChange(0, false, -1, nullptr);
  EXPECT_EQ(sent(), (std::vector<std::string>{"create-undo-data 1 Multi change (1)", "remove-undo-data 1",
                                              "create-undo-data 2 Multi change (1)"}));
}

TEST_F(CParamBridgeTest, TakingTheRecordItAlreadyHoldsKeepsItOpen) {
  CParamBridge* first = bridge("first", "plugin.multi");
  CParamBridge* second = bridge("second", "plugin.single");
  // One record is made on the client and handed to both bridges, so their writes are gathered
  // under it.
  const int record = client->createUndoData("Both", false, -1);
  first->setUndoDataId(record);
  second->setUndoDataId(record);
  first->setRealValue(0, 0, CSubDouble(40));
  sent();
  first->setUndoDataId(record);
  EXPECT_TRUE(sent().empty()) << "no remove-undo-data for the record the bridge holds";
  EXPECT_EQ(first->getUndoDataId(), record);
  EXPECT_TRUE(first->getIsChanged()) << "taking the same record again changes nothing";
  second->setRealValue(0, 0, CSubDouble(8));
  // Submitting through the client gives a single history entry named "Both", which holds the
  // values from both bridges.
  client->submitUndoData(record, "");
  settle();
  EXPECT_EQ(historyNames().back(), "Both");
  EXPECT_EQ(current(multi, 0)[0], 40.0);
  EXPECT_EQ(current(single, 0)[0], 8.0);
}

TEST_F(CParamBridgeTest, AChangeOfAnotherLayoutRaisesNoParamChange) {
  CParamBridge* b = bridge("b", "plugin.multi");
  CEventTally* changes = tally(b, "param-change");
  // A text change for a float parameter is ignored: no event is raised and the element count stays
  // 3.
  Change texts = Change::texts(0, 0, {"x"}, false);
  b->onParamChange(texts);
  EXPECT_TRUE(changes->seen.empty());
  EXPECT_EQ(b->getElementCount(0), 3);
  // A float change of one value at offset 1 of group 0 raises exactly one event that is not
  // replacing.
  Change floats(0, 1, {50}, false);
  b->onParamChange(floats);
  EXPECT_EQ(changes->seen, std::vector<std::string>{"element-count=1 element-offset=1 group=0 is-replacing=0"});
}

TEST_F(CParamBridgeTest, AnEmptyParamUnsubscribesAndDropsTheDescription) {
  CParamBridge* b = bridge("b", "plugin.multi");
  ASSERT_NE(b->getParamInfo(), nullptr);
  sent();
  // An empty "param" sends unlisten-param and sets the listener id to -1, leaving the base with no
  // parameter listeners.
  CErrorCode err = b->setAttribute("param", "", true);
  EXPECT_FALSE(err) << lines(err);
  EXPECT_EQ(b->getParamInfo(), nullptr);
  EXPECT_EQ(b->getListenerId(), -1);
  EXPECT_EQ(sent(), std::vector<std::string>{"unlisten-param"});
  EXPECT_EQ(base->getParamListeners().count, 0);
}

TEST_F(CParamBridgeTest, ReadsNeverReachOutsideTheValues) {
  // A float description with no defaults at all.
  CAudioParamInfo& bare = named(floatInfo("plugin.bare", ""), "Bare");
  define("plugin.bare", bare);
  CParamBridge* b = bridge("b", "plugin.bare");
  ASSERT_NE(b->getParamInfo(), nullptr);
  CSubDouble v(3);
  // The read writes 0 over the 3 already in v, so a miss never leaves the caller's old value in
  // place.
  b->getRealValue(0, 4, v);
  EXPECT_EQ(double(v), 0.0) << "neither a stored value nor a default";
  EXPECT_EQ(b->getDefRealValue(2, 0), 0.0);
  sent();
  // Offset 0 and count 3 cover the two empty elements that come before the 9.
  b->setRealValue(0, 2, CSubDouble(9));
  EXPECT_EQ(sent(), std::vector<std::string>{"change-param -1 0 0 3 0.00 0.00 9.00"}) << "the gap reads zeros";

  CParamBridge* m = bridge("m", "plugin.multi");
  m->getRealValue(0, -1, v);
  EXPECT_EQ(double(v), 10.0) << "a negative element reads the first default";
  m->getRealValue(-1, 1, v);
  EXPECT_EQ(double(v), 20.0) << "a negative group reads defaults";
  sent();
  // Negative elements on each write path: real, automation and text.
  m->setRealValue(0, -1, CSubDouble(1));
  m->setAutomationValue(0, -2, CSubDouble(1));
  m->setStringValue(0, -1, 0, "4");
  EXPECT_TRUE(sent().empty()) << "writes at a negative element are ignored";

  // A tag with no description on the audio side. Resets still go out with their arguments as
  // given: group 1, element -1, record 4.
  CParamBridge* none = bridge("none", "plugin.nothing");
  EXPECT_EQ(none->getParamInfo(), nullptr);
  sent();
  none->resetParam(1, -1, 4, false, false);
  EXPECT_EQ(sent(), std::vector<std::string>{"reset-param 1 -1 4 0"}) << "a reset needs no description";
  // Without a description, reads give 0, an empty text, 0.5 as the default automation value and an
  // empty raw buffer.
  none->getRealValue(0, 0, v = CSubDouble(5));
  EXPECT_EQ(double(v), 0.0);
  CString shown("x");
  none->getStringValue(0, 0, 0, shown, 0);
  EXPECT_EQ(str(shown), "");
  EXPECT_EQ(none->getDefAutomationValue(0, 0), 0.5);
  EXPECT_EQ(none->getRawDataValue(0, 0, 0).getCapacity(), 0);
}

TEST_F(CParamBridgeTest, ADescriptionWithoutElementSizeCountsAsNone) {
  CParamBridge* b = bridge("b", "plugin.multi");
  CAudioParamInfo& empty = named(floatInfo("plugin.flat", "1"), "Flat");
  empty.storageInfo.esize = 0;
  // The message carries a count of 1, then one stored description whose element size is 0.
  const Bytes message = ByteBuilder().i32(1).raw(stored(empty)).bytes;
  CMemoryReader reader = readerOf(message);
  // The refusal also drops the multi description the bridge held before, so reads give 0 and
  // writes send nothing.
  CErrorCode err = b->onParamInfoChange(reader);
  EXPECT_TRUE(err) << "the description is refused";
  EXPECT_EQ(b->getParamInfo(), nullptr);
  EXPECT_EQ(b->getElementSize(), 0);
  CSubDouble v(4);
  b->getRealValue(0, 0, v);
  EXPECT_EQ(double(v), 0.0);
  sent();
  b->setRealValue(0, 0, CSubDouble(1));
  EXPECT_TRUE(sent().empty());
}

TEST_F(CParamBridgeTest, WideElementsTravelFourValuesAtATimeAndKeepTheRest) {
  // Six defaults with an element size of 6, while a CSubDouble carries only four values.
  define("plugin.wide", named(floatInfo("plugin.wide", "1 2 3 4 5 6", 6), "Wide"));
  CParamBridge* b = bridge("b", "plugin.wide");
  ASSERT_EQ(b->getElementSize(), 6);
  CSubDouble v;
  b->getRealValue(0, 0, v);
  EXPECT_EQ((Values{v[0], v[1], v[2], v[3]}), (Values{1, 2, 3, 4}));
  sent();
  CSubDouble w;
  for (int i = 0; i < 4; ++i) w[i] = 50 + i;
  // Writing four values still sends all six: 50 to 53, then the stored 5 and 6.
  b->setRealValue(0, 0, w);
  EXPECT_EQ(sent(), std::vector<std::string>{"change-param -1 0 0 1 50.00 51.00 52.00 53.00 5.00 6.00"});
  // Automation values 50 to 53 are far above 1, so each clamps to the top of the range, 100.00.
  // The last two values stay 5 and 6.
  b->setAutomationValues(0, 0, 1, &w, false);
  EXPECT_EQ(sent(), std::vector<std::string>{"change-param -1 0 0 1 100.00 100.00 100.00 100.00 5.00 6.00"});
}

TEST_F(CParamBridgeTest, TextsAndRawBytesBecomeItemsOfTheirChange) {
  CParamBridge* t = bridge("t", "plugin.text");
  sent();
  // A text parameter sends the string itself as the change's item.
  t->setStringValue(0, 0, 0, "beta");
  EXPECT_EQ(sent(), std::vector<std::string>{"change-param -1 0 0 1 beta"});
  CString shown;
  t->getStringValue(0, 0, 0, shown, 0);
  settle();
  EXPECT_EQ(textOf(text, 0), "beta");

  CParamBridge* r = bridge("r", "plugin.raw");
  // "plugin.raw" has no defaults, yet a write to element 0 still gives group 0 one element.
  r->setRealValue(0, 0, CSubDouble(0));
  EXPECT_EQ(r->getElementCount(0), 1) << "a description without defaults still takes changes";
  CByteBuffer bytes;
  bytes.allocinit(3);
  bytes[0] = 1;
  bytes[1] = 2;
  bytes[2] = 3;
  // The buffer's three bytes are read back unchanged at value index 0.
  r->moveRawDataValue(0, 0, 0, bytes);
  EXPECT_EQ(bytesOf(r->getRawDataValue(0, 0, 0)), (Bytes{1, 2, 3}));
  EXPECT_EQ(r->getRawDataValue(0, 0, 1).getCapacity(), 0) << "a value index beyond the element";
}

TEST_F(CParamBridgeTest, AnUnresolvedClientSkipsTheSend) {
  CParamBridge* b = bridge("b", "plugin.multi");
  sent();
  CConsoleCapture capture;
  // "^nobody" resolves to no object. setAttribute still succeeds, and the failure shows only in
  // the log.
  CErrorCode err = b->setAttribute("interface-client", "^nobody", false);
  EXPECT_FALSE(err);
  b->setRealValue(0, 0, CSubDouble(4));
  b->startParamChange(0, false, -1, nullptr);
  EXPECT_TRUE(sent().empty());
  CSubDouble v;
  b->getRealValue(0, 0, v);
  EXPECT_EQ(double(v), 4.0) << "the bridge still applies the write to itself";
  EXPECT_NE(logText(capture).find("Target object not found"), std::string::npos) << logText(capture);
}

TEST_F(CParamBridgeTest, CopyingAGroupSendsTheStoredValuesAsTheyAre) {
  CParamBridge* b = bridge("b", "plugin.multi");
  sent();
  // Source group 0, destination group 2 and record 7: the stored 10, 20 and 30 are sent unchanged
  // to group 2 under record 7.
  b->copyGroupToGroup(0, 2, 7);
  EXPECT_EQ(sent(), std::vector<std::string>{"change-param 7 2 0 3 10.00 20.00 30.00"});
  CParamBridge* s = bridge("s", "plugin.single");
  sent();
  s->copyGroupToGroup(0, 1, -1);
  EXPECT_TRUE(sent().empty()) << "a single-group parameter copies nothing";
}

}  // namespace
}  // namespace qen::test
