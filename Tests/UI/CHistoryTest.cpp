// The undo-history list against the real audio side: the list and the buttons follow the
// history the audio client last received, and the buttons and popup results ask the audio
// side to move in it.
#include "ParamBindingTestSupport.h"
#include "UI/CValueList.h"
#include "UI/CView.h"
#include "UI/CWindowSharedData.h"
#include "UI/Controls/CHistory.h"

namespace qen::test {
namespace {

/// Stands for the selector button: records every "selected-item" it is given.
class CSelectRecorder : public CObject {
 public:
  // Each call makes a fresh recorder with an empty list of items.
  static CObject* create() { return new CSelectRecorder; }
  // Registers the base handlers, then binds "selected-item" so every write of that attribute lands
  // in items, in the order written.
  static void registerHandlers(CObjectHandlers& handlers) {
    CObject::registerHandlers(handlers);
    handlers.regAttr("selected-item", &_attrSelectedItem);
  }
  static CErrorCode _attrSelectedItem(CObject* object, CAttribute& attribute) {
    // -100 is the fallback handed to getInt; the positions reported in these tests go no lower
    // than -1, so a -100 in items would not match any expected position.
    static_cast<CSelectRecorder*>(object)->items.push_back(attribute.getInt(-100));
    return {};
  }
  std::vector<int> items;
};

class CHistoryTest : public ParamBindingFixture {
 protected:
  // Registers the tags the markup below uses, makes the window shared data and the palette under
  // ui, and listens to "plugin.multi" so undoable() has a parameter to change; the taps are
  // cleared last so nothing sent during setup counts in positionRequests() or reports().
  void SetUp() override {
    ParamBindingFixture::SetUp();
    addCreator("ui:history", &CHistory::create, &CHistory::registerHandlers);
    addCreator("ui:value-list-manual", &CValueList::create, &CValueList::registerHandlers);
    addCreator("ui:view", &CView::create, &CView::registerHandlers);
    addCreator("ui:window-shared-data", &CWindowSharedData::create, &CObject::registerHandlers);
    addCreator("test:select", &CSelectRecorder::create, &CSelectRecorder::registerHandlers);
    make(ui, "ui:window-shared-data", "window-shared-data");
    make(ui, "test:plain", "palette");
    paramId = client->listenParam("plugin.multi", &listener);
    connector->clearTaps();
  }

  /// The history's children as in the product: the list and the two buttons.
  static std::vector<markup::Node> standardChildren() {
    // The order is list, undo button, redo button; tests that need another set start from this
    // vector and change it.
    return {node("ui:value-list-manual", "history-list"), node("ui:view", "button-undo"),
            node("ui:view", "button-redo")};
  }
  /// Loads "ui.root.history" with those attributes and children, under a root view of its
  /// own (a root view of an earlier load is released first); returns the load's error.
  CErrorCode load(Attributes attributes, std::vector<markup::Node> children = standardChildren()) {
    // Each load makes a new ".root"; releasing the previous one first lets one test load several
    // times, as the loops below do, without the new root standing beside the old one.
    if (CObject* earlier = ui->findObject(".root")) earlier->release();
    return loadViews(*ui, document,
                     {node("ui:view", "root", {{"is-root-view", "true"}, {"width", "200"}, {"height", "20"}},
                           {node("ui:history", "history", std::move(attributes), std::move(children))})});
  }
  /// Builds "ui.history" on the client with the standard children, and more attributes.
  CHistory* build(const Attributes& more = {}, std::vector<markup::Node> children = standardChildren()) {
    // The test without a client passes its own "interface-client" in more, and the log then names
    // "ui.missing-client", so an entry in more takes the place of the one given here.
    CErrorCode err = load(with({{"interface-client", "ui.interface-client"}}, more), std::move(children));
    EXPECT_FALSE(err) << lines(err);
    // Null when the load failed or the object is not a CHistory, so callers that dereference it
    // should check first.
    return dynamic_cast<CHistory*>(ui->findObject(".root.history"));
  }
  /// One undoable edit through the client, submitted as a record named name.
  void undoable(const char* name, double to) {
    // Each call adds one record holding one change of paramId; after three calls the list reads
    // the start entry and the three names, at position 3.
    const int undoId = client->createUndoData(name, false, -1);
    client->changeParam(paramId, Change(0, 0, {to}, false), undoId);
    client->submitUndoData(undoId, "");
  }
  /// The audio side reports a history to the client.
  void report(int position, const std::vector<std::string>& names) {
    ByteBuilder message;
    // Laid out as the event name, the position, the number of names, then each name; report(1,
    // {"Undo history start", "a", "b"}) sends position 1 and count 3 before the three strings.
    message.str("update-undo-history").i32(position).i32(int(names.size()));
    for (const std::string& name : names) message.str(name.c_str());
    sendToClient(client->getClientId(), message.bytes);
  }
  /// The history list's strings.
  std::vector<std::string> shown() const {
    std::vector<std::string> result;
    const auto* list = dynamic_cast<CValueList*>(ui->findObject(".root.history.history-list"));
    // A missing or mistyped list yields an empty vector rather than a failure.
    for (int i = 0; list && i < list->getValues(true).getItemCount(); ++i) result.push_back(narrow(list->getValues(true)[i]));
    return result;
  }
  /// "redo undo": each button's "is-disabled".
  std::string disabled() const {
    CObject* redo = ui->findObject(".root.history.button-redo");
    CObject* undo = ui->findObject(".root.history.button-undo");
    if (!redo || !undo) return "<no buttons>";
    // Redo comes first; "1 0" means redo disabled and undo enabled.
    return std::to_string(redo->getIntAttribute("is-disabled")) + " " + std::to_string(undo->getIntAttribute("is-disabled"));
  }
  /// The positions the client asked the audio side for since the last call (every tap is
  /// forgotten).
  std::vector<int> positionRequests() {
    std::vector<int> result;
    // Only messages whose leading string is "set-undo-history-pos" and that still hold a readable
    // int32 after it are counted; all other traffic is skipped.
    for (const Bytes& message : connector->sent) {
      CMemoryReader reader = readerOf(message);
      CString name;
      int position = 0;
      if (!isError(reader.readString(name)) && narrow(name) == "set-undo-history-pos" &&
          !isError(reader.readInt32(position)))
        result.push_back(position);
    }
    // Clearing here makes every call report only the requests made since the previous call.
    connector->clearTaps();
    return result;
  }
  /// How many histories the audio side reported since the last taps were cleared.
  int reports() const {
    int count = 0;
    // The comparison adds 1 for each delivered "update-undo-history" event and 0 for any other
    // event.
    for (const std::string& name : connector->deliveredEvents()) count += name == "update-undo-history";
    return count;
  }
  // An error from the event handler fails the current test but lets it go on.
  static void run(CObject* object, const char* event, CEventParams params = {}) {
    CErrorCode err = object->runEvent(event, params);
    EXPECT_FALSE(err) << lines(err);
  }

  std::unique_ptr<CScopedResource> document;
  CRecordingParamListener listener;
  int paramId = -1;
};

// A fresh client's history holds only its start entry at position 0, so both buttons are disabled.
TEST_F(CHistoryTest, ShowsTheClientsHistoryRightAfterSetUp) {
  build();
  EXPECT_EQ(shown(), std::vector<std::string>{"Undo history start"});
  EXPECT_EQ(disabled(), "1 1");
}

TEST_F(CHistoryTest, ThreeSubmittedRecordsAreListedAtTheNewestEntry) {
  build();
  undoable("First", 1);
  undoable("Second", 2);
  undoable("Third", 3);
  EXPECT_EQ(shown(), (std::vector<std::string>{"Undo history start", "First", "Second", "Third"}));
  // At position 3 of four entries nothing is left to redo, while undo is possible.
  EXPECT_EQ(disabled(), "1 0");
}

TEST_F(CHistoryTest, UndoAsksForThePreviousEntryAndTheViewFollowsTheAudioSidesReport) {
  CHistory* history = build();
  for (const char* name : {"First", "Second", "Third"}) undoable(name, 1);
  // Clearing here makes reports() and positionRequests() see only what the click causes.
  connector->clearTaps();
  run(history, "undo-clicked");
  EXPECT_EQ(reports(), 1);
  // Undo asks for the current position minus one, so 3 becomes 2; the audio side answers with
  // exactly one report, and that report moves the client.
  EXPECT_EQ(positionRequests(), std::vector<int>{2});
  EXPECT_EQ(client->getUndoHistoryPos(), 2);
  // The names are unchanged, so the list stays as it was; only the position and the buttons move.
  EXPECT_EQ(shown(), (std::vector<std::string>{"Undo history start", "First", "Second", "Third"}));
  EXPECT_EQ(disabled(), "0 0");
  run(history, "redo-clicked");
  // Redo asks for the position plus one, so 2 becomes 3, and the buttons go back to "1 0".
  EXPECT_EQ(positionRequests(), std::vector<int>{3});
  EXPECT_EQ(disabled(), "1 0");
}

TEST_F(CHistoryTest, UndoAtTheStartAsksForMinusOneAndNothingChanges) {
  CHistory* history = build();
  connector->clearTaps();
  run(history, "undo-clicked");
  EXPECT_EQ(reports(), 0) << "the audio side ignores a position outside its history";
  // The button sends -1 even at the start; the audio side's refusal is what keeps the client at
  // position 0.
  EXPECT_EQ(positionRequests(), std::vector<int>{-1});
  EXPECT_EQ(client->getUndoHistoryPos(), 0);
  EXPECT_EQ(disabled(), "1 1");
}

TEST_F(CHistoryTest, TheButtonsFollowTheReportedPosition) {
  std::vector<markup::Node> children = standardChildren();
  children.push_back(node("test:select", "button-select"));
  // With the log enabled a "button-select" child is required, and here the recorder fills that
  // role.
  build({{"is-log-enabled", "true"}}, std::move(children));
  auto* select = dynamic_cast<CSelectRecorder*>(ui->findObject(".root.history.button-select"));
  ASSERT_TRUE(select);
  const std::vector<std::string> three = {"Undo history start", "a", "b"};
  const struct {
    int position;
    std::vector<std::string> names;
    const char* disabled;  // "redo undo"
  } cases[] = {{0, {}, "1 1"},          {-1, three, "1 1"}, {0, {"Undo history start"}, "1 1"},
               {2, three, "1 0"},       {0, three, "0 1"},  {1, three, "0 0"}};
  for (const auto& c : cases) {
    // Cleared for each case, so each report must write the selector exactly once, whatever earlier
    // reports wrote.
    select->items.clear();
    report(c.position, c.names);
    EXPECT_EQ(shown(), c.names) << c.position;
    EXPECT_EQ(disabled(), c.disabled) << c.position << " of " << c.names.size();
    EXPECT_EQ(select->items, std::vector<int>{c.position});
  }
}

TEST_F(CHistoryTest, ListAndButtonsChangeOnlyWithAReport) {
  CHistory* history = build();
  report(1, {"Undo history start", "a", "b"});
  connector->clearTaps();
  // From here the tally counts every "values-changed" event the list raises.
  CEventTally* changes = tally(ui->findObject(".root.history.history-list"), "values-changed");
  // The audio side's own history holds only its start, so it ignores both requests.
  run(history, "redo-clicked");
  run(history, "undo-clicked");
  // From the reported position 1, redo asks for 2 and undo asks for 0; both requests go out
  // although nothing answers them.
  EXPECT_EQ(positionRequests(), (std::vector<int>{2, 0}));
  EXPECT_EQ(changes->seen.size(), 0u);
  // With no new report, the buttons keep the state that position 1 of three entries gave them.
  EXPECT_EQ(disabled(), "0 0");
}

TEST_F(CHistoryTest, APopupResultAsksForTheChosenEntry) {
  CHistory* history = build();
  for (const char* name : {"First", "Second"}) undoable(name, 1);
  connector->clearTaps();
  const struct {
    const char* index;  // null: no "index"
    int asked;
  } cases[] = {{"1", 1}, {"x", 0}, {nullptr, 0}, {"0", 0}};
  for (const auto& c : cases) {
    CEventParams params;
    if (c.index) params[CString("index")] = c.index;
    run(history, "popup-result", params);
    EXPECT_EQ(positionRequests(), std::vector<int>{c.asked}) << (c.index ? c.index : "none");
  }
  // The request for 1 moved the audio side to entry 1 and the later requests for 0 moved it to the
  // start; with three entries at position 0, redo is enabled and undo disabled.
  EXPECT_EQ(client->getUndoHistoryPos(), 0) << "every recorded change undone";
  EXPECT_EQ(disabled(), "0 1");
}

TEST_F(CHistoryTest, TheSelectorButtonIsNeededOnlyWithTheLog) {
  // Without the log no selector child is needed, so the standard children load.
  EXPECT_TRUE(build({{"is-log-enabled", "false"}}));
  // Uses load() rather than build(), because build() fails the test on any error.
  CErrorCode err = load({{"interface-client", "ui.interface-client"}, {"is-log-enabled", "true"}});
  ASSERT_TRUE(err);
  // The first line of the error names the missing child by both its relative name and its full
  // name.
  EXPECT_EQ(narrow(err->lines[0]), "Unable to find object '.button-select' ('ui.root.history.button-select')") << lines(err);
}

TEST_F(CHistoryTest, AMissingOrMistypedChildFailsSetUp) {
  const struct {
    std::vector<markup::Node> children;
    const char* message;
  } cases[] = {
      {{node("ui:value-list-manual", "history-list"), node("ui:view", "button-undo")},
       "Unable to find object '.button-redo' ('ui.root.history.button-redo')"},
      {{node("ui:value-list-manual", "history-list"), node("ui:view", "button-redo")},
       "Unable to find object '.button-undo' ('ui.root.history.button-undo')"},
      {{node("ui:view", "button-undo"), node("ui:view", "button-redo")},
       "Unable to find object '.history-list' ('ui.root.history.history-list')"},
      {{node("ui:view", "history-list"), node("ui:view", "button-undo"), node("ui:view", "button-redo")},
       "Incompatible type of object '.history-list' ('ui.root.history.history-list')"},
  };
  // Each case leaves out one child or gives the list the wrong type, and the first error line
  // names that child.
  for (const auto& c : cases) {
    CErrorCode err = load({{"interface-client", "ui.interface-client"}}, c.children);
    ASSERT_TRUE(err) << c.message;
    EXPECT_EQ(narrow(err->lines[0]), c.message) << lines(err);
  }
}

TEST_F(CHistoryTest, WithoutAClientTheViewIsBuiltAndClicksSendNothing) {
  // Captures console output for logText() below.
  CConsoleCapture capture;
  // An unknown client does not stop the history from loading; the failed lookup is logged instead.
  CHistory* history = build({{"interface-client", "ui.missing-client"}});
  ASSERT_TRUE(history);
  run(history, "undo-clicked");
  run(history, "redo-clicked");
  CEventParams params;
  // Here "index" is an integer; the two clicks and the popup result must all reach the missing
  // client without sending any request.
  params[CString("index")] = 1;
  run(history, "popup-result", params);
  EXPECT_EQ(positionRequests(), std::vector<int>{});
  EXPECT_NE(logText(capture).find("Target object not found: ui.missing-client"), std::string::npos)
      << logText(capture);
  // The missing client is reported by name only, with no null-pointer message in the log.
  EXPECT_EQ(logText(capture).find("NULL pointer usage detected!"), std::string::npos) << logText(capture);
}

}  // namespace
}  // namespace qen::test
