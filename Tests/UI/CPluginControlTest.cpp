// The plug-in control against the real audio side: A/B, copy and reset requests through the
// audio client as a listener of the master registry, and the stored default preset that the
// registry's defaults follow.
#include "Core/CAppData.h"
#include "ParamBindingTestSupport.h"
#include "UI/CPluginControl.h"
#include "UI/Controls/CHistory.h"

namespace qen::test {
namespace {

// Each test works on the master registry. It starts with an empty stored default preset and no
// recorded client messages.
class CPluginControlTest : public ParamBindingFixture {
 protected:
  void SetUp() override {
    ParamBindingFixture::SetUp();
    addCreator("ui:plugin-control", &CPluginControl::create, &CPluginControl::registerHandlers);
    reg = master();
    // The settings store outlives the test: start every test with no readable default preset.
    storeDefault(Bytes());
    connector->clearTaps();
  }

  /// Writes the "default-preset" item of the local store with that payload.
  static void storeDefault(const Bytes& payload) {
    // Copies the payload byte by byte into a buffer of the same size. An empty payload gives an
    // empty buffer.
    CByteBuffer buffer;
    buffer.allocinit(int(payload.size()));
    for (std::size_t i = 0; i < payload.size(); ++i) buffer[int(i)] = payload[i];
    // Stored under the registry's default-preset item name with the preset tag. Controls follow
    // writes to this item once the interface loop runs.
    CErrorCode err = AppDataLocal.setData(CString(CAudioParamRegistry::DefPresetItemName), buffer, nullptr,
                                          CompressedDataTag::Preset);
    ASSERT_FALSE(err) << lines(err);
  }
  /// Stores a module preset as the default preset.
  static void storeDefault(const ModuleValues& values) { storeDefault(exported(modulePreset("50d3:Mine", values))); }

  /// A control "ui.plugin-control" with the product's attributes, "param-registry" left out
  /// when registry is null.
  CPluginControl* control(const char* registry = "param-registry", const char* client = "ui.interface-client") {
    CEventParams attrs;
    attrs[CString("interface-client")] = client;
    if (registry) attrs[CString("param-registry")] = registry;
    CPluginControl* made = nullptr;
    CErrorCode err = ui->createChild(made, "ui:plugin-control", "plugin-control", false, &attrs);
    EXPECT_FALSE(err) << lines(err);
    return made;
  }
  /// Runs one of the control's events and expects success.
  static void run(CObject* object, const char* event) {
    CEventParams params;
    CErrorCode err = object->runEvent(event, params);
    EXPECT_FALSE(err) << lines(err);
  }
  /// The client's messages since the last call: the registry requests as "<name> <listener
  /// id>", every other message by its name.
  std::vector<std::string> requests() {
    std::vector<std::string> result;
    // Each message starts with its name. For listen-registry the registry name comes before the
    // listener id, while the other listed requests start with the id. A failed read shows as
    // "<unreadable>".
    for (const Bytes& message : connector->sent) {
      CMemoryReader reader = readerOf(message);
      CString name;
      int id = 0;
      std::string line = isError(reader.readString(name)) ? "<unreadable>" : narrow(name);
      if (line == "listen-registry") {
        CString registry;
        if (isError(reader.readString(registry)) || isError(reader.readInt32(id))) line += " <unreadable>";
        else line += " " + std::to_string(id);
      } else if (line == "unlisten-registry" || line == "exchange-shadow-preset" ||
                 line == "update-shadow-preset" || line == "activate-default-preset" ||
                 line == "set-default-preset") {
        line += isError(reader.readInt32(id)) ? " <unreadable>" : " " + std::to_string(id);
      }
      result.push_back(line);
    }
    // Clears the taps, so each call returns only the messages sent since the previous call.
    connector->clearTaps();
    return result;
  }
  /// A request line with the control's listener id.
  static std::string with(const char* name, const CPluginControl* made) {
    // Uses the id the control reports, so the expected lines follow whatever id it was given.
    return std::string(name) + " " + std::to_string(made->getRegistryListenerId());
  }

  CAudioParamRegistry* reg = nullptr;
};

TEST_F(CPluginControlTest, WithoutARegistryNothingIsSentButTheDefaultPresetIsRead) {
  storeDefault(ModuleValues{{"period", 21}});
  CPluginControl* made = control(nullptr);
  // With no registry every event is accepted but none reaches the client. The listener id stays
  // -1, while the stored preset is still read.
  for (const char* event : {"on-ab", "on-copy", "on-reset", "default-preset-update"}) run(made, event);
  // Runs the work waiting on the interface's loop before the checks.
  loop.pump();
  EXPECT_EQ(made->getRegistryListenerId(), -1);
  EXPECT_TRUE(made->getIsDefaultPresetLoaded());
  EXPECT_EQ(narrow(made->getDefaultPreset()->name), "50d3:Mine");
  EXPECT_EQ(requests(), std::vector<std::string>{});
}

TEST_F(CPluginControlTest, WithoutAStoredDefaultPresetNoneIsSentAndResetGivesTheParametersOwnDefaults) {
  CPluginControl* made = control();
  // With a registry the control subscribes at once and holds a default preset object, even though
  // nothing was loaded from the store.
  EXPECT_NE(made->getRegistryListenerId(), -1);
  EXPECT_FALSE(made->getIsDefaultPresetLoaded());
  ASSERT_TRUE(made->getDefaultPreset());
  edit("period", 40);
  // With nothing loaded, default-preset-update sends nothing. on-reset sends
  // activate-default-preset, and period returns to its own default rather than 40.
  run(made, "default-preset-update");
  run(made, "on-reset");
  EXPECT_EQ(requests(), (std::vector<std::string>{with("listen-registry", made), with("activate-default-preset", made)}));
  EXPECT_EQ(value("period"), Defaults.at("period"));
}

TEST_F(CPluginControlTest, AStoredDefaultPresetReachesTheRegistryWithTheSubscriptionAndResetUsesIt) {
  storeDefault(ModuleValues{{"period", 21}});
  CPluginControl* made = control();
  // Creation both subscribes and sends the stored preset with set-default-preset.
  EXPECT_EQ(requests(), (std::vector<std::string>{with("listen-registry", made), with("set-default-preset", made)}));
  EXPECT_EQ(value("period"), Defaults.at("period")) << "the live values stay";
  run(made, "on-reset");
  EXPECT_EQ(value("period"), 21);
}

TEST_F(CPluginControlTest, ADefaultPresetThatCannotBeDecodedIsIgnoredWithoutAMessage) {
  // Three payloads that do not decode as a preset.
  const std::vector<Bytes> damaged = {ByteBuilder().i32(0x7fffffff).bytes, ByteBuilder().str("50d3:Cut").i32(3).bytes,
                                      Bytes{1}};
  for (const Bytes& payload : damaged) {
    storeDefault(payload);
    CConsoleCapture capture;
    // Each such control only subscribes: no set-default-preset goes out at creation or on
    // default-preset-update, and nothing is logged.
    CPluginControl* made = control();
    EXPECT_FALSE(made->getIsDefaultPresetLoaded());
    run(made, "default-preset-update");
    EXPECT_EQ(requests(), std::vector<std::string>{with("listen-registry", made)});
    EXPECT_EQ(logText(capture), "");
    // Releasing the control and clearing the taps lets the next payload start with a new control.
    made->release();
    connector->clearTaps();
  }
}

TEST_F(CPluginControlTest, ADefaultPresetReadEarlierStaysAndIsSentAgainAfterADamagedWrite) {
  storeDefault(ModuleValues{{"period", 21}});
  CPluginControl* made = control();
  requests();
  CConsoleCapture capture;
  // A damaged write after a good read: once the loop runs, the earlier preset is kept and sent
  // again.
  storeDefault(Bytes{1, 2, 3});
  loop.pump();
  EXPECT_EQ(requests(), std::vector<std::string>{with("set-default-preset", made)});
  EXPECT_TRUE(made->getIsDefaultPresetLoaded());
  EXPECT_EQ(narrow(made->getDefaultPreset()->name), "50d3:Mine");
  EXPECT_EQ(logText(capture), "");
  run(made, "on-reset");
  EXPECT_EQ(value("period"), 21);
}

TEST_F(CPluginControlTest, AWrittenDefaultPresetIsFollowedOnceTheBridgedUpdateHasRun) {
  CPluginControl* made = control();
  requests();
  storeDefault(ModuleValues{{"period", 22}, {"freq", 880}});
  // The store's change is passed to the interface loop, so no request goes out until pump runs.
  EXPECT_EQ(requests(), std::vector<std::string>{}) << "the update waits for the interface's main loop";
  loop.pump();
  EXPECT_EQ(requests(), std::vector<std::string>{with("set-default-preset", made)});
  edit("period", 40);
  // Reset applies the newly stored preset, period 22 and freq 880, in place of the edit to 40.
  run(made, "on-reset");
  EXPECT_EQ(value("period"), 22);
  EXPECT_EQ(value("freq"), 880);
}

TEST_F(CPluginControlTest, ABTwiceLeavesTheLiveValuesAsTheyWere) {
  CPluginControl* made = control();
  edit("period", 40);
  run(made, "on-ab");
  // Two A/B swaps bring the live values back to 40.
  run(made, "on-ab");
  EXPECT_EQ(value("period"), 40);
}

TEST_F(CPluginControlTest, CopyThenABLeavesTheLiveValuesUnchanged) {
  CPluginControl* made = control();
  edit("period", 40);
  run(made, "on-copy");
  // Copy fills the other slot with 40, so the swap leaves 40 live.
  run(made, "on-ab");
  EXPECT_EQ(value("period"), 40);
}

TEST_F(CPluginControlTest, ABSwitchesBetweenTheCopiedAndTheLiveValues) {
  CPluginControl* made = control();
  edit("period", 40);
  run(made, "on-copy");
  edit("period", 50);
  // The first A/B brings back the copied 40, and the second returns the live 50.
  run(made, "on-ab");
  EXPECT_EQ(value("period"), 40);
  run(made, "on-ab");
  EXPECT_EQ(value("period"), 50);
}

TEST_F(CPluginControlTest, EveryRequestCarriesTheListenerIdAndReleaseEndsTheSubscription) {
  CPluginControl* made = control();
  const int id = made->getRegistryListenerId();
  // The listener id divided by 65536 is the client's id. Client 2, for example, would give ids
  // from 131072 to 196607.
  EXPECT_EQ(id / 65536, client->getClientId());
  // A/B, copy and reset become exchange-shadow-preset, update-shadow-preset and
  // activate-default-preset, each carrying the listener id.
  for (const char* event : {"on-ab", "on-copy", "on-reset"}) run(made, event);
  EXPECT_EQ(requests(), (std::vector<std::string>{with("listen-registry", made), with("exchange-shadow-preset", made),
                                                  with("update-shadow-preset", made),
                                                  with("activate-default-preset", made)}));
  // Release sends unlisten-registry with the same id and removes the listener from the client.
  made->release();
  EXPECT_EQ(requests(), std::vector<std::string>{"unlisten-registry " + std::to_string(id)});
  EXPECT_EQ(client->getRegistryListeners().findNode(id), nullptr);
}

TEST_F(CPluginControlTest, AReleasedControlNoLongerFollowsTheStoredDefaultPreset) {
  CPluginControl* made = control();
  // The control is released before the store changes, so the later write draws no request.
  made->release();
  requests();
  storeDefault(ModuleValues{{"period", 22}});
  loop.pump();
  EXPECT_EQ(requests(), std::vector<std::string>{});
}

TEST_F(CPluginControlTest, WithoutAClientNothingIsSentAndOnlyTheLookUpIsLogged) {
  storeDefault(ModuleValues{{"period", 21}});
  CConsoleCapture capture;
  // The client name resolves to nothing: the control has no listener id and logs the failed
  // lookup.
  CPluginControl* made = control("param-registry", "ui.missing-client");
  EXPECT_EQ(made->getRegistryListenerId(), -1);
  EXPECT_NE(logText(capture).find("Target object not found: ui.missing-client"), std::string::npos)
      << logText(capture);
  // Events and a newly stored preset then send nothing, and no null pointer use is logged.
  for (const char* event : {"on-ab", "on-copy", "on-reset", "default-preset-update"}) run(made, event);
  storeDefault(ModuleValues{{"period", 22}});
  loop.pump();
  EXPECT_EQ(requests(), std::vector<std::string>{});
  EXPECT_EQ(logText(capture).find("NULL pointer usage detected!"), std::string::npos) << logText(capture);
  made->release();
}

TEST_F(CPluginControlTest, TheModuleCreatesTheControlAndTheHistory) {
  // The module maps both tags to their types.
  EXPECT_TRUE(moduleCreates<CPluginControl>("ui:plugin-control"));
  EXPECT_TRUE(moduleCreates<CHistory>("ui:history"));
}

}  // namespace
}  // namespace qen::test
