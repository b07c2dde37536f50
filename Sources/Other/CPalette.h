#pragma once
// A stored set of named drawing colours with a default colour, and named gradients: a gradient
// G of K colours is the run of colours named G|0 .. G|K−1 (palette "plte").
#include <cstdint>

#include "Core/CDataSet.h"
#include "Core/CMap.h"
#include "Core/CString.h"
#include "Other/CColor.h"

namespace qen {

/// Named colours and gradient declarations. Loaded once into a new palette, then only read.
class CPalette : public CDataSet {
 public:
  /// "plte".
  static constexpr std::int32_t Id = makeId("plte");

  /// Default colour at opacity 1.0 without a shade table; no colours, no gradients.
  CPalette() noexcept = default;
  ~CPalette() override = default;
  CPalette(const CPalette&) = delete;
  CPalette& operator=(const CPalette&) = delete;

  std::int32_t getDataSetId() const override { return Id; }
  /// Empties the colours (gradients and default colour stay), then reads version 1 (another
  /// version: stop, success), the colours (a name met twice keeps the later), the default
  /// colour as a copy of "Default", and the gradients. A colour that fails is not kept.
  CErrorCode loadSetFromStream(CInputStream* stream) override;
  /// Writes version 1, the colours and the gradients in ascending name order (the default
  /// colour is derived from "Default" and not written). A colour without table fails.
  CErrorCode storeSetToStream(COutputStream* stream) const override;

  /// The colour of name; for a gradient name the member nearest position (0 the first, 1 the
  /// last); otherwise the default colour, after the log line "Color not found: 'name'".
  const CColor& findColor(const CString& name, double position) const;
  const CColor& getDefaultColor() const noexcept { return defaultColor; }
  /// Sets the named colour to a copy of color.
  void setColor(const CString& name, const CColor& color) { colors[name] = color; }
  /// Declares a gradient of count colours.
  void setGradient(const CString& name, int count) { gradients[name] = count; }
  const CMap<CString, CColor>& getColors() const noexcept { return colors; }
  const CMap<CString, std::int32_t>& getGradients() const noexcept { return gradients; }

 private:
  CColor defaultColor;
  CMap<CString, CColor> colors;
  CMap<CString, std::int32_t> gradients;
};

}  // namespace qen
