#pragma once
// The filter that switches a module off while any channel group is soloed.
#include "Audio/CAudioParamFilter.h"

namespace qen {

/// One source, a parameter with one element per channel group whose first value is that
/// group's solo switch (0.5 or more is on), and one destination, a single switch: 1 while no
/// group is soloed, 0 while any is. The destination always ends with exactly that one element
/// in group 0.
class CAudioParamFilterBypassGroupSolo : public CAudioParamFilter {
 public:
  CAudioParamFilterBypassGroupSolo() noexcept = default;
  ~CAudioParamFilterBypassGroupSolo() override = default;

  /// One source.
  int getReqSrcParamCount() const override { return 1; }
  /// One destination.
  int getReqDstParamCount() const override { return 1; }
  /// A solo value of this or more solos its group.
  static constexpr double SoloOn = 0.5;
  /// True when group g of solo has an element and its first value is SoloOn or more.
  static bool isGroupSoloed(const CAudioParamStorage& solo, int g) noexcept;
  /// True when some group of solo is soloed.
  static bool isAnyGroupSoloed(const CAudioParamStorage& solo) noexcept;

  /// Writes the switch for the source's current groups, whatever the change was.
  void onChange(CAudioParamAcquirer* sources, CAudioParamAcquirer* destinations, const CAudioParamChangeData& change,
                const CAudioParamDist& dist) override;
};

}  // namespace qen
