// Bounded reads: memory follows the bytes a stream really supplies.
#include "Audio/CAudioBoundedRead.h"

#include <algorithm>
#include <climits>

#include "Core/CBoundedRead.h"
#include "Core/CMemoryBlockPoolAllocator.h"

namespace qen {

CErrorCode CAudioBoundedRead::readCount(CInputStream& stream, int& count) {
  return CBoundedRead::readCount(stream, INT_MAX, count);
}

CErrorCode CAudioBoundedRead::readBlock(CInputStream& stream, std::int64_t count, int itemBytes, void*& block) {
  block = nullptr;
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

}  // namespace qen
