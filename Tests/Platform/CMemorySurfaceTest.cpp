// The headless window surface: a framebuffer in the X11 TrueColor byte order into which tiles
// of red, green, blue and pad bytes land top-down, cut to the surface.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "Platform/CMemorySurface.h"

namespace qen {
namespace {

/// A tile of width × height pixels whose pixel (x, y) is red x + 1, green y + 1, blue 200, pad 99.
std::vector<unsigned char> numberedTile(int width, int height) {
  std::vector<unsigned char> tile;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) tile.insert(tile.end(), {std::uint8_t(x + 1), std::uint8_t(y + 1), 200, 99});
  return tile;
}

/// The TrueColor value of the numbered tile's pixel (x, y).
std::uint32_t numbered(int x, int y) { return std::uint32_t(x + 1) << 16 | std::uint32_t(y + 1) << 8 | 200u; }

TEST(CMemorySurface, ResizeClearsTheFramebufferAndRefusesImpossibleSizes) {
  CMemorySurface surface;
  ASSERT_TRUE(surface.resize(3, 2));
  EXPECT_EQ(surface.getWidth(), 3);
  EXPECT_EQ(surface.getHeight(), 2);
  EXPECT_EQ(surface.getStride(), 12);
  for (int i = 0; i < 24; ++i) EXPECT_EQ(surface.getPixels()[i], 0);
  for (auto [w, h] : {std::pair{-1, 4}, std::pair{4, -1}, std::pair{INT_MAX, 4}}) {
    EXPECT_FALSE(surface.resize(w, h));
    EXPECT_EQ(surface.getPixels(), nullptr);
    EXPECT_EQ(surface.getWidth(), 0);
  }
  EXPECT_TRUE(surface.resize(0, 7));
  EXPECT_EQ(surface.getPixels(), nullptr);
}

TEST(CMemorySurface, ATileIsStoredBlueGreenRedWithAZeroPad) {
  CMemorySurface surface;
  ASSERT_TRUE(surface.resize(4, 4));
  const unsigned char tile[] = {10, 20, 30, 40};
  surface.putTile(tile, 1, 1, 2, 1);
  const unsigned char* p = surface.getPixels() + 1 * 16 + 2 * 4;
  EXPECT_EQ(p[0], 30);
  EXPECT_EQ(p[1], 20);
  EXPECT_EQ(p[2], 10);
  EXPECT_EQ(p[3], 0);
  EXPECT_EQ(surface.getPixel(2, 1), 0x000A141Eu);
}

TEST(CMemorySurface, TilesLandTopDownAndAreCutAtEveryEdge) {
  struct Case {
    int x, y;
  } cases[] = {{0, 0}, {2, 3}, {-2, 1}, {3, -3}, {5, 5}, {-4, -4}, {6, 0}, {0, 6}, {INT_MAX, 0}, {INT_MIN, INT_MIN}};
  const auto tile = numberedTile(4, 4);
  for (const Case& c : cases) {
    CMemorySurface surface;
    ASSERT_TRUE(surface.resize(6, 6));
    surface.putTile(tile.data(), 4, 4, c.x, c.y);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 6; ++x) {
        const long long tx = (long long)x - c.x, ty = (long long)y - c.y;
        const bool on = tx >= 0 && tx < 4 && ty >= 0 && ty < 4;
        EXPECT_EQ(surface.getPixel(x, y), on ? numbered(int(tx), int(ty)) : 0u)
            << "tile at " << c.x << "," << c.y << ", pixel " << x << "," << y;
      }
  }
}

TEST(CMemorySurface, EveryPixelOfATileRowIsConvertedWhateverTheRowsLength) {
  // Rows are converted several pixels at a time with a remainder: every length lands whole.
  for (int width = 1; width <= 19; ++width) {
    const auto tile = numberedTile(width, 2);
    CMemorySurface surface;
    ASSERT_TRUE(surface.resize(24, 3));
    surface.putTile(tile.data(), width, 2, 3, 1);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 24; ++x) {
        const bool on = x >= 3 && x < 3 + width && y >= 1;
        EXPECT_EQ(surface.getPixel(x, y), on ? numbered(x - 3, y - 1) : 0u) << "width " << width << ", pixel " << x << "," << y;
      }
  }
}

TEST(CMemorySurface, AnEmptySurfaceOrTileTakesNothing) {
  CMemorySurface surface;
  const auto tile = numberedTile(2, 2);
  surface.putTile(tile.data(), 2, 2, 0, 0);
  EXPECT_EQ(surface.getPixel(0, 0), 0u);
  ASSERT_TRUE(surface.resize(2, 2));
  surface.putTile(nullptr, 2, 2, 0, 0);
  surface.putTile(tile.data(), 0, 2, 0, 0);
  surface.putTile(tile.data(), 2, -1, 0, 0);
  EXPECT_EQ(surface.getPixel(0, 0), 0u);
}

}  // namespace
}  // namespace qen
