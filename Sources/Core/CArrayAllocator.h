#pragma once
// Item policy of CArray: the slots hold plain values.
#include <new>

namespace qen {

/// Slots are the values themselves. Nothing is constructed for a default item (its slot stays
/// unwritten) and nothing is destroyed; a given value is converted to T and copied in. Items
/// move bytewise when the array grows or shifts.
template <class T>
struct CArrayAllocator {
  using SlotType = T;

  static T& item(SlotType& slot) noexcept { return slot; }
  static const T& item(const SlotType& slot) noexcept { return slot; }
  /// Leaves the slot unwritten; always succeeds.
  static bool allocateItem(SlotType*) noexcept { return true; }
  /// Copies value, converted to T, into the slot (a cptr or CPtrKeeper gives its raw pointer).
  template <class U>
  static bool allocateItem(SlotType* slot, const U& value) {
    ::new (static_cast<void*>(slot)) T(static_cast<T>(value));
    return true;
  }
  /// Leaves the slots first .. end-1 unwritten; returns end.
  static int allocateItems(SlotType*, int, int end) noexcept { return end; }
  static void deallocateItem(SlotType*) noexcept {}
  static void deallocateItems(SlotType*, int, int) noexcept {}
};

}  // namespace qen
