#pragma once
// The computed drawing colours of one named colour of the run-time colour scheme: its gradient
// steps and its optional hover colour, with the six settings they were last computed from.
// The dynamic palette owns one record per colour name and keeps it in its cache.
#include "Core/CErrorCode.h"
#include "Core/CInitArray.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"
#include "Core/CPtrKeeper.h"
#include "Other/CColor.h"

namespace qen {

/// See the file comment. Built and read on the interface thread; drawing threads read the
/// colours' shade tables between two updates.
class CDynamicColorData : public CCheckedObject {
 public:
  /// Bytes of the fixed part of the stored record: three doubles and four 32-bit integers.
  static constexpr int FixedBytes = 3 * 8 + 4 * 4;

  /// gradientSize new colours (opacity 1.0, no shade table), a hover colour when hoverable;
  /// settings -1 so that the first update computes.
  CDynamicColorData(int gradientSize, bool isHoverable);
  CDynamicColorData(const CDynamicColorData&) = delete;
  CDynamicColorData& operator=(const CDynamicColorData&) = delete;

  /// Recomputes every step and the hover colour from the settings; false (nothing touched)
  /// when the doubles are within 2^-52 of the stored ones and the tones are equal.
  bool update(double brightness, double contrast, double opacity, int tone, int tone2, int tone3);
  /// The step at position 0..1 (index round(position × (n − 1)), outside the steps step 0);
  /// null for a record without steps.
  CColor* getColor(double position) const;
  /// The hover colour; null for a record without one.
  CColor* getHoverColor() const noexcept { return hoverColor.get(); }
  int getStepCount() const noexcept { return colors.getItemCount(); }
  bool getIsHoverable() const noexcept { return hoverColor.get() != nullptr; }

  /// Reads the stored record. A negative step count, or more steps than the stream's remaining
  /// bytes can hold, fails; the record changes only once the whole record was read.
  CErrorCode readFromStream(CInputStream& stream);
  /// Writes the stored record; fails for a step or hover colour without shade table.
  CErrorCode writeToStream(COutputStream& stream) const;

  double getBrightness() const noexcept { return brightness; }
  double getContrast() const noexcept { return contrast; }
  double getOpacity() const noexcept { return opacity; }
  int getTone() const noexcept { return tone; }
  int getTone2() const noexcept { return tone2; }
  int getTone3() const noexcept { return tone3; }

 private:
  void storeSettings(double newBrightness, double newContrast, double newOpacity, int newTone, int newTone2,
                     int newTone3) noexcept;

  double brightness = -1.0;
  double contrast = -1.0;
  double opacity = -1.0;
  int tone = -1;
  int tone2 = -1;
  int tone3 = -1;
  CInitArray<CPtrKeeper<CColor*>, 32> colors;
  CPtrKeeper<CColor*> hoverColor;
};

}  // namespace qen
