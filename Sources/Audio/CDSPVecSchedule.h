#pragma once
// The argument record of the vector kernels (DSPVec.h).
#include <cstdint>

namespace qen {

/// Describes one element-wise operation on arrays of 64-bit samples: the element count, a
/// constant and the result and input arrays. A kernel reads only the fields its operation
/// needs; the others may hold anything (null arrays included). The record owns nothing.
struct CDSPVecSchedule {
  /// Elements to compute; below 1 a kernel reads and writes nothing.
  std::int32_t n = 0;
  /// The constant of the kernels that take one.
  double c = 0.0;
  /// The result array; the kernels marked in place also read it.
  double* r = nullptr;
  /// The input arrays, in the order the kernels name them.
  const double* a = nullptr;
  const double* b = nullptr;
  const double* d = nullptr;
  const double* e = nullptr;
};

}  // namespace qen
