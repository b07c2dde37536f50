// The 23 image sets the build makes and embeds: their images, ranges, layers and variants as
// the views that draw them expect, frame looks whose fill joins their corners and edges, the
// colour picker's gradients and markers, the knob's indicator at every value step and a
// texture that repeats without a seam.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "EmbeddedArtworkSupport.h"
#include "Other/CColor.h"
#include "Other/CImageSet.h"
#include "artwork/ArtworkTables.h"
#include "artwork/LayerPixels.h"

namespace qen::test {
namespace {

// Used to turn the knob's turn fractions into radians and the two-degree tolerance into a cosine
// bound.
constexpr double Pi = 3.14159265358979323846;

// The same string goes both to embedded(), for the raw bytes parsed here, and to
// CImageSet::loadSet, so each set is read both ways under one name.
std::string setResource(const std::string& name) { return "../../../Gfx/Imagesets/" + name + ".is"; }

// --- The stored form, read field by field -------------------------------------------------

struct CStoredRecord {
  // One variant of a layer as stored: its pixel size, the offset of its drawing point, its box, a
  // representative value and its advance.
  int width, height, x, y, boxWidth, boxHeight, representative;
  double advance;
  // A negative texture reference decides that a byte count and that many bytes follow the record;
  // otherwise four bytes follow.
  int bytesPerPixel, textureReference;
};
struct CStoredLayer {
  // Stored per layer; the knob's layers use 0, 1 and 2, and every other layer checked here uses 0.
  int colorNumber;
  // Read in full before any record, so it has one entry per record of the layer.
  std::vector<double> scales;
  std::vector<CStoredRecord> records;
};
struct CStoredImage {
  int index;
  std::vector<CStoredLayer> layers;
};
struct CStoredSet {
  int version = 0;
  // Keyed by range name; if a name appears twice in the stream, the pair read last is kept.
  std::map<std::string, std::pair<int, int>> ranges;
  std::vector<CStoredImage> images;
  /// Every byte was read and nothing was missing.
  bool whole = false;
};

// Reads the stream strictly in order: version, then range count and each range (length-prefixed
// name, first, last), then image count and, per image, its index, layer count and, per layer,
// colour number, variant count, that many scales and that many records. It never throws: a bad
// name length returns what was read so far, and the reader's failed flag ends the loops.
CStoredSet parseSet(const Bytes& bytes) {
  CStoredSet set;
  CReader in{bytes};
  set.version = in.i32();
  const int rangeCount = in.i32();
  for (int i = 0; i < rangeCount && !in.failed; ++i) {
    const int length = in.i32();
    // A negative length or one running past the end stops parsing here; whole stays false because
    // it is set only at the end.
    if (length < 0 || in.at + std::size_t(length) > bytes.size()) return set;
    const std::string name(bytes.begin() + std::ptrdiff_t(in.at), bytes.begin() + std::ptrdiff_t(in.at + length));
    in.skip(std::size_t(length));
    // Separate declarators are initialised in order, so first is read from the stream before last.
    const int first = in.i32(), last = in.i32();
    set.ranges[name] = {first, last};
  }
  const int imageCount = in.i32();
  for (int i = 0; i < imageCount && !in.failed; ++i) {
    // Braced initialisers are evaluated left to right, so the index is read before anything else
    // of the image.
    CStoredImage image{in.i32(), {}};
    const int layerCount = in.i16();
    for (int l = 0; l < layerCount && !in.failed; ++l) {
      CStoredLayer layer{in.i16(), {}, {}};
      const int variants = in.i16();
      // The scales loop does not test failed; a short stream still leaves whole false through the
      // check at the end.
      for (int v = 0; v < variants; ++v) layer.scales.push_back(in.f64());
      for (int v = 0; v < variants && !in.failed; ++v) {
        CStoredRecord r{};
        // The comma operator sequences the reads, so the fields are taken in stream order: width,
        // height, x, y, then box and representative.
        r.width = in.i16(), r.height = in.i16(), r.x = in.i16(), r.y = in.i16();
        r.boxWidth = in.i16(), r.boxHeight = in.i16(), r.representative = in.i16();
        r.advance = in.f64();
        r.bytesPerPixel = in.i16();
        r.textureReference = in.i16();
        // A negative count is treated as zero, so nothing is skipped for it.
        if (r.textureReference < 0)
          in.skip(std::size_t(std::max(0, in.i32())));
        else
          in.skip(4);
        layer.records.push_back(r);
      }
      image.layers.push_back(layer);
    }
    set.images.push_back(image);
  }
  // Requires both that no read failed and that the reader stopped exactly at the end, so trailing
  // bytes also count as a broken set.
  set.whole = !in.failed && in.at == bytes.size();
  return set;
}

// --- What each set must hold ---------------------------------------------------------------

using Ranges = std::map<std::string, std::pair<int, int>>;

/// The indices first … last, appended to list.
std::vector<int> span(std::vector<int> list, int first, int last) {
  // Inclusive at both ends: span({}, 1, 3) appends 1, 2, 3; first above last appends nothing.
  for (int i = first; i <= last; ++i) list.push_back(i);
  return list;
}

// What one set must hold: indices in exactly the stored order, the exact map of named ranges, the
// bytes per pixel of every record and an upper bound on each image's layers.
struct CExpectedSet {
  const char* name;
  std::vector<int> indices;
  Ranges ranges;
  int bytesPerPixel;
  int maxLayers;
};

std::vector<CExpectedSet> expectedSets() {
  // Eight relative images 1 … 8 under the unnamed range, shared by every frame-like set.
  const Ranges frameRange{{"", {1, 8}}};
  Ranges screenshots;
  // Title i names the single image i + 1: title 0 maps to {1, 1}, title 9 to {10, 10}.
  for (int i = 0; i < 10; ++i) screenshots[artwork::ScreenshotTitles[i]] = {i + 1, i + 1};
  // Runs of 8, 8, 8, 8 and 5 give 37 indices; the six appended after them make 43, and this order
  // must match the stream's order.
  std::vector<int> button = span(span(span(span(span({}, 1, 8), 11, 18), 21, 28), 30, 37), 40, 44);
  button.insert(button.end(), {50, 51, 60, 70, 71, 80});
  // 22 sets; together with the surface set, checked on its own, they make the 23 entries of the
  // name table.
  return {
      {"button",
       button,
       {{"", {1, 8}},           {"Active", {21, 28}},   {"Pushed", {11, 18}},     {"Arrow", {32, 32}},
        {"ArrowLeft", {37, 37}}, {"ArrowRight", {36, 36}}, {"ArrowSm", {33, 33}},   {"ArrowUp", {34, 34}},
        {"ArrowUpDn", {35, 35}}, {"Color", {80, 80}},      {"DynListArrow", {70, 70}}, {"DynListCircle", {71, 71}},
        {"HR", {60, 60}},        {"IconCMD", {51, 51}},    {"IconCTRL", {50, 50}},   {"IconLMB", {40, 40}},
        {"IconLMBD", {41, 41}},  {"IconRMB", {42, 42}},    {"IconRMBD", {43, 43}},   {"IconWheel", {44, 44}},
        {"Lamp", {30, 30}},      {"LampOff", {31, 31}}},
       2,
       2},
      {"buttonab", span({}, 1, 3), {{"", {1, 1}}, {"B", {2, 2}}, {"Active", {3, 3}}, {"Pushed", {3, 3}}}, 2, 2},
      {"checkbox", span({}, 1, 3), {{"", {1, 1}}, {"Active", {1, 1}}, {"Tick", {2, 2}}, {"Pushed", {3, 3}}}, 2, 2},
      {"close", span({}, 1, 2), {{"", {1, 1}}, {"Pushed", {2, 2}}}, 2, 2},
      {"colorpicker",
       span({}, 1, 5),
       {{"GradWhite", {1, 1}}, {"GradBlack", {2, 2}}, {"Spectrum", {3, 3}}, {"SpectrumSelector", {4, 4}},
        {"GradSelector", {5, 5}}},
       4,
       1},
      {"editbox", span({}, 1, 8), frameRange, 2, 2},
      {"frame", span({}, 1, 8), frameRange, 2, 2},
      {"groupcaption", {4, 7, 8}, {{"", {1, 8}}, {"Pushed", {1, 8}}}, 2, 2},
      {"history", span({}, 1, 6), {{"", {1, 3}}, {"Active", {4, 6}}, {"Pushed", {4, 6}}}, 2, 2},
      {"knob", span(span({}, 0, 84), 100, 100), {{"", {0, 84}}, {"LabelBG", {100, 100}}}, 2, 3},
      {"listoutline", {10}, {{"Arrow", {10, 10}}}, 2, 2},
      {"popup2", span({}, 1, 8), frameRange, 2, 2},
      {"popup", span({}, 1, 8), frameRange, 2, 2},
      {"ruler", span({}, 0, 23), {{"", {0, 23}}}, 2, 2},
      {"screenshots", span({}, 1, 10), screenshots, 4, 1},
      {"scroller",
       span({}, 0, 21),
       {{"VBase", {0, 0}},
        {"VBar", {1, 5}},
        {"VButtonNext", {6, 6}},
        {"VButtonPrev", {7, 7}},
        {"VButtonNextPushed", {8, 8}},
        {"VButtonPrevPushed", {9, 9}},
        {"HBase", {10, 10}},
        {"HBar", {11, 15}},
        {"HButtonNext", {16, 16}},
        {"HButtonPrev", {17, 17}},
        {"HButtonNextPushed", {18, 18}},
        {"HButtonPrevPushed", {19, 19}},
        {"Pan", {20, 20}},
        {"PanPushed", {21, 21}}},
       2,
       2},
      {"shadow", span({}, 1, 8), frameRange, 2, 2},
      {"shadowhard", span({}, 1, 8), frameRange, 2, 2},
      {"shadowknob", {1}, {{"", {1, 1}}}, 2, 2},
      {"statusbar", span({}, 1, 8), frameRange, 2, 2},
      {"texture", {0}, {}, 2, 2},
      {"quenvar", {0, 1}, {{"", {0, 0}}, {"Small", {1, 1}}}, 4, 1},
  };
}

/// The control surface's images: 44 in 0 … 205, among them those its drawing names.
std::vector<int> namedSurfaceImages() {
  std::vector<int> named;
  // Four variants each of the looks at 0, 10, 20, 30, 40 and 70, 24 indices; with 50, 60 and the
  // two runs of six below, the list holds 38 of the 44 images.
  for (int first : {0, 10, 20, 30, 40, 70}) named = span(named, first, first + 3);
  named.insert(named.end(), {50, 60});
  return span(span(named, 100, 105), 200, 205);
}

/// Where the drawing point of a control-surface image lies: every image is centred on it
/// (the plain size of a point look; the wider and taller variants keep the plain offset),
/// except that the tracks start at it along their axis and the selection edges have their
/// corner there.
std::pair<int, int> surfaceOffset(int index, int width, int height) {
  // These two have their corner at the drawing point, so their offset is zero.
  if (index == 50 || index == 60) return {0, 0};
  // Bit 0 of index % 10 means one pixel wider and bit 1 one pixel taller; subtracting them
  // recovers the plain odd size. For index 13 at 8 × 8: variant 3 gives -(8 − 1 − 1) / 2 = −3 on
  // both axes, the same offset as a plain 7 × 7 image.
  if (index < 100 && index != 51 && index != 61) {
    const int variant = index % 10;
    return {-(width - (variant & 1) - 1) / 2, -(height - (variant >> 1) - 1) / 2};
  }
  // 103 is centred across x and starts at the point along y; 203 is the reverse.
  if (index == 103) return {-(width - 1) / 2, 0};
  if (index == 203) return {0, -(height - 1) / 2};
  // Every other image is centred on its own size: width 9 gives −4.
  return {-(width - 1) / 2, -(height - 1) / 2};
}

class EmbeddedImageSets : public CEmbeddedArtworkTest {
 protected:
  /// The set of a resource, loaded at the interface scale in force.
  static void loadSet(const std::string& name, CImageSet& set) {
    // A non-zero error code fails the test and reports the set's name together with the error's
    // text.
    CErrorCode err = set.loadSet(CString(setResource(name).c_str()));
    ASSERT_FALSE(err) << name << ": " << lines(err);
  }
};

TEST_F(EmbeddedImageSets, TheNamesMatchTheSharedTreeAndTheTable) {
  const std::vector<CExpectedSet> expected = expectedSets();
  // The name table holds one entry more than the expected list, for the surface set.
  ASSERT_EQ(std::size(artwork::ImageSetNames), expected.size() + 1);  // and csurface
  std::vector<std::string> names(std::begin(artwork::ImageSetNames), std::end(artwork::ImageSetNames));
  // Each expected name must occur exactly once, so both a missing name and a duplicate fail.
  for (const CExpectedSet& set : expected) EXPECT_EQ(std::count(names.begin(), names.end(), set.name), 1) << set.name;
  EXPECT_EQ(std::count(names.begin(), names.end(), "csurface"), 1);
  // Every screenshot title must be 15 to 23 characters long.
  for (const char* title : artwork::ScreenshotTitles) {
    EXPECT_GE(std::string(title).size(), 15u) << title;
    EXPECT_LE(std::string(title).size(), 23u) << title;
  }
}

TEST_F(EmbeddedImageSets, EverySetHoldsItsImagesRangesAndLayers) {
  for (const CExpectedSet& expected : expectedSets()) {
    SCOPED_TRACE(expected.name);
    // Parses the raw bytes without CImageSet, so the stored layout itself is what gets checked.
    const CStoredSet set = parseSet(embedded(setResource(expected.name)));
    ASSERT_TRUE(set.whole);
    EXPECT_EQ(set.version, 1);
    EXPECT_EQ(set.ranges, expected.ranges);
    std::vector<int> indices;
    for (const CStoredImage& image : set.images) indices.push_back(image.index);
    EXPECT_EQ(indices, expected.indices);
    // Screenshots are stored only at scale 1.0; every other set holds one variant per entry of
    // VariantScales, in that order.
    const bool screenshots = std::string(expected.name) == "screenshots";
    const std::vector<double> scales = screenshots ? std::vector<double>{1.0}
                                                   : std::vector<double>(std::begin(artwork::VariantScales),
                                                                         std::end(artwork::VariantScales));
    for (const CStoredImage& image : set.images) {
      ASSERT_GE(image.layers.size(), 1u) << image.index;
      EXPECT_LE(int(image.layers.size()), expected.maxLayers) << image.index;
      for (const CStoredLayer& layer : image.layers) {
        EXPECT_EQ(layer.scales, scales) << image.index;
        // The knob's layer colours are checked in their own test.
        if (std::string(expected.name) != "knob") {
          EXPECT_EQ(layer.colorNumber, 0) << image.index;
        }
        for (const CStoredRecord& r : layer.records) {
          EXPECT_EQ(r.bytesPerPixel, expected.bytesPerPixel) << image.index;
          // −1 means each record is followed by its own byte count, with no texture reference.
          EXPECT_EQ(r.textureReference, -1) << image.index;
          EXPECT_EQ(r.x, 0) << image.index;
          EXPECT_EQ(r.y, 0) << image.index;
          // The box equals the picture and there is no offset or advance, so views draw these
          // images from their top-left corner.
          EXPECT_EQ(r.boxWidth, r.width) << image.index;
          EXPECT_EQ(r.boxHeight, r.height) << image.index;
          EXPECT_EQ(r.advance, 0.0) << image.index;
          EXPECT_GT(r.width * r.height, 0) << image.index;
        }
      }
    }
  }
}

// The surface set has no named ranges; its drawing points are checked against surfaceOffset
// instead.
TEST_F(EmbeddedImageSets, SurfaceImagesAreCentredOnTheirPoints) {
  const CStoredSet set = parseSet(embedded(setResource("csurface")));
  ASSERT_TRUE(set.whole);
  EXPECT_TRUE(set.ranges.empty());
  ASSERT_EQ(set.images.size(), 44u);
  std::vector<int> indices;
  for (const CStoredImage& image : set.images) {
    indices.push_back(image.index);
    EXPECT_GE(image.index, 0);
    EXPECT_LE(image.index, 205);
    ASSERT_EQ(image.layers.size(), 1u) << image.index;
    const CStoredLayer& layer = image.layers[0];
    EXPECT_EQ(layer.colorNumber, 0) << image.index;
    EXPECT_EQ(layer.scales, std::vector<double>(std::begin(artwork::VariantScales), std::end(artwork::VariantScales)));
    for (const CStoredRecord& r : layer.records) {
      EXPECT_EQ(r.bytesPerPixel, 2) << image.index;
      // Checked for every stored variant, so the offset rule holds at each scale.
      EXPECT_EQ(std::make_pair(r.x, r.y), surfaceOffset(image.index, r.width, r.height)) << image.index;
      EXPECT_EQ(r.boxWidth, r.width) << image.index;
      EXPECT_EQ(r.boxHeight, r.height) << image.index;
    }
  }
  // Each index the drawing names must be present exactly once.
  for (int named : namedSurfaceImages())
    EXPECT_EQ(std::count(indices.begin(), indices.end(), named), 1) << named;
  // The variants of a point look: one pixel wider, taller, both; the plain size is odd.
  for (std::size_t v = 0; v < 3; ++v)
    for (int first : {0, 10, 20, 30, 40, 70, 80}) {
      // Looks an image up by index and returns its variant v; an absent index yields a zeroed
      // record, so the size checks fail for it.
      auto record = [&](int index) {
        for (const CStoredImage& image : set.images)
          if (image.index == index) return image.layers[0].records[v];
        return CStoredRecord{};
      };
      const CStoredRecord plain = record(first);
      // For example, a plain 7 × 7 look needs 8 × 7 at +1, 7 × 8 at +2 and 8 × 8 at +3.
      EXPECT_EQ(plain.width % 2, 1) << first;
      EXPECT_EQ(plain.height % 2, 1) << first;
      EXPECT_EQ(record(first + 1).width, plain.width + 1) << first;
      EXPECT_EQ(record(first + 1).height, plain.height) << first;
      EXPECT_EQ(record(first + 2).width, plain.width) << first;
      EXPECT_EQ(record(first + 2).height, plain.height + 1) << first;
      EXPECT_EQ(record(first + 3).width, plain.width + 1) << first;
      EXPECT_EQ(record(first + 3).height, plain.height + 1) << first;
    }
}

TEST_F(EmbeddedImageSets, KnobLayersCarryTheirViewColours) {
  const CStoredSet set = parseSet(embedded(setResource("knob")));
  ASSERT_TRUE(set.whole);
  for (const CStoredImage& image : set.images) {
    std::vector<int> colours;
    for (const CStoredLayer& layer : image.layers) colours.push_back(layer.colorNumber);
    // Image 0 carries three layers, LabelBG one, and each of the steps 1 … 84 two.
    if (image.index == 0) {
      EXPECT_EQ(colours, (std::vector<int>{0, 1, 2}));
    } else if (image.index == 100) {
      EXPECT_EQ(colours, (std::vector<int>{0}));
    } else {
      EXPECT_EQ(colours, (std::vector<int>{0, 1})) << image.index;
    }
  }
}

TEST_F(EmbeddedImageSets, PicturesShownInTextHaveOneLayer) {
  CImageSet set;
  loadSet("button", set);
  // These button images must load with a single layer each.
  for (int index : {36, 37, 51, 60, 70, 71, 80}) {
    ASSERT_TRUE(set.getImage(index)) << index;
    EXPECT_EQ(set.getImage(index)->getLayerCount(), 1) << index;
  }
}

/// One image's first layer at the interface scale in force, as plain pixels.
struct CPicture {
  // Taken from the first layer's representativeColor; the frame test uses it as the fill grey.
  int width = 0, height = 0, representative = 0;
  std::vector<unsigned char> pixels;
  // Pixels are four bytes each, row-major with no padding; alpha is byte 3, and grey reads byte 0,
  // which is enough for grey pixels.
  int alpha(int x, int y) const { return pixels[4 * (std::size_t(y) * width + x) + 3]; }
  int grey(int x, int y) const { return pixels[4 * (std::size_t(y) * width + x)]; }
};

CPicture pictureOf(const CImageSet& set, int index) {
  CPicture picture;
  const CImage* image = set.getImage(index);
  // A missing image or layer leaves a 0 × 0 picture, which callers catch through their area
  // checks.
  if (!image || !image->getFirstLayer()) return picture;
  const CImageLayerData& data = image->getFirstLayer()->getData();
  picture.width = data.width;
  picture.height = data.height;
  picture.representative = data.representativeColor;
  picture.pixels = artwork::layerPixels(data);
  return picture;
}

TEST_F(EmbeddedImageSets, FrameFillsJoinTheirCornersAndEdges) {
  // A frame view fills its middle with the grey of the bottom-right corner's first visible
  // pixel: every look's interior, where corners and edges meet the middle, is that grey, opaque.
  struct Look {
    const char* set;
    int first;
  };
  // The button set holds three looks, starting at 1, 11 and 21; every other set holds one look at
  // 1.
  const Look looks[] = {{"button", 1}, {"button", 11}, {"button", 21}, {"editbox", 1},    {"frame", 1},
                        {"popup", 1},  {"popup2", 1},  {"shadow", 1},  {"shadowhard", 1}, {"statusbar", 1}};
  for (double scale : artwork::VariantScales) {
    // Each scale loads a fresh set while the scoped scale is in force, so the pictures come at
    // that scale.
    CScopedInterfaceScale interfaceScale(scale);
    for (const Look& look : looks) {
      SCOPED_TRACE(std::string(look.set) + " " + std::to_string(look.first) + " at " + std::to_string(scale));
      CImageSet set;
      loadSet(look.set, set);
      CPicture picture[8];
      for (int i = 0; i < 8; ++i) {
        picture[i] = pictureOf(set, look.first + i);
        ASSERT_GT(picture[i].width * picture[i].height, 0) << i;
        // All eight images of a look must have as many layers as its top-left image.
        EXPECT_EQ(set.getImage(look.first + i)->getLayerCount(), set.getImage(look.first + 6)->getLayerCount()) << i;
      }
      // Bottom-right is relative image 5; the view takes its fill from this value.
      const int fill = picture[5].representative;
      // Relative images: 0 bottom, 1 left, 2 right, 3 top, 4 bottom-left, 5 bottom-right,
      // 6 top-left, 7 top-right; each pixel given is where that image meets the middle.
      const std::pair<int, int> inner[8] = {
          {0, 0}, {picture[1].width - 1, 0}, {0, 0}, {0, picture[3].height - 1}, {picture[4].width - 1, 0},
          {0, 0}, {picture[6].width - 1, picture[6].height - 1}, {0, picture[7].height - 1}};
      // Example: a left image 5 pixels wide is tested at (4, 0), its pixel next to the middle.
      for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(picture[i].alpha(inner[i].first, inner[i].second), 255) << i;
        EXPECT_EQ(picture[i].grey(inner[i].first, inner[i].second), fill) << i;
      }
    }
  }
}

TEST_F(EmbeddedImageSets, GroupCaptionHasOnlyTheTopOfALookAndNoFill) {
  CImageSet set;
  loadSet("groupcaption", set);
  // Relative images 0, 1, 2, 4 and 5, at indices 1, 2, 3, 5 and 6, are absent; only the top edge
  // and its two corners remain.
  for (int relative : {0, 1, 2, 4, 5}) EXPECT_EQ(set.getImage(1 + relative), nullptr) << relative;
  ASSERT_TRUE(set.getImage(7) && set.getImage(4) && set.getImage(8));
  EXPECT_EQ(pictureOf(set, 7).height, pictureOf(set, 4).height);
  EXPECT_EQ(pictureOf(set, 8).height, pictureOf(set, 4).height);
}

TEST_F(EmbeddedImageSets, ColorPickerRowsAndRampsMatchThePicker) {
  // Scale 1.0 keeps the sizes in base pixels: 32 × 256 for the strip and 256 × 256 for the ramps.
  CScopedInterfaceScale interfaceScale(1.0);
  CImageSet set;
  loadSet("colorpicker", set);
  const CImageLayerData& spectrum = set.getImage(3)->getFirstLayer()->getData();
  ASSERT_EQ(spectrum.width, 32);
  ASSERT_EQ(spectrum.height, 256);
  const std::vector<unsigned char> rows = artwork::layerPixels(spectrum);
  for (int y = 0; y < 256; ++y) {
    double r, g, b;
    // Row y shows spectrum position 1 − y / 256: row 0 shows 1.0 and row 255 shows 1 / 256. The
    // bytes run blue, green, red, alpha.
    CColor::getSpectrumColor(1 - y / 256.0, r, g, b);
    // Only the first and last columns are checked, so each row must be a single colour from edge
    // to edge.
    for (int x : {0, 31}) {
      const unsigned char* p = &rows[4 * (std::size_t(y) * 32 + x)];
      EXPECT_EQ(p[2], std::lround(r * 255)) << y;  // red
      EXPECT_EQ(p[1], std::lround(g * 255)) << y;  // green
      EXPECT_EQ(p[0], std::lround(b * 255)) << y;  // blue
      EXPECT_EQ(p[3], 255) << y;
    }
  }
  // Alphas the format keeps: 0 … 5 become transparent, 250 … 255 opaque.
  auto stored = [](int alpha) { return alpha <= 5 ? 0 : alpha >= 250 ? 255 : alpha; };
  // Image 1 fades out along x (alpha 255 − x); image 2 fades in along y (alpha y). Every fifth row
  // and every third column are sampled.
  for (const auto& [index, white] : {std::pair{1, true}, std::pair{2, false}}) {
    const CImageLayerData& data = set.getImage(index)->getFirstLayer()->getData();
    ASSERT_EQ(data.width, 256);
    ASSERT_EQ(data.height, 256);
    const std::vector<unsigned char> pixels = artwork::layerPixels(data);
    for (int y = 0; y < 256; y += 5)
      for (int x = 0; x < 256; x += 3) {
        const unsigned char* p = &pixels[4 * (std::size_t(y) * 256 + x)];
        const int alpha = white ? 255 - x : y;
        EXPECT_EQ(p[3], stored(alpha)) << index << " at " << x << "," << y;
        // Colour is checked only where a pixel is visible: blue 255 for white, 0 for black.
        if (p[3] > 0) {
          EXPECT_EQ(p[0], white ? 255 : 0) << index << " at " << x << "," << y;
        }
      }
  }
}

/// A point or direction in pixels.
struct CPointXY {
  double x, y;
};

/// The alpha-weighted centre of a layer's ink, in the layer's pixels (pixel centres at + 0.5).
CPointXY inkCentre(const CImageLayerData& data) {
  // One alpha byte per pixel, row-major.
  const std::vector<unsigned char> alpha = artwork::layerAlpha(data);
  double sum = 0, x = 0, y = 0;
  for (int row = 0; row < data.height; ++row)
    for (int column = 0; column < data.width; ++column) {
      const double a = alpha[std::size_t(row) * data.width + column];
      sum += a;
      x += a * (column + 0.5);
      y += a * (row + 0.5);
    }
  // An empty layer gives (−1, −1), far from every expected centre, so the nearness checks fail for
  // it.
  return sum > 0 ? CPointXY{x / sum, y / sum} : CPointXY{-1, -1};
}

TEST_F(EmbeddedImageSets, ColorPickerMarkersAreCentredWhereThePickerPutsThem) {
  for (double scale : artwork::VariantScales) {
    SCOPED_TRACE(scale);
    CScopedInterfaceScale interfaceScale(scale);
    CImageSet set;
    loadSet("colorpicker", set);
    // The field's marker: its pixel (15, 15) × scale; the strip's marker: its row 256 × scale.
    const CPointXY field = inkCentre(set.getImage(5)->getFirstLayer()->getData());
    // At scale 2 the marker's centre must lie within a quarter pixel of 30.5.
    EXPECT_NEAR(field.x, 15 * scale + 0.5, 0.25);
    EXPECT_NEAR(field.y, 15 * scale + 0.5, 0.25);
    const CImageLayerData& stripMarker = set.getImage(4)->getFirstLayer()->getData();
    // The strip marker is twice the strip's height, so its centre row, 256 × scale, lines up with
    // the selected row.
    EXPECT_EQ(stripMarker.height, std::lround(512 * scale));
    const CPointXY strip = inkCentre(stripMarker);
    EXPECT_NEAR(strip.y, 256 * scale + 0.5, 0.25);
    EXPECT_NEAR(strip.x, stripMarker.width / 2.0, 0.25);
    EXPECT_EQ(set.getImage(1)->getFirstLayer()->getData().width, std::lround(256 * scale));
    EXPECT_EQ(set.getImage(3)->getFirstLayer()->getData().height, std::lround(256 * scale));
  }
}

TEST_F(EmbeddedImageSets, KnobIndicatorPointsAtTheValueOfItsStep) {
  const artwork::CKnobView& view = artwork::KnobView;
  // The span of values in turns, zoneEnd − zoneStart plus one full turn; step k lies k / steps of
  // that span past zoneStart.
  const double arc = 1 + view.zoneEnd - view.zoneStart;
  for (double scale : artwork::VariantScales) {
    CScopedInterfaceScale interfaceScale(scale);
    CImageSet set;
    loadSet("knob", set);
    // The knob's centre in pixels at this scale, from the view's size and its fractional centre.
    const double cx = view.width * view.centerX * scale, cy = view.height * view.centerY * scale;
    for (int k = 0; k <= view.steps; ++k) {
      SCOPED_TRACE(std::to_string(k) + " at " + std::to_string(scale));
      const CImage* image = set.getImage(k);
      ASSERT_TRUE(image && image->getLayerCount() >= 2);
      const CImageLayerData& body = image->getLayer(0)->getData();
      EXPECT_EQ(body.width, std::lround(view.width * scale));
      EXPECT_EQ(body.height, std::lround(view.height * scale));
      const CPointXY ink = inkCentre(image->getLayer(1)->getData());
      // A turn fraction counts clockwise from the left of the centre, y growing downwards.
      const double turn = 2 * Pi * (view.zoneStart + arc * k / view.steps);
      // Turn 0 gives (−1, 0), to the left, and a quarter turn gives (0, −1), upwards because y
      // grows downwards, so fractions run clockwise on screen.
      const CPointXY expected{-std::cos(turn), -std::sin(turn)};
      const double dx = ink.x - cx, dy = ink.y - cy, length = std::hypot(dx, dy);
      // The ink must lie at least a fifth of the drag radius from the centre, so that its
      // direction means something.
      ASSERT_GT(length, 0.2 * view.width * scale * view.innerRadius);
      // The angle between the ink's direction and the value's, below 2 degrees.
      const double cosine = (dx * expected.x + dy * expected.y) / length;
      // cos 2° ≈ 0.99939, so the indicator may stray at most two degrees from the value's
      // direction.
      EXPECT_GT(cosine, std::cos(2.0 * Pi / 180));
      // On the body, inside the radius where a press drags linearly.
      EXPECT_LT(length, view.innerRadius * view.width * scale);
    }
  }
}

TEST_F(EmbeddedImageSets, TheTextureRepeatsWithoutASeam) {
  for (double scale : artwork::VariantScales) {
    SCOPED_TRACE(scale);
    CScopedInterfaceScale interfaceScale(scale);
    CImageSet set;
    loadSet("texture", set);
    const CPicture tile = pictureOf(set, 0);
    // The tile is square, 128 pixels times the scale on a side.
    ASSERT_EQ(tile.width, std::lround(128 * scale));
    ASSERT_EQ(tile.height, tile.width);
    // The grey (the texture's smooth part; its alpha carries a fine grain) steps across the
    // seam, from the last column to the first and the last row to the first, about as much as
    // between neighbours inside the tile.
    const int n = tile.width;
    // seam sums 2n wrap-around steps; inside sums 2n(n − 1) steps, and dividing it by n − 1 puts
    // it on the same 2n-step footing.
    double seam = 0, inside = 0;
    for (int i = 0; i < n; ++i) {
      seam += std::abs(tile.grey(n - 1, i) - tile.grey(0, i)) + std::abs(tile.grey(i, n - 1) - tile.grey(i, 0));
      for (int j = 0; j + 1 < n; ++j)
        inside += std::abs(tile.grey(j + 1, i) - tile.grey(j, i)) + std::abs(tile.grey(i, j + 1) - tile.grey(i, j));
    }
    inside /= n - 1;
    // A flat tile would make both sums zero; this check keeps the seam comparison from passing
    // trivially.
    EXPECT_GT(inside, 0);
    // Seam steps may exceed those inside the tile by at most half.
    EXPECT_LT(seam, 1.5 * inside);
  }
}

}  // namespace
}  // namespace qen::test
