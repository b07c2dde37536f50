#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Audio/CDSPContext.h"
#include "Core/CMemoryBlockPoolAllocator.h"

using qen::CDSPBlockManager;
using qen::CDSPContext;
using qen::CMemoryBlockPoolAllocator;
using qen::dspblk;

TEST(CDSPContext, MakesOnlyTheManagerAskedForAndKeepsIt) {
  CDSPContext context;
  EXPECT_EQ(context.getBlockManagerSlotCount(), 0);
  CDSPBlockManager* two = context.getBlockManager(2);
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(context.getBlockManagerSlotCount(), 3);
  EXPECT_EQ(context.findBlockManager(0), nullptr);
  EXPECT_EQ(context.findBlockManager(1), nullptr);
  EXPECT_EQ(context.getBlockManager(2), two);

  CDSPBlockManager* zero = context.getBlockManager(0);
  ASSERT_NE(zero, nullptr);
  EXPECT_NE(zero, two);
  EXPECT_EQ(context.findBlockManager(1), nullptr);
  EXPECT_EQ(context.getBlockManager(2), two) << "growing the table keeps the managers";
  EXPECT_EQ(context.getBlockManager(-1), nullptr);
}

TEST(CDSPContext, DestructionFreesEveryListedBlockExactlyOnce) {
  // The thread starts with no blocks of its own, so that only the test's blocks can come back.
  CMemoryBlockPoolAllocator::releaseThreadBlocks();
  auto* context = new CDSPContext;
  std::vector<void*> raw;
  for (int manager : {0, 3}) {
    std::vector<dspblk> blocks;
    for (int i = 0; i < 3; ++i) blocks.push_back(context->getBlockManager(manager)->alloc(512));
    blocks.push_back(context->getBlockManager(manager)->alloc(4000));
    blocks.push_back(context->getBlockManager(manager)->alloc(40000));
    for (dspblk block : blocks) {
      if (CDSPBlockManager::getCapacity(block) == 512) raw.push_back(CDSPBlockManager::header(block)->rawAllocation);
      CDSPBlockManager::release(block);
    }
  }
  delete context;  // under AddressSanitizer a double or missing free is reported here or at exit

#ifndef KADRIN_ALLOCATOR_PASSTHROUGH
  // The pool hands back the blocks freed last first: the 512-byte blocks come back once each.
  std::vector<void*> again;
  for (std::size_t i = 0; i < raw.size(); ++i)
    again.push_back(CMemoryBlockPoolAllocator::allocmem(512 + CDSPBlockManager::ExtraBytes));
  for (void* p : again) CMemoryBlockPoolAllocator::freemem(p);
  std::sort(raw.begin(), raw.end());
  std::sort(again.begin(), again.end());
  EXPECT_EQ(again, raw);
#endif
}
