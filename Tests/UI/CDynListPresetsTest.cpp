// The preset list of popups against the real audio side: the cascading layout with the
// session, factory and shared banks, the flat layout with the user's presets, routing checks,
// and the activation requests that reach the master registry.
#include "PresetListTestSupport.h"
#include "UI/CDynListPresets.h"
#include "UI/CTextWrapper.h"

namespace qen::test {
namespace {

// Names keep a prefix before ":" that the bank lists drop, while Plain has none; each spec's
// second part holds the module values it sets, such as period 12 and freq 1000 for Cold.
const CStoredPresetSpec Warm = {"50d3:Warm", {{"period", 11}}};
const CStoredPresetSpec Cold = {"50d3:Cold", {{"period", 12}, {"freq", 1000}}};
const CStoredPresetSpec Plain = {"Plain", {{"period", 13}}};
const CStoredPresetSpec Mine = {"50d3:Mine", {{"period", 14}}};
// Wide's third part, "ms-pairs", is what makes it unavailable when routing is checked and
// "is-mid-side" is off.
const CStoredPresetSpec Wide = {"50d3:Wide", {{"period", 15}}, {{"ms-pairs", 1}}};

// Each list is built through "ui:dynlist-presets" against the master registry, with both store
// items reset first.
class CDynListPresetsTest : public ParamBindingFixture {
 protected:
  void SetUp() override {
    ParamBindingFixture::SetUp();
    addCreator("ui:dynlist-presets", &CDynListPresets::create, &CDynListPresets::registerHandlers);
    reg = master();
    // Both store items start without data and the taps are cleared, so takePresetRequests reports
    // only what a test triggers.
    for (const char* key : {"shared-banks", "user-banks"}) storeRaw(AppDataLocal, key, {});
    connector->clearTaps();
  }

  /// A list "ui.presets" with the product's attributes and more; "param-registry" is left
  /// out when registry is null.
  CDynListPresets* makeList(const Attrs& more = {}, const char* registry = "param-registry") {
    // The defaults show banks, enable mid-side and skip routing checks, so Wide stays enabled
    // unless a case turns checking on.
    Attrs attrs = {{"interface-client", "ui.interface-client"},
                   {"store-name", "shared-banks"},
                   {"is-show-banks", "true"},
                   {"is-mid-side", "true"},
                   {"is-sidechain", "false"},
                   {"is-check-routing-compatibility", "false"}};
    if (registry) attrs.emplace_back("param-registry", registry);
    // Keys in more replace a default in place and any others are appended; flat() replaces
    // "is-show-banks" and appends "store-name-user".
    for (const auto& entry : more) {
      bool replaced = false;
      for (auto& own : attrs)
        if (std::string(own.first) == entry.first) own.second = entry.second, replaced = true;
      if (!replaced) attrs.push_back(entry);
    }
    CEventParams params = paramsOf(attrs);
    CDynListPresets* made = nullptr;
    CErrorCode err = ui->createChild(made, "ui:dynlist-presets", "presets", false, &params);
    EXPECT_FALSE(err) << lines(err);
    // Pumping lets the registry subscription and the store reads settle before a test looks at the
    // lists.
    loop.pump();
    return made;
  }
  /// The flat layout over "shared-banks" and "user-banks".
  CDynListPresets* flat() { return makeList({{"is-show-banks", "0"}, {"store-name-user", "user-banks"}}); }
  /// Runs "activate-preset" with the list id and index.
  static void activate(CDynListPresets* made, int listId, int index) {
    CEventParams params;
    params[CString("list-id")] = listId;
    params[CString("index")] = index;
    CErrorCode err = made->runEvent("activate-preset", params);
    EXPECT_FALSE(err) << lines(err);
  }

  CAudioParamRegistry* reg = nullptr;
};

// In the cascading layout, list 0 is the root, list 1 the session programs, list 2 the factory
// presets and lists 3 onward one per shared bank in stored order.
TEST_F(CDynListPresetsTest, WithBanksTheRootNamesTheBanksAndEachBankItemOpensItsList) {
  storeBanks(AppDataLocal, "shared-banks", {{"First", {Warm, Plain}}, {"Second", {Cold}}});
  CDynListPresets* made = makeList();
  EXPECT_EQ(listTexts(*made, 0), (std::vector<std::string>{"Session Bank", "Factory ROM", "First", "Second"}));
  // Parent -1 leads to the root, root item k opens list k+1, and lists 1 to 4 open nothing
  // further.
  EXPECT_EQ(made->getSubListId(-1, 0), 0);
  for (int item = 0; item < 4; ++item) EXPECT_EQ(made->getSubListId(0, item), item + 1) << item;
  for (int listId : {1, 2, 3, 4}) EXPECT_EQ(made->getSubListId(listId, 0), -1) << listId;
  EXPECT_EQ(listTexts(*made, 1), withoutIds(presetNames(reg, false).first));
  EXPECT_EQ(listTexts(*made, 2), withoutIds(presetNames(reg, true).first));
  EXPECT_FALSE(listTexts(*made, 2).empty());
  EXPECT_EQ(listTexts(*made, 3), (std::vector<std::string>{"Warm", "Plain"})) << "names lose their id prefix";
  EXPECT_EQ(listTexts(*made, 4), (std::vector<std::string>{"Cold"}));
  // Only the session list has an active item, the registry's current program.
  EXPECT_EQ(made->getActiveItem(1), presetNames(reg, false).second);
  for (int listId : {0, 2, 3}) EXPECT_EQ(made->getActiveItem(listId), -1) << listId;
  CMap<CString, CString> attrs;
  attrs[CString("stale")] = CString("x");
  // The call returns false and also clears attrs, so the stale entry does not survive.
  EXPECT_FALSE(made->getListItemAttrs(3, 0, attrs));
  EXPECT_EQ(attrs.count, 0) << "no attributes travel with a choice";
}

TEST_F(CDynListPresetsTest, AListIdBeyondTheSharedBanksGivesOneDisabledItemNamingIt) {
  storeBanks(AppDataLocal, "shared-banks", {{"First", {Warm}}, {"Second", {Cold}}, {"Third", {}}, {"Fourth", {}}});
  CDynListPresets* made = makeList();
  // With four banks the bank lists run from 3 to 6; id 7 yields one "[off]" item naming the id,
  // while the empty bank in list 6 gives no items.
  EXPECT_EQ(listTexts(*made, 7), (std::vector<std::string>{"[off]Invalid list identifier 7"}));
  EXPECT_EQ(listTexts(*made, 6), std::vector<std::string>{});
}

TEST_F(CDynListPresetsTest, ActivationSwitchesTheProgramOrActivatesAFactoryOrSharedPresetOnTheAudioSide) {
  storeBanks(AppDataLocal, "shared-banks", {{"First", {Warm}}, {"Second", {Plain, Cold}}});
  CDynListPresets* made = makeList();
  // At least two programs are needed so that program index 1 exists to switch to.
  const int programs = int(presetNames(reg, false).first.size());
  ASSERT_GE(programs, 2);
  activate(made, 1, 1);
  EXPECT_EQ(presetNames(reg, false).second, 1);
  EXPECT_EQ(takePresetRequests(*connector), std::vector<std::string>{"set-current-program 1"});
  loop.pump();
  // The active item follows the registry's report after the pump, not the activation call itself.
  EXPECT_EQ(made->getActiveItem(1), 1) << "the registry's report moves the active item";

  activate(made, 2, 3);
  EXPECT_EQ(moduleValues(), factoryValues(3));
  EXPECT_EQ(takePresetRequests(*connector), std::vector<std::string>{"activate-factory-preset 3"});

  // List 4 is the second bank, whose index 1 is Cold; its values reach the module and the request
  // carries the full prefixed name.
  activate(made, 4, 1);
  EXPECT_EQ(value("period"), 12);
  EXPECT_EQ(value("freq"), 1000);
  EXPECT_EQ(takePresetRequests(*connector), std::vector<std::string>{"activate-preset -1 50d3:Cold"}) << "always for all groups";

  // Bank names, presets beyond a bank and banks beyond the list activate nothing.
  for (auto [listId, index] : std::vector<std::pair<int, int>>{{0, 2}, {3, 1}, {4, -1}, {5, 0}, {-3, 0}})
    activate(made, listId, index);
  EXPECT_EQ(takePresetRequests(*connector), std::vector<std::string>{});
  EXPECT_EQ(value("period"), 12);
}

TEST_F(CDynListPresetsTest, WithoutARegistrySubscriptionTheBankListsStayEmptyAndNothingIsActivated) {
  storeBanks(AppDataLocal, "shared-banks", {{"First", {Warm}}});
  // Without "param-registry" no listener is registered, so the session and factory lists stay
  // empty and even shared presets, though listed, activate nothing.
  CDynListPresets* made = makeList({}, nullptr);
  EXPECT_EQ(made->getRegistryListenerId(), -1);
  EXPECT_EQ(listTexts(*made, 1), std::vector<std::string>{});
  EXPECT_EQ(listTexts(*made, 2), std::vector<std::string>{});
  EXPECT_EQ(made->getActiveItem(1), -1);
  EXPECT_EQ(listTexts(*made, 3), std::vector<std::string>{"Warm"});
  for (int listId : {1, 2, 3}) activate(made, listId, 0);
  EXPECT_EQ(takePresetRequests(*connector), std::vector<std::string>{});
}

TEST_F(CDynListPresetsTest, WithoutAClientNothingIsSentAndOnlyTheLookUpIsLogged) {
  CConsoleCapture capture;
  // The client lookup fails and is logged; activating and releasing afterwards send nothing and
  // log no null-pointer usage.
  CDynListPresets* made = makeList({{"interface-client", "ui.missing-client"}});
  EXPECT_EQ(made->getRegistryListenerId(), -1);
  activate(made, 1, 0);
  made->release();
  EXPECT_EQ(takePresetRequests(*connector), std::vector<std::string>{});
  EXPECT_NE(logText(capture).find("Target object not found: ui.missing-client"), std::string::npos) << logText(capture);
  EXPECT_EQ(logText(capture).find("NULL pointer usage detected!"), std::string::npos) << logText(capture);
}

TEST_F(CDynListPresetsTest, RoutingChecksDisableSharedPresetsThePluginCannotTake) {
  storeBanks(AppDataLocal, "shared-banks", {{"First", {Warm, Wide}}});
  struct Case {
    Attrs attrs;
    std::vector<std::string> shown;
  } cases[] = {
      {{{"is-check-routing-compatibility", "true"}, {"is-mid-side", "0"}}, {"Warm", "[off](n/a) Wide"}},
      {{{"is-check-routing-compatibility", "true"}, {"is-mid-side", "true"}}, {"Warm", "Wide"}},
      {{{"is-mid-side", "0"}}, {"Warm", "Wide"}},
  };
  // Only checking combined with mid-side off disables Wide, shown as "[off](n/a) Wide"; with
  // mid-side on, or without checking, it is listed normally.
  for (const Case& c : cases) {
    CDynListPresets* made = makeList(c.attrs);
    EXPECT_EQ(listTexts(*made, 3), c.shown);
    made->release();
  }
  CDynListPresets* made = makeList({{"is-check-routing-compatibility", "true"}, {"is-mid-side", "0"}});
  // Activating the disabled Wide still sends its request, so the list itself does not refuse
  // disabled items.
  activate(made, 3, 1);
  EXPECT_EQ(takePresetRequests(*connector), std::vector<std::string>{"activate-preset -1 50d3:Wide"}) << "the popup decides what can be chosen";
}

// The flat layout lists only the first bank of each store: Cold from the shared "Other" bank is
// absent, and the first user bank's presets follow the separator.
TEST_F(CDynListPresetsTest, FlatLayoutListsSharedThenSeparatorThenUserPresets) {
  storeBanks(AppDataLocal, "shared-banks", {{"First", {Warm, Plain}}, {"Other", {Cold}}});
  storeBanks(AppDataLocal, "user-banks", {{"Mine", {Mine, Cold}}});
  CDynListPresets* made = flat();
  const std::string separator = narrow(CTextWrapper::SeparatorLine);
  EXPECT_EQ(listTexts(*made, 0), (std::vector<std::string>{"Warm", "Plain", separator, "Mine", "Cold"}));
  for (int listId : {1, 2, 3}) EXPECT_EQ(listTexts(*made, listId), std::vector<std::string>{}) << listId;
  EXPECT_EQ(made->getSubListId(-1, 0), 0);
  EXPECT_EQ(made->getSubListId(0, 0), -1);
  EXPECT_EQ(made->getActiveItem(1), -1);

  // Index 2 is the separator; 3 and 4 are the user presets, 0 is Warm, and 5 lies past the end, so
  // three requests arrive in that order.
  activate(made, 0, 2);
  EXPECT_EQ(takePresetRequests(*connector), std::vector<std::string>{}) << "the separator activates nothing";
  activate(made, 0, 3);
  EXPECT_EQ(value("period"), 14);
  activate(made, 0, 4);
  activate(made, 0, 0);
  activate(made, 0, 5);
  EXPECT_EQ(takePresetRequests(*connector), (std::vector<std::string>{"activate-preset -1 50d3:Mine", "activate-preset -1 50d3:Cold",
                                                  "activate-preset -1 50d3:Warm"}));
}

TEST_F(CDynListPresetsTest, FlatLayoutShowsNoSeparatorWithoutUserPresets) {
  storeBanks(AppDataLocal, "shared-banks", {{"First", {Warm}}});
  // The first user bank is empty, so neither user presets nor a separator appear, although the
  // second bank holds Mine.
  storeBanks(AppDataLocal, "user-banks", {{"Empty", {}}, {"Later", {Mine}}});
  EXPECT_EQ(listTexts(*flat(), 0), std::vector<std::string>{"Warm"});
}

TEST_F(CDynListPresetsTest, WritesOfTheItemsReachTheListsThroughTheBridgeAfterTheWrite) {
  storeBanks(AppDataLocal, "shared-banks", {{"First", {Warm}}});
  CDynListPresets* made = flat();
  CEventTally* updates = tally(made, "dynamic-list-updated");
  storeBanks(AppDataLocal, "user-banks", {{"Mine", {Mine}}});
  EXPECT_EQ(updates->seen.size(), 0u) << "not inside the write";
  loop.pump();
  EXPECT_EQ(updates->seen.size(), 2u) << "each item read again tells the consumers";
  EXPECT_EQ(listTexts(*made, 0), (std::vector<std::string>{"Warm", narrow(CTextWrapper::SeparatorLine), "Mine"}));

  // An item without data changes nothing; one of zero banks empties its banks.
  storeRaw(AppDataLocal, "shared-banks", {});
  loop.pump();
  EXPECT_EQ(listTexts(*made, 0), (std::vector<std::string>{"Warm", narrow(CTextWrapper::SeparatorLine), "Mine"}));
  // The zero-bank item empties the shared banks, and the separator still leads because user
  // presets remain.
  storeRaw(AppDataLocal, "shared-banks", {0, 0, 0, 0});
  loop.pump();
  EXPECT_EQ(made->getSharedBanks().getItemCount(), 0);
  EXPECT_EQ(listTexts(*made, 0), (std::vector<std::string>{narrow(CTextWrapper::SeparatorLine), "Mine"}));
}

TEST_F(CDynListPresetsTest, ADamagedItemKeepsTheBanksReadBeforeItsFailureAndIsLogged) {
  CConsoleCapture capture;
  Bytes damaged = bankListPayload({{"One", {Warm}}, {"Two", {Cold}}});
  damaged[0] = 3;  // three banks announced, two present
  storeRaw(AppDataLocal, "shared-banks", damaged);
  CDynListPresets* made = makeList();
  // The announced count of three is kept, but only banks read before the failure hold presets, so
  // bank list 3 still shows Warm.
  EXPECT_EQ(made->getSharedBanks().getItemCount(), 3);
  EXPECT_EQ(listTexts(*made, 3), std::vector<std::string>{"Warm"});
  // The log names the source file that met the damaged data.
  EXPECT_NE(logText(capture).find("Sources/UI/CDynListPresets"), std::string::npos) << logText(capture);
}

TEST_F(CDynListPresetsTest, WithBanksTheUserItemIsNeitherReadNorFollowed) {
  storeBanks(AppDataLocal, "user-banks", {{"Mine", {Mine}}});
  // With banks shown, "store-name-user" is ignored: the user banks stay empty at creation and
  // after a later write.
  CDynListPresets* made = makeList({{"store-name-user", "user-banks"}});
  EXPECT_EQ(made->getUserBanks().getItemCount(), 0);
  storeBanks(AppDataLocal, "user-banks", {{"Mine", {Mine}}});
  loop.pump();
  EXPECT_EQ(made->getUserBanks().getItemCount(), 0);
}

TEST_F(CDynListPresetsTest, ReleaseEndsTheSubscriptionsAndTheStoreIsNoLongerFollowed) {
  CDynListPresets* made = makeList();
  // The listener id must be live before release for its removal from the client's registry
  // listeners to mean anything.
  const int id = made->getRegistryListenerId();
  ASSERT_NE(id, -1);
  connector->clearTaps();
  CEventTally* updates = tally(made, "dynamic-list-updated");
  made->release();
  EXPECT_EQ(client->getRegistryListeners().findNode(id), nullptr);
  // After release, a store write followed by a pump announces nothing.
  storeBanks(AppDataLocal, "shared-banks", {{"First", {Warm}}});
  loop.pump();
  EXPECT_EQ(updates->seen.size(), 0u);
}

TEST_F(CDynListPresetsTest, TheModuleCreatesTheListByItsTag) {
  EXPECT_TRUE(moduleCreates<CDynListPresets>("ui:dynlist-presets"));
}

}  // namespace
}  // namespace qen::test
