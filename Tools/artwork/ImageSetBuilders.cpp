#include "artwork/ImageSetBuilders.h"

#include "Core/CString.h"

namespace qen::artwork {

std::vector<shape::CVertex> scaledVertices(std::initializer_list<shape::CVertex> vertices, double scale) {
  std::vector<shape::CVertex> result;
  for (const shape::CVertex& v : vertices) result.push_back({v.x * scale, v.y * scale});
  return result;
}

CErrorCode buildImageSet(const std::string& name, const CArtworkSources& sources, CImageSet& set) {
  CErrorCode err;
  if (name == "button") {
    err = buildButtonSet(set);
  } else if (name == "buttonab") {
    err = buildButtonAbSet(set);
  } else if (name == "checkbox") {
    err = buildCheckboxSet(set);
  } else if (name == "close") {
    err = buildCloseSet(set);
  } else if (name == "colorpicker") {
    err = buildColorPickerSet(set);
  } else if (name == "csurface") {
    err = buildSurfaceSet(set);
  } else if (name == "editbox" || name == "frame" || name == "groupcaption" || name == "popup" || name == "popup2" ||
             name == "shadow" || name == "shadowhard" || name == "statusbar") {
    err = buildFrameSet(name, set);
  } else if (name == "history") {
    err = buildHistorySet(set);
  } else if (name == "knob") {
    err = buildKnobSet(set);
  } else if (name == "listoutline") {
    err = buildListOutlineSet(set);
  } else if (name == "ruler") {
    err = buildRulerSet(set);
  } else if (name == "screenshots") {
    err = buildScreenshotSet(set);
  } else if (name == "scroller") {
    err = buildScrollerSet(set);
  } else if (name == "shadowknob") {
    err = buildShadowKnobSet(set);
  } else if (name == "texture") {
    err = buildTextureSet(set);
  } else if (name == "quenvar") {
    err = buildLogoSet(sources, set);
  } else {
    return QEN_ERR({}, getFullName(), "@qenstr_buildImageSet_Unknown There is no image set '%1'.", CString(name.c_str()));
  }
  if (err)
    return QEN_ERR(std::move(err), getFullName(), "@qenstr_buildImageSet_Failed The image set '%1' cannot be made.",
                   CString(name.c_str()));
  return {};
}

}  // namespace qen::artwork
