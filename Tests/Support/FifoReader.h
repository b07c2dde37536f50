#pragma once
// Targets that are no regular file, for the tests of writers: a named pipe with a reader of its
// own, and private device nodes that stand in for /dev/null and /dev/full.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace qen::test {

/// Makes a named pipe at path and reads it on a thread of its own until finish. A write end of
/// its own holds the pipe open meanwhile, so that the reader meets the end only after finish,
/// however late the writers under test come (or if they never do). With stopAfter at 0 or more
/// the reader closes its end after that many bytes, and writers meet a broken pipe.
class CFifoReader {
 public:
  explicit CFifoReader(const std::string& path, long long stopAfter = -1) : stopAfter(stopAfter) {
    if (::mkfifo(path.c_str(), 0600) != 0) return;
    readEnd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (readEnd == -1) return;
    holder = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ::fcntl(readEnd, F_SETFL, 0);
    thread = std::thread([this] { gather(); });
  }
  ~CFifoReader() { finish(); }
  CFifoReader(const CFifoReader&) = delete;
  CFifoReader& operator=(const CFifoReader&) = delete;

  /// Whether the pipe was made and is being read.
  bool isReady() const noexcept { return thread.joinable() && holder != -1; }
  /// Lets the reader meet the end once every writer under test has closed, waits for it and
  /// gives what it read.
  const std::string& finish() {
    if (holder != -1) ::close(holder);
    holder = -1;
    if (thread.joinable()) thread.join();
    if (readEnd != -1) ::close(readEnd);
    readEnd = -1;
    return bytes;
  }

 private:
  void gather() {
    char chunk[65536];
    for (;;) {
      long long room = sizeof chunk;
      if (stopAfter >= 0 && stopAfter - (long long)bytes.size() < room) room = stopAfter - (long long)bytes.size();
      if (room <= 0) break;
      const ssize_t n = ::read(readEnd, chunk, std::size_t(room));
      if (n <= 0) break;
      bytes.append(chunk, std::size_t(n));
    }
    if (stopAfter >= 0) {
      ::close(readEnd);
      readEnd = -1;
    }
  }

  long long stopAfter;
  int readEnd = -1;
  int holder = -1;
  std::string bytes;
  std::thread thread;
};

/// Makes a character device node at path with the numbers of a system device (1, 3: what
/// /dev/null is; 1, 7: /dev/full). Only a privileged process may; false otherwise.
inline bool makeDeviceNode(const std::string& path, unsigned major, unsigned minor) {
  return ::mknod(path.c_str(), S_IFCHR | 0600, ::makedev(major, minor)) == 0;
}

/// The kind and device numbers of what path names (a link followed), to tell whether a node
/// stayed what it was; 0 when nothing is there.
inline unsigned long long nodeOf(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return 0;
  return (unsigned long long)(status.st_mode & S_IFMT) << 48 | (unsigned long long)status.st_rdev;
}

/// Ignores SIGPIPE while it lives, so that a write into a pipe without a reader fails with
/// EPIPE instead of ending the test process.
class CIgnoredBrokenPipe {
 public:
  CIgnoredBrokenPipe() : previous(::signal(SIGPIPE, SIG_IGN)) {}
  ~CIgnoredBrokenPipe() { ::signal(SIGPIPE, previous); }
  CIgnoredBrokenPipe(const CIgnoredBrokenPipe&) = delete;
  CIgnoredBrokenPipe& operator=(const CIgnoredBrokenPipe&) = delete;

 private:
  sighandler_t previous;
};

}  // namespace qen::test
