#include "Audio/CInterfaceThreadCaller.h"

#include <utility>

#include "Core/CFPUState.h"
#include "Platform/CMainLoop.h"

namespace qen {

void CInterfaceThreadCaller::call(std::function<void()> work) {
  CMainLoop& loop = CMainLoop::getMain();
  if (loop.isMainThread()) {
    work();
    return;
  }
  loop.post([owner = std::weak_ptr<bool>(alive), work = std::move(work)] {
    CFPUState guard;
    if (const std::shared_ptr<bool> kept = owner.lock()) work();
  });
}

}  // namespace qen
