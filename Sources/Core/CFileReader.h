#pragma once
// A positioned input stream over a file or standard input.
#include "Core/CErrorCode.h"
#include "Core/CFileBase.h"
#include "Core/CPosStream.h"
#include "Core/CString.h"

namespace qen {

/// Reads a file through its POSIX descriptor. A short read is an error of its own; a read
/// that a signal interrupts is repeated. Used by one thread at a time.
class CFileReader : public CPosInputStream, public CFileBase {
 public:
  /// A closed reader.
  CFileReader() noexcept = default;
  ~CFileReader() override = default;

  /// Closes what is open, then opens path ("-" is standard input) for reading, or for reading
  /// and writing when writable is set (a missing file is then created with mode 0644).
  /// A failed open leaves the reader closed with its name set.
  CErrorCode open(const CString& path, bool writable);
  /// Opens path for reading as open(path, false) does, but only tells whether it opened: for
  /// callers that look in several places, to whom a file that is not there is no error, so
  /// that no error record is made and dropped for each place where nothing is.
  bool tryOpen(const CString& path);

  /// What tryOpenRegular found at a path.
  enum class CFound { Nothing, NotRegular, Regular };
  /// Opens path for reading as tryOpen does, but only when it names a regular file (through
  /// symbolic links): for stored data that anyone may have put there, where a FIFO would block
  /// the opening or the read, a device could be endless and a folder is no data. What is not
  /// a regular file is never opened for long and never waited on. found tells what was there;
  /// true once the file is open.
  bool tryOpenRegular(const CString& path, CFound& found);

  /// Reads exactly count bytes; fewer fail (the bytes delivered stay consumed). A count
  /// below 1 reads nothing.
  CErrorCode read(void* data, int count) override;
  /// Reads up to count bytes and sets count to the number delivered (0 at the end); a count
  /// of 0 or less reads nothing and stays as it is.
  CErrorCode readStreamed(void* data, int& count) override;
  /// Moves the position by count (negative counts move back); beyond the end is allowed.
  CErrorCode skip(int count) override;

 private:
  /// Opens path (the reader closed); 0 once open, else the system's error number.
  int openDescriptor(const CString& path, bool writable, int extraFlags = 0);
  /// The error of a failed read of count bytes with the system's error number.
  CErrorCode readError(int count, int error) const;
};

}  // namespace qen
