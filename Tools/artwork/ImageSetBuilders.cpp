/*
 * Finds the builder of a set by its name in a fixed table and runs it, and scales vertex lists.
 * Adapter templates give builders that take only the set, or that share the frame builder by name,
 * the one signature the table needs. A builder's failure comes back wrapped in an error that names
 * the set, and a name not in the table gets its own error.
 */
#include "artwork/ImageSetBuilders.h"

#include "Core/CString.h"

namespace qen::artwork {

std::vector<shape::CVertex> scaledVertices(const std::vector<shape::CVertex>& vertices, double scale) {
  std::vector<shape::CVertex> result;
  // Both coordinates are multiplied, so (2, 3) at scale 1.5 becomes (3, 4.5).
  for (const shape::CVertex& v : vertices) result.push_back({v.x * scale, v.y * scale});
  return result;
}

namespace {

/// The builder of each set, by name.
struct CBuilderRow {
  const char* name;
  CErrorCode (*build)(const CArtworkSources& sources, CImageSet& set);
};

// Drops the sources so that builders needing only the set fit a row.
template <CErrorCode (*Build)(CImageSet&)>
CErrorCode plain(const CArtworkSources&, CImageSet& set) {
  return Build(set);
}

/// A set of one frame look, built by the builder the frame sets share.
template <const char* Name>
CErrorCode frame(const CArtworkSources&, CImageSet& set) {
  return buildFrameSet(Name, set);
}

// A template argument cannot be a string literal, so each frame name is an array with static
// storage.
constexpr char Editbox[] = "editbox", Frame[] = "frame", GroupCaption[] = "groupcaption", Popup[] = "popup",
               Popup2[] = "popup2", Shadow[] = "shadow", ShadowHard[] = "shadowhard", StatusBar[] = "statusbar";

// The logo's row takes the builder directly, as only it reads the face folder.
constexpr CBuilderRow Builders[] = {
    {"button", plain<buildButtonSet>},       {"buttonab", plain<buildButtonAbSet>},
    {"checkbox", plain<buildCheckboxSet>},   {"close", plain<buildCloseSet>},
    {"colorpicker", plain<buildColorPickerSet>}, {"csurface", plain<buildSurfaceSet>},
    {"editbox", frame<Editbox>},             {"frame", frame<Frame>},
    {"groupcaption", frame<GroupCaption>},   {"history", plain<buildHistorySet>},
    {"knob", plain<buildKnobSet>},           {"listoutline", plain<buildListOutlineSet>},
    {"popup2", frame<Popup2>},               {"popup", frame<Popup>},
    {"ruler", plain<buildRulerSet>},         {"screenshots", plain<buildScreenshotSet>},
    {"scroller", plain<buildScrollerSet>},   {"shadow", frame<Shadow>},
    {"shadowhard", frame<ShadowHard>},       {"shadowknob", plain<buildShadowKnobSet>},
    {"statusbar", frame<StatusBar>},         {"texture", plain<buildTextureSet>},
    {"quenvar", buildLogoSet},
};

}  // namespace

CErrorCode buildImageSet(const std::string& name, const CArtworkSources& sources, CImageSet& set) {
  for (const CBuilderRow& row : Builders) {
    if (name != row.name) continue;
    // A builder's error is kept as the cause of the one returned here.
    if (auto err = row.build(sources, set))
      return QEN_ERR(std::move(err), getFullName(), "@qenstr_buildImageSet_Failed The image set '%1' cannot be made.",
                     CString(name.c_str()));
    return {};
  }
  // Reached only when no row's name matches.
  return QEN_ERR({}, getFullName(), "@qenstr_buildImageSet_Unknown There is no image set '%1'.", CString(name.c_str()));
}

}  // namespace qen::artwork
