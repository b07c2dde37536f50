#include "Formats/VST3/CComponentHandlerCalls.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "Core/CFPUState.h"
#include "Core/CHostCallDeferral.h"
#include "Platform/CHostTellerThread.h"
#include "Platform/CMainLoop.h"
#include "Platform/CMainLoopLease.h"
#include "base/source/fobject.h"
#include "pluginterfaces/vst/ivstunits.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace qen {

class CComponentHandlerCalls::CQueue final : public CHostTelling {
 public:
  struct CCall {
    IPtr<IComponentHandler> handler;
    Kind kind;
    int32 id;
    double value;
  };

  void push(IComponentHandler* handler, Kind kind, int32 id, double value) {
    std::lock_guard<std::mutex> lock(mutex);
    if (isClosed) return;
    // A restart not made yet has the host read what is there when it is made: it serves this one.
    if (kind == Kind::Restart)
      for (const CCall& waiting : calls)
        if (waiting.kind == Kind::Restart && waiting.value == value && waiting.handler == handler) return;
    calls.push_back(CCall{handler, kind, id, value});
  }

  // Drops the calls for handler (null: all) and waits for the one running on another thread;
  // false when that one still runs.
  bool takeBack(IComponentHandler* handler) {
    std::vector<CCall> dropped;
    std::unique_lock<std::mutex> lock(mutex);
    dropCalls(handler, dropped);
    // The handlers are let go outside the lock: a host may do anything in its release.
    return waitForCallInFlight(lock) || caller == std::this_thread::get_id();
  }

  bool isCallRunning() const {
    std::lock_guard<std::mutex> lock(mutex);
    return isCallInFlight && caller != std::this_thread::get_id();
  }

  bool deleteAfterCalls(std::function<void()> destroy) {
    std::vector<CCall> dropped;
    std::unique_lock<std::mutex> lock(mutex);
    isClosed = true;
    dropCalls(nullptr, dropped);
    if (waitForCallInFlight(lock)) return false;
    afterCall = std::move(destroy);
    return true;
  }

  // Makes the queued calls in order, one thread at a time: a thread that finds another making
  // them leaves its own to that one.
  void tell() override {
    for (;;) {
      if (telling.exchange(true, std::memory_order_acq_rel)) return;
      CCall call;
      while (begin(call)) {
        make(call);
        end();
      }
      telling.store(false, std::memory_order_release);
      if (isEmpty()) return;
    }
  }

 private:
  bool isEmpty() const {
    std::lock_guard<std::mutex> lock(mutex);
    return calls.empty();
  }

  void dropCalls(IComponentHandler* handler, std::vector<CCall>& dropped) {
    auto kept = calls.begin();
    for (CCall& call : calls)
      if (handler && call.handler != handler)
        *kept++ = std::move(call);
      else
        dropped.push_back(std::move(call));
    calls.erase(kept, calls.end());
  }

  // True when no call runs on another thread (any more); a call waited for once in vain is not
  // waited for again.
  bool waitForCallInFlight(std::unique_lock<std::mutex>& lock) {
    if (!isCallInFlight || caller == std::this_thread::get_id()) return !isCallInFlight;
    if (waitedInVain == callNumber) return false;
    const auto bound = std::chrono::duration<double>(TakeBackWaitSeconds);
    if (callEnded.wait_for(lock, bound, [this] { return !isCallInFlight; })) return true;
    waitedInVain = callNumber;
    return false;
  }

  // Takes the next call under the lock that a teardown takes: none begins after it.
  bool begin(CCall& call) {
    std::lock_guard<std::mutex> lock(mutex);
    if (calls.empty()) return false;
    call = std::move(calls.front());
    calls.erase(calls.begin());
    isCallInFlight = true;
    caller = std::this_thread::get_id();
    ++callNumber;
    return true;
  }

  void end() {
    std::function<void()> destroy;
    {
      std::lock_guard<std::mutex> lock(mutex);
      isCallInFlight = false;
      caller = std::thread::id{};
      destroy.swap(afterCall);
      callEnded.notify_all();
    }
    if (destroy) destroy();
  }

  static void make(CCall& call) {
    CFPUState guard;
    IComponentHandler* handler = call.handler;
    switch (call.kind) {
      case Kind::BeginEdit:
        handler->beginEdit(ParamID(call.id));
        break;
      case Kind::PerformEdit:
        handler->performEdit(ParamID(call.id), call.value);
        break;
      case Kind::EndEdit:
        handler->endEdit(ParamID(call.id));
        break;
      case Kind::Restart:
        handler->restartComponent(int32(call.value));
        break;
      case Kind::ProgramListChange: {
        IUnitHandler* unitHandler = nullptr;
        if (handler->queryInterface(IUnitHandler::iid, reinterpret_cast<void**>(&unitHandler)) == kResultOk &&
            unitHandler) {
          unitHandler->notifyProgramListChange(ProgramListID(call.id), -1);
          unitHandler->release();
        }
        break;
      }
    }
    call.handler = nullptr;
  }

  mutable std::mutex mutex;  // guards what follows; never held while the host is called
  std::condition_variable callEnded;
  // Few at a time, and none until the first call: an instance that tells nothing keeps no memory.
  std::vector<CCall> calls;
  bool isClosed = false;  // the instance was released: nothing more is told
  bool isCallInFlight = false;
  std::atomic<bool> telling{false};  // not under the mutex: set by the thread making the calls
  std::thread::id caller;
  unsigned long long callNumber = 0;
  unsigned long long waitedInVain = 0;
  // The instance's deletion, kept for the end of the call in flight at its last release.
  std::function<void()> afterCall;
};

CComponentHandlerCalls::CComponentHandlerCalls() : queue(std::make_shared<CQueue>()) {}

CComponentHandlerCalls::~CComponentHandlerCalls() { (void)queue->takeBack(nullptr); }

bool CComponentHandlerCalls::takeBack(IComponentHandler* handler) { return queue->takeBack(handler); }

bool CComponentHandlerCalls::isCallRunning() const { return queue->isCallRunning(); }

bool CComponentHandlerCalls::deleteAfterCalls(std::function<void()> destroy) {
  return queue->deleteAfterCalls(std::move(destroy));
}

void CComponentHandlerCalls::tell(IComponentHandler* handler, Kind kind, int32 id, double value) {
  if (!handler) return;
  queue->push(handler, kind, id, value);
  std::weak_ptr<CQueue> kept = queue;
  CMainLoop& loop = CMainLoop::getMain();
  if (loop.isMainThread() && !loop.isInsideHostCall() && !CHostTellerThread::isTellerThread()) {
    // Now, or at the end of a change that holds locks of ours.
    CHostCallDeferral::callOrDefer([kept] {
      if (const std::shared_ptr<CQueue> calls = kept.lock()) calls->tell();
    });
    return;
  }
  if (CMainLoopLease::getCount() == 0) {
    CHostTellerThread::request(queue);
    return;
  }
  // At the run loop's next turn; where the loop's work comes to run inside a host's call instead
  // (the editor closed meanwhile, and the host's next call catches up), the teller makes them.
  loop.post([kept] {
    const std::shared_ptr<CQueue> calls = kept.lock();
    if (!calls) return;
    const CMainLoop& main = CMainLoop::getMain();
    if (main.isMainThread() && !main.isInsideHostCall())
      calls->tell();
    else
      CHostTellerThread::request(calls);
  });
}

}  // namespace qen
