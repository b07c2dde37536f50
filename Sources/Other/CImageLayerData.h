#pragma once
// One scale variant of an image layer: the pixel rectangle's size and placement, its box, and
// the pixels as run-length rows (or, for texture references, a texture position).
#include <cstdint>

#include "Core/CBuffer.h"
#include "Core/CErrorCode.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"

namespace qen {

/// Pixel data of a layer at one interface scale. A pixel block is a 16-bit row count equal to
/// the height, one 32-bit offset per row from the block's start (0 for a fully transparent row)
/// and the rows' runs; every block that a read accepts has been walked and found whole, so
/// drawing code may trust it. Not copyable; read-only once loaded.
class CImageLayerData {
 public:
  /// Run kinds in bits 0..1 of a run header.
  enum ERunKind { RunTransparent = 0, RunTranslucent = 1, RunOpaque = 2 };
  /// Longest run: the 13 length bits of the two-byte header.
  static constexpr int MaxRunLength = 8191;
  /// Bytes of a record before its texture reference.
  static constexpr int FixedFieldBytes = 24;

  CImageLayerData() noexcept = default;
  /// Frees the owned block (never a referenced one).
  ~CImageLayerData() = default;
  CImageLayerData(const CImageLayerData&) = delete;
  CImageLayerData& operator=(const CImageLayerData&) = delete;

  /// Reads one stored record. A pixel block of an embedded resource read in place is used where
  /// it lies; from other streams it is copied. The record is checked (sizes not negative, 1, 2
  /// or 4 bytes per pixel, representative colour 0..255, a finite advance, a whole pixel block);
  /// a failed read or check leaves the data reset, holding no block.
  CErrorCode readFromStream(CInputStream& stream);
  /// Writes the record with the block in use.
  CErrorCode writeToStream(COutputStream& stream) const;
  /// Skips one stored record; a negative block size fails.
  static CErrorCode skipStreamData(CInputStream& stream);
  /// Zero size and position, representative colour 128, 1 byte per pixel, no block, no texture.
  void reset() noexcept;
  /// Makes the owned block width × height × bytesPerPixel raw pixels taken from pixels, which
  /// hold 3 bytes per pixel when sourceBits (rounded down to bytes) is 24, otherwise 4.
  void setTextureData(const unsigned char* pixels, int sourceBits);
  /// Makes block the owned pixel block (taken over, left empty) and forgets a referenced one.
  void adoptPixelBlock(CByteBuffer& block) noexcept;

  /// The pixel block in use (the referenced one when present, else the owned one); null when none.
  const unsigned char* getPixelBlock() const noexcept {
    return referencedBlock ? referencedBlock : ownedBlock.getData();
  }
  /// Bytes of the block in use.
  int getPixelBlockSize() const noexcept { return referencedBlock ? referencedSize : ownedBlock.getCapacity(); }
  /// True when the block in use lies in an embedded resource.
  bool isPixelBlockReferenced() const noexcept { return referencedBlock != nullptr; }

  /// True when block (size bytes) holds exactly height rows of runs covering width pixels of
  /// bytesPerPixel bytes each, every row inside the block.
  static bool isValidPixelBlock(const unsigned char* block, int size, int width, int height,
                                int bytesPerPixel) noexcept;

  std::int32_t width = 0, height = 0;
  /// Top-left pixel relative to the point at which the image is drawn.
  std::int32_t x = 0, y = 0;
  std::int32_t boxWidth = 0, boxHeight = 0;
  /// Grey level 0..255 of the first visible pixel.
  std::int32_t representativeColor = 128;
  /// Pen advance of a glyph in pixels; 0 for pictures.
  double advance = 0.0;
  /// 1 (alpha), 2 (grey, alpha) or 4 (blue, green, red, alpha).
  std::int32_t bytesPerPixel = 1;
  /// -1 when the data carries its own pixel block, else a texture number.
  std::int32_t textureReference = -1;
  std::int32_t textureX = 0, textureY = 0;

 private:
  /// Frees the owned block and forgets a referenced one.
  void clearBlocks() noexcept;

  CByteBuffer ownedBlock;
  const unsigned char* referencedBlock = nullptr;
  std::int32_t referencedSize = 0;
};

}  // namespace qen
