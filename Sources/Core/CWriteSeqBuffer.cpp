/*
 * Appends bytes into a chain of heap blocks that never move: the last block is the current one,
 * tracked by writePointer, free and currentBlockSize, while an earlier block's length is set only
 * once a newer block follows it. write fills the current block and opens at most one new block per
 * call for the rest. The counts and exports take the last block's used bytes from currentBlockSize
 * - free. moveToBuffer hands the storage over and leaves the buffer with no block.
 */
#include "Core/CWriteSeqBuffer.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace qen {

CWriteSeqBuffer::CWriteSeqBuffer(int blockSize) noexcept : blockSize(blockSize > 0 ? blockSize : 1) {}

CWriteSeqBuffer::~CWriteSeqBuffer() {
  for (int i = blocks.getItemCount() - 1; i >= 0; --i) freemem(blocks[i].data);
}

CErrorCode CWriteSeqBuffer::write(const void* data, int count) {
  if (count < 0)
    return QEN_ERR({}, getFullName(), "@qenstr_CWriteSeqBuffer_write_NegativeCount Negative write count %1.",
                   CString::itos(count, 0, 10));
  const unsigned char* source = static_cast<const unsigned char*>(data);
  if (free >= count) {
    if (count > 0) std::memcpy(writePointer, source, std::size_t(count));
    writePointer += count;
    free -= count;
    return {};
  }
  // The new block and its slot come first, so that a refusal of the heap leaves the content
  // as it was.
  const int n = blocks.getItemCount();
  // Example: block size 4096, 100 bytes free, count 5000 gives rest 4900 and a block of 4900; 100
  // bytes finish the old block and the new one ends with free 0.
  const int rest = n > 0 ? count - free : count;
  const int size = std::max(blockSize, rest);
  auto* newData = static_cast<unsigned char*>(allocmem(std::uint64_t(size)));
  // The slot is added only when the allocation succeeded, so an unchanged count below means either
  // one failed.
  if (newData) blocks.add();
  if (blocks.getItemCount() == n) {
    freemem(newData);
    return QEN_ERR({}, getFullName(), "@qenstr_CWriteSeqBuffer_write_OutOfMemory Unable to allocate a block of %1 bytes.",
                   CString::itos(size, 0, 10));
  }
  if (n > 0) {
    if (free > 0) std::memcpy(writePointer, source, std::size_t(free));
    source += free;
    // The completed block is full, so its used length is its whole size, read before
    // currentBlockSize moves on to the new block.
    blocks[n - 1].length = currentBlockSize;
  }
  CWriteBuffer& block = blocks[n];
  block.data = newData;
  block.length = 0;
  currentBlockSize = size;
  std::memcpy(block.data, source, std::size_t(rest));
  writePointer = block.data + rest;
  free = size - rest;
  return {};
}

int CWriteSeqBuffer::getWriteCount() const noexcept {
  const int n = blocks.getItemCount();
  if (n == 0) return 0;
  // The last block's own length field stays 0 while it is current.
  int total = currentBlockSize - free;
  for (int i = 0; i < n - 1; ++i) total += blocks[i].length;
  return total;
}

int CWriteSeqBuffer::getBlockLength(int i) const noexcept {
  return i == blocks.getItemCount() - 1 ? currentBlockSize - free : blocks[i].length;
}

CErrorCode CWriteSeqBuffer::clear() {
  const int n = blocks.getItemCount();
  if (n == 0) return {};
  // Copied before the array shrinks; currentBlockSize stays valid because the kept block is the
  // current one.
  const CWriteBuffer last = blocks[n - 1];
  for (int i = n - 2; i >= 0; --i) freemem(blocks[i].data);
  blocks.setItemCount(1);
  blocks[0] = last;
  blocks[0].length = 0;
  writePointer = last.data;
  free = currentBlockSize;
  return {};
}

CErrorCode CWriteSeqBuffer::moveToBuffer(CByteBuffer& buffer) {
  const int n = blocks.getItemCount();
  if (n == 0) {
    buffer.adopt(nullptr, 0);
  } else if (n == 1) {
    // The block's ownership passes to buffer, so the clear below must not free it.
    buffer.adopt(blocks[0].data, currentBlockSize - free);
  } else {
    const int total = getWriteCount();
    CByteBuffer joined;
    if (!joined.allocinit(total))
      return QEN_ERR({}, getFullName(),
                     "@qenstr_CWriteSeqBuffer_moveToBuffer_OutOfMemory Unable to allocate %1 bytes for the content.",
                     CString::itos(total, 0, 10));
    unsigned char* target = joined.getData();
    for (int i = 0; i < n; ++i) {
      const int length = getBlockLength(i);
      std::memcpy(target, blocks[i].data, std::size_t(length));
      target += length;
      freemem(blocks[i].data);
    }
    buffer.moveFrom(joined);
  }
  blocks.clear();
  free = 0;
  currentBlockSize = 0;
  writePointer = nullptr;
  return {};
}

CErrorCode CWriteSeqBuffer::exportToStream(COutputStream& stream) const {
  const int n = blocks.getItemCount();
  for (int i = 0; i < n; ++i)
    if (auto err = stream.write(blocks[i].data, getBlockLength(i))) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

}  // namespace qen
