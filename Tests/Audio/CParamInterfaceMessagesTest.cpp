// The parameter message set byte by byte: the 21 requests the interface-side client sends and
// the 5 messages the audio side sends back, as they cross the in-process connectors.
#include <functional>

#include "ParamInterfaceTestSupport.h"

namespace qen::test {
namespace {

/// The stored form of a one-group float change, written out field by field.
Bytes floatChange(int group, int first, const Values& values, bool truncating) {
  // Eight 32-bit words: group, first index, value count and truncating flag, then the fixed words
  // 1, 0, 0, 0 the stored form carries. After them comes each value as a 64-bit float. For
  // example, floatChange(1, 2, {0.5, 0.75}, true) gives 32 bytes of words plus 16 of values.
  ByteBuilder builder;
  builder.i32(group).i32(first).i32(int(values.size())).i32(truncating ? 1 : 0).i32(1).i32(0).i32(0).i32(0);
  for (double value : values) builder.f64(value);
  return builder.bytes;
}

// Fixture for byte-level checks. Every assertion compares a whole message from the connector's
// sent or delivered taps.
class CParamInterfaceMessages : public ConnectedInterfaceFixture {
 protected:
  void SetUp() override {
    ConnectedInterfaceFixture::SetUp();
    // Clears the traffic of the fixture's own setup, so each test sees only the messages it
    // causes.
    side->connector->clearTaps();
  }
  /// The one message the last operation sent.
  Bytes sentOnce() {
    // The count check fails the test on zero or several messages, but still returns the last one,
    // or empty bytes. The content comparison then reports as well.
    EXPECT_EQ(side->connector->sent.size(), 1u);
    return side->connector->sent.empty() ? Bytes() : side->connector->sent.back();
  }
};

// One case per request: the client call and the exact bytes expected. Ids such as 4, 5 and 65537
// were never subscribed, which shows the client encodes them without checking its records.
TEST_F(CParamInterfaceMessages, EveryRequestIsItsNameAndItsArgumentsInOrder) {
  CAudioPreset preset = modulePreset("50d3:Mine", {{"period", 12}});
  const Bytes presetRecord = exported(preset);
  Change change(1, 2, {0.5, 0.75}, true);
  struct Case {
    const char* what;
    std::function<void(CTestClient&)> send;
    Bytes expected;
  } cases[] = {
      {"create-undo-data", [](CTestClient& c) { EXPECT_EQ(c.createUndoData("Knob", true, 7), 1); },
       ByteBuilder().str("create-undo-data").i32(1).str("Knob").i32(1).i32(7).bytes},
      {"remove-undo-data", [](CTestClient& c) { c.removeUndoData(65537); },
       ByteBuilder().str("remove-undo-data").i32(65537).bytes},
      {"submit-undo-data", [](CTestClient& c) { c.submitUndoData(3, "Final"); },
       ByteBuilder().str("submit-undo-data").i32(3).str("Final").bytes},
      {"request-undo-history", [](CTestClient& c) { c.requestUndoHistory(); },
       ByteBuilder().str("request-undo-history").i32(0).bytes},
      {"set-undo-history-pos", [](CTestClient& c) { c.setUndoHistoryPos(-2); },
       ByteBuilder().str("set-undo-history-pos").i32(-2).bytes},
      {"listen-param", [](CTestClient& c) { EXPECT_EQ(c.listenParam("plugin.x", nullptr), 1); },
       ByteBuilder().str("listen-param").str("plugin.x").i32(1).bytes},
      {"unlisten-param", [](CTestClient& c) { c.unlistenParam(1); }, ByteBuilder().str("unlisten-param").i32(1).bytes},
      {"change-param", [&](CTestClient& c) { c.changeParam(4, change, -1); },
       ByteBuilder().str("change-param").i32(4).i32(-1).raw(floatChange(1, 2, {0.5, 0.75}, true)).bytes},
      {"reset-param", [](CTestClient& c) { c.resetParam(4, 2, -1, 9, true); },
       ByteBuilder().str("reset-param").i32(4).i32(2).i32(-1).i32(9).i32(1).bytes},
      {"listen-registry",
       [](CTestClient& c) {
         // plugin.nowhere names no registry, yet the client still hands out id 1 and sends the
         // request. Whether a registry exists is settled on the audio side.
         int id = 0;
         c.listenRegistry("plugin.nowhere", nullptr, id);
         EXPECT_EQ(id, 1);
       },
       ByteBuilder().str("listen-registry").str("plugin.nowhere").i32(1).bytes},
      {"unlisten-registry", [](CTestClient& c) { c.unlistenRegistry(1); },
       ByteBuilder().str("unlisten-registry").i32(1).bytes},
      {"set-current-program", [](CTestClient& c) { c.setCurrentProgram(5, 3); },
       ByteBuilder().str("set-current-program").i32(5).i32(3).bytes},
      {"rename-preset", [](CTestClient& c) { c.renamePreset(5, 2, "Two"); },
       ByteBuilder().str("rename-preset").i32(5).i32(2).str("Two").bytes},
      {"activate-factory-preset", [](CTestClient& c) { c.activateFactoryPreset(5, 6); },
       ByteBuilder().str("activate-factory-preset").i32(5).i32(6).bytes},
      {"activate-preset", [&](CTestClient& c) { EXPECT_FALSE(c.activatePreset(5, preset, 1)); },
       ByteBuilder().str("activate-preset").i32(5).i32(1).raw(presetRecord).bytes},
      {"request-preset", [](CTestClient& c) { c.requestPreset(5, 7, true, -1, 2); },
       ByteBuilder().str("request-preset").i32(5).i32(7).i32(1).i32(-1).i32(2).bytes},
      {"request-bank", [](CTestClient& c) { c.requestBank(5, 8, false); },
       ByteBuilder().str("request-bank").i32(5).i32(8).i32(0).bytes},
      {"set-default-preset", [&](CTestClient& c) { c.setDefaultPreset(5, preset); },
       ByteBuilder().str("set-default-preset").i32(5).raw(presetRecord).bytes},
      {"activate-default-preset", [](CTestClient& c) { c.activateDefaultPreset(5); },
       ByteBuilder().str("activate-default-preset").i32(5).bytes},
      {"exchange-shadow-preset", [](CTestClient& c) { c.exchangeShadowPreset(5); },
       ByteBuilder().str("exchange-shadow-preset").i32(5).bytes},
      {"update-shadow-preset", [](CTestClient& c) { c.updateShadowPreset(5); },
       ByteBuilder().str("update-shadow-preset").i32(5).bytes},
  };
  // Taps are cleared per case so sentOnce sees exactly that case's message. All cases share one
  // client, yet each kind's first id is still 1 because each kind keeps its own counter.
  for (Case& c : cases) {
    side->connector->clearTaps();
    c.send(*side->client);
    EXPECT_EQ(sentOnce(), c.expected) << c.what;
  }
}

// A subscription to a defined parameter is answered by two messages. The first is
// update-param-info with id, flag 1, the stored description, flag 1 and a group-9999 change
// holding the default 30. The second is update-param with the current value as group 0.
TEST_F(CParamInterfaceMessages, UpdateParamInfoAndUpdateParamCarryTheDescriptionAndEveryGroup) {
  CRecordingParamListener listener;
  const int id = side->client->listenParam("plugin.modMain.modKadrinModule.period", &listener);
  CAudioParam* period = moduleParam("period");
  const Bytes info = stored(*period->getInfo());
  ASSERT_EQ(side->connector->delivered.size(), 2u);
  EXPECT_EQ(side->connector->delivered[0], ByteBuilder()
                                               .str("update-param-info")
                                               .i32(id)
                                               .i32(1)
                                               .raw(info)
                                               .i32(1)
                                               .raw(floatChange(9999, 0, {30}, true))
                                               .bytes);
  EXPECT_EQ(side->connector->delivered[1],
            ByteBuilder().str("update-param").i32(id).raw(floatChange(0, 0, {30}, true)).bytes);
  EXPECT_EQ(listener.lines(), (std::vector<std::string>{"info audio.modMain.modKadrinModule.period",
                                                        "change 9999 0 1 30.00", "change 0 0 1 30.00"}));
  side->connector->clearTaps();
  // A later edit produces exactly one update-param, with the new value 12 and no description.
  edit("period", 12);
  ASSERT_EQ(side->connector->delivered.size(), 1u);
  EXPECT_EQ(side->connector->delivered[0],
            ByteBuilder().str("update-param").i32(id).raw(floatChange(0, 0, {12}, true)).bytes);
}

// For a parameter not yet defined, the info message carries only two zero flags, and neither a
// description nor a defaults change.
TEST_F(CParamInterfaceMessages, UpdateParamInfoOfAnUndefinedParameterCarriesTwoZeroFlags) {
  CRecordingParamListener listener;
  const int id = side->client->listenParam("plugin.later", &listener);
  ASSERT_EQ(side->connector->delivered.size(), 1u);
  EXPECT_EQ(side->connector->delivered[0], ByteBuilder().str("update-param-info").i32(id).i32(0).i32(0).bytes);
  EXPECT_EQ(listener.lines(), std::vector<std::string>{"info none"});
}

// Each update-registry carries id, kind (0 session, 1 factory), the registry id "50d3", the
// current index and the name count, then every name. The session bank's index is 0; the factory
// bank has 7 names and index -1.
TEST_F(CParamInterfaceMessages, UpdateRegistryCarriesTheIdTheCurrentIndexAndTheNames) {
  CRecordingRegistryListener listener;
  int id = 0;
  side->client->listenRegistry("param-registry", &listener, id);
  std::vector<std::string> names = presetNames(reg, false).first;
  ByteBuilder session;
  session.str("update-registry").i32(id).i32(0).str("50d3").i32(0).i32(int(names.size()));
  for (const std::string& name : names) session.str(name);
  names = presetNames(reg, true).first;
  ASSERT_EQ(names.size(), 7u);
  ByteBuilder factory;
  factory.str("update-registry").i32(id).i32(1).str("50d3").i32(-1).i32(7);
  for (const std::string& name : names) factory.str(name);
  ASSERT_EQ(side->connector->delivered.size(), 2u);
  EXPECT_EQ(side->connector->delivered[0], session.bytes);
  EXPECT_EQ(side->connector->delivered[1], factory.bytes);
}

// registry-data carries the subscription id, the caller's tag, kind 1 for a preset or 0 for a
// bank, then the record.
TEST_F(CParamInterfaceMessages, RegistryDataCarriesTheTagTheKindAndTheRecord) {
  CRecordingRegistryListener listener;
  int id = 0;
  side->client->listenRegistry("param-registry", &listener, id);
  side->connector->clearTaps();
  side->client->requestPreset(id, 7, true, 2, -1);
  CVectorOutput preset;
  // The registry's own acquirePreset builds the reference record. The test requires that call to
  // return false before comparing the bytes.
  ASSERT_FALSE(reg->acquirePreset(true, 2, -1, preset));
  ASSERT_EQ(side->connector->delivered.size(), 1u);
  EXPECT_EQ(side->connector->delivered[0],
            ByteBuilder().str("registry-data").i32(id).i32(7).i32(1).raw(preset.bytes).bytes);
  side->connector->clearTaps();
  side->client->requestBank(id, 9, true);
  CVectorOutput bank;
  ASSERT_FALSE(reg->acquireBank(true, bank));
  ASSERT_EQ(side->connector->delivered.size(), 1u);
  EXPECT_EQ(side->connector->delivered[0],
            ByteBuilder().str("registry-data").i32(id).i32(9).i32(0).raw(bank.bytes).bytes);
  EXPECT_EQ(listener.lines.back(), "bank 9 Factory ROM 7");
}

// update-undo-history carries the position, the name count, then every name: position 0 with only
// the start entry, then position 1 with two names after one undoable edit.
TEST_F(CParamInterfaceMessages, UpdateUndoHistoryCarriesThePositionAndEveryName) {
  side->client->requestUndoHistory();
  ASSERT_EQ(side->connector->delivered.size(), 1u);
  EXPECT_EQ(side->connector->delivered[0],
            ByteBuilder().str("update-undo-history").i32(0).i32(1).str("Undo history start").bytes);
  undoableEdit("period", 3, "Period");
  EXPECT_EQ(side->connector->delivered.back(),
            ByteBuilder().str("update-undo-history").i32(1).i32(2).str("Undo history start").str("Period").bytes);
}

// Every message these calls produce, listens and unlistens included, is replayed on the audio
// side. Each must yield exactly "<success>", which shows its arguments were written the way the
// handler reads them.
TEST_F(CParamInterfaceMessages, EveryRequestTheClientBuildsReadsOnTheAudioSide) {
  // Each request's bytes as they reach the audio side: a handler that read past its end would fail.
  CRecordingParamListener listener;
  const int param = side->client->listenParam("plugin.modMain.modKadrinModule.period", &listener);
  CRecordingRegistryListener registryListener;
  int registryId = 0;
  side->client->listenRegistry("param-registry", &registryListener, registryId);
  const int undoId = side->client->createUndoData("Edit", false, -1);
  Change change(0, 0, {5}, true);
  side->client->changeParam(param, change, undoId);
  side->client->resetParam(param, 0, 0, undoId, false);
  side->client->submitUndoData(undoId, "");
  side->client->setUndoHistoryPos(0);
  side->client->renamePreset(registryId, 1, "Renamed");
  side->client->setCurrentProgram(registryId, 1);
  side->client->activateFactoryPreset(registryId, 2);
  CAudioPreset preset = modulePreset("50d3:Mine", {{"period", 12}});
  EXPECT_TRUE(side->client->activatePreset(registryId, preset, -1));
  side->client->setDefaultPreset(registryId, preset);
  side->client->activateDefaultPreset(registryId);
  side->client->updateShadowPreset(registryId);
  side->client->exchangeShadowPreset(registryId);
  side->client->requestPreset(registryId, 1, false, -1, -1);
  side->client->requestBank(registryId, 2, false);
  side->client->unlistenRegistry(registryId);
  side->client->unlistenParam(param);
  // 19 is the number of client calls above; each sends exactly one message.
  ASSERT_EQ(side->connector->sent.size(), 19u);
  for (const Bytes& message : side->connector->sent) {
    EXPECT_EQ(errorLines(runOnBase(message)), std::vector<std::string>{"<success>"}) << eventOf(message);
  }
}

}  // namespace
}  // namespace qen::test
