// Parameter change events: the copy of a change and the merge of a later change into it.
#include "Audio/CAudioEvent.h"

#include <climits>
#include <cstring>

namespace qen {

namespace {

// Doubles of count elements of layout, or -1 when the layout or the size is unusable.
int doublesOf(const CAudioParamStorageInfo& layout, int count) noexcept {
  if (layout.esize < 1 || count < 0) return -1;
  const std::int64_t n = std::int64_t(count) * layout.esize;
  return n > INT_MAX / std::int64_t(sizeof(double)) ? -1 : int(n);
}

}  // namespace

std::atomic<std::int64_t> CAudioEvent::liveCount{0};
std::atomic<bool> CAudioEvent::liveCounting{false};

CAudioEvent::CAudioEvent(CAudioParam* param, const CAudioParamChangeData& source) noexcept
    : param(param), change(source), counted(liveCounting.load(std::memory_order_relaxed)) {
  if (counted) liveCount.fetch_add(1, std::memory_order_relaxed);
  change.values = nullptr;
  change.data = &itemTable;
  if (source.count < 1) {
    change.count = source.count < 0 ? 0 : source.count;
    return;
  }
  const int n = doublesOf(source.storageInfo, source.count);
  if (n > 0 && source.values) valueBuffer.allocinit(n);
  if (!valueBuffer.getData()) {
    valid = false;
    change.count = 0;
    return;
  }
  copyValues(valueBuffer.getData(), source.values, source.data, source.count);
  updatePointers();
}

CAudioEvent::~CAudioEvent() {
  if (counted) liveCount.fetch_sub(1, std::memory_order_relaxed);
}

void CAudioEvent::copyValues(double* dest, const double* values, const CAudioParamData* table, int count) noexcept {
  if (count <= 0) return;
  if (change.storageInfo.hasItems()) {
    for (int k = 0; k < count; ++k) dest[k] = itemTable.copyItem(CAudioParamData::toId(values[k]), table);
  } else {
    std::memcpy(dest, values, std::size_t(count) * std::size_t(change.storageInfo.esize) * sizeof(double));
  }
}

void CAudioEvent::removeItems(int from, int to) noexcept {
  if (!change.storageInfo.hasItems()) return;
  for (int k = from; k < to; ++k) itemTable.removeItem(CAudioParamData::toId(valueBuffer[k]));
}

void CAudioEvent::updatePointers() noexcept {
  change.values = change.count > 0 ? valueBuffer.getData() : nullptr;
  change.data = &itemTable;
}

bool CAudioEvent::replaceValues(const CAudioParamChangeData& source, int count) noexcept {
  CBuffer<double, 64> fresh;
  const int n = doublesOf(change.storageInfo, count);
  if (n < 0) return false;
  fresh.allocinit(n);
  if (n > 0 && !fresh.getData()) return false;
  removeItems(0, change.count);
  valueBuffer.moveFrom(fresh);
  copyValues(valueBuffer.getData(), source.values, source.data, count);
  return true;
}

bool CAudioEvent::combine(const CAudioParamChangeData& later) noexcept {
  // A change made before the event's (a batch handed over after it) goes after it unmerged,
  // for the audio side to drop where the event replaced it.
  if (later.stamp < change.stamp || !mergeValues(later)) return false;
  change.stamp = later.stamp;
  return true;
}

bool CAudioEvent::mergeValues(const CAudioParamChangeData& later) noexcept {
  if (later.storageInfo != change.storageInfo || !valid) return false;
  if (later.count < 0 || (later.count > 0 && !later.values)) return false;
  const int esize = change.storageInfo.esize;
  CAudioParamChangeData& event = change;

  if (later.first > event.first) {
    // The later change starts inside this event or right after it.
    const std::int64_t offset64 = std::int64_t(later.first) - event.first;
    if (offset64 > event.count) return false;
    const int offset = int(offset64);
    const std::int64_t end64 = offset64 + later.count;
    const int needed = end64 > event.count ? doublesOf(change.storageInfo, int(end64 > INT_MAX ? -1 : end64)) : 0;
    if (needed < 0) return false;
    const int end = int(end64);
    if (end > event.count && needed > valueBuffer.getCapacity()) {
      // Grown into a fresh buffer first, so that a refused allocation leaves the event intact.
      CBuffer<double, 64> grown;
      grown.allocinit(needed);
      if (!grown.getData()) return false;
      if (event.count > 0)
        std::memcpy(grown.getData(), valueBuffer.getData(), std::size_t(event.count) * esize * sizeof(double));
      valueBuffer.moveFrom(grown);
    }
    // Elements the later change overwrites, and those its truncation drops, lose their items.
    const int overwrittenEnd = end < event.count ? end : event.count;
    removeItems(offset, later.isTruncating ? event.count : overwrittenEnd);
    if (end > event.count) event.count = end;
    copyValues(valueBuffer.getData() + std::int64_t(offset) * esize, later.values, later.data, later.count);
    if (later.isTruncating) {
      event.count = end;
      event.isTruncating = true;
    }
    updatePointers();
    return true;
  }

  if (later.isTruncating) {
    // Starting at or before this event and cutting the group after its own end, the later
    // change supersedes the event whether or not the ranges touch.
    if (!replaceValues(later, later.count)) return false;
    event.first = later.first;
    event.count = later.count;
    event.isTruncating = true;
    updatePointers();
    return true;
  }

  if (std::int64_t(event.first) > std::int64_t(later.first) + later.count) return false;
  const int total = int(std::int64_t(event.first) + event.count - later.first);
  if (total > later.count) {
    // The event reaches past the later change: its values first, then the event's tail.
    const int kept = later.count - (event.first - later.first);  // first element of the event kept
    const int n = doublesOf(change.storageInfo, total);
    if (n < 0) return false;
    CBuffer<double, 64> merged;
    merged.allocinit(n);
    if (!merged.getData()) return false;
    copyValues(merged.getData(), later.values, later.data, later.count);
    std::memcpy(merged.getData() + std::int64_t(later.count) * esize, valueBuffer.getData() + std::int64_t(kept) * esize,
                std::size_t(event.count - kept) * esize * sizeof(double));
    removeItems(0, kept);
    valueBuffer.moveFrom(merged);
    event.count = total;
  } else {
    if (!replaceValues(later, later.count)) return false;
    event.count = later.count;
  }
  event.first = later.first;
  updatePointers();
  return true;
}

}  // namespace qen
