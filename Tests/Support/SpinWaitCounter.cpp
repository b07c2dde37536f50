#include "SpinWaitCounter.h"

#include "Platform/SpinLock.h"

namespace qen::test {

namespace {
// Plain thread-local storage of the executable: counting takes no heap call and no thread key.
__attribute__((tls_model("initial-exec"))) thread_local std::int64_t SpinWaits = 0;
__attribute__((tls_model("initial-exec"))) thread_local const void* LastSpinLock = nullptr;
}  // namespace

CSpinWaitCounter::CSpinWaitCounter() { reset(); }
std::int64_t CSpinWaitCounter::waits() const { return SpinWaits - start_; }
const void* CSpinWaitCounter::lastLock() { return LastSpinLock; }
void CSpinWaitCounter::reset() { start_ = SpinWaits; }

}  // namespace qen::test

// Exported from the test binary (see kadrin_add_test), so that a module loaded later binds to it.
extern "C" __attribute__((visibility("default"))) void qenSpinLockContended(const void* lock) noexcept {
  ++qen::test::SpinWaits;
  qen::test::LastSpinLock = lock;
}
