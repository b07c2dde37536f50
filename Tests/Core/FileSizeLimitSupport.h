#pragma once
// A test guard that makes file writes fail as on a full disk.
#include <signal.h>
#include <sys/resource.h>

namespace qen::test {

/// Files larger than a few bytes cannot be written while it lives (the write fails as on a
/// full disk).
class CFileSizeLimit {
 public:
  explicit CFileSizeLimit(rlim_t bytes) {
    previousHandler = signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &previous);
    rlimit limit = previous;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~CFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &previous);
    signal(SIGXFSZ, previousHandler);
  }
  CFileSizeLimit(const CFileSizeLimit&) = delete;
  CFileSizeLimit& operator=(const CFileSizeLimit&) = delete;

 private:
  rlimit previous{};
  sighandler_t previousHandler;
};

}  // namespace qen::test
