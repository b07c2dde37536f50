// A gate a test's component handler waits at inside one of its calls until the test opens it:
// the plug-in's thread is then held inside the host's call for as long as the test needs.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace qen::test {

class CHandlerGate {
 public:
  /// Notes that a call came, then waits until the gate is open. On the handler's thread.
  void enterAndWait() {
    std::unique_lock<std::mutex> lock(mutex);
    isEntered = true;
    changed.notify_all();
    changed.wait(lock, [this] { return isOpen; });
  }
  /// Waits until a call has come to the gate; false after 20 s (a hang).
  bool waitUntilEntered() {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(20), [this] { return isEntered; });
  }
  /// Lets the call waiting at the gate, and every later one, through.
  void open() {
    std::lock_guard<std::mutex> lock(mutex);
    isOpen = true;
    changed.notify_all();
  }

 private:
  std::mutex mutex;
  std::condition_variable changed;
  bool isEntered = false;
  bool isOpen = false;
};

}  // namespace qen::test
