// The main loop's wake-up descriptor: an eventfd, watched on the loop it was started on.
#include "Platform/CMainLoopWaker.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <utility>

#include "Platform/CMainLoop.h"

namespace qen {

CMainLoopWaker::~CMainLoopWaker() { stop(); }

bool CMainLoopWaker::start(std::function<void()> onWake) {
  stop();
  const int made = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (made < 0) return false;
  handler = std::move(onWake);
  loop = &CMainLoop::getMain();
  woken.store(false, std::memory_order_relaxed);
  fd.store(made, std::memory_order_release);
  loop->watchDescriptor(made, [this] { onReadable(); });
  return true;
}

void CMainLoopWaker::stop() {
  const int open = fd.exchange(-1, std::memory_order_acq_rel);
  if (open < 0) return;
  loop->unwatchDescriptor(open);
  close(open);
  loop = nullptr;
  handler = nullptr;
}

void CMainLoopWaker::wake() noexcept {
  if (woken.exchange(true, std::memory_order_acq_rel)) return;
  const int open = fd.load(std::memory_order_acquire);
  if (open < 0) return;
  const std::uint64_t one = 1;
  // Only a counter at its limit refuses the write, and it is then readable anyway.
  (void)!write(open, &one, sizeof one);
}

void CMainLoopWaker::onReadable() {
  std::uint64_t count = 0;
  (void)!read(fd.load(std::memory_order_relaxed), &count, sizeof count);
  // Cleared before the handler looks: a wake made from now on is seen or wakes again.
  woken.store(false, std::memory_order_seq_cst);
  if (handler) handler();
}

}  // namespace qen
