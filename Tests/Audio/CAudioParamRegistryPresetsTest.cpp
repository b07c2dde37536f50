#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioRoutingInfoProvider.h"
#include "Core/CWriteSeqBuffer.h"
#include "RegistryTestSupport.h"

namespace qen::test {
namespace {

class CAudioParamRegistryPresetsTest : public RegistryFixture {
 protected:
  /// The payload of a bank of presets.
  static Bytes bankPayload(const std::vector<CAudioPreset>& presets, const char* name = "Bank") {
    CAudioPresetBank bank;
    bank.setName(name);
    for (const CAudioPreset& preset : presets) bank.presets.add() = preset;
    return exported(bank);
  }
  /// Activates a bank payload from a stream.
  static CErrorCode activateBank(CAudioParamRegistry* registry, const Bytes& payload, bool withPersistent) {
    CMemoryReader reader = readerOf(payload);
    return registry->activateBank(reader, withPersistent);
  }
  /// item cut by count bytes at its end: its value record is short.
  static CAudioPresetItem cutItem(const CAudioPresetItem& item, int count) {
    const Bytes bytes(item.getData(), item.getData() + item.getCapacity() - count);
    return itemOf(bytes);
  }
  /// A preset whose payload reads but whose frequency item is cut inside its value record.
  static CAudioPreset presetWithCutItem() {
    CAudioPreset preset = modulePreset("50d3:Broken", {{"period", 5}, {"freq", 1000}});
    auto* freq = preset.items.findNode(CString("modKadrinModule.freq"));
    freq->value = cutItem(freq->value, 3);
    return preset;
  }
  /// Everything an activation that fails must leave alone.
  struct Snapshot {
    ModuleValues values;
    std::vector<std::string> programs;
    int current;
    History undoHistory;
    std::string presetName;
    bool operator==(const Snapshot& other) const {
      return values == other.values && programs == other.programs && current == other.current &&
             undoHistory == other.undoHistory && presetName == other.presetName;
    }
  };
  Snapshot snapshot(CAudioParamRegistry* reg) {
    auto names = presetNames(reg, false);
    return Snapshot{moduleValues(), names.first, names.second, history(), textOf(presetName)};
  }
};

TEST_F(CAudioParamRegistryPresetsTest, APresetFromAStreamSetsItsValuesAndTheOthersToTheirDefaults) {
  CAudioParamRegistry* reg = master();
  CErrorCode err = activate(reg, exported(modulePreset("50d3:Loud", {{"period", 5}, {"freq", 1000}, {"signal", 2}})));
  ASSERT_FALSE(err) << lines(err);
  ModuleValues expected = Defaults;
  expected["period"] = 5;
  expected["freq"] = 1000;
  expected["signal"] = 2;
  EXPECT_EQ(moduleValues(), expected);
  EXPECT_EQ(narrow(reg->getCurrentProgramName()), "50d3:Loud");
  EXPECT_EQ(reg->getCurrentProgram(), 0);
  EXPECT_EQ(textOf(presetName), "Loud");
  EXPECT_EQ(history(), (History{{"Undo history start", "Master preset activate"}, 1}));
  // One undo step takes back the values and the name.
  undo->setUndoHistoryPos(0, true);
  EXPECT_EQ(moduleValues(), factoryValues(0));
  EXPECT_EQ(textOf(presetName), "Default");
  EXPECT_EQ(narrow(reg->getCurrentProgramName()), "50d3:Default");
}

TEST_F(CAudioParamRegistryPresetsTest, AGroupActivationIsLabelledWithTheGroupNumber) {
  CAudioParamRegistry* reg = master();
  ASSERT_FALSE(activate(reg, exported(modulePreset("50d3:Side", {{"period", 9}})), false, 1));
  EXPECT_EQ(current(moduleParam("period"), 1), (Values{9}));
  EXPECT_EQ(value("period"), 30);  // group 0 is left alone
  EXPECT_EQ(textOf(presetName, 1), "Side");
  EXPECT_EQ(history().first.back(), "Master preset activate (2)");
}

TEST_F(CAudioParamRegistryPresetsTest, AGroupActivationIsLabelledWithTheGroupsName) {
  define("plugin.modMain.io-params.group-names", textInfo("plugin.modMain.io-params.group-names", {"Main", "Side"}, false));
  Attrs attrs = masterAttrs(factoryFile());
  attrs.emplace_back("group-names-param", "plugin.modMain.io-params.group-names");
  CAudioParamRegistry* reg = registry("param-registry", attrs);
  collector->enableRegistries();
  ASSERT_FALSE(activate(reg, exported(modulePreset("50d3:Side", {{"period", 9}})), false, 1));
  EXPECT_EQ(history().first.back(), "Master preset activate (Side)");
}

/// The host wrapper's part: writes the number of its calls into its routing parameter, with
/// the registry's record and list.
class CRoutingStandIn : public CAudioRoutingInfoProvider {
 public:
  explicit CRoutingStandIn(CAudioParam* routing) : routing(routing) {}
  void acquireRoutingInfo(CAudioParamUndoData* undo, CAudioEventList* events) override {
    calls.emplace_back(undo, events);
    Change change(0, 0, {double(calls.size())}, true);
    routing->setElements(change, nullptr, CAudioParamDist(undo, events, false));
  }
  CAudioParam* routing;
  std::vector<std::pair<CAudioParamUndoData*, CAudioEventList*>> calls;
};

TEST_F(CAudioParamRegistryPresetsTest, TheRoutingFollowsActivationsAndTheResetInTheirUndoEntry) {
  CAudioParamRegistry* reg = master();
  CAudioParam* routing = defineFloat("plugin.routing", "0");
  CRoutingStandIn standIn(routing);
  reg->routingInfoProvider = &standIn;
  ASSERT_FALSE(activate(reg, exported(modulePreset("50d3:R", {{"period", 4}}))));
  ASSERT_EQ(standIn.calls.size(), 1u);
  EXPECT_NE(standIn.calls[0].first, nullptr);
  EXPECT_NE(standIn.calls[0].second, nullptr);
  EXPECT_EQ(current(routing, 0), (Values{1}));
  setDefault(reg, modulePreset("50d3:D", {{"period", 8}}));
  EXPECT_EQ(standIn.calls.size(), 1u);  // defaults only: no routing
  reg->activateDefaultPreset();
  ASSERT_EQ(standIn.calls.size(), 2u);
  EXPECT_EQ(current(routing, 0), (Values{2}));
  undo->setUndoHistoryPos(1, true);  // back before the reset: the routing too
  EXPECT_EQ(current(routing, 0), (Values{1}));
  EXPECT_EQ(value("period"), 4);
  undo->setUndoHistoryPos(0, true);
  EXPECT_EQ(current(routing, 0), (Values{0}));
}

TEST_F(CAudioParamRegistryPresetsTest, APresetOfAnotherRegistryChangesNothing) {
  CAudioParamRegistry* reg = master();
  const Snapshot before = snapshot(reg);
  for (const char* name : {"QNIO:Routing", "Routing", "50D3:Case"}) {
    EXPECT_EQ(messageOf(activate(reg, exported(modulePreset(name, {{"period", 7}})))), "Incompatible preset.") << name;
    EXPECT_TRUE(snapshot(reg) == before) << name;
  }
  EXPECT_EQ(pendingCount(), 0);
}

TEST_F(CAudioParamRegistryPresetsTest, FactoryPresetsApplyToTheCurrentProgram) {
  CAudioParamRegistry* reg = master();
  reg->activateFactoryPreset(4);
  EXPECT_EQ(moduleValues(), factoryValues(4));
  EXPECT_EQ(value("signal"), 1);
  EXPECT_EQ(reg->getCurrentProgram(), 0);
  EXPECT_EQ(narrow(reg->getCurrentProgramName()), "50d3:Noise - 0.5 s @ 25 s");
  EXPECT_EQ(history(), (History{{"Undo history start", "ROM preset activate"}, 1}));
  reg->activateFactoryPreset(1);  // no signal item: the signal goes back to its default
  EXPECT_EQ(value("signal"), 0);
  EXPECT_EQ(moduleValues(), factoryValues(1));
  const Snapshot before = snapshot(reg);
  reg->activateFactoryPreset(7);
  reg->activateFactoryPreset(-1);
  EXPECT_TRUE(snapshot(reg) == before);
}

TEST_F(CAudioParamRegistryPresetsTest, AcquiredPresetsHoldTheLiveValuesOfTheCurrentProgram) {
  CAudioParamRegistry* reg = master();
  CVectorOutput out;
  EXPECT_EQ(messageOf(reg->acquirePreset(true, -1, -1, out)), "Invalid preset index -1 specified.");
  EXPECT_EQ(messageOf(reg->acquirePreset(true, 7, -1, out)), "Invalid preset index 7 specified.");
  EXPECT_EQ(messageOf(reg->acquirePreset(false, 7, -1, out)), "Invalid preset index 7 specified.");
  EXPECT_TRUE(out.bytes.empty());
  EXPECT_EQ(acquired(reg, true, 2), exported((*reg->getFactoryBank())[2]));

  edit("period", 77);
  const CAudioPreset live = presetOf(acquired(reg, false, -1));
  EXPECT_EQ(narrow(live.name), "50d3:Default");
  EXPECT_EQ(storedOf(live, "modKadrinModule.period"), 77);
  // Persistent parameters are always captured.
  EXPECT_EQ(keysOf(live), (std::vector<std::string>{"instance-name", "modKadrinModule.duration", "modKadrinModule.freq",
                                                     "modKadrinModule.gain", "modKadrinModule.period",
                                                     "modKadrinModule.signal", "modKadrinModule.variation",
                                                     "preset-name"}));
  EXPECT_EQ(storedOf(presetOf(acquired(reg, false, 0)), "modKadrinModule.period"), 77);
  EXPECT_EQ(acquired(reg, false, 1), exported((*reg->getFactoryBank())[1]));  // not refreshed
}

TEST_F(CAudioParamRegistryPresetsTest, BanksAreAcquiredOnlyFromTheMaster) {
  CAudioParamRegistry* io = registry("param-registry-io", {{"id", "QNIO"}, {"hierarchy", "plugin.modMain.io-params"},
                                                           {"param-collector", "^param-collector"}});
  CAudioParamRegistry* reg = master();
  CVectorOutput out;
  EXPECT_EQ(messageOf(io->acquireBank(false, out)), "Acquiring bank in a non-master registry is an error.");
  EXPECT_TRUE(out.bytes.empty());
  ASSERT_FALSE(reg->acquireBank(true, out));
  CAudioPresetBank factory;
  factoryBank(factory);
  factory.setName("Factory ROM");
  EXPECT_EQ(out.bytes, exported(factory));

  instanceName->setStringElement(0, 0, "Studio", nullptr, nullptr, CAudioParamDist());
  edit("freq", 880);
  CVectorOutput session;
  ASSERT_FALSE(reg->acquireBank(false, session));
  CAudioPresetBank saved;
  CMemoryReader reader = readerOf(session.bytes);
  ASSERT_FALSE(saved.importData(reader));
  EXPECT_EQ(narrow(saved.getName()), "Session Bank");
  ASSERT_EQ(saved.getItemCount(), 7);
  EXPECT_EQ(storedOf(saved[0], "modKadrinModule.freq"), 880);
  EXPECT_EQ(storedOf(saved[3], "modKadrinModule.freq"), 330);
  // The persistent instance name is the same in every program of the saved bank.
  const auto bytesOf = [](const CAudioPreset& preset, const char* key) {
    auto* node = preset.items.findNode(CString(key));
    return node ? Bytes(node->value.getData(), node->value.getData() + node->value.getCapacity()) : Bytes();
  };
  CAudioParamSync sync(instanceName, nullptr);
  CAudioPresetItem expected;
  instanceName->exportStorage(expected, &sync, -1);
  for (int k = 0; k < 7; ++k)
    EXPECT_EQ(bytesOf(saved[k], "instance-name"), Bytes(expected.getData(), expected.getData() + expected.getCapacity()))
        << k;
}

TEST_F(CAudioParamRegistryPresetsTest, AnotherRegistryAcquiresOneGroupUnderItsOwnId) {
  CAudioParamRegistry* io = registry("param-registry-io", {{"id", "QNIO"}, {"hierarchy", "plugin.modMain.io-params"},
                                                           {"param-collector", "^param-collector"}});
  CAudioParam* pairs = defineFloat("plugin.modMain.io-params.ms-pairs", "0");
  defineFloat("plugin.modMain.io-params.solo", "0");
  collector->enableRegistries();
  apply(pairs, Change(1, 0, {1, 0}, true));
  const CAudioPreset group1 = presetOf(acquired(io, false, 99, 1));
  EXPECT_EQ(narrow(group1.name), "QNIO:");
  EXPECT_EQ(keysOf(group1), (std::vector<std::string>{"ms-pairs"}));  // solo has no group 1
  EXPECT_EQ(storedOf(group1, "ms-pairs"), 1);
  const CAudioPreset all = presetOf(acquired(io, false, 0, -1));
  EXPECT_EQ(keysOf(all), (std::vector<std::string>{"ms-pairs", "solo"}));
}

TEST_F(CAudioParamRegistryPresetsTest, PersistentAndUnstoredParametersFollowTheirRules) {
  definition("meter", 3, false);
  CAudioParam* meter = moduleParam("meter");
  CAudioParamRegistry* reg = master();
  edit("meter", 5);
  instanceName->setStringElement(0, 0, "Typed", nullptr, nullptr, CAudioParamDist());
  CAudioPreset preset = modulePreset("50d3:P", {{"period", 6}, {"meter", 9}});
  ASSERT_FALSE(activate(reg, exported(preset)));
  EXPECT_EQ(current(meter, 0), (Values{5}));  // neither applied nor reset
  EXPECT_EQ(textOf(instanceName), "Typed");  // persistent, not stored: left alone
  ASSERT_FALSE(activate(reg, exported(preset), true));
  EXPECT_EQ(textOf(instanceName), "Kadrin");  // with persistent ones: back to its default
  EXPECT_EQ(current(meter, 0), (Values{5}));
}

TEST_F(CAudioParamRegistryPresetsTest, AnItemForAMissingParameterMakesAndDefinesItAndOneNamingNothingMakesNothing) {
  CAudioParamRegistry* reg = master();
  definition("extra", 1);
  ASSERT_EQ(collector->findParam("plugin.modMain.modKadrinModule.extra"), nullptr);
  ASSERT_FALSE(activate(reg, exported(modulePreset("50d3:E", {{"extra", 42}, {"ghost", 1}}))));
  CAudioParam* extra = collector->findParam("plugin.modMain.modKadrinModule.extra");
  ASSERT_NE(extra, nullptr);
  EXPECT_EQ(current(extra, 0), (Values{42}));
  // No definition names it: a parameter of it would stay for the instance's life, unused.
  EXPECT_EQ(collector->findParam("plugin.modMain.modKadrinModule.ghost"), nullptr);
}

TEST_F(CAudioParamRegistryPresetsTest, APresetOrBankWithTooManyItemsNamingNothingIsRefusedWhole) {
  CAudioParamRegistry* reg = master();
  const Snapshot before = snapshot(reg);
  auto withUnknown = [](const char* name, int count) {
    ModuleValues values{{"period", 7}};
    for (int i = 0; i < count; ++i) values["unknown" + std::to_string(i)] = i;
    return modulePreset(name, values);
  };
  const std::string refused = "The preset holds more than 1024 items that name no parameter.";
  EXPECT_EQ(messageOf(activate(reg, exported(withUnknown("50d3:Many", 1025)))), refused);
  EXPECT_TRUE(snapshot(reg) == before);
  EXPECT_EQ(messageOf(activateBank(reg, bankPayload({modulePreset("50d3:Fine", {}), withUnknown("50d3:Many", 1025)}), true)),
            refused);
  EXPECT_TRUE(snapshot(reg) == before);
  EXPECT_EQ(pendingCount(), 0);

  EXPECT_EQ(messageOf(activate(reg, exported(withUnknown("50d3:Some", 1024)))), "<success>");
  EXPECT_EQ(value("period"), 7);
  for (const char* key : {"unknown0", "unknown1023"})
    EXPECT_EQ(collector->findParam(CString("plugin.modMain.modKadrinModule.") + key), nullptr) << key;
}

TEST_F(CAudioParamRegistryPresetsTest, AKeySpellingADefinitionsPathAnotherWayNamesNothing) {
  // The look-up reads names as paths: an empty segment is passed over, "/" starts again at the
  // root. Only the definition's own name makes its parameter.
  CAudioParamRegistry* reg = master();
  definition("extra", 1);
  const std::string spellings[] = {".extra", "x/audio.modMain.modKadrinModule.extra", "extra."};
  ModuleValues values;
  for (const std::string& spelling : spellings) values[spelling] = 42;
  ASSERT_EQ(messageOf(activate(reg, exported(modulePreset("50d3:Spelled", values)))), "<success>");
  for (const std::string& spelling : spellings)
    EXPECT_EQ(collector->findParam(CString(("plugin.modMain.modKadrinModule." + spelling).c_str())), nullptr)
        << spelling;
  EXPECT_EQ(collector->findParam("plugin.modMain.modKadrinModule.extra"), nullptr);

  // Counted with the keys that name nothing: a preset made mostly of them is refused, and a
  // refused preset makes no parameter, not even of a key that names a definition.
  const Snapshot before = snapshot(reg);
  values = {{"extra", 42}};
  for (int i = 0; i < 1025; ++i) values["k" + std::to_string(i) + "/audio.modMain.modKadrinModule.period"] = i;
  EXPECT_EQ(messageOf(activate(reg, exported(modulePreset("50d3:Many", values)))),
            "The preset holds more than 1024 items that name no parameter.");
  EXPECT_EQ(collector->findParam("plugin.modMain.modKadrinModule.extra"), nullptr);
  EXPECT_TRUE(snapshot(reg) == before);
}

TEST_F(CAudioParamRegistryPresetsTest, AnItemCutInsideItsValueRecordChangesNothing) {
  CAudioParamRegistry* reg = master();
  edit("gain", 0.5, nullptr);
  settle();
  const Snapshot before = snapshot(reg);
  EXPECT_NE(messageOf(activate(reg, exported(presetWithCutItem()))), "<success>");
  EXPECT_TRUE(snapshot(reg) == before);
  EXPECT_EQ(pendingCount(), 0);
  EXPECT_EQ(narrow(reg->getCurrentProgramName()), "50d3:Default");
  // The same preset in a bank: the bank is refused whole.
  EXPECT_NE(messageOf(activateBank(reg, bankPayload({modulePreset("50d3:Fine", {}), presetWithCutItem()}), true)),
            "<success>");
  EXPECT_TRUE(snapshot(reg) == before);
  EXPECT_EQ(pendingCount(), 0);
}

TEST_F(CAudioParamRegistryPresetsTest, ARefusedPresetMakesNoParameterAndDefinesNone) {
  // Beside a reason to refuse it, the preset names a definition that has no parameter yet
  // ("extra") and a parameter that exists undefined ("later"), both with items that read: a
  // refused preset, alone or in a bank, makes neither parameter and leaves "later" undefined.
  CAudioParamRegistry* reg = master();
  definition("extra", 1);
  definition("later", 2);
  CAudioParam* later = moduleParam("later");
  settle();
  const Snapshot before = snapshot(reg);
  const auto cut = [](CAudioPreset preset, const char* key) {
    auto* node = preset.items.findNode(CString((std::string("modKadrinModule.") + key).c_str()));
    node->value = cutItem(node->value, 3);
    return preset;
  };
  const ModuleValues named = {{"period", 7}, {"extra", 42}, {"later", 43}, {"freq", 1000}};
  ModuleValues manyUnknown = named;
  for (int i = 0; i < 1025; ++i) manyUnknown["unknown" + std::to_string(i)] = i;
  CAudioPreset nameless = modulePreset("50d3:R", named);
  nameless.items[CString("modKadrinModule.gain")] = itemOf(Bytes{1});
  const struct {
    const char* reason;
    CAudioPreset preset;
  } rows[] = {
      {"an item after them cut inside its value record", cut(modulePreset("50d3:R", named), "freq")},
      {"the new parameter's own item cut", cut(modulePreset("50d3:R", named), "extra")},
      {"the undefined parameter's own item cut", cut(modulePreset("50d3:R", named), "later")},
      {"an item without even its name", nameless},
      {"too many keys that name nothing", modulePreset("50d3:R", manyUnknown)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.reason);
    EXPECT_NE(messageOf(activate(reg, exported(row.preset))), "<success>");
    EXPECT_NE(messageOf(activateBank(reg, bankPayload({modulePreset("50d3:Fine", named), row.preset}), true)),
              "<success>");
    EXPECT_EQ(collector->findParam("plugin.modMain.modKadrinModule.extra"), nullptr);
    {
      // The parameter's lock comes after the registry's: released before the snapshot asks
      // the registry for its preset names.
      CAudioParamSync sync(later, nullptr);
      EXPECT_EQ(later->getInfo(), nullptr);
    }
    EXPECT_TRUE(snapshot(reg) == before);
    EXPECT_EQ(pendingCount(), 0);
  }

  // The same preset without the reason applies: then both parameters have their values.
  ASSERT_EQ(messageOf(activate(reg, exported(modulePreset("50d3:Fine", named)))), "<success>");
  CAudioParam* extra = collector->findParam("plugin.modMain.modKadrinModule.extra");
  ASSERT_NE(extra, nullptr);
  EXPECT_EQ(current(extra, 0), (Values{42}));
  EXPECT_EQ(current(later, 0), (Values{43}));
}

TEST_F(CAudioParamRegistryPresetsTest, AnItemOfADefinitionTheRegistryDoesNotStoreMakesNoParameter) {
  CAudioParamRegistry* reg = master();
  definition("meter", 3, false);
  ASSERT_EQ(messageOf(activate(reg, exported(modulePreset("50d3:M", {{"period", 6}, {"meter", 9}})))), "<success>");
  EXPECT_EQ(value("period"), 6);
  EXPECT_EQ(collector->findParam("plugin.modMain.modKadrinModule.meter"), nullptr);
}

TEST_F(CAudioParamRegistryPresetsTest, EveryCutOfAValidPayloadFailsAndChangesNothing) {
  CAudioParamRegistry* reg = master();
  const Snapshot before = snapshot(reg);
  const Bytes payload = exported(modulePreset("50d3:Whole", {{"period", 5}, {"freq", 1000}}));
  for (std::size_t n = 0; n < payload.size(); ++n) {
    const Bytes cut(payload.begin(), payload.begin() + std::ptrdiff_t(n));
    EXPECT_NE(messageOf(activate(reg, cut)), "<success>") << n;
    ASSERT_TRUE(snapshot(reg) == before) << n;
  }
  const Bytes bank = bankPayload({modulePreset("50d3:A", {{"period", 1}}), modulePreset("50d3:B", {{"period", 2}})});
  for (std::size_t n = 0; n < bank.size(); ++n) {
    EXPECT_NE(messageOf(activateBank(reg, Bytes(bank.begin(), bank.begin() + std::ptrdiff_t(n)), true)), "<success>")
        << n;
    ASSERT_TRUE(snapshot(reg) == before) << n;
  }
  EXPECT_EQ(pendingCount(), 0);
}

TEST_F(CAudioParamRegistryPresetsTest, ABankReplacesTheFirstProgramsAndAppliesTheCurrentOne) {
  CAudioParamRegistry* reg = master();
  undoableEdit("period", 3, "Edit");
  ASSERT_EQ(history().first.size(), 2u);
  CRegistryUpdates updates(reg);
  ASSERT_FALSE(
      activateBank(reg, bankPayload({modulePreset("50d3:A", {{"period", 1}}), modulePreset("50d3:B", {{"period", 2}})}), false));
  EXPECT_EQ(presetNames(reg, false).first,
            (std::vector<std::string>{"50d3:A", "50d3:B", "50d3:Beep - 0.5 s 1 kHz @ 25 s", "50d3:Beep - 0.1 s 330 Hz @ 5 s",
                                      "50d3:Noise - 0.5 s @ 25 s", "50d3:Noise - 1 s @ 35 s", "50d3:Mute - 0.5 s @ 15 s"}));
  EXPECT_EQ(value("period"), 1);
  EXPECT_EQ(textOf(presetName), "A");
  EXPECT_EQ(history(), (History{{"Undo history start"}, 0}));  // the program's history went with it

  // The current program beyond the bank: values stay, listeners reread the names.
  reg->setCurrentProgram(5, nullptr);
  edit("freq", 1234);
  updates.senders.clear();
  ASSERT_FALSE(activateBank(
      reg, bankPayload({modulePreset("50d3:C", {}), modulePreset("50d3:D", {}), modulePreset("50d3:E", {})}), false));
  EXPECT_EQ(value("freq"), 1234);
  EXPECT_EQ(updates.senders, (std::vector<const void*>{reg}));
  EXPECT_EQ(presetNames(reg, false).first[2], "50d3:E");
  EXPECT_EQ(presetNames(reg, false).first[5], "50d3:Noise - 1 s @ 35 s");

  // A longer bank fills the session bank and drops the rest.
  std::vector<CAudioPreset> nine;
  for (int k = 0; k < 9; ++k) nine.push_back(modulePreset(("50d3:N" + std::to_string(k)).c_str(), {{"period", double(k)}}));
  ASSERT_FALSE(activateBank(reg, bankPayload(nine), false));
  EXPECT_EQ(reg->getSessionBank()->getItemCount(), 7);
  EXPECT_EQ(value("period"), 5);
  EXPECT_EQ(narrow(reg->getCurrentProgramName()), "50d3:N5");
}

TEST_F(CAudioParamRegistryPresetsTest, ABankWithAPresetOfAnotherRegistryIsRefused) {
  CAudioParamRegistry* reg = master();
  const Snapshot before = snapshot(reg);
  EXPECT_EQ(messageOf(activateBank(reg, bankPayload({modulePreset("50d3:A", {}), modulePreset("QNIO:B", {})}), false)),
            "Incompatible bank.");
  EXPECT_TRUE(snapshot(reg) == before);
}

/// An enumerated registry over "plugin.modMain" whose list holds the presets "one" (duration 1)
/// and "two" (duration 2), and its enumeration parameter "plugin.selector".
class CAudioParamRegistryEnumTest : public RegistryFixture {
 protected:
  CAudioParam* makeSelector(bool perElement) {
    CAudioPresetBank bank;
    bank.presets.add() = modulePreset("QNEN:one", {{"duration", 1}});
    bank.presets.add() = modulePreset("QNEN:two", {{"duration", 2}});
    CWriteSeqBuffer payload(256);
    EXPECT_FALSE(payload.writeDWord32LE(1));
    EXPECT_FALSE(bank.exportData(payload));
    CByteBuffer bytes;
    EXPECT_FALSE(payload.moveToBuffer(bytes));
    EXPECT_FALSE(store->setData("enum-list", bytes, nullptr, CompressedDataTag::AppDataList));
    registry("enum-registry", {{"id", "QNEN"}, {"hierarchy", "plugin.modMain"}, {"is-enumerated", "true"},
                               {"is-element-enum", perElement ? "true" : "false"}, {"store-name", "enum-list"},
                               {"def-name-remap", "plugin=audio"}, {"param-collector", "^param-collector"}});
    CAudioParamInfo& info = floatInfo("plugin.selector", "0");
    info.registryName = "enum-registry";
    CAudioParam* selector = define("plugin.selector", info);
    EXPECT_NE(selector->getEnumRegistry(), nullptr);
    collector->enableRegistries();
    return selector;
  }
};

TEST_F(CAudioParamRegistryEnumTest, TheSelectedPresetAppliesAndAnyOtherValueResets) {
  CAudioParam* selector = makeSelector(false);
  CAudioParam* duration = moduleParam("duration");
  struct Case {
    double selected;
    double duration;
  } cases[] = {{1, 2}, {0.4, 1}, {1.5, 0.5}, {0.5, 2}, {-0.6, 0.5}};
  for (const Case& c : cases) {
    apply(selector, Change(0, 0, {c.selected}, true));
    EXPECT_EQ(current(duration, 0), (Values{c.duration})) << c.selected;
  }
  apply(selector, Change(0, 1, {1}, true));  // after element 0: ignored
  EXPECT_EQ(current(duration, 0), (Values{0.5}));
  EXPECT_EQ(history().first.size(), 1u);  // no undo
}

TEST_F(CAudioParamRegistryEnumTest, PerElementEachElementSelectsItsOwnPreset) {
  CAudioParam* selector = makeSelector(true);
  CAudioParam* duration = moduleParam("duration");
  apply(selector, Change(0, 0, {1, 0, 7}, true));
  EXPECT_EQ(current(duration, 0), (Values{2, 1, 0.5}));
  apply(selector, Change(0, 1, {1}, false));
  EXPECT_EQ(current(duration, 0), (Values{2, 2, 0.5}));
  apply(selector, Change(0, 0, {}, true));
  EXPECT_EQ(current(duration, 0), (Values{0.5}));
}

TEST(CAudioParamRegistryRouting, FeaturesAndCompatibilityOfRoutingPresets) {
  const auto item = [](const Values& group0) {
    CAudioParamStorage storage;
    storage.setInfo(CAudioParamStorageInfo());
    if (!group0.empty()) storage.setElements(Change(0, 0, group0, true));
    CVectorOutput out;
    EXPECT_FALSE(out.writeString("audio.modMain.io-params.x"));
    EXPECT_FALSE(storage.store(out, -1));
    return itemOf(out.bytes);
  };
  struct Feature {
    Values group0;
    int mode;
    bool used;
  } features[] = {{{0, 0}, 0, false}, {{0, 1}, 0, true},    {{0, 1, 2}, 1, false}, {{1, 0}, 1, true},
                  {{0.4, 1.4}, 1, false}, {{0, 0.5}, 2, true}, {{1}, 3, false},      {{}, 0, false}};
  for (const Feature& f : features)
    EXPECT_EQ(CAudioParamRegistry::isPresetFeatureUsed(item(f.group0), f.mode), f.used) << f.mode;
  EXPECT_FALSE(CAudioParamRegistry::isPresetFeatureUsed(itemOf({1, 2, 3}), 0));

  struct Case {
    Values msPairs, sidechain, sidechainMute;  // empty: no item
    bool midSideAllowed, sideChainAllowed, compatible;
  } cases[] = {
      {{1}, {}, {}, false, true, false},        {{1}, {}, {}, true, false, true},
      {{}, {1, 0}, {}, true, false, false},      {{}, {0, 1, 2}, {}, true, false, true},
      {{}, {}, {1}, true, false, false},         {{}, {}, {1}, true, true, true},
      {{0}, {0, 1}, {0}, false, false, true},
  };
  for (const Case& c : cases) {
    CMap<CString, CAudioPresetItem> items;
    if (!c.msPairs.empty()) items["ms-pairs"] = item(c.msPairs);
    if (!c.sidechain.empty()) items["sidechain"] = item(c.sidechain);
    if (!c.sidechainMute.empty()) items["sidechain-mute"] = item(c.sidechainMute);
    EXPECT_EQ(CAudioParamRegistry::isRoutingPresetCompatible(items, c.midSideAllowed, c.sideChainAllowed), c.compatible);
  }
}

}  // namespace
}  // namespace qen::test
