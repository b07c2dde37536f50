#pragma once
// Writes a file in full under a new name and only then puts it in place of the old one.
#include "Core/CErrorCode.h"
#include "Core/CFileWriter.h"
#include "Core/CString.h"

namespace qen {

/// A file writer that replaces its target whole or not at all: open makes a new hidden file in
/// the target's folder, the caller writes (and positions) as with any CFileWriter, and commit
/// puts the written file on disk, closes it and renames it over the target. Until commit has
/// succeeded the target stays byte for byte as it was; a failed commit, abandon and the
/// destructor of an uncommitted writer remove the new file.
class CReplaceFileWriter : public CFileWriter {
 public:
  /// A writer with nothing open.
  CReplaceFileWriter() noexcept = default;
  /// Abandons an uncommitted file.
  ~CReplaceFileWriter() override;

  /// Abandons what is open, then opens a new empty file beside target for writing.
  CErrorCode open(const CString& target);
  /// Makes the written file reach the disk, closes it and renames it over the target; on any
  /// failure the new file is removed and the target left alone. Fails when nothing is open.
  CErrorCode commit();
  /// Closes and removes the new file; the target is not touched. Does nothing when nothing is open.
  void abandon() noexcept;

  /// Whether a file is open and waits for commit or abandon.
  bool isPending() const noexcept { return !tempPath.isEmpty(); }

  /// Replaces target whole with one compressed data block of payload, tagged tag.
  static CErrorCode writeCompressedFile(const CString& target, const CByteBuffer& payload, int tag);

 private:
  CString targetPath;
  CString tempPath;
};

}  // namespace qen
