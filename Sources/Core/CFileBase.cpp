/*
 * Carries out the shared file operations on a raw POSIX descriptor, and turns each failing system
 * call into an error record that names the file and the error number. Positioning and size use
 * lseek. Locking uses lockf, which acts from the current offset, so lockInner and close move to
 * offset 0 around it and lock then loops over lockInner. inherit and close keep descriptor, name
 * and the locked flag consistent, so that exactly one object closes a given descriptor.
 */
#include "Core/CFileBase.h"

#include <sched.h>
#include <sys/types.h>
#include <unistd.h>

#include <utility>

#include "Core/CSystem.h"

namespace qen {

// Only the number is shown; no system text for it is looked up.
CString CFileBase::errnoText(int error) { return CString::itos(error, 0, 10); }

CFileBase::~CFileBase() {
  // A destructor cannot return the error, so it only goes to the log.
  if (auto err = close()) err->echoLines();
}

void CFileBase::setNameFromPath(const CString& path) {
  name = path;
  // Most paths have no backslash: they are spared the replacement and the strings it builds.
  if (name.findChar('\\') >= 0) name.replace("\\", "/");
}

CErrorCode CFileBase::getPosition(long long& position) {
  const off_t p = ::lseek(descriptor, 0, SEEK_CUR);
  if (p == -1) {
    // Taken at once, before building the message can make calls that overwrite errno.
    const int error = errno;
    position = -1;
    return QEN_ERR({}, getFullName(), "@qenstr_CFileBase_getPosition_PosError Unable to get file's '%1' position (error %2).",
                   name, errnoText(error));
  }
  position = p;
  return {};
}

CErrorCode CFileBase::setPosition(long long position) {
  if (::lseek(descriptor, off_t(position), SEEK_SET) == -1) {
    const int error = errno;
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CFileBase_setPosition_PosError Unable to set file's '%1' position to %2 (error %3).", name,
                   CString::itos(position, 0, 10), errnoText(error));
  }
  return {};
}

CErrorCode CFileBase::getSize(long long& size) {
  // Size is found by seeking to the end and back. At offset 100 in a 4096-byte file this seeks to
  // 4096, returns to 100 and reports 4096.
  const off_t current = ::lseek(descriptor, 0, SEEK_CUR);
  off_t end = -1;
  if (current != -1) {
    end = ::lseek(descriptor, 0, SEEK_END);
    // A failed return to the old offset counts as failure too, since the position would have
    // moved.
    if (end != -1 && ::lseek(descriptor, current, SEEK_SET) == -1) end = -1;
  }
  if (end == -1) {
    const int error = errno;
    return QEN_ERR({}, getFullName(), "@qenstr_CFileBase_getSize_FileSizeError Unable to get file's '%1' size (error %2).",
                   name, errnoText(error));
  }
  size = end;
  return {};
}

CErrorCode CFileBase::lockInner(bool& result) {
  long long p = 0;
  // lockf locks from the current offset, so that offset is saved here and restored below.
  if (auto err = getPosition(p)) return QEN_ERR(std::move(err), getFullName(), "");
  // The lock runs from offset 0 with length 0, so it covers the whole file however it grows.
  if (p > 0)
    if (auto err = setPosition(0)) return QEN_ERR(std::move(err), getFullName(), "");
  // F_TLOCK fails at once instead of blocking while another process holds the lock.
  if (retryInterrupted([this] { return ::lockf(descriptor, F_TLOCK, 0); }) == 0) {
    locked = true;
    result = true;
  } else {
    const int error = errno;
    result = false;
    // Linux reports a lock held by another process as EACCES or EAGAIN.
    if (error != EAGAIN && error != EACCES) {
      // On a real failure the old position is put back before the error is reported.
      if (p > 0)
        if (auto err = setPosition(p)) return QEN_ERR(std::move(err), getFullName(), "");
      return QEN_ERR({}, getFullName(), "@qenstr_CFileBase_lock_LockError Unable to lock file '%1' (error %2).", name,
                     errnoText(error));
    }
  }
  // Restores the position after a lock taken or found busy; p of 0 needs no move.
  if (p >= 1)
    if (auto err = setPosition(p)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CFileBase::lock(bool& result, int timeoutMs, int sleepMs) {
  const TClock start = CSystem::getClock();
  for (;;) {
    if (auto err = lockInner(result)) return QEN_ERR(std::move(err), getFullName(), "");
    if (result || timeoutMs == 0) return {};
    // Milliseconds become seconds for the comparison: 2500 gives 2.5.
    if (timeoutMs > 0 && CSystem::getClockDiffSec(start) >= timeoutMs * 0.001) {
      CString seconds;
      seconds.convertIntToStringDec(timeoutMs, 3);
      return QEN_ERR({}, getFullName(), "@qenstr_CFileBase_lock Lock wait timeout after %1 seconds.", seconds);
    }
    // usleep takes microseconds: a sleepMs of 20 sleeps 20000.
    if (sleepMs > 0)
      ::usleep(useconds_t(sleepMs) * 1000);
    else
      ::sched_yield();
  }
}

CErrorCode CFileBase::truncate() {
  if (!writable)
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CFileBase_truncate_NotWritableError Unable to truncate file '%1' - file is not writable.", name);
  long long p = 0;
  if (auto err = getPosition(p)) return QEN_ERR(std::move(err), getFullName(), "");
  // Everything from the current offset on is dropped; the offset itself stays.
  if (retryInterrupted([&] { return ::ftruncate(descriptor, off_t(p)); }) == -1) {
    const int error = errno;
    return QEN_ERR({}, getFullName(), "@qenstr_CFileBase_truncate_TruncateError Unable to truncate file '%1' (error %2).",
                   name, errnoText(error));
  }
  return {};
}

CErrorCode CFileBase::inherit(CFileBase& other) {
  if (other.descriptor < 0)
    return QEN_ERR({}, getFullName(), "@qenstr_CFileBase_inherit_InheritNotOpenError Unable to inherit file - file not open.");
  if (!other.writable)
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CFileBase_inherit_InheritNotWritableError Unable to inherit file '%1' - file is not writable.",
                   other.name);
  // Taking over oneself would close the very descriptor taken.
  if (&other == this) return setPosition(0);
  // What this file held before is let go with its lock, not leaked.
  if (auto err = close()) return QEN_ERR(std::move(err), getFullName(), "");
  descriptor = other.descriptor;
  // Cleared so that other's close or destructor does not close the descriptor now held here.
  other.descriptor = -1;
  // Safe to set, since other was checked to be writable above.
  writable = true;
  locked = other.locked;
  other.locked = false;
  name = other.name;
  other.name.clear();
  if (auto err = setPosition(0)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CFileBase::close() {
  if (descriptor < 0) {
    name.clear();
    return {};
  }
  if (locked) {
    // Cleared before the unlock: after a failed unlock the object no longer counts itself as
    // locked, though its descriptor stays open.
    locked = false;
    // The lock was taken from offset 0, so the unlock starts there too.
    if (auto err = setPosition(0)) return QEN_ERR(std::move(err), getFullName(), "");
    if (retryInterrupted([this] { return ::lockf(descriptor, F_ULOCK, 0); }) == -1) {
      const int error = errno;
      return QEN_ERR({}, getFullName(), "@qenstr_CFileBase_close_UnlockError Unable to unlock file '%1' (error %2).", name,
                     errnoText(error));
    }
  }
  const int old = descriptor;
  // Marked closed before the call, so a failed close still leaves the object closed.
  descriptor = -1;
  // Not repeated on EINTR: Linux has released the descriptor already.
  if (::close(old) == -1 && errno != EINTR) {
    const int error = errno;
    return QEN_ERR({}, getFullName(), "@qenstr_CFileBase_open_CloseError Unable to close file '%1' (error %2).", name,
                   errnoText(error));
  }
  // Reached only after a successful close; on failure the name stays for the message.
  name.clear();
  return {};
}

}  // namespace qen
