#include "Core/CFileReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <utility>

namespace qen {

CErrorCode CFileReader::open(const CString& path, bool writableFlag) {
  if (auto err = close()) return QEN_ERR(std::move(err), getFullName(), "");
  if (const int error = openDescriptor(path, writableFlag))
    return QEN_ERR({}, getFullName(), "@qenstr_CFileReader_open_OpenError Unable to open file '%1' for reading (error %2).",
                   name, errnoText(error));
  return {};
}

bool CFileReader::tryOpen(const CString& path) {
  // A read-only close has nothing to lose; a reader that cannot close does not open again.
  return !isError(close()) && openDescriptor(path, false) == 0;
}

bool CFileReader::tryOpenRegular(const CString& path, CFound& found) {
  found = CFound::Nothing;
  // "-" would be standard input, which is no stored file.
  if (isError(close()) || path == "-") return false;
  CByteBuffer utf8;
  path.convertToUTF8(utf8);
  struct stat info {};
  // Looked at first, so that a device of that name is not even opened.
  if (::stat(reinterpret_cast<const char*>(utf8.getData()), &info) != 0) return false;
  found = CFound::NotRegular;
  if (!S_ISREG(info.st_mode)) return false;
  // The name may have been replaced since: the open waits for no writer of a FIFO, and what
  // was opened is looked at again. On a regular file O_NONBLOCK changes nothing.
  if (openDescriptor(path, false, O_NONBLOCK | O_NOCTTY) != 0) {
    found = CFound::Nothing;
    return false;
  }
  if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
    (void)isError(close());  // a read-only close has nothing to lose
    return false;
  }
  found = CFound::Regular;
  return true;
}

int CFileReader::openDescriptor(const CString& path, bool writableFlag, int extraFlags) {
  setNameFromPath(path);
  writable = writableFlag;
  locked = false;
  if (name == "-") {
    name = CString("stdin");
    descriptor = 0;
    return 0;
  }
  CByteBuffer utf8;
  name.convertToUTF8(utf8);
  const char* file = reinterpret_cast<const char*>(utf8.getData());
  const int flags = (writable ? O_RDWR | O_CREAT : O_RDONLY) | extraFlags;
  const int fd = retryInterrupted([&] { return ::open(file, flags | O_CLOEXEC, 0644); });
  if (fd == -1) return errno;
  descriptor = fd;
  return 0;
}

CErrorCode CFileReader::readError(int count, int error) const {
  return QEN_ERR({}, getFullName(),
                 "@qenstr_CFileReader_read_ReadError Error reading from file '%1', required %2 bytes (error %3).", name,
                 CString::itos(count, 0, 10), errnoText(error));
}

CErrorCode CFileReader::read(void* data, int count) {
  if (count < 1) return {};
  const ssize_t got = retryInterrupted([&] { return ::read(descriptor, data, size_t(count)); });
  if (got == -1) {
    return readError(count, errno);
  }
  if (got < count)
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CFileReader_read_ReadBeyondEnd Unable to read from file '%1' (required %2 bytes, read %3 bytes).",
                   name, CString::itos(count, 0, 10), CString::itos(int(got), 0, 10));
  return {};
}

CErrorCode CFileReader::readStreamed(void* data, int& count) {
  if (count <= 0) return {};
  const ssize_t got = retryInterrupted([&] { return ::read(descriptor, data, size_t(count)); });
  if (got == -1) {
    return readError(count, errno);
  }
  count = int(got);
  return {};
}

CErrorCode CFileReader::skip(int count) {
  if (::lseek(descriptor, off_t(count), SEEK_CUR) == -1) {
    const int error = errno;
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CFileReader_skip_PosError Unable to increment file's '%1' position by %2 (error %3).", name,
                   CString::itos(count, 0, 10), errnoText(error));
  }
  return {};
}

}  // namespace qen
