// A round of every drawing operation with loaded resource sets: once warmed up it allocates
// nothing but drawPolyLineFilled's row table, and four threads drawing four bitmaps with one
// shared colour, image set and brush set get the pixels one thread gets.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "AllocationCounter.h"
#include "BitmapTestSupport.h"
#include "Other/CBrushSet.h"
#include "Other/CImage.h"
#include "Other/CImageSet.h"
#include "Other/CLinearBitmap.h"

namespace qen::test {
namespace {

constexpr int TileSize = 128;

/// What a round draws with: the sample image set and brush set as drawing sees them (stored and
/// loaded at scale 1), their layers, one colour and a curve of one point per column.
struct CLoadedSets {
  CImageSet images;
  CBrushSet brushes;
  std::vector<const CImageLayer*> layers;
  CColor color = linearColor(230, 120, 40, 0.9);
  std::vector<CPoint> curve;

  CLoadedSets() {
    CScopedInterfaceScale scale(1.0);
    CImageSet sampleImages;
    buildSampleImageSet(sampleImages);
    EXPECT_FALSE(loadFromBytes(images, stored(sampleImages)));
    CBrushSet sampleBrushes;
    buildSampleBrushSet(sampleBrushes);
    EXPECT_FALSE(loadFromBytes(brushes, stored(sampleBrushes)));
    for (int i = 0; i < images.getImageCount(); ++i)
      if (const CImage* image = images.getImage(i))
        for (int k = 0; k < image->getLayerCount(); ++k) layers.push_back(image->getLayer(k));
    for (int x = 0; x < 90; ++x) curve.emplace_back(x == 0 ? 10.0 : 0.0, 60 + 20 * std::sin(x * 0.1));
  }
};

/// One round of every operation into a tile; withFilled adds drawPolyLineFilled.
void drawRound(CLinearBitmap& tile, CLinearBitmap& scratch, const CLoadedSets& sets, int seed, bool withFilled) {
  const CColor& color = sets.color;
  const auto& layers = sets.layers;
  const CBrushSet& brushes = sets.brushes;
  const std::vector<CPoint>& curve = sets.curve;
  const CRectangleInt clip(seed % 7, seed % 5, TileSize - 9, TileSize - 11);
  const double o = 0.3 + 0.1 * (seed % 6);
  tile.drawFilledRect(CRectangleInt(seed % 13, 4, 60, 50), &color, 200, o);
  tile.drawInvertedRect(CRectangleInt(20, seed % 11, 30, 30), 255, 255, 255, 64, 1.0);
  tile.drawLineH(3, 100, 7 + seed % 9, 200, 100, 50, 40000);
  tile.drawLineV(9 + seed % 9, 3, 90, 10, 200, 30, 65536);
  const unsigned char triples[] = {10, 20, 30, 40, 50, 60, 70, 80, 90};
  const int alphas[] = {10000, 30000, 65536};
  tile.drawLineVGrad(40, 60, 62, triples, 50000);
  tile.drawLineVOpacityGrad(41, 60, 62, triples, alphas);
  for (std::size_t i = 0; i < layers.size(); ++i)
    tile.drawImageLayer(layers[i], int(i) * 9 + seed % 4, 30 + int(i) * 5, clip, &color, o, i % 2 == 0);
  const CPoint path[] = {{5.5, 120.5}, {60.25, 70.75}, {90.5, 110.5}, {127.5, 3.5}};
  for (int i = 0; i < brushes.getBrushCount(); ++i)
    tile.drawPolyLine(path, 4, i - seed % 3, -i, brushes.getBrush(i), clip, &color, 255, o);
  tile.drawPolyLineFast(path, 4, 0, 1, clip, &color, 180, o);
  tile.drawPolyLineFastPerPixel(curve.data(), int(curve.size()), seed % 4, seed % 5, clip, &color, 255, o);
  if (withFilled)
    tile.drawPolyLineFilled(curve.data(), int(curve.size()), seed % 4, seed % 5, clip, &color, 255, o, 40.0, 50.0, 1.0,
                            0.2, seed % 2 == 0, seed % 3 == 0);
  tile.drawLineFast(1, 1, 126, 60, 255, 0, 0);
  tile.drawLineFast(1, 126, 126, 1, 0, 0, 255, 4194304);
  scratch.copyFromArea(tile, CRectangleInt(0, 0, 64, 64));
  scratch.drawFilledRect(CRectangleInt(10, 10, 20, 20), &color, 100, 1.0);
  tile.mergeFromArea(scratch, 0.5, CRectangleInt(0, 0, 64, 64));
  tile.mergeFrom(scratch, 0.25);
  scratch.copyFrom(tile);
  if (seed % 4 == 3) tile.fadeOut();
}

/// A tile and its scratch copy, drawn once so that both are sized and the line drawer exists.
struct CTile {
  CLinearBitmap tile, scratch;

  explicit CTile(const CLoadedSets& sets) {
    prepare(tile, TileSize, TileSize, 30);
    prepare(scratch, TileSize, TileSize, 0);
    drawRound(tile, scratch, sets, 0, true);
  }
};

TEST(CLinearBitmapRound, AllocatesNothingOnceWarmedUpButTheFilledCurvesTable) {
  const CLoadedSets sets;
  ASSERT_GE(sets.layers.size(), 4u);
  ASSERT_GE(sets.brushes.getBrushCount(), 6);
  CTile tile(sets);
  ASSERT_NE(tile.tile.getLineDrawer(), nullptr);

  CAllocationCounter without;
  drawRound(tile.tile, tile.scratch, sets, 1, false);
  EXPECT_EQ(without.poolRequests(), 0);
  EXPECT_EQ(without.systemHeapRequests(), 0);
  CAllocationCounter with;
  drawRound(tile.tile, tile.scratch, sets, 2, true);
  EXPECT_EQ(with.poolRequests(), 1) << "the row table of drawPolyLineFilled";
  if (CAllocationCounter::systemHeapCounted()) {
    EXPECT_EQ(with.systemHeapRequests(), 0);
  }
}

TEST(CLinearBitmapRound, FourThreadsSharingColourImagesAndBrushesDrawWhatOneThreadDraws) {
  const CLoadedSets sets;
  constexpr int Rounds = 12;
  auto drawTile = [&sets](CTile& tile) {
    for (int seed = 1; seed <= Rounds; ++seed) drawRound(tile.tile, tile.scratch, sets, seed, true);
  };
  CTile reference(sets);
  drawTile(reference);

  std::vector<std::unique_ptr<CTile>> tiles;
  for (int i = 0; i < 4; ++i) tiles.push_back(std::make_unique<CTile>(sets));
  std::vector<std::thread> threads;
  for (auto& tile : tiles) threads.emplace_back([&drawTile, &tile] { drawTile(*tile); });
  for (std::thread& thread : threads) thread.join();
  for (const auto& tile : tiles) {
    EXPECT_EQ(bytesOf(tile->tile), bytesOf(reference.tile));
    EXPECT_EQ(bytesOf(tile->scratch), bytesOf(reference.scratch));
  }
}

}  // namespace
}  // namespace qen::test
