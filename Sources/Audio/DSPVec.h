#pragma once
// Element-wise kernels on arrays of 64-bit samples, each taking its arrays, count and
// constant from a CDSPVecSchedule.
//
// Every kernel computes r[i] for i = 0 .. n - 1 from the same index of its inputs; with n below
// 1 it reads and writes nothing. Each reads only the fields named in its comment (n and r
// always). An input may be the very same array as r, or not overlap it at all; where an input
// overlaps r, the kernel works element by element in index order, each result stored before
// the next is computed. Sums of three or four terms are added from left to right. The kernels
// allocate nothing, take no lock and may run on the audio thread.
#include "Audio/CDSPVecSchedule.h"

namespace qen {

/// r[i] = a[i].
void DSPVec_copy(const CDSPVecSchedule& s) noexcept;  // audio thread
/// r[i] = a[i] + c.
void DSPVec_addc(const CDSPVecSchedule& s) noexcept;  // audio thread
/// r[i] = r[i] + a[0]: a's first value added to every element.
void DSPVec_addcid(const CDSPVecSchedule& s) noexcept;  // audio thread
/// r[i] = a[i] + b[i].
void DSPVec_add2(const CDSPVecSchedule& s) noexcept;  // audio thread
/// r[i] = r[i] + a[i].
void DSPVec_add2i(const CDSPVecSchedule& s) noexcept;  // audio thread
/// r[i] = a[i] + b[i] + d[i].
void DSPVec_add3(const CDSPVecSchedule& s) noexcept;  // audio thread
/// r[i] = a[i] + b[i] + d[i] + e[i].
void DSPVec_add4(const CDSPVecSchedule& s) noexcept;  // audio thread
/// r[i] = a[i] × c + b[i].
void DSPVec_add2mul1c(const CDSPVecSchedule& s) noexcept;  // audio thread
/// r[i] = r[i] + a[i] × c.
void DSPVec_add2mul1ci(const CDSPVecSchedule& s) noexcept;  // audio thread
/// r[i] = a[i] − b[i].
void DSPVec_sub2(const CDSPVecSchedule& s) noexcept;  // audio thread
/// r[i] = the larger of a[i] and b[i].
void DSPVec_max2(const CDSPVecSchedule& s) noexcept;  // audio thread
/// r[i] = the larger of r[i] and a[i].
void DSPVec_max2i(const CDSPVecSchedule& s) noexcept;  // audio thread
/// r[i] = the largest of a[i], b[i] and d[i].
void DSPVec_max3(const CDSPVecSchedule& s) noexcept;  // audio thread
/// r[i] = the largest of a[i], b[i], d[i] and e[i].
void DSPVec_max4(const CDSPVecSchedule& s) noexcept;  // audio thread
/// r[i] = the smaller of a[i] and b[i].
void DSPVec_min2(const CDSPVecSchedule& s) noexcept;  // audio thread
/// r[i] = the smallest of a[i], b[i] and d[i].
void DSPVec_min3(const CDSPVecSchedule& s) noexcept;  // audio thread
/// r[i] = the smallest of a[i], b[i], d[i] and e[i].
void DSPVec_min4(const CDSPVecSchedule& s) noexcept;  // audio thread
/// r[i] = b[i] + (a[i] − b[i]) × c: c = 1 gives a, c = 0 gives b.
void DSPVec_mix(const CDSPVecSchedule& s) noexcept;  // audio thread
/// r[i] = a[i] × d[0] + b[i] × d[1]: two gains from the first two values of d.
void DSPVec_mix2(const CDSPVecSchedule& s) noexcept;  // audio thread
/// r[i] = b[i] + (a[i] − b[i]) × d[i]: a mix weight per sample.
void DSPVec_mixb(const CDSPVecSchedule& s) noexcept;  // audio thread
/// r[i] = (b[i] + (a[i] − b[i]) × d[i]) × c.
void DSPVec_mixbc(const CDSPVecSchedule& s) noexcept;  // audio thread
/// r[i] = (a[i] + b[i]) × c.
void DSPVec_add2mul(const CDSPVecSchedule& s) noexcept;  // audio thread
/// r[i] = (a[i] + b[i] + d[i]) × c.
void DSPVec_add3mul(const CDSPVecSchedule& s) noexcept;  // audio thread
/// r[i] = a[i] × c.
void DSPVec_mulc(const CDSPVecSchedule& s) noexcept;  // audio thread
/// r[i] = r[i] × c.
void DSPVec_mulci(const CDSPVecSchedule& s) noexcept;  // audio thread
/// r[i] = a[i] × b[i].
void DSPVec_mul2(const CDSPVecSchedule& s) noexcept;  // audio thread
/// r[i] = r[i] × a[i].
void DSPVec_mul2i(const CDSPVecSchedule& s) noexcept;  // audio thread
/// r[i] = r[i] + a[i] × b[i].
void DSPVec_mul2addi(const CDSPVecSchedule& s) noexcept;  // audio thread
/// r[i] = a[i] / b[i].
void DSPVec_div2(const CDSPVecSchedule& s) noexcept;  // audio thread
/// r[i] = a[i] with its sign bit cleared (−0 gives +0).
void DSPVec_abs(const CDSPVecSchedule& s) noexcept;  // audio thread
/// r[i] = the square root of a[i].
void DSPVec_sqrt(const CDSPVecSchedule& s) noexcept;  // audio thread
/// r[i] = 0.
void DSPVec_fill0(const CDSPVecSchedule& s) noexcept;  // audio thread
/// r[i] = c.
void DSPVec_fillc(const CDSPVecSchedule& s) noexcept;  // audio thread
/// r[i] = a[0]: a's first value in every element.
void DSPVec_filld(const CDSPVecSchedule& s) noexcept;  // audio thread
/// r[i] = c when a[i] > c, else the larger of −c and a[i].
void DSPVec_clip(const CDSPVecSchedule& s) noexcept;  // audio thread

}  // namespace qen
