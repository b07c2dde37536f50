#pragma once
// An event bridge for tests: posted events wait in a queue until the test runs them, as the
// interface thread would run them after the poster has returned.
#include <deque>

#include "Core/CObjectEventBridge.h"

namespace qen::test {

/// Keeps copies of bridged events; runPending hands them, in posting order, to a handler
/// object of the tree. Single-threaded use.
class CQueuedEventBridge : public CObjectEventBridge {
 public:
  CErrorCode bridgeEvent(const CEventParams& params) override {
    pending.push_back(params);
    return {};
  }
  /// Runs every event posted so far (and those they post) through handler; errors are
  /// written to the log, as a real bridge does. Returns the number run.
  int runPending(CObjectEventBridgeHandler& handler) {
    int count = 0;
    while (!pending.empty()) {
      CEventParams params = pending.front();
      pending.pop_front();
      if (auto err = handler.processBridgeEvent(params)) err->echoLines();
      ++count;
    }
    return count;
  }
  int getPendingCount() const { return int(pending.size()); }

 private:
  std::deque<CEventParams> pending;
};

/// Creator of the handler object that runs bridged events in a test tree.
inline CObject* createBridgeHandler() { return new CObjectEventBridgeHandler; }

}  // namespace qen::test
