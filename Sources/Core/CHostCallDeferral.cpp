#include "Core/CHostCallDeferral.h"

#include <pthread.h>

#include <atomic>
#include <utility>
#include <vector>

namespace qen {

namespace {

// The thread whose scopes are open (0: none), how deep, and what it kept. Only the owner touches
// the depth and the list; no thread-local storage, so no thread of a host pays for it.
std::atomic<pthread_t> Owner{0};
int Depth = 0;
std::vector<std::function<void()>>* Kept = nullptr;

bool isOwner() noexcept {
  const pthread_t owner = Owner.load(std::memory_order_acquire);
  return owner != 0 && pthread_equal(owner, pthread_self());
}

}  // namespace

CHostCallDeferral::CHostCallDeferral() noexcept : owns(false) {
  if (isOwner()) {
    ++Depth;
    owns = true;
    return;
  }
  pthread_t none = 0;
  if (Owner.compare_exchange_strong(none, pthread_self(), std::memory_order_acq_rel)) {
    Depth = 1;
    owns = true;
  }
}

CHostCallDeferral::~CHostCallDeferral() {
  if (!owns || --Depth > 0) return;
  // Taken before the scope is let go: a kept call that changes something again defers nothing
  // and runs at once, after the calls kept before it.
  std::vector<std::function<void()>>* calls = Kept;
  Kept = nullptr;
  Owner.store(0, std::memory_order_release);
  if (!calls) return;
  for (std::function<void()>& call : *calls) call();
  delete calls;
}

void CHostCallDeferral::callOrDefer(std::function<void()> call) {
  if (!isOwner()) {
    call();
    return;
  }
  if (!Kept) Kept = new std::vector<std::function<void()>>;
  Kept->push_back(std::move(call));
}

}  // namespace qen
