// The audio-side interface object's parameter messages: subscriptions, changes and resets from
// the interface, host edit gestures, and the changes that follow to every subscribed client.
#include <algorithm>

#include "ParamInterfaceTestSupport.h"

namespace qen::test {
namespace {

// Every test starts with one side whose client sends the requests; tests that need a second client
// add another side.
class CParamInterfaceBaseTest : public ParamInterfaceFixture {
 protected:
  void SetUp() override {
    ParamInterfaceFixture::SetUp();
    side = &addSide();
    client = side->client;
  }
  /// A subscription of the first client to a parameter, recorded by listener.
  int listen(const char* name, CRecordingParamListener& listener) { return client->listenParam(name, &listener); }
  /// The parameter-listener ids the interface object holds.
  std::vector<int> subscribed() {
    std::vector<int> ids;
    // The ids are the keys of the interface object's listener map, read in its iteration order.
    for (auto it = base->getParamListeners().begin(); it != base->getParamListeners().end(); ++it)
      ids.push_back(it.key());
    return ids;
  }

  Side* side = nullptr;
  CTestClient* client = nullptr;
};

TEST_F(CParamInterfaceBaseTest, ListeningToANewNameMakesAnUndefinedParameterAndTellsItsLaterDescription) {
  CRecordingParamListener listener;
  listen("plugin.later", listener);
  // A name no parameter has yet makes an undefined parameter, and the listener hears at once that
  // it has no description.
  EXPECT_EQ(listener.lines(), std::vector<std::string>{"info none"});
  CAudioParam* later = collector->findParam("plugin.later");
  ASSERT_NE(later, nullptr);
  EXPECT_EQ(later->getInfo(), nullptr);
  define("plugin.later", floatInfo("plugin.later", "7;8"));
  // Defining it later sends the description, then a line under group 9999 carrying the defaults,
  // then the groups.
  EXPECT_EQ(listener.lines(),
            (std::vector<std::string>{"info none", "info plugin.later", "change 9999 0 1 7.00", "change 1 0 1 8.00"}));
  ASSERT_NE(listener.info, nullptr);
  EXPECT_EQ(listener.info->storageInfo, layoutOf());
}

TEST_F(CParamInterfaceBaseTest, ListeningAnswersTheDefaultsThenEveryGroupAnEmptyOneWithoutElements) {
  CAudioParam* p = defineFloat("plugin.p", "4,5");
  apply(p, Change(1, 0, {}, true));
  CRecordingParamListener listener;
  listen("plugin.p", listener);
  // Group 1 was emptied by a change with no values, so it arrives as a change with zero elements.
  EXPECT_EQ(listener.lines(), (std::vector<std::string>{"info plugin.p", "change 9999 0 2 4.00 5.00",
                                                        "change 0 0 2 4.00 5.00", "change 1 0 0"}));
  EXPECT_EQ(side->connector->deliveredEvents().back(), "update-param");
}

TEST_F(CParamInterfaceBaseTest, ASecondSubscriptionOfOneIdSendsNothingAndAnEndedIdMaySubscribeAgain) {
  defineFloat("plugin.p", "1");
  // Raw request bytes: the message name, then its arguments, here the parameter's name and the id
  // 9.
  const Bytes listenTo = ByteBuilder().str("listen-param").str("plugin.p").i32(9).bytes;
  const Bytes unlisten = ByteBuilder().str("unlisten-param").i32(9).bytes;
  side->connector->clearTaps();
  EXPECT_FALSE(isError(runOnBase(listenTo)));
  // The first subscription delivers two messages to the client.
  EXPECT_EQ(side->connector->delivered.size(), 2u);
  EXPECT_FALSE(isError(runOnBase(listenTo)));
  // Subscribing id 9 again while it is still held delivers nothing.
  EXPECT_EQ(side->connector->delivered.size(), 2u);
  EXPECT_FALSE(isError(runOnBase(unlisten)));
  // Ending an id that is no longer subscribed is not an error.
  EXPECT_FALSE(isError(runOnBase(unlisten))) << "an id not subscribed is ignored";
  EXPECT_EQ(subscribed(), std::vector<int>{});
  EXPECT_FALSE(isError(runOnBase(listenTo)));
  // After the id ended, the same request subscribes it again and delivers the same two messages.
  EXPECT_EQ(side->connector->delivered.size(), 4u);
  EXPECT_EQ(subscribed(), std::vector<int>{9});
}

TEST_F(CParamInterfaceBaseTest, TheSenderAndEveryOtherListenerHearAChangeEachUnderItsOwnId) {
  defineFloat("plugin.p", "1");
  Side& other = addSide();
  CRecordingParamListener mine, theirs;
  const int myId = listen("plugin.p", mine);
  const int theirId = other.client->listenParam("plugin.p", &theirs);
  EXPECT_EQ(myId, 1);
  // The second side's client hands out its own id for the same parameter.
  EXPECT_EQ(theirId, 65537);
  side->connector->clearTaps();
  other.connector->clearTaps();
  client->changeParam(myId, Change(0, 0, {3}, true), -1);
  EXPECT_EQ(mine.lines().back(), "change 0 0 1 3.00");
  EXPECT_EQ(theirs.lines().back(), "change 0 0 1 3.00");
  ASSERT_EQ(side->connector->delivered.size(), 1u);
  ASSERT_EQ(other.connector->delivered.size(), 1u);
  // A delivered message starts with its name and then the receiver's id, so the other client reads
  // its own id, not the sender's.
  CMemoryReader reader = readerOf(other.connector->delivered[0]);
  CString name;
  int id = 0;
  ASSERT_FALSE(isError(reader.readString(name)));
  ASSERT_FALSE(isError(reader.readInt32(id)));
  EXPECT_EQ(id, theirId);
  EXPECT_EQ(current(collector->findParam("plugin.p"), 0), Values{3});
}

TEST_F(CParamInterfaceBaseTest, AnAnswerReachesTheListenerBeforeItsRequestReturns) {
  defineFloat("plugin.p", "1");
  CRecordingParamListener listener;
  bool returned = false;
  std::vector<bool> seenBeforeReturn;
  // Records for each change whether it arrived while listen or changeParam was still running.
  listener.onChange = [&] { seenBeforeReturn.push_back(!returned); };
  const int id = listen("plugin.p", listener);
  returned = true;
  // Both answers to the subscription, the defaults and group 0, came before listen returned.
  EXPECT_EQ(seenBeforeReturn, (std::vector<bool>{true, true}));
  returned = false;
  client->changeParam(id, Change(0, 0, {2}, true), -1);
  EXPECT_EQ(seenBeforeReturn.back(), true);
}

TEST_F(CParamInterfaceBaseTest, ChangesFromEverySourceReachTheListeners) {
  CAudioParam* p = defineFloat("plugin.p", "1");
  CRecordingParamListener listener;
  listen("plugin.p", listener);
  int host = 0;
  Change automation(0, 0, {6}, true);
  // A change carrying a source pointer and a reset both reach the listener, the reset restoring
  // the default 1.
  automation.record.source = &host;
  apply(p, automation);
  p->resetElement(0, 0, nullptr, CAudioParamDist(), false);
  EXPECT_EQ(listener.lines().back(), "change 0 0 1 1.00");
  EXPECT_EQ(listener.lines()[listener.lines().size() - 2], "change 0 0 1 6.00");
}

TEST_F(CParamInterfaceBaseTest, AChangeOfAnotherLayoutIsDroppedWithoutAReport) {
  CAudioParam* p = defineFloat("plugin.p", "1");
  CRecordingParamListener listener;
  const int id = listen("plugin.p", listener);
  const CAudioParamStorageInfo layouts[] = {layoutOf(2), layoutOf(1, CAudioParamStorageInfo::Raw), layoutOf(1, 0, true),
                                            layoutOf(1, 0, false, true)};
  side->connector->clearTaps();
  for (const CAudioParamStorageInfo& layout : layouts) {
    Change change(0, 0, Values(std::size_t(layout.esize), 9.0), true, layout);
    // With item values the number sent is the index of a string in the change's own table.
    if (layout.hasItems()) change.values = {double(change.table.addString("x"))};
    // Set after values is final, since the assignment just above may move its buffer.
    change.record.values = change.values.data();
    client->changeParam(id, change, -1);
  }
  // All four are sent by the client; running each on the interface object gives no error, delivers
  // nothing and leaves the value at 1.
  EXPECT_EQ(side->connector->sent.size(), 4u);
  for (const Bytes& message : side->connector->sent) EXPECT_FALSE(isError(runOnBase(message))) << "no error";
  EXPECT_TRUE(side->connector->delivered.empty());
  EXPECT_EQ(current(p, 0), Values{1});
}

TEST_F(CParamInterfaceBaseTest, AChangeOfAParameterWithoutDescriptionOrOfAnIdNotSubscribedIsIgnored) {
  CRecordingParamListener listener;
  const int id = listen("plugin.undefined", listener);
  side->connector->clearTaps();
  // Neither the undefined parameter's change nor requests with id 77, which no one subscribed,
  // deliver anything.
  client->changeParam(id, Change(0, 0, {1}, true), -1);
  client->changeParam(77, Change(0, 0, {1}, true), -1);
  client->resetParam(77, 0, 0, -1, false);
  EXPECT_TRUE(side->connector->delivered.empty());
  EXPECT_EQ(collector->findParam("plugin.undefined")->getInfo(), nullptr);
}

TEST_F(CParamInterfaceBaseTest, AnUndoRecordOpensOneHostGestureForEachElementItTouches) {
  defineFloat("plugin.p", "1,2,3");
  CRecordingParamListener listener;
  const int id = listen("plugin.p", listener);
  const int undoId = client->createUndoData("Drag", false, -1);
  // A change to elements 1 and 2 opens two gestures; the next change to element 2 of the same
  // record opens none.
  client->changeParam(id, Change(0, 1, {5, 6}, false), undoId);
  client->changeParam(id, Change(0, 1, {7}, false), undoId);
  client->changeParam(id, Change(0, 2, {8}, false), undoId);
  EXPECT_EQ(base->edits, (std::vector<std::string>{"begin plugin.p 0 1", "begin plugin.p 0 2"}));
  client->changeParam(id, Change(0, 0, {4}, false), -1);
  EXPECT_EQ(base->edits.size(), 2u) << "no record, no gesture";
  client->changeParam(id, Change(0, 0, {4}, false), 12345);
  EXPECT_EQ(base->edits.size(), 2u) << "an undo id with no open record: no gesture";
  // Submitting the record ends every gesture it opened.
  client->submitUndoData(undoId, "");
  EXPECT_EQ(base->edits, (std::vector<std::string>{"begin plugin.p 0 1", "begin plugin.p 0 2", "end plugin.p 0 1",
                                                   "end plugin.p 0 2"}));
}

TEST_F(CParamInterfaceBaseTest, GroupsPast255AndElementsKeepTheirOwnGestures) {
  // Element 1 of group 0 and element 0 of group 256 are two gestures, each ended as begun.
  defineFloat("plugin.p", "1");
  CRecordingParamListener listener;
  const int id = listen("plugin.p", listener);
  const int undoId = client->createUndoData("Wide", false, -1);
  client->changeParam(id, Change(0, 1, {2}, false), undoId);
  client->changeParam(id, Change(256, 0, {3}, false), undoId);
  // Ends follow the order of their edit keys, which sort by element first and group second, not
  // the order they began.
  client->changeParam(id, Change(300, 70000, {4}, false), undoId);
  client->removeUndoData(undoId);
  EXPECT_EQ(base->edits,
            (std::vector<std::string>{"begin plugin.p 0 1", "begin plugin.p 256 0", "begin plugin.p 300 70000",
                                      "end plugin.p 256 0", "end plugin.p 0 1", "end plugin.p 300 70000"}));
}

TEST_F(CParamInterfaceBaseTest, EditKeysTellGroupAndElementBackExactly) {
  // Includes the largest int and negative values, which must come back unchanged from the key.
  const std::pair<int, int> pairs[] = {{0, 0},          {255, 1}, {256, 0}, {0, 1}, {9999, 2147483647},
                                       {2147483647, 0}, {-1, 3},  {4, -1}};
  std::vector<std::int64_t> keys;
  for (const auto& [group, element] : pairs) {
    const std::int64_t key = CAudioParamUndoData::editKey(group, element);
    EXPECT_EQ(CAudioParamUndoData::editKeyGroup(key), group);
    EXPECT_EQ(CAudioParamUndoData::editKeyElement(key), element);
    keys.push_back(key);
  }
  std::sort(keys.begin(), keys.end());
  // After sorting, unique finds no adjacent equal keys, so every pair got its own key.
  EXPECT_EQ(std::unique(keys.begin(), keys.end()), keys.end()) << "no two pairs share a key";
  EXPECT_LT(CAudioParamUndoData::editKey(300, 1), CAudioParamUndoData::editKey(0, 2)) << "element first, then group";
}

TEST_F(CParamInterfaceBaseTest, AnInterfaceEditNamesTheRegistryPresetUserOnce) {
  CAudioParam* colourName =
      define("plugin.modMain.uicolor-params.mode-name", textInfo("plugin.modMain.uicolor-params.mode-name", {"Gray"}));
  defineFloat("plugin.modMain.uicolor-params.hue", "0");
  // The registry names the hierarchy and the text parameter that holds the preset's name.
  registry("param-registry-uicolor", {{"id", "QNUS"},
                                      {"hierarchy", "plugin.modMain.uicolor-params"},
                                      {"preset-name-param", "plugin.modMain.uicolor-params.mode-name"},
                                      {"param-collector", "^param-collector"}});
  master();
  CRecordingParamListener hue, name;
  const int hueId = listen("plugin.modMain.uicolor-params.hue", hue);
  listen("plugin.modMain.uicolor-params.mode-name", name);
  const int undoId = client->createUndoData("Hue", false, -1);
  client->changeParam(hueId, Change(0, 0, {10}, true), undoId);
  // An edit under an undo record to a parameter of the hierarchy sets the preset name to User.
  EXPECT_EQ(textOf(colourName), "User");
  EXPECT_EQ(name.lines().back(), "change 0 0 1 User");
  const std::size_t heard = name.lines().size();
  client->changeParam(hueId, Change(0, 0, {11}, true), undoId);
  // Already User, the name is not changed again, so its listener hears nothing new.
  EXPECT_EQ(name.lines().size(), heard) << "already User: no further change";
  client->submitUndoData(undoId, "");
  client->setUndoHistoryPos(0);
  // Moving the history back restores Gray, since the name's change went into the same record as
  // the hue.
  EXPECT_EQ(textOf(colourName), "Gray") << "the undo record holds the name's change too";
}

TEST_F(CParamInterfaceBaseTest, AResetOfAWholeGroupOpensNoGestureAndTellsTheListeners) {
  CAudioParam* p = defineFloat("plugin.p", "1,2");
  CRecordingParamListener listener;
  const int id = listen("plugin.p", listener);
  apply(p, Change(0, 0, {5, 6}, true));
  const int undoId = client->createUndoData("Reset", false, -1);
  // Element -1 resets the whole group to its defaults {1, 2}; under an undo record this still
  // opens no gesture, and the record becomes one history entry.
  client->resetParam(id, 0, -1, undoId, false);
  EXPECT_EQ(current(p, 0), (Values{1, 2}));
  EXPECT_EQ(listener.lines().back(), "change 0 0 2 1.00 2.00");
  EXPECT_TRUE(base->edits.empty());
  client->submitUndoData(undoId, "");
  EXPECT_EQ(client->history(), History({"Undo history start", "Reset"}, 1));
  apply(p, Change(0, 0, {5, 6}, true));
  // The last flag resets element 1 to the first default, element 0's 1, instead of its own 2.
  client->resetParam(id, 0, 1, -1, true);
  EXPECT_EQ(current(p, 0), (Values{5, 1})) << "first default: element 0 of group 0";
}

TEST_F(CParamInterfaceBaseTest, ArgumentsThatCannotBeReadFailWithTheStreamErrorAndChangeNothing) {
  CAudioParam* p = defineFloat("plugin.p", "1");
  CRecordingParamListener listener;
  const int id = listen("plugin.p", listener);
  Bytes whole = ByteBuilder().str("change-param").i32(id).i32(-1).raw(stored(Change(0, 0, {9}, true).record)).bytes;
  // Cutting the last four bytes leaves the stored record unreadable.
  whole.resize(whole.size() - 4);
  const std::vector<std::string> error = errorLines(runOnBase(whole));
  ASSERT_GE(error.size(), 3u);
  const std::string all = [&] {
    std::string text;
    for (const std::string& line : error) text += line + "\n";
    return text;
  }();
  // The handler's and the static handler's location lines, then the connector's.
  int baseLines = 0;
  // Two location lines come from the interface object, its handler and its static handler; the
  // last line is the connector's.
  for (const std::string& line : error) baseLines += line.rfind("Sources/Other/CParamInterfaceBase( ", 0) == 0;
  EXPECT_EQ(baseLines, 2) << all;
  EXPECT_EQ(error.back().rfind("Sources/Other/CParamInterface( ", 0), 0u) << all;
  EXPECT_EQ(current(p, 0), Values{1});
  // A listen request without its id fails and makes no parameter for the name.
  EXPECT_NE(errorLines(runOnBase(ByteBuilder().str("listen-param").str("plugin.q").bytes)).front(), "<success>");
  EXPECT_EQ(collector->findParam("plugin.q"), nullptr);
}

TEST_F(CParamInterfaceBaseTest, AfterReleasingItsListenersNothingReachesAClientAndRequestsFail) {
  CAudioParam* p = defineFloat("plugin.p", "1");
  CRecordingParamListener listener;
  listen("plugin.p", listener);
  // After the listeners are released, changes to the parameter reach no client.
  base->releaseListeners();
  side->connector->clearTaps();
  apply(p, Change(0, 0, {4}, true));
  EXPECT_TRUE(side->connector->delivered.empty());
  // Requests fail with this message once the listeners are released.
  EXPECT_EQ(errorLines(runOnBase(ByteBuilder().str("request-undo-history").i32(0).bytes)).front(),
            "No base object defined.");
}

TEST_F(CParamInterfaceBaseTest, InitNeedsTheConnectorAndTheCollector) {
  struct Case {
    const char* connector;
    const char* collector;
    const char* message;
  } cases[] = {
      {"", "^param-collector", "Object name attribute 'base-connector' cannot be empty."},
      {"^nothing", "^param-collector",
       "Name attribute 'base-connector' refers to a non-existent object '^nothing' ('nothing')"},
      {"^param-collector", "^param-collector",
       "Name attribute 'base-connector' refers to object '^param-collector' ('param-collector') of incompatible type."},
      {"^interface-base-connector", "^interface-base-connector",
       "Name attribute 'param-collector' refers to object '^interface-base-connector' ('interface-base-connector') "
       "of incompatible type."},
  };
  // Each case makes a child with its attributes; the first error line is the message and the third
  // the interface object's location.
  for (const Case& c : cases) {
    CEventParams attrs;
    attrs[CString("base-connector")] = c.connector;
    attrs[CString("param-collector")] = c.collector;
    CTestInterfaceBase* made = nullptr;
    const std::vector<std::string> error =
        errorLines(root->createChild(made, "test:interface-base", "other-base", false, &attrs));
    ASSERT_GE(error.size(), 3u);
    EXPECT_EQ(error[0], c.message);
    EXPECT_EQ(error[2].rfind("Sources/Other/CParamInterfaceBase( ", 0), 0u) << error[2];
    // A child may have been made even though init failed, so it is released here.
    if (made) made->release();
  }
}

}  // namespace
}  // namespace qen::test
