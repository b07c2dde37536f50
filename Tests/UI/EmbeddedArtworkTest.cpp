// The artwork the build makes and embeds: start-up reads none of it, and the shared tree's
// objects load it at their first use at every interface scale without a word in the log; the
// six fonts hold the glyph list with their metrics and keep printable ASCII within the line;
// the brush set holds its widths, stamp sizes and round footprints.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "../Other/ResourceSetTestSupport.h"
#include "EmbeddedArtworkSupport.h"
#include "Core/CApplication.h"
#include "Core/CConsoleCapture.h"
#include "Core/CResourceReader.h"
#include "Core/CSystem.h"
#include "UI/Resources/CBrushSetObject.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Resources/CImageSetObject.h"
#include "artwork/ArtworkTables.h"
#include "artwork/LayerPixels.h"

namespace qen::test {
namespace {

/// One embedded font as the issue of the artwork names it: resource, metrics at scale 1.0.
struct CExpectedFont {
  // The resource's base name, which fontResource turns into the path the module registers it
  // under; the same name also serves as the trace label in every loop over the table.
  const char* file;
  // Metrics at scale 1.0 in pixels; ascent less capHeightOffset is the cap height that
  // CapitalsReachTheAscentLessTheCapOffset checks, e.g. 14 - 3 = 11 for "base".
  int ascent, descent, capHeightOffset;
};
// The six entries are walked in this order both when the fonts are loaded through CFont and when
// their stored bytes are parsed directly with CReader.
constexpr CExpectedFont ExpectedFonts[] = {
    {"base", 14, 3, 3}, {"base_b", 14, 3, 3}, {"small", 10, 3, 3},
    {"micro", 14, 3, 2}, {"micro-sm", 11, 3, 2}, {"title", 16, 5, 4},
};

// Builds the exact string that embedded() compares against each resource row's name, so a wrong
// prefix makes embedded() return empty rather than fail.
std::string fontResource(const char* file) { return std::string("../../../Gfx/Fonts/") + file + ".fnt"; }
const char* const BrushResource = "../../../Gfx/Brushes/brushes.bs";

/// A metric as the text layout scales it.
int scaled(int metric, double scale) { return int(std::lround(metric * scale)); }

/// The embedded artwork, with the fonts' loader.
class EmbeddedArtwork : public CEmbeddedArtworkTest {
 protected:
  /// The font of a resource, loaded at the interface scale in force.
  static void loadFont(const char* file, CFont& font) {
    CErrorCode err = font.loadSet(CString(fontResource(file).c_str()));
    ASSERT_FALSE(err) << lines(err);
  }

};

// Without these rows every later test would fail at its load or at an empty CReader, so this one
// states the root cause on its own.
TEST_F(EmbeddedArtwork, TheModuleEmbedsTheFontsAndTheBrushSet) {
  for (const CExpectedFont& font : ExpectedFonts) EXPECT_FALSE(embedded(fontResource(font.file)).empty()) << font.file;
  EXPECT_FALSE(embedded(BrushResource).empty());
}

// Compares within 1e-3 rather than with ==, so a tested scale such as 1.25 still matches a stored
// variant after floating-point arithmetic.
bool isVariantScale(double scale) {
  return std::any_of(std::begin(artwork::VariantScales), std::end(artwork::VariantScales),
                     [&](double stored) { return std::fabs(stored - scale) < 1e-3; });
}

/// The lines start-up writes to the log when all goes well.
bool isStartUpLine(const std::string& line) {
  // Only the start of the timing line is compared, because the time it reports differs from run to
  // run; rfind(prefix, 0) == 0 is a starts-with test.
  return line == "Initializing application..." || line.rfind("loadXMLData \"SharedData.xml\" init time: ", 0) == 0;
}

TEST_F(EmbeddedArtwork, StartUpReadsNoArtwork) {
  // Every set of the artwork broken (a version and nothing more): a start-up that read any of
  // them would fail and say so.
  const std::uint8_t broken[] = {4, 0, 0, 0, 1, 0, 0, 0};
  // A copy of the module's resource table in which every row under the artwork folder points at
  // the broken bytes and every other row keeps its own data.
  std::vector<CApplication::CResourceRow> resources;
  for (const auto* row = CApplication::Resources; row->data; ++row)
    resources.push_back({std::string(row->name).rfind("../../../Gfx/", 0) == 0 ? broken : row->data, row->name});
  // The loops over the table stop at a row whose data is null, so the copy needs the same
  // terminator.
  resources.push_back({nullptr, nullptr});
  // Drops the shared tree and creators so that init builds everything again from the altered
  // table.
  clean();
  CConsoleCapture log;
  auto* app = new CApplication;
  CErrorCode err = app->init(CApplication::Creators, resources.data());
  ASSERT_FALSE(err) << lines(err);
  // Any line other than the expected ones would show that start-up touched a broken set.
  for (int i = 0; i < log.getLineCount(); ++i) EXPECT_TRUE(isStartUpLine(text(log.getLine(i)))) << text(log.getLine(i));
  // Lines after this count can only come from the lazy load set off below.
  const int startUpLines = log.getLineCount();

  // The first use finds the fault and says which object it belongs to.
  auto* knob = shared<CImageSetObject>("shared::is.knob");
  ASSERT_TRUE(knob);
  // The set is looked up only here, so this lookup is the first use and the load fails on the
  // broken bytes.
  EXPECT_EQ(knob->getImageSet(), nullptr);
  ASSERT_TRUE(knob->getLoadError());
  EXPECT_GT(log.getLineCount(), startUpLines);
  std::string logged;
  for (int i = startUpLines; i < log.getLineCount(); ++i) logged += text(log.getLine(i)) + "\n";
  EXPECT_NE(logged.find(" // is.knob"), std::string::npos) << logged;
  app->release();
  // Registers the module's real blocks again, since this init was given the broken ones.
  registerResources();
}

// Each pass builds a fresh application under its own interface scale, so no set loaded at one
// scale is reused at the next.
TEST_F(EmbeddedArtwork, EverySetLoadsAtEveryScaleWithoutALogLine) {
  for (double scale : TestedScales) {
    SCOPED_TRACE(scale);
    clean();
    CScopedInterfaceScale interfaceScale(scale);
    CConsoleCapture log;
    auto* app = new CApplication;
    CErrorCode err = app->init();
    ASSERT_FALSE(err) << lines(err);

    auto* brushes = shared<CBrushSetObject>("shared::bs.brushes");
    ASSERT_TRUE(brushes && brushes->getBrushSet());
    EXPECT_EQ(brushes->getBrushSet()->getBrushCount(), 6);
    // Brush 1 is checked because brush 0 has a nominal width of 0 and its stamps hold no ink.
    EXPECT_TRUE(brushes->getBrushSet()->getBrush(1)->isStampDataReferenced());
    for (const char* name : {"shared::font.base", "shared::font.micro", "shared::font.micro-sm", "shared::font.small",
                             "shared::font.title"}) {
      auto* fontObject = shared<CFontObject>(name);
      ASSERT_TRUE(fontObject) << name;
      CFont* regular = fontObject->getFont(CFontObject::StyleRegular);
      ASSERT_TRUE(regular) << name;
      // 'H' stands for the glyphs: its pixels must stay in the embedded block rather than be
      // copied.
      EXPECT_TRUE(regular->getImage('H')->getFirstLayer()->getData().isPixelBlockReferenced()) << name;
    }
    for (const char* name : artwork::ImageSetNames) {
      auto* object = shared<CImageSetObject>((std::string("shared::is.") + name).c_str());
      ASSERT_TRUE(object && object->getImageSet()) << name;
      const CImageSet& set = *object->getImageSet();
      int present = 0;
      for (int index = 0; index < set.getImageCount(); ++index) {
        const CImage* image = set.getImage(index);
        if (!image) continue;
        ++present;
        // A layer of the scale, or stored at one scale only, is used where it lies; one made
        // for several other scales is redrawn for this one.
        for (int layer = 0; layer < image->getLayerCount(); ++layer) {
          const CImageLayer* data = image->getLayer(layer);
          // At 0.9 or 1.1 a layer with several stored variants fails isVariantScale and must have
          // been redrawn into its own pixels, while a layer with data scale 0 stays referenced at
          // any scale.
          EXPECT_EQ(data->getData().isPixelBlockReferenced(), data->getDataScale() == 0 || isVariantScale(scale))
              << name << " " << index << " read for " << data->getDataScale();
          if (data->getDataScale() != 0) {
            // A nonzero data scale records the scale the layer was drawn for, so it must equal the
            // scale in force.
            EXPECT_NEAR(data->getDataScale(), scale, 1e-3) << name << " " << index;
          }
        }
      }
      // Guards against a set whose slots are all empty, which would pass the layer checks
      // vacuously.
      EXPECT_GT(present, 0) << name;
    }
    // The loads above must add no lines, even at scales that force a redraw.
    for (int i = 0; i < log.getLineCount(); ++i) EXPECT_TRUE(isStartUpLine(text(log.getLine(i)))) << text(log.getLine(i));
    app->release();
  }
}

// Runs at whatever interface scale is in force, unlike the metric tests that pin it with
// CScopedInterfaceScale.
TEST_F(EmbeddedArtwork, FontObjectsFillTheSlotsOfTheirStyles) {
  auto* app = new CApplication;
  ASSERT_FALSE(app->init());
  struct Case {
    const char* object;
    std::vector<std::pair<int, int>> slots;  // style, ascent of the font there
  };
  const Case cases[] = {
      {"shared::font.base",
       {{CFontObject::StyleRegular, 14}, {CFontObject::StyleBold, 14}, {CFontObject::StyleSuperscript, 10}}},
      {"shared::font.micro", {{CFontObject::StyleRegular, 14}}},
      {"shared::font.micro-sm", {{CFontObject::StyleRegular, 11}}},
      {"shared::font.small", {{CFontObject::StyleRegular, 10}}},
      {"shared::font.title", {{CFontObject::StyleRegular, 16}}},
  };
  for (const Case& c : cases) {
    auto* fontObject = shared<CFontObject>(c.object);
    ASSERT_TRUE(fontObject) << c.object;
    std::set<int> filled;
    for (const auto& [style, ascent] : c.slots) {
      ASSERT_TRUE(fontObject->getFont(style)) << c.object << " " << style;
      EXPECT_EQ(fontObject->getFont(style)->ascent, ascent) << c.object << " " << style;
      filled.insert(style);
    }
    // Every style not listed for the object must be empty, so an extra face loaded into a spare
    // slot also fails.
    for (int style = 0; style < CFontObject::StyleCount; ++style) {
      if (!filled.count(style)) {
        EXPECT_EQ(fontObject->getFont(style), nullptr) << c.object << " " << style;
      }
    }
  }
  // The bold slot holds the bold face: its glyphs are wider than the regular ones.
  auto* base = shared<CFontObject>("shared::font.base");
  // The widths of 'm' are compared because bold and regular share ascent 14, which the slot checks
  // above cannot tell apart.
  EXPECT_GT(base->getFont(CFontObject::StyleBold)->getImage('m')->getFirstLayer()->getData().width,
            base->getFont(CFontObject::StyleRegular)->getImage('m')->getFirstLayer()->getData().width);
  app->release();
}

TEST_F(EmbeddedArtwork, EveryFontHoldsTheGlyphListAndItsMetrics) {
  const std::vector<int> codePoints = artwork::glyphCodePoints();
  // 189 entries are the 95 printable ASCII code points 32 to 126 plus 94 further characters.
  ASSERT_EQ(codePoints.size(), 189u);
  EXPECT_EQ(codePoints.front(), 32);
  EXPECT_EQ(codePoints.back(), 8710);
  // The first 95 entries must be exactly 32 to 126, so ASCII needs no lookup and index c - 32 is
  // its entry.
  for (int c = 32; c <= 126; ++c) EXPECT_EQ(codePoints[std::size_t(c - 32)], c);
  EXPECT_TRUE(std::is_sorted(codePoints.begin(), codePoints.end()));

  CScopedInterfaceScale interfaceScale(1.0);
  for (const CExpectedFont& expected : ExpectedFonts) {
    SCOPED_TRACE(expected.file);
    CFont font;
    loadFont(expected.file, font);
    EXPECT_EQ(font.ascent, expected.ascent);
    EXPECT_EQ(font.descent, expected.descent);
    EXPECT_EQ(font.capHeightOffset, expected.capHeightOffset);
    // No ranges are expected, matching the stored "no ranges" field; glyphs are instead indexed
    // directly by code point.
    EXPECT_TRUE(font.getRanges().count == 0);
    // The image table runs from 0 to the highest code point, so its size is 8710 + 1; most slots
    // stay empty.
    ASSERT_EQ(font.getImageCount(), 8711);
    std::vector<int> present;
    for (int index = 0; index < font.getImageCount(); ++index) {
      const CImage* image = font.getImage(index);
      if (!image) continue;
      present.push_back(index);
      ASSERT_EQ(image->getLayerCount(), 1) << index;
      EXPECT_EQ(image->getFirstLayer()->getData().bytesPerPixel, 1) << index;
      EXPECT_GT(image->getFirstLayer()->getData().advance, 0.0) << index;
    }
    // The set of filled slots, collected in index order, must equal the sorted glyph list exactly:
    // no glyph missing and none extra.
    EXPECT_EQ(present, codePoints);
    const CImageLayerData& space = font.getImage(' ')->getFirstLayer()->getData();
    // The product is zero when either side is, so an empty row or column counts as no pixels.
    EXPECT_EQ(space.width * space.height, 0) << "a space has no pixels";
    EXPECT_GT(space.advance, 0.0);
  }
}

TEST_F(EmbeddedArtwork, EveryGlyphIsStoredForThreeScalesAsOneBytePerPixel) {
  for (const CExpectedFont& expected : ExpectedFonts) {
    SCOPED_TRACE(expected.file);
    const Bytes bytes = embedded(fontResource(expected.file));
    // Walks the file field by field; a short file sets failed rather than reading past the end.
    CReader in{bytes};
    EXPECT_EQ(in.i32(), 1) << "font version";
    EXPECT_EQ(in.i32(), 1) << "image set version";
    EXPECT_EQ(in.i32(), 0) << "no ranges";
    const int images = in.i32();
    EXPECT_EQ(images, 189);
    // Stops at the first short read so a truncated file reports once instead of once per remaining
    // glyph.
    for (int i = 0; i < images && !in.failed; ++i) {
      const int index = in.i32();
      ASSERT_EQ(in.i16(), 1) << index << ": one layer";
      EXPECT_EQ(in.i16(), 0) << index << ": colour number";
      ASSERT_EQ(in.i16(), int(std::size(artwork::VariantScales))) << index << ": variants";
      for (double scale : artwork::VariantScales) EXPECT_EQ(in.f64(), scale) << index;
      for (int v = 0; v < int(std::size(artwork::VariantScales)); ++v) {
        // Fields not under test here are skipped by size, keeping the parse aligned for the
        // advance that follows.
        in.skip(14);  // seven 16-bit fields
        const double advance = in.f64();
        EXPECT_EQ(advance, std::round(advance)) << index << ": a whole advance";
        EXPECT_EQ(in.i16(), 1) << index << ": bytes per pixel";
        // -1 marks a variant whose pixels follow inline; any other value would change the layout
        // and break the skip below.
        ASSERT_EQ(in.i16(), -1) << index << ": own pixel block";
        // The 32-bit length read here is the size of that inline pixel block, skipped in one step.
        in.skip(std::size_t(in.i32()));
      }
    }
    EXPECT_EQ(in.i32(), expected.ascent);
    EXPECT_EQ(in.i32(), expected.descent);
    EXPECT_EQ(in.i32(), expected.capHeightOffset);
    EXPECT_FALSE(in.failed);
    // Together with failed staying false, this proves the metrics are the last fields of the file.
    EXPECT_EQ(in.at, bytes.size()) << "nothing after the metrics";
  }
}

/// Where a line of printable ASCII drawn with a font puts its ink, relative to the baseline
/// (row 0 is the first row below it), and whether the pen only moved right.
struct CInkedLine {
  // topRow starts at 0 and bottomRow at -1, so without ink above the baseline topRow stays 0 and
  // without ink below it bottomRow stays -1, failing the strict checks of the test that reads
  // them.
  int topRow = 0, bottomRow = -1;
  bool penMovesRight = true;
};

CInkedLine drawAscii(const CFont& font) {
  CInkedLine line;
  int pen = 0;
  for (int c = 32; c <= 126; ++c) {
    const CImageLayerData& data = font.getImage(c)->getFirstLayer()->getData();
    const std::vector<unsigned char> alpha = artwork::layerAlpha(data);
    for (int row = 0; row < data.height; ++row)
      for (int column = 0; column < data.width; ++column)
        if (alpha[std::size_t(row) * data.width + column] != 0) {
          // Ink rows are measured from the baseline: data.y is the glyph's top offset, negative
          // above the baseline.
          line.topRow = std::min(line.topRow, data.y + row);
          line.bottomRow = std::max(line.bottomRow, data.y + row);
        }
    // An advance below 1 truncates to 0 and counts as a pen that failed to move.
    const int advance = int(data.advance);
    if (advance <= 0) line.penMovesRight = false;
    pen += advance;
  }
  return line;
}

TEST_F(EmbeddedArtwork, PrintableAsciiStaysBetweenTheScaledAscentAndDescent) {
  for (double scale : TestedScales) {
    CScopedInterfaceScale interfaceScale(scale);
    for (const CExpectedFont& expected : ExpectedFonts) {
      SCOPED_TRACE(std::string(expected.file) + " at " + std::to_string(scale));
      CFont font;
      loadFont(expected.file, font);
      const CInkedLine line = drawAscii(font);
      // With lround, ascent 14 at scale 1.1 gives 15.4 rounded to 15, so no ink may sit higher
      // than row -15.
      EXPECT_GE(line.topRow, -scaled(expected.ascent, scale));
      // The bound is strict because row 0 is the first row below the baseline: descent 3 at 1.25
      // gives lround(3.75) = 4, allowing rows 0 to 3.
      EXPECT_LT(line.bottomRow, scaled(expected.descent, scale));
      EXPECT_TRUE(line.penMovesRight);
      EXPECT_LT(line.topRow, 0);
      EXPECT_GT(line.bottomRow, 0) << "descenders reach below the baseline";
    }
  }
}

TEST_F(EmbeddedArtwork, CapitalsReachTheAscentLessTheCapOffset) {
  // Each variant is drawn for its own scale: at 0.8, 1.0, 1.25 and 2.0 the flat-topped capitals
  // stand exactly on the baseline and reach the scaled cap height.
  for (double scale : artwork::VariantScales) {
    CScopedInterfaceScale interfaceScale(scale);
    for (const CExpectedFont& expected : ExpectedFonts) {
      SCOPED_TRACE(std::string(expected.file) + " at " + std::to_string(scale));
      CFont font;
      loadFont(expected.file, font);
      // Both terms are rounded separately, e.g. "base" at 1.25: lround(17.5) = 18 minus
      // lround(3.75) = 4 gives a cap of 14.
      const int cap = scaled(expected.ascent, scale) - scaled(expected.capHeightOffset, scale);
      for (int c : {'E', 'H', 'T', 'Z'}) {
        const CImageLayerData& data = font.getImage(c)->getFirstLayer()->getData();
        // The top edge sits exactly at the cap height and, with the next check, the bottom edge
        // exactly on the baseline.
        EXPECT_EQ(data.y, -cap) << char(c);
        EXPECT_EQ(data.y + data.height, 0) << char(c);
        // The box extents are expected to be one less than the pixel counts in each direction.
        EXPECT_EQ(data.boxWidth, data.width - 1) << char(c);
        EXPECT_EQ(data.boxHeight, data.height - 1) << char(c);
      }
    }
  }
}

TEST_F(EmbeddedArtwork, EveryNonAsciiCharacterOfTheMarkupHasAGlyph) {
  const std::vector<int> codePoints = artwork::glyphCodePoints();
  const std::set<int> glyphs(codePoints.begin(), codePoints.end());
  int documents = 0;
  for (const auto* row = CApplication::Resources; row->data; ++row) {
    const std::string name = row->name;
    // Only resources whose names end in ".xml" are read as mark-up; all other rows are skipped.
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".xml") != 0) continue;
    ++documents;
    // Binary mark-up: the string count, the pool size, one offset per string from byte 8,
    // then the zero-terminated UTF-8 strings.
    const Bytes bytes = embedded(name);
    CReader in{bytes};
    const int count = in.i32();
    // The pool size is read only to move past it to the first offset at byte 8.
    in.i32();
    for (int i = 0; i < count && !in.failed; ++i) {
      const int offset = in.i32();
      // Offsets count from byte 8, so this bound keeps assignUTF8 from starting outside the
      // buffer.
      ASSERT_LT(std::size_t(8 + offset), bytes.size()) << name;
      CString string;
      string.assignUTF8(bytes.data() + 8 + offset);
      for (int k = 0; k < string.getLength(); ++k) {
        // Printable ASCII is already guaranteed by the glyph list, so only characters above 126
        // are looked up.
        if (string[k] > 126) {
          EXPECT_TRUE(glyphs.count(int(string[k]))) << name << ": " << string[k];
        }
      }
    }
  }
  // Guards against a rename of the mark-up files that would leave the loop with nothing to check.
  EXPECT_GE(documents, 1);
}

/// The brush table: nominal width, stamp sizes at 0.8, 1.0 and 1.25.
struct CExpectedBrush {
  double width;
  // Stamp sizes in pixels for the variants at 0.8, 1.0 and 1.25, in the order of
  // BrushVariantScales.
  int sizes[3];
};
constexpr CExpectedBrush ExpectedBrushes[] = {
    {0.0, {2, 2, 2}}, {1.5, {4, 4, 4}}, {2.0, {4, 4, 5}}, {2.25, {4, 5, 5}}, {2.5, {4, 5, 6}}, {3.5, {5, 6, 7}},
};

TEST_F(EmbeddedArtwork, TheBrushSetHoldsTheTableAtTheNearestScale) {
  struct Case {
    double interfaceScale;
    int variant;  // index into 0.8, 1.0, 1.25
  };
  // Scales between two variants choose the lower one on a tie: 0.9 takes the 0.8 variant and 1.1
  // takes 1.0, while 1.2 takes 1.25.
  for (const Case& c : {Case{0.8, 0}, Case{0.9, 0}, Case{1.0, 1}, Case{1.1, 1}, Case{1.2, 2}, Case{1.25, 2}}) {
    SCOPED_TRACE(c.interfaceScale);
    CScopedInterfaceScale interfaceScale(c.interfaceScale);
    CBrushSet set;
    CErrorCode err = set.loadSet(CString(BrushResource));
    ASSERT_FALSE(err) << lines(err);
    ASSERT_EQ(set.getBrushCount(), 6);
    const double variantScale = artwork::BrushVariantScales[c.variant];
    for (int i = 0; i < 6; ++i) {
      const CBrush& brush = *set.getBrush(i);
      const CExpectedBrush& expected = ExpectedBrushes[i];
      EXPECT_EQ(brush.getNominalWidth(), expected.width) << i;
      EXPECT_EQ(brush.getPrecision(), 4) << i;
      EXPECT_EQ(brush.getStampSize(), expected.sizes[c.variant]) << i;
      // E.g. width 2.5 with the 1.25 variant: (3.125 + 1) / 2 = 2.0625.
      EXPECT_EQ(brush.getScaledWidth(), (expected.width * variantScale + 1) / 2) << i;
      EXPECT_TRUE(brush.isStampDataReferenced()) << i;
    }
  }
}

/// The share of the pixel (column, row) that a disc covers, by sampling it at 128 × 128 points.
double sampledDisc(double cx, double cy, double radius, int column, int row) {
  // 128 samples per side give 16384 points per pixel, fine enough for the 2-step tolerance of the
  // byte checks.
  constexpr int Points = 128;
  int inside = 0;
  for (int i = 0; i < Points; ++i) {
    const double dy = row + (i + 0.5) / Points - cy;
    for (int j = 0; j < Points; ++j) {
      const double dx = column + (j + 0.5) / Points - cx;
      // Adds 1 when the sample point lies strictly inside the circle.
      inside += dx * dx + dy * dy < radius * radius;
    }
  }
  return double(inside) / (Points * Points);
}

TEST_F(EmbeddedArtwork, BrushStampsCoverARoundFootprintWhereTheLineDrawerPutsIt) {
  const Bytes bytes = embedded(BrushResource);
  CReader in{bytes};
  ASSERT_EQ(in.i32(), 1);
  ASSERT_EQ(in.i32(), 6);
  // The brushes are stored in the order of ExpectedBrushes, each with its width, precision 4 and
  // three variants.
  for (const CExpectedBrush& expected : ExpectedBrushes) {
    SCOPED_TRACE(expected.width);
    EXPECT_EQ(in.f64(), expected.width);
    EXPECT_EQ(in.i32(), 4);
    ASSERT_EQ(in.i32(), 3);
    for (double scale : artwork::BrushVariantScales) EXPECT_EQ(in.f64(), scale);
    for (int v = 0; v < 3; ++v) {
      const double scale = artwork::BrushVariantScales[v];
      const int size = in.i32();
      const double scaledWidth = in.f64();
      const int count = in.i32();
      ASSERT_EQ(size, expected.sizes[v]);
      EXPECT_EQ(scaledWidth, (expected.width * scale + 1) / 2);
      // Each variant holds 256 stamps, one for each of 16 × 16 sub-pixel offsets, each size × size
      // bytes.
      ASSERT_EQ(count, size * size * 256);
      ASSERT_LE(in.at + std::size_t(count), bytes.size());
      const unsigned char* stamps = bytes.data() + in.at;
      in.skip(std::size_t(count));

      // E.g. width 1.5 at scale 1.0 gives radius 0.75 and an area of about 1.767 pixels.
      const double radius = expected.width * scale / 2;
      const double area = 3.14159265358979323846 * radius * radius;
      for (int fy = 0; fy < 16; ++fy)
        for (int fx = 0; fx < 16; ++fx) {
          // Stamps run row by row over the vertical offset fy, then across over fx.
          const unsigned char* s = stamps + (fy * 16 + fx) * size * size;
          double sum = 0;
          for (int i = 0; i < size * size; ++i) sum += s[i];
          // Every byte is rounded by at most half a step.
          EXPECT_NEAR(sum / 255, area, size * size * 0.5 / 255 + 0.001) << fx << "," << fy;
          // The zero-width brush must hold no ink at any offset, not merely a small one.
          if (expected.width == 0) {
            EXPECT_EQ(sum, 0) << fx << "," << fy;
          }
        }
      // A few stamps byte by byte against a disc sampled at 128 × 128 points per pixel, centred
      // fx / 16 + scaled width across and fy / 16 + scaled width down from the stamp's corner.
      for (const auto& [fx, fy] : {std::pair{0, 0}, std::pair{15, 3}, std::pair{8, 15}}) {
        // With width 1.5 at 1.0 the scaled width is 1.25, so offset (0, 0) centres the disc at
        // (1.25, 1.25) and its 0.75 radius stays inside the 4 × 4 stamp.
        const unsigned char* s = stamps + (fy * 16 + fx) * size * size;
        for (int row = 0; row < size; ++row)
          for (int column = 0; column < size; ++column)
            EXPECT_NEAR(s[row * size + column],
                        255 * sampledDisc(fx / 16.0 + scaledWidth, fy / 16.0 + scaledWidth, radius, column, row), 2.0)
                << fx << "," << fy << " pixel " << column << "," << row;
      }
    }
  }
  EXPECT_FALSE(in.failed);
  // Together with failed staying false, this proves the six brushes fill the file exactly.
  EXPECT_EQ(in.at, bytes.size());
}

TEST_F(EmbeddedArtwork, FindBrushChoosesTheBrushesTheSurfaceDrawsWith) {
  CScopedInterfaceScale interfaceScale(1.0);
  CBrushSet set;
  ASSERT_FALSE(set.loadSet(CString(BrushResource)));
  struct Case {
    double requested, chosen;
  };
  // The cases break ties towards the narrower brush (3.0 gives 2.5, 1.75 gives 1.5), cap at the
  // widest for 100, and keep the zero-width brush for 0.
  for (const Case& c : {Case{1.0, 1.5}, Case{3.0, 2.5}, Case{4.5, 3.5}, Case{1.75, 1.5}, Case{100, 3.5}, Case{0, 0}}) {
    const CBrush* brush = set.findBrush(c.requested);
    ASSERT_TRUE(brush) << c.requested;
    EXPECT_EQ(brush->getNominalWidth(), c.chosen) << c.requested;
  }
}

}  // namespace
}  // namespace qen::test
