/*
 * Lists a directory through raw getdents64 reads into a stack buffer, skipping names that start
 * with a dot. It sorts the names so hasFolderName can binary-search them. Any read error discards
 * the partial list.
 */
#include "Platform/FolderNames.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

namespace qen {

namespace {

int openFolder(const char* path) {
  int fd;
  do {
    fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd == -1 && errno == EINTR);
  return fd;
}

}  // namespace

FolderNamesResult readFolderNames(const char* path, std::vector<std::string>& names) {
  names.clear();
  const int fd = openFolder(path);
  // A missing path or a non-directory reports Missing; every other open error reports Unreadable.
  if (fd == -1) return errno == ENOENT || errno == ENOTDIR ? FolderNamesResult::Missing : FolderNamesResult::Unreadable;
  // Entries straight from the kernel: the directory stream would add a status call per open.
  alignas(dirent64) char buffer[16384];
  bool complete = false;
  for (;;) {
    const ssize_t got = ::getdents64(fd, buffer, sizeof buffer);
    if (got == -1 && errno == EINTR) continue;
    if (got <= 0) {
      // 0 marks the end of the directory; -1 with any error other than EINTR leaves the list
      // incomplete.
      complete = got == 0;
      break;
    }
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
      // Records vary in length, and d_reclen is the offset to the next record within this buffer.
      at += entry->d_reclen;
    }
  }
  ::close(fd);
  if (!complete) {
    names.clear();
    return FolderNamesResult::Unreadable;
  }
  // std::string compares bytes as unsigned char, giving the bytewise order that hasFolderName's
  // binary_search relies on.
  std::sort(names.begin(), names.end());
  return FolderNamesResult::Listed;
}

bool hasFolderName(const std::vector<std::string>& names, const std::string& name) {
  // The names must be in the order readFolderNames leaves them; otherwise the result is
  // unreliable.
  return std::binary_search(names.begin(), names.end(), name);
}

}  // namespace qen
