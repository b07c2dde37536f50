// Bounded reads: memory follows the bytes a stream really supplies.
#include "Audio/CAudioBoundedRead.h"

#include <algorithm>
#include <climits>

#include "Core/CMemoryBlockPoolAllocator.h"

namespace qen {

// Reads into a local first, so a failed read or a negative value leaves the caller's count
// untouched; zero is accepted.
CErrorCode CAudioBoundedRead::readCount(CInputStream& stream, int& count) {
  int n = 0;
  if (auto err = stream.readInt32(n)) return QEN_ERR(std::move(err), getFullName(), "");
  if (n < 0)
    return QEN_ERR({}, getFullName(), "@qenstr_CAudioBoundedRead_readCount_Negative Stored count %1 is negative.",
                   CString::itos(n, 0, 10));
  count = n;
  return {};
}

CErrorCode CAudioBoundedRead::readBlock(CInputStream& stream, std::int64_t count, int itemBytes, void*& block) {
  block = nullptr;
  // The division keeps count times itemBytes within int. With itemBytes 8, at most 268435455 items
  // pass. A count of zero passes too and ends with a null block.
  if (count < 0 || itemBytes < 1 || count > INT_MAX / itemBytes)
    return QEN_ERR({}, getFullName(), "@qenstr_CAudioBoundedRead_readBlock_TooLarge Stored run of %1 items is too large.",
                   CString::itos(static_cast<long long>(count), 0, 10));
  const int total = int(count) * itemBytes;
  unsigned char* bytes = nullptr;
  int done = 0;
  while (done < total) {
    // Each step at most doubles what has arrived, so a short stream never costs much.
    const int step = std::min(total - done, std::max(StepBytes, done));
    auto* grown = static_cast<unsigned char*>(CMemoryBlockPoolAllocator::reallocmem(bytes, std::uint64_t(done) + step));
    // A refused growth frees the bytes already read, and block stays null.
    if (!grown) {
      CMemoryBlockPoolAllocator::freemem(bytes);
      return QEN_ERR({}, getFullName(), "@qenstr_CAudioBoundedRead_readBlock_OutOfMemory Unable to allocate %1 bytes.",
                     CString::itos(done + step, 0, 10));
    }
    bytes = grown;
    if (auto err = stream.read(bytes + done, step)) {
      CMemoryBlockPoolAllocator::freemem(bytes);
      return QEN_ERR(std::move(err), getFullName(), "");
    }
    done += step;
  }
  block = bytes;
  return {};
}

CErrorCode CAudioBoundedRead::readDataField(CInputStream& stream, CByteBuffer& data) {
  int n = 0;
  if (auto err = readCount(stream, n)) return QEN_ERR(std::move(err), getFullName(), "");
  void* block = nullptr;
  if (auto err = readBlock(stream, n, 1, block)) return QEN_ERR(std::move(err), getFullName(), "");
  // data takes over the block; a count of zero hands it a null block of size zero.
  data.adopt(static_cast<unsigned char*>(block), n);
  return {};
}

}  // namespace qen
