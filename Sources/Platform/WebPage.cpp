#include "Platform/WebPage.h"

#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>

#include <cerrno>

#include <thread>

extern char** environ;

namespace qen {

namespace {

bool isWebAddress(const char* url) {
  if (strncasecmp(url, "http:", 5) != 0 && strncasecmp(url, "https:", 6) != 0) return false;
  for (const char* c = url; *c; ++c)
    if (static_cast<unsigned char>(*c) < 32 || *c == 127) return false;
  return true;
}

}  // namespace

bool openWebPage(const char* url, const char* program) {
  if (!url || !isWebAddress(url)) return false;
  char* const argv[] = {const_cast<char*>(program), const_cast<char*>(url), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0) return false;
  // Reaped on the side so the caller never waits for the browser and no zombie is left.
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) == -1 && errno == EINTR) {
    }
  }).detach();
  return true;
}

}  // namespace qen
