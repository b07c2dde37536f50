// The panel texture: a grain of value noise that repeats seamlessly both ways, laid over panels
// at a low opacity.
#include <cmath>
#include <cstdint>

#include "artwork/CImageSetMaker.h"
#include "artwork/ImageSetBuilders.h"

namespace qen::artwork {

namespace {

/// Side of the tile at scale 1.0.
constexpr double Tile = 128;

/// A well-mixed 32-bit hash of a lattice point and a seed, as a fraction 0 … 1.
double hashed(std::uint32_t x, std::uint32_t y, std::uint32_t seed) {
  std::uint32_t h = x * 0x8DA6B343u ^ y * 0xD8163841u ^ seed * 0xCB1AB31Fu;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return h / 4294967296.0;
}

/// Value noise of period cells over the unit square (u, v in 0 … 1), smooth between lattice
/// points; it wraps at the square's edges, so the tile repeats without a seam.
double periodicNoise(double u, double v, int period, std::uint32_t seed) {
  const double x = u * period, y = v * period;
  const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
  const double fx = x - x0, fy = y - y0;
  const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  auto at = [&](int i, int j) {
    return hashed(std::uint32_t(((i % period) + period) % period), std::uint32_t(((j % period) + period) % period),
                  seed);
  };
  const double top = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * sx;
  const double bottom = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * sx;
  return top + (bottom - top) * sy;
}

}  // namespace

CErrorCode buildTextureSet(CImageSet& set) {
  CImageSetMaker maker(set, 2);
  if (auto err = maker.addPicture(0, Tile, Tile, [](CArtCanvas& canvas, double) -> CErrorCode {
        const double side = canvas.getWidth();
        canvas.fillRamp(canvas.getBounds(), [side](int x, int y) {
          const double u = (x + 0.5) / side, v = (y + 0.5) / side;
          const double cloud = 0.4 * periodicNoise(u, v, 4, 1) + 0.3 * periodicNoise(u, v, 8, 2) +
                               0.2 * periodicNoise(u, v, 16, 3) + 0.1 * periodicNoise(u, v, 32, 4);
          const double grain = hashed(std::uint32_t(x), std::uint32_t(y), 5);
          return CArtPixel{CTone::grey(int(std::lround(140 + 115 * cloud))),
                           int(std::lround(60 + 120 * (0.6 * grain + 0.4 * cloud)))};
        });
        return {};
      }))
    return err;
  return {};
}

}  // namespace qen::artwork
