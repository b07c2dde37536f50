#pragma once
// Lowers the process's address-space limit while it lives, so that a request far beyond what
// a test should need fails at once instead of being granted lazily by the kernel. Meaningless
// under sanitizers, which reserve huge shadow regions and take every request themselves:
// tests check supported() and skip.
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>

namespace qen::test {

/// While it lives, the process may map only what it maps now plus the given headroom.
/// Keep its scope tight: the test framework itself needs memory to report a failure.
class CAddressSpaceLimit {
 public:
  explicit CAddressSpaceLimit(long long headroomBytes) {
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    active_ = getrlimit(RLIMIT_AS, &saved_) == 0;
    if (!active_) return;
    rlimit small = saved_;
    small.rlim_cur = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + rlim_t(headroomBytes);
    if (saved_.rlim_cur != RLIM_INFINITY && saved_.rlim_cur < small.rlim_cur) small.rlim_cur = saved_.rlim_cur;
    active_ = setrlimit(RLIMIT_AS, &small) == 0;
  }
  ~CAddressSpaceLimit() {
    if (active_) setrlimit(RLIMIT_AS, &saved_);
  }
  CAddressSpaceLimit(const CAddressSpaceLimit&) = delete;
  CAddressSpaceLimit& operator=(const CAddressSpaceLimit&) = delete;

  /// True when the limit is in force.
  bool active() const { return active_; }

  /// False under the sanitizers, where the limit would break the sanitizer, not the test.
  static bool supported() {
#if defined(KADRIN_ALLOCATOR_PASSTHROUGH) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return false;
#else
    return true;
#endif
  }

 private:
  rlimit saved_{};
  bool active_ = false;
};

}  // namespace qen::test
