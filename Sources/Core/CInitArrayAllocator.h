#pragma once
// Item policy of CInitArray: items are constructed in place in the slots.
#include <new>

namespace qen {

/// Slots are raw storage for one T each; items are constructed and destroyed in place and
/// moved bytewise when the array grows or shifts, so T must stay valid after a byte-wise move
/// (cptr, CPtrKeeper, points, small records).
template <class T>
struct CInitArrayAllocator {
  /// Raw, suitably aligned storage for one T; constructing and destroying is the policy's job.
  struct StorageType {
    alignas(T) unsigned char bytes[sizeof(T)];
  };
  using SlotType = StorageType;

  static T& item(SlotType& slot) noexcept { return *std::launder(reinterpret_cast<T*>(slot.bytes)); }
  static const T& item(const SlotType& slot) noexcept {
    return *std::launder(reinterpret_cast<const T*>(slot.bytes));
  }
  /// Default-constructs an item in the slot (cptr and CPtrKeeper start null).
  /// Always succeeds: the slot is the item's storage.
  static bool allocateItem(SlotType* slot) {
    ::new (static_cast<void*>(slot->bytes)) T();
    return true;
  }
  /// Constructs an item from value in the slot.
  template <class U>
  static bool allocateItem(SlotType* slot, const U& value) {
    ::new (static_cast<void*>(slot->bytes)) T(value);
    return true;
  }
  /// Default-constructs the items first .. end-1; returns end.
  static int allocateItems(SlotType* slots, int first, int end) {
    for (int i = first; i < end; ++i) allocateItem(slots + i);
    return end;
  }
  /// Destroys the item in the slot.
  static void deallocateItem(SlotType* slot) noexcept { item(*slot).~T(); }
  /// Destroys the items newCount .. count-1, highest index first.
  static void deallocateItems(SlotType* slots, int count, int newCount) noexcept {
    for (int i = count - 1; i >= newCount; --i) deallocateItem(slots + i);
  }
};

}  // namespace qen
