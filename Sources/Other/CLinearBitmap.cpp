/*
 * Implements sizing, fills, XOR, straight runs, brush-stroked poly-lines, copies and merges for
 * the 4-byte-per-pixel bitmap. Every drawing call first cuts its rectangle or run to the bitmap,
 * through clipToBitmap or explicit clamps, and then walks rows by stride. resize frees the old
 * buffer before allocating, so a failed resize leaves the bitmap empty; copyFromArea relies on
 * this by checking the size again afterwards. The line drawer is created on first use, kept for
 * the bitmap's life and fitted to the current size on each poly-line call.
 */
#include "Other/CLinearBitmap.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

#include "Core/CString.h"
#include "Other/CColor.h"
#include "Other/CLineDrawer.h"
#include "Other/PixelBlend.h"

namespace qen {

using pixel::blendPixelFloor;
using pixel::blendPixelRounded16;
using pixel::blendRounded16;
using pixel::weightFrom;
using pixel::writePixel;

CLinearBitmap::~CLinearBitmap() {
  CMemoryBlockPoolAllocator::freemem(pixels);
  delete lineDrawer;
}

void CLinearBitmap::clearBuffer() noexcept {
  pixels = nullptr;
  width = height = stride = 0;
}

void CLinearBitmap::setBuffer(unsigned char* newPixels, int newWidth, int newHeight) noexcept {
  pixels = newPixels;
  width = newWidth;
  height = newHeight;
  stride = 4 * newWidth;
}

// The product is formed in 64 bits so it cannot wrap; for example, 23171 × 23171 gives 2147580964
// bytes, which is above INT_MAX, so the result is -1.
std::int64_t CLinearBitmap::byteCount(int w, int h) noexcept {
  if (w < 0 || h < 0) return -1;
  const std::int64_t bytes = 4 * std::int64_t(w) * h;
  return bytes > INT_MAX ? -1 : bytes;
}

CErrorCode CLinearBitmap::sizeError(int w, int h, bool outOfMemory) {
  if (outOfMemory)
    return QEN_ERR({}, getFullName(), "@qenstr_CLinearBitmap_resize_OutOfMemory Unable to allocate a bitmap of %1 x %2.",
                   CString::itos(w), CString::itos(h));
  return QEN_ERR({}, getFullName(), "@qenstr_CLinearBitmap_resize_BadSize Invalid bitmap size %1 x %2.",
                 CString::itos(w), CString::itos(h));
}

// A zero side returns success with block still null, so callers must test block as well as the
// error.
CErrorCode CLinearBitmap::allocateBuffer(int w, int h, unsigned char*& block) {
  block = nullptr;
  const std::int64_t bytes = byteCount(w, h);
  if (bytes < 0) return sizeError(w, h, false);
  if (bytes == 0) return {};
  block = static_cast<unsigned char*>(CMemoryBlockPoolAllocator::allocmem(std::uint64_t(bytes)));
  if (!block) return sizeError(w, h, true);
  return {};
}

// Freeing and forgetting the old buffer first means that every failure, and every zero side, ends
// with pixels null and width, height and stride 0.
CErrorCode CLinearBitmap::resize(int newWidth, int newHeight) {
  if (newWidth == width && newHeight == height) return {};
  CMemoryBlockPoolAllocator::freemem(pixels);
  clearBuffer();
  unsigned char* block = nullptr;
  if (auto err = allocateBuffer(newWidth, newHeight, block)) return err;
  if (block) setBuffer(block, newWidth, newHeight);
  return {};
}

CRectangleInt CLinearBitmap::clipToBitmap(const CRectangleInt& rect) const noexcept {
  CRectangleInt cut = rect;
  cut.clipBy(getBounds());
  return cut;
}

void CLinearBitmap::drawFilledRect(const CRectangleInt& rect, const CColor* color, int level, double opacity) {
  if (!color || !color->getTable()) return;
  // The combined opacity becomes an 8-bit weight limited to 255. Exactly 255 writes the pixels
  // outright; anything from 1 up blends with an 8-bit floor.
  const int s = weightFrom(255.0 * color->getOpacity() * opacity, 255);
  if (s == 0) return;
  const CRectangleInt area = clipToBitmap(rect);
  if (area.isEmpty()) return;
  int r, g, b;
  color->getRGB(r, g, b, level);
  for (int y = area.y; y < area.y + area.height; ++y) {
    unsigned char* p = pixels + y * stride + 4 * area.x;
    unsigned char* const end = p + 4 * area.width;
    if (s == 255) {
      for (; p < end; p += 4) writePixel(p, r, g, b);
    } else {
      for (; p < end; p += 4) blendPixelFloor<8>(p, r, g, b, s);
    }
  }
}

void CLinearBitmap::drawInvertedRect(const CRectangleInt& rect, int m3, int m0, int m1, int m2, double) {
  const CRectangleInt area = clipToBitmap(rect);
  if (area.isEmpty()) return;
  // The mask array is ordered by byte position, although m3 arrives first: bytes 0 to 2 take m0 to
  // m2, and the fourth byte takes m3.
  const unsigned char masks[4] = {static_cast<unsigned char>(m0), static_cast<unsigned char>(m1),
                                  static_cast<unsigned char>(m2), static_cast<unsigned char>(m3)};
  for (int y = area.y; y < area.y + area.height; ++y) {
    unsigned char* p = pixels + y * stride + 4 * area.x;
    unsigned char* const end = p + 4 * area.width;
    for (; p < end; p += 4) {
      p[0] ^= masks[0];
      p[1] ^= masks[1];
      p[2] ^= masks[2];
      p[3] ^= masks[3];
    }
  }
}

// Both ends are clamped to the row, and a row outside the bitmap draws nothing. An alpha at or
// above pixel::Full16 writes; a positive alpha below it blends with rounding on the 16.16 scale.
void CLinearBitmap::drawLineH(int x1, int x2, int y, int r, int g, int b, int alpha) {
  if (alpha <= 0 || y < 0 || y >= height) return;
  x1 = std::max(x1, 0);
  x2 = std::min(x2, width - 1);
  if (x2 < x1) return;
  unsigned char* p = pixels + y * stride + 4 * x1;
  unsigned char* const end = p + 4 * (x2 - x1 + 1);
  if (alpha >= pixel::Full16) {
    for (; p < end; p += 4) writePixel(p, r, g, b);
  } else {
    for (; p < end; p += 4) blendPixelRounded16(p, r, g, b, alpha);
  }
}

// This is the vertical twin of drawLineH: the ends are clamped to the column, and the pointer
// advances by stride for each row.
void CLinearBitmap::drawLineV(int x, int y1, int y2, int r, int g, int b, int alpha) {
  if (alpha <= 0 || x < 0 || x >= width) return;
  y1 = std::max(y1, 0);
  y2 = std::min(y2, height - 1);
  if (y2 < y1) return;
  unsigned char* p = pixels + y1 * stride + 4 * x;
  if (alpha >= pixel::Full16) {
    for (int y = y1; y <= y2; ++y, p += stride) writePixel(p, r, g, b);
  } else {
    for (int y = y1; y <= y2; ++y, p += stride) blendPixelRounded16(p, r, g, b, alpha);
  }
}

void CLinearBitmap::drawLineVGrad(int x, int y1, int y2, const unsigned char* colors, int alpha) {
  if (!colors || alpha <= 0 || x < 0 || x >= width) return;
  const int first = std::max(y1, 0), last = std::min(y2, height - 1);
  if (last < first) return;
  // Row i of the run keeps triple i, also when the run's top is cut off.
  const unsigned char* c = colors + 3 * (std::int64_t(first) - y1);
  unsigned char* p = pixels + first * stride + 4 * x;
  if (alpha >= pixel::Full16) {
    for (int y = first; y <= last; ++y, p += stride, c += 3) writePixel(p, c[0], c[1], c[2]);
  } else {
    for (int y = first; y <= last; ++y, p += stride, c += 3) blendPixelRounded16(p, c[0], c[1], c[2], alpha);
  }
}

// Each weight is clamped to 0 … Full16 and always blended, never written outright. The alphas are
// indexed from y1, as the colour triples are in drawLineVGrad.
void CLinearBitmap::drawLineVOpacityGrad(int x, int y1, int y2, const unsigned char* color, const int* alphas) {
  if (!color || !alphas || x < 0 || x >= width) return;
  const int first = std::max(y1, 0), last = std::min(y2, height - 1);
  if (last < first) return;
  const int* a = alphas + (std::int64_t(first) - y1);
  unsigned char* p = pixels + first * stride + 4 * x;
  for (int y = first; y <= last; ++y, p += stride, ++a)
    blendPixelRounded16(p, color[0], color[1], color[2], std::clamp(*a, 0, pixel::Full16));
}

// The order matters: validate, cut the clip, create the drawer, fit its buffer, stamp, then
// composite over the same cut area that bounded the stamps.
void CLinearBitmap::drawPolyLine(const CPoint* points, int count, int ox, int oy, const CBrush* brush,
                                 const CRectangleInt& clip, const CColor* color, int level, double opacity) {
  // Fewer than two points stamp nothing: no need to create or size the line drawer.
  if (!points || count < 2 || !brush || !color || !color->getTable()) return;
  const CRectangleInt area = clipToBitmap(clip);
  if (area.isEmpty()) return;
  if (!lineDrawer) {
    lineDrawer = new CLineDrawer;
    if (!lineDrawer) return;
  }
  // If the buffer cannot be fitted, nothing is drawn, and the next call tries again.
  if (!lineDrawer->fitBitmap(width, height)) return;
  lineDrawer->drawPolyLine(points, count, double(ox), double(oy), *brush, area);
  lineDrawer->putToLinearBitmap(*this, area, *color, level, opacity);
}

// When rect covers the whole bitmap, one memcpy copies everything, because rows are contiguous at
// 4 × width. Otherwise each row is copied at the same offset in both bitmaps, which is valid only
// because they share size and stride.
void CLinearBitmap::copyRect(const CLinearBitmap& source, const CRectangleInt& rect) noexcept {
  if (rect == getBounds()) {
    std::memcpy(pixels, source.pixels, std::size_t(stride) * std::size_t(height));
    return;
  }
  const std::size_t rowBytes = 4 * std::size_t(rect.width);
  for (int y = rect.y; y < rect.y + rect.height; ++y) {
    const std::size_t at = std::size_t(y) * std::size_t(stride) + 4 * std::size_t(rect.x);
    std::memcpy(pixels + at, source.pixels + at, rowBytes);
  }
}

// Every byte, the fourth included, is blended with weight w on the 16.16 scale. Int offsets
// suffice because allocateBuffer keeps byte counts within 31 bits.
void CLinearBitmap::mergeRect(const CLinearBitmap& source, int w, const CRectangleInt& rect) noexcept {
  const int rowBytes = 4 * rect.width;
  for (int y = rect.y; y < rect.y + rect.height; ++y) {
    const int at = y * stride + 4 * rect.x;
    unsigned char* d = pixels + at;
    const unsigned char* s = source.pixels + at;
    for (int i = 0; i < rowBytes; ++i) d[i] = blendRounded16(d[i], s[i], w);
  }
}

void CLinearBitmap::copyFrom(const CLinearBitmap& source) { copyFromArea(source, source.getBounds()); }

// Copying a bitmap onto itself is skipped.
void CLinearBitmap::copyFromArea(const CLinearBitmap& source, const CRectangleInt& rect) {
  if (&source == this) return;
  if (source.width != width || source.height != height) {
    // A failed resize gives up without a trace; the code frees its error.
    if (auto err = resize(source.width, source.height)) return;
    // This check catches a source with one zero side, for example 0 × 5: resize succeeds but
    // leaves this bitmap at 0 × 0.
    if (source.width != width || source.height != height) return;
  }
  const CRectangleInt area = clipToBitmap(rect);
  if (area.isEmpty() || !pixels || !source.pixels) return;
  copyRect(source, area);
}

void CLinearBitmap::mergeFrom(const CLinearBitmap& source, double opacity) {
  mergeFromArea(source, opacity, source.getBounds());
}

void CLinearBitmap::mergeFromArea(const CLinearBitmap& source, double opacity, const CRectangleInt& rect) {
  if (&source == this || source.width != width || source.height != height) return;
  // A weight at full scale turns the merge into a plain copy. Since the sizes already match, that
  // copy never resizes.
  const int w = weightFrom(65536.0 * opacity, pixel::Full16);
  if (w >= pixel::Full16) {
    copyFromArea(source, rect);
    return;
  }
  const CRectangleInt area = clipToBitmap(rect);
  if (w == 0 || area.isEmpty() || !pixels || !source.pixels) return;
  mergeRect(source, w, area);
}

// Every byte, the fourth included, is darkened: for example, 200 becomes 196, 81 becomes 11, and
// 80 stays as it is.
void CLinearBitmap::fadeOut() {
  unsigned char* p = pixels;
  unsigned char* const end = pixels + std::size_t(stride) * std::size_t(height);
  for (; p < end; ++p) {
    if (*p > 150)
      *p = static_cast<unsigned char>(*p - 4);
    else if (*p > 80)
      *p = static_cast<unsigned char>(*p - 70);
  }
}

}  // namespace qen
