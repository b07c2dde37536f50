// The screen bitmap of a tile: its own backing, rebuilt only for a new size, and its blit into
// a headless window surface, top-down and cut, in the X11 TrueColor byte order.
#include <gtest/gtest.h>

#include <cstring>

#include "AllocationCounter.h"
#include "BitmapTestSupport.h"
#include "Other/CLinearBitmapDC.h"
#include "Platform/CMemorySurface.h"

namespace qen::test {
namespace {

/// Sizes the tile to 128 × 128 and gives pixel (x, y) red x, green y, blue 7, fourth byte 5.
void drawNumbered(CLinearBitmapDC& tile) {
  ASSERT_FALSE(tile.resize(128, 128));
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) setPixel(tile, x, y, {x, y, 7, 5});
}

std::uint32_t numbered(int x, int y) { return std::uint32_t(x) << 16 | std::uint32_t(y) << 8 | 7u; }

TEST(CLinearBitmapDC, ATileLandsTopDownAndIsCutToTheSurface) {
  CLinearBitmapDC tile;
  drawNumbered(tile);
  CMemorySurface surface;
  ASSERT_TRUE(surface.resize(300, 300));
  tile.blitCocoa(surface, 0, 0);
  tile.blitCocoa(surface, 128, 256);
  EXPECT_EQ(surface.getPixel(0, 0), numbered(0, 0));
  EXPECT_EQ(surface.getPixel(127, 127), numbered(127, 127));
  EXPECT_EQ(surface.getPixel(128, 127), 0u);
  EXPECT_EQ(surface.getPixel(128, 256), numbered(0, 0));
  EXPECT_EQ(surface.getPixel(200, 299), numbered(72, 43));  // the tile's row 43 is the last on the surface
  EXPECT_EQ(surface.getPixel(255, 299), numbered(127, 43));
  EXPECT_EQ(surface.getPixel(256, 299), 0u);
  EXPECT_EQ(surface.getPixel(128, 255), 0u);
}

TEST(CLinearBitmapDC, ResizeToTheSameSizeKeepsTheBacking) {
  CLinearBitmapDC tile;
  ASSERT_FALSE(tile.resize(128, 128));
  const unsigned char* backing = tile.getPixels();
  ASSERT_NE(backing, nullptr);
  EXPECT_EQ(tile.getStride(), 512);
  CAllocationCounter counter;
  ASSERT_FALSE(tile.resize(128, 128));
  EXPECT_EQ(counter.total(), 0);
  EXPECT_EQ(tile.getPixels(), backing);
}

TEST(CLinearBitmapDC, ANewBackingStartsBlackWhateverItsMemoryHeldBefore) {
  // A pool block of the tile's size, scribbled over and handed back, is what the tile gets next.
  const std::size_t bytes = 4 * 128 * 128;
  void* used = CMemoryBlockPoolAllocator::allocmem(bytes);
  ASSERT_NE(used, nullptr);
  std::memset(used, 0xA7, bytes);
  CMemoryBlockPoolAllocator::freemem(used);
  CLinearBitmapDC tile;
  ASSERT_FALSE(tile.resize(128, 128));
  const unsigned char* pixels = tile.getPixels();
  ASSERT_NE(pixels, nullptr);
  std::size_t nonZero = 0;
  for (std::size_t i = 0; i < bytes; ++i) nonZero += pixels[i] != 0;
  EXPECT_EQ(nonZero, 0u);
}

TEST(CLinearBitmapDC, AfterResizeWithAZeroSideABlitDoesNothing) {
  CLinearBitmapDC tile;
  drawNumbered(tile);
  ASSERT_FALSE(tile.resize(0, 128));
  EXPECT_EQ(tile.getPixels(), nullptr);
  EXPECT_EQ(tile.getWidth(), 0);
  EXPECT_EQ(tile.getHeight(), 0);
  CMemorySurface surface;
  ASSERT_TRUE(surface.resize(200, 200));
  tile.blitCocoa(surface, 0, 0);
  EXPECT_EQ(surface.getPixel(0, 0), 0u);
  CLinearBitmapDC fresh;
  fresh.blitCocoa(surface, 0, 0);
  EXPECT_EQ(surface.getPixel(0, 0), 0u);
}

TEST(CLinearBitmapDC, DrawingAfterABlitShowsInTheNextBlit) {
  CLinearBitmapDC tile;
  drawNumbered(tile);
  CMemorySurface surface;
  ASSERT_TRUE(surface.resize(128, 128));
  tile.blitCocoa(surface, 0, 0);
  const CColor color = linearColor(255, 128, 64);
  tile.drawFilledRect(CRectangleInt(10, 20, 5, 5), &color, 255, 1.0);
  EXPECT_EQ(surface.getPixel(12, 22), numbered(12, 22));
  tile.blitCocoa(surface, 0, 0);
  EXPECT_EQ(surface.getPixel(12, 22), 0x00FF8040u);
  EXPECT_EQ(surface.getPixel(9, 22), numbered(9, 22));
}

TEST(CLinearBitmapDC, ResizeRefusesImpossibleSizesAndLeavesTheTileEmpty) {
  CLinearBitmapDC tile;
  drawNumbered(tile);
  CErrorCode err = tile.resize(-1, 128);
  ASSERT_TRUE(err);
  EXPECT_NE(lines(err).find("Invalid bitmap size -1 x 128."), std::string::npos) << lines(err);
  EXPECT_EQ(tile.getPixels(), nullptr);
  EXPECT_EQ(tile.getWidth(), 0);
}

TEST(CLinearBitmapDC, CopyFromSizesTheTileThroughItsOwnResize) {
  CLinearBitmap snapshot;
  prepare(snapshot, 128, 128, 33);
  CLinearBitmapDC tile;
  tile.copyFrom(snapshot);
  EXPECT_EQ(bytesOf(tile), bytesOf(snapshot));
  CMemorySurface surface;
  ASSERT_TRUE(surface.resize(128, 128));
  tile.blitCocoa(surface, 0, 0);
  EXPECT_EQ(surface.getPixel(5, 5), 0x00212121u);
}

}  // namespace
}  // namespace qen::test
