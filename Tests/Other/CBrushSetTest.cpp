/*
 * Tests of loading brush sets: finding a brush by width, choosing each brush's variant by the
 * interface scale, where the stamps end up, and refusing damaged brushes. Sets come from
 * buildSampleBrushSet, are stored to bytes and are loaded back either from memory through
 * loadFromBytes or from an embedded resource through loadSet. The two paths differ in whether the
 * stamps are the brush's own copy or point into the resource. oneBrush hand-writes single-brush
 * sets so that each damaged field can be set on its own.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Core/CMemoryReader.h"
#include "Other/CBrushSet.h"
#include "ResourceSetTestSupport.h"

namespace qen::test {
namespace {

TEST(BrushSet, FindsTheNearestNominalWidthFirstOfEquals) {
  CBrushSet set;
  buildSampleBrushSet(set);
  struct Case {
    double width, expected;
  };
  // Width 100 yields 3.5, the brush nearest it, and widths below the smallest nominal width,
  // negative ones included, yield the 0.0 brush.
  for (const Case& c :
       {Case{1.0, 1.5}, Case{1.75, 1.5}, Case{100, 3.5}, Case{0.7, 0.0}, Case{-5, 0.0}, Case{2.3, 2.25}}) {
    const CBrush* brush = set.findBrush(c.width);
    ASSERT_TRUE(brush) << c.width;
    EXPECT_EQ(brush->getNominalWidth(), c.expected) << c.width;
  }
  EXPECT_EQ(set.findBrush(200000), nullptr) << "a brush at distance 99999 or more is never chosen";
  // A NaN width is at no finite distance from any brush, so none is chosen.
  EXPECT_EQ(set.findBrush(std::nan("")), nullptr);
  CBrushSet empty;
  for (double width : {0.0, 1.0, 100.0}) EXPECT_EQ(empty.findBrush(width), nullptr);
}

TEST(BrushSet, EachBrushKeepsTheVariantNearestTheInterfaceScale) {
  CBrushSet built;
  buildSampleBrushSet(built);
  const Bytes bytes = stored(built);
  struct Case {
    double interfaceScale, variant;
  };
  // Interface scale 1.1 is nearer 1.0 than 1.25 and takes the 1.0 variant, while 1.2 is nearer
  // 1.25. Every built brush has variants 0.8, 1.0 and 1.25, since findNode is dereferenced for
  // each.
  for (const Case& c : {Case{1.1, 1.0}, Case{1.2, 1.25}, Case{0.8, 0.8}, Case{0.9, 0.8}}) {
    CScopedInterfaceScale scale(c.interfaceScale);
    CBrushSet loaded;
    CErrorCode err = loadFromBytes(loaded, bytes);
    ASSERT_FALSE(err) << lines(err);
    ASSERT_EQ(loaded.getBrushCount(), built.getBrushCount());
    for (int i = 0; i < built.getBrushCount(); ++i) {
      const CBrush::CScaledData& expected = built.getBrush(i)->getVariants().findNode(c.variant)->value;
      const CBrush* brush = loaded.getBrush(i);
      EXPECT_EQ(brush->getNominalWidth(), built.getBrush(i)->getNominalWidth());
      EXPECT_EQ(brush->getPrecision(), 2);
      EXPECT_EQ(brush->getStampSize(), expected.stampSize);
      EXPECT_EQ(brush->getScaledWidth(), expected.scaledWidth);
      // Loaded from a memory buffer, the stamps are the brush's own copy, unlike the resource case
      // below.
      EXPECT_FALSE(brush->isStampDataReferenced());
      EXPECT_EQ(Bytes(brush->getStamps(), brush->getStamps() + expected.stamps.getCapacity()),
                toBytes(expected.stamps));
      EXPECT_EQ(brush->getVariants().count, 0) << "reading never fills the variants";
    }
  }
}

TEST(BrushSet, StampsOfAnEmbeddedResourcePointIntoIt) {
  CBrushSet built;
  buildSampleBrushSet(built);
  CScopedResource resource("Gfx/Brushes/test.bs", stored(built));
  CScopedInterfaceScale scale(1.25);
  CBrushSet loaded;
  CErrorCode err = loaded.loadSet(CString("Gfx/Brushes/test.bs"));
  ASSERT_FALSE(err) << lines(err);
  for (int i = 0; i < loaded.getBrushCount(); ++i) {
    const CBrush* brush = loaded.getBrush(i);
    EXPECT_TRUE(brush->isStampDataReferenced());
    // With the sample precision 2 the stamp block is s·s·4² bytes, so a stamp size of 3 gives
    // 3·3·16 = 144.
    const int bytes = brush->getStampSize() * brush->getStampSize() * 16;
    EXPECT_TRUE(resource.holds(brush->getStamps(), bytes));
    EXPECT_EQ(Bytes(brush->getStamps(), brush->getStamps() + bytes),
              toBytes(built.getBrush(i)->getVariants().findNode(1.25)->value.stamps));
  }
}

TEST(BrushSet, ABrushWithoutVariantsHasNoStamps) {
  CBrushSet built;
  // Handed to addBrush and not deleted here.
  auto* bare = new CBrush;
  bare->setNominal(2.0, 4);
  built.addBrush(bare);
  CBrushSet loaded;
  ASSERT_FALSE(loadFromBytes(loaded, stored(built)));
  ASSERT_EQ(loaded.getBrushCount(), 1);
  // With no variant stored, the read brush has no stamps, yet its precision 4 still comes through;
  // a stored variant of stamp size 0 is refused below.
  EXPECT_EQ(loaded.getBrush(0)->getStampSize(), 0);
  EXPECT_EQ(loaded.getBrush(0)->getStamps(), nullptr);
  EXPECT_EQ(loaded.getBrush(0)->getPrecision(), 4);
}

/// A stored brush set of one brush with one variant of scale 1.0.
Bytes oneBrush(double nominal, int precision, int stampSize, double scaledWidth, int count, int stampBytes) {
  // Lays the bytes out in host order: two 32-bit words ahead of the brush, skipped when the brush
  // is read alone below, then the nominal width, the precision, a 1 and the scale 1.0 for the
  // single variant, the stamp size, the scaled width, the stated byte count and stampBytes bytes
  // of 0x80. Count and stampBytes are passed separately so that the stated size and the bytes
  // present can disagree.
  Bytes out;
  auto put32 = [&](std::int32_t v) {
    const auto* p = reinterpret_cast<const unsigned char*>(&v);
    out.insert(out.end(), p, p + 4);
  };
  auto putDouble = [&](double v) {
    const auto* p = reinterpret_cast<const unsigned char*>(&v);
    out.insert(out.end(), p, p + 8);
  };
  put32(1), put32(1);
  putDouble(nominal), put32(precision), put32(1), putDouble(1.0);
  put32(stampSize), putDouble(scaledWidth), put32(count);
  out.insert(out.end(), std::size_t(stampBytes), 0x80);
  return out;
}

TEST(BrushSet, DamagedBrushesFailAndTheSetKeepsNone) {
  // Precision 2 and stamp size 3 need 3·3·4² = 144 stamp bytes, so a count of 144 with 144 bytes
  // is the accepted reference case.
  EXPECT_FALSE(loadFromBytes(*std::make_unique<CBrushSet>(), oneBrush(1.5, 2, 3, 1.25, 144, 144))) << "the valid form";
  struct Case {
    const char* what;
    Bytes bytes;
  };
  // The size limits: 2·2·4^15 = 2^32 and 65536·65536 = 2^32 both pass 32 bits, and so does 4^22
  // even with a 1 × 1 stamp. 46340·46340 = 2147395600 still fits, yet only 10 bytes follow it.
  // 0.0624 lies just below 1/16 = 0.0625.
  const Case cases[] = {
      {"precision 23", oneBrush(1.5, 23, 1, 1.25, 0, 0)},
      {"negative precision", oneBrush(1.5, -1, 1, 1.25, 1, 1)},
      {"stamp size 0", oneBrush(1.5, 2, 0, 1.25, 0, 0)},
      {"negative stamp size", oneBrush(1.5, 0, -3, 1.25, 9, 9)},
      {"scaled width not a number", oneBrush(1.5, 2, 3, std::nan(""), 144, 144)},
      {"infinite scaled width", oneBrush(1.5, 2, 3, INFINITY, 144, 144)},
      {"block one byte short of s·s·4^p", oneBrush(1.5, 2, 3, 1.25, 143, 143)},
      {"block one byte too long", oneBrush(1.5, 2, 3, 1.25, 145, 145)},
      {"s·s·4^p beyond 32 bits", oneBrush(1.5, 15, 2, 1.25, 0, 0)},
      {"s·s beyond 32 bits", oneBrush(1.5, 0, 65536, 1.25, 0, 0)},
      {"precision 22 with a stamp", oneBrush(1.5, 22, 1, 1.25, 0, 0)},
      {"count beyond the data", oneBrush(1.5, 0, 46340, 1.25, 46340 * 46340, 10)},
      {"nominal width 1e-6", oneBrush(1e-6, 2, 3, 1.25, 144, 144)},
      {"nominal width just below 1/16", oneBrush(0.0624, 2, 3, 1.25, 144, 144)},
  };
  // Each damaged set reports an error and keeps no brush at all.
  for (const Case& c : cases) {
    CBrushSet loaded;
    EXPECT_TRUE(loadFromBytes(loaded, c.bytes)) << c.what;
    EXPECT_EQ(loaded.getBrushCount(), 0) << c.what;
  }
  CBrush brush;
  const Bytes bad = oneBrush(1.5, 2, 3, 1.25, 143, 143);
  // Skipping the first eight bytes reads the brush on its own, with a block one byte short of 144.
  CMemoryReader reader(bad.data() + 8, int(bad.size()) - 8);
  EXPECT_TRUE(brush.readFromStream(reader));
  EXPECT_EQ(brush.getStamps(), nullptr) << "a brush whose read failed holds no stamps";
  EXPECT_EQ(brush.getStampSize(), 0);
}

TEST(BrushSet, AWidthTooNarrowToStrokeIsRefusedByTheResourceReaderAndZeroIsKept) {
  // The line drawer stamps every quarter of the nominal width: a brush of width 1e-6 would put a
  // million stamps on each short segment. Width 0, and what the drawer takes as 0, stamp only
  // the ends.
  struct Case {
    double nominal;
    bool loads;
  };
  // 1/17 ≈ 0.0588 falls below 1/16 and is refused, while 1/16 itself, 0, negative widths and NaN
  // all load.
  for (const Case& c : {Case{1e-6, false}, Case{1.0 / 17, false}, Case{0.0, true}, Case{1.0 / 16, true},
                        Case{-2.0, true}, Case{std::nan(""), true}}) {
    CScopedResource resource("Gfx/Brushes/narrow.bs", oneBrush(c.nominal, 2, 3, 1.25, 144, 144));
    CBrushSet loaded;
    CErrorCode err = loaded.loadSet(CString("Gfx/Brushes/narrow.bs"));
    EXPECT_EQ(!err, c.loads) << c.nominal << lines(err);
    EXPECT_EQ(loaded.getBrushCount(), c.loads ? 1 : 0) << c.nominal;
    if (err) {
      EXPECT_NE(lines(err).find("Damaged brush: nominal width"), std::string::npos) << lines(err);
    }
  }
}

TEST(BrushSet, ABrushThatFailsIsFreedAndThoseBeforeItStay) {
  CBrushSet built;
  buildSampleBrushSet(built);
  Bytes bytes = stored(built);
  // Cutting the last byte damages only the last brush: the load reports an error, while the five
  // brushes read before it stay.
  bytes.resize(bytes.size() - 1);
  CBrushSet loaded;
  EXPECT_TRUE(loadFromBytes(loaded, bytes));
  EXPECT_EQ(loaded.getBrushCount(), 5);
}

}  // namespace
}  // namespace qen::test
