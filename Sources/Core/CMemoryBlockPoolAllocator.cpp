#include "Core/CMemoryBlockPoolAllocator.h"

#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Core/CHostHeldCount.h"
#include "Core/InitOrder.h"

#if defined(__SANITIZE_ADDRESS__)
#define KADRIN_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KADRIN_LEAK_CHECKED 1
#endif
#endif
#ifndef KADRIN_LEAK_CHECKED
#define KADRIN_LEAK_CHECKED 0
#endif
#if KADRIN_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

namespace qen {

namespace {

// Offset of a 16-byte aligned block inside a system area: between 10 and 25 bytes, so the
// header byte before it never touches the first 8 bytes of the area.
inline unsigned char* alignedStart(unsigned char* area) noexcept {
  const std::uintptr_t a = reinterpret_cast<std::uintptr_t>(area);
  return area + 25 - ((a + 9) % 16);
}

#ifdef KADRIN_ALLOCATOR_PASSTHROUGH
constexpr bool kPassthrough = true;
#else
constexpr bool kPassthrough = false;
#endif

// True unless a test observer refuses the request.
inline bool observe(CMemoryBlockPoolAllocator::Request request) noexcept {
  const auto observer = CMemoryBlockPoolAllocator::observer.load(std::memory_order_relaxed);
  return !observer || observer(request);
}

void* systemAlloc(std::size_t n) noexcept {
  if (!observe(CMemoryBlockPoolAllocator::Request::SystemHeap)) return nullptr;
  return std::malloc(n);
}

// A block kept at exit that nothing may point to any more is no leak.
inline void keptForLateReaders(const void* block) noexcept {
#if KADRIN_LEAK_CHECKED
  if (block && static_cast<const unsigned char*>(block)[-1] == CMemoryBlockPoolAllocator::LargeBlockMark) {
    const auto* start = static_cast<const unsigned char*>(block);
    __lsan_ignore_object(start - 10 - start[-10]);
  }
#else
  (void)block;
#endif
}

void* allocateLarge(std::uint64_t n) noexcept {
  if (n > SIZE_MAX - 25) return nullptr;
  auto* area = static_cast<unsigned char*>(systemAlloc(n + 25));
  if (!area) return nullptr;
  for (int i = 0; i < 16; ++i) area[i] = static_cast<unsigned char>(i);
  unsigned char* block = alignedStart(area);
  std::memcpy(block - 9, &n, sizeof n);
  block[-1] = CMemoryBlockPoolAllocator::LargeBlockMark;
  return block;
}

// The blocks one thread keeps of one class, linked through their first word.
struct CThreadClassCache {
  void* head;
  std::int32_t count;
};

}  // namespace

// What a thread keeps, or a user that works on several threads in turn. Zero-initialised and
// trivially destructible: the threads' caches are static slots, not thread-local variables,
// because the first touch of a plug-in module's dynamic thread-local storage on a thread takes
// that storage from the heap, and a host's audio thread must meet no heap call even in its first
// block; the static TLS block, which needs no heap, has only a small surplus for the modules a
// host loads late, all of them together. A pthread key, deleted when the module unloads, finds a
// thread's slot and gives its blocks back when the thread ends. The user's cache a thread works
// in meanwhile is found through the users' cache entries instead.
class CMemoryBlockCache {
 public:
  CThreadClassCache classes[CMemoryBlockPoolAllocator::PoolCount];
  std::atomic<bool> taken;
};

namespace {

using CThreadCache = CMemoryBlockCache;

// Where the pools live when the system heap cannot give their block at start-up. Defined before
// the other zero-filled data of this file, which the compiler then places before it: the
// allocator's few variables lie together, not on both sides of this block that is never used.
alignas(CMemoryBlockPool) unsigned char FallbackPoolStorage[sizeof(CMemoryBlockPool) * CMemoryBlockPoolAllocator::PoolCount];

// Enough for the threads of a host that allocate at once; a thread beyond them works straight
// on the shared lists.
constexpr int ThreadCacheSlots = 64;
// Value-initialised, so that the slots are constant-initialised in every build: left to default
// initialisation, the undefined-behaviour checks give them an initialiser without a rank, run
// after start-up.
CThreadCache ThreadCaches[ThreadCacheSlots] = {};
// Slots that live in the pools' block, taken before ThreadCaches: the loading thread and the
// next one that allocates (a host's processing or interface thread) both have one without
// writing a page of the module's own data.
constexpr int HeapThreadCaches = 2;
// The HeapThreadCaches slots tried first, the loading thread's among them: in the pools' block
// of the heap, so that loading writes no page of the module's data for them (a page fault on
// every load). Null when the pools live in FallbackPoolStorage.
CThreadCache* FirstThreadCache = nullptr;
pthread_key_t ThreadEndKey;
bool ThreadEndKeyMade = false;
// The users' caches threads work in while their CBlockCacheScope lives, each entry claimed by
// the working thread, looked at before the thread's own slot. Found by the thread's identity,
// not through a pthread key or thread-local storage: hosts that load many libraries give the
// module keys from 32 up, whose first write on a thread takes memory from the heap; the first
// touch of the module's dynamic thread-local storage on a thread does too; and initial-exec
// storage would take a share of the static TLS block that a module unloaded out of order never
// gives back, so that a host loading two forms of the plug-in in turn could load neither after a
// few dozen rounds.
struct CUserCacheEntry {
  std::atomic<pthread_t> thread;
  // Read and written only by the thread that claimed the entry.
  CThreadCache* cache;
};
// A thread's entries lie in the bucket its identity hashes to, one cache line, so that a look-up
// reads one line and a claim writes only there: threads meet only when they hash alike. A
// thread that finds its bucket full works in an overflow entry, and the bucket counts it, so
// that the other threads of the bucket look further only while one does.
struct alignas(64) CUserCacheBucket {
  static constexpr int Entries = 3;
  CUserCacheEntry entries[Entries];
  std::atomic<int> overflowing;
};
static_assert(sizeof(CUserCacheBucket) == 64);
// Generous for the threads of a host that process at once (1536 entries); what does not fit
// overflows without a limit.
constexpr int UserCacheBucketBits = 9;
constexpr int UserCacheBuckets = 1 << UserCacheBucketBits;
// In the pools' block, after the first thread slots; null with the fallback pools.
CUserCacheBucket* UserCaches = nullptr;

// The overflow entries: at least one for every user's cache alive, made with the cache (never
// on an audio call) and kept until the module unloads, so that a thread walking them never
// meets freed memory. Since one thread at a time works in a cache, a thread whose bucket is full
// always finds one free. Their list lies in the line after the buckets, not in the module's own
// data, which loading would then write a page more of.
struct COverflowEntry {
  CUserCacheEntry entry;
  COverflowEntry* next;
};
struct alignas(64) CUserCacheOverflow {
  std::atomic<COverflowEntry*> entries{nullptr};
  std::atomic<int> count{0};
  std::atomic<int> cachesAlive{0};
};

// The overflow entries made and not freed yet: outside the pools' block, so that it can still be
// read when they are gone.
std::atomic<int> OverflowEntriesHeld{0};

inline CUserCacheOverflow& userCacheOverflow() noexcept {
  return *reinterpret_cast<CUserCacheOverflow*>(UserCaches + UserCacheBuckets);
}

inline CUserCacheBucket& userCacheBucket(pthread_t self) noexcept {
  return UserCaches[(std::uint64_t(self) * 0x9E3779B97F4A7C15ull) >> (64 - UserCacheBucketBits)];
}

// The overflow entry the calling thread claimed, or null.
__attribute__((noinline)) CUserCacheEntry* overflowEntry(pthread_t self) noexcept {
  for (COverflowEntry* e = userCacheOverflow().entries.load(std::memory_order_acquire); e; e = e->next)
    if (e->entry.thread.load(std::memory_order_relaxed) == self) return &e->entry;
  return nullptr;
}

// The entry the calling thread claimed, or null.
inline CUserCacheEntry* userCacheEntry(pthread_t self, CUserCacheBucket& bucket) noexcept {
  for (CUserCacheEntry& entry : bucket.entries)
    if (entry.thread.load(std::memory_order_relaxed) == self) return &entry;
  if (bucket.overflowing.load(std::memory_order_relaxed) != 0) return overflowEntry(self);
  return nullptr;
}

// A free overflow entry claimed for the calling thread; null only if the users' caches were not
// all made by makeBlockCache.
__attribute__((noinline)) CUserCacheEntry* claimOverflowEntry(pthread_t self) noexcept {
  // Entries others give back meanwhile are found on a later pass.
  for (int pass = 0; pass < 4; ++pass)
    for (COverflowEntry* e = userCacheOverflow().entries.load(std::memory_order_acquire); e; e = e->next) {
      pthread_t none = 0;
      if (e->entry.thread.load(std::memory_order_relaxed) == 0 &&
          e->entry.thread.compare_exchange_strong(none, self, std::memory_order_acquire, std::memory_order_relaxed))
        return &e->entry;
    }
  return nullptr;
}

// A free block's link is the word the shared lists link it by, which a thread still reading a
// list it lost a race on may read at the same time: touched the same relaxed atomic way.
inline void* linkOf(void* block) noexcept { return atomic_queue_detail::readLink(block, 0); }

inline void setLink(void* block, void* next) noexcept { atomic_queue_detail::writeLink(block, 0, next); }

// Offset of the link between batches in a batch's head block (every block holds 16 bytes).
constexpr std::size_t BatchLinkOffset = sizeof(void*);

// The memory page size of every x86-64 Linux system (fresh blocks are carved by it).
constexpr std::uintptr_t PageSize = 4096;
// At most this many fresh blocks come along with one, so that a thread that needs few blocks of
// a class keeps few from the threads that need more.
constexpr std::uintptr_t MaxRunBlocks = 16;

// Moves the blocks the thread keeps of pool's class beyond the batchSize given back last (the
// ones most likely still in the processor's cache) to the shared batches; there must be exactly
// one batch of them.
void giveBatch(CMemoryBlockPool& pool, CThreadClassCache& kept) noexcept {
  void* lastKept = kept.head;
  for (int i = 1; i < pool.batchSize; ++i) lastKept = linkOf(lastKept);
  void* const batch = linkOf(lastKept);
  setLink(lastKept, nullptr);
  kept.count = pool.batchSize;
  OSAtomicEnqueue(&pool.batchList, batch, BatchLinkOffset);
}

// Gives every block kept of pool's class to the shared lists.
void giveClass(CMemoryBlockPool& pool, CThreadClassCache& kept) noexcept {
  // Order no longer matters: whole batches from the front, the rest as single blocks.
  while (kept.count >= pool.batchSize) {
    void* const batch = kept.head;
    void* last = batch;
    for (int i = 1; i < pool.batchSize; ++i) last = linkOf(last);
    kept.head = linkOf(last);
    kept.count -= pool.batchSize;
    setLink(last, nullptr);
    OSAtomicEnqueue(&pool.batchList, batch, BatchLinkOffset);
  }
  while (kept.head) {
    void* const block = kept.head;
    kept.head = linkOf(block);
    OSAtomicEnqueue(&pool.freeList, block, 0);
  }
  kept.count = 0;
}

void giveAll(CThreadCache& cache) noexcept {
  for (int k = 0; k < CMemoryBlockPoolAllocator::PoolCount; ++k)
    giveClass(CMemoryBlockPoolAllocator::Pools[k], cache.classes[k]);
}

// Runs when a thread that kept blocks ends (never after the module unloaded: the key is gone).
// A destructor of the thread that allocates afterwards takes a slot again, and the key brings
// it back here in pthread's next round.
void onThreadEnd(void* value) noexcept {
  auto* cache = static_cast<CThreadCache*>(value);
  giveAll(*cache);
  cache->taken.store(false, std::memory_order_release);
  // The entry among the users' caches that the thread kept between its scopes.
  if (!UserCaches) return;
  const pthread_t self = pthread_self();
  for (CUserCacheEntry& entry : userCacheBucket(self).entries)
    if (entry.thread.load(std::memory_order_relaxed) == self && !entry.cache)
      entry.thread.store(0, std::memory_order_release);
}

// A free slot the calling thread takes as its cache (no heap call while the key's first-level
// table holds it); null when every slot is taken.
__attribute__((noinline)) CThreadCache* takeThreadCacheSlot() noexcept {
  for (int i = FirstThreadCache ? -HeapThreadCaches : 0; i < ThreadCacheSlots; ++i) {
    CThreadCache& slot = i < 0 ? FirstThreadCache[i + HeapThreadCaches] : ThreadCaches[i];
    // A compare-and-swap, not a read first: a slot's first touch is then a single write fault.
    bool free = false;
    if (!slot.taken.compare_exchange_strong(free, true, std::memory_order_acquire, std::memory_order_relaxed)) continue;
    if (pthread_setspecific(ThreadEndKey, &slot) == 0) return &slot;
    slot.taken.store(false, std::memory_order_release);
    return nullptr;
  }
  return nullptr;
}

// The cache the calling thread works in: the user's of its scope, else its slot; null when it
// has taken no slot yet or the key could not be made.
inline CThreadCache* currentCache() noexcept {
  // Only this thread claims or gives up its entry and changes its cache, so what it reads of its
  // own is what it wrote.
  if (UserCaches) {
    const pthread_t self = pthread_self();
    if (CUserCacheEntry* const entry = userCacheEntry(self, userCacheBucket(self)))
      if (entry->cache) return entry->cache;
  }
  if (!ThreadEndKeyMade) return nullptr;
  return static_cast<CThreadCache*>(pthread_getspecific(ThreadEndKey));
}

// The cache the calling thread works in, taking a free slot when it has none. Null when every
// slot is taken or the key could not be made.
inline CThreadCache* threadCache() noexcept {
  if (CThreadCache* const cache = currentCache()) return cache;
  return ThreadEndKeyMade ? takeThreadCacheSlot() : nullptr;
}

// Frees the overflow entries as the pools end, the pools still in place: an entry that is a block
// of its own (as every block is where requests go straight to the system heap) now, one in a
// pool's chunk with its chunk.
void freeOverflowEntries() noexcept {
  for (COverflowEntry* e = userCacheOverflow().entries.exchange(nullptr, std::memory_order_acquire); e;) {
    COverflowEntry* const next = e->next;
    if (reinterpret_cast<const unsigned char*>(e)[-1] == CMemoryBlockPoolAllocator::LargeBlockMark)
      CMemoryBlockPoolAllocator::freemem_inner(e);
    OverflowEntriesHeld.fetch_sub(1, std::memory_order_relaxed);
    e = next;
  }
}

// Built before any other static object of the program and destroyed after all of them but the
// pools: from then on no thread's end may reach the module's code.
struct CPoolsInit {
  CPoolsInit() { CMemoryBlockPoolAllocator::init(); }
  ~CPoolsInit() {
    // Objects a host still holds may release their blocks later, which reads the pools, and a
    // host's audio thread may still be processing, which reads its cache (and outside an audio
    // call the key): all stay (the module stays mapped, so the key's end function does too).
    if (CHostHeldCount::keepsReleasedBlocks()) return;
    if (ThreadEndKeyMade) {
      ThreadEndKeyMade = false;
      pthread_key_delete(ThreadEndKey);
    }
    CMemoryBlockPool* const pools = CMemoryBlockPoolAllocator::Pools;
    if (!pools) return;
    // Their list's head goes with the pools' block.
    if (UserCaches) freeOverflowEntries();
    for (int k = 0; k < CMemoryBlockPoolAllocator::PoolCount; ++k) pools[k].~CMemoryBlockPool();
    FirstThreadCache = nullptr;  // they go with the pools' block
    UserCaches = nullptr;
    if (pools != FallbackPools()) std::free(pools);
  }

  static CMemoryBlockPool* FallbackPools() noexcept { return reinterpret_cast<CMemoryBlockPool*>(FallbackPoolStorage); }
};

// The blocks a thread takes along with a fresh block: some of the chunk's next fresh blocks, linked
// in ascending address order.
struct CFreshRun {
  void* head = nullptr;
  std::int32_t count = 0;
};

// A fresh block of pool, refilling it from the system heap when its newest chunk is used up; null
// when the system heap is exhausted. With run, up to MaxRunBlocks of the chunk's next fresh blocks
// come along, as many as have their header byte and link on the page the block starts on: the
// caller writes that page anyway, so they cost no page of their own, and the blocks after the
// first are taken without the refill lock. The rest of the chunk stays untouched.
void* takeFreshBlocks(CMemoryBlockPool& pool, CFreshRun* run) noexcept {
  for (bool waited = false; !OSSpinLockTry(&pool.refillLock); waited = true) {
    if (!waited) tellSpinWait(&pool.refillLock);
    // Another thread is taking a block: take what it may have given back meanwhile rather than
    // wait idle.
    if (void* block = OSAtomicDequeue(&pool.freeList, 0)) return block;
    cpuRelax();
  }
  if (pool.freshCount == 0) {
    const std::size_t count = static_cast<std::size_t>(pool.blocksPerChunk);
    auto* chunk = static_cast<unsigned char*>(systemAlloc(count * std::size_t(pool.stride) + 24));
    if (!chunk) {
      OSSpinLockUnlock(&pool.refillLock);
      return nullptr;
    }
    std::memcpy(chunk, &pool.chunkList, sizeof pool.chunkList);
    pool.chunkList = chunk;
    pool.freshBlocks = alignedStart(chunk);
    pool.freshCount = pool.blocksPerChunk;
    if (pool.blocksPerChunk < pool.maxBlocksPerChunk) pool.blocksPerChunk *= 2;
  }
  unsigned char* const block = pool.freshBlocks;
  block[-1] = pool.classIndex;
  pool.freshBlocks += pool.stride;
  --pool.freshCount;
  unsigned char* const runStart = pool.freshBlocks;
  std::int32_t taken = 0;
  if (run && pool.freshCount > 0) {
    // The run's blocks are runStart + i * stride whose link word ends on the page.
    const std::uintptr_t pageEnd = (reinterpret_cast<std::uintptr_t>(block) | (PageSize - 1)) + 1;
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(runStart);
    if (start + sizeof(void*) <= pageEnd) {
      std::uintptr_t fitting = (pageEnd - sizeof(void*) - start) / std::uintptr_t(pool.stride) + 1;
      if (fitting > MaxRunBlocks) fitting = MaxRunBlocks;
      taken = fitting < std::uintptr_t(pool.freshCount) ? std::int32_t(fitting) : pool.freshCount;
      pool.freshBlocks += std::ptrdiff_t(taken) * pool.stride;
      pool.freshCount -= taken;
    }
  }
  OSSpinLockUnlock(&pool.refillLock);
  // The run is the caller's alone now: marked and linked outside the lock, the lowest address
  // first.
  void* head = nullptr;
  for (unsigned char* runBlock = runStart + std::ptrdiff_t(taken) * pool.stride; runBlock != runStart;) {
    runBlock -= pool.stride;
    runBlock[-1] = pool.classIndex;
    setLink(runBlock, head);
    head = runBlock;
  }
  if (run) {
    run->head = head;
    run->count = taken;
  }
  return block;
}

}  // namespace

CMemoryBlockPool* CMemoryBlockPoolAllocator::Pools = nullptr;
std::atomic<CMemoryBlockPoolAllocator::Observer> CMemoryBlockPoolAllocator::observer{nullptr};
__attribute__((init_priority(InitOrder::Foundation))) static CPoolsInit PoolsInit;

void CMemoryBlockPool::setup(int k) {
  classIndex = static_cast<std::uint8_t>(k);
  stride = (k + 2) * 16;
  maxBlocksPerChunk = stride < 2048 ? 128 : 64;
  blocksPerChunk = 1;
  // About 128 KB per batch, between 2 and 256 blocks: a thread that allocates and frees a few
  // hundred blocks of up to 512 bytes at a time then works in the blocks it keeps, and the shared
  // lists are met once per batch rather than once every few blocks.
  const int blocks = 131072 / stride;
  batchSize = blocks < 2 ? 2 : blocks > 256 ? 256 : blocks;
}

CMemoryBlockPool::~CMemoryBlockPool() {
  // A host exiting with objects of the module still alive may release them later (or still be
  // processing): their blocks, and every block they reach, stay valid.
  if (CHostHeldCount::keepsReleasedBlocks()) return;
  while (chunkList) {
    void* previous;
    std::memcpy(&previous, chunkList, sizeof previous);
    std::free(chunkList);
    chunkList = previous;
  }
}

void* CMemoryBlockPool::allocateBlocks() noexcept { return takeFreshBlocks(*this, nullptr); }

void CMemoryBlockPoolAllocator::init() {
  static bool done = false;
  if (done) return;
  done = true;
  // One block: the pools, then the first thread cache slots, then the users' cache buckets.
  constexpr std::size_t PoolsSize = sizeof(CMemoryBlockPool) * PoolCount;
  static_assert(PoolsSize % alignof(CThreadCache) == 0 && alignof(CThreadCache) <= alignof(CMemoryBlockPool));
  constexpr std::size_t CachesSize = HeapThreadCaches * sizeof(CThreadCache);
  constexpr std::size_t BucketsOffset =
      (PoolsSize + CachesSize + alignof(CUserCacheBucket) - 1) / alignof(CUserCacheBucket) * alignof(CUserCacheBucket);
  constexpr std::size_t Alignment =
      alignof(CMemoryBlockPool) > alignof(CUserCacheBucket) ? alignof(CMemoryBlockPool) : alignof(CUserCacheBucket);
  constexpr std::size_t BlockSize =
      (BucketsOffset + UserCacheBuckets * sizeof(CUserCacheBucket) + sizeof(CUserCacheOverflow) + Alignment - 1) /
      Alignment * Alignment;
  void* block = std::aligned_alloc(Alignment, BlockSize);
  if (block) {
    auto* const caches = reinterpret_cast<CThreadCache*>(static_cast<unsigned char*>(block) + PoolsSize);
    for (int i = 0; i < HeapThreadCaches; ++i) new (caches + i) CThreadCache();
    FirstThreadCache = caches;
    auto* const buckets = reinterpret_cast<CUserCacheBucket*>(static_cast<unsigned char*>(block) + BucketsOffset);
    for (int i = 0; i < UserCacheBuckets; ++i) new (buckets + i) CUserCacheBucket();
    new (buckets + UserCacheBuckets) CUserCacheOverflow();
    UserCaches = buckets;
  } else {
    block = CPoolsInit::FallbackPools();
  }
  Pools = static_cast<CMemoryBlockPool*>(block);
  for (int k = 0; k < PoolCount; ++k) new (&Pools[k]) CMemoryBlockPool;
  for (int k = 0; k < PoolCount; ++k) Pools[k].setup(k);
  ThreadEndKeyMade = pthread_key_create(&ThreadEndKey, &onThreadEnd) == 0;
}

void CMemoryBlockPoolAllocator::releaseThreadBlocks() noexcept {
  // The thread's own slot, not a user's cache it works in meanwhile.
  if (kPassthrough || !ThreadEndKeyMade) return;
  if (void* const kept = pthread_getspecific(ThreadEndKey)) giveAll(*static_cast<CThreadCache*>(kept));
}

int CMemoryBlockPoolAllocator::keptBlocks(std::uint64_t n) noexcept {
  const int k = sizeClass(n);
  if (kPassthrough || k == LargeBlockMark) return 0;
  const CThreadCache* const cache = currentCache();
  return cache ? cache->classes[k].count : 0;
}

CMemoryBlockCache* CMemoryBlockPoolAllocator::makeBlockCache() noexcept {
  void* const block = allocmem(sizeof(CMemoryBlockCache));
  if (!block) return nullptr;
  // One more overflow entry when the caches alive outnumber them: a user's scope then always
  // finds a free one, however many threads are in a scope at once.
  if (UserCaches) {
    CUserCacheOverflow& overflow = userCacheOverflow();
    if (overflow.cachesAlive.fetch_add(1, std::memory_order_relaxed) + 1 > overflow.count.load(std::memory_order_relaxed)) {
      void* const place = allocmem(sizeof(COverflowEntry));
      if (!place) {
        overflow.cachesAlive.fetch_sub(1, std::memory_order_relaxed);
        freemem_inner(block);
        return nullptr;
      }
      auto* const added = new (place) COverflowEntry{{{0}, nullptr}, overflow.entries.load(std::memory_order_relaxed)};
      while (!overflow.entries.compare_exchange_weak(added->next, added, std::memory_order_release,
                                                     std::memory_order_relaxed)) {
      }
      overflow.count.fetch_add(1, std::memory_order_relaxed);
      OverflowEntriesHeld.fetch_add(1, std::memory_order_relaxed);
    }
  }
  return new (block) CMemoryBlockCache();
}

void CMemoryBlockPoolAllocator::deleteBlockCache(CMemoryBlockCache* cache) noexcept {
  if (!cache) return;
  giveAll(*cache);
  freemem_inner(cache);
  if (UserCaches) userCacheOverflow().cachesAlive.fetch_sub(1, std::memory_order_relaxed);
}

int CMemoryBlockPoolAllocator::overflowEntriesHeld() noexcept {
  return OverflowEntriesHeld.load(std::memory_order_relaxed);
}

// The thread's own slot, if it has one, stays its own meanwhile: the key is neither read nor
// written on the common path.
CBlockCacheScope::CBlockCacheScope(CMemoryBlockCache* cache) noexcept {  // audio thread
  if (kPassthrough || !cache || !UserCaches) return;
  const pthread_t self = pthread_self();
  CUserCacheBucket& bucket = userCacheBucket(self);
  // An outer scope's entry, or the one the thread kept since its last scope.
  if (CUserCacheEntry* const own = userCacheEntry(self, bucket)) {
    entry = own;
    previous = own->cache;
    own->cache = cache;
    return;
  }
  // A thread with a slot of its own gives its slot back when it ends, and its entry with it: it
  // keeps the entry until then, so that its later scopes claim nothing. Any other thread may end
  // unnoticed, so its entry goes back with the scope.
  const bool keep = ThreadEndKeyMade && pthread_getspecific(ThreadEndKey);
  for (CUserCacheEntry& candidate : bucket.entries) {
    pthread_t none = 0;
    if (candidate.thread.load(std::memory_order_relaxed) != 0 ||
        !candidate.thread.compare_exchange_strong(none, self, std::memory_order_acquire, std::memory_order_relaxed))
      continue;
    candidate.cache = cache;
    entry = &candidate;
    release = keep ? Release::Keep : Release::Entry;
    return;
  }
  bucket.overflowing.fetch_add(1, std::memory_order_relaxed);
  CUserCacheEntry* const overflow = claimOverflowEntry(self);
  if (!overflow) {
    bucket.overflowing.fetch_sub(1, std::memory_order_relaxed);
    return;
  }
  overflow->cache = cache;
  entry = overflow;
  release = Release::Overflow;
}

CBlockCacheScope::~CBlockCacheScope() {  // audio thread
  auto* const own = static_cast<CUserCacheEntry*>(entry);
  if (!own) return;
  own->cache = static_cast<CMemoryBlockCache*>(previous);
  if (release == Release::Keep) return;
  own->thread.store(0, std::memory_order_release);
  if (release == Release::Overflow) userCacheBucket(pthread_self()).overflowing.fetch_sub(1, std::memory_order_relaxed);
}

int CMemoryBlockPoolAllocator::sizeClass(std::uint64_t n) noexcept {
  if (n == 0) return 0;
  if (n > MaxPooledSize) return LargeBlockMark;
  return int((n + 15) >> 4) - 1;
}

namespace {

// A block of pool's class for a thread with an empty cache: a whole batch when one is shared
// (the rest is kept), else up to a batch of single blocks, else a fresh block (the fresh blocks
// on its page are kept).
__attribute__((noinline)) void* takeShared(CMemoryBlockPool& pool, CThreadClassCache& kept) noexcept {
  if (void* batch = OSAtomicDequeue(&pool.batchList, BatchLinkOffset)) {
    kept.head = linkOf(batch);
    kept.count = pool.batchSize - 1;
    return batch;
  }
  void* const first = OSAtomicDequeue(&pool.freeList, 0);
  if (!first) {
    // The cache is empty, so the run becomes all of it.
    CFreshRun run;
    void* const block = takeFreshBlocks(pool, &run);
    kept.head = run.head;
    kept.count = run.count;
    return block;
  }
  for (int i = 1; i < pool.batchSize; ++i) {
    void* const block = OSAtomicDequeue(&pool.freeList, 0);
    if (!block) break;
    setLink(block, kept.head);
    kept.head = block;
    ++kept.count;
  }
  return first;
}

// A block of pool's class for a thread without a cache, straight from the shared lists.
__attribute__((noinline)) void* takeUncached(CMemoryBlockPool& pool) noexcept {
  if (void* block = OSAtomicDequeue(&pool.freeList, 0)) return block;
  if (void* batch = OSAtomicDequeue(&pool.batchList, BatchLinkOffset)) {
    // A thread past its end takes a batch apart: the rest goes to the single blocks.
    for (void* rest = linkOf(batch); rest;) {
      void* const next = linkOf(rest);
      OSAtomicEnqueue(&pool.freeList, rest, 0);
      rest = next;
    }
    return batch;
  }
  return pool.allocateBlocks();
}

// The common path stays small: everything beyond taking a kept block is called out of line.
void* allocateUnobserved(std::uint64_t n) noexcept {
  const int k = CMemoryBlockPoolAllocator::sizeClass(n);
  if (kPassthrough || k == CMemoryBlockPoolAllocator::LargeBlockMark) return allocateLarge(n);
  // The pool is looked at only off the common path.
  CThreadCache* const cache = threadCache();
  if (!cache) return takeUncached(CMemoryBlockPoolAllocator::Pools[k]);
  CThreadClassCache& kept = cache->classes[k];
  if (void* const block = kept.head) {
    kept.head = linkOf(block);
    --kept.count;
    return block;
  }
  return takeShared(CMemoryBlockPoolAllocator::Pools[k], kept);
}

}  // namespace

void* CMemoryBlockPoolAllocator::allocmem(std::uint64_t n) noexcept {
  if (!observe(Request::Pool)) return nullptr;
  return allocateUnobserved(n);
}

void CMemoryBlockPoolAllocator::freemem_inner(void* p) noexcept {
  // The module's static teardown began while a host still held its objects: the block stays as
  // it is, since they (or static objects ended meanwhile) may still read it.
  if (CHostHeldCount::keepsReleasedBlocks()) {
    keptForLateReaders(p);
    return;
  }
  auto* block = static_cast<unsigned char*>(p);
  const std::uint8_t k = block[-1];
  if (k == LargeBlockMark) {
    std::free(block - 10 - block[-10]);
    return;
  }
  CMemoryBlockPool& pool = Pools[k];
  CThreadCache* const cache = kPassthrough ? nullptr : threadCache();
  if (!cache) {
    OSAtomicEnqueue(&pool.freeList, p, 0);
    return;
  }
  CThreadClassCache& kept = cache->classes[k];
  setLink(p, kept.head);
  kept.head = p;
  if (++kept.count >= 2 * pool.batchSize) giveBatch(pool, kept);
}

std::uint64_t CMemoryBlockPoolAllocator::blockSize(const void* p) noexcept {
  auto* block = static_cast<const unsigned char*>(p);
  const std::uint8_t k = block[-1];
  if (k != LargeBlockMark) return (std::uint64_t(k) + 1) * 16;
  std::uint64_t n;
  std::memcpy(&n, block - 9, sizeof n);
  return n;
}

void* CMemoryBlockPoolAllocator::reallocmem(void* p, std::uint64_t n) noexcept {
  if (!p) return allocmem(n);
  const std::uint64_t oldSize = blockSize(p);
  if (!observe(Request::Pool)) return nullptr;
  void* fresh = allocateUnobserved(n);
  if (!fresh) return nullptr;
  std::memcpy(fresh, p, oldSize < n ? oldSize : n);
  freemem_inner(p);
  return fresh;
}

}  // namespace qen
