#include "Platform/WebPage.h"

#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Platform/ProgramPath.h"

extern char** environ;

namespace qen {

namespace {

bool isWebAddress(const char* url) {
  if (strncasecmp(url, "http:", 5) != 0 && strncasecmp(url, "https:", 6) != 0) return false;
  for (const char* c = url; *c; ++c)
    if (static_cast<unsigned char>(*c) < 32 || *c == 127) return false;
  return true;
}

// fork without the process's fork handlers, where the C library has it: the children below
// only make async-signal-safe calls, and the host's handlers are none of their business.
pid_t forkBare() {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  return _Fork();
#else
  return fork();
#endif
}

// Tells the waiting caller why the opener could not be started, then ends the process.
[[noreturn]] void failStart(int statusPipe) {
  const int error = errno;
  (void)!write(statusPipe, &error, sizeof error);
  _exit(127);
}

// Runs in the grandchild: a process of its own that the host's signal mask, ignored signals
// and descriptors do not follow.
[[noreturn]] void startOpener(const char* file, char* const argv[], int statusPipe) {
  setsid();
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  signal(SIGPIPE, SIG_DFL);
  signal(SIGCHLD, SIG_DFL);
#ifdef CLOSE_RANGE_CLOEXEC
  close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);  // the status pipe is closed by the exec as well
#endif
  execve(file, argv, environ);
  failStart(statusPipe);
}

}  // namespace

bool openWebPage(const char* url, const char* program) {
  if (!url || !program || !isWebAddress(url)) return false;
  // Found before forking: the forked processes may only make async-signal-safe calls.
  const std::string file = findProgramOnPath(program);
  if (file.empty()) return false;
  char* const argv[] = {const_cast<char*>(program), const_cast<char*>(url), nullptr};

  // A double fork: the intermediate child ends at once and is reaped here; the opener is its
  // child, which init (or the session's subreaper) reaps. So nothing of ours waits for the
  // browser, and nothing of ours outlives the module.
  int status[2];
  if (pipe2(status, O_CLOEXEC) != 0) return false;
  const pid_t child = forkBare();
  if (child == 0) {
    close(status[0]);
    const pid_t opener = forkBare();
    if (opener == 0) startOpener(file.c_str(), argv, status[1]);
    if (opener < 0) failStart(status[1]);
    _exit(0);
  }
  close(status[1]);
  if (child < 0) {
    close(status[0]);
    return false;
  }
  // A host that ignores SIGCHLD or reaps every child itself leaves nothing to wait for.
  while (waitpid(child, nullptr, 0) == -1 && errno == EINTR) {
  }
  // The pipe reaches its end when the exec closed it; an error number means the start failed.
  int error = 0;
  ssize_t got;
  while ((got = read(status[0], &error, sizeof error)) == -1 && errno == EINTR) {
  }
  close(status[0]);
  return got == 0;
}

}  // namespace qen
