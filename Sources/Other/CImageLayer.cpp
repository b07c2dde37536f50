/*
 * Reads, writes and builds a layer's pixel data. readFromStream keeps one stored variant as the
 * current data and skips the rest; writeToStream writes every compiled variant. compile sorts each
 * source pixel by alpha into transparent, translucent or opaque and splits every row into runs of
 * one kind, each appended by writeRun to a row buffer. It then puts the row count and a table of
 * row offsets before those rows and hands the block to the target data.
 */
#include "Other/CImageLayer.h"

#include <cmath>
#include <utility>

#include "Core/CArray.h"
#include "Core/CWriteSeqBuffer.h"
#include "Other/CSetStream.h"

namespace qen {

namespace {

constexpr int BlockSize = 32768;
/// Alpha of a 32-bit source pixel up to which it is transparent, and from which it is opaque.
constexpr int TransparentAlphaMax = 5, OpaqueAlphaMin = 250;

/// Reads the raw source pixels of compile.
struct CSourcePixels {
  const unsigned char* pixels;
  int bytes;
  bool hasAlpha;

  // Widened to long long so that index times bytes cannot overflow int on large images.
  const unsigned char* at(int index) const noexcept { return pixels + static_cast<long long>(index) * bytes; }
  /// Byte k of a pixel; bytes beyond the source pixel repeat its first.
  unsigned char byte(const unsigned char* p, int k) const noexcept { return k < bytes ? p[k] : p[0]; }
  int alpha(const unsigned char* p) const noexcept { return hasAlpha ? p[3] : 255; }
  // Example: alpha 0 to 5 is transparent, 6 to 249 translucent, 250 and up opaque; a source
  // without alpha is always opaque.
  int kind(const unsigned char* p) const noexcept {
    const int a = alpha(p);
    return a <= TransparentAlphaMax ? CImageLayerData::RunTransparent
           : a < OpaqueAlphaMin     ? CImageLayerData::RunTranslucent
                                    : CImageLayerData::RunOpaque;
  }
};

/// Appends one run: its header and the bytes of its pixels.
CErrorCode writeRun(CWriteSeqBuffer& out, const CSourcePixels& source, int first, int length, int kind,
                    int bytesPerPixel, CByteBuffer& stage) {
  unsigned char* p = stage.getData();
  // The length sits above three kind bits. A run of 32 or more takes two bytes with bit 2 set:
  // length 40 gives 0x140 | kind, written as 0x44 | kind, then 0x01.
  const int header = (length << 3) | kind;
  if (length < 32) {
    *p++ = static_cast<unsigned char>(header);
  } else {
    *p++ = static_cast<unsigned char>((header | 4) & 0xFF);
    *p++ = static_cast<unsigned char>(header >> 8);
  }
  // A transparent run is its header alone.
  if (kind != CImageLayerData::RunTransparent) {
    const bool translucent = kind == CImageLayerData::RunTranslucent;
    for (int i = 0; i < length; ++i) {
      const unsigned char* pixel = source.at(first + i);
      // A 1-byte layer stores nothing for opaque pixels and only alpha for translucent ones; wider
      // layers store one or three colour bytes, plus alpha when translucent. stage holds the worst
      // case of 2 header bytes and 4 bytes per pixel.
      if (bytesPerPixel == 1) {
        if (translucent) *p++ = static_cast<unsigned char>(source.alpha(pixel));
        continue;
      }
      *p++ = source.byte(pixel, 0);
      if (bytesPerPixel == 4) {
        *p++ = source.byte(pixel, 1);
        *p++ = source.byte(pixel, 2);
      }
      if (translucent) *p++ = static_cast<unsigned char>(source.alpha(pixel));
    }
  }
  // The whole run goes to the row buffer in one write.
  return out.write(stage.getData(), static_cast<int>(p - stage.getData()));
}

}  // namespace

CErrorCode CImageLayer::readFromStream(CInputStream& stream) {
  // All failures pass through this lambda, so the reset below runs on every error path.
  CErrorCode err = [&]() -> CErrorCode {
    int count = 0;
    if (auto e = stream.readInt16(colorNumber)) return QEN_ERR(std::move(e), getFullName(), "");
    if (auto e = stream.readInt16(count)) return QEN_ERR(std::move(e), getFullName(), "");
    int chosen = -1;
    if (auto e = CSetStream::readScaleChoice(stream, count, chosen, &dataScale))
      return QEN_ERR(std::move(e), getFullName(), "");
    // A negative choice means that no stored variant is usable.
    if (chosen < 0)
      return QEN_ERR({}, getFullName(),
                     "@qenstr_CImageLayer_readFromStream_NoSuitableScale No suitable image scale available.");
    for (int i = 0; i < count; ++i) {
      // Variants are stored one after another, so each one not kept must be skipped to reach the
      // next.
      if (auto e = i == chosen ? data.readFromStream(stream) : CImageLayerData::skipStreamData(stream))
        return QEN_ERR(std::move(e), getFullName(), "");
    }
    // A layer stored at one scale only is drawn at its own size whatever the interface scale.
    if (count < 2) dataScale = 0.0;
    return {};
  }();
  if (err) {
    // Reset so that a failed read leaves no partly read block.
    data.reset();
    dataScale = 0.0;
    return QEN_ERR(std::move(err), getFullName(), "");
  }
  return {};
}

CErrorCode CImageLayer::writeToStream(COutputStream& stream) const {
  if (auto err = CSetStream::writeInt16(stream, colorNumber)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = CSetStream::writeInt16(stream, variants.count)) return QEN_ERR(std::move(err), getFullName(), "");
  // All scales come first, then all variant data, in the same ascending order; this is the layout
  // readFromStream expects.
  for (auto it = variants.begin(); it != variants.end(); ++it)
    if (auto err = CSetStream::writeDouble(stream, it.key())) return QEN_ERR(std::move(err), getFullName(), "");
  for (auto it = variants.begin(); it != variants.end(); ++it)
    if (auto err = it.value().writeToStream(stream)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CImageLayer::compile(int newColorNumber, const unsigned char* pixels, int width, int height, int sourceBits,
                                int x, int y, int boxMarginX, int boxMarginY, double advance, int bytesPerPixel,
                                double scale) {
  colorNumber = newColorNumber;
  if (scale == 0.0) dataScale = 0.0;
  // Scale 0 writes the current data directly; any other scale writes that scale's variant, which
  // writeToStream stores later.
  CImageLayerData& target = scale != 0.0 ? variants[scale] : data;
  target.reset();
  target.width = width;
  target.height = height;
  target.x = x;
  target.y = y;
  target.boxWidth = width + boxMarginX;
  target.boxHeight = height + boxMarginY;
  // Rounded to whole pixels: 7.5 becomes 8.
  target.advance = std::round(advance);
  target.bytesPerPixel = bytesPerPixel;
  target.textureReference = -1;

  // 32 source bits carry alpha in byte 3; 24 or 8 bits give 3 or 1 bytes per pixel, always opaque.
  const CSourcePixels source{pixels, sourceBits / 8, sourceBits == 32};
  const int pixelCount = width > 0 && height > 0 ? width * height : 0;
  // The first byte of the first pixel that is not transparent, or 128 when every pixel is
  // transparent; without alpha it is the first pixel's first byte, or 255 for no pixels.
  if (source.hasAlpha) {
    target.representativeColor = 128;
    for (int i = 0; i < pixelCount; ++i) {
      if (source.alpha(source.at(i)) > TransparentAlphaMax) {
        target.representativeColor = source.at(i)[0];
        break;
      }
    }
  } else {
    target.representativeColor = pixelCount > 0 ? pixels[0] : 255;
  }

  // Texture layers keep the raw pixels and skip run encoding.
  if (textureMode) {
    target.setTextureData(pixels, sourceBits);
    return {};
  }

  // A 2-byte row count plus a 4-byte offset per row: a height of 10 gives 42, so offsets count
  // from the start of the block.
  const int headerBytes = 2 + 4 * (height > 0 ? height : 0);
  CWriteSeqBuffer rows(BlockSize);
  CArray<int, 32> offsets;
  CByteBuffer stage;
  stage.allocinit(2 + CImageLayerData::MaxRunLength * 4);
  if (!stage.getData()) {
    target.reset();
    return QEN_ERR({}, getFullName(), "@qenstr_CImageLayer_compile_OutOfMemory Unable to allocate the run buffer.");
  }
  for (int row = 0; row < height; ++row) {
    const int rowFirst = row * width;
    // Counts leading transparent pixels, but stops at MaxRunLength.
    const int firstRunEnd = [&] {
      int end = 0;
      while (end < width && end < CImageLayerData::MaxRunLength &&
             source.kind(source.at(rowFirst + end)) == CImageLayerData::RunTransparent)
        ++end;
      return end;
    }();
    // Offset 0 marks a row with no runs. Only a row with no pixels, or an all-transparent row no
    // wider than MaxRunLength, gets it; wider transparent rows are written as transparent runs.
    if (firstRunEnd == width) {  // nothing visible (or no pixels): no runs
      offsets.add(0);
      continue;
    }
    offsets.add(headerBytes + rows.getWriteCount());
    for (int first = 0; first < width;) {
      const int kind = source.kind(source.at(rowFirst + first));
      int length = 1;
      // A run ends at a change of kind, at MaxRunLength or at the row's end: opaque, opaque,
      // transparent gives two runs.
      while (first + length < width && length < CImageLayerData::MaxRunLength &&
             source.kind(source.at(rowFirst + first + length)) == kind)
        ++length;
      if (auto err = writeRun(rows, source, rowFirst + first, length, kind, bytesPerPixel, stage)) {
        target.reset();
        return QEN_ERR(std::move(err), getFullName(), "");
      }
      first += length;
    }
  }

  // The row-offset table goes first in the block but is known only now.
  CWriteSeqBuffer block(BlockSize);
  // Block layout: height, one offset per row, then the row runs.
  CErrorCode err = CSetStream::writeInt16(block, height);
  for (int i = 0; i < offsets.getItemCount() && !err; ++i) err = block.writeDWord32LE(offsets[i]);
  if (!err) err = rows.exportToStream(block);
  CByteBuffer bytes;
  if (!err) err = block.moveToBuffer(bytes);
  if (err) {
    target.reset();
    return QEN_ERR(std::move(err), getFullName(), "");
  }
  // The finished block becomes the target's pixel data.
  target.adoptPixelBlock(bytes);
  return {};
}

CString CImageLayer::getColor() const {
  // Example: colour number 3 gives "[3]".
  if (colorNumber == 0) return CString();
  return CString("[") + CString::itos(colorNumber) + "]";
}

}  // namespace qen
