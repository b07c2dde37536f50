// The plug-in wrapper's state and preset data with the plug-in's own registries: the host's state
// block saved and loaded, blocks of the wrong tag or another registry refused, the buffer forms,
// and a state cut short or damaged anywhere either refused without a trace or restored exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioParamUndo.h"
#include "Audio/CAudioPreset.h"
#include "Audio/CAudioPresetBank.h"
#include "Core/CMemoryReader.h"
#include "Core/CStructArray.h"
#include "Core/CompressedDataBlock.h"
#include "HostStateTestSupport.h"
#include "PresetTestSupport.h"
#include "WrapperTestSupport.h"

namespace qen::test {
namespace {

/// What a load may change: the live values of everything the master registry stores, the
/// session bank and the undo history.
struct InstanceState {
  Bytes live;
  Bytes bank;
  std::vector<std::string> undoNames;
  int undoPosition = -1;
  bool operator==(const InstanceState& o) const {
    return live == o.live && bank == o.bank && undoNames == o.undoNames && undoPosition == o.undoPosition;
  }
};

class WrapperPresetData : public WrapperFixture {
 protected:
  CTestWrapper* instance() {
    startKadrin();
    CTestWrapper* wrapper = makeWrapper();
    wrapper->postInit();
    return wrapper;
  }
  static void set(CTestWrapper* wrapper, const char* name, double value) {
    wrapper->param((std::string("plugin.modMain.modKadrinModule.") + name).c_str())->setSingleElement(value, nullptr,
                                                                                                         nullptr);
  }
  /// The live values as the registry would store them now.
  static CAudioPreset livePreset(CTestWrapper* wrapper) {
    CAudioParamRegistry* registry = wrapper->getMasterRegistry();
    CAudioPreset preset;
    CAudioParamRegistry::CLock lock(*registry);
    registry->acquirePreset(preset, -1);
    return preset;
  }
  static InstanceState state(CTestWrapper* wrapper) {
    InstanceState s;
    s.live = exported(livePreset(wrapper));
    s.bank = exported(*wrapper->getMasterRegistry()->getSessionBank());
    CStructArray<CString, 32> names;
    wrapper->getMasterRegistry()->getUndo()->getUndoHistory(names, s.undoPosition);
    for (int i = 0; i < names.getItemCount(); ++i) s.undoNames.push_back(narrow(names[i]));
    return s;
  }
  static Bytes saved(CTestWrapper* wrapper) {
    CVectorOutput out;
    CErrorCode err = wrapper->storePresetData(out);
    EXPECT_FALSE(err) << linesOf(std::move(err));
    return out.bytes;
  }
  static std::string load(CTestWrapper* wrapper, const Bytes& block) {
    CMemoryReader reader(block.data(), int(block.size()));
    return messageOf(wrapper->loadPresetData(reader));
  }
  static Bytes savedHostState(CTestWrapper* wrapper) {
    CVectorOutput out;
    CErrorCode err = wrapper->storeHostState(out);
    EXPECT_FALSE(err) << linesOf(std::move(err));
    return out.bytes;
  }
  static std::string loadHostState(CTestWrapper* wrapper, const Bytes& block) {
    CMemoryReader reader(block.data(), int(block.size()));
    return messageOf(wrapper->loadHostState(reader));
  }
  static void setBypass(CTestWrapper* wrapper, double value) {
    wrapper->param(BypassName)->setSingleElement(value, nullptr, nullptr);
  }
  static double bypass(CTestWrapper* wrapper) { return wrapper->value(BypassName); }
  static constexpr const char* BypassName = "plugin.modMain.bypass-enable";
  static Bytes toBytes(const CByteBuffer& buffer) {
    return Bytes(buffer.getData(), buffer.getData() + buffer.getCapacity());
  }
};

TEST_F(WrapperPresetData, SavedStateRestoresEveryStoredParameter) {
  CTestWrapper* wrapper = instance();
  set(wrapper, "period", 12.0);
  set(wrapper, "freq", 1000.0);
  set(wrapper, "gain", 0.125);
  const Bytes block = saved(wrapper);
  ASSERT_GT(block.size(), 12u);
  EXPECT_EQ(std::string(block.begin(), block.begin() + 4), "aprs");
  const InstanceState atSave = state(wrapper);
  // Saving refreshed the current program of the session bank from the live values.
  CAudioParamRegistry* registry = wrapper->getMasterRegistry();
  EXPECT_EQ(exported((*registry->getSessionBank())[registry->getCurrentProgram()]), atSave.live);

  set(wrapper, "period", 5.0);
  set(wrapper, "freq", 200.0);
  set(wrapper, "gain", 0.75);
  ASSERT_NE(state(wrapper).live, atSave.live);
  EXPECT_EQ(load(wrapper, block), "<success>");
  EXPECT_EQ(state(wrapper).live, atSave.live);
  EXPECT_EQ(wrapper->value("plugin.modMain.modKadrinModule.freq"), 1000.0);
  EXPECT_EQ(exported((*registry->getSessionBank())[registry->getCurrentProgram()]), atSave.live);
  // One undo entry for the whole load.
  const InstanceState after = state(wrapper);
  ASSERT_FALSE(after.undoNames.empty());
  EXPECT_EQ(after.undoNames.back(), "Master preset activate");
}

TEST_F(WrapperPresetData, BlocksOfAnotherTagOrRegistryChangeNothing) {
  CTestWrapper* wrapper = instance();
  set(wrapper, "freq", 700.0);
  CAudioPreset preset = livePreset(wrapper);
  set(wrapper, "freq", 300.0);
  const InstanceState before = state(wrapper);

  EXPECT_EQ(load(wrapper, compressed(exported(preset), CompressedDataTag::Bank)),
            "Invalid ID encountered when reading compressed data (expected 1936879713, read 1802396257).");
  EXPECT_TRUE(state(wrapper) == before);

  preset.name = CString("QNXX:Other");
  EXPECT_EQ(load(wrapper, compressed(exported(preset), CompressedDataTag::Preset)), "Incompatible preset.");
  EXPECT_TRUE(state(wrapper) == before);
  EXPECT_EQ(wrapper->value("plugin.modMain.modKadrinModule.freq"), 300.0);
}

TEST_F(WrapperPresetData, BufferFormsCarryHeaderAndTag) {
  CTestWrapper* wrapper = instance();
  const InstanceState before = state(wrapper);
  EXPECT_EQ(messageOf(wrapper->loadPresetData(nullptr, 16, true, true)), "<success>");
  EXPECT_EQ(messageOf(wrapper->loadPresetData("garbage", 7, false, true)), "<success>");
  EXPECT_TRUE(state(wrapper) == before);

  CByteBuffer buffer;
  ASSERT_EQ(messageOf(wrapper->storePresetData(buffer, true, 1)), "<success>");
  const Bytes withHeader = toBytes(buffer);
  ASSERT_GT(withHeader.size(), 20u);
  EXPECT_EQ(Bytes(withHeader.begin(), withHeader.begin() + 16), Bytes(16, 0));
  EXPECT_EQ(std::string(withHeader.begin() + 16, withHeader.begin() + 20), "aprs");

  ASSERT_EQ(messageOf(wrapper->storePresetData(buffer, false, 0)), "<success>");
  const Bytes bank = toBytes(buffer);
  ASSERT_GT(bank.size(), 4u);
  EXPECT_EQ(std::string(bank.begin(), bank.begin() + 4), "abnk");

  // Both load back: the preset behind its header, the bank as the session bank.
  set(wrapper, "freq", 333.0);
  const double saved = 440.0;
  EXPECT_EQ(messageOf(wrapper->loadPresetData(withHeader.data(), int(withHeader.size()), true, true)), "<success>");
  EXPECT_EQ(wrapper->value("plugin.modMain.modKadrinModule.freq"), saved);
  set(wrapper, "freq", 333.0);
  EXPECT_EQ(messageOf(wrapper->loadPresetData(bank.data(), int(bank.size()), false, false)), "<success>");
  EXPECT_EQ(wrapper->value("plugin.modMain.modKadrinModule.freq"), saved);
  // A preset given where a bank is expected fails and changes nothing.
  set(wrapper, "freq", 333.0);
  const InstanceState beforeWrong = state(wrapper);
  EXPECT_NE(messageOf(wrapper->loadPresetData(withHeader.data(), int(withHeader.size()), false, true)), "<success>");
  EXPECT_TRUE(state(wrapper) == beforeWrong);
}

// A session reopened must not play what the user switched off: the host's state block carries
// the bypass switch after its preset block. Presets and banks never carry it, and a state
// written before it was stored (the preset block alone) loads with bypass off.
TEST_F(WrapperPresetData, HostStateCarriesTheBypassThatPresetsAndBanksLeaveOut) {
  CTestWrapper* wrapper = instance();
  set(wrapper, "freq", 1000.0);
  setBypass(wrapper, 1.0);
  const Bytes hostState = savedHostState(wrapper);
  const Bytes olderState = saved(wrapper);
  ASSERT_EQ(hostState.size(), olderState.size() + 12);
  EXPECT_TRUE(std::equal(olderState.begin(), olderState.end(), hostState.begin()));
  EXPECT_EQ(Bytes(hostState.end() - 12, hostState.end()), (Bytes{'h', 'b', 'y', 'p', 1, 0, 0, 0, 1, 0, 0, 0}));
  CByteBuffer preset, bank;
  ASSERT_EQ(messageOf(wrapper->storePresetData(preset, true, 0)), "<success>");
  ASSERT_EQ(messageOf(wrapper->storePresetData(bank, false, 0)), "<success>");

  setBypass(wrapper, 0.0);
  set(wrapper, "freq", 200.0);
  EXPECT_EQ(loadHostState(wrapper, hostState), "<success>");
  EXPECT_EQ(bypass(wrapper), 1.0);
  EXPECT_EQ(wrapper->value("plugin.modMain.modKadrinModule.freq"), 1000.0);

  EXPECT_EQ(loadHostState(wrapper, olderState), "<success>");
  EXPECT_EQ(bypass(wrapper), 0.0);
  EXPECT_EQ(wrapper->value("plugin.modMain.modKadrinModule.freq"), 1000.0);

  for (const double before : {0.0, 1.0}) {
    setBypass(wrapper, before);
    EXPECT_EQ(messageOf(wrapper->loadPresetData(preset.getData(), preset.getCapacity(), true, false)), "<success>");
    EXPECT_EQ(messageOf(wrapper->loadPresetData(bank.getData(), bank.getCapacity(), false, false)), "<success>");
    EXPECT_EQ(bypass(wrapper), before) << "presets and banks leave the bypass as it is";
  }
}

// A record cut short, of another version or value, or any other data after the preset block is
// damage: the state is refused and nothing changes, the bypass included.
TEST_F(WrapperPresetData, HostStateWithUnknownDataAfterItsPresetBlockChangesNothing) {
  CTestWrapper* wrapper = instance();
  set(wrapper, "freq", 1000.0);
  setBypass(wrapper, 1.0);
  const Bytes block = savedHostState(wrapper);
  setBypass(wrapper, 0.0);
  set(wrapper, "freq", 200.0);
  const InstanceState before = state(wrapper);

  std::vector<std::pair<std::string, Bytes>> cases;
  for (std::size_t cut = 1; cut < 12; ++cut) cases.push_back({"cut by " + std::to_string(cut), Bytes(block.begin(), block.end() - long(cut))});
  Bytes longer = block;
  longer.push_back(0);
  cases.push_back({"a byte more", longer});
  Bytes version = block;
  version[block.size() - 8] = 2;
  cases.push_back({"version 2", version});
  Bytes value = block;
  value[block.size() - 4] = 2;
  cases.push_back({"bypass 2", value});
  Bytes tag = block;
  tag[block.size() - 12] = 'H';
  cases.push_back({"another tag", tag});
  for (const auto& [what, bytes] : cases) {
    EXPECT_EQ(loadHostState(wrapper, bytes), "The state holds unknown data after its preset block.") << what;
    EXPECT_TRUE(state(wrapper) == before) << what;
    EXPECT_EQ(bypass(wrapper), 0.0) << what;
  }
}

// A state is outside input: one whose Gain has two elements (hand-made, another plug-in's)
// loads with the one element Gain's definition has room for, its first, and every other value
// as stored; a state saved then holds that one element. A state with fewer elements than that
// loads as it is. A preset takes the same road.
TEST_F(WrapperPresetData, AStateGivesEachParameterTheElementsItsDefinitionHasRoomFor) {
  constexpr const char* GainKey = "modKadrinModule.gain";
  constexpr const char* GainName = "plugin.modMain.modKadrinModule.gain";
  const double first = 0.25, second = 0.0625;
  CTestWrapper* wrapper = instance();
  set(wrapper, "freq", 700.0);
  setBypass(wrapper, 1.0);
  const Bytes base = savedHostState(wrapper);
  struct Case {
    const char* what;
    std::vector<double> stored, loaded;
  } cases[] = {
      {"two elements", {first, second}, {first}},
      {"one element", {second}, {second}},
      {"no element", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes given = withElements(base, GainKey, c.stored);
    ASSERT_EQ(elementsIn(given, GainKey), c.stored);
    set(wrapper, "freq", 200.0);
    set(wrapper, "gain", 0.5);
    setBypass(wrapper, 0.0);
    ASSERT_EQ(loadHostState(wrapper, given), "<success>");
    {
      CAudioParamSync sync(wrapper->param(GainName), nullptr);
      EXPECT_EQ(sync.getStorage().getElementCount(0), int(c.loaded.size()));
    }
    if (!c.loaded.empty()) EXPECT_EQ(wrapper->value(GainName), c.loaded[0]);
    EXPECT_EQ(wrapper->value("plugin.modMain.modKadrinModule.freq"), 700.0);
    EXPECT_EQ(bypass(wrapper), 1.0);
    EXPECT_EQ(elementsIn(savedHostState(wrapper), GainKey), c.loaded);
  }

  // The same preset block given as a preset.
  const Bytes twoElements = withElements(base, GainKey, {first, second});
  const Bytes preset(twoElements.begin(), twoElements.end() - 12);
  set(wrapper, "gain", 0.5);
  ASSERT_EQ(load(wrapper, preset), "<success>");
  EXPECT_EQ(wrapper->value(GainName), first);
  EXPECT_EQ(elementsIn(savedHostState(wrapper), GainKey), (std::vector<double>{first}));
}

TEST_F(WrapperPresetData, CutOrDamagedStateLoadsExactlyOrChangesNothing) {
  CTestWrapper* wrapper = instance();
  set(wrapper, "period", 12.0);
  set(wrapper, "freq", 1000.0);
  const Bytes block = saved(wrapper);
  const Bytes atSave = state(wrapper).live;
  set(wrapper, "period", 5.0);
  set(wrapper, "freq", 200.0);
  InstanceState before = state(wrapper);

  for (std::size_t length = 0; length < block.size(); ++length) {
    const Bytes cut(block.begin(), block.begin() + long(length));
    EXPECT_NE(load(wrapper, cut), "<success>") << "cut at " << length;
    EXPECT_TRUE(state(wrapper) == before) << "cut at " << length;
  }
  std::vector<std::size_t> restored;
  for (std::size_t at = 0; at < block.size(); ++at)
    for (unsigned char mask : {0x01, 0x80, 0xFF}) {
      Bytes damaged = block;
      damaged[at] ^= mask;
      if (load(wrapper, damaged) == "<success>") {
        restored.push_back(at);
        EXPECT_EQ(state(wrapper).live, atSave) << "byte " << at << " mask " << int(mask);
        before = state(wrapper);
      } else {
        EXPECT_TRUE(state(wrapper) == before) << "byte " << at << " mask " << int(mask);
      }
    }
  // Damage to the tag, the size or its checksum never passes; a bit the inflater does not use
  // may, and then changes nothing.
  for (std::size_t at : restored) EXPECT_GE(at, 12u);
}

}  // namespace
}  // namespace qen::test
