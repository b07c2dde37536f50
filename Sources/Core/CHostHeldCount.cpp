#include "Core/CHostHeldCount.h"

namespace qen {

std::atomic<int> CHostHeldCount::Count{0};
std::atomic<bool> CHostHeldCount::KeepingReleasedBlocks{false};

bool CHostHeldCount::beginStaticTeardown() noexcept {
  if (!anyAlive()) return false;
  KeepingReleasedBlocks.store(true, std::memory_order_seq_cst);
  return true;
}

}  // namespace qen
