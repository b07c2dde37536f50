/*
 * Checks how a parameter registry is set up and configured. Master registries share one factory
 * bank read from file, keep their own session banks, and expose the factory programs to the host.
 * A stored default preset replaces program 0 at start, unless it cannot be read or belongs to
 * another registry id. Enabling leaves program 0 as both values and group defaults and creates no
 * undo entry. Other tests cover parsing of the name remap attribute, the need for a collector,
 * filtering of parameter names by hierarchy, binding of the undo object and named parameters,
 * renames through the preset-name parameter, touchPresetName on a non-master registry, id/name
 * splitting and reading enumerated bank lists. The start tests write the stored default into the
 * store before the master is created, because the master reads it while being enabled.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Audio/CAudioParamRegistry.h"
#include "Core/CConsoleCapture.h"
#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"
#include "Core/CompressedDataBlock.h"
#include "Core/ScratchFiles.h"
#include "RegistryTestSupport.h"

namespace qen::test {
namespace {

using CAudioParamRegistryTest = RegistryFixture;

TEST_F(CAudioParamRegistryTest, WithoutFactoryBankTheMasterHasOneDefaultProgram) {
  // Even without a factory file the master gets an empty, non-null factory bank and a session bank
  // with one "Default" program that holds no items.
  CAudioParamRegistry* reg = master(false);
  ASSERT_NE(reg->getFactoryBank(), nullptr);
  EXPECT_EQ(reg->getFactoryBank()->getItemCount(), 0);
  EXPECT_EQ(narrow(reg->getFactoryBank()->getName()), "Factory ROM");
  ASSERT_EQ(reg->getSessionBank()->getItemCount(), 1);
  EXPECT_EQ(narrow(reg->getSessionBank()->getName()), "Session Bank");
  EXPECT_EQ(narrow((*reg->getSessionBank())[0].name), "50d3:Default");
  EXPECT_EQ((*reg->getSessionBank())[0].items.count, 0);
  EXPECT_EQ(reg->getProgramCount(), 1);
  EXPECT_EQ(reg->getCurrentProgram(), 0);
  EXPECT_EQ(presetNames(reg, false), (History{{"50d3:Default"}, 0}));
  // The listing taken with true follows the factory bank, here empty, and has no current index, so
  // -1.
  EXPECT_EQ(presetNames(reg, true), (History{{}, -1}));
}

TEST_F(CAudioParamRegistryTest, MasterRegistriesShareOneFactoryBankAndKeepTheirOwnSessionBanks) {
  CAudioParamRegistry* first = registry("param-registry", masterAttrs(factoryFile()));
  CAudioParamRegistry* second = registry("param-registry-2", masterAttrs(factoryFile()));
  ASSERT_NE(first->getFactoryBank(), nullptr);
  EXPECT_EQ(first->getFactoryBank(), second->getFactoryBank()) << "read once, for both";
  EXPECT_EQ(first->getFactoryBank()->getItemCount(), 7);
  EXPECT_EQ(narrow(first->getFactoryBank()->getName()), "Factory ROM");
  // The session banks are separate. Renaming program 1 in the first one changes neither the second
  // master's name nor the shared factory entry.
  ASSERT_NE(first->getSessionBank(), second->getSessionBank());
  first->setPresetName(1, "Renamed", nullptr);
  EXPECT_EQ(narrow(first->getProgramName(1)), "50d3:Renamed");
  EXPECT_EQ(narrow(second->getProgramName(1)), "50d3:Beep - 1 s 220 Hz @ 30 s");
  EXPECT_EQ(narrow((*first->getFactoryBank())[1].name), "50d3:Beep - 1 s 220 Hz @ 30 s");

  // Once no registry holds it the bank goes, and the next master reads it again.
  first->release();
  second->release();
  CAudioParamRegistry* later = registry("param-registry-3", masterAttrs(factoryFile()));
  ASSERT_NE(later->getFactoryBank(), nullptr);
  EXPECT_EQ(later->getFactoryBank()->getItemCount(), 7);
  EXPECT_EQ(narrow(later->getProgramName(1)), "50d3:Beep - 1 s 220 Hz @ 30 s");
  // A bank that could not be read is nobody's to share: each master has an empty one.
  CAudioParamRegistry* missing = registry("param-registry-4", masterAttrs("/nonexistent/FactoryROM.cbf"));
  CAudioParamRegistry* missingToo = registry("param-registry-5", masterAttrs("/nonexistent/FactoryROM.cbf"));
  EXPECT_EQ(missing->getFactoryBank()->getItemCount(), 0);
  EXPECT_NE(missing->getFactoryBank(), missingToo->getFactoryBank());
}

TEST_F(CAudioParamRegistryTest, AFactoryBankThatCannotBeLoadedLeavesOneProgram) {
  CAudioParamRegistry* reg = registry("param-registry", masterAttrs("/nonexistent/FactoryROM.cbf"));
  EXPECT_EQ(reg->getFactoryBank()->getItemCount(), 0);
  EXPECT_EQ(reg->getProgramCount(), 1);
  EXPECT_EQ(narrow(reg->getProgramName(0)), "50d3:Default");
}

TEST_F(CAudioParamRegistryTest, WithTheFactoryBankTheHostSeesSevenPrograms) {
  CAudioParamRegistry* reg = master();
  EXPECT_EQ(reg->getProgramCount(), 7);
  EXPECT_EQ(narrow(reg->getProgramName(0)), "50d3:Default");
  EXPECT_EQ(narrow(reg->getProgramName(6)), "50d3:Mute - 0.5 s @ 15 s");
  // Indexes outside 0..6 give an empty name rather than an error.
  EXPECT_EQ(narrow(reg->getProgramName(7)), "");
  EXPECT_EQ(narrow(reg->getProgramName(-1)), "");
  EXPECT_EQ(narrow(reg->getCurrentProgramName()), "50d3:Default");
  // The factory listing has the same names as the session listing but no current index.
  EXPECT_EQ(presetNames(reg, true).first, presetNames(reg, false).first);
  EXPECT_EQ(presetNames(reg, true).second, -1);
  EXPECT_FALSE(reg->getIsDefaultPresetLoaded());
  // Enabling applied program 0, as values and as the group defaults.
  EXPECT_EQ(moduleValues(), factoryValues(0));
  // Enabling also wrote program 0 into the group defaults, checked here for gain.
  EXPECT_EQ(valuesOf(moduleParam("gain")->getGroupDefaults(), 0), (Values{factoryValues(0)["gain"]}));
}

/// Starts the master after the instance name was typed, with or without a stored default
/// preset (period 12, frequency 1500 and the instance name "Stored").
class CAudioParamRegistryStartTest : public RegistryFixture {
 protected:
  CAudioParamRegistry* start(bool withStoredDefault) {
    return start(withStoredDefault, modulePreset("50d3:Mine", {{"period", 12}, {"freq", 1500}}));
  }
  /// As start(withStoredDefault), preset being the stored default's module values.
  CAudioParamRegistry* start(bool withStoredDefault, CAudioPreset preset) {
    // The instance name is exported under a sync so the stored item holds "Stored" while the live
    // parameter moves on to "Typed" below.
    if (withStoredDefault) {
      {
        CAudioParamSync sync(instanceName, nullptr);
        instanceName->setStringElement(0, 0, "Stored", nullptr, &sync, CAudioParamDist());
        instanceName->exportStorage(preset.items["instance-name"], &sync, -1);
      }
      // A stored preset holds the persistent preset name as well.
      presetName->setStringElement(0, 0, "Mine", nullptr, nullptr, CAudioParamDist());
      presetName->exportStorage(preset.items["preset-name"], nullptr, -1);
      presetName->setStringElement(0, 0, "Default", nullptr, nullptr, CAudioParamDist());
      // The preset is serialised to bytes and stored under DefPresetItemName with the Preset tag,
      // where the master looks when it is enabled.
      CWriteSeqBuffer payload(256);
      EXPECT_FALSE(preset.exportData(payload));
      CByteBuffer bytes;
      EXPECT_FALSE(payload.moveToBuffer(bytes));
      CErrorCode err = store->setData(CAudioParamRegistry::DefPresetItemName, bytes, nullptr, CompressedDataTag::Preset);
      EXPECT_FALSE(err) << lines(err);
    }
    // The typed name is set last so each test can see whether enabling replaced it, either with
    // the stored value or with the group default.
    instanceName->setStringElement(0, 0, "Typed", nullptr, nullptr, CAudioParamDist());
    return master();
  }
};

TEST_F(CAudioParamRegistryStartTest, WithoutStoredDefaultPresetTheInstanceNameIsReset) {
  CAudioParamRegistry* reg = start(false);
  EXPECT_FALSE(reg->getIsDefaultPresetLoaded());
  EXPECT_EQ(narrow(reg->getProgramName(0)), "50d3:Default");
  // With no stored default, the typed instance name gives way to the parameter's group default.
  EXPECT_EQ(textOf(instanceName), "Kadrin");
}

TEST_F(CAudioParamRegistryStartTest, StoredDefaultPresetReplacesProgramZeroOnly) {
  CAudioParamRegistry* reg = start(true);
  EXPECT_TRUE(reg->getIsDefaultPresetLoaded());
  EXPECT_EQ(reg->getProgramCount(), 7);
  EXPECT_EQ(narrow(reg->getProgramName(0)), "50d3:Mine");
  EXPECT_EQ(narrow(reg->getProgramName(1)), "50d3:Beep - 1 s 220 Hz @ 30 s");
  EXPECT_EQ(narrow((*reg->getFactoryBank())[0].name), "50d3:Default");
  EXPECT_EQ(value("period"), 12);
  // The stored preset sets only period and freq; every other parameter falls back to its own
  // default, 0.5 for duration.
  EXPECT_EQ(value("duration"), 0.5);  // not in the stored preset: its default
  EXPECT_EQ(textOf(instanceName), "Stored");
}

// An item of the period holding two groups, the second of two elements: a layout other than the
// one a definition gives.
CAudioPresetItem twoGroupPeriod() {
  // Each group is written with its own count: group 0 gets {7} and group 1 gets {8, 9}. The
  // storage is then serialised after the parameter's full name.
  CAudioParamStorage storage;
  storage.setInfo(CAudioParamStorageInfo());
  const double first[] = {7}, second[] = {8, 9};
  for (int g = 0; g < 2; ++g) {
    CAudioParamChangeData change;
    change.group = g;
    change.count = g == 0 ? 1 : 2;
    change.values = g == 0 ? first : second;
    change.storageInfo = storage.getInfo();
    storage.setElements(change);
  }
  CVectorOutput out;
  EXPECT_FALSE(out.writeString("audio.modMain.modKadrinModule.period"));
  EXPECT_FALSE(storage.store(out, -1));
  return itemOf(out.bytes);
}

// Enabling applies program 0 twice: its values (persistent ones too) and, for the storable
// parameters, its values as the group defaults. What each leaves behind, per start (the row).
class CAudioParamRegistryEnableTest : public CAudioParamRegistryStartTest, public ::testing::WithParamInterface<int> {};

TEST_P(CAudioParamRegistryEnableTest, LeavesTheFirstProgramAsValuesAndGroupDefaults) {
  using Groups = std::vector<Values>;
  // Collects every group's values so layouts with more than one group can be compared whole.
  const auto groupsOf = [](const CAudioParamStorage& storage) {
    Groups groups;
    for (int g = 0; g < storage.getGroupCount(); ++g) groups.push_back(valuesOf(storage, g));
    return groups;
  };
  // freq 250000 is outside its range and the expected row clamps it to 100000. The period comes
  // from twoGroupPeriod, so group 0 element 0 is 7.
  CAudioPreset wide = modulePreset("50d3:Wide", {{"freq", 250000}, {"gain", 0.5}});
  wide.items[CString("modKadrinModule.period")] = twoGroupPeriod();
  ModuleValues stored = Defaults, fromFactory = factoryValues(0);
  stored["period"] = 12;
  stored["freq"] = 1500;
  ModuleValues clamped = Defaults;
  clamped["freq"] = 100000;
  clamped["gain"] = 0.5;
  clamped["period"] = 7;
  const struct {
    const char* name;
    bool withStoredDefault;
    CAudioPreset preset;
    ModuleValues values;  // group 0, element 0 of every module parameter, values and defaults
    Groups period;        // every group of the period, values and defaults
    // The program takes the name the stored preset-name item holds.
    std::string instance, program;
  } rows[] = {
      {"the factory's first program", false, CAudioPreset(), fromFactory, {{fromFactory["period"]}}, "Kadrin",
       "50d3:Default"},
      {"a stored default", true, modulePreset("50d3:Mine", {{"period", 12}, {"freq", 1500}}), stored, {{12}},
       "Stored", "50d3:Mine"},
      {"a stored default of another layout, out of range", true, wide, clamped, {{7}, {8, 9}}, "Stored",
       "50d3:Mine"},
  };
  {
    // GetParam() picks one of the three rows, 0..2, given by the Range below.
    const auto& row = rows[GetParam()];
    SCOPED_TRACE(row.name);
    CAudioParamRegistry* reg = start(row.withStoredDefault, row.preset);
    EXPECT_EQ(reg->getIsDefaultPresetLoaded(), row.withStoredDefault);
    EXPECT_EQ(moduleValues(), row.values);
    for (const auto& [key, expected] : row.values) {
      SCOPED_TRACE(key);
      const CAudioParamStorage& defaults = moduleParam(key)->getGroupDefaults();
      // Each module parameter's group defaults must equal the value it was given, so a later reset
      // lands on the same state.
      EXPECT_EQ(valuesOf(defaults, 0), Values{expected});
    }
    CAudioParam* period = moduleParam("period");
    EXPECT_EQ(groupsOf(period->getGroupDefaults()), row.period);
    {
      CAudioParamSync sync(period, nullptr);
      // The live storage keeps the stored layout too, e.g. two groups {7} and {8, 9} for the wide
      // row.
      EXPECT_EQ(groupsOf(sync.getStorage()), row.period);
    }
    // Persistent parameters take the stored values but keep their group defaults.
    EXPECT_EQ(textOf(instanceName), row.instance);
    // The persistent instance and preset names take stored values but keep their original group
    // defaults.
    EXPECT_EQ(textsOf(instanceName->getGroupDefaults(), 0), (std::vector<std::string>{"Kadrin"}));
    EXPECT_EQ(textsOf(presetName->getGroupDefaults(), 0), (std::vector<std::string>{"Default"}));
    EXPECT_EQ(narrow(reg->getCurrentProgramName()), row.program);
    // Nothing of it is an undo step.
    EXPECT_EQ(history(), (History{{"Undo history start"}, 0}));
    // The state the instance saves holds what enabling set, and reads back unchanged.
    const CAudioPreset saved = presetOf(acquired(reg, false, -1));
    EXPECT_EQ(narrow(saved.name), row.program);
    for (const auto& [key, expected] : row.values) EXPECT_EQ(storedOf(saved, "modKadrinModule." + key), expected) << key;
    const Bytes state = acquired(reg, false, -1);
    EXPECT_EQ(messageOf(activate(reg, state, true)), "<success>");
    EXPECT_EQ(acquired(reg, false, -1), state);
  }
}

// Runs the test once for each row of its table.
INSTANTIATE_TEST_SUITE_P(Starts, CAudioParamRegistryEnableTest, ::testing::Range(0, 3));

TEST_F(CAudioParamRegistryStartTest, AStoredDefaultPresetThatCannotBeReadIsIgnored) {
  CByteBuffer bytes;
  // Three bytes of 1 are not a readable preset, so the start must go on as if nothing was stored.
  bytes.allocinit(3);
  for (int i = 0; i < 3; ++i) bytes[i] = 1;
  ASSERT_FALSE(store->setData(CAudioParamRegistry::DefPresetItemName, bytes, nullptr, CompressedDataTag::Preset));
  CAudioParamRegistry* reg = start(false);
  EXPECT_FALSE(reg->getIsDefaultPresetLoaded());
  EXPECT_EQ(narrow(reg->getProgramName(0)), "50d3:Default");
}

// A default preset of another registry (another plug-in of the maker sharing its settings
// folder) must not become program 0: every state the instance saved would then be refused by
// the instance itself. It is logged and ignored; the stored item stays as it was.
TEST_F(CAudioParamRegistryStartTest, AStoredDefaultPresetOfAnotherRegistryIsLoggedAndIgnored) {
  // The id before the colon, QNXX, differs from the master's, so the preset must be refused.
  CAudioPreset foreign = modulePreset("QNXX:Theirs", {{"period", 12}});
  CWriteSeqBuffer payload(256);
  ASSERT_FALSE(foreign.exportData(payload));
  CByteBuffer bytes;
  ASSERT_FALSE(payload.moveToBuffer(bytes));
  ASSERT_FALSE(store->setData(CAudioParamRegistry::DefPresetItemName, bytes, nullptr, CompressedDataTag::Preset));
  const std::string file = narrow(store->getUserPath()) + CAudioParamRegistry::DefPresetItemName;
  const std::string storedBefore = testfiles::readBytes(file);
  ASSERT_FALSE(storedBefore.empty());

  // The capture collects the console line logged when the foreign preset is skipped; the stored
  // file's bytes must stay unchanged.
  CConsoleCapture log;
  CAudioParamRegistry* reg = start(false);
  EXPECT_FALSE(reg->getIsDefaultPresetLoaded());
  EXPECT_EQ(narrow(reg->getProgramName(0)), "50d3:Default");
  EXPECT_EQ(value("period"), factoryValues(0)["period"]);
  ASSERT_GE(log.getLineCount(), 1);
  EXPECT_EQ(narrow(log.getLine(0)), "The stored default preset 'QNXX:Theirs' belongs to another plug-in; it is ignored.");
  EXPECT_EQ(testfiles::readBytes(file), storedBefore);

  // The instance loads what it saves.
  CWriteSeqBuffer saved(256);
  // Because program 0 kept the master's own id, the saved state activates without error.
  ASSERT_FALSE(reg->acquirePreset(false, -1, -1, saved));
  CByteBuffer state;
  ASSERT_FALSE(saved.moveToBuffer(state));
  CMemoryReader reader(state);
  EXPECT_EQ(messageOf(reg->activatePreset(reader, true, -1)), "<success>");
}

TEST_F(CAudioParamRegistryTest, NameRemapsArePairsSeparatedByBlanks) {
  struct Case {
    const char* text;
    const char* error;  // null: the pairs below
    std::vector<std::pair<std::string, std::string>> pairs;
  } cases[] = {
      {"plugin=audio  x.y=z", nullptr, {{"plugin", "audio"}, {"x.y", "z"}}},
      {" a=b ", nullptr, {{"a", "b"}}},
      {"plugin=audio nothing", "Invalid remapping string 'plugin=audio nothing' defined.", {}},
      {"a=b=c", "Invalid remapping string 'a=b=c' defined.", {}},
      {"=b", "Invalid remapping string '=b' defined.", {}},
  };
  // k gives each registry its own name, io0 to io4, so a failed init does not collide with the
  // next one.
  int k = 0;
  for (const Case& c : cases) {
    Attrs attrs = {{"id", "QNIO"}, {"hierarchy", "plugin.modMain.io-params"}, {"param-collector", "^param-collector"},
                   {"def-name-remap", c.text}};
    CErrorCode err;
    CAudioParamRegistry* reg = registry(("io" + std::to_string(k++)).c_str(), attrs, &err);
    // A malformed pair, such as a word without '=', a second '=', or an empty left side, fails
    // init with the whole remap text in the message.
    if (c.error) {
      EXPECT_EQ(messageOf(std::move(err)), c.error) << c.text;
      continue;
    }
    EXPECT_FALSE(err) << lines(err);
    std::vector<std::pair<std::string, std::string>> pairs;
    // The parsed remaps keep their order; runs of blanks and outer blanks separate pairs without
    // making empty ones.
    for (int i = 0; i < reg->getNameRemaps().getItemCount(); ++i)
      pairs.emplace_back(narrow(reg->getNameRemaps()[i].first), narrow(reg->getNameRemaps()[i].second));
    EXPECT_EQ(pairs, c.pairs) << c.text;
  }
}

TEST_F(CAudioParamRegistryTest, InitNeedsItsCollector) {
  CErrorCode err;
  // Init fails with no param-collector attribute, and also when the reference names an object that
  // is not a collector.
  registry("lost", {{"hierarchy", "plugin.modMain"}}, &err);
  EXPECT_NE(messageOf(std::move(err)), "<success>");
  registry("wrong", {{"hierarchy", "plugin.modMain"}, {"param-collector", "^interface-base"}}, &err);
  EXPECT_NE(messageOf(std::move(err)), "<success>");
}

TEST_F(CAudioParamRegistryTest, AcceptsOnlyNamesBelowItsHierarchy) {
  CAudioParamRegistry* reg = registry("io", {{"id", "QNIO"}, {"hierarchy", "plugin.modMain.io-params"},
                                             {"param-collector", "^param-collector"}});
  // Appends one character given by its code, so acceptance is also checked beyond ASCII.
  CString wide("plugin.modMain.io-params.");
  wide += int(0x263A);
  struct Case {
    CString name;
    bool accepted;
  } cases[] = {{"plugin.modMain.io-params", false},  {"plugin.modMain.io-params.", false},
               {"plugin.modMain.IO-params.x", false}, {"plugin.modMain.io-paramsx", false},
               {"plugin.modMain.io-params.x", true},  {wide, true}};
  for (const Case& c : cases) {
    CAudioParam param;
    EXPECT_EQ(reg->addParam(&c.name, &param), c.accepted) << narrow(c.name);
  }
  // The map is processed under its sync. Keys are names with the 25-character prefix
  // "plugin.modMain.io-params." removed, so wide.substr(25) is the expected key.
  CSyncKeeper keeper(reg->getParamMapSync());
  reg->processParamMap();
  std::vector<std::string> keys;
  for (auto it = reg->getParamMap().begin(); it != reg->getParamMap().end(); ++it) keys.push_back(narrow(it.key()));
  EXPECT_EQ(keys, (std::vector<std::string>{"x", narrow(wide.substr(25))}));
}

TEST_F(CAudioParamRegistryTest, BindsTheUndoObjectAndItsNamedParameters) {
  CAudioParamRegistry* reg = registry(
      "io", {{"id", "QNIO"}, {"hierarchy", "plugin.modMain.io-params"}, {"param-collector", "^param-collector"},
             {"param-undo", "^interface-base"}, {"group-names-param", "plugin.modMain.io-params.group-names"}});
  // The undo object and the group-names parameter are found by their references. There is no
  // preset-name parameter, so there is no factory bank and no program.
  EXPECT_EQ(reg->getUndo(), undo);
  EXPECT_EQ(reg->getGroupNamesParam(), collector->findParam("plugin.modMain.io-params.group-names"));
  EXPECT_EQ(reg->getPresetNameParam(), nullptr);
  EXPECT_EQ(reg->getFactoryBank(), nullptr);
  EXPECT_EQ(reg->getProgramCount(), 0);
  CAudioParamRegistry* plain = registry("plain", {{"hierarchy", "x"}, {"param-collector", "^param-collector"},
                                                  {"param-undo", "^param-collector"}});
  // param-undo points to the collector here, which is not an undo object, so getUndo stays null.
  EXPECT_EQ(plain->getUndo(), nullptr);  // not an undo object: no undo
  EXPECT_EQ(collector->getRegistry(reg->getFullName()), reg);
}

TEST_F(CAudioParamRegistryTest, RenamingThePresetNameParameterRenamesTheCurrentProgram) {
  CAudioParamRegistry* reg = master();
  CRegistryUpdates updates(reg);
  int interface = 0;
  // A write to group 0 of the preset-name parameter renames the current program, reported with the
  // registry as sender.
  presetName->setStringElement(0, 0, "Mine", &interface, nullptr, CAudioParamDist());
  EXPECT_EQ(narrow(reg->getCurrentProgramName()), "50d3:Mine");
  EXPECT_EQ(updates.senders, (std::vector<const void*>{reg}));
  presetName->setStringElement(1, 0, "Group", &interface, nullptr, CAudioParamDist());  // group 1: no rename
  EXPECT_EQ(narrow(reg->getCurrentProgramName()), "50d3:Mine");
  updates.senders.clear();
  // setPresetName updates the parameter itself, so only the caller's sender is recorded and no
  // echo from the registry.
  reg->setPresetName(0, "Again", &interface);  // the registry's own write does not come back
  EXPECT_EQ(updates.senders, (std::vector<const void*>{&interface}));
  EXPECT_EQ(textOf(presetName), "Again");
}

TEST_F(CAudioParamRegistryTest, AnEditTouchesTheNameOfARegistryBelowTheMasterUntilItIsReleased) {
  CAudioParam* colourName = define("plugin.modMain.uicolor-params.mode-name",
                                   textInfo("plugin.modMain.uicolor-params.mode-name", {"Gray"}));
  CAudioParam* hue = defineFloat("plugin.modMain.uicolor-params.hue", "0");
  CAudioParamRegistry* colours = registry(
      "param-registry-uicolor", {{"id", "QNUS"}, {"hierarchy", "plugin.modMain.uicolor-params"},
                                 {"preset-name-param", "plugin.modMain.uicolor-params.mode-name"},
                                 {"param-collector", "^param-collector"}, {"is-global-param-storable", "true"}});
  master();
  // Touching a parameter of the colour registry marks its name as "User", while the master keeps
  // its own preset name.
  CAudioParamUndoData record;
  {
    CAudioParamSync sync(hue, nullptr);
    hue->touchPresetName(sync, 0, &record);
  }
  EXPECT_EQ(textOf(colourName), "User");
  EXPECT_EQ(textOf(presetName), "Default");  // the master keeps its own name
  // After release only the master is registered, so the same touch leaves "Gray" alone.
  colours->release();
  EXPECT_EQ(collector->getRegistries().getItemCount(), 1);
  colourName->setStringElement(0, 0, "Gray", nullptr, nullptr, CAudioParamDist());
  {
    CAudioParamSync sync(hue, nullptr);
    hue->touchPresetName(sync, 0, nullptr);
  }
  EXPECT_EQ(textOf(colourName), "Gray");
}

TEST_F(CAudioParamRegistryTest, SeparateIdAndNameSplitsAtTheFirstColonOnly) {
  CString id, name;
  // Only the first colon splits: "QNUS:a:b" gives id "QNUS" and name "a:b". A name without a colon
  // gives an empty id.
  CAudioParamRegistry::separateIdAndName("QNUS:a:b", id, name);
  EXPECT_EQ(narrow(id), "QNUS");
  EXPECT_EQ(narrow(name), "a:b");
  CAudioParamRegistry::separateIdAndName("Default", id, name);
  EXPECT_EQ(narrow(id), "");
  EXPECT_EQ(narrow(name), "Default");
}

TEST_F(CAudioParamRegistryTest, AnEnumeratedRegistryReadsTheFirstBankOfItsList) {
  CAudioPresetBank first, second;
  first.setName("first");
  first.presets.add() = modulePreset("QNEN:one", {{"period", 1}});
  first.presets.add() = modulePreset("QNEN:two", {{"period", 2}});
  second.presets.add() = modulePreset("QNEN:other", {});
  // The list is a little-endian 32-bit bank count followed by each bank. Both a local store name
  // and one starting with '/' read the same item, and only the first bank is taken.
  for (const char* storeName : {"enum-list", "/enum-list"}) {
    CWriteSeqBuffer payload(256);
    ASSERT_FALSE(payload.writeDWord32LE(2));
    ASSERT_FALSE(first.exportData(payload));
    ASSERT_FALSE(second.exportData(payload));
    CByteBuffer bytes;
    ASSERT_FALSE(payload.moveToBuffer(bytes));
    ASSERT_FALSE(store->setData("enum-list", bytes, nullptr, CompressedDataTag::AppDataList));
    CAudioParamRegistry* reg = registry(storeName[0] == '/' ? "global" : "local",
                                        {{"id", "QNEN"}, {"hierarchy", "plugin.modMain.modKadrinModule"},
                                         {"is-enumerated", "true"}, {"store-name", storeName},
                                         {"param-collector", "^param-collector"}});
    ASSERT_NE(reg->getEnumBank(), nullptr) << storeName;
    EXPECT_EQ(narrow(reg->getEnumBank()->getName()), "first");
    EXPECT_EQ(reg->getEnumBank()->getItemCount(), 2);
    EXPECT_TRUE(reg->getIsEnumerated());
  }
  // A list whose count cannot be read fails; a list of no bank gives no bank.
  CByteBuffer cut;
  // Two bytes cannot hold the 4-byte count, so init fails.
  cut.allocinit(2);
  ASSERT_FALSE(store->setData("cut-list", cut, nullptr, CompressedDataTag::AppDataList));
  CErrorCode err;
  registry("cut", {{"hierarchy", "x"}, {"is-enumerated", "true"}, {"store-name", "cut-list"},
                   {"param-collector", "^param-collector"}},
           &err);
  EXPECT_NE(messageOf(std::move(err)), "<success>");
  CByteBuffer none;
  // A count of zero is read without error but leaves no enum bank.
  none.allocinit(4);
  for (int i = 0; i < 4; ++i) none[i] = 0;
  ASSERT_FALSE(store->setData("no-list", none, nullptr, CompressedDataTag::AppDataList));
  CAudioParamRegistry* empty = registry("empty", {{"hierarchy", "x"}, {"is-enumerated", "true"},
                                                  {"store-name", "no-list"}, {"param-collector", "^param-collector"}});
  EXPECT_EQ(empty->getEnumBank(), nullptr);
  // A master is never enumerated.
  CAudioParamRegistry* both = registry("both", {{"hierarchy", "y"}, {"is-master", "true"}, {"is-enumerated", "true"},
                                                {"param-collector", "^param-collector"}});
  EXPECT_FALSE(both->getIsEnumerated());
}

}  // namespace
}  // namespace qen::test
