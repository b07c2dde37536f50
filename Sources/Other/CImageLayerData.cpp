/*
 * Loads, stores, skips and builds the pixel data of one image layer record. readFromStream reads
 * the fixed fields into locals and checks them. It then resets the layer and reads either a
 * texture position or a pixel block, which isValidPixelBlock walks before it is kept; any failure
 * resets the layer again. A kept block is either referenced where the stream holds it or owned as
 * a buffer, and getPixelBlock prefers the referenced one. writeToStream writes the same fields in
 * the same order, and skipStreamData steps over the fixed part as FixedFieldBytes: seven 16-bit
 * fields, the double and the 16-bit bytes per pixel.
 */
#include "Other/CImageLayerData.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "Other/CSetStream.h"

namespace qen {

namespace {

// Builds the error for a record whose stored values fail a check, with what naming the check.
CErrorCode damaged(const char* what) {
  return QEN_ERR({}, getFullName(), "@qenstr_CImageLayerData_readFromStream_Damaged Damaged image layer: %1.", what);
}

// Assembles the four bytes lowest first, so the result does not depend on host byte order; bytes
// 0x10 0 0 0 give 16.
std::uint32_t readLE32(const unsigned char* p) noexcept {
  return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

}  // namespace

void CImageLayerData::clearBlocks() noexcept {
  // The owned buffer is freed; the referenced pointer is only forgotten, since the layer never
  // frees a referenced block.
  ownedBlock.adopt(nullptr, 0);
  referencedBlock = nullptr;
  referencedSize = 0;
}

void CImageLayerData::reset() noexcept {
  width = height = x = y = boxWidth = boxHeight = 0;
  representativeColor = 128;
  advance = 0.0;
  bytesPerPixel = 1;
  textureReference = -1;
  textureX = textureY = 0;
  clearBlocks();
}

void CImageLayerData::adoptPixelBlock(CByteBuffer& block) noexcept {
  // Clearing first matters: getPixelBlock prefers a referenced block, so a stale reference would
  // hide the adopted buffer.
  clearBlocks();
  ownedBlock.moveFrom(block);
}

CErrorCode CImageLayerData::readFromStream(CInputStream& stream) {
  // The lambda sends every early return through the single reset below, so no failure leaves
  // half-assigned fields or an unchecked block.
  CErrorCode err = [&]() -> CErrorCode {
    int fields[7];
    for (int& field : fields)
      if (auto e = stream.readInt16(field)) return QEN_ERR(std::move(e), getFullName(), "");
    double storedAdvance = 0.0;
    int storedBytesPerPixel = 0, storedTexture = 0;
    if (auto e = stream.readDouble(storedAdvance)) return QEN_ERR(std::move(e), getFullName(), "");
    if (auto e = stream.readInt16(storedBytesPerPixel)) return QEN_ERR(std::move(e), getFullName(), "");
    if (auto e = stream.readInt16(storedTexture)) return QEN_ERR(std::move(e), getFullName(), "");
    // Nothing is assigned to the layer until these checks pass; x, y and the box sizes are not
    // range-checked.
    if (fields[0] < 0 || fields[1] < 0) return damaged("negative size");
    if (fields[6] < 0 || fields[6] > 255) return damaged("representative colour out of range");
    if (!std::isfinite(storedAdvance)) return damaged("advance not a number");
    if (storedBytesPerPixel != 1 && storedBytesPerPixel != 2 && storedBytesPerPixel != 4)
      return damaged("unsupported bytes per pixel");

    // Drops any previous block before a new one is taken and zeroes the texture position, which
    // only a texture record reads.
    reset();
    width = fields[0], height = fields[1], x = fields[2], y = fields[3];
    boxWidth = fields[4], boxHeight = fields[5], representativeColor = fields[6];
    advance = storedAdvance;
    bytesPerPixel = storedBytesPerPixel;
    textureReference = storedTexture;
    // A texture reference carries only a position and no pixel block; the record ends after it.
    if (textureReference >= 0) {
      if (auto e = stream.readInt16(textureX)) return QEN_ERR(std::move(e), getFullName(), "");
      if (auto e = stream.readInt16(textureY)) return QEN_ERR(std::move(e), getFullName(), "");
      return {};
    }
    int count = 0;
    if (auto e = stream.readInt32(count)) return QEN_ERR(std::move(e), getFullName(), "");
    const unsigned char* inPlace = nullptr;
    CByteBuffer block;
    // takeBlock either points inPlace into the stream's own data or fills block with a copy; count
    // is the stored block size.
    if (auto e = CSetStream::takeBlock(stream, count, inPlace, block)) return QEN_ERR(std::move(e), getFullName(), "");
    // The block is walked before being kept, so unpack and drawing code can read its runs without
    // bounds checks.
    if (!isValidPixelBlock(inPlace ? inPlace : block.getData(), count, width, height, bytesPerPixel))
      return damaged("pixel rows do not match the layer");
    if (inPlace) {
      referencedBlock = inPlace;
      referencedSize = count;
    } else {
      adoptPixelBlock(block);
    }
    return {};
  }();
  if (err) {
    reset();
    return QEN_ERR(std::move(err), getFullName(), "");
  }
  return {};
}

CErrorCode CImageLayerData::writeToStream(COutputStream& stream) const {
  for (int field : {width, height, x, y, boxWidth, boxHeight, representativeColor})
    if (auto err = CSetStream::writeInt16(stream, field)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = CSetStream::writeDouble(stream, advance)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = CSetStream::writeInt16(stream, bytesPerPixel)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = CSetStream::writeInt16(stream, textureReference)) return QEN_ERR(std::move(err), getFullName(), "");
  if (textureReference >= 0) {
    if (auto err = CSetStream::writeInt16(stream, textureX)) return QEN_ERR(std::move(err), getFullName(), "");
    if (auto err = CSetStream::writeInt16(stream, textureY)) return QEN_ERR(std::move(err), getFullName(), "");
    return {};
  }
  const int size = getPixelBlockSize();
  if (auto err = stream.writeDWord32LE(size)) return QEN_ERR(std::move(err), getFullName(), "");
  if (size > 0) {
    if (auto err = stream.write(getPixelBlock(), size)) return QEN_ERR(std::move(err), getFullName(), "");
  }
  return {};
}

CErrorCode CImageLayerData::skipStreamData(CInputStream& stream) {
  int texture = 0;
  // Lands on the texture reference, whose sign decides what follows.
  if (auto err = stream.skip(FixedFieldBytes)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = stream.readInt16(texture)) return QEN_ERR(std::move(err), getFullName(), "");
  // Without a texture the size-prefixed pixel block follows; with one, the 4 bytes are textureX
  // and textureY.
  if (auto err = texture < 0 ? stream.skipData() : stream.skip(4)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

void CImageLayerData::setTextureData(const unsigned char* pixels, int sourceBits) {
  const int pixelCount = width > 0 && height > 0 ? width * height : 0;
  CByteBuffer block;
  block.allocinit(pixelCount * bytesPerPixel);
  unsigned char* out = block.getData();
  // With no buffer to write into, the old block is left as it was.
  if (!out) return;
  // Rounds sourceBits down to whole bytes: 24 to 31 mean 3-byte sources, any other value 4 bytes,
  // e.g. 32 gives 4 bytes with alpha in byte 3.
  const bool threeBytes = (sourceBits / 8) * 8 == 24;
  const int sourceBytes = threeBytes ? 3 : 4;
  for (int i = 0; i < pixelCount; ++i, pixels += sourceBytes) {
    const unsigned char alpha = threeBytes ? 255 : pixels[3];
    switch (bytesPerPixel) {
      case 1:
        *out++ = threeBytes ? pixels[0] : alpha;
        break;
      case 2:
        *out++ = pixels[0];
        *out++ = alpha;
        break;
      default:
        *out++ = pixels[0];
        *out++ = pixels[1];
        *out++ = pixels[2];
        *out++ = alpha;
        break;
    }
  }
  adoptPixelBlock(block);
}

bool CImageLayerData::isValidPixelBlock(const unsigned char* block, int size, int width, int height,
                                        int bytesPerPixel) noexcept {
  if (!block || size < 2 || width < 0 || height < 0) return false;
  // Bytes 0 and 1 hold a little-endian row count that must equal height.
  if ((block[0] | (block[1] << 8)) != height) return false;
  // 64-bit so a large height cannot overflow; height 3 gives a table ending at byte 14.
  const long long tableEnd = 2 + 4LL * height;
  if (tableEnd > size) return false;
  for (int row = 0; row < height; ++row) {
    const std::uint32_t offset = readLE32(block + 2 + 4 * row);
    if (offset == 0) continue;  // a fully transparent row
    if (offset < tableEnd || offset >= std::uint32_t(size)) return false;
    long long position = offset;
    int covered = 0;
    while (covered < width) {
      if (position >= size) return false;
      // Bit 2 of the first header byte says a second byte follows with the high bits, so lengths
      // reach 31 with one byte and 8191 with two.
      int header = block[position++];
      if (header & 4) {
        if (position >= size) return false;
        header |= block[position++] << 8;
      }
      const int kind = header & 3;
      const int length = header >> 3;
      // Rejects kind 3, an empty run and a run past the row's width. Example: header 0x1A is kind
      // 2 (opaque), length 3.
      if (kind > RunOpaque || length == 0 || length > width - covered) return false;
      covered += length;
      // Translucent pixels carry all bytesPerPixel bytes, opaque ones all but alpha, transparent
      // ones none; at 4 bytes per pixel a 3-pixel opaque run takes 9 bytes.
      const int pixelBytes = kind == RunTranslucent ? bytesPerPixel : kind == RunOpaque ? bytesPerPixel - 1 : 0;
      position += static_cast<long long>(length) * pixelBytes;
      // Position may equal size, so a row may end exactly at the block's end.
      if (position > size) return false;
    }
  }
  return true;
}

}  // namespace qen
