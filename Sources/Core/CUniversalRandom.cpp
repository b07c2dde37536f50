// The universal random number generator: seeding and drawing.
#include "Core/CUniversalRandom.h"

namespace qen {

namespace {

constexpr double TwoPow24 = 16777216.0;

}  // namespace

void CUniversalRandom::init(std::int32_t seed) noexcept {
  std::int32_t ij = seed % 31329;
  std::int32_t kl = (seed / 31329) % 30082;
  if (ij < 0 || ij > 31328 || kl < 0 || kl > 30081) {
    ij = FallbackIJ;
    kl = FallbackKL;
  }
  std::int32_t i = (ij / 177) % 177 + 2;
  std::int32_t j = ij % 177 + 2;
  std::int32_t k = (kl / 169) % 178 + 1;
  std::int32_t l = kl % 169;
  for (int n = 1; n <= 97; ++n) {
    double s = 0.0, t = 0.5;
    for (int bit = 0; bit < 24; ++bit) {
      const std::int32_t m = (((i * j) % 179) * k) % 179;
      i = j;
      j = k;
      k = m;
      l = (53 * l + 1) % 169;
      if ((l * m) % 64 >= 32) s += t;
      t *= 0.5;
    }
    u[n] = s;
  }
  c = 362436.0 / TwoPow24;
  cd = 7654321.0 / TwoPow24;
  cm = 16777213.0 / TwoPow24;
  i97 = 97;
  j97 = 33;
}

double CUniversalRandom::next() noexcept {
  double x = u[i97] - u[j97];
  if (x <= 0.0) x += 1.0;
  u[i97] = x;
  if (--i97 == 0) i97 = 97;
  if (--j97 == 0) j97 = 97;
  c -= cd;
  if (c < 0.0) c += cm;
  x -= c;
  if (x < 0.0) x += 1.0;
  return x;
}

}  // namespace qen
