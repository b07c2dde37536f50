#pragma once
// Item policy of CStructArray: every item is allocated on its own.
#include <new>
#include <type_traits>

#include "Core/CMemoryBlockPoolAllocator.h"

namespace qen {

/// Slots hold pointers to separately allocated items, made with T's own operator new (the
/// block pool for CCheckedObject types, the general heap otherwise) and deleted likewise. Only
/// the pointers move, so every item keeps its address for its whole life. An item the heap
/// refuses leaves its slot null and the make functions report false; nothing is thrown.
template <class T>
struct CStructArrayAllocator {
  using SlotType = T*;

  static T& item(SlotType slot) noexcept { return *slot; }
  /// Allocates a default item into the slot; false when the heap refuses it.
  static bool allocateItem(SlotType* slot) {
    *slot = make();
    return *slot != nullptr;
  }
  /// Allocates an item made from value into the slot; false when the heap refuses it.
  template <class U>
  static bool allocateItem(SlotType* slot, const U& value) {
    *slot = make(value);
    return *slot != nullptr;
  }
  /// Allocates default items into the slots first .. end-1, in index order; returns the index
  /// of the first slot the heap refused (end when all were made).
  static int allocateItems(SlotType* slots, int first, int end) {
    for (int i = first; i < end; ++i)
      if (!allocateItem(slots + i)) return i;
    return end;
  }
  /// Deletes the item of the slot; a null slot is skipped.
  static void deallocateItem(SlotType* slot) noexcept { delete *slot; }
  /// Deletes the items newCount .. count-1, highest index first.
  static void deallocateItems(SlotType* slots, int count, int newCount) noexcept {
    for (int i = count - 1; i >= newCount; --i) deallocateItem(slots + i);
  }

 private:
  // A checked object's own new gives null on exhaustion; any other type takes the general
  // heap's non-throwing form, so an exhausted heap never ends the process.
  template <class... Args>
  static T* make(const Args&... args) {
    if constexpr (std::is_base_of_v<CCheckedObject, T>)
      return new T(args...);
    else
      return new (std::nothrow) T(args...);
  }
};

}  // namespace qen
