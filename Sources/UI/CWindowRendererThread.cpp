#include "UI/CWindowRendererThread.h"

#include "UI/CWindowRenderer.h"

namespace qen {

CWindowRendererThread::CWindowRendererThread(CWindowRenderer* renderer)
    : CWorkerThread(CString("worker-thread")), renderer(renderer) {}

CWindowRendererThread::~CWindowRendererThread() { finishThread(); }

CErrorCode CWindowRendererThread::performWork() {
  for (;;) {
    bool more = false;
    if (auto err = renderer->renderNextSector(more)) return QEN_ERR(std::move(err), getFullName(), "");
    if (!more) return {};
  }
}

}  // namespace qen
