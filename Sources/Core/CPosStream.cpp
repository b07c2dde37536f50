/*
 * Narrows a stream's 64-bit position and size to int, failing rather than truncating when the
 * value does not fit.
 */
#include "Core/CPosStream.h"

#include <utility>

namespace qen {

namespace {
// 2^31, so the largest value that passes is 2^31 - 1, the largest int.
constexpr long long TwoGB = 1LL << 31;
}

CErrorCode CPosStream::getPositionInt32(int& position) {
  long long p = 0;
  if (auto err = getPosition(p)) return QEN_ERR(std::move(err), getFullName(), "");
  // A position of exactly 2^31 already fails, because it would wrap to a negative int.
  if (p >= TwoGB)
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CPosStream_getPositionInt32_Greater2GB The size of the stream is above allowed 2 GB.");
  position = static_cast<int>(p);
  return {};
}

CErrorCode CPosStream::getSizeInt32(int& size) {
  long long s = 0;
  if (auto err = getSize(s)) return QEN_ERR(std::move(err), getFullName(), "");
  if (s >= TwoGB)
    return QEN_ERR({}, getFullName(), "@qenstr_CPosStream_getSizeInt_Greater2GB The size of the stream is above allowed 2 GB.");
  size = static_cast<int>(s);
  return {};
}

}  // namespace qen
