// Preset and registry requests through the parameter interface: subscriptions to registries,
// their preset lists, program switches, renames, activations, requests for presets and banks,
// default and shadow presets, and the registry look-up errors.
#include "ParamInterfaceTestSupport.h"

namespace qen::test {
namespace {

// Fixture for registry traffic, where the master registry is reg and its preset names come from
// presetNames.
class CParamInterfaceRegistryTest : public ConnectedInterfaceFixture {
 protected:
  /// A subscription of the first client to the registry of that name.
  int listenTo(const char* name, CRecordingRegistryListener& listener, Side* at = nullptr) {
    int id = 0;
    (at ? at : side)->client->listenRegistry(name, &listener, id);
    return id;
  }
  /// The line a session-bank update of the master gives, with the current index.
  std::string sessionLine(int current) {
    // sessionLine(3) gives "change 0 50d3 3" followed by every session-bank name, each preceded by
    // one space.
    std::string line = "change 0 50d3 " + std::to_string(current);
    for (const std::string& name : presetNames(reg, false).first) line += " " + name;
    return line;
  }
};

// The master answers with its session bank (kind 0, current 0), then its factory bank (kind 1,
// current -1), and only then does the listener hear "attach".
TEST_F(CParamInterfaceRegistryTest, TheMasterAnswersItsSessionThenItsFactoryBankBeforeTheAttach) {
  CRecordingRegistryListener listener;
  listenTo("param-registry", listener);
  ASSERT_EQ(listener.lines.size(), 3u);
  EXPECT_EQ(listener.lines[0], sessionLine(0));
  std::string factory = "change 1 50d3 -1";
  for (const std::string& name : presetNames(reg, true).first) factory += " " + name;
  EXPECT_EQ(listener.lines[1], factory);
  EXPECT_EQ(listener.lines[2], "attach");
}

// A registry below the master sends one empty session list with current index -1. A bank request
// to it is still answered, with kind 0 and no record bytes after it.
TEST_F(CParamInterfaceRegistryTest, ARegistryBelowTheMasterAnswersOneEmptyList) {
  defineFloat("plugin.modMain.uicolor-params.hue", "0");
  registry("param-registry-uicolor",
           {{"id", "QNUS"}, {"hierarchy", "plugin.modMain.uicolor-params"}, {"param-collector", "^param-collector"}});
  CRecordingRegistryListener listener;
  const int id = listenTo("param-registry-uicolor", listener);
  EXPECT_EQ(listener.lines, (std::vector<std::string>{"change 0 QNUS -1", "attach"}));
  side->connector->clearTaps();
  client->requestBank(id, 4, false);
  ASSERT_EQ(side->connector->delivered.size(), 1u) << "the answer goes out all the same";
  EXPECT_EQ(side->connector->delivered[0], ByteBuilder().str("registry-data").i32(id).i32(4).i32(0).bytes);
}

// The audio side logs the bank request as an error yet reports success.
TEST_F(CParamInterfaceRegistryTest, ARequestForABankOfARegistryBelowTheMasterIsLogged) {
  registry("param-registry-uicolor",
           {{"id", "QNUS"}, {"hierarchy", "plugin.modMain.uicolor-params"}, {"param-collector", "^param-collector"}});
  CRecordingRegistryListener listener;
  const int id = listenTo("param-registry-uicolor", listener);
  CConsoleCapture capture;
  EXPECT_EQ(errorLines(runOnBase(ByteBuilder().str("request-bank").i32(id).i32(4).i32(0).bytes)).front(), "<success>");
  EXPECT_NE(logText(capture).find("Acquiring bank in a non-master registry is an error."), std::string::npos)
      << logText(capture);
  // The empty bank record does not read: the client's import fails and the listener hears nothing.
  EXPECT_EQ(listener.lines.back(), "attach");
}

// A subscribed name with no registry behind it gets only "attach" and no message. A later request
// through that id reports the registry object as NULL and names the id.
TEST_F(CParamInterfaceRegistryTest, ANameNoRegistryHasAnswersNothingAndLaterRequestsFailNamingTheId) {
  CRecordingRegistryListener listener;
  side->connector->clearTaps();
  const int id = listenTo("plugin.no-registry", listener);
  EXPECT_EQ(listener.lines, std::vector<std::string>{"attach"});
  EXPECT_TRUE(side->connector->delivered.empty());
  const std::vector<std::string> error =
      errorLines(runOnBase(ByteBuilder().str("request-bank").i32(id).i32(1).i32(0).bytes));
  EXPECT_EQ(error[0], "Param registry object '" + std::to_string(id) + "' is NULL.");
  EXPECT_EQ(error[1].rfind("Sources/Other/CParamInterfaceBase( ", 0), 0u);
  EXPECT_TRUE(side->connector->delivered.empty());
}

// Id 42 was never subscribed, so every registry request fails with "not found". That differs from
// the NULL message for a subscribed id with no registry.
TEST_F(CParamInterfaceRegistryTest, EveryRegistryRequestThroughAnIdNotSubscribedFailsAndSendsNothing) {
  CAudioPreset preset = modulePreset("50d3:Mine", {{"period", 12}});
  const Bytes record = exported(preset);
  const Bytes requests[] = {
      ByteBuilder().str("set-current-program").i32(42).i32(1).bytes,
      ByteBuilder().str("rename-preset").i32(42).i32(1).str("x").bytes,
      ByteBuilder().str("activate-factory-preset").i32(42).i32(1).bytes,
      ByteBuilder().str("activate-preset").i32(42).i32(-1).raw(record).bytes,
      ByteBuilder().str("request-preset").i32(42).i32(7).i32(0).i32(-1).i32(-1).bytes,
      ByteBuilder().str("request-bank").i32(42).i32(7).i32(0).bytes,
      ByteBuilder().str("set-default-preset").i32(42).raw(record).bytes,
      ByteBuilder().str("activate-default-preset").i32(42).bytes,
      ByteBuilder().str("exchange-shadow-preset").i32(42).bytes,
      ByteBuilder().str("update-shadow-preset").i32(42).bytes,
  };
  // No values change, nothing is delivered, and the current program stays 0, across all ten
  // failures.
  const ModuleValues before = moduleValues();
  side->connector->clearTaps();
  for (const Bytes& request : requests)
    EXPECT_EQ(errorLines(runOnBase(request)).front(), "No param registry object '42' found.") << eventOf(request);
  EXPECT_TRUE(side->connector->delivered.empty());
  EXPECT_EQ(moduleValues(), before);
  EXPECT_EQ(presetNames(reg, false).second, 0);
}

// Switching to program 3 sends the new session line, current index 3, to both subscribed sides.
// The other side's period subscriber hears the factory value, 5.00, and that side's history
// restarts at its start entry.
TEST_F(CParamInterfaceRegistryTest, AProgramSwitchTellsEveryClientOfTheRegistryAndOfTheChangedParameters) {
  Side& other = addSide();
  CRecordingRegistryListener mine, theirs;
  const int id = listenTo("param-registry", mine);
  listenTo("param-registry", theirs, &other);
  CRecordingParamListener period;
  other.client->listenParam("plugin.modMain.modKadrinModule.period", &period);
  client->setCurrentProgram(id, 3);
  EXPECT_EQ(presetNames(reg, false).second, 3);
  EXPECT_EQ(mine.lines.back(), sessionLine(3));
  EXPECT_EQ(theirs.lines.back(), sessionLine(3));
  EXPECT_EQ(value("period"), factoryValues(3)["period"]);
  EXPECT_EQ(period.lines().back(), "change 0 0 1 5.00");
  EXPECT_EQ(other.client->history(), History({"Undo history start"}, 0)) << "the new program's history";
}

// A rename reaches the listener as a full session-bank update and leaves a "Program name change"
// undo entry.
TEST_F(CParamInterfaceRegistryTest, RenamingAPresetIsAnnouncedAsTheSessionBank) {
  CRecordingRegistryListener listener;
  const int id = listenTo("param-registry", listener);
  client->renamePreset(id, 0, "Mine");
  EXPECT_EQ(presetNames(reg, false).first[0], "50d3:Mine");
  EXPECT_EQ(listener.lines.back(), sessionLine(0));
  EXPECT_EQ(client->history().first.back(), "Program name change");
}

// Loading factory preset 2 sets every module value at once and adds one "ROM preset activate"
// entry at position 1.
TEST_F(CParamInterfaceRegistryTest, AFactoryPresetIsActivatedAsOneUndoEntry) {
  CRecordingRegistryListener listener;
  const int id = listenTo("param-registry", listener);
  client->activateFactoryPreset(id, 2);
  EXPECT_EQ(moduleValues(), factoryValues(2));
  EXPECT_EQ(client->history(), History({"Undo history start", "ROM preset activate"}, 1));
}

// A preset whose registry id, QNIO, differs from this registry's 50d3 is refused and leaves the
// values untouched. Replaying the request shows the "Incompatible preset." error.
TEST_F(CParamInterfaceRegistryTest, APresetOfTheRegistryIsActivatedAndOneOfAnotherFailsAndChangesNothing) {
  CRecordingRegistryListener listener;
  const int id = listenTo("param-registry", listener);
  CAudioPreset mine = modulePreset("50d3:Mine", {{"period", 12}});
  EXPECT_TRUE(client->activatePreset(id, mine, -1));
  EXPECT_EQ(value("period"), 12);
  const ModuleValues before = moduleValues();
  CAudioPreset foreign = modulePreset("QNIO:Other", {{"period", 13}});
  EXPECT_FALSE(client->activatePreset(id, foreign, -1));
  EXPECT_EQ(moduleValues(), before);
  const std::vector<std::string> error =
      errorLines(runOnBase(ByteBuilder().str("activate-preset").i32(id).i32(-1).raw(exported(foreign)).bytes));
  EXPECT_EQ(error[0], "Incompatible preset.");
}

// The current session preset (index -1) is taken from the live values, so the edited period, 17,
// is in the handed-out record. With the factory flag, -1 is logged as invalid, yet registry-data
// is still sent.
TEST_F(CParamInterfaceRegistryTest, TheCurrentPresetIsHandedOutRefreshedFromTheLiveValues) {
  CRecordingRegistryListener listener;
  const int id = listenTo("param-registry", listener);
  edit("period", 17);
  client->requestPreset(id, 7, false, -1, -1);
  EXPECT_EQ(listener.lines.back(), "preset 7 50d3:Default");
  EXPECT_EQ(storedOf(listener.lastPreset, "modKadrinModule.period"), 17);
  CConsoleCapture capture;
  client->requestPreset(id, 8, true, -1, -1);
  EXPECT_NE(logText(capture).find("Invalid preset index -1 specified."), std::string::npos) << logText(capture);
  EXPECT_EQ(side->connector->deliveredEvents().back(), "registry-data") << "sent all the same";
}

// Setting the default preset leaves current values alone. Activating it applies period 21 as one
// "Master reset" undo entry.
TEST_F(CParamInterfaceRegistryTest, TheDefaultPresetIsSetAndActivatedThroughTheRegistry) {
  CRecordingRegistryListener listener;
  const int id = listenTo("param-registry", listener);
  CAudioPreset defaults = modulePreset("50d3:Defaults", {{"period", 21}});
  client->setDefaultPreset(id, defaults);
  EXPECT_EQ(value("period"), Defaults.at("period")) << "current values stay";
  client->activateDefaultPreset(id);
  EXPECT_EQ(value("period"), 21);
  EXPECT_EQ(client->history().first.back(), "Master reset");
}

// updateShadowPreset stores the current period, 30. After the edit to 40, each exchange swaps live
// and shadow: first back to 30, with the subscriber hearing it, then to 40 again.
TEST_F(CParamInterfaceRegistryTest, TheShadowPresetIsStoredAndExchanged) {
  CRecordingRegistryListener listener;
  const int id = listenTo("param-registry", listener);
  CRecordingParamListener period;
  client->listenParam("plugin.modMain.modKadrinModule.period", &period);
  client->updateShadowPreset(id);
  edit("period", 40);
  client->exchangeShadowPreset(id);
  EXPECT_EQ(value("period"), Defaults.at("period"));
  EXPECT_EQ(period.lines().back(), "change 0 0 1 30.00");
  client->exchangeShadowPreset(id);
  EXPECT_EQ(value("period"), 40);
}

TEST_F(CParamInterfaceRegistryTest, AnEndedSubscriptionHearsNothingMoreAndItsIdFails) {
  CRecordingRegistryListener listener;
  const int id = listenTo("param-registry", listener);
  client->unlistenRegistry(id);
  const std::size_t heard = listener.lines.size();
  // The program switch runs on the registry directly, so any message the ended listener heard
  // would have come from the audio side.
  reg->setCurrentProgram(2, nullptr);
  EXPECT_EQ(listener.lines.size(), heard);
  EXPECT_EQ(errorLines(runOnBase(ByteBuilder().str("update-shadow-preset").i32(id).bytes)).front(),
            "No param registry object '" + std::to_string(id) + "' found.");
}

}  // namespace
}  // namespace qen::test
