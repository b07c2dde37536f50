// Parameter slots of the signal modules: which group and element a module reads, the defaults
// and fall-backs, and a NaN that a stored preset or host state carried past clamping.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "Audio/Processes/CModKadrinModule.h"
#include "Audio/Processes/CModuleParamSlot.h"
#include "ParamRuntimeTestSupport.h"

namespace qen::test {
namespace {

// Used both as a stored group value and as a default to check that neither reaches the module.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

/// A storage of the layout holding the groups (group g gets groups[g]) and the default
/// elements.
void fill(CAudioParamStorageP& storage, const CAudioParamStorageInfo& layout, const std::vector<Values>& groups,
          const Values& defaults) {
  // Layout first, then the defaults, then one whole-group change from element 0 for each group; a
  // group listed with no values still gets its change.
  storage.setInfo(layout);
  storage.setDefElements(defaults.data(), int(defaults.size()), nullptr);
  for (std::size_t g = 0; g < groups.size(); ++g) {
    Change change(int(g), 0, groups[g], true, layout);
    storage.setElements(change);
  }
}

// Each row reads with fallback -9; an element beyond the defaults falls to the first default, e.g.
// element 5 against defaults {7, 8} gives 7.
TEST(CModuleParamSlot, ReadsTheModulesGroupAndElementWithDefaultsAndFallbacks) {
  const struct {
    const char* what;
    bool singleGroup, singleElement;
    std::vector<Values> groups;
    Values defaults;
    int group, element;
    double expected;
  } rows[] = {
      {"the module's group and element", false, false, {{1, 2}, {}, {3, 4}}, {7, 8}, 2, 1, 4},
      {"a group without values: the element's default", false, false, {{1, 2}}, {7, 8}, 1, 1, 8},
      {"an element beyond the defaults: the first default", false, false, {{1, 2}}, {7, 8}, 1, 5, 7},
      {"single group: group 0", true, false, {{1, 2}, {5, 6}}, {7}, 1, 1, 2},
      {"single element: element 0", false, true, {{1}, {5}}, {7}, 1, 3, 5},
      {"no values and no defaults: the fallback", false, false, {}, {}, 0, 0, -9},
      {"a NaN: the fallback", false, false, {{NaN}}, {7}, 0, 0, -9},
      {"a NaN default: the fallback", false, false, {}, {NaN}, 0, 0, -9},
  };
  for (const auto& row : rows) {
    CAudioParamStorageP storage;
    // Float layout with one element per group; the row's flags choose whether the module's group
    // or element index is ignored.
    fill(storage, layoutOf(1, CAudioParamStorageInfo::Float, row.singleGroup, row.singleElement), row.groups,
         row.defaults);
    CModKadrinModule module;
    module.groupIndex = row.group;
    module.elementIndex = row.element;
    CModuleParamSlot slot;
    slot.storage = &storage;
    // Single group: group 1 is asked but group 0, element 1, gives 2; single element: element 3 is
    // asked but element 0 of group 1 gives 5.
    EXPECT_EQ(slot.read(module, -9), row.expected) << row.what;
  }
  CModKadrinModule module;
  CModuleParamSlot empty;
  // A slot with no storage returns the fallback without touching the module.
  EXPECT_EQ(empty.read(module, -9), -9) << "no storage";
  CAudioParamStorageP undefined;
  empty.storage = &undefined;
  // A storage that was never given a layout also yields the fallback.
  EXPECT_EQ(empty.read(module, -9), -9) << "an undefined storage";
}

TEST(CModuleParamSlot, ANaNReadInUpdateCountsAsMissing) {
  CAudioParamStorageP storages[CModKadrinModule::ParamCount];
  CModKadrinModule module;
  for (int i = 0; i < CModKadrinModule::ParamCount; ++i) {
    // Every slot holds a single NaN with no defaults, so update has to use its own fall-back for
    // each field.
    fill(storages[i], layoutOf(), {{NaN}}, {});
    module.params[i].storage = &storages[i];
    // Marked changed so update reads every slot instead of keeping the module's current values.
    module.params[i].changed = true;
  }
  module.update();
  EXPECT_EQ(module.signalType, 0);
  // These fall-backs are the module's own and differ from the defaults that the test-signal
  // definitions declare.
  EXPECT_EQ(module.period, 20.0);
  EXPECT_EQ(module.duration, 0.5);
  EXPECT_EQ(module.frequency, 440.0);
  EXPECT_EQ(module.gain, 0.5);
  EXPECT_EQ(module.variation, 0.05);
}

}  // namespace
}  // namespace qen::test
