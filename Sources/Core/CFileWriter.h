#pragma once
// A positioned output stream over a file, standard output or standard error.
#include "Core/CErrorCode.h"
#include "Core/CFileBase.h"
#include "Core/CPosStream.h"
#include "Core/CString.h"

namespace qen {

/// Writes a file through its POSIX descriptor; it keeps no buffer of its own (put a
/// COutputBufStream in front of it for that). A short write is an error of its own; a write
/// that a signal interrupts is repeated. The destructor closes without flushing.
class CFileWriter : public CPosOutputStream, public CFileBase {
 public:
  /// A closed writer.
  CFileWriter() noexcept = default;
  ~CFileWriter() override = default;

  /// Closes what is open, then opens path ("-" standard output, "-e" standard error): with
  /// append set for appending, otherwise emptied; a missing file is created with mode 0644.
  CErrorCode open(const CString& path, bool append);

  /// Writes all count bytes; fewer fail. A count below 1 writes nothing.
  CErrorCode write(const void* data, int count) override;
  /// Makes what was written reach the disk (fsync).
  CErrorCode flush();
};

}  // namespace qen
