/*
 * Runs one window renderer's worker job on a named worker thread, which is finished when this
 * object is destroyed; a job's error comes back tagged with the thread's name.
 */
#include "UI/CWindowRendererThread.h"

#include "UI/CWindowRenderer.h"

namespace qen {

CWindowRendererThread::CWindowRendererThread(CWindowRenderer* renderer)
    : CWorkerThread(CString("worker-thread")), renderer(renderer) {}

CWindowRendererThread::~CWindowRendererThread() { finishThread(); }

CErrorCode CWindowRendererThread::performWork() {
  if (auto err = renderer->runWorkerJob()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

}  // namespace qen
