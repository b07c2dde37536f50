#include "Audio/CInterfaceThreadCaller.h"

#include <utility>

#include "Core/CFPUState.h"
#include "Core/CHostCallDeferral.h"
#include "Platform/CMainLoop.h"

namespace qen {

namespace {

// Posts work to the main loop; where it comes to run inside a host's call, it is posted again.
void postOutsideHostCalls(std::weak_ptr<bool> owner, std::function<void()> work) {
  CMainLoop::getMain().post([owner = std::move(owner), work = std::move(work)]() mutable {
    if (CMainLoop::getMain().isInsideHostCall()) {
      postOutsideHostCalls(std::move(owner), std::move(work));
      return;
    }
    CFPUState guard;
    if (const std::shared_ptr<bool> kept = owner.lock()) work();
  });
}

}  // namespace

void CInterfaceThreadCaller::call(std::function<void()> work) {
  CMainLoop& loop = CMainLoop::getMain();
  if (loop.isMainThread() && !loop.isInsideHostCall()) {
    // A change still holding locks of ours tells the host once it let them go.
    CHostCallDeferral::callOrDefer(std::move(work));
    return;
  }
  postOutsideHostCalls(alive, std::move(work));
}

void CInterfaceThreadCaller::callInsideHostCalls(std::function<void()> work) {
  CMainLoop& loop = CMainLoop::getMain();
  if (loop.isMainThread()) {
    CHostCallDeferral::callOrDefer(std::move(work));
    return;
  }
  loop.post([owner = std::weak_ptr<bool>(alive), work = std::move(work)] {
    CFPUState guard;
    if (const std::shared_ptr<bool> kept = owner.lock()) work();
  });
}

}  // namespace qen
