#pragma once
// The pixel buffer of the software renderer: rows top to bottom of exactly 4 × width bytes,
// each pixel red, green, blue and a fourth byte without colour meaning. Views draw into it with
// fills, straight runs, image layers, one-pixel and brush-stroked lines, copies and merges.
//
// Every operation keeps to the bitmap: rectangles, clips and runs are cut to it once per call,
// so a caller's mistake draws less, never outside the buffer. Weights prepared from opacities
// are limited to their full scale (an opacity below 0 draws nothing), a colour that is null or
// has no shade table draws nothing, and a coordinate that is not finite draws nothing.
//
// No lock: one thread at a time draws into a given bitmap (its line drawer included); colours,
// layers and brushes are only read and may be shared by threads drawing other bitmaps.
#include <cstdint>

#include "Core/CErrorCode.h"
#include "Core/CMemoryBlockPoolAllocator.h"
#include "Core/CRectangle.h"

namespace qen {

class CBrush;
class CColor;
class CImageLayer;
class CLineDrawer;

/// A 32-bit software bitmap. Empty when new; sized with resize; the contents of a freshly
/// sized buffer are undefined until drawn. Apart from resize, nothing allocates except
/// drawPolyLine (its line drawer, once per bitmap size) and drawPolyLineFilled (a row table
/// per call).
class CLinearBitmap : public CCheckedObject {
 public:
  CLinearBitmap() noexcept = default;
  /// Frees the pixel buffer, then the line drawer.
  virtual ~CLinearBitmap();
  CLinearBitmap(const CLinearBitmap&) = delete;
  CLinearBitmap& operator=(const CLinearBitmap&) = delete;

  /// Sizes the buffer: the same size keeps the pixels; a zero side empties the bitmap. A
  /// negative side, a byte count beyond 32 bits or a buffer that cannot be had fails and leaves
  /// the bitmap empty.
  virtual CErrorCode resize(int newWidth, int newHeight);

  /// Fills the rectangle with the colour's shade at level (white outside 0 … 255), blended with
  /// the weight 255 × colour opacity × opacity limited to 0 … 255, written at 255.
  void drawFilledRect(const CRectangleInt& rect, const CColor* color, int level, double opacity);
  /// XORs every pixel of the rectangle: the fourth byte with m3, red, green and blue with m0,
  /// m1, m2. Applying it twice restores the pixels. The last argument is not used.
  void drawInvertedRect(const CRectangleInt& rect, int m3, int m0, int m1, int m2, double unused);

  /// Run x1 … x2 of row y (none when x2 < x1); alpha on the 16.16 scale, written from 65536.
  void drawLineH(int x1, int x2, int y, int r, int g, int b, int alpha);
  /// Run y1 … y2 of column x (none when y2 < y1); alpha as in drawLineH.
  void drawLineV(int x, int y1, int y2, int r, int g, int b, int alpha);
  /// As drawLineV, row i of the run taking the colour triple (red, green, blue) at colors + 3i.
  void drawLineVGrad(int x, int y1, int y2, const unsigned char* colors, int alpha);
  /// As drawLineV with one colour triple, row i of the run blended with weight alphas[i].
  void drawLineVOpacityGrad(int x, int y1, int y2, const unsigned char* color, const int* alphas);

  /// Draws the layer's current data with its top-left corner at (x, y) plus the layer's offset,
  /// within clip, tinted through the colour's shade table (1- and 2-byte layers), at opacity ×
  /// colour opacity; opaque draws at full strength whatever the opacities.
  void drawImageLayer(const CImageLayer* layer, int x, int y, const CRectangleInt& clip, const CColor* color,
                      double opacity, bool opaque);

  /// A brush-stroked anti-aliased poly-line through the points moved by (ox, oy), within clip,
  /// in the colour's shade at level, at opacity × colour opacity. Creates the line drawer on
  /// first use and resizes its buffer only when the bitmap's size passes a power of two.
  void drawPolyLine(const CPoint* points, int count, int ox, int oy, const CBrush* brush, const CRectangleInt& clip,
                    const CColor* color, int level, double opacity);

  /// One-pixel line from (x0, y0) to (x1, y1), written. The end pixel is drawn only on the
  /// bitmap's edge. A line that would leave the bitmap is not drawn.
  void drawLineFast(int x0, int y0, int x1, int y1, int r, int g, int b);
  /// The same, blended with weight alpha on the 2^23 scale (8388608 gives the colour exactly).
  void drawLineFast(int x0, int y0, int x1, int y1, int r, int g, int b, int alpha);
  /// One-pixel poly-line through the points moved by (ox, oy), clipped to clip, in the colour's
  /// shade at level (white outside 0 … 255), at opacity; the colour's opacity is not used.
  void drawPolyLineFast(const CPoint* points, int count, int ox, int oy, const CRectangleInt& clip,
                        const CColor* color, int level, double opacity);
  /// A curve of one point per pixel column (point k in column floor(ox + x of point 0) + k),
  /// joined by vertical runs, within clip; colour and opacity as in drawPolyLineFast.
  void drawPolyLineFastPerPixel(const CPoint* points, int count, int ox, int oy, const CRectangleInt& clip,
                                const CColor* color, int level, double opacity);
  /// Fills each column of such a curve down to the bottom of the band bandTop … bandTop +
  /// bandHeight (moved by oy), or from the band's top down to the curve (fillAbove), with a
  /// factor going from f0 at the band's top to f1 at its bottom that scales the colour or,
  /// with alphaGradient, the opacity. A band height of 1 or less uses f0 on every row. Takes a
  /// row table from the pool for the call; without it nothing is drawn.
  void drawPolyLineFilled(const CPoint* points, int count, int ox, int oy, const CRectangleInt& clip,
                          const CColor* color, int level, double opacity, double bandHeight, double bandTop, double f0,
                          double f1, bool alphaGradient, bool fillAbove);

  /// Copies the whole source (all four bytes), after resizing to its size; gives up when that
  /// resize fails.
  void copyFrom(const CLinearBitmap& source);
  /// Copies the rectangle of the source to the same place, after resizing as copyFrom does.
  void copyFromArea(const CLinearBitmap& source, const CRectangleInt& rect);
  /// Blends every byte towards the source's by opacity (a copy from 1); bitmaps of different
  /// sizes are left alone.
  void mergeFrom(const CLinearBitmap& source, double opacity);
  /// As mergeFrom over the rectangle only.
  void mergeFromArea(const CLinearBitmap& source, double opacity, const CRectangleInt& rect);
  /// Darkens every byte: above 150 by 4, from 81 to 150 by 70; 80 or less stays.
  void fadeOut();

  /// The pixel buffer; null when empty.
  unsigned char* getPixels() noexcept { return pixels; }
  const unsigned char* getPixels() const noexcept { return pixels; }
  int getWidth() const noexcept { return width; }
  int getHeight() const noexcept { return height; }
  /// Bytes per row, always 4 × width.
  int getStride() const noexcept { return stride; }
  /// The bitmap's rectangle (0, 0, width, height).
  CRectangleInt getBounds() const noexcept { return CRectangleInt(0, 0, width, height); }
  /// The line drawer; null before the first drawPolyLine.
  const CLineDrawer* getLineDrawer() const noexcept { return lineDrawer; }

 protected:
  /// Forgets the buffer without freeing it and sets every size to 0.
  void clearBuffer() noexcept;
  /// Stores a buffer of newWidth × newHeight pixels (the caller's memory).
  void setBuffer(unsigned char* newPixels, int newWidth, int newHeight) noexcept;
  /// Takes a pool block for newWidth × newHeight pixels into block; null with success for a
  /// zero side. Fails, with block null, for a negative side, a byte count beyond 31 bits (pixel
  /// offsets are 32-bit) or an exhausted pool.
  static CErrorCode allocateBuffer(int newWidth, int newHeight, unsigned char*& block);

  unsigned char* pixels = nullptr;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t stride = 0;
  CLineDrawer* lineDrawer = nullptr;

 private:
  /// The byte count 4 × width × height, or -1 when a side is negative or the count passes 31 bits.
  static std::int64_t byteCount(int width, int height) noexcept;
  /// The error of a size that byteCount refuses, or of a buffer that cannot be had.
  static CErrorCode sizeError(int width, int height, bool outOfMemory);
  /// The clip cut to the bitmap.
  CRectangleInt clipToBitmap(const CRectangleInt& rect) const noexcept;
  /// Copies rect (already inside both bitmaps of equal size) from source, all four bytes.
  void copyRect(const CLinearBitmap& source, const CRectangleInt& rect) noexcept;
  /// Blends rect (already inside both bitmaps of equal size) towards source with weight w.
  void mergeRect(const CLinearBitmap& source, int w, const CRectangleInt& rect) noexcept;
  /// The shared body of both drawLineFast: alpha >= 2^23 writes.
  void drawLineFastWeighted(int x0, int y0, int x1, int y1, int r, int g, int b, int alpha);
};

}  // namespace qen
