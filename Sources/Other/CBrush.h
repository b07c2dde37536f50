#pragma once
// One brush of a brush set: pre-computed coverage stamps of a thick anti-aliased line of one
// nominal width, one square stamp per sub-pixel offset of the line's centre.
#include <cstdint>

#include "Core/CBuffer.h"
#include "Core/CErrorCode.h"
#include "Core/CInputStream.h"
#include "Core/CMap.h"
#include "Core/CMemoryBlockPoolAllocator.h"
#include "Core/COutputStream.h"

namespace qen {

/// A brush: 2^p × 2^p stamps of s × s coverage bytes (0 none, 255 full); the stamp of the
/// sub-pixel offset (fx, fy) starts at byte (fy · 2^p + fx) · s · s. Read from a stream it keeps
/// the stored variant nearest the interface scale (LocalSettings); its stamps have then been
/// checked to be exactly s · s · 4^p bytes, so the line drawer may trust them, and a nominal
/// width above 0 but below 1/16 of a pixel is refused as damaged.
class CBrush : public CCheckedObject {
 public:
  /// The stamps of one interface scale, as stored.
  struct CScaledData {
    std::int32_t stampSize = 0;
    double scaledWidth = 0.0;
    CByteBuffer stamps;
  };

  /// The largest sub-pixel precision: the line drawer works with 22 − p bits of position.
  static constexpr int MaxPrecision = 22;

  CBrush() noexcept = default;
  CBrush(const CBrush&) = delete;
  CBrush& operator=(const CBrush&) = delete;

  /// Reads the brush and keeps the variant nearest the interface scale (the first of equals).
  /// No variant gives a brush without stamps (stamp size 0). Checked: 0 ≤ p ≤ 22, and for the
  /// chosen variant s ≥ 1, a finite scaled width and exactly s · s · 4^p stamp bytes. A failed
  /// read or check leaves the brush holding no stamps.
  CErrorCode readFromStream(CInputStream& stream);
  /// Writes the nominal width, the precision and the variants in ascending scale (a brush read
  /// from a stream writes none).
  CErrorCode writeToStream(COutputStream& stream) const;
  /// Frees the owned stamps and zeroes stamp size, scaled width, nominal width and precision.
  void reset() noexcept;

  /// Sets the line width the brush stands for (at scale 1.0) and its sub-pixel precision.
  void setNominal(double width, int precision) noexcept;
  /// Adds (or replaces) the variant of scale with a copy of count stamp bytes.
  void setVariant(double scale, int stampSize, double scaledWidth, const unsigned char* stamps, int count);

  /// The stamps in use (the referenced ones when present, else the owned ones); null when none.
  const unsigned char* getStamps() const noexcept {
    return referencedStamps ? referencedStamps : ownedStamps.getData();
  }
  /// True when the stamps in use lie in an embedded resource.
  bool isStampDataReferenced() const noexcept { return referencedStamps != nullptr; }
  std::int32_t getStampSize() const noexcept { return stampSize; }
  double getScaledWidth() const noexcept { return scaledWidth; }
  double getNominalWidth() const noexcept { return nominalWidth; }
  std::int32_t getPrecision() const noexcept { return precision; }
  const CMap<double, CScaledData>& getVariants() const noexcept { return variants; }

 private:
  /// Reads the chosen variant's stamps after its size and width were checked.
  CErrorCode readChosenVariant(CInputStream& stream);
  /// Forgets every stamp block and the stamp size.
  void dropStamps() noexcept;

  CByteBuffer ownedStamps;
  const unsigned char* referencedStamps = nullptr;
  std::int32_t stampSize = 0;
  double scaledWidth = 0.0;
  double nominalWidth = 0.0;
  std::int32_t precision = 0;
  CMap<double, CScaledData> variants;
};

}  // namespace qen
