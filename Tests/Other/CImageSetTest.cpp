/*
 * Checks that image sets and fonts survive a round trip through their binary stream. Each test
 * builds a set with the shared helpers, writes it with stored, and reads it back with
 * loadFromBytes or loadSet, usually under a chosen interface scale. It then compares images,
 * layers and pixel blocks with what was built. Other tests patch single bytes of the written
 * stream to produce out-of-range indices, truncated images or negative layer counts, and check
 * what the loader keeps and what it reports.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "Core/CConsoleCapture.h"
#include "Other/CFont.h"
#include "Other/CImageSet.h"
#include "ResourceSetTestSupport.h"

namespace qen::test {
namespace {

// Copies a layer's pixel block into a byte vector so two blocks can be compared with EXPECT_EQ and
// printed when they differ.
Bytes blockOf(const CImageLayerData& data) {
  return Bytes(data.getPixelBlock(), data.getPixelBlock() + data.getPixelBlockSize());
}

/// Every layer of loaded, read at the interface scale, equals the variant of expectedScale of built, byte for byte.
void expectVariantsOf(const CImageSet& built, const CImageSet& loaded, double expectedScale) {
  ASSERT_EQ(loaded.getImageCount(), built.getImageCount());
  for (int i = 0; i < built.getImageCount(); ++i) {
    const CImage* source = built.getImage(i);
    const CImage* image = loaded.getImage(i);
    // Empty slots must line up: an image missing from the built set must be missing from the
    // loaded one too, and the reverse.
    ASSERT_EQ(image == nullptr, source == nullptr) << i;
    if (!source) continue;
    ASSERT_EQ(image->getLayerCount(), source->getLayerCount());
    for (int k = 0; k < source->getLayerCount(); ++k) {
      const CImageLayer* layer = image->getLayer(k);
      // findNode is dereferenced without a check, so expectedScale must be one of the scales the
      // built layer stores a variant for.
      const CImageLayerData& expected = source->getLayer(k)->getVariants().findNode(expectedScale)->value;
      const CImageLayerData& data = layer->getData();
      EXPECT_EQ(layer->getColorNumber(), source->getLayer(k)->getColorNumber());
      EXPECT_EQ(data.width, expected.width);
      EXPECT_EQ(data.height, expected.height);
      EXPECT_EQ(data.x, expected.x);
      EXPECT_EQ(data.y, expected.y);
      EXPECT_EQ(data.boxWidth, expected.boxWidth);
      EXPECT_EQ(data.boxHeight, expected.boxHeight);
      EXPECT_EQ(data.representativeColor, expected.representativeColor);
      EXPECT_EQ(data.bytesPerPixel, expected.bytesPerPixel);
      EXPECT_EQ(blockOf(data), blockOf(expected)) << "image " << i << " layer " << k;
    }
  }
}

TEST(ImageSet, StoredAtThreeScalesLoadsTheChosenVariantByteForByte) {
  CImageSet built;
  buildSampleImageSet(built);
  const Bytes bytes = stored(built);
  struct Case {
    double interfaceScale, variant;
  };
  // Each case pairs the interface scale with the variant it must select; here they coincide
  // because a variant is stored at each of these scales.
  for (const Case& c : {Case{0.8, 0.8}, Case{1.0, 1.0}, Case{1.25, 1.25}}) {
    CScopedInterfaceScale scale(c.interfaceScale);
    CImageSet loaded;
    CErrorCode err = loadFromBytes(loaded, bytes);
    ASSERT_FALSE(err) << lines(err);
    expectVariantsOf(built, loaded, c.variant);
    // Read from a plain byte buffer, the pixels are not references into that buffer, unlike the
    // embedded-resource test below.
    EXPECT_FALSE(loaded.getImage(1)->getFirstLayer()->getData().isPixelBlockReferenced());
  }
}

// At a scale no variant was stored for, the nearest variant is redrawn at the scale's size.
TEST(ImageSet, AtAScaleWithoutAVariantTheNearestIsRedrawnForIt) {
  CImageSet built;
  buildSampleImageSet(built);
  const Bytes bytes = stored(built);
  struct Case {
    double interfaceScale, variant;
  };
  // At 1.1 the nearest stored variant is 1.0; at 2.0 it is 1.25, the largest one stored.
  for (const Case& c : {Case{1.1, 1.0}, Case{2.0, 1.25}}) {
    SCOPED_TRACE(c.interfaceScale);
    CScopedInterfaceScale scale(c.interfaceScale);
    CImageSet loaded;
    CErrorCode err = loadFromBytes(loaded, bytes);
    ASSERT_FALSE(err) << lines(err);
    // Example: at scale 2.0 from variant 1.25 the factor is 1.6, so a layer 10 pixels wide is
    // expected at lround(16.0) = 16.
    const double factor = c.interfaceScale / c.variant;
    for (int i = 0; i < built.getImageCount(); ++i) {
      const CImage* source = built.getImage(i);
      if (!source) continue;
      for (int k = 0; k < source->getLayerCount(); ++k) {
        const CImageLayerData& expected = source->getLayer(k)->getVariants().findNode(c.variant)->value;
        const CImageLayer* layer = loaded.getImage(i)->getLayer(k);
        EXPECT_EQ(layer->getDataScale(), c.interfaceScale);
        // A zero dimension stays 0, and any positive one is at least 1, so a tiny layer never
        // rounds away.
        EXPECT_EQ(layer->getData().width, expected.width > 0 ? std::max(1L, std::lround(expected.width * factor)) : 0);
        EXPECT_EQ(layer->getData().height, expected.height > 0 ? std::max(1L, std::lround(expected.height * factor)) : 0);
        EXPECT_EQ(layer->getData().bytesPerPixel, expected.bytesPerPixel);
        if (expected.width > 0 && expected.height > 0) {
          // The redrawn pixels themselves are not predicted; the check only requires that the
          // block is consistent with its new width, height and bytes per pixel.
          EXPECT_TRUE(CImageLayerData::isValidPixelBlock(layer->getData().getPixelBlock(), layer->getData().getPixelBlockSize(),
                                                         layer->getData().width, layer->getData().height,
                                                         layer->getData().bytesPerPixel));
        }
      }
    }
  }
}

TEST(ImageSet, ReadFromAnEmbeddedResourceItsPixelBlocksPointIntoIt) {
  CImageSet built;
  buildSampleImageSet(built);
  const Bytes bytes = stored(built);
  // The resource stays registered under this path for the scope, which is how loadSet finds the
  // bytes.
  CScopedResource resource("Gfx/Imagesets/test.is", bytes);
  CScopedInterfaceScale scale(1.25);
  CImageSet loaded;
  CErrorCode err = loaded.loadSet(CString("Gfx/Imagesets/test.is"));
  ASSERT_FALSE(err) << lines(err);
  expectVariantsOf(built, loaded, 1.25);
  // For these images isPixelBlockReferenced is true and resource.holds confirms the block lies
  // inside the resource's bytes, so the layers depend on the resource staying alive.
  for (int i : {1, 2, 5}) {
    const CImageLayerData& data = loaded.getImage(i)->getFirstLayer()->getData();
    EXPECT_TRUE(data.isPixelBlockReferenced());
    EXPECT_TRUE(resource.holds(data.getPixelBlock(), data.getPixelBlockSize())) << i;
  }
}

TEST(ImageSet, GapsLeaveEmptySlotsAndRangesComeBack) {
  CImageSet built;
  buildSampleImageSet(built);
  CImageSet loaded;
  ASSERT_FALSE(loadFromBytes(loaded, stored(built)));
  EXPECT_EQ(loaded.getImageCount(), 6);
  // Indices 0, 3 and 4 are gaps; the indices 6 and -1, outside the count, also give null rather
  // than failing.
  for (int i : {0, 3, 4}) EXPECT_EQ(loaded.getImage(i), nullptr) << i;
  EXPECT_EQ(loaded.getImage(6), nullptr);
  EXPECT_EQ(loaded.getImage(-1), nullptr);
  EXPECT_EQ(loaded.getImage(2)->getLayerCount(), 2);
  EXPECT_EQ(loaded.getRanges().count, 2);
  EXPECT_EQ(loaded.getRangeStartIndex("Active"), 5);
  EXPECT_EQ(loaded.getRangeStartIndex(""), 1) << "the empty name is a range name like any";
  // Each range term is a 4-byte length, the name's bytes (0 for the empty name, 6 for "Active")
  // and 8 bytes of bounds.
  EXPECT_EQ(stored(loaded).size(), std::size_t(4 + 4 + (4 + 0 + 8) + (4 + 6 + 8) + 4 + 3 * (4 + 2) + 4 * 4))
      << "a loaded set writes its layers without variants";
}

TEST(ImageSet, MissingRangesGiveIndexZeroAndLogNonEmptyNames) {
  CConsoleCapture log;
  CImageSet set;
  set.setRange("Pushed", 11, 18);
  EXPECT_EQ(set.getRangeStartIndex("Pushed"), 11);
  // A found range logs nothing; only a non-empty name that is missing writes "Range not found
  // <name>".
  EXPECT_EQ(log.getLineCount(), 0);
  EXPECT_EQ(set.getRangeStartIndex(""), 0);
  EXPECT_EQ(log.getLineCount(), 0) << "an empty name without range is not logged";
  EXPECT_EQ(set.getRangeStartIndex("Knob"), 0);
  ASSERT_EQ(log.getLineCount(), 1);
  EXPECT_EQ(text(log.getLine(0)), "Range not found <Knob>");
}

TEST(ImageSet, ImagesReadLaterReplaceThoseAtTheirIndex) {
  CImageSet first, second;
  addSampleImage(first, 3, {10}, 2);
  addSampleImage(second, 3, {10, 20}, 2);
  Bytes bytes = stored(first);
  Bytes other = stored(second);
  // One stream of both images: count 2, then image 3 twice.
  Bytes joined(bytes.begin(), bytes.begin() + 12);
  // The first 12 bytes form the header, with the image count at offset 8. Raising it from 1 to 2
  // and appending each stream's image records after its own header gives one stream holding image
  // 3 twice.
  joined[8] = 2;
  joined.insert(joined.end(), bytes.begin() + 12, bytes.end());
  joined.insert(joined.end(), other.begin() + 12, other.end());
  CImageSet loaded;
  CErrorCode err = loadFromBytes(loaded, joined);
  ASSERT_FALSE(err) << lines(err);
  // The second record, with two layers, replaces the first at index 3 instead of adding to it.
  EXPECT_EQ(loaded.getImage(3)->getLayerCount(), 2);
}

TEST(ImageSet, IndicesOutsideZeroToTheLargestCodePointFail) {
  // Offset 12 is the first image's index, right after the header. Minus one, one past U+10FFFF and
  // the largest int32 must each fail with "out of range" and leave no images.
  for (std::int32_t index : {-1, 0x110000, 0x7FFFFFFF}) {
    CImageSet built;
    addSampleImage(built, 7, {10}, 2);
    Bytes bytes = stored(built);
    std::memcpy(bytes.data() + 12, &index, 4);
    CImageSet loaded;
    CErrorCode err = loadFromBytes(loaded, bytes);
    ASSERT_TRUE(err) << index;
    EXPECT_NE(lines(err).find("out of range"), std::string::npos) << lines(err);
    EXPECT_EQ(loaded.getImageCount(), 0);
  }
  CImageSet top;
  // The bound is inclusive: an image at MaxImageIndex itself loads.
  addSampleImage(top, CImageSet::MaxImageIndex, {10}, 1);
  CImageSet loaded;
  ASSERT_FALSE(loadFromBytes(loaded, stored(top)));
  EXPECT_TRUE(loaded.getImage(CImageSet::MaxImageIndex));
}

TEST(ImageSet, AnImageThatFailsIsDroppedAndThoseBeforeItStay) {
  CImageSet built;
  addSampleImage(built, 1, {10}, 2);
  addSampleImage(built, 2, {10}, 2);
  Bytes bytes = stored(built);
  // The load reports an error, but image 1, read before the cut, is kept.
  bytes.resize(bytes.size() - 1);  // image 2 is cut off
  CImageSet loaded;
  EXPECT_TRUE(loadFromBytes(loaded, bytes));
  EXPECT_TRUE(loaded.getImage(1));
  EXPECT_EQ(loaded.getImage(2), nullptr);
}

TEST(ImageSet, TextureArraySwitchesImagesToTextureMode) {
  CImageSet set;
  buildSampleImageSet(set);
  EXPECT_FALSE(set.getImage(1)->isTextureMode());
  // initTextureArray switches existing images to texture mode but leaves their layers' own mode
  // off.
  set.initTextureArray();
  EXPECT_TRUE(set.getTextureArray());
  EXPECT_TRUE(set.getImage(1)->isTextureMode());
  EXPECT_FALSE(set.getImage(1)->getFirstLayer()->isTextureMode()) << "layers keep theirs";
  const Bytes bytes = stored(set);
  EXPECT_TRUE(set.createImage(9)->isTextureMode());
  EXPECT_TRUE(set.getImage(9)->addLayer()->isTextureMode()) << "a layer added by a view takes the image's mode";
  // Loading into a set that already has a texture array resets its contents but keeps the array,
  // so images read afterwards start in texture mode.
  ASSERT_FALSE(loadFromBytes(set, bytes));
  EXPECT_TRUE(set.getTextureArray()) << "reset keeps the texture array";
  EXPECT_TRUE(set.getImage(1)->isTextureMode());
  EXPECT_FALSE(set.getImage(1)->getFirstLayer()->isTextureMode()) << "layers read from a stream start with it off";
  set.reset();
  EXPECT_EQ(set.getImageCount(), 0);
  EXPECT_EQ(set.getRanges().count, 0);
}

TEST(ImageSet, AnImageWithoutLayers) {
  CImageSet set;
  set.createImage(0);
  CImageSet loaded;
  ASSERT_FALSE(loadFromBytes(loaded, stored(set)));
  ASSERT_TRUE(loaded.getImage(0));
  EXPECT_EQ(loaded.getImage(0)->getFirstLayer(), nullptr);
  Bytes negative = stored(set);
  // Setting both bytes gives the 2-byte layer count after the 4-byte index -1, which loads as no
  // layers without an error.
  negative[16] = 0xFF, negative[17] = 0xFF;  // layer count -1
  ASSERT_FALSE(loadFromBytes(loaded, negative));
  EXPECT_EQ(loaded.getImage(0)->getLayerCount(), 0);
}

TEST(Font, StoresItsImageSetAndMetrics) {
  CFont font;
  addSampleImage(font, 'A', {255}, 1);
  addSampleImage(font, 0x2206, {255}, 1);
  font.ascent = 14, font.descent = 3, font.capHeightOffset = 2;
  const Bytes bytes = stored(font);
  // The stream starts with two 4-byte versions: the font's, then its image set's.
  std::int32_t versions[2];
  std::memcpy(versions, bytes.data(), 8);
  EXPECT_EQ(versions[0], 1) << "the font's version";
  EXPECT_EQ(versions[1], 1) << "the image set's own version";
  CFont loaded;
  ASSERT_FALSE(loadFromBytes(loaded, bytes));
  EXPECT_EQ(loaded.ascent, 14);
  EXPECT_EQ(loaded.descent, 3);
  EXPECT_EQ(loaded.capHeightOffset, 2);
  EXPECT_TRUE(loaded.getImage('A'));
  EXPECT_TRUE(loaded.getImage(0x2206));
  // The count is the highest index plus one, 0x2206 + 1, with every slot in between empty.
  EXPECT_EQ(loaded.getImageCount(), 0x2207);
  EXPECT_EQ(loaded.getDataSetId(), 0x746E6F66);
}

TEST(Font, AnotherVersionLeavesTheFontUnchanged) {
  CFont font;
  addSampleImage(font, 'A', {255}, 1);
  font.ascent = 14;
  Bytes bytes = stored(font);
  // With an unknown font version the load returns no error but reads nothing, so the font keeps
  // its image and metrics.
  bytes[0] = 2;
  ASSERT_FALSE(loadFromBytes(font, bytes));
  EXPECT_TRUE(font.getImage('A'));
  EXPECT_EQ(font.ascent, 14);
}

}  // namespace
}  // namespace qen::test
