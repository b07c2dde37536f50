/*
 * Checks how the master parameter registry handles its programs. Switching programs keeps each
 * program's unsaved edits and undo history, renames touch the session bank, and a master reset
 * applies the default preset. An A/B exchange swaps the current state with a shadow copy.
 * Registries that are not the master ignore program operations. Threads check that a rename made
 * while the registry lock is held is applied once the lock is free, that the audio side only ever
 * sees whole operations, and that concurrent renames, replays and switches finish.
 * CRegistryUpdates collects the sender passed with each update the registry reports, and the tests
 * compare those senders.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Audio/CAudioParamRegistry.h"
#include "RegistryTestSupport.h"

namespace qen::test {
namespace {

using CAudioParamRegistryProgramsTest = RegistryFixture;

TEST_F(CAudioParamRegistryProgramsTest, SwitchingAwayAndBackRestoresUnsavedEditsAndHistories) {
  CAudioParamRegistry* reg = master();
  CRegistryUpdates updates(reg);
  int host = 0;
  // Program 0 is already current, and -1 and 7 lie outside the seven programs 0..6, so none of
  // these three calls may report an update.
  reg->setCurrentProgram(0, &host);
  reg->setCurrentProgram(-1, &host);
  reg->setCurrentProgram(7, &host);
  EXPECT_TRUE(updates.senders.empty());
  undoableEdit("period", 77, "First edit");

  // Switching loads program 2's factory values and name and starts a fresh undo history for it,
  // reported once with the caller as sender.
  reg->setCurrentProgram(2, &host);
  EXPECT_EQ(reg->getCurrentProgram(), 2);
  EXPECT_EQ(moduleValues(), factoryValues(2));
  EXPECT_EQ(textOf(presetName), "Beep - 0.5 s 1 kHz @ 25 s");
  EXPECT_EQ(updates.senders, (std::vector<const void*>{&host}));
  EXPECT_EQ(history(), (History{{"Undo history start"}, 0}));
  undoableEdit("freq", 999, "Second edit");

  // Coming back restores program 0's unsaved period of 77 and its own history, with the position
  // on "First edit".
  reg->setCurrentProgram(0, &host);
  EXPECT_EQ(value("period"), 77);
  EXPECT_EQ(textOf(presetName), "Default");
  EXPECT_EQ(history(), (History{{"Undo history start", "First edit"}, 1}));
  reg->setCurrentProgram(2, &host);
  EXPECT_EQ(value("freq"), 999);
  EXPECT_EQ(history(), (History{{"Undo history start", "Second edit"}, 1}));
  // The switches to 2, 0 and 2 each report exactly one update.
  EXPECT_EQ(updates.senders.size(), 3u);
}

TEST_F(CAudioParamRegistryProgramsTest, RenamingTheCurrentProgramIsOneUndoEntryAndOneUpdate) {
  CAudioParamRegistry* reg = master();
  CRegistryUpdates updates(reg);
  int ui = 0;
  reg->setPresetName(0, "Mine", &ui);
  EXPECT_EQ(narrow(reg->getCurrentProgramName()), "50d3:Mine");
  EXPECT_EQ(textOf(presetName), "Mine");
  EXPECT_EQ(history(), (History{{"Undo history start", "Program name change"}, 1}));
  EXPECT_EQ(updates.senders, (std::vector<const void*>{&ui}));

  updates.senders.clear();
  // Renaming a program that is not current changes only the bank entry: the parameter text and the
  // undo history stay as they were, but an update is still sent.
  reg->setPresetName(3, "Other", &ui);
  EXPECT_EQ(narrow(reg->getProgramName(3)), "50d3:Other");
  EXPECT_EQ(textOf(presetName), "Mine");
  EXPECT_EQ(history().first.size(), 2u);
  EXPECT_EQ(updates.senders, (std::vector<const void*>{&ui}));
  // Index 7 is out of range, so no update is added to the one already recorded.
  reg->setPresetName(7, "Nothing", &ui);
  EXPECT_EQ(updates.senders.size(), 1u);

  // Undoing the rename names the program again through the preset-name parameter.
  undo->setUndoHistoryPos(0, true);
  EXPECT_EQ(textOf(presetName), "Default");
  EXPECT_EQ(narrow(reg->getCurrentProgramName()), "50d3:Default");
}

TEST_F(CAudioParamRegistryProgramsTest, MasterResetAppliesTheDefaultPreset) {
  CAudioParamRegistry* reg = master();
  // The instance name is not storable, so the master reset below must leave "Studio" in place.
  instanceName->setStringElement(0, 0, "Studio", nullptr, nullptr, CAudioParamDist());
  reg->activateFactoryPreset(5);
  reg->setPresetName(0, "Before", nullptr);
  // Setting the default preset only replaces the group defaults; the values from factory program 5
  // stay current.
  setDefault(reg, modulePreset("50d3:Defaults", {{"period", 11}, {"freq", 1100}}));
  EXPECT_EQ(moduleValues(), factoryValues(5));  // current values stay
  EXPECT_EQ(valuesOf(moduleParam("period")->getGroupDefaults(), 0), (Values{11}));
  const size_t entries = history().first.size();

  reg->activateDefaultPreset();
  ModuleValues expected = factoryValues(0);  // enabling made program 0 the defaults
  expected["period"] = 11;
  expected["freq"] = 1100;
  EXPECT_EQ(moduleValues(), expected);
  EXPECT_EQ(textOf(presetName), "Default");
  EXPECT_EQ(narrow(reg->getCurrentProgramName()), "50d3:Default");
  EXPECT_EQ(textOf(instanceName), "Studio");  // not storable
  EXPECT_EQ(history().first.back(), "Master reset");
  EXPECT_EQ(history().first.size(), entries + 1);
  // Before the reset the history had entries positions 0..entries-1, and the reset added one at
  // position entries; going to entries-1 undoes only the reset.
  undo->setUndoHistoryPos(int(entries) - 1, true);
  EXPECT_EQ(moduleValues(), factoryValues(5));
  EXPECT_EQ(textOf(presetName), "Before");

  // A stream that holds no preset changes no default.
  const Bytes junk = {1, 2};
  // Two bytes hold no preset, so setDefaultPreset must keep the period default of 11.
  CMemoryReader reader = readerOf(junk);
  reg->setDefaultPreset(reader);
  EXPECT_EQ(valuesOf(moduleParam("period")->getGroupDefaults(), 0), (Values{11}));
}

TEST_F(CAudioParamRegistryProgramsTest, TwoExchangesRestoreValuesNameAndHistory) {
  CAudioParamRegistry* reg = master();
  reg->exchangeShadowPreset();  // A and B are equal at first
  EXPECT_EQ(moduleValues(), factoryValues(0));
  EXPECT_EQ(narrow(reg->getCurrentProgramName()), "50d3:Default");

  undoableEdit("period", 40, "A edit");
  // Saves state A, with period 40 and its history, as the shadow. activate returns an error code,
  // false on success, and loads B over the current state.
  reg->updateShadowPreset();
  const History historyA = history();
  const ModuleValues valuesA = moduleValues();
  ASSERT_FALSE(activate(reg, exported(modulePreset("50d3:B", {{"freq", 1500}}))));
  undoableEdit("duration", 3, "B edit");
  const History historyB = history();
  const ModuleValues valuesB = moduleValues();
  ASSERT_NE(valuesA, valuesB);

  // The first exchange brings back A's values, program name and history; the second brings back B.
  reg->exchangeShadowPreset();
  EXPECT_EQ(moduleValues(), valuesA);
  EXPECT_EQ(narrow(reg->getCurrentProgramName()), "50d3:Default");
  EXPECT_EQ(textOf(presetName), "Default");
  EXPECT_EQ(history(), historyA);
  reg->exchangeShadowPreset();
  EXPECT_EQ(moduleValues(), valuesB);
  EXPECT_EQ(narrow(reg->getCurrentProgramName()), "50d3:B");
  EXPECT_EQ(history(), historyB);
  // Program switches leave the shadow alone.
  reg->setCurrentProgram(1, nullptr);
  reg->exchangeShadowPreset();
  EXPECT_EQ(moduleValues(), valuesA);
  EXPECT_EQ(reg->getCurrentProgram(), 1);
}

TEST_F(CAudioParamRegistryProgramsTest, ProgramOperationsOfTheMasterDoNothingElsewhere) {
  CAudioParam* pairs = defineFloat("plugin.modMain.io-params.ms-pairs", "0");
  // This registry has no preset-name parameter and is not a master, so it has no programs and
  // reports no names, with index -1 for no current entry.
  CAudioParamRegistry* io = registry("param-registry-io", {{"id", "QNIO"}, {"hierarchy", "plugin.modMain.io-params"},
                                                           {"param-undo", "^interface-base"},
                                                           {"param-collector", "^param-collector"}});
  collector->enableRegistries();
  CRegistryUpdates updates(io);
  EXPECT_EQ(io->getProgramCount(), 0);
  EXPECT_EQ(io->getCurrentProgram(), 0);
  EXPECT_EQ(narrow(io->getCurrentProgramName()), "");
  EXPECT_EQ(narrow(io->getProgramName(0)), "");
  EXPECT_EQ(presetNames(io, false), (History{{}, -1}));
  EXPECT_EQ(presetNames(io, true), (History{{}, -1}));
  // Every program operation must be a no-op: no update is reported and the history keeps only its
  // start entry.
  io->setCurrentProgram(1, nullptr);
  io->setPresetName(0, "X", nullptr);
  setDefault(io, modulePreset("QNIO:D", {}));
  io->activateDefaultPreset();
  io->activateFactoryPreset(0);
  EXPECT_TRUE(updates.senders.empty());
  EXPECT_EQ(history().first.size(), 1u);
  // The shadow preset works on every registry.
  apply(pairs, Change(0, 0, {1}, true));
  io->updateShadowPreset();
  apply(pairs, Change(0, 0, {2}, true));
  io->exchangeShadowPreset();
  EXPECT_EQ(current(pairs, 0), (Values{1}));
  io->exchangeShadowPreset();
  EXPECT_EQ(current(pairs, 0), (Values{2}));
}

TEST_F(CAudioParamRegistryProgramsTest, ARenameWhileTheRegistryIsBusyIsMadeWhenItIsFree) {
  CAudioParamRegistry* reg = master();
  CRegistryUpdates updates(reg);
  int interface = 0;
  {
    // While this scope holds the registry lock, the parameter changes at once but the session bank
    // keeps the old name and no update goes out.
    CAudioParamRegistry::CLock busy(*reg);
    // The renaming thread does not wait for the registry lock held here.
    std::thread renamer([&] { presetName->setStringElement(0, 0, "Later", &interface, nullptr, CAudioParamDist()); });
    renamer.join();
    EXPECT_EQ(textOf(presetName), "Later");
    EXPECT_EQ(narrow((*reg->getSessionBank())[0].name), "50d3:Default");
    EXPECT_TRUE(updates.senders.empty());
  }
  // Once the lock is released the deferred rename reaches the bank, reported with the registry
  // itself as sender.
  EXPECT_EQ(narrow(reg->getCurrentProgramName()), "50d3:Later");
  EXPECT_EQ(updates.senders, (std::vector<const void*>{reg}));
}

// The latest value of group 0, element 0 the audio side of param knows: its last event of the
// current cycle, else its committed audio-side value. Audio thread only.
double audioSideValue(CAudioParam* param) {
  // -1.0 is returned when neither committed values nor a matching event exist.
  double latest = -1.0;
  const Values committed = valuesOf(param->getAudioValues(), 0);
  if (!committed.empty()) latest = committed[0];
  for (CAudioEvent* event : eventsOf(param->getEvents())) {
    const CAudioParamChangeData& change = event->change;
    // Later events overwrite earlier ones, so the last change to element 0 of group 0 in this
    // cycle wins.
    if (change.group == 0 && change.first == 0 && change.count > 0 && change.values) latest = change.values[0];
  }
  return latest;
}

TEST_F(CAudioParamRegistryProgramsTest, EachOperationReachesTheAudioSideAsOneBatch) {
  CAudioParamRegistry* reg = master();
  // Every legal state is either the streamed preset or one of the seven factory programs. The
  // reset yields program 0's values because no default was set. Any other mix means the audio side
  // saw part of an operation.
  const ModuleValues streamed = {{"period", 1}, {"duration", 2}, {"freq", 3}, {"gain", 4}, {"variation", 5}, {"signal", 2}};
  const Bytes payload = exported(modulePreset("50d3:Streamed", streamed));
  std::set<ModuleValues> states = {streamed};
  for (int k = 0; k < 7; ++k) states.insert(factoryValues(k));
  std::vector<CAudioParam*> params;
  for (const auto& [key, value] : Defaults) params.push_back(moduleParam(key));

  std::atomic<bool> done{false};
  std::atomic<int> distributions{0}, inconsistent{0};
  std::thread audio([&] {
    while (!done.load()) {
      cycle();
      ModuleValues seen;
      int i = 0;
      // params was filled by walking Defaults in the same order, so index i matches key.
      for (const auto& [key, value] : Defaults) seen[key] = audioSideValue(params[std::size_t(i++)]);
      if (!states.count(seen)) ++inconsistent;
      ++distributions;
    }
  });
  for (int round = 0; round < 150; ++round) {
    reg->setCurrentProgram(round % 7, nullptr);
    EXPECT_FALSE(activate(reg, payload));
    reg->activateDefaultPreset();
    reg->activateFactoryPreset((round + 3) % 7);
    // Now and then the audio thread processes, and changes are no longer merged.
    CSyncKeeperSpin keeper(&env->lock);
    env->isProcessing = round % 2 == 1;
  }
  // On a loaded machine the audio thread may not have been scheduled yet: let it see the result.
  while (distributions.load() == 0) std::this_thread::yield();
  done.store(true);
  audio.join();
  EXPECT_EQ(inconsistent.load(), 0);
  EXPECT_GT(distributions.load(), 0);
}

TEST_F(CAudioParamRegistryProgramsTest, RenamingThroughTheParameterWhileProgramsSwitchNeverDeadlocks) {
  CAudioParamRegistry* reg = master();
  int interface = 0;
  std::thread renamer([&] {
    for (int i = 0; i < 400; ++i) {
      // The undo record travels with the distribution and is then added to the undo object, the
      // same path an interface rename takes.
      CAudioParamUndoData* record = new CAudioParamUndoData;
      record->name = "Rename";
      presetName->setStringElement(0, 0, CString::itos(i, 0, 10), &interface, nullptr,
                                   CAudioParamDist(record, nullptr, false));
      undo->addUndoData(record, nullptr);
    }
  });
  std::thread replayer([&] {
    // Positions 0..2 cycle; those that do not exist yet in the history must not block the other
    // threads.
    for (int i = 0; i < 200; ++i) undo->setUndoHistoryPos(i % 3, true);
  });
  for (int i = 0; i < 200; ++i) {
    reg->setCurrentProgram(i % 7, nullptr);
    reg->activateDefaultPreset();
    reg->exchangeShadowPreset();
  }
  renamer.join();
  replayer.join();
  // Once everything settled, the current program carries the name the parameter shows.
  CAudioParamRegistry::CLock lock(*reg);
  EXPECT_EQ(narrow(reg->getCurrentProgramName()), "50d3:" + textOf(presetName));
}

}  // namespace
}  // namespace qen::test
