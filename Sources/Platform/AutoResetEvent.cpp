#include "Platform/AutoResetEvent.h"

#include <chrono>

namespace qen {

void CAutoResetEvent::raise() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    raised = true;
  }
  condition.notify_one();
}

void CAutoResetEvent::wait() {
  std::unique_lock<std::mutex> lock(mutex);
  condition.wait(lock, [this] { return raised; });
  raised = false;
}

bool CAutoResetEvent::waitFor(double seconds) {
  std::unique_lock<std::mutex> lock(mutex);
  if (!condition.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return raised; }))
    return false;
  raised = false;
  return true;
}

}  // namespace qen
