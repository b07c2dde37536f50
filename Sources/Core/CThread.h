#pragma once
// The framework's thread: a joinable POSIX thread that runs one virtual operation, execute(),
// and sleeps on its own wake-up event between pieces of work.
#include <pthread.h>

#include <atomic>

#include "Core/CErrorCode.h"
#include "Core/CMemoryBlockPoolAllocator.h"
#include "Core/CString.h"
#include "Platform/AutoResetEvent.h"

namespace qen {

/// A thread object runs once in its life: from runThread to finishThread (or its destructor).
/// runThread and finishThread belong to the owning thread; execute runs on the new thread
/// inside a floating-point guard. A subclass that overrides execute must call finishThread in
/// its own destructor: once its part is destroyed, a thread that has not yet entered execute
/// would call the abstract one, and an execute under way would use members that are gone.
class CThread : public CCheckedObject {
 public:
  /// A stopped thread without a name.
  CThread();
  /// A stopped thread with a name, entered in CThreadList while the thread runs (when not empty).
  explicit CThread(const CString& name);
  /// Finishes (stops and joins) the thread when it runs.
  virtual ~CThread();
  CThread(const CThread&) = delete;
  CThread& operator=(const CThread&) = delete;

  /// The thread's work, on the new thread. An error is written to the log; nobody else sees it.
  virtual CErrorCode execute() = 0;

  /// Starts the thread, joinable. With highPriority it asks for the round-robin real-time
  /// policy at its highest priority and falls back to normal priority when the system refuses.
  /// Fails when the thread runs already or cannot be created; a failed start changes nothing.
  CErrorCode runThread(bool highPriority);
  /// Asks the thread to stop, wakes it and waits until execute has returned; nothing when it
  /// does not run. An execute that does not return when waitForUpdate gives false must end by itself.
  void finishThread();
  /// For execute: sleeps until the wake-up event is raised; true to go on, false when
  /// finishThread asked the thread to stop.
  bool waitForUpdate();

  /// True from a successful runThread until finishThread. Owning thread only.
  bool isRunning() const noexcept { return running; }
  /// The thread's name (may be empty).
  const CString& getName() const noexcept { return name; }

  /// Entry function handed to pthread_create with the CThread as its argument; returns null.
  static void* ThreadFuncStub(void* thread);

 protected:
  /// True once finishThread asked the thread to stop; never cleared.
  bool isStopRequested() const noexcept { return stopRequested.load(std::memory_order_acquire); }
  /// Raised by finishThread (and by CWorkerThread::start); execute sleeps on it.
  CAutoResetEvent wakeUpEvent;

 private:
  CErrorCode createThread(bool highPriority);

  pthread_t handle{};
  bool running = false;
  std::atomic<bool> stopRequested{false};
  CString name;
};

}  // namespace qen
