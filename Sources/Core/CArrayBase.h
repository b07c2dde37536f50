#pragma once
// The growable array template behind CArray, CInitArray and CStructArray.
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "Core/CBuffer.h"
#include "Core/CValueOrder.h"

namespace qen {

/// Growable array of T whose first N bytes of slots live inside the object; longer storage
/// comes from one block of MemAllocator and is never given back before destruction. The item
/// policy (CArrayAllocator, CInitArrayAllocator, CStructArrayAllocator) decides what a slot
/// holds and how items are made and destroyed. Adding one item to a full array grows it to
/// 2n+1 slots; resizing and assignment grow in steps of c + c/2 + 1. No index is checked.
/// When the heap refuses storage or an item, the array keeps what it held: setItemCount says
/// so by its result, add and insert add nothing (the count shows it) and hand back a spare
/// item that belongs to no array. Several items are always destroyed from the highest index
/// down. Not thread-safe.
template <class T, int N, class Policy, class MemAllocator>
class CArrayBase {
 public:
  using SlotType = typename Policy::SlotType;

  /// An empty array with no storage yet.
  CArrayBase() noexcept {}
  /// n default items.
  explicit CArrayBase(int n) { setItemCount(n); }
  /// A copy of each of other's items; the capacity is exactly other's count. When the heap
  /// refuses, the copy holds the items made before the refusal.
  CArrayBase(const CArrayBase& other) {
    if (m_slots.allocinit(other.m_count)) copyItemsFrom(other);
  }
  /// Takes over other's storage and items; other is left empty with no storage.
  CArrayBase(CArrayBase&& other) noexcept : m_count(other.m_count) {
    m_slots.moveFrom(other.m_slots);
    other.m_count = 0;
  }
  ~CArrayBase() { Policy::deallocateItems(m_slots.getData(), m_count, 0); }

  /// Destroys its own items, grows in steps to hold other's count and copies other's items.
  /// Assigning an array to itself keeps its content. When the heap refuses the storage the
  /// array keeps its own items; when it refuses an item, it holds the items copied before.
  CArrayBase& operator=(const CArrayBase& other) {
    if (this == &other) return *this;
    if (!m_slots.updateCapacity(other.m_count)) return *this;
    clear();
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

  /// Appends a default item (for CArray an unwritten slot) and returns it. When the heap
  /// refuses, nothing is added and the result is spareItem().
  T& add() {
    if (!growForOneMore() || !Policy::allocateItem(slot(m_count))) return spareItem();
    return (*this)[m_count++];
  }

  /// Appends an item made from value and returns it. value may be an item of this array.
  /// When the heap refuses, nothing is added and the result is spareItem().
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
      if (!growForOneMore()) return spareItem();
    }
    if (!Policy::allocateItem(slot(m_count), value)) return spareItem();
    return (*this)[m_count++];
  }

  /// The first item equal to value, appending value when there is none.
  template <class U>
  T& addUnique(const U& value) {
    const int index = find(value);
    return index >= 0 ? (*this)[index] : add(value);
  }

  /// Moves the items index .. count-1 up one place and puts a default item at index
  /// (0 <= index <= count); returns it. When the heap refuses, the items stay where they were
  /// and the result is spareItem().
  T& insert(int index) {
    if (!growForOneMore()) return spareItem();
    SlotType* const at = slot(index);
    const std::size_t moved = std::size_t(m_count - index) * sizeof(SlotType);
    std::memmove(static_cast<void*>(at + 1), static_cast<const void*>(at), moved);
    if (!Policy::allocateItem(at)) {
      std::memmove(static_cast<void*>(at), static_cast<const void*>(at + 1), moved);
      return spareItem();
    }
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
  /// highest index down) to n items, n >= 0. The capacity is never lowered. False when the
  /// heap refuses the storage or an item: the array then keeps exactly its old items.
  bool setItemCount(int n) {
    if (n > m_count) {
      if (!m_slots.updateCapacity(n)) return false;
      const int made = Policy::allocateItems(m_slots.getData(), m_count, n);
      if (made < n) {
        Policy::deallocateItems(m_slots.getData(), made, m_count);
        return false;
      }
    } else {
      Policy::deallocateItems(m_slots.getData(), m_count, n);
    }
    m_count = n;
    return true;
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

  /// What add and insert hand back when the heap refuses: a default item of the calling
  /// thread that belongs to no array, made afresh on every refusal, so a caller that writes
  /// to the result harms nothing. A caller that must know compares the count.
  /// Its thread-local storage is reached through the module's one TLS slot (local-dynamic), not
  /// a slot of each array type's own that loading must fill.
  static T& spareItem() {
    alignas(T) [[gnu::tls_model("local-dynamic")]] static thread_local unsigned char storage[sizeof(T)];
    [[gnu::tls_model("local-dynamic")]] static thread_local bool made = false;
    T* item = std::launder(reinterpret_cast<T*>(storage));
    if (made) item->~T();
    made = false;
    ::new (static_cast<void*>(storage)) T();
    made = true;
    return *item;
  }

 private:
  SlotType* slot(int index) noexcept { return m_slots.getData() + index; }

  bool growForOneMore() {
    return m_count < m_slots.getCapacity() || m_slots.increaseCapacity(2 * m_count + 1);
  }

  bool holds(const void* p) const noexcept {
    const auto a = reinterpret_cast<std::uintptr_t>(p);
    const auto first = reinterpret_cast<std::uintptr_t>(m_slots.getData());
    return m_slots.getData() && a >= first && a < first + std::uintptr_t(getCapacity()) * sizeof(SlotType);
  }

  // Copies other's items in index order into slots that are already there, up to the first
  // item the heap refuses.
  void copyItemsFrom(const CArrayBase& other) {
    for (int i = 0; i < other.m_count; ++i) {
      if (!Policy::allocateItem(slot(i), other[i])) return;
      m_count = i + 1;
    }
  }

  std::int32_t m_count = 0;
  CBuffer<SlotType, N, MemAllocator> m_slots;
};

}  // namespace qen
