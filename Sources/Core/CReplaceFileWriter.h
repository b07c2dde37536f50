#pragma once
// Writes a file in full under a new name and only then puts it in place of the old one.
#include <string>

#include "Core/CErrorCode.h"
#include "Core/CFileWriter.h"
#include "Core/CString.h"

namespace qen {

/// A file writer that replaces its target whole or not at all: open makes a new hidden file
/// with a short name of fixed length in the target's folder, the caller writes (and positions)
/// as with any CFileWriter, and commit puts the written file on disk, closes it, renames it over
/// the target and puts the folder on disk. Until commit has succeeded the target stays byte for
/// byte as it was; a failed commit, abandon and the destructor of an uncommitted writer remove
/// the new file.
///
/// The new file takes the permission bits of the file it replaces, and its owner and group as
/// far as the process may set them. When the target is a symbolic link, the file the link leads
/// to is the one replaced (the new file is made beside that file) and the link stays; a link
/// that leads to no file fails open and nothing is written.
///
/// A target that exists and is no regular file (a device, a pipe) is replaced like a file
/// unless the caller asks open to write into it (NonRegularTarget::WriteInto), as a command
/// line's output is. There a target that names a descriptor of this process (/dev/stdout and
/// the like) is written through that descriptor, whatever it leads to.
class CReplaceFileWriter : public CFileWriter {
 public:
  /// What open does with a target that exists and is no regular file (for a link, the file it
  /// leads to): a device, a pipe, a socket or a folder.
  enum class NonRegularTarget {
    Replace,   ///< replaced like a file (a privileged process could replace a device node)
    WriteInto  ///< written in place, front to back, and never replaced; a target that names a
               ///< descriptor of this process (ownDescriptorOf) is written through that descriptor
  };

  /// A writer with nothing open.
  CReplaceFileWriter() noexcept = default;
  /// Abandons an uncommitted file.
  ~CReplaceFileWriter() override;

  /// Writes all count bytes as CFileWriter does; in place a part taken (a pipe between signals)
  /// is followed by the rest, and only a refusal fails.
  CErrorCode write(const void* data, int count) override;
  /// Abandons what is open, then opens a new empty file beside the file that target names
  /// (itself, or the file its link leads to) for writing; with WriteInto, a target that
  /// isNonRegular names is opened itself instead, and one that ownDescriptorOf names is a copy
  /// of that descriptor, even a regular file (isInPlace).
  CErrorCode open(const CString& target, NonRegularTarget nonRegular = NonRegularTarget::Replace);
  /// Makes the written file reach the disk, closes it, renames it over the target and makes
  /// the rename reach the disk; a failure before the rename removes the new file and leaves the
  /// target alone. A folder that cannot be put on disk after the rename is reported although the
  /// target already holds the new content. In place it only puts what was written on disk where
  /// the target has a disk, and closes it. Fails when nothing is open.
  CErrorCode commit();
  /// Closes and removes the new file; the target is not touched. In place it closes the target,
  /// which keeps what reached it. Does nothing when nothing is open.
  void abandon() noexcept;

  /// Whether a file is open and waits for commit or abandon.
  bool isPending() const noexcept { return !tempFile.empty() || inPlace; }
  /// Whether the open file is the target itself (WriteInto of a target that is no regular
  /// file): it cannot be positioned, nor taken back.
  bool isInPlace() const noexcept { return inPlace; }

  /// Whether target exists and is no regular file, a link followed: what WriteInto writes into.
  static bool isNonRegular(const CString& target);
  /// The number of the descriptor of this process that target names, as typed (/dev/stdin,
  /// /dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N), whether it is open or not; -1 for
  /// any other path.
  static int descriptorNamedBy(const CString& target);
  /// The descriptor of this process that target names (descriptorNamedBy), when it is open for
  /// writing; -1 otherwise.
  /// Opening such a path anew fails where the descriptor leads to a socket (ENXIO) or to a pipe
  /// of another user (EACCES), and would not share the descriptor's position.
  static int ownDescriptorOf(const CString& target);
  /// Whether open with WriteInto writes into target in place: it names a descriptor of this
  /// process (ownDescriptorOf) or isNonRegular.
  static bool isWrittenInto(const CString& target);
  /// Replaces target whole with the size bytes at data, or writes them into it as nonRegular says.
  static CErrorCode writeFile(const CString& target, const void* data, int size, NonRegularTarget nonRegular);

  /// Replaces target whole with one compressed data block of payload, tagged tag.
  static CErrorCode writeCompressedFile(const CString& target, const CByteBuffer& payload, int tag);

 private:
  /// Opens target itself for writing; opened says whether it was still no regular file then.
  CErrorCode openInPlace(const CString& target, bool& opened);
  /// Writes in place through a copy of own, the descriptor of this process that target names.
  CErrorCode openOwnDescriptor(const CString& target, int own);
  /// Makes fd, open on target, the file written in place.
  void takeInPlace(const CString& target, int fd);
  /// Creates the new file exclusively in the folder of replacedFile, under a fresh name.
  CErrorCode createTempFile();
  /// Gives the open new file the owner, group and permission bits of the file it replaces.
  CErrorCode takeOverMode(const CString& replaced);
  /// commit of a file opened in place.
  CErrorCode commitInPlace();
  /// Puts the folder of the replaced file on disk, so that the rename survives a power cut.
  CErrorCode syncFolder() const;

  /// The target as the caller named it, for messages.
  CString targetPath;
  /// The system paths (bytes) of the file that commit replaces and of the new file.
  std::string replacedFile;
  std::string tempFile;
  /// The open file is the target itself.
  bool inPlace = false;
};

}  // namespace qen
