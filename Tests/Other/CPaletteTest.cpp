/*
 * The palette is checked through findColor, which returns a reference. The tests compare addresses
 * to tell which member was found. A missing name logs one console line and returns the palette's
 * default colour. A gradient is a name with a member count, and a position in it selects the
 * member named "name|k". The storing and loading tests check that colours, gradients and the
 * default survive a round trip, and that a palette loaded from an embedded resource keeps its
 * colour tables inside that resource.
 */
#include <gtest/gtest.h>

#include "Core/CConsoleCapture.h"
#include "Other/CPalette.h"
#include "ResourceSetTestSupport.h"

namespace qen::test {
namespace {

/// The colour's level-255 red and its opacity, enough to tell the sample colours apart.
std::pair<int, double> identity(const CColor& color) {
  // Only red and opacity are compared, which is enough to tell the sample colours apart.
  int r, g, b;
  color.getRGB(r, g, b, 255);
  return {r, color.getOpacity()};
}

TEST(Palette, GradientPositionsPickTheirMembers) {
  CPalette palette;
  buildSamplePalette(palette);
  CConsoleCapture log;
  struct Case {
    double position;
    const char* member;
  };
  // "Accent" has four members, so k = position × 3, rounded half away from zero. Thus 0.5 × 3 =
  // 1.5 gives 2, 0.16 × 3 = 0.48 gives 0, and 0.17 × 3 = 0.51 gives 1.
  for (const Case& c : {Case{0, "Accent|0"}, Case{0.5, "Accent|2"}, Case{1, "Accent|3"}, Case{0.16, "Accent|0"},
                        Case{0.17, "Accent|1"}}) {
    EXPECT_EQ(&palette.findColor("Accent", c.position), &palette.findColor(c.member, 0)) << c.position;
  }
  EXPECT_EQ(log.getLineCount(), 0);
  // Positions outside 0 … 1 are not clamped: 1.2 × 3 = 3.6 gives k = 4, which does not exist, so
  // it is logged and the default is returned.
  EXPECT_EQ(&palette.findColor("Accent", 1.2), &palette.getDefaultColor());
  ASSERT_EQ(log.getLineCount(), 1);
  EXPECT_EQ(text(log.getLine(0)), "Color not found: 'Accent|4'");
  EXPECT_EQ(&palette.findColor("Accent", -0.5), &palette.getDefaultColor());
  EXPECT_EQ(text(log.getLine(1)), "Color not found: 'Accent|-2'") << "-1.5 rounds away from zero";
}

TEST(Palette, AGradientOfOneColourMapsEveryPositionToItsFirst) {
  CPalette palette;
  buildSamplePalette(palette);
  // With one member the factor is 0, so every position, even 7.0, gives "One|0".
  palette.setGradient("One", 1);
  CColor member;
  member.assignLinear(1, 2, 3);
  palette.setColor("One|0", member);
  for (double position : {0.0, 0.5, 1.0, 7.0})
    EXPECT_EQ(&palette.findColor("One", position), &palette.findColor("One|0", 0));
}

TEST(Palette, UnknownNamesLogOneLineAndGiveTheDefaultColour) {
  CPalette palette;
  CConsoleCapture log;
  const CColor& found = palette.findColor("Nowhere", 0);
  EXPECT_EQ(&found, &palette.getDefaultColor());
  EXPECT_EQ(found.getOpacity(), 1.0);
  // A palette with no colours still has a default: opaque, with no table.
  EXPECT_EQ(found.getTable(), nullptr) << "the initial default colour";
  ASSERT_EQ(log.getLineCount(), 1);
  EXPECT_EQ(text(log.getLine(0)), "Color not found: 'Nowhere'");
}

TEST(Palette, StoresAndLoadsEveryColourAndGradientAndRestoresTheDefault) {
  CPalette built;
  buildSamplePalette(built);
  // The sample palette has one gradient, so adding "Zeta" makes two.
  built.setGradient("Zeta", 2);
  CPalette loaded;
  CConsoleCapture log;
  ASSERT_FALSE(loadFromBytes(loaded, stored(built)));
  EXPECT_EQ(log.getLineCount(), 0);
  ASSERT_EQ(loaded.getColors().count, built.getColors().count);
  for (auto it = built.getColors().begin(); it != built.getColors().end(); ++it) {
    const CColor& color = loaded.findColor(it.key(), 0);
    EXPECT_EQ(color.getOpacity(), it.value().getOpacity()) << text(it.key());
    EXPECT_EQ(0, std::memcmp(color.getTable(), it.value().getTable(), CColor::TableBytes)) << text(it.key());
  }
  EXPECT_EQ(loaded.getGradients().count, 2);
  EXPECT_EQ(loaded.getGradients().findNode(CString("Zeta"))->value, 2);
  EXPECT_EQ(identity(loaded.getDefaultColor()), identity(built.findColor("Default", 0)));
  // The loaded default matches the "Default" colour but is its own copy, with a separate table.
  EXPECT_NE(loaded.getDefaultColor().getTable(), loaded.findColor("Default", 0).getTable()) << "a copy";
  // Storing the loaded palette gives the same bytes as storing the one it was built from.
  EXPECT_EQ(stored(loaded), stored(built));
}

TEST(Palette, ColoursOfAnEmbeddedResourcePointIntoIt) {
  CPalette built;
  buildSamplePalette(built);
  CScopedResource resource("test/palette.plte", stored(built));
  CPalette loaded;
  ASSERT_FALSE(loaded.loadSet(CString("test/palette.plte")));
  for (auto it = loaded.getColors().begin(); it != loaded.getColors().end(); ++it) {
    EXPECT_TRUE(it.value().isTableReferenced()) << text(it.key());
    EXPECT_TRUE(resource.holds(it.value().getTable(), CColor::TableBytes));
  }
  // Even the copy made for the default keeps pointing into the resource rather than owning a
  // table.
  EXPECT_TRUE(loaded.getDefaultColor().isTableReferenced()) << "the copy shares the referenced table";
}

TEST(Palette, ADefaultDeclaredOnlyAsAGradientDoesNotResolve) {
  CPalette built;
  CColor color;
  color.assignLinear(9, 9, 9);
  // Only "Default|0" exists as a colour; "Default" itself is a gradient.
  built.setColor("Default|0", color);
  built.setGradient("Default", 1);
  CPalette loaded;
  CConsoleCapture log;
  ASSERT_FALSE(loadFromBytes(loaded, stored(built)));
  ASSERT_EQ(log.getLineCount(), 1);
  // Loading looks for a colour named exactly "Default" and does not resolve it through the
  // gradient, so it logs once and the default keeps no table.
  EXPECT_EQ(text(log.getLine(0)), "Color not found: 'Default'");
  EXPECT_EQ(loaded.getDefaultColor().getTable(), nullptr);
}

TEST(Palette, VersionZeroGivesAnEmptyColourTable) {
  CPalette palette;
  buildSamplePalette(palette);
  // Four zero bytes are the whole stream of version 0. The load succeeds, clears the colours and
  // keeps the gradient table the sample built.
  const Bytes version0 = {0, 0, 0, 0};
  ASSERT_FALSE(loadFromBytes(palette, version0));
  EXPECT_EQ(palette.getColors().count, 0);
  EXPECT_EQ(palette.getGradients().count, 1) << "the gradient table stays";
}

TEST(Palette, AColourThatFailsIsNotKept) {
  CPalette built;
  buildSamplePalette(built);
  Bytes bytes = stored(built);
  // A stream cut partway through the first colour makes the load fail, and that partly read colour
  // is not added.
  bytes.resize(4 + 4 + 4 + 7 + 8 + 100);  // inside the first colour, "Accent|0"
  CPalette loaded;
  EXPECT_TRUE(loadFromBytes(loaded, bytes));
  EXPECT_EQ(loaded.getColors().count, 0);
}

}  // namespace
}  // namespace qen::test
