#pragma once
// The universal random number generator seeded as it was published, one modular step and one
// bit at a time: what CUniversalRandom::init must give, and what its benchmark measures beside.
#include <cstdint>

#include "Core/CUniversalRandom.h"

namespace qen::test {

/// The state the published seeding gives for seed, with init's split of the seed into its pair.
inline void seedDirectly(CUniversalRandom& g, std::int32_t seed) {
  constexpr double TwoPow24 = 16777216.0;
  std::int32_t ij = seed % 31329;
  std::int32_t kl = (seed / 31329) % 30082;
  if (ij < 0 || ij > 31328 || kl < 0 || kl > 30081) {
    ij = CUniversalRandom::FallbackIJ;
    kl = CUniversalRandom::FallbackKL;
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
    g.u[n] = s;
  }
  g.c = 362436.0 / TwoPow24;
  g.cd = 7654321.0 / TwoPow24;
  g.cm = 16777213.0 / TwoPow24;
  g.i97 = 97;
  g.j97 = 33;
}

}  // namespace qen::test
