#pragma once
// What the file reader and writer share: the POSIX descriptor and the path, positioning,
// locking, truncation, hand-over of a descriptor and closing.
#include <cerrno>

#include "Core/CErrorCode.h"
#include "Core/CPosStream.h"
#include "Core/CString.h"

namespace qen {

/// An open (or closed) file. The lock is the POSIX lockf lock of the whole file: held by the
/// process, it keeps other processes out. Used by one thread at a time. The destructor closes
/// the file and writes an error of that close to the log.
class CFileBase : public virtual CPosStream {
 public:
  CFileBase() noexcept = default;
  ~CFileBase() override;
  CFileBase(const CFileBase&) = delete;
  CFileBase& operator=(const CFileBase&) = delete;

  /// The descriptor's current offset; -1 with an error when it cannot be had.
  CErrorCode getPosition(long long& position) override;
  /// Moves the descriptor's offset to position.
  CErrorCode setPosition(long long position) override;
  /// The file's size; the position is kept.
  CErrorCode getSize(long long& size) override;

  /// Waits for the lock: timeoutMs 0 tries once (locked tells the outcome, no error);
  /// negative waits without limit; positive fails with a time-out error once that many
  /// milliseconds have passed. Between attempts it sleeps sleepMs (or yields once when 0).
  CErrorCode lock(bool& locked, int timeoutMs, int sleepMs);
  /// Takes the lock if it is free, without waiting; locked tells whether it was taken. A lock
  /// held elsewhere is no error. The position is kept.
  CErrorCode lockInner(bool& locked);
  /// Cuts the file at the current position; the file must be writable.
  CErrorCode truncate();
  /// Takes over other's open, writable descriptor with its lock and name (other is left
  /// closed) and moves to position 0. For a closed object: a descriptor held here is not closed.
  CErrorCode inherit(CFileBase& other);
  /// Releases the lock if held and closes the descriptor (standard streams too). On a closed
  /// object it only clears the name. A failed unlock leaves the descriptor open.
  CErrorCode close();

  /// The descriptor; -1 while closed.
  int getDescriptor() const noexcept { return descriptor; }
  /// The path as opened with slashes, "stdin", "stdout" or "stderr"; empty while closed.
  const CString& getName() const noexcept { return name; }
  /// Whether the descriptor was opened for writing.
  bool isWritable() const noexcept { return writable; }
  /// Whether this object holds the lock.
  bool isLocked() const noexcept { return locked; }

 protected:
  /// Repeats a system call that a signal interrupted (-1 with EINTR).
  template <typename F>
  static auto retryInterrupted(F call) {
    for (;;) {
      auto result = call();
      if (result != -1 || errno != EINTR) return result;
    }
  }
  /// A system error number as the decimal text that messages show.
  static CString errnoText(int error);
  /// Sets the name from a path: every backslash becomes a slash.
  void setNameFromPath(const CString& path);

  int descriptor = -1;
  CString name;
  bool writable = false;
  bool locked = false;
};

}  // namespace qen
