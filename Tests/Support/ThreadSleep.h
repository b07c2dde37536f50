#pragma once
// Whether a thread of this process sleeps in the kernel (on a lock, a condition or a timer): lets
// a test wait until another thread waits before it lets go of what that thread waits for. Read
// from /proc with plain system calls, so that a thread asking takes no lock and no heap.
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace qen::test {

/// The kernel's id of the calling thread, for isThreadAsleep.
inline pid_t currentThreadId() { return pid_t(syscall(SYS_gettid)); }

/// True when the thread tid of this process sleeps now: its state in /proc is 'S'.
inline bool isThreadAsleep(pid_t tid) {
  char path[64], text[512];
  std::snprintf(path, sizeof path, "/proc/self/task/%d/stat", int(tid));
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0) return false;
  text[n] = 0;
  // The state follows the command name, which is in parentheses and may hold any character.
  const char* end = std::strrchr(text, ')');
  return end && end[1] == ' ' && end[2] == 'S';
}

}  // namespace qen::test
