#pragma once
// A set of worker threads that share one kind of job: all are started for a round of work
// and the owner waits until every one is idle again (the window renderer draws its sectors so).
#include "Core/CErrorCode.h"
#include "Core/CInitArray.h"
#include "Core/CPtrKeeper.h"
#include "Core/CWorkerThread.h"

namespace qen {

/// Owns its workers. All operations belong to the owning thread.
class CWorkerThreadPool {
 public:
  CWorkerThreadPool() = default;
  /// Finishes every worker thread, then deletes the workers.
  ~CWorkerThreadPool();
  CWorkerThreadPool(const CWorkerThreadPool&) = delete;
  CWorkerThreadPool& operator=(const CWorkerThreadPool&) = delete;

  /// Takes ownership of worker and runs its thread at normal priority. A worker whose thread
  /// cannot be started stays in the pool, not running, and the error is returned.
  CErrorCode addWorker(CWorkerThread* worker);
  /// Number of workers, running or not.
  int getWorkerCount() const noexcept { return workers.getItemCount(); }
  /// Worker i (0 <= i < getWorkerCount()), still owned by the pool.
  CWorkerThread* getWorker(int i) const noexcept { return workers[i].get(); }

  /// Starts one job on every running worker.
  void startAll();
  /// Starts one job on the first count running workers (all of them when there are fewer,
  /// none for a count of 0 or less); returns how many were started.
  int start(int count);
  /// Waits until no worker is busy, yielding the processor between polls, then returns the
  /// first job error found (in worker order); further job errors are written to the log.
  CErrorCode waitAll();
  /// Finishes every worker thread; the workers stay in the pool.
  void finishAll();

 private:
  CInitArray<CPtrKeeper<CWorkerThread*>, 32> workers;
};

}  // namespace qen
