#pragma once
// Readers over bytes that are already in memory: CMemoryReader over bytes that somebody else
// owns, CMemoryReaderStatic over constant bytes that live as long as the program.
#include <cstdint>

#include "Core/CBuffer.h"
#include "Core/CErrorCode.h"
#include "Core/CPosStream.h"

namespace qen {

/// Reads bytes it does not own; nothing is copied, so the bytes must outlive the reader and
/// must not move while it is in use. Fails only at its bounds (and on negative counts or
/// positions), and a failed call leaves it unchanged.
class CMemoryReader : public CPosInputStream {
 public:
  /// An empty reader: no data, size 0.
  CMemoryReader() noexcept = default;
  /// Reads size bytes from data.
  CMemoryReader(const unsigned char* data, int size) noexcept;
  /// Reads the buffer's bytes: its storage, its capacity as the size.
  explicit CMemoryReader(const CByteBuffer& buffer) noexcept;
  ~CMemoryReader() override = default;

  /// Advances by count; fails beyond the end or for a negative count.
  CErrorCode skip(int count) override;
  /// Copies count bytes and advances; fails beyond the end or for a negative count.
  CErrorCode read(void* data, int count) override;
  /// Copies min(count, bytes left) bytes and sets count to that number (0 at the end);
  /// fails only for a negative count.
  CErrorCode readStreamed(void* data, int& count) override;
  /// The position; never fails.
  CErrorCode getPosition(long long& position) override;
  /// Moves to position when it lies between 0 and the size; else fails.
  CErrorCode setPosition(long long position) override;
  /// The size; never fails.
  CErrorCode getSize(long long& size) override;

 protected:
  const unsigned char* data = nullptr;
  std::int32_t size = 0;
  std::int32_t position = 0;
};

/// A memory reader over constant bytes that live as long as the program (the embedded
/// resources), which may therefore hand out pointers into them.
class CMemoryReaderStatic : public CMemoryReader {
 public:
  CMemoryReaderStatic(const unsigned char* data, int size) noexcept : CMemoryReader(data, size) {}
  ~CMemoryReaderStatic() override = default;

  /// The bytes at the current position while it is below the size, else null.
  const unsigned char* getDataPtr() const override { return position < size ? data + position : nullptr; }
};

}  // namespace qen
