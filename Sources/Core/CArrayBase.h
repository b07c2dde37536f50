#pragma once
// The growable array template behind CArray, CInitArray and CStructArray.
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "Core/CBuffer.h"
#include "Core/CValueOrder.h"

namespace qen {

/// Growable array of T whose first N bytes of slots live inside the object; longer storage
/// comes from one block of MemAllocator and is never given back before destruction. The item
/// policy (CArrayAllocator, CInitArrayAllocator, CStructArrayAllocator) decides what a slot
/// holds and how items are made and destroyed. Adding one item to a full array grows it to
/// 2n+1 slots; resizing and assignment grow in steps of c + c/2 + 1. No index is checked and
/// nothing reports an error. Several items are always destroyed from the highest index down.
/// Not thread-safe.
template <class T, int N, class Policy, class MemAllocator>
class CArrayBase {
 public:
  using SlotType = typename Policy::SlotType;

  /// An empty array with no storage yet.
  CArrayBase() noexcept {}
  /// n default items.
  explicit CArrayBase(int n) { setItemCount(n); }
  /// A copy of each of other's items; the capacity is exactly other's count.
  CArrayBase(const CArrayBase& other) {
    m_slots.allocinit(other.m_count);
    copyItemsFrom(other);
  }
  /// Takes over other's storage and items; other is left empty with no storage.
  CArrayBase(CArrayBase&& other) noexcept : m_count(other.m_count) {
    m_slots.moveFrom(other.m_slots);
    other.m_count = 0;
  }
  ~CArrayBase() { Policy::deallocateItems(m_slots.getData(), m_count, 0); }

  /// Destroys its own items, grows in steps to hold other's count and copies other's items.
  /// Assigning an array to itself keeps its content.
  CArrayBase& operator=(const CArrayBase& other) {
    if (this == &other) return *this;
    clear();
    m_slots.updateCapacity(other.m_count);
    copyItemsFrom(other);
    return *this;
  }
  /// Destroys its own items and takes over other's storage and items.
  CArrayBase& operator=(CArrayBase&& other) noexcept {
    if (this == &other) return *this;
    clear();
    m_slots.moveFrom(other.m_slots);
    m_count = other.m_count;
    other.m_count = 0;
    return *this;
  }

  /// Appends a default item (for CArray an unwritten slot) and returns it.
  T& add() {
    growForOneMore();
    Policy::allocateItem(slot(m_count));
    return (*this)[m_count++];
  }

  /// Appends an item made from value and returns it. value may be an item of this array.
  template <class U>
  T& add(const U& value) {
    if (m_count == m_slots.getCapacity()) {
      if constexpr (std::is_same_v<U, T> && std::is_copy_constructible_v<T>) {
        // Growing may move the slots, and value with them.
        if (holds(&value)) {
          const T copy(value);
          return add(copy);
        }
      }
      growForOneMore();
    }
    Policy::allocateItem(slot(m_count), value);
    return (*this)[m_count++];
  }

  /// The first item equal to value, appending value when there is none.
  template <class U>
  T& addUnique(const U& value) {
    const int index = find(value);
    return index >= 0 ? (*this)[index] : add(value);
  }

  /// Moves the items index .. count-1 up one place and puts a default item at index
  /// (0 <= index <= count); returns it.
  T& insert(int index) {
    growForOneMore();
    SlotType* const at = slot(index);
    std::memmove(static_cast<void*>(at + 1), static_cast<const void*>(at),
                 std::size_t(m_count - index) * sizeof(SlotType));
    Policy::allocateItem(at);
    ++m_count;
    return (*this)[index];
  }

  /// Destroys the item at index and moves the items after it down one place.
  void erase(int index) {
    SlotType* const at = slot(index);
    Policy::deallocateItem(at);
    --m_count;
    std::memmove(static_cast<void*>(at), static_cast<const void*>(at + 1),
                 std::size_t(m_count - index) * sizeof(SlotType));
  }

  /// Erases the first item equal to value; nothing when there is none.
  template <class U>
  void remove(const U& value) {
    const int index = find(value);
    if (index >= 0) erase(index);
  }

  /// The lowest index whose item equals value (the item type's own equality; strings by
  /// compare()), or -1.
  template <class U>
  int find(const U& value) const {
    for (int i = 0; i < m_count; ++i)
      if (CValueOrder::equals((*this)[i], value)) return i;
    return -1;
  }

  /// Grows (new items default, for CArray unwritten) or shrinks (items destroyed from the
  /// highest index down) to n items, n >= 0. The capacity is never lowered.
  void setItemCount(int n) {
    if (n > m_count) {
      m_slots.updateCapacity(n);
      Policy::allocateItems(m_slots.getData(), m_count, n);
    } else {
      Policy::deallocateItems(m_slots.getData(), m_count, n);
    }
    m_count = n;
  }

  /// Destroys every item, highest index first; the storage stays for reuse.
  void clear() noexcept {
    Policy::deallocateItems(m_slots.getData(), m_count, 0);
    m_count = 0;
  }

  /// The item at index (0 <= index < count), unchecked.
  T& operator[](int index) noexcept { return Policy::item(m_slots.getData()[index]); }
  const T& operator[](int index) const noexcept { return Policy::item(m_slots.getData()[index]); }

  /// The number of live items.
  int getItemCount() const noexcept { return m_count; }
  /// The number of slots the storage holds.
  int getCapacity() const noexcept { return m_slots.getCapacity(); }
  /// True while the slots are the ones inside the array object.
  bool isInline() const noexcept { return m_slots.isInline(); }

 private:
  SlotType* slot(int index) noexcept { return m_slots.getData() + index; }

  void growForOneMore() {
    if (m_count == m_slots.getCapacity()) m_slots.increaseCapacity(2 * m_count + 1);
  }

  bool holds(const void* p) const noexcept {
    const auto a = reinterpret_cast<std::uintptr_t>(p);
    const auto first = reinterpret_cast<std::uintptr_t>(m_slots.getData());
    return m_slots.getData() && a >= first && a < first + std::uintptr_t(getCapacity()) * sizeof(SlotType);
  }

  // Copies other's items in index order into slots that are already there.
  void copyItemsFrom(const CArrayBase& other) {
    for (int i = 0; i < other.m_count; ++i) {
      Policy::allocateItem(slot(i), other[i]);
      m_count = i + 1;
    }
  }

  std::int32_t m_count = 0;
  CBuffer<SlotType, N, MemAllocator> m_slots;
};

}  // namespace qen
