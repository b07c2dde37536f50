// The universal random number generator: seeding and drawing.
#include "Core/CUniversalRandom.h"

namespace qen {

namespace {

constexpr double TwoPow24 = 16777216.0;

// The seeding runs two sequences side by side, 24 steps per table value: m, the product of the
// last three values modulo the prime 179, and l = (53·l + 1) mod 169; each step gives one bit.
// Done directly, each step is a chain of divisions and a branch that the random bits mispredict
// half of the time. Here 2, a primitive root of 179, turns every value into an exponent, so the
// product becomes a sum of exponents modulo 178 read from tables; l is read from its period
// written out; the bits gather in an integer converted once, exactly; and since the exponents
// follow a linear recurrence, the second half of the table starts from exponents computed
// directly and runs as a second chain beside the first, so that the two overlap.
constexpr int Prime = 179;
constexpr int Order = Prime - 1;  // of the multiplicative group modulo 179
constexpr int LPeriod = 169;
constexpr int BitsPerValue = 24;
constexpr int Values = 97;
constexpr int Steps = Values * BitsPerValue;
constexpr int FirstHalf = Values - Values / 2;  // the values of the first chain
constexpr int HalfSteps = FirstHalf * BitsPerValue;

struct CSeedTables {
  std::uint8_t exponentOf[Prime] = {};  // exponentOf[2^e mod 179] = e, for e below 178
  std::uint8_t power[3 * Order] = {};   // 2^s mod 179 for a sum s of three exponents
  std::uint8_t reduced[3 * Order] = {};  // s mod 178
  std::uint8_t lSequence[LPeriod + Steps + 1] = {};  // l from 0 on, long enough from any start
  std::int16_t lPosition[LPeriod] = {};  // where each l first comes in lSequence
  // The exponents HalfSteps steps on, as sums of multiples of the three current ones.
  std::int16_t jump[3][3] = {};
  // The same for the first step of each table value: (n - 1)·BitsPerValue steps on for value n.
  std::int16_t valueJump[Values][3][3] = {};

  constexpr CSeedTables() {
    int p = 1;
    for (int e = 0; e < Order; ++e) {
      exponentOf[p] = std::uint8_t(e);
      p = 2 * p % Prime;
    }
    for (int s = 0; s < 3 * Order; ++s) {
      int value = 1;
      for (int e = 0; e < s % Order; ++e) value = 2 * value % Prime;
      power[s] = std::uint8_t(value);
      reduced[s] = std::uint8_t(s % Order);
    }
    int l = 0;
    for (int n = 0; n < LPeriod + Steps + 1; ++n) {
      lSequence[n] = std::uint8_t(l);
      if (n < LPeriod) lPosition[l] = std::int16_t(n);
      l = (53 * l + 1) % LPeriod;
    }
    // One step multiplies the exponent vector by the companion matrix of e' = e0 + e1 + e2.
    for (int r = 0; r < 3; ++r) jump[r][r] = 1;
    for (int step = 0; step < Steps; ++step) {
      if (step % BitsPerValue == 0)
        for (int r = 0; r < 3; ++r)
          for (int col = 0; col < 3; ++col) valueJump[step / BitsPerValue][r][col] = jump[r][col];
      std::int16_t next[3][3] = {};
      for (int col = 0; col < 3; ++col) {
        next[0][col] = jump[1][col];
        next[1][col] = jump[2][col];
        next[2][col] = std::int16_t((jump[0][col] + jump[1][col] + jump[2][col]) % Order);
      }
      for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 3; ++col) jump[r][col] = next[r][col];
    }
    // The second chain of init starts at the first value after the first chain's.
    for (int r = 0; r < 3; ++r)
      for (int col = 0; col < 3; ++col) jump[r][col] = valueJump[FirstHalf][r][col];
  }
};

constexpr CSeedTables SeedTables;

// One step of the seeding: the exponents move on, l moves on, and the step's bit joins bits.
inline void seedStep(int& x0, int& x1, int& x2, const std::uint8_t*& lp, std::uint32_t& bits) noexcept {
  const int sum = x0 + x1 + x2;
  x0 = x1;
  x1 = x2;
  x2 = SeedTables.reduced[sum];
  const std::uint32_t product = std::uint32_t(*lp++) * SeedTables.power[sum];
  bits = bits << 1 | (product & 32);  // (l·m) mod 64 >= 32, kept at bit 5 until the end
}

// Where the seeding of a seed starts: the three last values as exponents (none of them is 0
// modulo 179) and the position in lSequence of the l the first step uses (each step moves l
// on before it uses it).
struct CSeedStart {
  int exponents[3];
  int lPosition;
};

CSeedStart seedStartOf(std::int32_t seed) noexcept {
  std::int32_t ij = seed % 31329;
  std::int32_t kl = (seed / 31329) % 30082;
  if (ij < 0 || ij > 31328 || kl < 0 || kl > 30081) {
    ij = CUniversalRandom::FallbackIJ;
    kl = CUniversalRandom::FallbackKL;
  }
  const CSeedTables& t = SeedTables;
  return CSeedStart{{t.exponentOf[(ij / 177) % 177 + 2], t.exponentOf[ij % 177 + 2], t.exponentOf[(kl / 169) % 178 + 1]},
                    t.lPosition[kl % 169] + 1};
}

// The exponents from, jumped on by the matrix jump.
void jumpExponents(const std::int16_t (&jump)[3][3], const int (&from)[3], int (&to)[3]) noexcept {
  for (int r = 0; r < 3; ++r) to[r] = (jump[r][0] * from[0] + jump[r][1] * from[1] + jump[r][2] * from[2]) % Order;
}

}  // namespace

void CUniversalRandom::init(std::int32_t seed) noexcept {
  const CSeedTables& t = SeedTables;
  const CSeedStart start = seedStartOf(seed);
  int e0 = start.exponents[0], e1 = start.exponents[1], e2 = start.exponents[2];
  int f[3];
  jumpExponents(t.jump, start.exponents, f);
  const std::uint8_t* l = t.lSequence + start.lPosition;
  const std::uint8_t* lf = l + HalfSteps;
  for (int n = 1; n <= Values / 2; ++n) {
    std::uint32_t bits = 0, bitsf = 0;
    for (int bit = 0; bit < BitsPerValue; ++bit) {
      seedStep(e0, e1, e2, l, bits);
      seedStep(f[0], f[1], f[2], lf, bitsf);
    }
    u[n] = double(bits >> 5) / TwoPow24;
    u[n + FirstHalf] = double(bitsf >> 5) / TwoPow24;
  }
  for (int n = Values / 2 + 1; n <= FirstHalf; ++n) {
    std::uint32_t bits = 0;
    for (int bit = 0; bit < BitsPerValue; ++bit) seedStep(e0, e1, e2, l, bits);
    u[n] = double(bits >> 5) / TwoPow24;
  }
  startDraws();
  owed[0] = owed[1] = 0;
}

void CUniversalRandom::initOnDemand(std::int32_t seed) noexcept {
  const CSeedStart start = seedStartOf(seed);
  for (int r = 0; r < 3; ++r) owedSeed.exponents[r] = start.exponents[r];
  owedSeed.lPosition = start.lPosition;
  startDraws();
  owed[0] = ~std::uint64_t(0);
  owed[1] = (std::uint64_t(1) << (Values - 64)) - 1;
}

void CUniversalRandom::startDraws() noexcept {
  c = 362436.0 / TwoPow24;
  cd = 7654321.0 / TwoPow24;
  cm = 16777213.0 / TwoPow24;
  i97 = 97;
  j97 = 33;
}

void CUniversalRandom::seedValue(int n) noexcept {
  const CSeedTables& t = SeedTables;
  int e[3];
  jumpExponents(t.valueJump[n - 1], owedSeed.exponents, e);
  const std::uint8_t* l = t.lSequence + owedSeed.lPosition + (n - 1) * BitsPerValue;
  std::uint32_t bits = 0;
  for (int bit = 0; bit < BitsPerValue; ++bit) seedStep(e[0], e[1], e[2], l, bits);
  u[n] = double(bits >> 5) / TwoPow24;
}

void CUniversalRandom::seedOwed(std::uint64_t low, std::uint64_t high) noexcept {
  low &= owed[0];
  high &= owed[1];
  owed[0] &= ~low;
  owed[1] &= ~high;
  for (int n = 1; low; ++n, low >>= 1)
    if (low & 1) seedValue(n);
  for (int n = 65; high; ++n, high >>= 1)
    if (high & 1) seedValue(n);
}

double CUniversalRandom::next() noexcept {
  if (owed[0] | owed[1]) {
    // The two values this draw reads, when initOnDemand still owes them.
    std::uint64_t low = 0, high = 0;
    for (int n : {i97, j97}) (n <= 64 ? low : high) |= std::uint64_t(1) << ((n - 1) & 63);
    seedOwed(low, high);
  }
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
