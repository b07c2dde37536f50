#pragma once
// One named colour of the run-time colour scheme ("ui:dynamic-color"), living below its
// palette: it turns its settings (tones, brightness, contrast, opacity, gradient steps, hover
// variant) into the palette's record of its name, or stands as an alias of its parent colour.
#include "Core/CObject.h"

namespace qen {

class CColor;
class CDynamicColorData;
class CDynamicPalette;

/// See the file comment. Interface thread only. The record belongs to the palette.
class CDynamicColor : public CObject {
 public:
  /// Creator of "ui:dynamic-color".
  static CObject* create();
  /// CObject's handlers, then "brightness", "contrast", "opacity", "tone", "tone2" and
  /// "tone3", all running attrColorParamChange.
  static void registerHandlers(CObjectHandlers& handlers);
  static CErrorCode _attrColorParamChange(CObject* object, CAttribute& attribute);

  CDynamicColor() = default;
  ~CDynamicColor() override = default;

  /// Finds the palette, checks an alias's parent colour, sets the names, takes the record of a
  /// colour that is no alias (its "gradient-size" must be at least 1) and registers with the
  /// palette. Computes nothing.
  CErrorCode init() override;
  /// Takes its names off the palette, which then no longer hands the colour out.
  void performRelease() override;

  /// A setting changed: recomputes (updateColorData) once the colour is ready and built.
  virtual CErrorCode attrColorParamChange(CAttribute& attribute);

  /// Passes the six settings to the record and tells the palette when that changed them.
  CErrorCode updateColorData();
  /// The gradient step at position of the first colour up the parents that is no alias; null
  /// when there is none or its record has no steps.
  CColor* getColor(double position) const;
  /// The same colour's hover colour when it has one, else getColor(position).
  CColor* getColorHover(double position) const;

  /// "Panel" gives "Panel_Hover" (one part between underscores), "Button_Active" gives
  /// "Button_ActiveHover".
  static CString makeHoverName(const CString& name);

  const CString& getColorName() const noexcept { return colorName; }
  const CString& getHoverColorName() const noexcept { return hoverColorName; }
  CDynamicColorData* getColorData() const noexcept { return colorData; }
  bool getIsCopyParentColor() const noexcept { return isCopyParentColor; }
  bool getIsColorReady() const noexcept { return isColorReady; }
  void setIsColorReady(bool ready) noexcept { isColorReady = ready; }

 private:
  // The first colour from this one up the parents that is no alias; null when a parent is no
  // dynamic colour.
  const CDynamicColor* resolveAlias() const;

  CDynamicColorData* colorData = nullptr;
  CString colorName;
  CString hoverColorName;
  CDynamicPalette* palette = nullptr;
  bool isColorReady = false;
  bool isCopyParentColor = false;
};

}  // namespace qen
