// The software renderer on 128 × 128 tiles beside pixman doing the same compositing in the
// same run: a blended fill (pixman: solid OVER), image layers of 1 and 2 bytes per pixel,
// blended and at full strength (a solid source through an A8 mask), a rectangle copy (SRC), a
// merge (OVER through a constant mask) and a brush stroke (the stroke as trapezoids). Every
// figure counts the tile's 16384 pixels, so items per second compare directly.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "Core/Application.h"
#include "Core/CBuffer.h"
#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"
#include "Other/CBrush.h"
#include "Other/CColor.h"
#include "Other/CImageLayer.h"
#include "Other/CLinearBitmap.h"

namespace {

using namespace qen;

constexpr int Tile = 128;
constexpr int TilePixels = Tile * Tile;
/// The stroke of both brush benchmarks: a zig-zag across the tile.
const CPoint StrokePoints[] = {{4.5, 10.25}, {40.5, 118.5}, {70.75, 8.5}, {100.25, 120.5}, {124.5, 30.5}};
constexpr double StrokeWidth = 2.0;
/// The rectangle of both copies and merges.
const CRectangleInt Area(8, 8, 112, 112);

/// A pixman image over a tile-sized buffer of red, green, blue, pad bytes (x8b8g8r8 in
/// little-endian memory: the bitmap's own layout).
struct CPixmanTile {
  std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(TilePixels, 0x00406080u);
  pixman_image_t* image =
      pixman_image_create_bits(PIXMAN_x8b8g8r8, Tile, Tile, pixels.data(), Tile* int(sizeof(std::uint32_t)));
  ~CPixmanTile() { pixman_image_unref(image); }
};

pixman_image_t* solid(std::uint16_t grey, std::uint16_t alpha) {
  const pixman_color_t color{grey, grey, grey, alpha};
  return pixman_image_create_solid_fill(&color);
}

/// A tile-sized bitmap filled with one grey.
std::unique_ptr<CLinearBitmap> greyTile(int grey) {
  auto bitmap = std::make_unique<CLinearBitmap>();
  if (bitmap->resize(Tile, Tile)) return bitmap;
  std::fill(bitmap->getPixels(), bitmap->getPixels() + 4 * TilePixels, static_cast<unsigned char>(grey));
  return bitmap;
}

/// The alpha of a soft disc over the tile, with transparent corners, translucent rims and an
/// opaque core, as glyphs and icons have.
int discAlpha(int x, int y) {
  const double d = std::hypot(x - 63.5, y - 63.5);
  return std::clamp(int(std::lround((60 - d) * 16)), 0, 255);
}

/// A layer over the whole tile from the disc, with bytesPerPixel 1 (alpha) or 2 (grey, alpha).
std::unique_ptr<CImageLayer> discLayer(int bytesPerPixel) {
  std::vector<unsigned char> picture;
  for (int y = 0; y < Tile; ++y)
    for (int x = 0; x < Tile; ++x) {
      const auto grey = static_cast<unsigned char>(x * 2);
      picture.insert(picture.end(), {grey, grey, grey, static_cast<unsigned char>(discAlpha(x, y))});
    }
  auto layer = std::make_unique<CImageLayer>();
  if (layer->compile(0, picture.data(), Tile, Tile, 32, 0, 0, 0, 0, 0.0, bytesPerPixel, 0.0)) return nullptr;
  return layer;
}

/// The same disc as an A8 mask for pixman.
struct CDiscMask {
  std::vector<std::uint8_t> alpha = std::vector<std::uint8_t>(TilePixels);
  pixman_image_t* image = nullptr;
  CDiscMask() {
    for (int y = 0; y < Tile; ++y)
      for (int x = 0; x < Tile; ++x) alpha[std::size_t(y * Tile + x)] = std::uint8_t(discAlpha(x, y));
    image = pixman_image_create_bits(PIXMAN_a8, Tile, Tile, reinterpret_cast<std::uint32_t*>(alpha.data()), Tile);
  }
  ~CDiscMask() { pixman_image_unref(image); }
};

/// A brush of the stroke's width: 16 × 16 sub-pixel positions of a disc, 4 × 4 supersampled,
/// stored and read back at interface scale 1 as the renderer uses brushes.
std::unique_ptr<CBrush> discBrush() {
  constexpr int Precision = 4, Positions = 1 << Precision;
  const double scaledWidth = (StrokeWidth + 1) / 2, radius = StrokeWidth / 2;
  const int size = int(std::ceil(2 * scaledWidth)) + 1;
  std::vector<unsigned char> stamps;
  for (int fy = 0; fy < Positions; ++fy)
    for (int fx = 0; fx < Positions; ++fx)
      for (int j = 0; j < size; ++j)
        for (int i = 0; i < size; ++i) {
          const double cx = double(fx) / Positions + scaledWidth, cy = double(fy) / Positions + scaledWidth;
          int inside = 0;
          for (int sy = 0; sy < 4; ++sy)
            for (int sx = 0; sx < 4; ++sx)
              inside += std::hypot(i + (sx + 0.5) / 4 - cx, j + (sy + 0.5) / 4 - cy) <= radius;
          stamps.push_back(static_cast<unsigned char>(inside * 255 / 16));
        }
  CBrush source;
  source.setNominal(StrokeWidth, Precision);
  source.setVariant(1.0, size, scaledWidth, stamps.data(), int(stamps.size()));
  CWriteSeqBuffer writer(256);
  CByteBuffer bytes;
  if (source.writeToStream(writer) || writer.moveToBuffer(bytes)) return nullptr;
  const double saved = LocalSettings;
  LocalSettings = 1.0;
  CMemoryReader reader(bytes);
  auto brush = std::make_unique<CBrush>();
  const bool failed = bool(brush->readFromStream(reader));
  LocalSettings = saved;
  return failed ? nullptr : std::move(brush);
}

/// Adds the trapezoids of a convex polygon: one per band between the distinct heights of its
/// corners, bounded by the two edges that cross the band.
void addConvexPolygon(const std::vector<CPoint>& corners, std::vector<pixman_trapezoid_t>& traps) {
  std::vector<double> heights;
  for (const CPoint& p : corners) heights.push_back(p.y);
  std::sort(heights.begin(), heights.end());
  heights.erase(std::unique(heights.begin(), heights.end()), heights.end());
  auto fixedPoint = [](const CPoint& p) {
    return pixman_point_fixed_t{pixman_double_to_fixed(p.x), pixman_double_to_fixed(p.y)};
  };
  for (std::size_t b = 0; b + 1 < heights.size(); ++b) {
    const double top = heights[b], bottom = heights[b + 1], middle = (top + bottom) / 2;
    const CPoint* edges[2][2] = {};
    double xs[2] = {};
    int found = 0;
    for (std::size_t i = 0; i < corners.size() && found < 2; ++i) {
      const CPoint& a = corners[i];
      const CPoint& c = corners[(i + 1) % corners.size()];
      if (a.y == c.y || middle < std::min(a.y, c.y) || middle > std::max(a.y, c.y)) continue;
      xs[found] = a.x + (middle - a.y) * (c.x - a.x) / (c.y - a.y);
      edges[found][0] = &a;
      edges[found][1] = &c;
      ++found;
    }
    if (found < 2) continue;
    const int left = xs[0] <= xs[1] ? 0 : 1;
    pixman_trapezoid_t trap;
    trap.top = pixman_double_to_fixed(top);
    trap.bottom = pixman_double_to_fixed(bottom);
    trap.left = {fixedPoint(*edges[left][0]), fixedPoint(*edges[left][1])};
    trap.right = {fixedPoint(*edges[1 - left][0]), fixedPoint(*edges[1 - left][1])};
    traps.push_back(trap);
  }
}

/// The stroke as pixman trapezoids: each segment a rectangle of the stroke's width, each joint
/// a square of it (a round joint's nearest convex stand-in).
std::vector<pixman_trapezoid_t> strokeTrapezoids() {
  std::vector<pixman_trapezoid_t> traps;
  const double half = StrokeWidth / 2;
  for (std::size_t k = 0; k + 1 < std::size(StrokePoints); ++k) {
    const CPoint a = StrokePoints[k], b = StrokePoints[k + 1];
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    const double nx = -(b.y - a.y) / length * half, ny = (b.x - a.x) / length * half;
    addConvexPolygon({{a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}}, traps);
  }
  for (const CPoint& p : StrokePoints)
    addConvexPolygon(
        {{p.x - half, p.y - half}, {p.x + half, p.y - half}, {p.x + half, p.y + half}, {p.x - half, p.y + half}},
        traps);
  return traps;
}

void countPixels(benchmark::State& state) { state.SetItemsProcessed(state.iterations() * TilePixels); }

void rendererFillBlended(benchmark::State& state) {
  auto tile = greyTile(64);
  CColor color;
  color.assignLinear(250, 180, 90);
  for (auto _ : state) {
    tile->drawFilledRect(tile->getBounds(), &color, 255, 0.5);
    benchmark::ClobberMemory();
  }
  countPixels(state);
}

void pixmanFillOver(benchmark::State& state) {
  CPixmanTile tile;
  const pixman_color_t color{0xFA00 / 2, 0xB400 / 2, 0x5A00 / 2, 0x8000};
  const pixman_rectangle16_t rect{0, 0, Tile, Tile};
  for (auto _ : state) {
    pixman_image_fill_rectangles(PIXMAN_OP_OVER, tile.image, &color, 1, &rect);
    benchmark::ClobberMemory();
  }
  countPixels(state);
}

/// state.range(0): bytes per pixel of the layer; state.range(1): 1 draws at full strength.
void rendererImageLayer(benchmark::State& state) {
  auto tile = greyTile(64);
  const auto layer = discLayer(int(state.range(0)));
  CColor color;
  color.assignLinear(250, 180, 90);
  const double opacity = state.range(1) ? 1.0 : 0.5;
  for (auto _ : state) {
    tile->drawImageLayer(layer.get(), 0, 0, tile->getBounds(), &color, opacity, false);
    benchmark::ClobberMemory();
  }
  countPixels(state);
}

/// state.range(0): 1 composites at full strength, else at half.
void pixmanSolidThroughMask(benchmark::State& state) {
  CPixmanTile tile;
  CDiscMask mask;
  pixman_image_t* source = solid(0xC000, state.range(0) ? 0xFFFF : 0x8000);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_OVER, source, mask.image, tile.image, 0, 0, 0, 0, 0, 0, Tile, Tile);
    benchmark::ClobberMemory();
  }
  pixman_image_unref(source);
  countPixels(state);
}

void rendererCopyFromArea(benchmark::State& state) {
  auto tile = greyTile(64);
  const auto source = greyTile(200);
  for (auto _ : state) {
    tile->copyFromArea(*source, Area);
    benchmark::ClobberMemory();
  }
  countPixels(state);
}

void pixmanCopySrc(benchmark::State& state) {
  CPixmanTile tile, source;
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_SRC, source.image, nullptr, tile.image, Area.x, Area.y, 0, 0, Area.x, Area.y,
                             Area.width, Area.height);
    benchmark::ClobberMemory();
  }
  countPixels(state);
}

void rendererMergeFromArea(benchmark::State& state) {
  auto tile = greyTile(64);
  const auto source = greyTile(200);
  for (auto _ : state) {
    tile->mergeFromArea(*source, 0.5, Area);
    benchmark::ClobberMemory();
  }
  countPixels(state);
}

void pixmanOverConstantMask(benchmark::State& state) {
  CPixmanTile tile, source;
  pixman_image_t* mask = solid(0, 0x8000);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_OVER, source.image, mask, tile.image, Area.x, Area.y, 0, 0, Area.x, Area.y,
                             Area.width, Area.height);
    benchmark::ClobberMemory();
  }
  pixman_image_unref(mask);
  countPixels(state);
}

void rendererBrushStroke(benchmark::State& state) {
  auto tile = greyTile(64);
  const auto brush = discBrush();
  CColor color;
  color.assignLinear(250, 180, 90);
  for (auto _ : state) {
    tile->drawPolyLine(StrokePoints, int(std::size(StrokePoints)), 0, 0, brush.get(), tile->getBounds(), &color, 255,
                       1.0);
    benchmark::ClobberMemory();
  }
  countPixels(state);
}

void pixmanStrokeTrapezoids(benchmark::State& state) {
  CPixmanTile tile;
  pixman_image_t* source = solid(0xC000, 0xFFFF);
  const auto traps = strokeTrapezoids();
  for (auto _ : state) {
    pixman_composite_trapezoids(PIXMAN_OP_OVER, source, tile.image, PIXMAN_a8, 0, 0, 0, 0, int(traps.size()),
                                traps.data());
    benchmark::ClobberMemory();
  }
  pixman_image_unref(source);
  countPixels(state);
}

BENCHMARK(rendererFillBlended)->Name("Renderer/drawFilledRect/blended");
BENCHMARK(pixmanFillOver)->Name("Pixman/fill/solidOver");
BENCHMARK(rendererImageLayer)
    ->Name("Renderer/drawImageLayer")
    ->ArgNames({"bytes", "full"})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({2, 0})
    ->Args({2, 1});
BENCHMARK(pixmanSolidThroughMask)->Name("Pixman/solidThroughA8Mask")->ArgName("full")->Arg(0)->Arg(1);
BENCHMARK(rendererCopyFromArea)->Name("Renderer/copyFromArea");
BENCHMARK(pixmanCopySrc)->Name("Pixman/copy/src");
BENCHMARK(rendererMergeFromArea)->Name("Renderer/mergeFromArea");
BENCHMARK(pixmanOverConstantMask)->Name("Pixman/over/constantMask");
BENCHMARK(rendererBrushStroke)->Name("Renderer/drawPolyLine/brush");
BENCHMARK(pixmanStrokeTrapezoids)->Name("Pixman/stroke/trapezoids");

}  // namespace
