/*
 * Tests of CImageLayer and CImageLayerData: compiling pictures into run-length pixel blocks,
 * checking such blocks, and reading and writing layers and their records. A block starts with a
 * 16-bit row count and one 32-bit offset per row, 0 for a transparent row. Each run has a header
 * of length·8, plus 4 when the header takes two bytes, plus its kind (0 transparent, 1
 * translucent, 2 opaque), followed by its pixel bytes. compile at scale 0 fills the layer's
 * current data and at any other scale a variant, while reading a stored layer keeps only the
 * variant nearest the interface scale.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"
#include "Other/CImageLayer.h"
#include "ResourceSetTestSupport.h"

namespace qen::test {
namespace {

// Reads four bytes as an unsigned little-endian 32-bit value.
std::uint32_t le32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24); }

/// The block of a layer compiled into its current data (scale 0).
Bytes compiled(const Bytes& pixels, int width, int height, int bytesPerPixel, int sourceBits = 32) {
  // Scale 0 puts the block into the current data, and the block must pass isValidPixelBlock before
  // its bytes are returned.
  CImageLayer layer;
  CErrorCode err = layer.compile(0, pixels.data(), width, height, sourceBits, 0, 0, 0, 0, 0.0, bytesPerPixel, 0.0);
  EXPECT_FALSE(err) << lines(err);
  const CImageLayerData& data = layer.getData();
  EXPECT_TRUE(
      CImageLayerData::isValidPixelBlock(data.getPixelBlock(), data.getPixelBlockSize(), width, height, bytesPerPixel));
  return Bytes(data.getPixelBlock(), data.getPixelBlock() + data.getPixelBlockSize());
}

/// A stored layer with one variant per scale, each a 1 × 1 opaque picture of its own grey.
Bytes storedLayer(std::initializer_list<double> scales) {
  // Colour number 3 and 2 bytes per pixel; the greys go 10, 20, 30 in the order the scales are
  // given.
  CImageLayer layer;
  int grey = 10;
  for (double scale : scales) {
    const Bytes pixel = picture(1, 1, grey, 255);
    EXPECT_FALSE(layer.compile(3, pixel.data(), 1, 1, 32, 0, 0, 0, 0, 0.0, 2, scale));
    grey += 10;
  }
  CWriteSeqBuffer out(256);
  EXPECT_FALSE(layer.writeToStream(out));
  CByteBuffer buffer;
  EXPECT_FALSE(out.moveToBuffer(buffer));
  return toBytes(buffer);
}

/// The grey of the variant a layer read at the interface scale uses, or an error.
CErrorCode readChosenGrey(const Bytes& bytes, double interfaceScale, int& grey) {
  CScopedInterfaceScale scale(interfaceScale);
  CMemoryReader reader(bytes.data(), int(bytes.size()));
  CImageLayer layer;
  CErrorCode err = layer.readFromStream(reader);
  // Each stored picture is a single opaque grey pixel, so the representative colour read back is
  // the grey of the chosen variant.
  grey = layer.getData().representativeColor;
  EXPECT_TRUE(layer.getVariants().count == 0) << "reading never fills the variants";
  return err;
}

TEST(ImageLayer, VariantNearestTheInterfaceScaleIsChosenFirstOfEquals) {
  const Bytes bytes = storedLayer({0.8, 1.0, 1.25});  // greys 10, 20, 30
  struct Case {
    double scale;
    int grey;
  };
  for (const Case& c :
       {Case{1.0, 20}, Case{1.1, 20}, Case{1.2, 30}, Case{2.0, 30}, Case{1.125, 20}, Case{0.9, 10}, Case{0.5, 10}}) {
    int grey = -1;
    CErrorCode err = readChosenGrey(bytes, c.scale, grey);
    ASSERT_FALSE(err) << lines(err);
    EXPECT_EQ(grey, c.grey) << "interface scale " << c.scale;
  }
}

TEST(ImageLayer, ALoneVariantServesEveryScale) {
  const Bytes bytes = storedLayer({1.0});
  for (double scale : {0.5, 1.0, 1.25, 3.0}) {
    int grey = -1;
    ASSERT_FALSE(readChosenGrey(bytes, scale, grey));
    EXPECT_EQ(grey, 10);
  }
}

TEST(ImageLayer, NoVariantFailsWithNoSuitableScale) {
  const Bytes bytes = storedLayer({});
  // With no variant, the stored layer is just four bytes.
  ASSERT_EQ(bytes.size(), 4u);
  int grey = -1;
  CErrorCode err = readChosenGrey(bytes, 1.0, grey);
  ASSERT_TRUE(err);
  EXPECT_EQ(lines(err).substr(0, lines(err).find('\n')), "No suitable image scale available.");
  // A variant whose scale is not a number is never chosen either.
  Bytes nan = storedLayer({1.0});
  const double notANumber = std::nan("");
  // Overwrites the first variant's scale, which follows those four bytes.
  std::memcpy(nan.data() + 4, &notANumber, 8);
  EXPECT_TRUE(readChosenGrey(nan, 1.0, grey));
}

TEST(ImageLayer, StoredLayerKeepsItsColourNumberAndTheOtherVariantsAreSkipped) {
  Bytes bytes = storedLayer({0.8, 1.0, 1.25});
  bytes.push_back(0xAB);  // whatever follows the layer
  CScopedInterfaceScale scale(0.8);
  CMemoryReader reader(bytes.data(), int(bytes.size()));
  CImageLayer layer;
  ASSERT_FALSE(layer.readFromStream(reader));
  EXPECT_EQ(layer.getColorNumber(), 3);
  EXPECT_EQ(text(layer.getColor()), "[3]");
  int next = 0;
  // The read went past all three variants, including the two it skipped.
  ASSERT_FALSE(reader.readByte(next));
  EXPECT_EQ(next, 0xAB) << "the reader stands right after the layer";

  CWriteSeqBuffer out(64);
  ASSERT_FALSE(layer.writeToStream(out));
  EXPECT_EQ(out.getWriteCount(), 4) << "a layer read from a stream writes no variants";
}

TEST(ImageLayer, ColourNames) {
  CImageLayer layer;
  const Bytes pixel = picture(1, 1, 0, 255);
  ASSERT_FALSE(layer.compile(0, pixel.data(), 1, 1, 32, 0, 0, 0, 0, 0, 1, 0));
  // Colour number 0 gives an empty name, while number 2 gives the bracketed "[2]".
  EXPECT_EQ(text(layer.getColor()), "");
  ASSERT_FALSE(layer.compile(2, pixel.data(), 1, 1, 32, 0, 0, 0, 0, 0, 1, 0));
  EXPECT_EQ(text(layer.getColor()), "[2]");
}

TEST(ImageLayer, CompileWritesTransparentRowsAsOffsetZeroAndRunsWithTheirHeaders) {
  for (int bytesPerPixel : {1, 2, 4}) {
    // Row 0 fully transparent; row 1: 40 opaque pixels, then 3 with alpha 128.
    Bytes pixels = picture(43, 2, 0, 0);
    for (int x = 0; x < 43; ++x) {
      unsigned char* p = &pixels[4 * (43 + x)];
      p[0] = 11, p[1] = 22, p[2] = 33, p[3] = x < 40 ? 255 : 128;
    }
    const Bytes block = compiled(pixels, 43, 2, bytesPerPixel);
    const int b = bytesPerPixel;
    // Two bytes of row count and eight of offsets come first. The opaque run follows with a
    // two-byte header and 40·(b - 1) bytes, then the translucent run with a one-byte header and
    // 3·b bytes. At 2 bytes per pixel that makes 2 + 8 + 2 + 40 + 1 + 6 = 59.
    ASSERT_EQ(block.size(), std::size_t(2 + 8 + 2 + 40 * (b - 1) + 1 + 3 * b)) << b;
    EXPECT_EQ(block[0] | (block[1] << 8), 2);
    EXPECT_EQ(le32(&block[2]), 0u) << "transparent row";
    EXPECT_EQ(le32(&block[6]), 10u) << "row 1 starts right after the table";
    // 40 pixels need 40·8 = 320, more than one byte holds, so the header takes two bytes and
    // carries the 4.
    EXPECT_EQ(block[10] | (block[11] << 8), 40 * 8 + 4 + 2) << "two-byte opaque header";
    const std::size_t translucent = 12 + 40 * (b - 1);
    EXPECT_EQ(block[translucent], 3 * 8 + 1) << "one-byte translucent header";
    // Opaque pixels store b - 1 bytes, dropping alpha, while translucent ones store b bytes and
    // keep it; at 1 byte per pixel an opaque run therefore carries no pixel bytes and a
    // translucent one only its alpha.
    if (b == 4) {
      EXPECT_EQ(Bytes(block.begin() + 12, block.begin() + 15), (Bytes{11, 22, 33})) << "opaque drops alpha";
      EXPECT_EQ(Bytes(block.begin() + translucent + 1, block.begin() + translucent + 5), (Bytes{11, 22, 33, 128}));
    }
    // At 2 bytes per pixel a translucent pixel is its first byte followed by its alpha.
    if (b == 2) {
      EXPECT_EQ(Bytes(block.begin() + translucent + 1, block.begin() + translucent + 3), (Bytes{11, 128}));
    }
    if (b == 1) {
      EXPECT_EQ(block[translucent + 1], 128);
    }
  }
}

TEST(ImageLayer, LongRunsSplitAtTheLongestHeaderLength) {
  // A visible pixel, then 9000 transparent ones: the row is written, the transparent stretch
  // as runs of 8191 and 809.
  Bytes pixels = picture(9001, 1, 7, 0);
  pixels[3] = 255;
  const Bytes block = compiled(pixels, 9001, 1, 2);
  // The block holds the row count, one offset, the visible pixel's header and grey, then two
  // two-byte headers of transparent runs with no pixel bytes. The trailing transparent stretch is
  // written out, not dropped: 8191 + 809 = 9000. 8191 is the most that the 13 bits above the three
  // low ones of a 16-bit header can hold.
  ASSERT_EQ(block.size(), std::size_t(2 + 4 + 1 + 1 + 2 + 2));
  EXPECT_EQ(block[6], 1 * 8 + 2);
  EXPECT_EQ(block[7], 7);
  EXPECT_EQ(block[8] | (block[9] << 8), 8191 * 8 + 4 + 0);
  EXPECT_EQ(block[10] | (block[11] << 8), 809 * 8 + 4 + 0);
}

TEST(ImageLayer, AlphaThresholdsDecideTheRunKind) {
  struct Case {
    int alpha;
    int kind;
  };
  // Alpha 0 to 5 counts as transparent, 6 to 249 as translucent and 250 upwards as opaque.
  for (const Case& c : {Case{0, 0}, Case{5, 0}, Case{6, 1}, Case{128, 1}, Case{249, 1}, Case{250, 2}, Case{255, 2}}) {
    // One visible pixel first keeps the row from being dropped when the tested one is transparent.
    Bytes pixels = picture(2, 1, 9, c.alpha);
    pixels[3] = 255;
    const Bytes block = compiled(pixels, 2, 1, 2);
    ASSERT_GT(block.size(), 8u);
    // block[6] is the header of the visible pixel's run and block[7] its grey, so block[8] starts
    // the next run, whose kind sits in the low two bits.
    const int header = block[6] & 7;
    if (c.kind == 2) {
      EXPECT_EQ(block[6], 2 * 8 + 2) << "both opaque form one run, alpha " << c.alpha;
    } else {
      EXPECT_EQ(header, 2) << c.alpha;
      EXPECT_EQ(block[8] & 3, c.kind) << "alpha " << c.alpha;
    }
  }
}

TEST(ImageLayer, CompileFillsTheFieldsOfTheTarget) {
  CImageLayer layer;
  Bytes pixels = picture(3, 2, 77, 3);        // invisible throughout
  // Every other pixel has alpha 3, below the visible threshold of 6, so the representative colour
  // is this pixel's first byte, 99.
  pixels[4 * 4] = 99, pixels[4 * 4 + 3] = 6;  // the first visible pixel
  // The two arguments after the offset add to the size: 3 + 2 gives box width 5 and 2 - 1 gives
  // box height 1, and the advance 6.5 rounds to 7.
  ASSERT_FALSE(layer.compile(1, pixels.data(), 3, 2, 32, -2, -5, 2, -1, 6.5, 2, 1.25));
  EXPECT_EQ(layer.getData().width, 0) << "scale 1.25 fills its variant, not the current data";
  auto* node = layer.getVariants().findNode(1.25);
  ASSERT_TRUE(node);
  const CImageLayerData& data = node->value;
  EXPECT_EQ(data.width, 3);
  EXPECT_EQ(data.height, 2);
  EXPECT_EQ(data.x, -2);
  EXPECT_EQ(data.y, -5);
  EXPECT_EQ(data.boxWidth, 5);
  EXPECT_EQ(data.boxHeight, 1);
  EXPECT_EQ(data.advance, 7.0) << "rounded half away from zero";
  EXPECT_EQ(data.bytesPerPixel, 2);
  // A compiled layer gets texture reference -1; the record test below gives reference 3 a texture
  // position and no block.
  EXPECT_EQ(data.textureReference, -1);
  EXPECT_EQ(data.representativeColor, 99);

  // These are the fallbacks of the representative colour: 128 with no visible pixel (alpha 5
  // throughout), the first byte for a source without alpha, and 255 with no pixels at all, whose
  // block is only the two-byte row count.
  const Bytes none = picture(2, 2, 50, 5);
  ASSERT_FALSE(layer.compile(1, none.data(), 2, 2, 32, 0, 0, 0, 0, -2.5, 1, 0));
  EXPECT_EQ(layer.getData().representativeColor, 128) << "no visible pixel";
  EXPECT_EQ(layer.getData().advance, -3.0);
  const Bytes greys = {40, 41, 42};
  ASSERT_FALSE(layer.compile(1, greys.data(), 3, 1, 8, 0, 0, 0, 0, 0, 2, 0));
  EXPECT_EQ(layer.getData().representativeColor, 40) << "a source without alpha: its first byte";
  ASSERT_FALSE(layer.compile(1, greys.data(), 0, 0, 8, 0, 0, 0, 0, 0, 2, 0));
  EXPECT_EQ(layer.getData().representativeColor, 255) << "no pixels";
  EXPECT_EQ(layer.getData().getPixelBlockSize(), 2) << "only the row count";
}

TEST(ImageLayer, SourcesWithoutAlphaAreOpaque) {
  const Bytes greys = {10, 20, 30};
  const Bytes block = compiled(greys, 3, 1, 2, 8);
  // Row count 1, offset 6, one opaque run of 3 (3·8 + 2) and one grey per pixel. A 24-bit source
  // at 4 bytes per pixel keeps three bytes per pixel in an opaque run of 2.
  EXPECT_EQ(block, (Bytes{1, 0, 6, 0, 0, 0, 3 * 8 + 2, 10, 20, 30}));
  const Bytes rgb = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(compiled(rgb, 2, 1, 4, 24), (Bytes{1, 0, 6, 0, 0, 0, 2 * 8 + 2, 1, 2, 3, 4, 5, 6}));
}

TEST(ImageLayer, TextureModeKeepsRawPixels) {
  CImageLayer layer;
  layer.setTextureMode(true);
  const Bytes pixels = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_FALSE(layer.compile(0, pixels.data(), 2, 1, 32, 0, 0, 0, 0, 0, 2, 0));
  const CImageLayerData& data = layer.getData();
  // In texture mode at 2 bytes per pixel, each 32-bit pixel keeps its first and fourth bytes, so
  // 1, 2, 3, 4 and 5, 6, 7, 8 become 1, 4, 5, 8.
  EXPECT_EQ(Bytes(data.getPixelBlock(), data.getPixelBlock() + data.getPixelBlockSize()), (Bytes{1, 4, 5, 8}));

  CImageLayerData raw;
  raw.width = 2, raw.height = 1, raw.bytesPerPixel = 4;
  const Bytes rgb = {1, 2, 3, 4, 5, 6};
  // A 24-bit source at 4 bytes per pixel gains an alpha of 255; below, a 32-bit source at 1 byte
  // per pixel keeps only the fourth byte.
  raw.setTextureData(rgb.data(), 24);
  EXPECT_EQ(Bytes(raw.getPixelBlock(), raw.getPixelBlock() + raw.getPixelBlockSize()),
            (Bytes{1, 2, 3, 255, 4, 5, 6, 255}));
  raw.bytesPerPixel = 1;
  raw.setTextureData(pixels.data(), 32);
  EXPECT_EQ(Bytes(raw.getPixelBlock(), raw.getPixelBlock() + raw.getPixelBlockSize()), (Bytes{4, 8}));
}

TEST(ImageLayerData, PixelBlockCheck) {
  // 3 × 2, 2 bytes per pixel: row 0 offset 10: opaque 2 (grey, grey), translucent 1 (grey, alpha);
  // row 1 transparent.
  const Bytes good = {2, 0, 10, 0, 0, 0, 0, 0, 0, 0, 2 * 8 + 2, 5, 6, 1 * 8 + 1, 7, 8};
  EXPECT_TRUE(CImageLayerData::isValidPixelBlock(good.data(), int(good.size()), 3, 2, 2));
  struct Case {
    const char* what;
    Bytes block;
    int width, height, bytesPerPixel;
  };
  // Copies the good block with one byte changed.
  auto with = [&](std::size_t at, unsigned char value) {
    Bytes b = good;
    b[at] = value;
    return b;
  };
  // Offsets must point past the table, which ends at byte 10, and inside the 16-byte block. Runs
  // must cover the width exactly, kind 3 and length 0 are refused, and a header flagged two-byte
  // needs both its bytes. Even a 0 × 0 picture needs its row count.
  const Case cases[] = {
      {"row count differs from the height", with(0, 3), 3, 2, 2},
      {"too short for the offset table", Bytes{2, 0, 10, 0}, 3, 2, 2},
      {"offset inside the table", with(2, 4), 3, 2, 2},
      {"offset past the block", with(2, 16), 3, 2, 2},
      {"runs cover less than the width", good, 4, 2, 2},
      {"a run reaches past the width", good, 1, 2, 2},
      {"pixels run past the block", Bytes(good.begin(), good.end() - 1), 3, 2, 2},
      {"kind 3", with(10, 2 * 8 + 3), 3, 2, 2},
      {"run of length 0", with(10, 2), 3, 2, 2},
      {"two-byte header cut off", Bytes{1, 0, 6, 0, 0, 0, 4 | 2}, 3, 1, 2},
      {"more bytes per pixel than stored", good, 3, 2, 4},
      {"empty", Bytes{}, 0, 0, 1},
  };
  for (const Case& c : cases)
    EXPECT_FALSE(
        CImageLayerData::isValidPixelBlock(c.block.data(), int(c.block.size()), c.width, c.height, c.bytesPerPixel))
        << c.what;
  const Bytes noRows = {0, 0};
  // A block of only row count 0 passes for height 0 at any width.
  EXPECT_TRUE(CImageLayerData::isValidPixelBlock(noRows.data(), 2, 5, 0, 4)) << "no rows";
}

/// A stored layer-data record: fields, then a block.
Bytes record(std::initializer_list<int> fields16, double advance, int bytesPerPixel, int texture, const Bytes& tail) {
  // Writes seven 16-bit fields, the first two width and height and the seventh the representative
  // colour as the cases below show, then the 8-byte advance, the bytes per pixel, the texture
  // reference and the tail.
  Bytes out;
  auto put16 = [&](int v) { out.insert(out.end(), {std::uint8_t(v), std::uint8_t(v >> 8)}); };
  for (int v : fields16) put16(v);
  const auto* a = reinterpret_cast<const unsigned char*>(&advance);
  out.insert(out.end(), a, a + 8);
  put16(bytesPerPixel);
  put16(texture);
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

Bytes counted(const Bytes& block, int count) {
  // A 32-bit little-endian byte count goes before the block; it need not match the block, so that
  // bad counts can be tried.
  Bytes out = {std::uint8_t(count), std::uint8_t(count >> 8), std::uint8_t(count >> 16), std::uint8_t(count >> 24)};
  out.insert(out.end(), block.begin(), block.end());
  return out;
}

TEST(ImageLayerData, DamagedRecordsFailAndHoldNoBlock) {
  const Bytes block = {1, 0, 6, 0, 0, 0, 1 * 8 + 2, 9};  // 1 × 1 opaque grey
  const Bytes okRecord = record({1, 1, 0, 0, 1, 1, 9}, 1.0, 2, -1, counted(block, 8));
  {
    CMemoryReader reader(okRecord.data(), int(okRecord.size()));
    CImageLayerData data;
    ASSERT_FALSE(data.readFromStream(reader));
    EXPECT_EQ(data.getPixelBlockSize(), 8);
  }
  struct Case {
    const char* what;
    Bytes bytes;
  };
  // Representative colours must lie in 0 to 255, and 3 bytes per pixel is refused. The count must
  // be non-negative and within the data. The block must pass the check for the stated size, so
  // width 2 with a 1 × 1 block fails.
  const Case cases[] = {
      {"negative width", record({-1, 1, 0, 0, 1, 1, 9}, 1.0, 2, -1, counted(block, 8))},
      {"negative height", record({1, -1, 0, 0, 1, 1, 9}, 1.0, 2, -1, counted(block, 8))},
      {"representative colour 256", record({1, 1, 0, 0, 1, 1, 256}, 1.0, 2, -1, counted(block, 8))},
      {"representative colour -1", record({1, 1, 0, 0, 1, 1, -1}, 1.0, 2, -1, counted(block, 8))},
      {"3 bytes per pixel", record({1, 1, 0, 0, 1, 1, 9}, 1.0, 3, -1, counted(block, 8))},
      {"advance not a number", record({1, 1, 0, 0, 1, 1, 9}, std::nan(""), 2, -1, counted(block, 8))},
      {"negative block size", record({1, 1, 0, 0, 1, 1, 9}, 1.0, 2, -1, counted(block, -8))},
      {"block size beyond the data", record({1, 1, 0, 0, 1, 1, 9}, 1.0, 2, -1, counted(block, 0x7FFFFFF0))},
      {"block for another size", record({2, 1, 0, 0, 1, 1, 9}, 1.0, 2, -1, counted(block, 8))},
  };
  for (const Case& c : cases) {
    CMemoryReader reader(c.bytes.data(), int(c.bytes.size()));
    CImageLayerData data;
    CErrorCode err = data.readFromStream(reader);
    EXPECT_TRUE(err) << c.what;
    // After any failure the record holds no block and its width is back at 0.
    EXPECT_EQ(data.getPixelBlock(), nullptr) << c.what;
    EXPECT_EQ(data.width, 0) << c.what;
  }
}

TEST(ImageLayerData, TextureReferencesCarryAPositionAndNoBlock) {
  // With texture reference 3, the tail is two 16-bit values, texture x 7 and y 8, in place of a
  // counted block.
  const Bytes bytes = record({4, 4, 0, 0, 4, 4, 9}, 0.0, 4, 3, Bytes{7, 0, 8, 0});
  CMemoryReader reader(bytes.data(), int(bytes.size()));
  CImageLayerData data;
  ASSERT_FALSE(data.readFromStream(reader));
  EXPECT_EQ(data.textureReference, 3);
  EXPECT_EQ(data.textureX, 7);
  EXPECT_EQ(data.textureY, 8);
  EXPECT_EQ(data.getPixelBlock(), nullptr);

  CMemoryReader skipper(bytes.data(), int(bytes.size()));
  // skipStreamData passes over the same record and leaves the reader at its end.
  ASSERT_FALSE(CImageLayerData::skipStreamData(skipper));
  long long position = 0;
  ASSERT_FALSE(skipper.getPosition(position));
  EXPECT_EQ(position, (long long)bytes.size());
}

}  // namespace
}  // namespace qen::test
