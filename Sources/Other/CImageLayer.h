#pragma once
// One layer of an image: the pixel data at the interface scale, the number of the view colour
// that tints it, and, while it is being built, its data at several scales.
#include "Core/CErrorCode.h"
#include "Core/CInputStream.h"
#include "Core/CMap.h"
#include "Core/CMemoryBlockPoolAllocator.h"
#include "Core/COutputStream.h"
#include "Core/CString.h"
#include "Other/CImageLayerData.h"

namespace qen {

/// A layer. Read from a stream it keeps only the stored variant nearest the interface scale
/// (LocalSettings); built with compile it keeps a variant per scale for writing.
class CImageLayer : public CCheckedObject {
 public:
  CImageLayer() noexcept = default;
  CImageLayer(const CImageLayer&) = delete;
  CImageLayer& operator=(const CImageLayer&) = delete;

  /// Reads the colour number and the variants: the one whose scale is nearest the interface
  /// scale (the first of equals) becomes the current data, the others are skipped. No usable
  /// variant fails with "No suitable image scale available."; any failure leaves the current
  /// data reset, holding no block.
  CErrorCode readFromStream(CInputStream& stream);
  /// Writes the colour number and the variants in ascending scale; the current data is not
  /// written, so a layer read from a stream writes none.
  CErrorCode writeToStream(COutputStream& stream) const;
  /// Encodes width × height raw pixels (blue, green, red, alpha with 32 source bits; otherwise
  /// grey in the first byte, opaque) as run-length rows of bytesPerPixel bytes: into the
  /// variant of scale, or into the current data when scale is 0. pixels hold sourceBits / 8
  /// bytes per pixel (bytes a 4-byte layer needs beyond them repeat the first). In texture mode
  /// the raw pixels are kept instead. Fails only when memory runs out (the target is then reset).
  CErrorCode compile(int colorNumber, const unsigned char* pixels, int width, int height, int sourceBits, int x, int y,
                     int boxMarginX, int boxMarginY, double advance, int bytesPerPixel, double scale);
  /// Redraws the current data, read from the variant of another scale, for scale: a picture
  /// keeps the size of the variant it was drawn for, so one shown at a scale no variant was
  /// made for would be smaller or larger than the view laid out for it. Texture layers, layers
  /// stored at one scale only, data made by compile and data of that scale stay as they are.
  /// Fails only when memory runs out (the data is then reset).
  CErrorCode fitToScale(double scale);
  /// The scale of the stored variant the current data was read from; 0 for data made by compile
  /// and for a layer stored at one scale only, which keeps its size.
  double getDataScale() const noexcept { return dataScale; }
  /// The colour number as "[n]", or the empty string for colour number 0.
  CString getColor() const;

  /// The data in use for drawing.
  const CImageLayerData& getData() const noexcept { return data; }
  CImageLayerData& getData() noexcept { return data; }
  /// The variants by scale (filled by compile with a non-zero scale).
  const CMap<double, CImageLayerData>& getVariants() const noexcept { return variants; }
  int getColorNumber() const noexcept { return colorNumber; }
  bool isTextureMode() const noexcept { return textureMode; }
  void setTextureMode(bool on) noexcept { textureMode = on; }

 private:
  CImageLayerData data;
  double dataScale = 0.0;
  bool textureMode = false;
  int colorNumber = 0;
  CMap<double, CImageLayerData> variants;
};

}  // namespace qen
