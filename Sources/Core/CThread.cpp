#include "Core/CThread.h"

#include <sched.h>

#include "Core/CFPUState.h"
#include "Core/CSystem.h"
#include "Core/CThreadList.h"

namespace qen {

CThread::CThread() = default;

CThread::CThread(const CString& threadName) : name(threadName) {}

CThread::~CThread() { finishThread(); }

CErrorCode CThread::createThread(bool highPriority) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0)
    return QEN_ERR({}, getFullName(), "@qenstr_CThread_runThread_createThreadAttrsError Error creating thread attributes.");
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_JOINABLE);
  if (highPriority) {
    // Each setting may be refused; the thread then keeps the default for it.
    pthread_attr_setinheritsched(&attributes, PTHREAD_EXPLICIT_SCHED);
    pthread_attr_setschedpolicy(&attributes, SCHED_RR);
    sched_param parameter{};
    parameter.sched_priority = sched_get_priority_max(SCHED_RR);
    pthread_attr_setschedparam(&attributes, &parameter);
    pthread_attr_setscope(&attributes, PTHREAD_SCOPE_SYSTEM);
  }
  const int result = pthread_create(&handle, &attributes, &ThreadFuncStub, this);
  pthread_attr_destroy(&attributes);
  if (result != 0)
    return QEN_ERR({}, getFullName(), "@qenstr_CThread_runThread_createThreadError Error creating thread.");
  return {};
}

CErrorCode CThread::runThread(bool highPriority) {
  if (running) return QEN_ERR({}, getFullName(), "@qenstr_CThread_runThread_AlreadyRunning Thread is already running.");
  CErrorCode err = createThread(highPriority);
  // Without the right to real-time scheduling (the usual case for a plug-in) creation is
  // refused; the thread then runs at normal priority.
  if (err && highPriority) {
    err.reset();
    err = createThread(false);
  }
  if (err) return err;
  if (!name.isEmpty()) CThreadList::registerThreadName(handle, name);
  running = true;
  return {};
}

void CThread::finishThread() {
  if (!running) return;
  running = false;
  stopRequested.store(true, std::memory_order_release);
  wakeUpEvent.raise();
  pthread_join(handle, nullptr);
  if (!name.isEmpty()) CThreadList::unregisterThreadName(handle);
}

bool CThread::waitForUpdate() {
  wakeUpEvent.wait();
  return !isStopRequested();
}

void* CThread::ThreadFuncStub(void* thread) {
  CFPUState guard;
  CErrorCode err = static_cast<CThread*>(thread)->execute();
  // Nobody waits for the result of a thread: the error goes to the log.
  if (err) CSystem::echoErrorCodeInfo(std::move(err));
  return nullptr;
}

}  // namespace qen
