/*
 * Pairs each DSPVec kernel with a scalar lambda that gives, element by element for indices 0 to
 * n-1, the exact expression the kernel must reproduce. Each pair also carries a DSPVecField mask
 * of the schedule fields it reads. A test or benchmark walks DSPVecKernelCases, runs kernel and
 * reference on the same schedule, and uses the mask to decide which of c, a, b, d and e to fill.
 * Each lambda loops while i < n, so an n of zero or below stores nothing. Each lambda stores r[i]
 * before reading element i+1, which fixes the result when an input overlaps r. Some cases read r
 * itself as an input (add2i, mulci, max2i), and some read only leading elements of an input:
 * addcid and filld read a[0], and mix2 reads d[0] and d[1].
 */
#pragma once
// Every vector kernel beside the plain scalar loop it must match bit for bit, and the
// schedule fields it reads. Shared by the kernel tests and the kernel benchmark.
#include <algorithm>
#include <cmath>

#include "Audio/CDSPVecSchedule.h"
#include "Audio/DSPVec.h"

namespace qen::test {

/// The schedule fields a kernel reads besides n and r.
enum DSPVecField : unsigned { ReadsC = 1, ReadsA = 2, ReadsB = 4, ReadsD = 8, ReadsE = 16 };

/// One kernel, its plain loop and the fields both read.
struct CDSPVecKernelCase {
  // Short label of the case, such as "add2mul1c", used by the kernel tests to name each
  // parameterised case and in failure messages.
  const char* name;
  // The vector kernel under test. It gets the schedule by const reference, so its only output is
  // what it stores through r, and it is noexcept, so it cannot report failure by throwing.
  void (*kernel)(const CDSPVecSchedule&) noexcept;
  // The scalar loop, written as a captureless lambda so it converts to this pointer. Its
  // expression order is the contract: add3 computes (a[i] + b[i]) + d[i], and mix computes b + (a
  // - b) * c, so a kernel must keep that order and rounding to match bit for bit. For example,
  // clip with c = 1 maps a = -1.5 to max(-1, -1.5) = -1.
  void (*reference)(const CDSPVecSchedule&);
  // A DSPVecField bitmask. n and r are never flagged, and r is not flagged even where it is read
  // as an input, so mulci has only ReadsC. fill0 has 0 because it reads no field.
  unsigned fields;
};

// clang-format off
inline const CDSPVecKernelCase DSPVecKernelCases[] = {
  {"copy", DSPVec_copy, [](const CDSPVecSchedule& s) { for (int i = 0; i < s.n; ++i) s.r[i] = s.a[i]; }, ReadsA},
  {"addc", DSPVec_addc, [](const CDSPVecSchedule& s) { for (int i = 0; i < s.n; ++i) s.r[i] = s.a[i] + s.c; }, ReadsC | ReadsA},
  {"addcid", DSPVec_addcid, [](const CDSPVecSchedule& s) { for (int i = 0; i < s.n; ++i) s.r[i] = s.r[i] + s.a[0]; }, ReadsA},
  {"add2", DSPVec_add2, [](const CDSPVecSchedule& s) { for (int i = 0; i < s.n; ++i) s.r[i] = s.a[i] + s.b[i]; }, ReadsA | ReadsB},
  {"add2i", DSPVec_add2i, [](const CDSPVecSchedule& s) { for (int i = 0; i < s.n; ++i) s.r[i] = s.r[i] + s.a[i]; }, ReadsA},
  {"add3", DSPVec_add3, [](const CDSPVecSchedule& s) { for (int i = 0; i < s.n; ++i) s.r[i] = s.a[i] + s.b[i] + s.d[i]; }, ReadsA | ReadsB | ReadsD},
  {"add4", DSPVec_add4, [](const CDSPVecSchedule& s) { for (int i = 0; i < s.n; ++i) s.r[i] = s.a[i] + s.b[i] + s.d[i] + s.e[i]; }, ReadsA | ReadsB | ReadsD | ReadsE},
  {"add2mul1c", DSPVec_add2mul1c, [](const CDSPVecSchedule& s) { for (int i = 0; i < s.n; ++i) s.r[i] = s.a[i] * s.c + s.b[i]; }, ReadsC | ReadsA | ReadsB},
  {"add2mul1ci", DSPVec_add2mul1ci, [](const CDSPVecSchedule& s) { for (int i = 0; i < s.n; ++i) s.r[i] = s.r[i] + s.a[i] * s.c; }, ReadsC | ReadsA},
  {"sub2", DSPVec_sub2, [](const CDSPVecSchedule& s) { for (int i = 0; i < s.n; ++i) s.r[i] = s.a[i] - s.b[i]; }, ReadsA | ReadsB},
  {"max2", DSPVec_max2, [](const CDSPVecSchedule& s) { for (int i = 0; i < s.n; ++i) s.r[i] = std::max(s.a[i], s.b[i]); }, ReadsA | ReadsB},
  {"max2i", DSPVec_max2i, [](const CDSPVecSchedule& s) { for (int i = 0; i < s.n; ++i) s.r[i] = std::max(s.r[i], s.a[i]); }, ReadsA},
  {"max3", DSPVec_max3, [](const CDSPVecSchedule& s) { for (int i = 0; i < s.n; ++i) s.r[i] = std::max({s.a[i], s.b[i], s.d[i]}); }, ReadsA | ReadsB | ReadsD},
  {"max4", DSPVec_max4, [](const CDSPVecSchedule& s) { for (int i = 0; i < s.n; ++i) s.r[i] = std::max({s.a[i], s.b[i], s.d[i], s.e[i]}); }, ReadsA | ReadsB | ReadsD | ReadsE},
  {"min2", DSPVec_min2, [](const CDSPVecSchedule& s) { for (int i = 0; i < s.n; ++i) s.r[i] = std::min(s.a[i], s.b[i]); }, ReadsA | ReadsB},
  {"min3", DSPVec_min3, [](const CDSPVecSchedule& s) { for (int i = 0; i < s.n; ++i) s.r[i] = std::min({s.a[i], s.b[i], s.d[i]}); }, ReadsA | ReadsB | ReadsD},
  {"min4", DSPVec_min4, [](const CDSPVecSchedule& s) { for (int i = 0; i < s.n; ++i) s.r[i] = std::min({s.a[i], s.b[i], s.d[i], s.e[i]}); }, ReadsA | ReadsB | ReadsD | ReadsE},
  {"mix", DSPVec_mix, [](const CDSPVecSchedule& s) { for (int i = 0; i < s.n; ++i) s.r[i] = s.b[i] + (s.a[i] - s.b[i]) * s.c; }, ReadsC | ReadsA | ReadsB},
  {"mix2", DSPVec_mix2, [](const CDSPVecSchedule& s) { for (int i = 0; i < s.n; ++i) s.r[i] = s.a[i] * s.d[0] + s.b[i] * s.d[1]; }, ReadsA | ReadsB | ReadsD},
  {"mixb", DSPVec_mixb, [](const CDSPVecSchedule& s) { for (int i = 0; i < s.n; ++i) s.r[i] = s.b[i] + (s.a[i] - s.b[i]) * s.d[i]; }, ReadsA | ReadsB | ReadsD},
  {"mixbc", DSPVec_mixbc, [](const CDSPVecSchedule& s) { for (int i = 0; i < s.n; ++i) s.r[i] = (s.b[i] + (s.a[i] - s.b[i]) * s.d[i]) * s.c; }, ReadsC | ReadsA | ReadsB | ReadsD},
  {"add2mul", DSPVec_add2mul, [](const CDSPVecSchedule& s) { for (int i = 0; i < s.n; ++i) s.r[i] = (s.a[i] + s.b[i]) * s.c; }, ReadsC | ReadsA | ReadsB},
  {"add3mul", DSPVec_add3mul, [](const CDSPVecSchedule& s) { for (int i = 0; i < s.n; ++i) s.r[i] = (s.a[i] + s.b[i] + s.d[i]) * s.c; }, ReadsC | ReadsA | ReadsB | ReadsD},
  {"mulc", DSPVec_mulc, [](const CDSPVecSchedule& s) { for (int i = 0; i < s.n; ++i) s.r[i] = s.a[i] * s.c; }, ReadsC | ReadsA},
  {"mulci", DSPVec_mulci, [](const CDSPVecSchedule& s) { for (int i = 0; i < s.n; ++i) s.r[i] = s.r[i] * s.c; }, ReadsC},
  {"mul2", DSPVec_mul2, [](const CDSPVecSchedule& s) { for (int i = 0; i < s.n; ++i) s.r[i] = s.a[i] * s.b[i]; }, ReadsA | ReadsB},
  {"mul2i", DSPVec_mul2i, [](const CDSPVecSchedule& s) { for (int i = 0; i < s.n; ++i) s.r[i] = s.r[i] * s.a[i]; }, ReadsA},
  {"mul2addi", DSPVec_mul2addi, [](const CDSPVecSchedule& s) { for (int i = 0; i < s.n; ++i) s.r[i] = s.r[i] + s.a[i] * s.b[i]; }, ReadsA | ReadsB},
  {"div2", DSPVec_div2, [](const CDSPVecSchedule& s) { for (int i = 0; i < s.n; ++i) s.r[i] = s.a[i] / s.b[i]; }, ReadsA | ReadsB},
  {"abs", DSPVec_abs, [](const CDSPVecSchedule& s) { for (int i = 0; i < s.n; ++i) s.r[i] = std::fabs(s.a[i]); }, ReadsA},
  {"sqrt", DSPVec_sqrt, [](const CDSPVecSchedule& s) { for (int i = 0; i < s.n; ++i) s.r[i] = std::sqrt(s.a[i]); }, ReadsA},
  {"fill0", DSPVec_fill0, [](const CDSPVecSchedule& s) { for (int i = 0; i < s.n; ++i) s.r[i] = 0.0; }, 0},
  {"fillc", DSPVec_fillc, [](const CDSPVecSchedule& s) { for (int i = 0; i < s.n; ++i) s.r[i] = s.c; }, ReadsC},
  {"filld", DSPVec_filld, [](const CDSPVecSchedule& s) { for (int i = 0; i < s.n; ++i) s.r[i] = s.a[0]; }, ReadsA},
  {"clip", DSPVec_clip, [](const CDSPVecSchedule& s) { for (int i = 0; i < s.n; ++i) s.r[i] = s.a[i] > s.c ? s.c : std::max(-s.c, s.a[i]); }, ReadsC | ReadsA},
};
// clang-format on

}  // namespace qen::test
