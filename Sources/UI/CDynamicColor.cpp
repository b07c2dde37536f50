/*
 * Ties a mark-up colour to its palette. init finds the palette and either gets the colour's data
 * record from it and registers itself, or, as an alias, registers its parent colour under its own
 * names. Later changes to the six settings reach attrColorParamChange, which recomputes the record
 * only once the colour is ready and the init stage is 4, and tells the palette when something
 * changed. Lookups walk up the aliases to the first real colour and read its record.
 */
#include "UI/CDynamicColor.h"

#include "Other/CColor.h"
#include "UI/CDynamicColorData.h"
#include "UI/CDynamicPalette.h"

namespace qen {

CObject* CDynamicColor::create() { return new CDynamicColor; }

void CDynamicColor::registerHandlers(CObjectHandlers& handlers) {
  CObject::registerHandlers(handlers);
  for (const char* name : {"brightness", "contrast", "opacity", "tone", "tone2", "tone3"})
    handlers.regAttr(name, &CDynamicColor::_attrColorParamChange);
}

CErrorCode CDynamicColor::_attrColorParamChange(CObject* object, CAttribute& attribute) {
  if (auto err = static_cast<CDynamicColor*>(object)->attrColorParamChange(attribute))
    return QEN_ERR(std::move(err), CString(), "");
  return {};
}

CString CDynamicColor::makeHoverName(const CString& name) {
  // Counts runs of non-underscore characters: "_Panel_" has 1 run and gets "_Hover", "A__B" has 2
  // and gets "Hover", and an empty name has 0 and gets "Hover".
  int parts = 0;
  bool inPart = false;
  for (int i = 0; i < name.getLength(); ++i) {
    const bool separator = name[i] == '_';
    if (!separator && !inPart) ++parts;
    inPart = !separator;
  }
  CString hover(name);
  hover.append(CString(parts == 1 ? "_Hover" : "Hover"));
  return hover;
}

CErrorCode CDynamicColor::init() {
  if (auto err = CObject::init()) return QEN_ERR(std::move(err), getFullName(), "");
  cptr<CDynamicPalette*> found;
  if (auto err = findObjectByAttr(found, "palette", true)) return QEN_ERR(std::move(err), getFullName(), "");
  palette = found;
  isCopyParentColor = getBoolAttribute("is-copy-parent-color");
  CDynamicColor* parentColor = nullptr;
  if (isCopyParentColor) {
    // An alias needs a dynamic colour as its direct parent; any other parent ends init with an
    // error.
    parentColor = dynamic_cast<CDynamicColor*>(getParent());
    if (!parentColor)
      return QEN_ERR({}, getFullName(), "@qenstr_CDynamicColor_init_NoParentColor Parent dynamic color not found.");
  }
  colorName = getName();
  hoverColorName = makeHoverName(colorName);
  isColorReady = true;
  if (!isCopyParentColor) {
    const int gradientSize = getIntAttribute("gradient-size");
    // At least one gradient step is required before the palette is asked for the record.
    if (gradientSize < 1)
      return QEN_ERR({}, getFullName(), "@qenstr_CDynamicColor_init_BadGradientSize Gradient size not defined.");
    colorData = palette->getColorData(colorName, gradientSize, getBoolAttribute("is-hoverable"));
    palette->registerColor(this, colorName, hoverColorName);
  } else {
    // The palette then hands out the parent colour under this alias's name and hover name.
    palette->registerColor(parentColor, colorName, hoverColorName);
  }
  return {};
}

void CDynamicColor::performRelease() {
  // palette is still null when init failed before finding it.
  if (palette) palette->unregisterColor(this);
  CObject::performRelease();
}

CErrorCode CDynamicColor::attrColorParamChange(CAttribute&) {
  // Changes made while the object is still being built are ignored, because init itself computes
  // nothing.
  if (!isColorReady || getInitStage() != 4) return {};
  if (auto err = updateColorData()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CDynamicColor::updateColorData() {
  // Aliases have no record of their own, and a colour whose init stopped before taking one has
  // none either.
  if (isCopyParentColor || !colorData) return {};
  const bool changed = colorData->update(
      getDoubleAttribute("brightness"), getDoubleAttribute("contrast"), getDoubleAttribute("opacity"),
      CColor::convertHexToColor(getStringAttribute("tone")), CColor::convertHexToColor(getStringAttribute("tone2")),
      CColor::convertHexToColor(getStringAttribute("tone3")));
  // The palette is told only when update reports a change, so unchanged settings cost no palette
  // update.
  if (changed && palette)
    if (auto err = palette->updateColorData()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

const CDynamicColor* CDynamicColor::resolveAlias() const {
  const CDynamicColor* color = this;
  while (color && color->isCopyParentColor) color = dynamic_cast<const CDynamicColor*>(color->getParent());
  return color;
}

CColor* CDynamicColor::getColor(double position) const {
  const CDynamicColor* color = resolveAlias();
  return color && color->colorData ? color->colorData->getColor(position) : nullptr;
}

CColor* CDynamicColor::getColorHover(double position) const {
  const CDynamicColor* color = resolveAlias();
  if (!color || !color->colorData) return nullptr;
  // The hover colour wins over the gradient step when the record has one.
  if (CColor* hover = color->colorData->getHoverColor()) return hover;
  return color->colorData->getColor(position);
}

}  // namespace qen
