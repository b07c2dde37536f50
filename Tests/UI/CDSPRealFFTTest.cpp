// The real FFT against a plain DFT computed here, its known spectra, and the pool of
// CDSPRealFFTKeeper: reuse order, growth, threads, refused memory.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include "AllocationCounter.h"
#include "UI/Controls/CDSPRealFFT.h"
#include "UI/Controls/CDSPRealFFTKeeper.h"

namespace qen::test {
namespace {

// Pi is kept as a long double so that the reference DFT has more precision than the double FFT it
// checks.
constexpr long double Pi = 3.141592653589793238462643383279502884L;

/// The DFT of x (e^(-2πi·k·n/N), unscaled) in long double, packed as the FFT packs it.
std::vector<long double> packedDft(const std::vector<double>& x) {
  // Only bins 0..n/2 are computed, because a real input has a conjugate-symmetric spectrum.
  const std::size_t n = x.size();
  std::vector<long double> re(n / 2 + 1), im(n / 2 + 1);
  for (std::size_t k = 0; k <= n / 2; ++k)
    for (std::size_t i = 0; i < n; ++i) {
      // Reducing k·i modulo n keeps the angle within one period, so cos and sin take small
      // arguments and stay accurate for large k·i.
      const long double angle = -2.0L * Pi * static_cast<long double>((k * i) % n) / static_cast<long double>(n);
      re[k] += x[i] * std::cos(angle);
      im[k] += x[i] * std::sin(angle);
    }
  // When n is 1, bin 0 and bin n/2 are the same bin, so the packed result has a single element.
  if (n == 1) return {re[0]};
  // The packed layout is re0, re(n/2), then re and im of bins 1..n/2-1. For n = 4 this gives re0,
  // re2, re1, im1: n values in all, because the imaginary parts of bins 0 and n/2 are always zero.
  std::vector<long double> packed{re[0], re[n / 2]};
  for (std::size_t k = 1; k < n / 2; ++k) {
    packed.push_back(re[k]);
    packed.push_back(im[k]);
  }
  return packed;
}

// The input is taken by value and transformed in place, then returned. If create fails, the
// expectation records the failure and the input comes back untransformed.
std::vector<double> transformed(int order, std::vector<double> x) {
  CPtrKeeper<CDSPRealFFT*> fft(CDSPRealFFT::create(order));
  EXPECT_TRUE(fft.get());
  if (fft.get()) fft->forward(x.data());
  return x;
}

// The pool for each order is a singly linked list through next. It is counted under StateSync so
// that it stays consistent with threads that acquire or return objects.
int pooledCount(int order) {
  CSyncKeeper lock(*CDSPRealFFTKeeper::StateSync);
  int count = 0;
  for (CDSPRealFFT* fft = CDSPRealFFTKeeper::FFTObjects[order].get(); fft; fft = fft->next.get()) ++count;
  return count;
}

// Resetting the list head frees the whole chain of the order's list, so each keeper test starts
// from an empty pool.
void emptyPool(int order) {
  CSyncKeeper lock(*CDSPRealFFTKeeper::StateSync);
  CDSPRealFFTKeeper::FFTObjects[order].reset();
}

// The fixed seed makes the inputs the same on every run. Orders 0..12 cover sizes 1 to 4096.
TEST(CDSPRealFFT, RandomInputsMatchThePlainDftInPackedOrder) {
  std::mt19937 random(90);
  std::uniform_real_distribution<double> sample(-1.0, 1.0);
  for (int order = 0; order <= 12; ++order) {
    SCOPED_TRACE("order " + std::to_string(order));
    const int n = 1 << order;
    std::vector<double> x(n);
    double magnitude = 0.0;
    for (double& v : x) {
      v = sample(random);
      magnitude += std::fabs(v);
    }
    const std::vector<long double> expected = packedDft(x);
    const std::vector<double> actual = transformed(order, x);
    ASSERT_EQ(actual.size(), expected.size());
    // Rounding grows with the number of passes each value goes through.
    const double tolerance = 1e-15 * (order + 1) * magnitude;
    for (int i = 0; i < n; ++i) EXPECT_NEAR(actual[i], double(expected[i]), tolerance) << "element " << i;
  }
}

// The same object gives the same result in place and out of place. The out-of-place call leaves
// its input untouched.
TEST(CDSPRealFFT, OutOfPlaceLeavesTheSourceAndMatchesInPlace) {
  std::vector<double> x(256);
  for (int i = 0; i < 256; ++i) x[i] = std::sin(0.37 * i) + 0.25 * (i % 7);
  const std::vector<double> source = x;
  std::vector<double> out(256);
  CPtrKeeper<CDSPRealFFT*> fft(CDSPRealFFT::create(8));
  ASSERT_TRUE(fft.get());
  fft->forward(x.data(), out.data());
  EXPECT_EQ(x, source);
  fft->forward(x.data());
  EXPECT_EQ(x, out);
}

TEST(CDSPRealFFT, KnownSignalsGiveTheirKnownSpectra) {
  for (int order : {1, 2, 3, 6, 10}) {
    SCOPED_TRACE("order " + std::to_string(order));
    const int n = 1 << order;
    // An impulse: every bin 1, no imaginary part.
    std::vector<double> impulse(n, 0.0);
    impulse[0] = 1.0;
    std::vector<double> spectrum = transformed(order, impulse);
    // Packed elements 0 and 1 and every even element are real parts, which are all 1 for an
    // impulse. The odd elements from 3 on are imaginary parts and are 0.
    for (int i = 0; i < n; ++i) EXPECT_NEAR(spectrum[i], i < 2 || i % 2 == 0 ? 1.0 : 0.0, 1e-12) << i;
    // A constant: only bin 0.
    spectrum = transformed(order, std::vector<double>(n, 0.5));
    for (int i = 0; i < n; ++i) EXPECT_NEAR(spectrum[i], i == 0 ? 0.5 * n : 0.0, 1e-12 * n) << i;
    // A cosine at bin k: n/2 in the real part of bin k, and n at bin n/2.
    for (int k = 1; k <= n / 2; ++k) {
      std::vector<double> cosine(n);
      for (int i = 0; i < n; ++i) cosine[i] = std::cos(2.0 * double(Pi) * k * i / n);
      spectrum = transformed(order, cosine);
      // A cosine's energy sits in the real part of bin k, at packed index 2k. The one exception is
      // the Nyquist bin, which is packed at index 1 and holds n instead of n/2. For n = 8: k = 2
      // gives 4 at index 4, and k = 4 gives 8 at index 1.
      const int at = k == n / 2 ? 1 : 2 * k;
      for (int i = 0; i < n; ++i)
        EXPECT_NEAR(spectrum[i], i == at ? (k == n / 2 ? double(n) : 0.5 * n) : 0.0, 1e-12 * n) << k << " " << i;
    }
  }
}

TEST(CDSPRealFFT, SmallestOrdersAndElementOne) {
  struct Case {
    std::vector<double> x;
    std::vector<double> packed;
  };
  const Case cases[] = {
      {{3.5}, {3.5}},                                // order 0: the identity
      {{3.0, 1.0}, {4.0, 2.0}},                      // order 1: sum and difference
      {{1.0, 2.0, 3.0, 4.0}, {10.0, -2.0, -2.0, 2.0}},  // bin 1 = (1 - 3) + i(4 - 2)
      {{1, 0, 0, 0, 0, 0, 0, 5}, {6, -4, 1 + 5 * std::sqrt(0.5), 5 * std::sqrt(0.5), 1, 5, 1 - 5 * std::sqrt(0.5),
                                  5 * std::sqrt(0.5)}},
  };
  for (const Case& c : cases) {
    // The order comes back from the case's size: a size of 8 gives 3.
    const int order = int(std::log2(double(c.x.size())));
    const std::vector<double> actual = transformed(order, c.x);
    for (std::size_t i = 0; i < c.x.size(); ++i) EXPECT_NEAR(actual[i], c.packed[i], 1e-12) << order << " " << i;
    if (c.x.size() >= 2) {
      double alternating = 0.0;
      // Element 1 is bin n/2, whose twiddle factor is (-1)^i. So it equals the alternating sum.
      // For {1,2,3,4} this is 1 - 2 + 3 - 4 = -2.
      for (std::size_t i = 0; i < c.x.size(); ++i) alternating += i % 2 ? -c.x[i] : c.x[i];
      EXPECT_NEAR(actual[1], alternating, 1e-12);
    }
  }
}

// Both the direct factory and the pool refuse negative orders and orders from 31 up, returning
// null.
TEST(CDSPRealFFT, OrdersOutsideTheRangeGiveNoObject) {
  for (int order : {-1, -30, 31, 64}) {
    EXPECT_EQ(CDSPRealFFT::create(order), nullptr) << order;
    EXPECT_EQ(CDSPRealFFTKeeper::acquire(order), nullptr) << order;
  }
}

TEST(CDSPRealFFT, RefusedMemoryGivesNoObject) {
  // The refusal lasts only while its guard is alive. The create after the loop shows that a later
  // request at the same order succeeds.
  if (!CSystemHeapFailure::supported()) GTEST_SKIP() << "the sanitizer's allocator takes every request";
  // Order 12 needs blocks beyond the pooled sizes: each refused one in turn gives null.
  for (int failures = 1; failures <= 3; ++failures) {
    CSystemHeapFailure refuse(failures);
    EXPECT_EQ(CDSPRealFFT::create(12), nullptr) << failures;
  }
  CPtrKeeper<CDSPRealFFT*> fft(CDSPRealFFT::create(12));
  EXPECT_TRUE(fft.get());
}

// a holds the first object and b the second. b goes back first and a last, so a heads the list and
// is the next one handed out, which makes the pool last-in, first-out. The scale is 1/size, here
// 1/16.
TEST(CDSPRealFFTKeeper, KeepersAliveTogetherGetDistinctObjectsAndTheLastReturnedComesFirst) {
  emptyPool(4);
  CDSPRealFFT* first = nullptr;
  CDSPRealFFT* second = nullptr;
  {
    CDSPRealFFTKeeper a(CDSPRealFFTKeeper::acquire(4));
    first = a.get();
    {
      CDSPRealFFTKeeper b(CDSPRealFFTKeeper::acquire(4));
      second = b.get();
      ASSERT_TRUE(first && second);
      EXPECT_NE(first, second);
      EXPECT_EQ(first->order, 4);
      EXPECT_EQ(first->size, 16);
      EXPECT_EQ(first->scale, 1.0 / 16);
    }
    EXPECT_EQ(pooledCount(4), 1);
  }
  EXPECT_EQ(pooledCount(4), 2);
  CDSPRealFFTKeeper again(CDSPRealFFTKeeper::acquire(4));
  EXPECT_EQ(again.get(), first);
  EXPECT_EQ(pooledCount(4), 1);
}

// While all three keepers are alive, none of the objects is in the pool. Each acquire on the empty
// list makes a new, distinct object.
TEST(CDSPRealFFTKeeper, AnEmptyListMakesANewObjectEachTime) {
  emptyPool(5);
  CDSPRealFFTKeeper a(CDSPRealFFTKeeper::acquire(5));
  CDSPRealFFTKeeper b(CDSPRealFFTKeeper::acquire(5));
  CDSPRealFFTKeeper c(CDSPRealFFTKeeper::acquire(5));
  EXPECT_TRUE(a.get() && b.get() && c.get());
  EXPECT_NE(a.get(), b.get());
  EXPECT_NE(b.get(), c.get());
  EXPECT_NE(a.get(), c.get());
  EXPECT_EQ(pooledCount(5), 0);
}

// Keepers that hold nothing, whether default-built or given nullptr, add nothing to any order's
// list when they are destroyed.
TEST(CDSPRealFFTKeeper, AKeeperHoldingNothingReturnsNothing) {
  std::vector<int> before;
  for (int order = 0; order < CDSPRealFFTKeeper::OrderCount; ++order) before.push_back(pooledCount(order));
  { CDSPRealFFTKeeper nothing; }
  { CDSPRealFFTKeeper alsoNothing(nullptr); }
  for (int order = 0; order < CDSPRealFFTKeeper::OrderCount; ++order) EXPECT_EQ(pooledCount(order), before[order]);
}

// Each thread cycles through orders 3, 6 and 9 with (t + round) % 3, so all three lists are used
// at once.
TEST(CDSPRealFFTKeeper, ThreadsTakeAndReturnObjectsOfAFewOrders) {
  const int orders[] = {3, 6, 9};
  for (int order : orders) emptyPool(order);
  constexpr int ThreadCount = 6;
  std::vector<std::thread> threads;
  // Each thread counts only into its own slot, so the counters need no lock.
  std::vector<int> wrong(ThreadCount, 0);
  for (int t = 0; t < ThreadCount; ++t)
    threads.emplace_back([t, &orders, &wrong] {
      for (int round = 0; round < 200; ++round) {
        const int order = orders[(t + round) % 3];
        CDSPRealFFTKeeper keeper(CDSPRealFFTKeeper::acquire(order));
        if (!keeper.get()) {
          ++wrong[t];
          continue;
        }
        std::vector<double> x(std::size_t(1) << order, 1.0);
        keeper->forward(x.data());
        // An all-ones input of size n gives n at bin 0 and 0 at the Nyquist bin (element 1),
        // because the alternating sum of equal values is zero.
        if (x[0] != double(x.size()) || x[1] != 0.0) ++wrong[t];
      }
    });
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < ThreadCount; ++t) EXPECT_EQ(wrong[t], 0) << t;
  // The pool holds no more objects of an order than were ever in use at once.
  for (int order : orders) {
    EXPECT_GE(pooledCount(order), 1);
    EXPECT_LE(pooledCount(order), ThreadCount);
  }
}

}  // namespace
}  // namespace qen::test
