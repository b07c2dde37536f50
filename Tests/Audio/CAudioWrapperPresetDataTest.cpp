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
  /// Starts the test project with storable parameters of every kind of use: the host automates
  /// "auto" at element 0, "third" at element 2, "pair" (two default elements) at element 0 and
  /// "whole" at element 0, which the main process reads whole; "kept" it does not automate.
  void startWithUses() {
    const WrapperAttrs storable{{"is-storable", "true"}};
    std::vector<MarkupNode> params = {
        wrapperParam("host-oversampling-mode", "0", "3", "0"),
        wrapperParam("host-offline", "0", "1", "0"),
        wrapperParam("host-latency-change", "0", "1", "0"),
        wrapperParam("bypass-enable", "0", "1", "0"),
        wrapperParam("auto", "0", "1", "0.5", storable),
        wrapperParam("third", "0", "1", "0.5", storable),
        wrapperParam("pair", "0", "1", "0.5,0.75", storable),
        wrapperParam("whole", "0", "1", "0.5", storable),
        wrapperParam("kept", "0", "1", "0.5", storable),
    };
    MarkupNode audio = object(
        "core:object", "audio", {{"plugin-tag", "plugin"}},
        {object("audio:cvt-real", "real", {{"decimals", "2"}}), wrapperParam("param-enable-viz", "0", "1", "0"),
         object("test:wrapper-main", "modMain", {{"watch-param", "plugin.modMain.whole"}}, std::move(params)),
         object(outputTag, "modOutput")});
    auto automated = [](const std::string& name, const std::string& element) {
      return object("audio:ext-param", name,
                    {{"param-collector", "plugin.param-collector"},
                     {"ext-name", name},
                     {"param-name", "plugin.modMain." + name},
                     {"element-index", element}});
    };
    std::vector<MarkupNode> extParams = {instanceExtParam("Bypass", "plugin.modMain.bypass-enable"),
                                         automated("auto", "0"), automated("third", "2"), automated("pair", "0"),
                                         automated("whole", "0")};
    setSharedData(MarkupWriter().write(
        object("", "", {},
               {object("core:object", "project", defaultProject()), audio, instanceTemplate(std::move(extParams))})));
    startApplication(resources.data());
  }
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
// loads with the one element the instance uses, its first (the host automates it and the test
// signal plays it), and every other value as stored; a state saved then holds that one
// element. A state with fewer elements loads as it is. A preset or a bank the host gives takes
// the same road.
TEST_F(WrapperPresetData, AStateGivesEachParameterTheElementsTheInstanceUses) {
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
    if (!c.loaded.empty()) {
      EXPECT_EQ(wrapper->value(GainName), c.loaded[0]);
    }
    EXPECT_EQ(wrapper->value("plugin.modMain.modKadrinModule.freq"), 700.0);
    EXPECT_EQ(bypass(wrapper), 1.0);
    EXPECT_EQ(elementsIn(savedHostState(wrapper), GainKey), c.loaded);
  }

  // The same preset block given as a preset, and as the current program of a bank.
  const Bytes twoElements = withElements(base, GainKey, {first, second});
  const Bytes preset(twoElements.begin(), twoElements.end() - 12);
  set(wrapper, "gain", 0.5);
  ASSERT_EQ(load(wrapper, preset), "<success>");
  EXPECT_EQ(wrapper->value(GainName), first);
  EXPECT_EQ(elementsIn(savedHostState(wrapper), GainKey), (std::vector<double>{first}));

  set(wrapper, "gain", 0.5);
  CAudioParamRegistry* registry = wrapper->getMasterRegistry();
  CAudioPresetBank bank;
  bank = *registry->getSessionBank();
  bank[registry->getCurrentProgram()] = partsOf(twoElements).preset;
  const Bytes bankBlock = compressed(exported(bank), CompressedDataTag::Bank);
  ASSERT_EQ(messageOf(wrapper->loadPresetData(bankBlock.data(), int(bankBlock.size()), false, false)), "<success>");
  EXPECT_EQ(wrapper->value(GainName), first);
  EXPECT_EQ(elementsIn(savedHostState(wrapper), GainKey), (std::vector<double>{first}));
}

// What the instance uses of a parameter the host automates: the elements its host parameters
// expose, its default elements, and every element when a process reads all of them. A state's
// elements beyond those go; a parameter the host does not automate keeps every element.
TEST_F(WrapperPresetData, AStateKeepsTheElementsTheHostTheProcessesAndTheDefaultsUse) {
  startWithUses();
  CTestWrapper* wrapper = makeWrapper();
  wrapper->postInit();
  const std::vector<double> four = {0.125, 0.25, 0.375, 0.5};
  struct Case {
    const char* key;
    int loaded;
  } cases[] = {
      {"auto", 1},   // the host automates element 0
      {"third", 3},  // the host automates element 2
      {"pair", 2},   // two default elements, the host automates element 0
      {"whole", 4},  // the host automates element 0, the main process reads all
      {"kept", 4},   // the host automates nothing
  };
  Bytes state = savedHostState(wrapper);
  for (const Case& c : cases) state = withElements(state, c.key, four);
  ASSERT_EQ(loadHostState(wrapper, state), "<success>");
  const Bytes saved = savedHostState(wrapper);
  for (const Case& c : cases) {
    const std::vector<double> loaded(four.begin(), four.begin() + c.loaded);
    {
      CAudioParamSync sync(wrapper->param((std::string("plugin.modMain.") + c.key).c_str()), nullptr);
      EXPECT_EQ(sync.getStorage().getElementCount(0), c.loaded) << c.key;
    }
    EXPECT_EQ(elementsIn(saved, c.key), loaded) << c.key;
  }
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
