#pragma once
// A drawing thread of a window: each job draws dirty sectors of its window, or copies them onto
// its surface during a paint, until none is left.
#include "Core/CWorkerThread.h"

namespace qen {

class CWindowRenderer;

/// Worker named "worker-thread" of one window renderer (not owned), which owns the worker.
class CWindowRendererThread : public CWorkerThread {
 public:
  explicit CWindowRendererThread(CWindowRenderer* renderer);
  /// Finishes the thread while its job can still be called.
  ~CWindowRendererThread() override;

  /// Runs the renderer's runWorkerJob (drawing or copying sectors until none is left or one
  /// fails); its error is returned. Worker thread.
  CErrorCode performWork() override;

  CWindowRenderer* getRenderer() const noexcept { return renderer; }

 private:
  CWindowRenderer* const renderer;
};

}  // namespace qen
