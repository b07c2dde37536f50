#pragma once
// Opens data by name wherever it lives: the embedded resource registered under that exact
// name, or else the file with that path.
#include <cstdint>

#include "Core/CErrorCode.h"
#include "Core/CMap.h"
#include "Core/CPosStream.h"
#include "Core/CPtrKeeper.h"
#include "Core/CString.h"

namespace qen {

/// A positioned reader over a named resource. Use it after open (successful or not); before
/// the first open every operation fails and getDataPtr gives null.
class CResourceReader : public CPosInputStream {
 public:
  /// One embedded resource: constant bytes that live as long as the program.
  struct CResourceInfo {
    /// size when the byte count is the 32-bit little-endian value stored in the four bytes
    /// before data (registerResourceBlock), read only when the resource is opened.
    static constexpr std::int32_t SizeStoredBefore = -1;

    const unsigned char* data = nullptr;
    std::int32_t size = 0;

    /// The byte count (a stored count above the largest int gives 0).
    std::int32_t getSize() const noexcept;
  };

  /// The embedded resources by name. Filled once during start-up (registerResource,
  /// registerResourceBlock) before any resource is opened; only read afterwards, without a lock.
  static CMap<CString, CResourceInfo> MemoryResList;

  /// Registers size bytes at data under name (an earlier entry of that name is replaced).
  static void registerResource(const CString& name, const unsigned char* data, int size);
  /// Registers a block laid out as a 32-bit little-endian size followed by that many bytes.
  /// Touches none of its bytes: a module registers all its resources at start-up, and pages of
  /// one that is never opened are never read.
  static void registerResourceBlock(const CString& name, const unsigned char* block);

  CResourceReader() noexcept = default;
  /// Deletes the inner reader.
  ~CResourceReader() override = default;

  /// Opens the embedded resource of exactly this name (case-sensitive), or else the file of
  /// this path for reading ("-" is standard input). A failed file open stays the inner reader.
  CErrorCode open(const CString& name);
  /// Opens as open does, but only tells whether it opened (no error record for a name that is
  /// neither embedded nor a file that opens).
  bool tryOpen(const CString& name);
  /// Opens only the embedded resource of exactly this name; false, and nothing open, when
  /// there is none. For names that must never reach the file system (a relative name would be
  /// looked for in whatever folder the host was started from).
  bool tryOpenEmbedded(const CString& name);

  /// A pointer into an embedded resource at the current position; null for a file.
  const unsigned char* getDataPtr() const override;
  CErrorCode skip(int count) override;
  CErrorCode read(void* data, int count) override;
  CErrorCode readStreamed(void* data, int& count) override;
  CErrorCode getPosition(long long& position) override;
  CErrorCode setPosition(long long position) override;
  CErrorCode getSize(long long& size) override;

 private:
  /// The error of every call made before the first open.
  static CErrorCode notOpen();

  CPtrKeeper<CPosInputStream*> inner;
};

}  // namespace qen
