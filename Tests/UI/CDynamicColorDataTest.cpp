// The computed records of the run-time colour scheme: hover names, gradient steps and their
// interpolation, the change check, step look-ups and the stored record with its checks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Audio/AudioTestSupport.h"
#include "Core/CMemoryReader.h"
#include "Core/StreamTestSupport.h"
#include "UI/CDynamicColor.h"
#include "UI/CDynamicColorData.h"

namespace qen::test {
namespace {

/// A colour assigned as the record assigns its steps.
CColor assigned(int r, int g, int b, double contrast, double opacity, double brightness) {
  // Builds the expected colour with the same assign call a step uses, so a test can compare whole
  // shade tables instead of sampling pixels.
  CColor color;
  color.assign(r, g, b, contrast, opacity, brightness);
  return color;
}

// A missing colour or a colour without a table never matches, so a step that no update has
// computed yet fails the comparison. The opacity is compared as well as the table bytes.
bool sameTable(const CColor* a, const CColor& b) {
  return a && a->getTable() && b.getTable() && std::memcmp(a->getTable(), b.getTable(), CColor::TableBytes) == 0 &&
         a->getOpacity() == b.getOpacity();
}

// A write error counts as a test failure, but the bytes gathered so far are still returned so the
// caller's comparison also runs.
Bytes recordBytes(const CDynamicColorData& data) {
  CVectorOutput out;
  CErrorCode err = data.writeToStream(out);
  EXPECT_FALSE(err);
  return out.bytes;
}

// The cases expect "_Hover" after a one-part name and plain "Hover" after a name with an inner
// underscore. A leading underscore, as in "_X", counts as no separator.
TEST(DynamicColor, HoverNamesFollowTheNumberOfParts) {
  struct Case {
    const char* name;
    const char* hover;
  } cases[] = {{"Panel", "Panel_Hover"}, {"Button_Active", "Button_ActiveHover"}, {"_X", "_X_Hover"},
               {"A__B", "A__BHover"}};
  for (const Case& c : cases) EXPECT_EQ(narrow(CDynamicColor::makeHoverName(c.name)), c.hover) << c.name;
}

TEST(DynamicColorData, ANewRecordHasItsStepsWithoutTablesAndComputesOnItsFirstUpdate) {
  // Two steps plus a hover colour. The steps exist at once but hold no table until an update with
  // new values computes them.
  CDynamicColorData data(2, true);
  EXPECT_EQ(data.getStepCount(), 2);
  EXPECT_EQ(data.getColor(0)->getTable(), nullptr);
  // Values equal to the starting ones count as no change, so nothing is computed and step 0 still
  // has no table.
  EXPECT_FALSE(data.update(-1.0, -1.0, -1.0, -1, -1, -1)) << "the starting values";
  EXPECT_EQ(data.getColor(0)->getTable(), nullptr);
  // The tone 0x808080 gives 128 in each channel. Step 0 is assigned brightness 0 and the hover
  // colour brightness 10.
  EXPECT_TRUE(data.update(0, 0.5, 1.0, 0x808080, -1, -1));
  EXPECT_TRUE(sameTable(data.getColor(0), assigned(128, 128, 128, 0.5, 1.0, 0)));
  EXPECT_TRUE(sameTable(data.getHoverColor(), assigned(128, 128, 128, 0.5, 1.0, 10.0)));
  const unsigned char before = data.getColor(1)->getTable()[100];
  // The change check treats these values as equal, so update reports no change and step 1 keeps
  // its bytes.
  EXPECT_FALSE(data.update(1e-17, 0.5 + 1e-17, 1.0, 0x808080, -1, -1)) << "within the double epsilon";
  EXPECT_EQ(data.getColor(1)->getTable()[100], before);
}

TEST(DynamicColorData, TwoToneStepsInterpolateEachChannelRounded) {
  // Sixteen steps without hover, running from the first tone to black. The third tone, -1, is
  // unused.
  CDynamicColorData data(16, false);
  ASSERT_TRUE(data.update(0, 0.5, 1.0, 0xfe5555, 0x000000, -1));
  EXPECT_TRUE(sameTable(data.getColor(0), assigned(254, 85, 85, 0.5, 1.0, 0)));
  EXPECT_TRUE(sameTable(data.getColor(1), assigned(0, 0, 0, 0.5, 1.0, 0)));
  // Position 8/15 picks step 8 of steps 0 to 15, so each channel keeps 7/15 of the first tone. 254
  // × 7/15 = 118.5 rounds to 119, and 85 × 7/15 = 39.7 rounds to 40.
  EXPECT_TRUE(sameTable(data.getColor(8.0 / 15), assigned(119, 40, 40, 0.5, 1.0, 0))) << "step 8";
  EXPECT_EQ(data.getHoverColor(), nullptr);
}

TEST(DynamicColorData, ThreeToneStepsPassThroughTheMiddleTone) {
  CDynamicColorData data(3, false);
  // With three tones, step 0 takes the first tone, the middle step the second and the last step
  // the third.
  ASSERT_TRUE(data.update(0, 0.5, 1.0, 0x102030, 0x405060, 0x708090));
  EXPECT_TRUE(sameTable(data.getColor(0), assigned(0x10, 0x20, 0x30, 0.5, 1.0, 0)));
  EXPECT_TRUE(sameTable(data.getColor(0.5), assigned(0x40, 0x50, 0x60, 0.5, 1.0, 0)));
  EXPECT_TRUE(sameTable(data.getColor(1), assigned(0x70, 0x80, 0x90, 0.5, 1.0, 0)));
}

TEST(DynamicColorData, PositionsChooseTheNearestStepAndStepZeroOutside) {
  // The four steps sit at positions 0, 1/3, 2/3 and 1, and a position p selects step round(p × 3).
  // Nothing is computed here, so only the returned pointers are compared.
  CDynamicColorData data(4, false);
  EXPECT_EQ(data.getColor(0.5), data.getColor(2.0 / 3)) << "round(1.5) = 2";
  EXPECT_EQ(data.getColor(-1.0), data.getColor(0));
  EXPECT_EQ(data.getColor(7.0), data.getColor(0));
  CDynamicColorData empty(0, false);
  EXPECT_EQ(empty.getColor(0), nullptr) << "a record without steps gives no colour";
}

TEST(DynamicColorData, TheRecordRoundTripsByteForByte) {
  CDynamicColorData data(2, true);
  // The first three arguments and the three tones are stored as given. A tone of -1 marks it
  // unused.
  ASSERT_TRUE(data.update(3.5, 0.25, 0.75, 0x112233, 0x445566, -1));
  const Bytes bytes = recordBytes(data);
  // The record is a fixed head, then one stored colour per step plus one for the hover colour,
  // then one flag byte. Here that is 2 + 1 = 3 colours.
  ASSERT_EQ(bytes.size(), std::size_t(CDynamicColorData::FixedBytes + 3 * CColor::StoredBytes + 1));
  Bytes head = ByteBuilder().f64(3.5).f64(0.25).f64(0.75).i32(0x112233).i32(0x445566).i32(-1).i32(2).bytes;
  EXPECT_TRUE(std::equal(head.begin(), head.end(), bytes.begin()));
  // The hover flag is the byte after the last stored colour.
  EXPECT_EQ(bytes[CDynamicColorData::FixedBytes + 2 * CColor::StoredBytes], 1) << "hasHover";

  // The target starts with five steps and no hover. Reading replaces both with the stored values,
  // and writing it again reproduces the input exactly.
  CDynamicColorData read(5, false);
  CMemoryReader reader(bytes.data(), int(bytes.size()));
  ASSERT_FALSE(read.readFromStream(reader));
  EXPECT_EQ(read.getStepCount(), 2);
  EXPECT_TRUE(read.getIsHoverable());
  EXPECT_EQ(recordBytes(read), bytes);
}

TEST(DynamicColorData, ACutOrImplausibleRecordFailsAndLeavesTheRecordAsItWas) {
  CDynamicColorData data(2, true);
  ASSERT_TRUE(data.update(3.5, 0.25, 0.75, 0x112233, 0x445566, -1));
  const Bytes bytes = recordBytes(data);
  CDynamicColorData target(1, false);
  ASSERT_TRUE(target.update(0, 0.5, 1, 0xabcdef, -1, -1));
  const Bytes before = recordBytes(target);
  // Every prefix shorter than the whole record must fail and leave the target's serialised bytes
  // as they were, so a read either completes or changes nothing.
  for (std::size_t length = 0; length < bytes.size(); ++length) {
    Bytes cut(bytes.begin(), bytes.begin() + long(length));
    CMemoryReader reader(cut.data(), int(cut.size()));
    EXPECT_TRUE(isError(target.readFromStream(reader))) << length;
    ASSERT_EQ(recordBytes(target), before) << length;
  }
  // The bytes hold room for exactly one stored colour and a zero flag byte. Count -1 is negative,
  // while counts 2 and 0x7FFFFFFF ask for more colours than the bytes hold.
  for (int count : {-1, 2, 0x7FFFFFFF}) {
    Bytes bad = ByteBuilder().f64(0).f64(0).f64(1).i32(0).i32(-1).i32(-1).i32(count).raw(Bytes(CColor::StoredBytes + 1, 0)).bytes;
    CMemoryReader reader(bad.data(), int(bad.size()));
    EXPECT_TRUE(isError(target.readFromStream(reader))) << count;
    EXPECT_EQ(recordBytes(target), before) << count;
  }
}

}  // namespace
}  // namespace qen::test
