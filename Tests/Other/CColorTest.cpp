/*
 * Tests of CColor, a colour held as a 256-level shade table plus an opacity. assign builds a
 * perceptual ramp from red, green, blue, contrast, opacity and brightness, assignLinear builds a
 * straight ramp, and getRGB reads one level back. The helpers channel and written turn a colour
 * into a column of levels or into its stored bytes. Further tests cover the stored form, tables
 * read in place from an embedded resource and shared by copies, hex text, spectrum positions and
 * the RGB, XYZ and Lab conversion steps.
 */
#include <gtest/gtest.h>

#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"
#include "Other/CColor.h"
#include "ResourceSetTestSupport.h"

namespace qen::test {
namespace {

// Calls getRGB for all 256 levels and keeps channel c: 0 red, 1 green, 2 blue.
std::vector<int> channel(const CColor& color, int c) {
  std::vector<int> values;
  for (int level = 0; level < 256; ++level) {
    int rgb[3];
    color.getRGB(rgb[0], rgb[1], rgb[2], level);
    values.push_back(rgb[c]);
  }
  return values;
}

Bytes written(const CColor& color) {
  CWriteSeqBuffer out(256);
  CErrorCode err = color.writeToStream(out);
  EXPECT_FALSE(err) << lines(err);
  CByteBuffer buffer;
  EXPECT_FALSE(out.moveToBuffer(buffer));
  return toBytes(buffer);
}

TEST(Color, PerceptualWhiteAtHalfContrastIsANeutralGreyRamp) {
  CColor color;
  color.assign(255, 255, 255, 0.5, 1, 0);
  for (int c = 0; c < 3; ++c) {
    const std::vector<int> values = channel(color, c);
    EXPECT_EQ(values[255], 255);
    // The ramp is not linear: level 128 gives 119 rather than 128, and levels 0 to 8 all give 11.
    EXPECT_EQ(values[128], 119);
    for (int level = 0; level <= 8; ++level) EXPECT_EQ(values[level], 11) << "level " << level;
    EXPECT_EQ(values, channel(color, 0)) << "channels equal";
  }
  EXPECT_EQ(color.getOpacity(), 1.0);
  EXPECT_FALSE(color.isTableReferenced());
}

TEST(Color, FullContrastMakesEveryLevelTheFullColour) {
  CColor color;
  color.assign(200, 60, 30, 1.0, 0.5, 0);
  int r, g, b;
  color.getRGB(r, g, b, 255);
  for (int level = 0; level < 256; ++level) {
    int lr, lg, lb;
    color.getRGB(lr, lg, lb, level);
    EXPECT_EQ(lr, r);
    EXPECT_EQ(lg, g);
    EXPECT_EQ(lb, b);
  }
  // Level 255 lands within 1 of the requested colour, not exactly on it.
  EXPECT_NEAR(r, 200, 1);
  EXPECT_NEAR(g, 60, 1);
  EXPECT_NEAR(b, 30, 1);
  EXPECT_EQ(color.getOpacity(), 0.5);
}

TEST(Color, BrightnessShiftsTheFullColourInLightness) {
  CColor plain, brighter;
  plain.assign(100, 100, 100, 0.5, 1, 0);
  brighter.assign(100, 100, 100, 0.5, 1, 20);
  // Brightness 20 raises the top level of a grey above that of brightness 0.
  EXPECT_GT(channel(brighter, 0)[255], channel(plain, 0)[255]);
}

TEST(Color, ABrightnessBeyondAnyLightnessDrawsBlack) {
  // The lightness overflows, and the shades that are no numbers become 0, not undefined bytes.
  CColor color;
  color.assign(90, 93, 96, 0.5, 1, 1e300);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(channel(color, c), std::vector<int>(256, 0)) << "channel " << c;
}

TEST(Color, LinearRampsRoundHalvesAwayFromZero) {
  CColor color;
  color.setOpacity(0.3);
  color.assignLinear(255, 128, 1);
  // Each level is value·level/255, rounded. Red 255 at level 100 gives 100, and blue 1 at level
  // 127 gives 127/255 = 0.498, which rounds to 0.
  EXPECT_EQ(channel(color, 0)[100], 100);
  EXPECT_EQ(channel(color, 1)[1], 1) << "128 / 255 = 0.502 rounds up";
  EXPECT_EQ(channel(color, 1)[255], 128);
  EXPECT_EQ(channel(color, 2)[127], 0);
  EXPECT_EQ(channel(color, 2)[128], 1) << "128 / 255 = 0.502";
  EXPECT_EQ(color.getOpacity(), 0.3) << "opacity unchanged";

  CColor packed;
  // The packed value holds 0x80 in its top byte and 0xFF, 0x80, 0x01 below it, matching (255, 128,
  // 1); only the ramps are compared.
  packed.assignARGBIntLinear(int(0x80FF8001u));
  EXPECT_EQ(channel(packed, 0), channel(color, 0));
  EXPECT_EQ(channel(packed, 1), channel(color, 1));
  EXPECT_EQ(channel(packed, 2), channel(color, 2));
}

TEST(Color, LevelsOutsideTheTableAndColoursWithoutTableGiveWhite) {
  CColor color;
  color.assignLinear(0, 0, 0);
  // Levels past 255 and below 0 are read as white through both the int and the unsigned char
  // overloads.
  for (int level : {256, -1, 1000}) {
    int r = 0, g = 0, b = 0;
    color.getRGB(r, g, b, level);
    EXPECT_EQ(r + g + b, 3 * 255) << level;
    unsigned char br = 0, bg = 0, bb = 0;
    color.getRGB(br, bg, bb, level);
    EXPECT_EQ(br + bg + bb, 3 * 255) << level;
  }
  CColor none;
  int r = 0, g = 0, b = 0;
  none.getRGB(r, g, b, 10);
  EXPECT_EQ(r + g + b, 3 * 255);
  EXPECT_EQ(none.getTable(), nullptr);
}

TEST(Color, WithoutTableWritingFails) {
  CColor none;
  CWriteSeqBuffer out(256);
  CErrorCode err = none.writeToStream(out);
  ASSERT_TRUE(err);
  EXPECT_NE(lines(err).find("The colour has no shade table."), std::string::npos) << lines(err);
  // The failed write puts out nothing, not even the opacity.
  EXPECT_EQ(out.getWriteCount(), 0);
}

TEST(Color, HexTextConversions) {
  EXPECT_EQ(text(CColor::convertColorToHex(0x0A0B0C)), "0a0b0c");
  EXPECT_EQ(text(CColor::convertColorToHex(0xFF8000)), "ff8000");
  // -1 has no hex form. Parsing accepts either letter case and short text such as "7", and it
  // gives -1 for empty text and for any character outside the hex digits.
  EXPECT_EQ(text(CColor::convertColorToHex(-1)), "");
  struct Case {
    const char* text;
    int value;
  };
  for (const Case& c : {Case{"ff8000", 0xFF8000}, Case{"FF8000", 0xFF8000}, Case{"0a0b0c", 0x0A0B0C}, Case{"", -1},
                        Case{"12g4", -1}, Case{"#12", -1}, Case{"1 2", -1}, Case{"7", 7}})
    EXPECT_EQ(CColor::convertHexToColor(c.text), c.value) << c.text;
}

TEST(Color, SpectrumPositions) {
  struct Case {
    double x, r, g, b;
  };
  // Positions 0 and 1 both give red, 0.5 gives (0, 1, 1) and 1/12 gives (1, 0.5, 0); positions
  // outside 0 to 1, here -1 and 2, also give red.
  for (const Case& c : {Case{0, 1, 0, 0}, Case{0.5, 0, 1, 1}, Case{1, 1, 0, 0}, Case{1.0 / 12, 1, 0.5, 0},
                        Case{0.25, 0.5, 1, 0}, Case{0.75, 0.5, 0, 1}, Case{-1, 1, 0, 0}, Case{2, 1, 0, 0}}) {
    double r, g, b;
    CColor::getSpectrumColor(c.x, r, g, b);
    EXPECT_NEAR(r, c.r, 1e-12) << c.x;
    EXPECT_NEAR(g, c.g, 1e-12) << c.x;
    EXPECT_NEAR(b, c.b, 1e-12) << c.x;
  }
}

TEST(Color, ConversionStepsRoundTrip) {
  const CColor::CColorRGB rgb{200, 60, 30};
  CColor::CColorXYZ xyz, back;
  CColor::CColorLAB lab;
  CColor::CColorRGB result;
  // RGB to XYZ to Lab and back must return to the start within half a unit; white maps to Y 100
  // and lightness 100.
  CColor::convertRGBtoXYZ(rgb, xyz);
  CColor::convertXYZtoLAB(xyz, lab);
  CColor::convertLABtoXYZ(lab, back);
  CColor::convertXYZtoRGB(back, result);
  EXPECT_NEAR(back.x, xyz.x, 1e-9);
  EXPECT_NEAR(result.r, 200, 0.5);
  EXPECT_NEAR(result.g, 60, 0.5);
  EXPECT_NEAR(result.b, 30, 0.5);

  CColor::CColorXYZ white;
  CColor::convertRGBtoXYZ(CColor::CColorRGB{255, 255, 255}, white);
  EXPECT_NEAR(white.y, 100, 1e-9);
  CColor::CColorLAB whiteLab;
  CColor::convertXYZtoLAB(white, whiteLab);
  EXPECT_NEAR(whiteLab.l, 100, 1e-9);
  // convertXYZtoRGB does not clamp.
  CColor::CColorRGB bright;
  CColor::convertXYZtoRGB(CColor::CColorXYZ{150, 150, 150}, bright);
  EXPECT_GT(bright.g, 255);
}

TEST(Color, StoredFormIsOpacityAndTable) {
  CColor color;
  color.assign(10, 200, 90, 0.4, 0.75, 0);
  const Bytes bytes = written(color);
  // StoredBytes is the 8-byte opacity followed by TableBytes of table, the layout checked below.
  ASSERT_EQ(bytes.size(), std::size_t(CColor::StoredBytes));
  double opacity;
  std::memcpy(&opacity, bytes.data(), 8);
  EXPECT_EQ(opacity, 0.75);
  EXPECT_EQ(0, std::memcmp(bytes.data() + 8, color.getTable(), CColor::TableBytes));

  CMemoryReader reader(bytes.data(), int(bytes.size()));
  CColor copy;
  ASSERT_FALSE(copy.readFromStream(reader));
  EXPECT_FALSE(copy.isTableReferenced()) << "a memory reader gives no data pointer";
  EXPECT_EQ(copy.getOpacity(), 0.75);
  EXPECT_EQ(written(copy), bytes);
}

TEST(Color, ReadInPlaceFromAnEmbeddedResourceUsesItsBytes) {
  CColor color;
  color.assign(90, 80, 70, 0.5, 0.5, 0);
  const Bytes bytes = written(color);
  CScopedResource resource("test/color.bin", bytes);
  CResourceReader reader;
  ASSERT_FALSE(reader.open("test/color.bin"));
  CColor inPlace;
  inPlace.assignLinear(1, 2, 3);  // an own table that the read gives up
  ASSERT_FALSE(inPlace.readFromStream(reader));
  EXPECT_TRUE(inPlace.isTableReferenced());
  // The table pointer lies inside the resource's own bytes rather than in a copy.
  EXPECT_TRUE(resource.holds(inPlace.getTable(), CColor::TableBytes));
  EXPECT_EQ(written(inPlace), bytes) << "writes those same 768 bytes";

  // A copy shares the referenced table; a rebuild gives the colour its own table again.
  CColor copy(inPlace);
  EXPECT_EQ(copy.getTable(), inPlace.getTable());
  copy.assignLinear(5, 5, 5);
  EXPECT_FALSE(copy.isTableReferenced());
  EXPECT_NE(copy.getTable(), inPlace.getTable());
  EXPECT_EQ(written(inPlace), bytes) << "the resource's bytes are never written to";
}

TEST(Color, CopiesFollowTheSourcesTable) {
  CColor own, none, target;
  own.assign(1, 2, 3, 0.5, 0.2, 0);
  target = own;
  // Assigning from a colour that owns its table copies the table: a different pointer, the same
  // bytes.
  EXPECT_NE(target.getTable(), own.getTable());
  EXPECT_EQ(0, std::memcmp(target.getTable(), own.getTable(), CColor::TableBytes));
  EXPECT_EQ(target.getOpacity(), 0.2);
  target = none;
  EXPECT_EQ(target.getTable(), nullptr) << "a source without table frees the own table";
  EXPECT_EQ(target.getOpacity(), 1.0);
}

TEST(Color, ACutTableKeepsNoPointerPastTheResource) {
  CColor color;
  color.assignLinear(7, 8, 9);
  const Bytes full = written(color);
  // The lengths cover no data, half the opacity, the opacity alone, one table byte, part of the
  // table and all but the last byte.
  for (int length : {0, 4, 8, 9, 400, CColor::StoredBytes - 1}) {
    const Bytes cut(full.begin(), full.begin() + length);
    CScopedResource resource("test/cut-color.bin", cut);
    CResourceReader reader;
    ASSERT_FALSE(reader.open("test/cut-color.bin"));
    CColor target;
    target.assignLinear(1, 1, 1);
    const unsigned char* before = target.getTable();
    EXPECT_TRUE(target.readFromStream(reader)) << length;
    EXPECT_EQ(target.getTable(), before) << "the table held before stays, length " << length;
    EXPECT_FALSE(target.isTableReferenced());

    // The same cut bytes through a memory reader: the failed read leaves a fresh colour without
    // any table.
    CMemoryReader memory(cut.data(), int(cut.size()));
    CColor fresh;
    EXPECT_TRUE(fresh.readFromStream(memory));
    EXPECT_EQ(fresh.getTable(), nullptr) << "nothing half-read is kept, length " << length;
  }
}

}  // namespace
}  // namespace qen::test
