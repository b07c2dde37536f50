#include "Other/CWorkerThreadPool.h"

#include <sched.h>

namespace qen {

CWorkerThreadPool::~CWorkerThreadPool() { finishAll(); }

CErrorCode CWorkerThreadPool::addWorker(CWorkerThread* worker) {
  workers.add() = worker;
  if (auto err = worker->runThread(false)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

void CWorkerThreadPool::startAll() { start(workers.getItemCount()); }

int CWorkerThreadPool::start(int count) {
  int started = 0;
  for (int i = 0; i < workers.getItemCount() && started < count; ++i) {
    if (!workers[i]->isRunning()) continue;
    workers[i]->start();
    ++started;
  }
  return started;
}

CErrorCode CWorkerThreadPool::waitAll() {
  // Every worker is waited for, even after one failed: a job still running may use data
  // that the caller is about to change.
  for (int i = 0; i < workers.getItemCount(); ++i) {
    if (!workers[i]->isRunning()) continue;
    while (workers[i]->isBusy()) sched_yield();
  }
  CErrorCode first;
  for (int i = 0; i < workers.getItemCount(); ++i) {
    CErrorCode err = workers[i]->takeResult();
    if (!err) continue;
    if (!first)
      first = QEN_ERR(std::move(err), getFullName(), "");
    else
      err->echoLines();
  }
  return first;
}

void CWorkerThreadPool::finishAll() {
  for (int i = workers.getItemCount() - 1; i >= 0; --i) workers[i]->finishThread();
}

}  // namespace qen
