#pragma once
// A flat sequence that a composite process rebuilds when its structure changes and walks
// every block.
#include "Core/CBuffer.h"

namespace qen {

/// Items in order, always followed by a value-initialised terminator (a null pointer, an entry
/// of nulls), so a walk needs no count. Rebuilding reuses the storage: clearing and adding no
/// more items than it held before allocates nothing; the storage grows by half its capacity
/// plus one. Used on the graph's thread only.
template <class T>
class CAudioProcessSeq {
 public:
  /// An empty sequence: just the terminator.
  CAudioProcessSeq() noexcept {
    (void)items.allocinit(1);
    items[0] = T{};
  }
  CAudioProcessSeq(const CAudioProcessSeq&) = delete;
  CAudioProcessSeq& operator=(const CAudioProcessSeq&) = delete;

  /// Empties the sequence; the storage stays.
  void clear() noexcept {
    count = 0;
    items[0] = T{};
  }
  /// Appends item before the terminator; false, with the sequence unchanged, when memory is
  /// exhausted.
  bool add(const T& item) noexcept {
    if (!items.updateCapacity(count + 2)) return false;
    items[count++] = item;
    items[count] = T{};
    return true;
  }
  /// The first item; the items end at the terminator.
  const T* begin() const noexcept { return items.getData(); }
  /// Number of items before the terminator.
  int getCount() const noexcept { return count; }

 private:
  CBuffer<T, 48> items;
  int count = 0;
};

}  // namespace qen
