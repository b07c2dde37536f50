#include "Core/CZipStateCache.h"

#include <initializer_list>

#include "Core/InitOrder.h"

namespace qen {

namespace {

// Ended before the allocator's pools go, since zlib's blocks return to them.
__attribute__((init_priority(InitOrder::System))) CZipStateCache Cache;

}  // namespace

CZipStateCache::~CZipStateCache() {
  for (CZipState* list : {deflaters, inflaters}) {
    while (list) {
      CZipState* next = list->next;
      end(list);
      list = next;
    }
  }
  deflaters = inflaters = nullptr;
}

CZipState* CZipStateCache::take(int level) noexcept {
  CZipState* found = nullptr;
  OSSpinLockLock(&Cache.lock);
  CZipState** link = level == CZipState::InflateLevel ? &Cache.inflaters : &Cache.deflaters;
  for (; *link; link = &(*link)->next) {
    if ((*link)->level == level) {
      found = *link;
      *link = found->next;
      found->next = nullptr;
      break;
    }
  }
  OSSpinLockUnlock(&Cache.lock);
  return found;
}

void CZipStateCache::give(CZipState* state) noexcept {
  if (!state) return;
  const bool inflating = state->level == CZipState::InflateLevel;
  // Reset leaves the tables allocated and starts the next stream from scratch.
  const int reset = inflating ? inflateReset(&state->zlib) : deflateReset(&state->zlib);
  if (reset != Z_OK) {
    end(state);
    return;
  }
  state->zlib.next_in = nullptr;
  state->zlib.avail_in = 0;
  state->zlib.next_out = nullptr;
  state->zlib.avail_out = 0;
  // The state given back last is kept first; what falls beyond the limit is ended.
  OSSpinLockLock(&Cache.lock);
  CZipState*& list = inflating ? Cache.inflaters : Cache.deflaters;
  state->next = list;
  list = state;
  CZipState* dropped = list;
  for (int i = 1; i < KeptPerKind && dropped; ++i) dropped = dropped->next;
  CZipState* beyond = dropped ? dropped->next : nullptr;
  if (dropped) dropped->next = nullptr;
  OSSpinLockUnlock(&Cache.lock);
  while (beyond) {
    CZipState* next = beyond->next;
    end(beyond);
    beyond = next;
  }
}

void CZipStateCache::end(CZipState* state) noexcept {
  if (!state) return;
  if (state->level == CZipState::InflateLevel)
    inflateEnd(&state->zlib);
  else
    deflateEnd(&state->zlib);
  delete state;
}

}  // namespace qen
