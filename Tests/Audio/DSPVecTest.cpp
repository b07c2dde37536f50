#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "Audio/DSPVecReference.h"

using qen::CDSPVecSchedule;
using qen::test::CAllocationCounter;
using qen::test::CDSPVecKernelCase;
using qen::test::DSPVecKernelCases;

namespace {

// A few passes of eight beyond the lead-in element and the short-array limit.
constexpr int MaxCount = 40;
constexpr int Guard = 8;
constexpr int Stride = MaxCount + 2 * Guard;
constexpr int InputCount = 4;
constexpr unsigned InputFields[InputCount] = {qen::test::ReadsA, qen::test::ReadsB, qen::test::ReadsD,
                                              qen::test::ReadsE};
constexpr double Constant = 0.625;

// The memory of one call: cell 0 holds the result, cells 1 to 4 the inputs a, b, d and e, each
// with guard elements on both sides. Every cell starts on a 16-byte boundary.
struct alignas(16) CArena {
  double cells[1 + InputCount][Stride];
};

// Where the arrays of one call lie. resultOffset 0 puts the result on a 16-byte boundary, 1
// half-way between two. An aliased input is the result array moved by aliasShift elements.
struct CLayout {
  int resultOffset = 0;
  int inputOffset[InputCount] = {0, 1, 1, 0};
  int aliasedInput = -1;
  int aliasShift = 0;
};

std::string describe(const CDSPVecKernelCase& kernel, int n, const CLayout& layout) {
  return std::string(kernel.name) + " n=" + std::to_string(n) + " result offset " +
         std::to_string(layout.resultOffset) + " aliased input " + std::to_string(layout.aliasedInput) +
         " shift " + std::to_string(layout.aliasShift);
}

// The schedule of one call: unread arrays are null and an unread constant is NaN, so a kernel
// that reads a field it should not crashes or gives a different result.
CDSPVecSchedule scheduleIn(CArena& arena, const CDSPVecKernelCase& kernel, int n, const CLayout& layout) {
  CDSPVecSchedule s;
  s.n = n;
  s.c = kernel.fields & qen::test::ReadsC ? Constant : std::numeric_limits<double>::quiet_NaN();
  s.r = arena.cells[0] + Guard + layout.resultOffset;
  const double* inputs[InputCount];
  for (int k = 0; k < InputCount; ++k) {
    inputs[k] = nullptr;
    if (!(kernel.fields & InputFields[k])) continue;
    inputs[k] = k == layout.aliasedInput ? s.r + layout.aliasShift : arena.cells[1 + k] + Guard + layout.inputOffset[k];
  }
  s.a = inputs[0];
  s.b = inputs[1];
  s.d = inputs[2];
  s.e = inputs[3];
  return s;
}

class DSPVecKernel : public testing::TestWithParam<int> {
 protected:
  DSPVecKernel() {
    std::mt19937_64 random(20240531);
    std::uniform_real_distribution<double> value(-4.0, 4.0);
    for (auto& cell : start.cells)
      for (double& x : cell) x = value(random);
  }

  const CDSPVecKernelCase& kernel() const { return DSPVecKernelCases[GetParam()]; }

  // Runs the kernel and its plain loop on two copies of the same memory and expects the two
  // to end equal bit for bit, guards and inputs included.
  void expectSameBits(int n, const CLayout& layout) {
    CArena actual = start, expected = start;
    kernel().kernel(scheduleIn(actual, kernel(), n, layout));
    kernel().reference(scheduleIn(expected, kernel(), n, layout));
    for (int cell = 0; cell <= InputCount; ++cell)
      for (int i = 0; i < Stride; ++i)
        if (std::memcmp(&actual.cells[cell][i], &expected.cells[cell][i], sizeof(double)) != 0) {
          ADD_FAILURE() << describe(kernel(), n, layout) << ": cell " << cell << " element " << i - Guard
                        << " is " << actual.cells[cell][i] << ", the scalar loop gives " << expected.cells[cell][i];
          return;
        }
  }

  // The inputs the kernel reads, by index into CLayout::inputOffset.
  std::vector<int> readInputs() const {
    std::vector<int> read;
    for (int k = 0; k < InputCount; ++k)
      if (kernel().fields & InputFields[k]) read.push_back(k);
    return read;
  }

  CArena start;
};

TEST_P(DSPVecKernel, MatchesItsScalarLoopForEveryCountAndAlignment) {
  for (int n = -2; n <= MaxCount; ++n)
    for (int resultOffset : {0, 1}) {
      CLayout layout;
      layout.resultOffset = resultOffset;
      expectSameBits(n, layout);
      // Inputs on the other alignment as well.
      for (int& offset : layout.inputOffset) offset = 1 - offset;
      expectSameBits(n, layout);
    }
}

TEST_P(DSPVecKernel, MatchesItsScalarLoopWithTheResultAsInput) {
  for (int input : readInputs())
    for (int n = 1; n <= MaxCount; ++n)
      for (int resultOffset : {0, 1}) {
        CLayout layout;
        layout.resultOffset = resultOffset;
        layout.aliasedInput = input;
        expectSameBits(n, layout);
      }
}

// An input that overlaps the result without being the same array is read in index order, each
// result stored before the next is computed, as the plain loop does.
TEST_P(DSPVecKernel, OverlappingInputGoesInIndexOrder) {
  for (int input : readInputs())
    for (int shift : {-5, -2, -1, 1, 3})
      for (int n : {1, 7, 13, 16, 29, MaxCount}) {
        CLayout layout;
        layout.resultOffset = 1;
        layout.aliasedInput = input;
        layout.aliasShift = shift;
        expectSameBits(n, layout);
      }
}

TEST_P(DSPVecKernel, ReadsAndWritesNothingForCountBelowOne) {
  for (int n : {0, -1, INT_MIN}) {
    CDSPVecSchedule nothing;  // every array null
    nothing.n = n;
    kernel().kernel(nothing);
  }
}

INSTANTIATE_TEST_SUITE_P(AllKernels, DSPVecKernel,
                         testing::Range(0, int(sizeof(DSPVecKernelCases) / sizeof(DSPVecKernelCases[0]))),
                         [](const testing::TestParamInfo<int>& info) { return std::string(DSPVecKernelCases[info.param].name); });

TEST(DSPVec, ThereAreThirtyFiveKernels) { EXPECT_EQ(sizeof(DSPVecKernelCases) / sizeof(DSPVecKernelCases[0]), 35u); }

struct CEdgeCase {
  const char* what;
  void (*kernel)(const CDSPVecSchedule&) noexcept;
  double c, r, a, b;
  double expected;
};

// Each case runs over 1 element (the element loop) and 20 (the paired loop); a and b hold
// the same value in every element, r too before the call.
TEST(DSPVec, EdgeCasesHold) {
  const double negativeZero = -0.0;
  const CEdgeCase cases[] = {
      {"clip above", qen::DSPVec_clip, 1.0, 0.0, 1.5, 0.0, 1.0},
      {"clip below", qen::DSPVec_clip, 1.0, 0.0, -1.5, 0.0, -1.0},
      {"clip inside", qen::DSPVec_clip, 1.0, 0.0, 0.25, 0.0, 0.25},
      {"abs of -0", qen::DSPVec_abs, 0.0, 9.0, negativeZero, 0.0, 0.0},
      {"mix a quarter", qen::DSPVec_mix, 0.25, 9.0, 1.0, 0.0, 0.25},
      {"mix c = 1 gives a", qen::DSPVec_mix, 1.0, 9.0, 3.0, 7.0, 3.0},
      {"mix c = 0 gives b", qen::DSPVec_mix, 0.0, 9.0, 3.0, 7.0, 7.0},
      {"addcid adds a[0]", qen::DSPVec_addcid, 0.0, 5.0, 2.0, 0.0, 7.0},
  };
  for (const CEdgeCase& edge : cases)
    for (int n : {1, 20}) {
      std::vector<double> r(std::size_t(n), edge.r), a(std::size_t(n), edge.a), b(std::size_t(n), edge.b);
      CDSPVecSchedule s;
      s.n = n;
      s.c = edge.c;
      s.r = r.data();
      s.a = a.data();
      s.b = b.data();
      edge.kernel(s);
      for (double x : r) {
        EXPECT_EQ(x, edge.expected) << edge.what << " n=" << n;
        EXPECT_EQ(std::signbit(x), std::signbit(edge.expected)) << edge.what << " n=" << n;
      }
    }
}

TEST(DSPVec, AddcidAddsTheFirstValueOfAOnly) {
  std::vector<double> r = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const std::vector<double> a = {2, 100, 1000};
  CDSPVecSchedule s;
  s.n = int(r.size());
  s.r = r.data();
  s.a = a.data();
  qen::DSPVec_addcid(s);
  for (std::size_t i = 0; i < r.size(); ++i) EXPECT_EQ(r[i], double(i + 3));
}

TEST(DSPVec, KernelsAllocateNothing) {
  constexpr int Count = 512;
  std::vector<double> r(Count + 1, 0.5), a(Count, 0.25), b(Count, 0.75), d(Count, 0.125), e(Count, 2.0);
  CDSPVecSchedule s;
  s.c = 0.5;
  s.a = a.data();
  s.b = b.data();
  s.d = d.data();
  s.e = e.data();
  CAllocationCounter counter;
  for (const CDSPVecKernelCase& kernel : DSPVecKernelCases)
    for (int n : {Count, 13, 5})
      for (double* result : {r.data(), r.data() + 1}) {
        s.n = n;
        s.r = result;
        kernel.kernel(s);
      }
  EXPECT_EQ(counter.total(), 0) << "pool " << counter.poolRequests() << ", system heap " << counter.systemHeapRequests();
}

}  // namespace
