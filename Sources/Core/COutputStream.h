#pragma once
// Sink of bytes. Only write() is abstract; the little-endian values, strings and data fields
// of the stored formats are built on it.
#include <cstdint>

#include "Core/CBuffer.h"
#include "Core/CErrorCode.h"
#include "Core/CMemoryBlockPoolAllocator.h"
#include "Core/CString.h"

namespace qen {

/// A stream to write to. Used by one thread at a time; every operation returns an error code
/// and never throws. What was written before a failure stays written.
class COutputStream : public CCheckedObject {
 public:
  virtual ~COutputStream() = default;

  /// Writes all count bytes of data, or fails.
  virtual CErrorCode write(const void* data, int count) = 0;

  /// One byte: the low 8 bits of value.
  CErrorCode writeByte(int value);
  /// Four bytes: the low 32 bits of value, least significant first.
  CErrorCode writeDWord32LE(long long value);
  /// The text as a 32-bit byte count followed by its UTF-8 bytes, without a terminator.
  /// Code points that UTF-8 cannot carry (surrogates, above U+10FFFF) are dropped and not counted.
  CErrorCode writeString(const CString& text);
  /// A text of characters 0 to 255 as a 32-bit count and one byte per character (no UTF-8);
  /// a text holding a character above 255 fails and nothing is written.
  CErrorCode writeASCIIString(const CString& text);
  /// The buffer's capacity as a 32-bit count, then that many bytes from its start.
  CErrorCode writeDataField(const CByteBuffer& data);
  /// One compressed data block (CompressedDataBlock.h) tagged tag, holding the buffer's
  /// capacity in bytes as its payload. What was written before a failure stays written.
  CErrorCode writeCompressedData(const CByteBuffer& data, int tag);

  /// Writes a zero-terminated text (bytes as code points 0 to 255, or 32-bit code points) as
  /// UTF-8, followed by one zero byte when zeroTerminate is set. Stages the bytes on the stack
  /// and writes them in pieces of at most 128 bytes; allocates nothing.
  template <typename T>
  CErrorCode writeTextInner(const T* text, bool zeroTerminate);

  /// Writes the UTF-8 form of cp to out (room for 4 bytes) and returns the byte count:
  /// 0 for a surrogate, a value above U+10FFFF, or 0 itself.
  static int encodeUTF8(std::uint32_t cp, unsigned char* out) noexcept;
};

template <typename T>
CErrorCode COutputStream::writeTextInner(const T* text, bool zeroTerminate) {
  static_assert(sizeof(T) == 1 || sizeof(T) == 4, "bytes or 32-bit code points");
  constexpr int StageBytes = 128;
  // The longest UTF-8 sequence is 4 bytes, so a multi-byte character needs room up to 124.
  constexpr int MultiByteLimit = StageBytes - 3;
  unsigned char stage[StageBytes];
  int fill = 0;
  for (;;) {
    const std::uint32_t c = sizeof(T) == 1 ? std::uint32_t(static_cast<unsigned char>(*text))
                                           : static_cast<std::uint32_t>(*text);
    ++text;
    if (c > 127) {
      if (fill >= MultiByteLimit) {
        if (auto err = write(stage, fill)) return QEN_ERR(std::move(err), getFullName(), "");
        fill = 0;
      }
      fill += encodeUTF8(c, stage + fill);
      continue;
    }
    if (fill == StageBytes) {
      if (auto err = write(stage, fill)) return QEN_ERR(std::move(err), getFullName(), "");
      fill = 0;
    }
    if (c == 0) {
      if (zeroTerminate) stage[fill++] = 0;
      if (fill == 0) return {};
      return write(stage, fill);
    }
    stage[fill++] = static_cast<unsigned char>(c);
  }
}

}  // namespace qen
