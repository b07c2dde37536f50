#pragma once
// The base of every loadable resource set (brush set, image set, font, palette): a set knows its
// four-character identifier and how to read and write itself; the base loads and stores the
// whole set from an embedded resource, a file or a byte buffer.
#include <cstdint>

#include "Core/CBuffer.h"
#include "Core/CErrorCode.h"
#include "Core/CInputStream.h"
#include "Core/CMemoryBlockPoolAllocator.h"
#include "Core/COutputStream.h"
#include "Core/CString.h"

namespace qen {

/// A resource set. Loaded on one thread, then only read (by several threads at once).
class CDataSet : public CCheckedObject {
 public:
  /// The 32-bit value whose four little-endian bytes spell code ("imgs" gives 0x73676D69).
  static constexpr std::int32_t makeId(const char (&code)[5]) noexcept {
    return std::int32_t(std::uint32_t(std::uint8_t(code[0])) | (std::uint32_t(std::uint8_t(code[1])) << 8) |
                        (std::uint32_t(std::uint8_t(code[2])) << 16) | (std::uint32_t(std::uint8_t(code[3])) << 24));
  }

  virtual ~CDataSet() = default;

  /// The set's identifier; never stored.
  virtual std::int32_t getDataSetId() const = 0;
  /// Replaces the set's contents with what the stream holds. A stream of another version
  /// than the set's own leaves the set empty and succeeds.
  virtual CErrorCode loadSetFromStream(CInputStream* stream) = 0;
  /// Writes the whole set.
  virtual CErrorCode storeSetToStream(COutputStream* stream) const = 0;

  /// Loads the embedded resource of exactly that name (read in place, so the set may keep
  /// pointers into it), else the file of that path.
  CErrorCode loadSet(const CString& name);
  /// Loads the set from the buffer's bytes (its capacity is the size); nothing points into it.
  CErrorCode loadSet(const CByteBuffer& buffer);
  /// Writes the set to a new file beside path and renames it over path once it is complete,
  /// so a failed write leaves the file that was there as it was.
  CErrorCode storeSet(const CString& path) const;
  /// Replaces the buffer's contents with the stored set; on failure the buffer is untouched.
  CErrorCode storeSet(CByteBuffer& buffer) const;
};

}  // namespace qen
