#pragma once
// Source of bytes. Only read() is abstract; the little-endian values, strings and data fields
// that every stored format of the system uses are built on it and work on every stream.
#include "Core/CBuffer.h"
#include "Core/CErrorCode.h"
#include "Core/CMemoryBlockPoolAllocator.h"
#include "Core/CString.h"

namespace qen {

/// A stream to read from. Used by one thread at a time; every operation returns an error code
/// and never throws. After a failed read the position is wherever the concrete stream left it.
class CInputStream : public CCheckedObject {
 public:
  /// Longest string, in UTF-8 bytes, that readString accepts.
  static constexpr int MaxStringBytes = 0xF000;
  /// Scratch size of the default skip.
  static constexpr int SkipChunkBytes = 32768;
  /// The ceiling of a compressed block's payload where the caller sets none: above the largest
  /// block the system writes (a bank of many presets).
  static constexpr int MaxCompressedPayloadBytes = 64 << 20;

  virtual ~CInputStream() = default;

  /// The stream's bytes at its current position when it holds its whole content in constant
  /// memory that outlives it (embedded resources), else null.
  virtual const unsigned char* getDataPtr() const;
  /// Moves count bytes on; a count of 0 or less does nothing. The default reads through a
  /// scratch buffer of at most 32768 bytes.
  virtual CErrorCode skip(int count);
  /// Delivers exactly count bytes into data, or fails.
  virtual CErrorCode read(void* data, int count) = 0;
  /// Delivers up to count bytes and sets count to the number delivered. The default delivers
  /// all of them or fails; readers over memory and files deliver what is left (0 at the end).
  virtual CErrorCode readStreamed(void* data, int& count);

  /// One byte, 0 to 255. value is unchanged on failure.
  CErrorCode readByte(int& value);
  /// Two bytes, little-endian, sign-extended from 16 bits. value is unchanged on failure.
  CErrorCode readInt16(int& value);
  /// Two bytes, little-endian, 0 to 65535. value is unchanged on failure.
  CErrorCode readWord16LE(int& value);
  /// Four bytes, little-endian two's complement, read straight into value.
  CErrorCode readInt32(int& value);
  /// Four bytes, little-endian, zero-extended. value is unchanged on failure.
  CErrorCode readDWord32LE(long long& value);
  /// Eight bytes, an IEEE 754 double, little-endian, read straight into value.
  CErrorCode readDouble(double& value);
  /// A 32-bit byte count and that many bytes of UTF-8. A count of 0 or less is the empty text;
  /// a count above MaxStringBytes fails before the bytes are read. text is empty on failure.
  CErrorCode readString(CString& text);
  /// A fixed field of n bytes holding characters 0 to 255; the text ends at the first zero.
  /// A negative n fails. text is empty on failure.
  CErrorCode readStringField(int n, CString& text);
  /// A 32-bit byte count and that many raw bytes; data gets exactly that capacity. The buffer
  /// grows as the bytes arrive (CBoundedRead), so a count beyond the stream's end costs no
  /// more memory than the stream holds. A negative count fails and leaves data unchanged;
  /// any later failure leaves data empty.
  CErrorCode readDataField(CByteBuffer& data);
  /// Skips a data field (its count and its bytes). A negative count fails.
  CErrorCode skipData();
  /// One compressed data block (CompressedDataBlock.h) whose tag must be expectedTag; on
  /// success data holds exactly the payload. A damaged or cut block fails. The stored size is
  /// an upper bound, never an allocation request: the buffer grows with the bytes that really
  /// inflate. maxSize is the caller's ceiling of the payload: a block claiming more fails
  /// before anything is inflated, and one whose zlib stream goes on inflating beyond it fails
  /// as soon as it passes it, so no block costs more memory or time than the ceiling allows.
  /// The stream is read ahead up to 32768 bytes beyond the block. A failure leaves data
  /// unchanged until the payload is read, and empty once it is being read.
  CErrorCode readCompressedData(CByteBuffer& data, int expectedTag, int maxSize = MaxCompressedPayloadBytes);
};

}  // namespace qen
