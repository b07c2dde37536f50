#include "Core/CHostHeldCount.h"

#include "Platform/ModulePath.h"

namespace qen {

bool CHostHeldCount::beginStaticTeardown() noexcept {
  if (!anyAlive()) return false;
  KeepingReleasedBlocks.store(true, std::memory_order_seq_cst);
  // The host's later release (or its running process) needs the module's code and static data,
  // so a dlclose at its exit must not unmap them.
  keepModuleLoaded(&KeepingReleasedBlocks);
  return true;
}

}  // namespace qen
