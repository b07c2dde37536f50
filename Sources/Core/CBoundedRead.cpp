/*
 * Holds the out-of-line parts of the bounded reads: the count check, the overflow check of count
 * times item size, and thin wrappers over stream reads. readArray in the header runs the growing
 * loop and calls checkSize, readChunk and outOfMemory from here. Each failure returns a QEN_ERR
 * code, chained to the inner error where there is one.
 */
#include "Core/CBoundedRead.h"

#include <climits>
#include <utility>

#include "Core/CInputStream.h"

namespace qen {

CErrorCode CBoundedRead::readCount(CInputStream& stream, int maxCount, int& count) {
  int stored = 0;
  if (auto err = stream.readInt32(stored)) return QEN_ERR(std::move(err), getFullName(), "");
  // With maxCount 100, a stored -1 or 101 fails and count keeps its old value; 0 and 100 pass.
  if (stored < 0 || stored > maxCount)
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CBoundedRead_readCount_OutOfRange Stored count %1 is out of range (0 to %2).",
                   CString::itos(stored, 0, 10), CString::itos(maxCount, 0, 10));
  count = stored;
  return {};
}

CErrorCode CBoundedRead::readBytes(CInputStream& stream, int count, CByteBuffer& data) {
  // Bytes are read as readArray items of size one, so the buffer grows in the same doubling steps.
  if (auto err = readArray(stream, count, data)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CBoundedRead::readItems(CInputStream& stream, int count, int itemSize, CByteBuffer& data) {
  // Checked first so the product below cannot overflow. With itemSize 4, INT_MAX / 4 is
  // 536,870,911, so a count of 600,000,000 fails here.
  if (auto err = checkSize(count, itemSize)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = readArray(stream, count * itemSize, data)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CBoundedRead::checkSize(int count, int itemSize) {
  if (count < 0 || itemSize < 0)
    return QEN_ERR({}, getFullName(), "@qenstr_CBoundedRead_checkSize_Negative Stored size %1 x %2 is negative.",
                   CString::itos(count, 0, 10), CString::itos(itemSize, 0, 10));
  // An item size of zero skips the division and gives a total of zero.
  if (itemSize > 0 && count > INT_MAX / itemSize)
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CBoundedRead_checkSize_TooLarge Stored size %1 x %2 bytes is too large.",
                   CString::itos(count, 0, 10), CString::itos(itemSize, 0, 10));
  return {};
}

CErrorCode CBoundedRead::readChunk(CInputStream& stream, void* data, int bytes) {
  if (auto err = stream.read(data, bytes)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// readArray passes the total it was asked for, not the size of the step that failed.
CErrorCode CBoundedRead::outOfMemory(int bytes) {
  return QEN_ERR({}, getFullName(), "@qenstr_CBoundedRead_OutOfMemory Unable to allocate %1 bytes for stored data.",
                 CString::itos(bytes, 0, 10));
}

}  // namespace qen
