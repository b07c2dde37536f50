#include "Core/CMemoryBlockPoolAllocator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <set>
#include <thread>
#include <vector>

#include "AllocationCounter.h"
#include "ConcurrentScopesTestSupport.h"
#include "Core/CHostHeldCount.h"

namespace qen {
namespace {

using Alloc = CMemoryBlockPoolAllocator;

// How many overflow entries of the users' caches a test's child process expects the allocator
// to hold once every static object of the program has ended, the pools last; -1 while it expects
// nothing. The child ends with status 0 when they match, 1 when not.
std::atomic<int> EntriesHeldAfterThePools{-1};

void checkEntriesHeldAfterThePools() {
  const int expected = EntriesHeldAfterThePools.load();
  if (expected < 0) return;
  const int held = Alloc::overflowEntriesHeld();
  if (held != expected)
    std::fprintf(stderr, "%d overflow entries held after the pools ended, %d expected\n", held, expected);
  std::_Exit(held == expected ? 0 : 1);
}

// Registered before any initialiser of the program runs, the pools' among them, so that it runs
// after every static object's end.
void checkAfterEveryStaticObject(int, char**, char**) { std::atexit(&checkEntriesHeldAfterThePools); }
__attribute__((section(".preinit_array"), used)) void (*CheckAfterEveryStaticObject)(int, char**, char**) =
    &checkAfterEveryStaticObject;

std::uint8_t headerOf(const void* p) { return static_cast<const std::uint8_t*>(p)[-1]; }
bool aligned16(const void* p) { return reinterpret_cast<std::uintptr_t>(p) % 16 == 0; }

#ifndef KADRIN_ALLOCATOR_PASSTHROUGH

TEST(CMemoryBlockPoolAllocator, SizeClasses) {
  struct Case {
    std::uint64_t request;
    int sizeClass;
  } cases[] = {{0, 0}, {1, 0}, {16, 0}, {17, 1}, {32, 1}, {4065, 254}, {4080, 254}, {4081, 255}};
  for (const auto& c : cases) {
    EXPECT_EQ(Alloc::sizeClass(c.request), c.sizeClass) << c.request;
    void* p = Alloc::allocmem(c.request);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(aligned16(p)) << c.request;
    EXPECT_EQ(headerOf(p), c.sizeClass) << c.request;
    std::memset(p, 0xAB, c.request);
    Alloc::freemem(p);
  }
}

TEST(CMemoryBlockPoolAllocator, LargeBlockStoresItsSize) {
  void* p = Alloc::allocmem(4081);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(headerOf(p), 255);
  EXPECT_EQ(Alloc::blockSize(p), 4081u);
  const auto* b = static_cast<const unsigned char*>(p);
  const int distance = b[-10];  // the marker byte left in front of the stored size
  EXPECT_GE(distance, 0);
  EXPECT_LE(distance, 15);
  const unsigned char* area = b - 10 - distance;
  for (int i = 0; i <= distance; ++i) EXPECT_EQ(area[i], i) << "marker bytes";
  Alloc::freemem(p);
}

TEST(CMemoryBlockPoolAllocator, FreedBlockIsReusedFirst) {
  void* a = Alloc::allocmem(48);
  void* b = Alloc::allocmem(48);
  Alloc::freemem(a);
  EXPECT_EQ(Alloc::allocmem(40), a);
  Alloc::freemem(b);
  EXPECT_EQ(Alloc::allocmem(33), b);
  Alloc::freemem(a);
  Alloc::freemem(b);
}

// A pool of its own, so what other code allocated from the global pools does not matter.
TEST(CMemoryBlockPool, ChunksGrowGeometrically) {
  CMemoryBlockPool pool;
  pool.setup(200);
  EXPECT_EQ(pool.stride, 202 * 16);
  EXPECT_EQ(pool.maxBlocksPerChunk, 64);
  auto take = [&pool] {
    void* block = OSAtomicDequeue(&pool.freeList, 0);
    return block ? block : pool.allocateBlocks();
  };
  void* first = take();  // chunk of 1
  EXPECT_EQ(pool.blocksPerChunk, 2);
  void* second = take();  // chunk of 2: one handed out, one left
  EXPECT_EQ(pool.blocksPerChunk, 4);
  void* third = take();  // from the free list, no refill
  EXPECT_EQ(pool.blocksPerChunk, 4);
  EXPECT_EQ(static_cast<char*>(third) - static_cast<char*>(second), pool.stride);
  take();  // chunk of 4
  EXPECT_EQ(pool.blocksPerChunk, 8);
  for (void* p : {first, second, third}) {
    EXPECT_TRUE(aligned16(p));
    EXPECT_EQ(headerOf(p), 200);
  }
  for (int i = 0; i < 200; ++i) take();
  EXPECT_EQ(pool.blocksPerChunk, 64) << "chunks stop growing at the maximum";
  CMemoryBlockPool small;
  small.setup(125);
  EXPECT_EQ(small.maxBlocksPerChunk, 128);
}  // the pools free their chunks

// Every free block the shared lists of pool hold: the single blocks and the blocks of every
// batch. Only while no other thread uses the pool.
std::set<void*> sharedBlocks(CMemoryBlockPool& pool) {
  std::set<void*> blocks;
  const auto linkAt = [](void* block, std::size_t offset) {
    void* next;
    std::memcpy(&next, static_cast<char*>(block) + offset, sizeof next);
    return next;
  };
  const auto headOf = [](OSQueueHead& queue) {
    return reinterpret_cast<void*>(queue.head.load() & atomic_queue_detail::kPointerMask);
  };
  for (void* block = headOf(pool.freeList); block; block = linkAt(block, 0)) blocks.insert(block);
  for (void* batch = headOf(pool.batchList); batch; batch = linkAt(batch, sizeof(void*)))
    for (void* block = batch; block; block = linkAt(block, 0)) blocks.insert(block);
  return blocks;
}

TEST(CMemoryBlockPoolAllocator, BlocksAThreadKeptGoBackToTheSharedListsWhenItEnds) {
  constexpr std::uint64_t Size = 200;
  CMemoryBlockPool& pool = Alloc::Pools[Alloc::sizeClass(Size)];
  ASSERT_GT(pool.batchSize, 2);
  for (const int count : {1, pool.batchSize, 2 * pool.batchSize + 1, 50}) {
    SCOPED_TRACE(count);
    std::vector<void*> freed;
    std::thread([&] {
      for (int i = 0; i < count; ++i) freed.push_back(Alloc::allocmem(Size));
      for (void* block : freed) Alloc::freemem(block);
    }).join();
    const std::set<void*> shared = sharedBlocks(pool);
    for (void* block : freed) EXPECT_EQ(shared.count(block), 1u) << "a block of the ended thread is lost";
  }
}

// A thread that takes a fresh block keeps the fresh blocks after it on the same page: each is
// handed out once, whole, and, handed out or not, goes back to the shared lists marked with its
// class when the thread ends.
TEST(CMemoryBlockPoolAllocator, FreshBlocksAThreadKeepsAreWholeAndComeBackMarked) {
  constexpr std::uint64_t Size = 300;
  const int k = Alloc::sizeClass(Size);
  CMemoryBlockPool& pool = Alloc::Pools[k];
  for (const int count : {1, 3, 40}) {
    SCOPED_TRACE(count);
    std::vector<void*> taken;
    std::thread([&] {
      for (int i = 0; i < count; ++i) {
        void* block = Alloc::allocmem(Size);
        ASSERT_NE(block, nullptr);
        std::memset(block, 0x5A, Size);
        taken.push_back(block);
      }
      for (void* block : taken) Alloc::freemem(block);
    }).join();
    const std::set<void*> distinct(taken.begin(), taken.end());
    ASSERT_EQ(distinct.size(), taken.size()) << "a block handed out twice";
    for (auto it = distinct.begin(); std::next(it) != distinct.end(); ++it)
      EXPECT_GE(static_cast<char*>(*std::next(it)) - static_cast<char*>(*it), pool.stride) << "blocks overlap";
    const std::set<void*> shared = sharedBlocks(pool);
    for (void* block : taken) EXPECT_EQ(shared.count(block), 1u) << "a block of the ended thread is lost";
    for (void* block : shared) EXPECT_EQ(headerOf(block), k) << "a shared block without its class";
  }
}

TEST(CMemoryBlockPoolAllocator, AThreadTakesBackWhatItGaveWithoutTheSystemHeap) {
  constexpr std::uint64_t Size = 96;
  CMemoryBlockPool& pool = Alloc::Pools[Alloc::sizeClass(Size)];
  const int count = 5 * pool.batchSize + 3;
  std::vector<void*> blocks(std::size_t(count), nullptr);
  for (auto& block : blocks) block = Alloc::allocmem(Size);
  for (void* block : blocks) Alloc::freemem(block);
  // Batches went to the shared lists on the way and come back as batches.
  test::CAllocationCounter counter;
  for (auto& block : blocks) block = Alloc::allocmem(Size);
  EXPECT_EQ(counter.systemHeapRequests(), 0);
  EXPECT_EQ(std::set<void*>(blocks.begin(), blocks.end()).size(), blocks.size()) << "no block handed out twice";
  for (void* block : blocks) {
    EXPECT_EQ(headerOf(block), Alloc::sizeClass(Size));
    Alloc::freemem(block);
  }
  Alloc::releaseThreadBlocks();
  const std::set<void*> shared = sharedBlocks(pool);
  for (void* block : blocks) EXPECT_EQ(shared.count(block), 1u) << "released blocks are shared again";
}

TEST(CMemoryBlockPoolAllocator, TellsTheFreeBlocksOfAClassTheCacheInUseKeeps) {
  constexpr std::uint64_t Size = 208;
  CMemoryBlockCache* const cache = Alloc::makeBlockCache();
  ASSERT_NE(cache, nullptr);
  int usersKept = -1;
  std::thread([&] {
    // The thread's own cache keeps what it gave back.
    std::vector<void*> own(5);
    for (auto& block : own) block = Alloc::allocmem(Size);
    const int ownBefore = Alloc::keptBlocks(Size);
    for (void* block : own) Alloc::freemem(block);
    EXPECT_EQ(Alloc::keptBlocks(Size), ownBefore + 5);
    EXPECT_EQ(Alloc::keptBlocks(Size - 15), ownBefore + 5) << "the same class";
    EXPECT_EQ(Alloc::keptBlocks(Alloc::MaxPooledSize + 1), 0) << "large blocks are never kept";
    {
      // A user's cache in its scope: its own count, whatever the thread keeps.
      const CBlockCacheScope blocks(cache);
      EXPECT_EQ(Alloc::keptBlocks(Size), 0) << "a new cache keeps nothing";
      std::vector<void*> users(3);
      for (auto& block : users) block = Alloc::allocmem(Size);
      const int usersBefore = Alloc::keptBlocks(Size);
      for (void* block : users) Alloc::freemem(block);
      usersKept = Alloc::keptBlocks(Size);
      EXPECT_EQ(usersKept, usersBefore + 3);
      Alloc::freemem(Alloc::allocmem(Size));
      EXPECT_EQ(Alloc::keptBlocks(Size), usersKept) << "a block taken and given back";
    }
    EXPECT_EQ(Alloc::keptBlocks(Size), ownBefore + 5) << "the thread's own again";
    const CBlockCacheScope again(cache);
    EXPECT_EQ(Alloc::keptBlocks(Size), usersKept) << "the user's cache keeps its blocks between scopes";
  }).join();
  Alloc::deleteBlockCache(cache);
}

// A user whose work a host hands to whichever thread is free (a plug-in instance's blocks)
// keeps a cache of its own: what it gave back on one thread is there on the next, without the
// system heap and whatever the threads' own caches hold; each thread's own cache is its own
// again once the scope ends, and an ended thread leaves the user's cache alone.
TEST(CMemoryBlockPoolAllocator, ACacheOfItsOwnFollowsAUserFromThreadToThread) {
  constexpr std::uint64_t Size = 112;
  CMemoryBlockCache* const cache = Alloc::makeBlockCache();
  ASSERT_NE(cache, nullptr);
  std::vector<void*> reserved(24, nullptr);
  std::thread([&] {
    const CBlockCacheScope blocks(cache);
    for (auto& block : reserved) block = Alloc::allocmem(Size);
    for (void* block : reserved) Alloc::freemem(block);
  }).join();
  for (int worker = 0; worker < 3; ++worker) {
    SCOPED_TRACE(worker);
    std::vector<void*> taken(reserved.size(), nullptr);
    void* ownBefore = nullptr;
    void* ownAfter = nullptr;
    std::int64_t heapRequests = -1;
    std::thread([&] {
      // The thread's own cache, with a block of the class in it.
      ownBefore = Alloc::allocmem(Size);
      Alloc::freemem(ownBefore);
      {
        const CBlockCacheScope blocks(cache);
        test::CAllocationCounter counter;
        for (auto& block : taken) block = Alloc::allocmem(Size);
        heapRequests = counter.systemHeapRequests();
        for (auto it = taken.rbegin(); it != taken.rend(); ++it) Alloc::freemem(*it);
      }
      ownAfter = Alloc::allocmem(Size);
      Alloc::freemem(ownAfter);
    }).join();
    EXPECT_EQ(heapRequests, 0);
    EXPECT_EQ(std::set<void*>(taken.begin(), taken.end()), std::set<void*>(reserved.begin(), reserved.end()))
        << "the blocks given back on the thread before";
    EXPECT_EQ(std::set<void*>(taken.begin(), taken.end()).count(ownBefore), 0u) << "the thread's own block stays its own";
    EXPECT_EQ(ownAfter, ownBefore) << "the thread's own cache is back after the scope";
  }
  Alloc::deleteBlockCache(cache);
  CBlockCacheScope none(nullptr);
  void* block = Alloc::allocmem(Size);
  EXPECT_NE(block, nullptr) << "a null cache leaves the thread's own in use";
  Alloc::freemem(block);
}

TEST(CMemoryBlockPoolAllocator, ReallocMovesAndCopies) {
  EXPECT_EQ(headerOf(Alloc::reallocmem(nullptr, 20)), 1);
  auto* p = static_cast<unsigned char*>(Alloc::allocmem(64));
  for (int i = 0; i < 64; ++i) p[i] = static_cast<unsigned char>(i);
  auto* q = static_cast<unsigned char*>(Alloc::reallocmem(p, 60));
  EXPECT_NE(q, p) << "the block always moves";
  for (int i = 0; i < 60; ++i) ASSERT_EQ(q[i], i);

  auto* big = static_cast<unsigned char*>(Alloc::allocmem(5000));
  std::memset(big, 7, 5000);
  auto* small = static_cast<unsigned char*>(Alloc::reallocmem(big, 100));
  EXPECT_EQ(headerOf(small), 6) << "a large block shrunk below 4081 bytes moves into a pool";
  EXPECT_EQ(small[99], 7);
  Alloc::freemem(q);
  Alloc::freemem(small);
}

#endif  // KADRIN_ALLOCATOR_PASSTHROUGH

TEST(CMemoryBlockPoolAllocator, NullIsIgnoredAndHugeRequestsFail) {
  Alloc::freemem(nullptr);
  EXPECT_EQ(Alloc::allocmem(~std::uint64_t(0) - 8), nullptr);
  void* p = Alloc::allocmem(10);
  EXPECT_EQ(Alloc::reallocmem(p, ~std::uint64_t(0) - 8), nullptr);
  Alloc::freemem(p) ;  // still valid after the failed reallocation
}

TEST(CMemoryBlockPoolAllocator, CheckedObjectsUseTheAllocator) {
  struct Obj : CCheckedObject {
    double values[5];
  };
  Obj* o = new Obj;
  EXPECT_TRUE(aligned16(o));
#ifndef KADRIN_ALLOCATOR_PASSTHROUGH
  EXPECT_EQ(headerOf(o), Alloc::sizeClass(sizeof(Obj)));
#endif
  delete o;
}

// The address and thread sanitizers stop the program at a request this large.
#if !defined(KADRIN_ALLOCATOR_PASSTHROUGH) && !defined(__SANITIZE_THREAD__)
TEST(CMemoryBlockPoolAllocator, CheckedObjectNewGivesNullOnExhaustion) {
  struct Obj : CCheckedObject {
    ~Obj() { value = 0; }  // not trivial, so an array keeps its count in front of the items
    int value = 7;
  };
  volatile std::size_t count = std::size_t(1) << 60;  // beyond any system heap
  Obj* objects = new Obj[count];
  EXPECT_EQ(objects, nullptr) << "nothing constructed, nothing written";
  delete[] objects;
}
#endif

// Threads allocate blocks of mixed sizes, stamp them, hand half of them to the next thread
// to free, and check the stamps: a block handed out twice shows up as a torn stamp.
TEST(CMemoryBlockPoolAllocator, ConcurrentAllocateAndFreeStress) {
  constexpr int kThreads = 8, kRounds = 4000, kBatch = 32;
  std::atomic<int> corrupt{0};
  std::vector<std::atomic<void*>> handoff(kThreads * kBatch);
  for (auto& h : handoff) h = nullptr;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      std::vector<std::pair<std::uint64_t*, std::size_t>> mine;
      for (int r = 0; r < kRounds; ++r) {
        for (int i = 0; i < kBatch; ++i) {
          const std::size_t words = 1 + ((r * 7 + i * 13 + t) % 60);
          auto* p = static_cast<std::uint64_t*>(Alloc::allocmem(words * 8));
          for (std::size_t w = 0; w < words; ++w) p[w] = (std::uint64_t(t) << 32) | r;
          mine.emplace_back(p, words);
        }
        for (auto [p, words] : mine) {
          for (std::size_t w = 0; w < words; ++w)
            if (p[w] != ((std::uint64_t(t) << 32) | r)) {
              corrupt++;
              break;
            }
        }
        // Free the first half here, pass the other half to another thread's slot.
        for (std::size_t i = 0; i < mine.size(); ++i) {
          if (i % 2 == 0) {
            Alloc::freemem(mine[i].first);
          } else {
            void* old = handoff[((t + 1) % kThreads) * kBatch + i % kBatch].exchange(mine[i].first);
            Alloc::freemem(old);
          }
        }
        mine.clear();
      }
    });
  for (auto& thread : threads) thread.join();
  for (auto& h : handoff) Alloc::freemem(h.exchange(nullptr));
  EXPECT_EQ(corrupt.load(), 0);
}

// Every user's cache brings an overflow entry along while the caches outnumber them, which stays
// when the cache goes (a thread may still be walking their list); they end with the pools, the
// entries of caches deleted and alive alike, so that no host or test that made an instance
// leaves them behind at exit.
TEST(CMemoryBlockPoolAllocator, FreesTheUsersCachesOverflowEntriesWithThePools) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        CMemoryBlockCache* caches[3];
        for (CMemoryBlockCache*& cache : caches)
          if (!(cache = Alloc::makeBlockCache())) std::_Exit(2);
        if (Alloc::overflowEntriesHeld() < 3) std::_Exit(3);
        Alloc::deleteBlockCache(caches[0]);
        Alloc::deleteBlockCache(caches[1]);
        EntriesHeldAfterThePools = 0;
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// A host that exits while it still holds the module's objects may still be processing in a
// user's cache, whose thread may be in an overflow entry: they all stay, as the pools do.
TEST(CMemoryBlockPoolAllocator, KeepsTheOverflowEntriesWhileAHostStillHoldsTheModulesObjectsAtExit) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        if (!Alloc::makeBlockCache()) std::_Exit(2);
        const int held = Alloc::overflowEntriesHeld();
        if (held < 1) std::_Exit(3);
        // What the host holds, and what the module's first static object to end does.
        new CHostHeldCount;
        if (!CHostHeldCount::beginStaticTeardown()) std::_Exit(4);
        EntriesHeldAfterThePools = held;
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// Which blocks come back is the pools' order, which the sanitizers' plain heap blocks lack.
#ifndef KADRIN_ALLOCATOR_PASSTHROUGH
class CBlockCacheScopesAtOnce : public ::testing::TestWithParam<test::CConcurrentScopesCase> {};

// As many host threads as a large workstation runs, all in an audio call at once: each works in
// its own instance's cache, however many there are, on fresh threads every cycle, with a slot of
// their own or not.
TEST_P(CBlockCacheScopesAtOnce, EachThreadWorksInItsOwnCacheWithoutTheSystemHeap) {
  const test::CConcurrentScopesOutcome outcome = test::runConcurrentScopes(GetParam());
  EXPECT_EQ(outcome.foreignBlocks, 0) << "blocks taken from elsewhere than the thread's cache";
  if (test::CAllocationCounter::systemHeapCounted()) {
    EXPECT_EQ(outcome.heapCalls, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Threads, CBlockCacheScopesAtOnce,
                         ::testing::Values(test::CConcurrentScopesCase{65, 2, false}, test::CConcurrentScopesCase{70, 3, false},
                                           test::CConcurrentScopesCase{128, 3, false}, test::CConcurrentScopesCase{128, 3, true},
                                           test::CConcurrentScopesCase{300, 2, false}),
                         [](const ::testing::TestParamInfo<test::CConcurrentScopesCase>& info) {
                           return std::to_string(info.param.threads) + "Threads" + (info.param.ownSlots ? "WithSlotsOfTheirOwn" : "");
                         });
#endif  // KADRIN_ALLOCATOR_PASSTHROUGH

}  // namespace
}  // namespace qen
