// The quick preset selector against the real audio side: its list of the shared and user
// presets, the title that follows its title parameter, choosing and stepping, and the bridged
// updates of the shared-bank items (also when a preset manager writes them).
#include "QuickPresetSelectorTestSupport.h"
#include "UI/CDynListPresets.h"
#include "UI/CPresetManager.h"
#include "UI/CTextView.h"
#include "UI/CTextWrapper.h"

namespace qen::test {
namespace {

// Only the first bank of each store reaches the list, so both "Hidden" banks are left out. Names
// show without their "50d3:" prefix, and a separator line sits between the shared and the user
// presets.
TEST_F(QuickPresetSelectorTest, TheListHoldsTheSharedPresetsThenASeparatorAndTheUserPresets) {
  storeBanks(AppDataGlobal, "qps-shared", {{"Schemes", {Off, Gray, Night}}, {"Hidden", {Hidden}}});
  storeBanks(AppDataGlobal, "qps-user", {{"Mine", {Mine}}, {"Hidden", {Hidden}}});
  CQuickPresetSelector* sel = build();
  const std::string separator = narrow(CTextWrapper::SeparatorLine);
  EXPECT_EQ(listTexts(*sel, 0), (std::vector<std::string>{"Off", "Gray", "Night", separator, "Mine"}))
      << "only the first bank of each item, names without their id";
  EXPECT_EQ(listTexts(*sel, 1), std::vector<std::string>{});
  // Row 0 of list -1 opens list 0. Rows of list 0 open nothing.
  EXPECT_EQ(sel->getSubListId(-1, 0), 0);
  EXPECT_EQ(sel->getSubListId(0, 0), -1);
  // No item is active, because no item yet matches the title.
  EXPECT_EQ(sel->getActiveItem(0), -1);

  // This table checks how popup rows map to result attributes. Row 3, the separator, maps to
  // preset-list-user -1, and row 4 maps to user index 0. Row -1 and any row of list 1 give no
  // selection attributes.
  struct Case {
    int listId;
    int index;
    std::string attrs;
  } cases[] = {{0, 0, "preset-list 0"},  {0, 2, "preset-list 2"},       {0, 3, "preset-list-user -1"},
               {0, 4, "preset-list-user 0"}, {0, -1, ""}, {1, 0, ""}};
  for (const Case& c : cases) {
    CMap<CString, CString> attrs;
    // The stale entry shows that getListItemAttrs empties the map before it fills it.
    attrs[CString("stale")] = CString("x");
    EXPECT_FALSE(sel->getListItemAttrs(c.listId, c.index, attrs));
    std::string shown;
    if (auto* list = attrs.findNode(CString("selected-list"))) shown += narrow(list->value);
    if (auto* index = attrs.findNode(CString("selected-index"))) shown += " " + narrow(index->value);
    EXPECT_EQ(shown, c.attrs) << c.listId << " " << c.index;
    EXPECT_EQ(attrs.findNode(CString("stale")), nullptr);
  }
}

// With empty stores the list is empty, yet the title still follows its parameter. Once shared
// banks are stored and the loop is pumped, they appear. A user store with only an empty bank adds
// no separator.
TEST_F(QuickPresetSelectorTest, WithoutUserPresetsThereIsNoSeparatorAndWithoutItemsTheListIsEmpty) {
  CQuickPresetSelector* sel = build();
  EXPECT_EQ(listTexts(*sel, 0), std::vector<std::string>{});
  setTitleText("Night");
  EXPECT_EQ(title(), "Night") << "the title still follows its parameter";
  storeBanks(AppDataGlobal, "qps-shared", {{"Schemes", {Off, Gray}}});
  loop.pump();
  EXPECT_EQ(listTexts(*sel, 0), (std::vector<std::string>{"Off", "Gray"}));
  storeBanks(AppDataGlobal, "qps-user", {{"Empty", {}}});
  loop.pump();
  EXPECT_EQ(listTexts(*sel, 0), (std::vector<std::string>{"Off", "Gray"}));
}

// Row 2 activates Night (period 23) and row 4 activates Mine (period 31). Row 3, the separator,
// sends no request at all.
TEST_F(QuickPresetSelectorTest, AChosenItemActivatesItsPresetOnTheAudioSideAndTheSeparatorNothing) {
  storeBanks(AppDataGlobal, "qps-shared", {{"Schemes", {Off, Gray, Night}}});
  storeBanks(AppDataGlobal, "qps-user", {{"Mine", {Mine}}});
  CQuickPresetSelector* sel = build();
  choose(sel, 2);
  EXPECT_EQ(value("period"), 23);
  choose(sel, 4);
  EXPECT_EQ(value("period"), 31);
  choose(sel, 3);
  EXPECT_EQ(takePresetRequests(*connector), (std::vector<std::string>{"activate-preset 0 50d3:Night", "activate-preset 0 50d3:Mine"}))
      << "the text parameter's current group; the separator sends nothing";
  // Stale or odd results send nothing either.
  for (const Attrs& result : std::vector<Attrs>{{{"selected-list", "preset-list"}, {"selected-index", "3"}},
                                                {{"selected-list", "preset-list-user"}, {"selected-index", "1"}},
                                                {{"selected-list", "preset-list"}, {"selected-index", "two"}},
                                                {}}) {
    CEventParams params = paramsOf(result);
    CErrorCode err = sel->runEvent("popup-result", params);
    EXPECT_FALSE(err) << lines(err);
  }
  EXPECT_EQ(takePresetRequests(*connector), std::vector<std::string>{});
}

// The group sent is -1 only for the plugin.single title parameter. For plugin.multi and
// plugin.nothing it stays 0.
TEST_F(QuickPresetSelectorTest, AChoiceGoesToAllGroupsOnlyForAnActiveSingleGroupTitleParameter) {
  storeBanks(AppDataGlobal, "qps-shared", {{"Schemes", {Off, Gray}}});
  struct Case {
    const char* param;
    const char* expected;
  } cases[] = {{"plugin.single", "activate-preset -1 50d3:Gray"},
               {"plugin.multi", "activate-preset 0 50d3:Gray"},
               {"plugin.nothing", "activate-preset 0 50d3:Gray"}};
  for (const Case& c : cases) {
    CQuickPresetSelector* sel = build({}, c.param);
    // Drains what the build sent, so only the request from the choice is compared.
    takePresetRequests(*connector);
    choose(sel, 1);
    EXPECT_EQ(takePresetRequests(*connector), std::vector<std::string>{c.expected}) << c.param;
  }
}

// The selector is built with no title parameter, so it shows its forced title. Both choosing and
// stepping fail with "No 'title' parameter." as the first error line, and nothing is sent.
TEST_F(QuickPresetSelectorTest, WithoutATitleParameterChoosingAndSteppingFailAndTheTitleIsTheForcedOne) {
  storeBanks(AppDataGlobal, "qps-shared", {{"Schemes", {Off, Gray}}});
  CQuickPresetSelector* sel = build({{"forced-title", "Colours"}}, nullptr);
  EXPECT_EQ(title(), "Colours");
  EXPECT_FALSE(sel->getIsDisabled()) << "a selector without a title parameter stays enabled";
  CEventParams params = paramsOf({{"selected-list", "preset-list"}, {"selected-index", "1"}});
  const std::vector<std::string> chosen = errorLines(sel->runEvent("popup-result", params));
  ASSERT_FALSE(chosen.empty());
  EXPECT_EQ(chosen[0], "No 'title' parameter.");
  const std::vector<std::string> stepped = errorLines(sel->selectNextItem(1, true));
  ASSERT_FALSE(stepped.empty());
  EXPECT_EQ(stepped[0], "No 'title' parameter.");
  EXPECT_EQ(takePresetRequests(*connector), std::vector<std::string>{});
}

// The forced title replaces the title text only when the filter matches the whole text. "*"
// matches any tail ("Off 2"), "?" matches one character ("Onf"), and "Of" is too short for "Off*".
// An empty filter matches only empty text, and an empty forced title never replaces anything.
TEST_F(QuickPresetSelectorTest, AForcedTitleShowsForTitleTextsTheFilterMatches) {
  struct Case {
    const char* forced;
    const char* filter;
    const char* text;
    const char* shown;
  } cases[] = {
      {"Custom", "Off*", "Off", "Custom"},   {"Custom", "Off*", "Off 2", "Custom"}, {"Custom", "Off*", "On", "On"},
      {"Custom", "Off*", "Of", "Of"},        {"Custom", "", "", "Custom"},          {"Custom", "", "Off", "Off"},
      {"", "Off*", "Off", "Off"},            {"", "", "", ""},                      {"Custom", "O?f", "Onf", "Custom"},
  };
  CQuickPresetSelector* sel = build();
  for (const Case& c : cases) {
    // The attributes are set before the title text changes, so each case's title is worked out
    // under its own filter.
    ASSERT_FALSE(sel->setAttribute(CString("forced-title"), c.forced, true));
    ASSERT_FALSE(sel->setAttribute(CString("forced-title-filter"), c.filter, true));
    setTitleText(c.text);
    EXPECT_EQ(title(), c.shown) << '"' << c.forced << "\" \"" << c.filter << "\" \"" << c.text << '"';
  }
}

// Stepping runs over Off, Gray, Night, Mine and skips the separator. Night +1 goes on to Mine,
// Mine +1 wraps to Off, and Off -1 wraps to Mine. A title matching no item steps as if from Off:
// +1 gives Gray and -1 gives Mine.
TEST_F(QuickPresetSelectorTest, SteppingWrapsAtBothEndsAndStartsFromTheTitle) {
  storeBanks(AppDataGlobal, "qps-shared", {{"Schemes", {Off, Gray, Night}}});
  storeBanks(AppDataGlobal, "qps-user", {{"Mine", {Mine}}});
  CQuickPresetSelector* sel = build();
  struct Case {
    const char* title;
    int step;
    const char* sent;
  } cases[] = {
      {"Gray", 1, "activate-preset 0 50d3:Night"}, {"Night", 1, "activate-preset 0 50d3:Mine"},
      {"Mine", 1, "activate-preset 0 50d3:Off"},   {"Off", -1, "activate-preset 0 50d3:Mine"},
      {"Mine", -1, "activate-preset 0 50d3:Night"}, {"Unknown", 1, "activate-preset 0 50d3:Gray"},
      {"Unknown", -1, "activate-preset 0 50d3:Mine"},
  };
  for (const Case& c : cases) {
    setTitleText(c.title);
    takePresetRequests(*connector);
    ASSERT_FALSE(sel->selectNextItem(c.step, true)) << c.title;
    EXPECT_EQ(takePresetRequests(*connector), std::vector<std::string>{c.sent}) << c.title << " " << c.step;
  }
}

// Extra mouse button 1 steps forward and button 2 steps back, with no popup. From Night, forward
// reaches Mine at step index 3. The title still reads Night, so back reaches Gray at index 1. Each
// step reports its row to the commands as a popup result with combine-changes set.
TEST_F(QuickPresetSelectorTest, TheExtraMouseButtonsStepWithoutAPopupAndReportTheItemToTheCommands) {
  storeBanks(AppDataGlobal, "qps-shared", {{"Schemes", {Off, Gray, Night}}});
  storeBanks(AppDataGlobal, "qps-user", {{"Mine", {Mine}}});
  CQuickPresetSelector* sel = build();
  setTitleText("Night");
  takePresetRequests(*connector);
  CEventParams forward = paramsOf({{"xbutton", "1"}});
  ASSERT_FALSE(sel->runEvent("mouse-xbutton-release", forward));
  EXPECT_EQ(sel->getLastStepIndex(), 3);
  CEventParams back = paramsOf({{"xbutton", "2"}});
  ASSERT_FALSE(sel->runEvent("mouse-xbutton-release", back));
  EXPECT_EQ(sel->getLastStepIndex(), 1) << "the title still reads Night";
  EXPECT_EQ(takePresetRequests(*connector), (std::vector<std::string>{"activate-preset 0 50d3:Mine", "activate-preset 0 50d3:Gray"}));
  EXPECT_EQ(popupResults(), (std::vector<std::string>{"combine-changes=1 index=3 selected-index=0 selected-list=preset-list-user",
                                                 "combine-changes=1 index=1 selected-index=1 selected-list=preset-list"}));
}

// A later write that holds no banks leaves the names already listed and raises no update event.
// Choosing one of those stale names then sends nothing.
TEST_F(QuickPresetSelectorTest, ALaterWriteOfZeroBanksKeepsTheNamesButChoosingThemSendsNothing) {
  storeBanks(AppDataGlobal, "qps-shared", {{"Schemes", {Off, Gray}}});
  CQuickPresetSelector* sel = build();
  CEventTally* updates = tally(sel, "dynamic-list-updated");
  storeRaw(AppDataGlobal, "qps-shared", {0, 0, 0, 0});
  loop.pump();
  EXPECT_EQ(listTexts(*sel, 0), (std::vector<std::string>{"Off", "Gray"}));
  EXPECT_EQ(updates->seen.size(), 0u) << "no banks: nothing to tell";
  takePresetRequests(*connector);
  choose(sel, 1);
  EXPECT_EQ(takePresetRequests(*connector), std::vector<std::string>{});
}

// A store write is not seen during the write itself; it reaches the selector only once the loop
// runs. A write under the same name to the local store changes nothing here.
TEST_F(QuickPresetSelectorTest, ItemWritesReachTheSelectorThroughItsBridgeAfterTheWrite) {
  storeBanks(AppDataGlobal, "qps-shared", {{"Schemes", {Off}}});
  CQuickPresetSelector* sel = build();
  CEventTally* updates = tally(sel, "dynamic-list-updated");
  storeBanks(AppDataGlobal, "qps-user", {{"Mine", {Mine}}});
  EXPECT_EQ(listTexts(*sel, 0), std::vector<std::string>{"Off"}) << "not inside the write";
  EXPECT_EQ(updates->seen.size(), 0u);
  loop.pump();
  EXPECT_EQ(listTexts(*sel, 0), (std::vector<std::string>{"Off", narrow(CTextWrapper::SeparatorLine), "Mine"}));
  EXPECT_EQ(updates->seen.size(), 2u) << "each item read again tells the popup";
  // The local store is not the selector's here.
  storeBanks(AppDataLocal, "qps-user", {{"Other", {Gray}}});
  loop.pump();
  EXPECT_EQ(listTexts(*sel, 0), (std::vector<std::string>{"Off", narrow(CTextWrapper::SeparatorLine), "Mine"}));
}

// The stored bank payload is cut short by three bytes. The build still succeeds with an empty
// list, and the log line points into the selector's source.
TEST_F(QuickPresetSelectorTest, ADamagedItemIsLoggedAndTheSelectorStillBuilds) {
  Bytes damaged = bankListPayload({{"Schemes", {Off, Gray}}});
  damaged.resize(damaged.size() - 3);
  storeRaw(AppDataGlobal, "qps-shared", damaged);
  CConsoleCapture capture;
  CQuickPresetSelector* sel = build();
  EXPECT_EQ(listTexts(*sel, 0), std::vector<std::string>{});
  EXPECT_NE(logText(capture).find("Sources/UI/Controls/CQuickPresetSelector"), std::string::npos) << logText(capture);
}

// With a client name that cannot be found, the selector has no listener id. Choosing, stepping and
// saving all return without error and send nothing. Releasing the selector logs no null pointer
// usage; only the failed look-up is logged.
TEST_F(QuickPresetSelectorTest, WithoutAClientNothingIsSentAndOnlyTheLookUpIsLogged) {
  storeBanks(AppDataGlobal, "qps-shared", {{"Schemes", {Off, Gray}}});
  CConsoleCapture capture;
  CQuickPresetSelector* sel = build({{"interface-client", "ui.missing-client"}});
  EXPECT_EQ(sel->getRegistryListenerId(), -1);
  choose(sel, 1);
  ASSERT_FALSE(sel->selectNextItem(1, false));
  CEventParams save = paramsOf({{"filename", "a.ccf"}, {"path", "/nowhere/"}});
  ASSERT_FALSE(sel->runEvent("perform-save-preset", save));
  sel->release();
  EXPECT_EQ(takePresetRequests(*connector), std::vector<std::string>{});
  EXPECT_NE(logText(capture).find("Target object not found: ui.missing-client"), std::string::npos) << logText(capture);
  EXPECT_EQ(logText(capture).find("NULL pointer usage detected!"), std::string::npos) << logText(capture);
}

// The listener id divided by 65536 gives the client's id. Releasing the root removes the
// subscription, so a later store write raises no update.
TEST_F(QuickPresetSelectorTest, ReleaseEndsTheRegistrySubscriptionAndTheStoreIsNoLongerFollowed) {
  CQuickPresetSelector* sel = build();
  const int id = sel->getRegistryListenerId();
  ASSERT_NE(id, -1);
  EXPECT_EQ(id / 65536, client->getClientId());
  CEventTally* updates = tally(sel, "dynamic-list-updated");
  root->findObject("ui.root")->release();
  EXPECT_EQ(client->getRegistryListeners().findNode(id), nullptr);
  storeBanks(AppDataGlobal, "qps-shared", {{"Schemes", {Off}}});
  loop.pump();
  EXPECT_EQ(updates->seen.size(), 0u);
}

// The selector, a preset manager and a preset list all share the local store "qps-banks", and the
// selector has no user store. The manager's write reaches the selector and the list only after the
// loop runs. Activating the new preset from the list then sets period 41.
TEST_F(QuickPresetSelectorTest, APresetManagersWriteReachesTheSelectorAndThePresetListAfterTheCommand) {
  addCreator("ui:preset-manager", &CPresetManager::create, &CPresetManager::registerHandlers);
  addCreator("ui:dynlist-presets", &CDynListPresets::create, &CDynListPresets::registerHandlers);
  addCreator("ui:textview", &CTextView::create, &CTextView::registerHandlers);
  // Creates the store empty before anything is built, so everything starts from no banks.
  storeRaw(AppDataLocal, "qps-banks", {});
  CQuickPresetSelector* sel = build({{"store-name", "qps-banks"}, {"is-global-data", "0"}, {"store-name-user", ""}},
                                    "plugin.text",
                                    {node("ui:value-list-manual", "pm-values"),
                                     node("ui:preset-manager", "pm",
                                          {{"interface-client", "ui.interface-client"},
                                           {"store-name", "qps-banks"},
                                           {"preset-list-path", "list"},
                                           {"width", "100"},
                                           {"height", "100"}},
                                          {node("ui:textview", "list", {{"text-source", "ui.root.pm-values"}})}),
                                     node("ui:dynlist-presets", "popup-list",
                                          {{"interface-client", "ui.interface-client"},
                                           {"param-registry", "param-registry"},
                                           {"store-name", "qps-banks"},
                                           {"is-show-banks", "true"}})});
  auto* manager = dynamic_cast<CPresetManager*>(root->findObject("ui.root.pm"));
  auto* list = dynamic_cast<CDynListPresets*>(root->findObject("ui.root.popup-list"));
  ASSERT_TRUE(manager && list);
  CAudioPresetBank& bank = manager->getSharedBanks().add();
  bank.setName(CString("Written"));
  bank.presets.add() = modulePreset("50d3:Fresh", {{"period", 41}});
  // The connector is kept as its tapping type so its recorded requests can be cleared before the
  // activation.
  CTapClientConnector* tap = connector;
  ASSERT_FALSE(manager->storeSharedBanks());
  EXPECT_EQ(listTexts(*sel, 0), std::vector<std::string>{}) << "never inside the write";
  EXPECT_EQ(listTexts(*list, 0), (std::vector<std::string>{"Session Bank", "Factory ROM"}));
  loop.pump();
  EXPECT_EQ(listTexts(*sel, 0), std::vector<std::string>{"Fresh"});
  EXPECT_EQ(listTexts(*list, 0), (std::vector<std::string>{"Session Bank", "Factory ROM", "Written"}));
  EXPECT_EQ(listTexts(*list, 3), std::vector<std::string>{"Fresh"});
  tap->clearTaps();
  CEventParams params = paramsOf({{"list-id", "3"}, {"index", "0"}});
  ASSERT_FALSE(list->runEvent("activate-preset", params));
  EXPECT_EQ(value("period"), 41);
}

TEST_F(QuickPresetSelectorTest, TheModuleCreatesTheSelectorByItsTag) {
  EXPECT_TRUE(moduleCreates<CQuickPresetSelector>("ui:quick-preset-selector"));
}

}  // namespace
}  // namespace qen::test
