#pragma once
// The brushes of several line widths with which thick anti-aliased lines are drawn (brush set
// "brsh").
#include <cstdint>

#include "Core/CDataSet.h"
#include "Core/CInitArray.h"
#include "Core/CPtrKeeper.h"
#include "Other/CBrush.h"

namespace qen {

/// Brushes in stored order. Loaded once, each brush at the interface scale, then only read,
/// by several threads at once.
class CBrushSet : public CDataSet {
 public:
  /// "brsh".
  static constexpr std::int32_t Id = makeId("brsh");

  CBrushSet() noexcept = default;
  /// Frees every brush.
  ~CBrushSet() override = default;
  CBrushSet(const CBrushSet&) = delete;
  CBrushSet& operator=(const CBrushSet&) = delete;

  std::int32_t getDataSetId() const override { return Id; }
  /// Clears, then reads version 1 (another version: empty set, success), the count and the
  /// brushes. A brush that fails is freed; those before it stay.
  CErrorCode loadSetFromStream(CInputStream* stream) override;
  /// Writes version 1, the count and every brush.
  CErrorCode storeSetToStream(COutputStream* stream) const override;

  /// Frees every brush.
  void clear() noexcept { brushes.clear(); }
  /// The brush whose nominal width is nearest width (the first of equals); null for an empty set.
  const CBrush* findBrush(double width) const noexcept;
  /// Appends a brush and takes ownership of it.
  void addBrush(CBrush* brush) { brushes.add() = brush; }

  int getBrushCount() const noexcept { return brushes.getItemCount(); }
  const CBrush* getBrush(int index) const noexcept { return brushes[index].get(); }

 private:
  CInitArray<CPtrKeeper<CBrush*>, 32> brushes;
};

}  // namespace qen
