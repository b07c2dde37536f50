/*
 * Implements CMemoryReader's stream calls over borrowed bytes. Each call checks its count or
 * target position against size and position before changing anything, so a failed call returns an
 * error and leaves the position as it was. read and skip fail when fewer bytes remain than asked
 * for, while readStreamed shortens count to what remains. Errors name the reader and give the
 * numbers involved in base 10.
 */
#include "Core/CMemoryReader.h"

#include <cstring>

namespace qen {

namespace {

// Shared by read, readStreamed and skip, so each reports a negative count with the same arguments.
CErrorCode negativeCount(const char* message, int count) {
  return QEN_ERR({}, getFullName(), message, CString::itos(count, 0, 10));
}

}  // namespace

// A negative size becomes 0, so a reader made with size -5 is empty and any read of 1 byte fails
// at the end.
CMemoryReader::CMemoryReader(const unsigned char* data, int size) noexcept
    : data(data), size(size < 0 ? 0 : size) {}

CMemoryReader::CMemoryReader(const CByteBuffer& buffer) noexcept
    : data(buffer.getData()), size(buffer.getCapacity()) {}

CErrorCode CMemoryReader::read(void* target, int count) {
  if (count < 0)
    return negativeCount("@qenstr_CMemoryReader_read_NegativeCount Negative count %1 while reading memory resource.",
                         count);
  // Compared as "count > left" so that a huge count cannot overflow the sum.
  if (count > size - position)
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CMemoryReader_read_EOF Premature end of memory resource while reading (pos %1, count %2, size %3).",
                   CString::itos(position, 0, 10), CString::itos(count, 0, 10), CString::itos(size, 0, 10));
  // With count 0 memcpy is not called, so an empty reader with null data may still be read with
  // count 0.
  if (count > 0) std::memcpy(target, data + position, std::size_t(count));
  position += count;
  return {};
}

CErrorCode CMemoryReader::readStreamed(void* target, int& count) {
  if (count < 0)
    return negativeCount(
        "@qenstr_CMemoryReader_readStreamed_NegativeCount Negative count %1 while reading memory resource.", count);
  // Shortens count instead of failing: at size 10 and position 7, count 5 becomes 3 and the
  // position 10; a further call yields count 0.
  const int left = position < size ? size - position : 0;
  if (count > left) count = left;
  if (count > 0) std::memcpy(target, data + position, std::size_t(count));
  position += count;
  return {};
}

CErrorCode CMemoryReader::skip(int count) {
  if (count < 0)
    return negativeCount("@qenstr_CMemoryReader_skip_NegativeCount Negative count %1 while skipping memory resource.",
                         count);
  // Uses the same bound as read, but nothing is copied.
  if (count > size - position)
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CMemoryReader_skip_EOF Premature end of memory resource while skipping (pos %1, count %2, size %3).",
                   CString::itos(position, 0, 10), CString::itos(count, 0, 10), CString::itos(size, 0, 10));
  position += count;
  return {};
}

CErrorCode CMemoryReader::getPosition(long long& result) {
  result = position;
  return {};
}

CErrorCode CMemoryReader::setPosition(long long newPosition) {
  // Compared in 64 bits: a position beyond 4 GB must not wrap around into the data.
  if (newPosition < 0)
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CMemoryReader_setPosition_Negative Positioning before memory resource start (newpos %1).",
                   CString::itos(newPosition, 0, 10));
  if (newPosition > size)
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CMemoryReader_setPosition_seek Positioning beyond memory resource end (newpos %1, size %2).",
                   CString::itos(newPosition, 0, 10), CString::itos(size, 0, 10));
  // The cast keeps every bit, since newPosition now lies between 0 and size, which is an int32.
  position = static_cast<std::int32_t>(newPosition);
  return {};
}

CErrorCode CMemoryReader::getSize(long long& result) {
  result = size;
  return {};
}

}  // namespace qen
