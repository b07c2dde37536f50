#include "Core/CReplaceFileWriter.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <utility>

#include "Core/CSystem.h"

namespace qen {

namespace {

/// The path as the system takes it: UTF-8 bytes with backslashes turned into slashes.
std::string systemPath(const CString& path) {
  CByteBuffer bytes;
  path.convertToUTF8Path(bytes);
  return bytes.getCapacity() > 0 ? std::string(reinterpret_cast<const char*>(bytes.getData())) : std::string();
}

/// A system path as text for messages.
CString textOf(const std::string& path) {
  CString text;
  text.assignUTF8(reinterpret_cast<const unsigned char*>(path.c_str()));
  return text;
}

/// The folder part of path up to and including its last slash; empty for the working folder.
std::string folderOf(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

/// A hidden name of fixed, short length, so that the new file fits wherever the target's name
/// fits. Whether it is free is for the exclusive create to tell.
std::string freshTempName() {
  static const char Digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  unsigned char random[8] = {};
  if (::getrandom(random, sizeof random, GRND_NONBLOCK) != ssize_t(sizeof random)) {
    // Only before the system's entropy is ready; a name taken already is passed over anyway.
    static std::atomic<unsigned long long> counter{0};
    unsigned long long mixed = (CSystem::getClock().ticks ^ (counter.fetch_add(1) << 40)) * 0x9E3779B97F4A7C15ull;
    for (unsigned char& byte : random) {
      byte = static_cast<unsigned char>(mixed >> 56);
      mixed = mixed * 6364136223846793005ull + 1442695040888963407ull;
    }
  }
  std::string name = ".tmp-";
  for (unsigned char byte : random) name += Digits[byte % 36];
  return name;
}

/// Attempts at a free name before open gives up.
constexpr int TempNameAttempts = 100;

}  // namespace

CReplaceFileWriter::~CReplaceFileWriter() { abandon(); }

CErrorCode CReplaceFileWriter::open(const CString& target, NonRegularTarget nonRegular) {
  abandon();
  if (auto err = close()) return QEN_ERR(std::move(err), getFullName(), "");
  // Opened anew by its path, a descriptor that leads to a socket or to another user's pipe is
  // refused (ENXIO, EACCES), and a regular file would be written from its start.
  if (nonRegular == NonRegularTarget::WriteInto)
    if (const int own = ownDescriptorOf(target); own != -1) {
      if (auto err = openOwnDescriptor(target, own)) return QEN_ERR(std::move(err), getFullName(), "");
      return {};
    }
  if (nonRegular == NonRegularTarget::WriteInto && isNonRegular(target)) {
    bool opened = false;
    if (auto err = openInPlace(target, opened)) return QEN_ERR(std::move(err), getFullName(), "");
    if (opened) return {};
  }
  std::string replaced = systemPath(target);
  struct stat entry {};
  if (::lstat(replaced.c_str(), &entry) == 0 && S_ISLNK(entry.st_mode)) {
    // The file the link leads to is replaced; the link itself stays as the user made it.
    char* resolved = ::realpath(replaced.c_str(), nullptr);
    if (!resolved) {
      const int error = errno;
      char destination[4096] = {};
      const ssize_t length = ::readlink(replaced.c_str(), destination, sizeof destination - 1);
      if (length > 0) destination[length] = 0;
      return QEN_ERR({}, getFullName(),
                     "@qenstr_CReplaceFileWriter_open_BrokenLink The file '%1' is a link to '%2', which leads to no file "
                     "(error %3).",
                     target, textOf(destination), errnoText(error));
    }
    replaced = resolved;
    std::free(resolved);
  }
  replacedFile = std::move(replaced);
  targetPath = target;
  CErrorCode err = createTempFile();
  if (!err) err = takeOverMode(target);
  if (err) {
    abandon();
    targetPath.clear();
    replacedFile.clear();
    return QEN_ERR(std::move(err), getFullName(), "");
  }
  return {};
}

CErrorCode CReplaceFileWriter::write(const void* data, int count) {
  if (!inPlace) return CFileWriter::write(data, count);
  const char* at = static_cast<const char*>(data);
  for (int left = count; left > 0;) {
    const ssize_t put = retryInterrupted([&] { return ::write(descriptor, at, size_t(left)); });
    if (put <= 0) {
      const int error = put == 0 ? EIO : errno;
      return QEN_ERR({}, getFullName(), "@qenstr_CReplaceFileWriter_write_WriteError Unable to write to file '%1' (error %2).",
                     name, errnoText(error));
    }
    at += put;
    left -= int(put);
  }
  return {};
}

bool CReplaceFileWriter::isNonRegular(const CString& target) {
  const std::string path = systemPath(target);
  struct stat entry {};
  return !path.empty() && ::stat(path.c_str(), &entry) == 0 && !S_ISREG(entry.st_mode);
}

int CReplaceFileWriter::descriptorNamedBy(const CString& target) {
  const std::string path = systemPath(target);
  int number = -1;
  if (path == "/dev/stdin")
    number = 0;
  else if (path == "/dev/stdout")
    number = 1;
  else if (path == "/dev/stderr")
    number = 2;
  else
    for (const char* folder : {"/dev/fd/", "/proc/self/fd/"}) {
      const std::string prefix = folder;
      if (path.compare(0, prefix.size(), prefix) != 0) continue;
      const std::string digits = path.substr(prefix.size());
      // Up to nine digits: no descriptor number is longer, and the number cannot overflow.
      const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
      if (digits.empty() || digits.size() > 9 || !std::all_of(digits.begin(), digits.end(), isDigit)) break;
      number = 0;
      for (const char digit : digits) number = number * 10 + (digit - '0');
      break;
    }
  return number;
}

int CReplaceFileWriter::ownDescriptorOf(const CString& target) {
  const int number = descriptorNamedBy(target);
  if (number < 0) return -1;
  const int flags = ::fcntl(number, F_GETFL);
  // A closed descriptor, or one only for reading, leaves the path to be opened as any other.
  if (flags == -1 || (flags & O_ACCMODE) == O_RDONLY) return -1;
  return number;
}

bool CReplaceFileWriter::isWrittenInto(const CString& target) {
  return ownDescriptorOf(target) != -1 || isNonRegular(target);
}

CErrorCode CReplaceFileWriter::openOwnDescriptor(const CString& target, int own) {
  // A copy, so that commit and abandon close only what the writer opened.
  const int fd = ::fcntl(own, F_DUPFD_CLOEXEC, 0);
  if (fd == -1) {
    const int error = errno;
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CReplaceFileWriter_openOwnDescriptor_CopyError Unable to write into '%1' through descriptor %2 "
                   "(error %3).",
                   target, CString::itos(own, 0, 10), errnoText(error));
  }
  takeInPlace(target, fd);
  return {};
}

void CReplaceFileWriter::takeInPlace(const CString& target, int fd) {
  descriptor = fd;
  writable = true;
  locked = false;
  setNameFromPath(target);
  targetPath = target;
  inPlace = true;
}

CErrorCode CReplaceFileWriter::openInPlace(const CString& target, bool& opened) {
  opened = false;
  const std::string path = systemPath(target);
  const int fd = retryInterrupted([&] { return ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC); });
  if (fd == -1) {
    const int error = errno;
    // Gone since it was looked at: made anew like any missing target.
    if (error == ENOENT) return {};
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CReplaceFileWriter_openInPlace_OpenError Unable to open '%1' to write into it (error %2).",
                   target, errnoText(error));
  }
  struct stat entry {};
  if (::fstat(fd, &entry) == 0 && S_ISREG(entry.st_mode)) {
    // A regular file since it was looked at: replaced like any, untouched until then.
    ::close(fd);
    return {};
  }
  takeInPlace(target, fd);
  opened = true;
  return {};
}

CErrorCode CReplaceFileWriter::createTempFile() {
  const std::string folder = folderOf(replacedFile);
  int error = EEXIST;
  for (int attempt = 0; attempt < TempNameAttempts && error == EEXIST; ++attempt) {
    const std::string temp = folder + freshTempName();
    const int fd =
        retryInterrupted([&] { return ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644); });
    if (fd != -1) {
      descriptor = fd;
      writable = true;
      locked = false;
      setNameFromPath(textOf(temp));
      tempFile = temp;
      return {};
    }
    error = errno;
  }
  return QEN_ERR({}, getFullName(),
                 "@qenstr_CReplaceFileWriter_createTempFile_CreateError Unable to create a new file in the folder '%1' "
                 "(error %2).",
                 textOf(folder), errnoText(error));
}

CErrorCode CReplaceFileWriter::takeOverMode(const CString& replaced) {
  struct stat old {};
  // A new target, or one that is no file (the rename refuses it later), keeps the default mode.
  if (::stat(replacedFile.c_str(), &old) != 0 || !S_ISREG(old.st_mode)) return {};
  if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
    // Only a privileged process may hand a file to another owner; any other may still give it
    // a group it belongs to. Where neither is allowed the file stays the writer's own.
    const bool given = ::fchown(descriptor, old.st_uid, old.st_gid) == 0 || ::fchown(descriptor, uid_t(-1), old.st_gid) == 0;
    (void)given;
  }
  // After the owner: a change of owner clears the set-id bits.
  if (::fchmod(descriptor, old.st_mode & 07777) != 0) {
    const int error = errno;
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CReplaceFileWriter_takeOverMode_ModeError Unable to give the new file the permissions of '%1' "
                   "(error %2).",
                   replaced, errnoText(error));
  }
  return {};
}

CErrorCode CReplaceFileWriter::commit() {
  if (!isPending())
    return QEN_ERR({}, getFullName(), "@qenstr_CReplaceFileWriter_commit_NotOpen No file is being written.");
  if (inPlace) return commitInPlace();
  // The content must be on disk before the target's name points at it.
  CErrorCode err = flush();
  CErrorCode closed = close();
  if (!err) err = std::move(closed);
  if (!err && ::rename(tempFile.c_str(), replacedFile.c_str()) != 0) {
    const int error = errno;
    err = QEN_ERR({}, getFullName(), "@qenstr_CReplaceFileWriter_commit_Replace Unable to replace the file '%1' (error %2).",
                  targetPath, errnoText(error));
  }
  if (err) {
    abandon();
    return QEN_ERR(std::move(err), getFullName(), "");
  }
  err = syncFolder();
  targetPath.clear();
  replacedFile.clear();
  tempFile.clear();
  if (err) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CReplaceFileWriter::commitInPlace() {
  int error = 0;
  // A pipe, a terminal or a device without a disk cannot be synced (EINVAL) and needs not be.
  if (retryInterrupted([this] { return ::fsync(descriptor); }) == -1 && errno != EINVAL && errno != EROFS) error = errno;
  CErrorCode closed = close();
  const CString target = targetPath;
  inPlace = false;
  targetPath.clear();
  if (error)
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CReplaceFileWriter_commitInPlace_SyncError Unable to put what was written into '%1' on disk "
                   "(error %2).",
                   target, errnoText(error));
  if (closed) return QEN_ERR(std::move(closed), getFullName(), "");
  return {};
}

CErrorCode CReplaceFileWriter::syncFolder() const {
  std::string folder = folderOf(replacedFile);
  if (folder.empty()) folder = ".";
  const int fd = retryInterrupted([&] { return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  int error = 0;
  if (fd == -1)
    error = errno;
  else if (retryInterrupted([fd] { return ::fsync(fd); }) == -1)
    error = errno;
  if (fd != -1) ::close(fd);
  if (error == 0) return {};
  return QEN_ERR({}, getFullName(),
                 "@qenstr_CReplaceFileWriter_syncFolder_SyncError The file '%1' was replaced, but its folder '%2' could not "
                 "be put on disk (error %3).",
                 targetPath, textOf(folder), errnoText(error));
}

CErrorCode CReplaceFileWriter::writeFile(const CString& target, const void* data, int size,
                                         NonRegularTarget nonRegular) {
  CReplaceFileWriter writer;
  if (auto err = writer.open(target, nonRegular)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = writer.write(data, size)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = writer.commit()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CReplaceFileWriter::writeCompressedFile(const CString& target, const CByteBuffer& payload, int tag) {
  CReplaceFileWriter writer;
  if (auto err = writer.open(target)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = writer.writeCompressedData(payload, tag)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = writer.commit()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

void CReplaceFileWriter::abandon() noexcept {
  if (!isPending()) return;
  if (auto err = close()) err->echoLines();
  if (!inPlace) (void)::unlink(tempFile.c_str());
  inPlace = false;
  targetPath.clear();
  replacedFile.clear();
  tempFile.clear();
}

}  // namespace qen
