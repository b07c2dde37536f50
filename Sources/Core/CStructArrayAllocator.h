#pragma once
// Item policy of CStructArray: every item is allocated on its own.

namespace qen {

/// Slots hold pointers to separately allocated items, made with T's own operator new (the
/// block pool for CCheckedObject types, the general heap otherwise) and deleted likewise. Only
/// the pointers move, so every item keeps its address for its whole life.
template <class T>
struct CStructArrayAllocator {
  using SlotType = T*;

  static T& item(SlotType slot) noexcept { return *slot; }
  /// Allocates a default item into the slot.
  static void allocateItem(SlotType* slot) { *slot = new T(); }
  /// Allocates an item made from value into the slot.
  template <class U>
  static void allocateItem(SlotType* slot, const U& value) {
    *slot = new T(value);
  }
  /// Allocates default items into the slots first .. end-1, in index order.
  static void allocateItems(SlotType* slots, int first, int end) {
    for (int i = first; i < end; ++i) allocateItem(slots + i);
  }
  /// Deletes the item of the slot; a null slot is skipped.
  static void deallocateItem(SlotType* slot) noexcept { delete *slot; }
  /// Deletes the items newCount .. count-1, highest index first.
  static void deallocateItems(SlotType* slots, int count, int newCount) noexcept {
    for (int i = count - 1; i >= newCount; --i) deallocateItem(slots + i);
  }
};

}  // namespace qen
