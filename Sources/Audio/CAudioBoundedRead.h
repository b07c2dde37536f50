#pragma once
// Reads of counts and runs of items whose sizes come from stored data. A stored count is outside
// input: it may be negative, huge, or larger than what the stream still holds. These reads
// allocate only as the bytes really arrive, so a cut or forged record costs no more memory than
// it carries.
#include <cstdint>

#include "Core/CBuffer.h"
#include "Core/CErrorCode.h"
#include "Core/CInputStream.h"

namespace qen {

/// Bounded reads for the parameter records, presets and banks.
class CAudioBoundedRead {
 public:
  /// Largest step, in bytes, by which a run grows before its bytes are read.
  static constexpr int StepBytes = 65536;

  /// Reads a 32-bit count; a negative count fails and leaves count unchanged.
  static CErrorCode readCount(CInputStream& stream, int& count);
  /// Reads count items of itemBytes bytes each into a new block from the block-pool allocator,
  /// which grows as the bytes arrive (at most twice the bytes read, plus one step). On success
  /// block owns the bytes (null for no bytes; the caller frees it with freemem); on failure it
  /// is null. Fails when the run would exceed 2^31 - 1 bytes.
  static CErrorCode readBlock(CInputStream& stream, std::int64_t count, int itemBytes, void*& block);
  /// A 32-bit byte count and that many bytes into data, which gets exactly that capacity.
  /// A negative count fails; on failure data is unchanged.
  static CErrorCode readDataField(CInputStream& stream, CByteBuffer& data);
};

}  // namespace qen
