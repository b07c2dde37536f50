#pragma once
// A bitmap font: an image set whose image index is the glyph's Unicode code point, and three
// metrics (font "font").
#include <cstdint>

#include "Other/CImageSet.h"

namespace qen {

/// Glyphs as images by code point, and the metrics in pixels at scale 1.0 (users scale them by
/// the interface scale and round). Loaded once, then only read.
class CFont : public CImageSet {
 public:
  /// "font".
  static constexpr std::int32_t Id = makeId("font");

  CFont() noexcept = default;
  ~CFont() override = default;

  std::int32_t getDataSetId() const override { return Id; }
  /// Reads version 1 (another version: the font stays unchanged, success), a whole image set
  /// and the three metrics.
  CErrorCode loadSetFromStream(CInputStream* stream) override;
  /// Writes version 1, the image set and the metrics.
  CErrorCode storeSetToStream(COutputStream* stream) const override;
  /// Glyphs keep the variant read: redrawn they would blur, and their advances are whole pixels
  /// of that variant.
  bool isKeepingStoredScale() const noexcept override { return true; }

  /// Height above the baseline.
  std::int32_t ascent = 0;
  /// Depth below the baseline.
  std::int32_t descent = 0;
  /// What the ascent exceeds the cap height by: superscripts and inline images are centred
  /// on ascent minus this.
  std::int32_t capHeightOffset = 0;
};

}  // namespace qen
