/*
 * Opens a file, standard output or standard error for writing and passes bytes straight to the
 * descriptor. It relies on CFileBase for closing, naming and the shared fields. open always closes
 * first, and write and flush report short or failed system calls as errors.
 */
#include "Core/CFileWriter.h"

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <utility>

namespace qen {

CErrorCode CFileWriter::open(const CString& path, bool append) {
  if (auto err = close()) return QEN_ERR(std::move(err), getFullName(), "");
  setNameFromPath(path);
  writable = true;
  locked = false;
  // Standard streams use the fixed descriptors 1 and 2 and open nothing.
  if (name == "-") {
    name = CString("stdout");
    descriptor = 1;
    return {};
  }
  if (name == "-e") {
    name = CString("stderr");
    descriptor = 2;
    return {};
  }
  CByteBuffer utf8;
  name.convertToUTF8(utf8);
  const char* file = reinterpret_cast<const char*>(utf8.getData());
  // O_APPEND makes every write land at the end; without it O_TRUNC empties an existing file.
  const int flags = O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC);
  // O_CLOEXEC keeps the descriptor from passing to programs started through exec.
  const int fd = retryInterrupted([&] { return ::open(file, flags | O_CLOEXEC, 0644); });
  if (fd == -1) {
    const int error = errno;
    return QEN_ERR({}, getFullName(), "@qenstr_CFileWriter_open_OpenError Unable to open file '%1' for %2 (error %3).", name,
                   CString(append ? "appending" : "rewriting"), errnoText(error));
  }
  descriptor = fd;
  return {};
}

CErrorCode CFileWriter::write(const void* data, int count) {
  if (count < 1) return {};
  const ssize_t put = retryInterrupted([&] { return ::write(descriptor, data, size_t(count)); });
  if (put == -1) {
    const int error = errno;
    return QEN_ERR({}, getFullName(), "@qenstr_CFileWriter_write_WriteError Unable to write to file '%1' (error %2).", name,
                   errnoText(error));
  }
  // For example, 4096 bytes asked and 1000 written fails, and the 1000 bytes stay in the file.
  if (put < count)
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CFileWriter_write_WriteErrorCount Unable to write to file '%1' (required %2 bytes, written %3 bytes).",
                   name, CString::itos(count, 0, 10), CString::itos(int(put), 0, 10));
  return {};
}

CErrorCode CFileWriter::flush() {
  if (retryInterrupted([this] { return ::fsync(descriptor); }) == -1) {
    const int error = errno;
    return QEN_ERR({}, getFullName(), "@qenstr_CFileWriter_flush_FlushError Unable to flush data to file '%1' (error %2).",
                   name, errnoText(error));
  }
  return {};
}

}  // namespace qen
