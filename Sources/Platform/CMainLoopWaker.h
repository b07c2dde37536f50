#pragma once
// Wakes the main loop's thread from a thread that must never wait for it (the audio thread).
#include <atomic>
#include <functional>

namespace qen {

class CMainLoop;

/// A descriptor watched on the main loop. wake() may be called on any thread, also where no
/// lock may be taken and no heap call made: it writes the descriptor only for the first wake
/// since the handler last started, so a burst of wakes costs one write. The handler runs on the
/// main thread in a pump after the wake; wakes made while it runs make it run again.
class CMainLoopWaker {
 public:
  CMainLoopWaker() = default;
  /// Stops (main thread).
  ~CMainLoopWaker();
  CMainLoopWaker(const CMainLoopWaker&) = delete;
  CMainLoopWaker& operator=(const CMainLoopWaker&) = delete;

  /// Makes the descriptor and watches it on the process's main loop, with onWake as handler.
  /// Main thread. False when no descriptor could be made (wake then does nothing).
  bool start(std::function<void()> onWake);
  /// Ends the watch and closes the descriptor; the handler is not called any more. Main thread.
  void stop();
  /// True between a successful start and stop.
  bool isStarted() const noexcept { return fd.load(std::memory_order_acquire) >= 0; }
  /// Asks for one run of the handler. Any thread; no lock, no heap call.
  void wake() noexcept;

 private:
  void onReadable();

  std::atomic<int> fd{-1};
  std::atomic<bool> woken{false};
  CMainLoop* loop = nullptr;
  std::function<void()> handler;
};

}  // namespace qen
