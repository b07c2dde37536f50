/*
 * Destroys a context's workspaces before its managers, and makes each numbered block manager on
 * first request, growing the slot array to reach it.
 */
#include "Audio/CDSPContext.h"

namespace qen {

CDSPContext::~CDSPContext() {
  workspaces.clear();
  managers.clear();  // last to first
}

CDSPBlockManager* CDSPContext::getBlockManager(int n) noexcept {
  if (n < 0) return nullptr;
  if (managers.getItemCount() <= n) managers.setItemCount(n + 1);
  CPtrKeeper<CDSPBlockManager*>& slot = managers[n];
  if (!slot) slot = new CDSPBlockManager;
  return slot.get();
}

}  // namespace qen
