/*
 * Builds every typed read of CInputStream on the one abstract read. Fixed-width values are
 * assembled from little-endian bytes; strings and data fields first read a 32-bit count, then that
 * many bytes; skips read into throwaway scratch. Each failure is wrapped with the stream's full
 * name and returned, never thrown.
 */
#include "Core/CInputStream.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "Core/CBoundedRead.h"

namespace qen {

namespace {

// The error for a refused scratch allocation, naming the byte count that was asked for.
CErrorCode scratchRefused(int bytes) {
  return QEN_ERR({}, getFullName(), "@qenstr_CInputStream_OutOfMemory Unable to allocate %1 bytes of scratch.",
                 CString::itos(bytes, 0, 10));
}

}  // namespace

const unsigned char* CInputStream::getDataPtr() const { return nullptr; }

CErrorCode CInputStream::skip(int count) {
  if (count <= 0) return {};
  CByteBuffer scratch;
  // One buffer of at most SkipChunkBytes is reused: skipping 100000 bytes reads chunks of 32768,
  // 32768, 32768 and 1696.
  const int scratchSize = std::min(count, SkipChunkBytes);
  if (!scratch.allocinit(scratchSize)) return scratchRefused(scratchSize);
  while (count > 0) {
    const int chunk = std::min(scratchSize, count);
    if (auto err = read(scratch.getData(), chunk)) return QEN_ERR(std::move(err), getFullName(), "");
    count -= chunk;
  }
  return {};
}

CErrorCode CInputStream::readStreamed(void* data, int& count) { return read(data, count); }

CErrorCode CInputStream::readByte(int& value) {
  unsigned char b = 0;
  // value is written only after the byte arrived, so a failure leaves it as it was.
  if (auto err = read(&b, 1)) return QEN_ERR(std::move(err), getFullName(), "");
  value = b;
  return {};
}

CErrorCode CInputStream::readInt16(int& value) {
  unsigned char b[2];
  if (auto err = read(b, 2)) return QEN_ERR(std::move(err), getFullName(), "");
  // The cast through uint16_t then int16_t sign-extends: bytes 0xFE, 0xFF give 0xFFFE, then -2.
  value = static_cast<std::int16_t>(std::uint16_t(b[0] | (b[1] << 8)));
  return {};
}

CErrorCode CInputStream::readWord16LE(int& value) {
  unsigned char b[2];
  if (auto err = read(b, 2)) return QEN_ERR(std::move(err), getFullName(), "");
  // Without that cast the same bytes give 65534.
  value = b[0] | (b[1] << 8);
  return {};
}

CErrorCode CInputStream::readInt32(int& value) { return read(&value, 4); }

CErrorCode CInputStream::readDWord32LE(long long& value) {
  unsigned char b[4];
  if (auto err = read(b, 4)) return QEN_ERR(std::move(err), getFullName(), "");
  // Each byte is widened to 32 bits before shifting, so b[3] << 24 cannot overflow an int; bytes
  // FF FF FF FF give 4294967295.
  value = static_cast<long long>(std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8) |
                                 (std::uint32_t(b[2]) << 16) | (std::uint32_t(b[3]) << 24));
  return {};
}

CErrorCode CInputStream::readDouble(double& value) { return read(&value, 8); }

CErrorCode CInputStream::readString(CString& text) {
  // Cleared first, so every failing path below leaves text empty.
  text.assign("", 0);
  int n = 0;
  if (auto err = readInt32(n)) return QEN_ERR(std::move(err), getFullName(), "");
  // Checked before any buffer is taken, so a huge stored count costs no memory.
  if (n > MaxStringBytes)
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CInputStream_readString_StringDataTooLong String length %1 too long in readString().",
                   CString::itos(n, 0, 10));
  if (n <= 0) return {};
  // Nearly every stored text (names, keys) fits on the stack: no block is taken and given back.
  unsigned char local[256];
  unsigned char* bytes = local;
  CByteBuffer scratch;
  // Only counts above 256 use heap scratch; a count of exactly 256 still fits the stack buffer.
  if (n > int(sizeof local)) {
    if (!scratch.allocinit(n)) return scratchRefused(n);
    bytes = scratch.getData();
  }
  if (auto err = read(bytes, n)) return QEN_ERR(std::move(err), getFullName(), "");
  // A sequence cut short by the end of the data, or a zero code point, ends the text; decoded
  // in one pass rather than appended character by character.
  text.assignUTF8(bytes, n);
  return {};
}

CErrorCode CInputStream::readStringField(int n, CString& text) {
  text.assign("", 0);
  if (n < 0)
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CInputStream_readStringField_NegativeSize String field size %1 is negative.",
                   CString::itos(n, 0, 10));
  // The field is read straight into the text's narrow characters; findZeroAndShrink then cuts at
  // the first zero, so a 16-byte field holding "abc" and zeros yields "abc".
  text.setLength(n, false);
  if (auto err = read(text.narrowData(), n)) {
    // Partial bytes were already written into text, so it is emptied again.
    text.assign("", 0);
    return QEN_ERR(std::move(err), getFullName(), "");
  }
  text.findZeroAndShrink();
  return {};
}

CErrorCode CInputStream::readDataField(CByteBuffer& data) {
  int n = 0;
  if (auto err = readInt32(n)) return QEN_ERR(std::move(err), getFullName(), "");
  if (n < 0)
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CInputStream_readDataField_NegativeSize Data field size %1 is negative.",
                   CString::itos(n, 0, 10));
  // The count is a claim of the stored data: memory follows the bytes that really arrive.
  if (auto err = CBoundedRead::readBytes(*this, n, data)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CInputStream::skipData() {
  int n = 0;
  if (auto err = readInt32(n)) return QEN_ERR(std::move(err), getFullName(), "");
  // A positioned reader would move backwards on a negative count and could loop forever.
  if (n < 0)
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CInputStream_skipData_NegativeSize Data field size %1 is negative.",
                   CString::itos(n, 0, 10));
  // A count of 0 reaches skip, which returns at once without reading.
  return skip(n);
}

}  // namespace qen
