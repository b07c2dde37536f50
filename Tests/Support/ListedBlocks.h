#pragma once
// The blocks a block manager holds listed for reuse, for tests that show steady processing
// takes none from the heap: the count only grows when a block had to be made.
#include "Audio/CDSPBlockManager.h"

namespace qen::test {

/// Listed blocks of every size class and the overflow list of pool.
inline int countListedBlocks(const CDSPBlockManager& pool) noexcept {
  int count = 0;
  for (int k = 0; k <= CDSPBlockManager::OverflowClass; ++k) count += pool.countFree(k);
  return count;
}

}  // namespace qen::test
