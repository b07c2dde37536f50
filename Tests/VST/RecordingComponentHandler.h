// A host's component handler that records every call a controller makes into it, with the
// thread it came on, and checks the calls against the rules of edit gestures. A test that drives
// processing notes its process calls in the same record.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TestComponentHandler.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

namespace qen::test {

class CRecordingComponentHandler final : public CTestComponentHandler {
 public:
  enum Kind { Begin, Perform, End, Restart, Process };
  struct CCall {
    Kind kind;
    Steinberg::Vst::ParamID id;
    Steinberg::Vst::ParamValue value;
    std::thread::id thread;
    double time;  // on the clock the test set; 0 without one
  };

  Steinberg::tresult PLUGIN_API beginEdit(Steinberg::Vst::ParamID id) override { return record(Begin, id, 0.0); }
  Steinberg::tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) override {
    return record(Perform, id, value);
  }
  Steinberg::tresult PLUGIN_API endEdit(Steinberg::Vst::ParamID id) override { return record(End, id, 0.0); }
  Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32 flags) override { return record(Restart, 0, flags); }

  /// Runs call as a host that holds a lock of its own across its calls into the plug-in and takes
  /// the same lock in this handler (Ardour does): a call back from inside would hang such a host,
  /// here it is noted instead (see takeCallsBackInside).
  template <typename Call>
  auto asLockingHost(Call&& call) {
    std::lock_guard<std::mutex> hold(hostLock);
    lockHolder = std::this_thread::get_id();
    struct CLetGo {
      std::atomic<std::thread::id>& holder;
      ~CLetGo() { holder = std::thread::id(); }
    } letGo{lockHolder};
    return call();
  }
  /// The calls that came back while asLockingHost held the lock on their thread, since the last
  /// take, and forgets them.
  std::vector<CCall> takeCallsBackInside() {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<CCall> taken;
    taken.swap(callsBackInside);
    return taken;
  }

  /// The clock each call is noted with (the test's main-loop clock, say); none by default.
  void setClock(double (*now)()) { clock = now; }

  /// Notes a process call of the host, in order with the handler's calls.
  void noteProcess() { record(Process, 0, 0.0); }

  /// The calls since the last take, and forgets them.
  std::vector<CCall> take() {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<CCall> taken;
    taken.swap(calls);
    return taken;
  }

  /// The calls as text, one per line ("begin 3", "perform 3 0.5", "end 3").
  static std::string describe(const std::vector<CCall>& calls) {
    std::ostringstream text;
    for (const CCall& call : calls) {
      static const char* const Names[] = {"begin", "perform", "end", "restart", "process"};
      text << Names[call.kind];
      if (call.kind != Process) text << " " << call.id;
      if (call.kind == Perform) text << " " << call.value;
      text << "\n";
    }
    return text.str();
  }

  /// From the first beginEdit of id to its last endEdit, in the clock's seconds; negative when
  /// no gesture of id began.
  static double heldFor(const std::vector<CCall>& calls, Steinberg::Vst::ParamID id) {
    double begun = -1.0, ended = -1.0;
    for (const CCall& call : calls) {
      if (call.id != id) continue;
      if (call.kind == Begin && begun < 0.0) begun = call.time;
      if (call.kind == End) ended = call.time;
    }
    return begun < 0.0 ? -1.0 : ended - begun;
  }

  /// Every performEdit lies inside a beginEdit and endEdit of its parameter, every gesture is
  /// closed, every call came on thread; gives per parameter its gestures and its performEdit
  /// calls in each of them.
  static ::testing::AssertionResult gestures(const std::vector<CCall>& calls, std::thread::id thread,
                                             std::map<Steinberg::Vst::ParamID, std::vector<int>>* found) {
    std::map<Steinberg::Vst::ParamID, int> open;
    std::map<Steinberg::Vst::ParamID, std::vector<int>> performs;
    for (const CCall& call : calls) {
      if (call.thread != thread)
        return ::testing::AssertionFailure() << "a call on another thread:\n" << describe(calls);
      if (call.kind == Begin) {
        if (open[call.id]++ == 0) performs[call.id].push_back(0);
      } else if (call.kind == Perform) {
        if (open[call.id] == 0)
          return ::testing::AssertionFailure() << "a bare performEdit of " << call.id << ":\n" << describe(calls);
        ++performs[call.id].back();
      } else if (call.kind == End) {
        if (open[call.id] == 0)
          return ::testing::AssertionFailure() << "an endEdit without beginEdit of " << call.id << ":\n"
                                               << describe(calls);
        --open[call.id];
      }
    }
    for (const auto& [id, count] : open)
      if (count != 0) return ::testing::AssertionFailure() << "a gesture of " << id << " left open:\n" << describe(calls);
    if (found) *found = performs;
    return ::testing::AssertionSuccess();
  }

 private:
  Steinberg::tresult record(Kind kind, Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) {
    const CCall call{kind, id, value, std::this_thread::get_id(), clock ? clock() : 0.0};
    const bool inside = kind != Process && lockHolder.load() == call.thread;
    // Another thread's call waits while the host is inside its own, as the host's would.
    if (kind != Process && !inside) std::lock_guard<std::mutex> wait(hostLock);
    std::lock_guard<std::mutex> lock(mutex);
    calls.push_back(call);
    if (inside) callsBackInside.push_back(call);
    return Steinberg::kResultOk;
  }

  std::mutex mutex;
  std::vector<CCall> calls;
  std::mutex hostLock;
  std::atomic<std::thread::id> lockHolder{};
  std::vector<CCall> callsBackInside;
  double (*clock)() = nullptr;
};

}  // namespace qen::test
