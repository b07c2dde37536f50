#pragma once
// An output stream into memory that grows by whole blocks and never moves what it holds.
#include <cstdint>

#include "Core/CArray.h"
#include "Core/CBuffer.h"
#include "Core/CErrorCode.h"
#include "Core/CMemoryBlockPoolAllocator.h"
#include "Core/COutputStream.h"

namespace qen {

/// Collects written bytes in blocks of at least the block size; a full block stays where it
/// is and a new one follows. The content is then counted, handed over as one byte buffer or
/// exported to another stream. Used by one thread at a time.
class CWriteSeqBuffer : public COutputStream, public CQenMemAllocator {
 public:
  /// One block of the sequence, owned by the sequence buffer.
  struct CWriteBuffer {
    unsigned char* data;
    /// Bytes used; set when the block is completed (a newer block follows).
    std::int32_t length;
  };

  /// An empty buffer; no block is allocated until the first write.
  explicit CWriteSeqBuffer(int blockSize) noexcept;
  /// Releases every block.
  ~CWriteSeqBuffer() override;
  CWriteSeqBuffer(const CWriteSeqBuffer&) = delete;
  CWriteSeqBuffer& operator=(const CWriteSeqBuffer&) = delete;

  /// Appends count bytes; a write larger than the room left gets a block of exactly its
  /// remaining size when that exceeds the block size. Fails for a negative count and when the
  /// heap refuses a new block; the content is then unchanged.
  CErrorCode write(const void* data, int count) override;
  /// Number of bytes written (0 when empty).
  int getWriteCount() const noexcept;
  /// Forgets the content and keeps the last block, empty, for reuse. Never fails.
  CErrorCode clear();
  /// Hands the content over as one byte buffer (its old storage released) and leaves this
  /// buffer empty. A single block is handed over without copying. Fails only when the heap
  /// refuses the joined buffer; both buffers are then unchanged.
  CErrorCode moveToBuffer(CByteBuffer& buffer);
  /// Writes the content, block by block, to stream; this buffer is unchanged. The first error
  /// of the stream ends the export.
  CErrorCode exportToStream(COutputStream& stream) const;

  /// Number of blocks held.
  int getBlockCount() const noexcept { return blocks.getItemCount(); }
  /// Bytes used in block i (the current block's used bytes for the last one).
  int getBlockLength(int i) const noexcept;
  /// Size of the current (last) block; 0 when there is none.
  int getCurrentBlockSize() const noexcept { return blocks.getItemCount() > 0 ? currentBlockSize : 0; }

 private:
  std::int32_t blockSize;
  std::int32_t free = 0;
  std::int32_t currentBlockSize = 0;
  unsigned char* writePointer = nullptr;
  CArray<CWriteBuffer, 32> blocks;
};

}  // namespace qen
