#pragma once
// What the artwork tool makes: the interface scales every set is stored for, the six fonts with
// their faces and metrics, the code points every font holds, the widths of the brush set, the
// image sets and the product titles of the screenshots. The tests of the embedded sets read
// these lists from here.
#include <iterator>
#include <vector>

namespace qen::artwork {

/// The interface scales each layer is stored for, in this order: the user's three and the
/// doubled one of a screen at 200 %.
inline constexpr double VariantScales[] = {0.8, 1.0, 1.25, 2.0};
/// The interface scales each brush is stored for; lines drawn at other scales take the
/// nearest.
inline constexpr double BrushVariantScales[] = {0.8, 1.0, 1.25};

/// One embedded font: its file name (without ".fnt"), the DejaVu face it is drawn from and its
/// metrics in pixels at scale 1.0.
struct CFontRecipe {
  const char* name;
  const char* face;
  int ascent;
  int descent;
  /// What the ascent exceeds the capitals' height by.
  int capHeightOffset;
};

/// The six fonts, in the order the tool writes them.
inline constexpr CFontRecipe EmbeddedFonts[] = {
    {"base", "DejaVuSans.ttf", 14, 3, 3},  {"base_b", "DejaVuSans-Bold.ttf", 14, 3, 3},
    {"small", "DejaVuSans.ttf", 10, 3, 3}, {"micro", "DejaVuSans.ttf", 14, 3, 2},
    {"micro-sm", "DejaVuSans.ttf", 11, 3, 2}, {"title", "DejaVuSans.ttf", 16, 5, 4},
};

/// The characters beyond printable ASCII that every font holds, ascending: Latin-1 signs and
/// letters, then typographic signs. Every non-ASCII character of our mark-up and read-outs is
/// one of these.
inline constexpr int ExtraCodePoints[] = {
    160, 161, 162, 163, 165, 167, 169, 171, 174, 176, 177, 178, 179, 181, 182, 183, 185, 187, 188, 189, 190,
    191, 192, 193, 194, 195, 196, 197, 198, 199, 200, 201, 202, 203, 204, 205, 206, 207, 209, 210, 211, 212,
    213, 214, 215, 216, 217, 218, 219, 220, 221, 223, 224, 225, 226, 227, 228, 229, 230, 231, 232, 233, 234,
    235, 236, 237, 238, 239, 241, 242, 243, 244, 245, 246, 247, 248, 249, 250, 251, 252, 253, 255,
    0x2013,  // en dash
    0x2014,  // em dash
    0x2018, 0x2019, 0x201C, 0x201D,  // quotation marks
    0x2022,  // bullet
    0x2026,  // ellipsis
    0x2030,  // per mille
    0x20AC,  // euro
    0x2122,  // trade mark
    0x2206,  // increment (delta)
};

/// Every code point of a font, ascending: printable ASCII from the space (32 … 126), then the extras.
inline std::vector<int> glyphCodePoints() {
  std::vector<int> codePoints;
  for (int c = 32; c <= 126; ++c) codePoints.push_back(c);
  codePoints.insert(codePoints.end(), std::begin(ExtraCodePoints), std::end(ExtraCodePoints));
  return codePoints;
}

/// Nominal line widths of the brushes, in stored order, and their sub-pixel precision.
inline constexpr double BrushWidths[] = {0.0, 1.5, 2.0, 2.25, 2.5, 3.5};
inline constexpr int BrushPrecision = 4;

/// The image sets, in the order of the module's resource table; each is written as
/// "Imagesets/<name>.is" (cmake/KadrinResources.cmake names the same 23).
inline constexpr const char* ImageSetNames[] = {
    "button",      "buttonab", "checkbox", "close",  "colorpicker", "csurface",   "editbox",    "frame",
    "groupcaption", "history", "knob",     "listoutline", "popup2",  "popup",       "ruler",      "screenshots",
    "scroller",    "shadow",   "shadowhard", "shadowknob", "statusbar", "texture",  "quenvar",
};

/// The knob view the knob images are drawn for, at scale 1.0, as the mark-up's knob nodes set it
/// up: its size, its centre as fractions of the width and height, its inner and outer radii as
/// fractions of the width, and its value arc, which runs clockwise from zoneStart to zoneEnd
/// (fractions of a turn counted clockwise from the left of the centre) over the steps + 1
/// images of the value range.
struct CKnobView {
  double width, height, centerX, centerY, innerRadius, outerRadius, zoneStart, zoneEnd;
  int steps;
};
inline constexpr CKnobView KnobView{70, 74, 0.5, 0.45, 0.27, 0.44, 0.89, 0.60, 84};

/// The products of the maker's product list, in list order: image i + 1 of the screenshots set
/// is the picture of product i, in the single-image range named by its title. The product-list
/// mark-up uses these titles.
inline constexpr const char* ScreenshotTitles[] = {
    "Harbor Tape Delay",      "Lantern Spectrum View",  "Meadow Stereo Widener", "Quarry Transient Shaper",
    "Willow Chorus Ensemble", "Granite Bus Compressor", "Orchard Tone Balancer", "Beacon Loudness Meter",
    "Ember Tube Saturator",   "Cascade Filter Bank",
};

}  // namespace qen::artwork
