#pragma once
// Singly linked queue whose items cycle through a free list over never-moving block storage.
#include "Core/CBuffer.h"

namespace qen {

/// A queue of plain records T linked through their own `T* next` member, appended at the tail.
/// Items come from Storage (CPyramidalBuffer<T> or CIncrementalBuffer<T, shift, max>), which
/// grows one block at a time and never moves an item; removed items go to a free list, so once
/// the storage has grown, appending allocates nothing (fit for the audio thread). The list
/// neither constructs nor destroys items and leaves their payload as it finds it. Blocks are
/// freed only with the list. No locks: the owner guards it.
template <class T, class Storage>
class CLinkedListTail {
 public:
  CLinkedListTail() noexcept = default;
  CLinkedListTail(const CLinkedListTail&) = delete;
  CLinkedListTail& operator=(const CLinkedListTail&) = delete;

  /// Appends a spare item at the tail and returns it, growing the storage by one block when no
  /// spare item is left. Null only when the storage's block table is full or memory is out.
  T* allocateItem() noexcept {
    if (!m_free && !growByOneBlock()) return nullptr;
    T* const item = m_free;
    m_free = item->next;
    if (!m_head)
      m_head = item;
    else
      m_tail->next = item;
    item->next = nullptr;
    m_tail = item;
    return item;
  }

  /// Grows the storage, one block at a time, until it holds at least count items (listed and
  /// spare), so that many can be appended later without growing it; for set-up, off the audio
  /// thread. False when the block table is full or memory is out (the blocks made stay).
  bool reserve(int count) noexcept {
    while (m_storage.getCapacity() < count)
      if (!growByOneBlock()) return false;
    return true;
  }

  /// Unlinks item, whose predecessor in the list is previous (null for the head), and makes it
  /// spare.
  void removeItem(T* item, T* previous) noexcept {
    if (!previous)
      m_head = item->next;
    else
      previous->next = item->next;
    if (!item->next) m_tail = previous;
    item->next = m_free;
    m_free = item;
  }

  /// Makes every item of the list spare at once, whatever the list's length. The owner
  /// releases what the items refer to first.
  void clear() noexcept {
    if (!m_head) return;
    m_tail->next = m_free;
    m_free = m_head;
    m_head = nullptr;
  }

  /// The first item (iterate along next until null), or null for an empty list.
  T* getHead() const noexcept { return m_head; }
  /// The last item; meaningful only while the list is not empty.
  T* getTail() const noexcept { return m_tail; }
  /// True when no item is listed.
  bool isEmpty() const noexcept { return m_head == nullptr; }
  /// The block storage (its capacity counts listed and spare items).
  const Storage& getStorage() const noexcept { return m_storage; }

 private:
  template <class U, class A>
  static bool growStorage(CPyramidalBuffer<U, A>& storage) noexcept {
    return storage.grow();
  }
  template <class U, int Shift, int MaxBlocks, class A>
  static bool growStorage(CIncrementalBuffer<U, Shift, MaxBlocks, A>& storage) noexcept {
    return storage.resize(storage.getCapacity() + 1);
  }

  // The new items go onto the free list in increasing order, so the last of the new block is
  // the first to be handed out.
  bool growByOneBlock() noexcept {
    const int first = m_storage.getCapacity();
    if (!growStorage(m_storage)) return false;
    for (int i = first; i < m_storage.getCapacity(); ++i) {
      T* const item = &m_storage[i];
      item->next = m_free;
      m_free = item;
    }
    return true;
  }

  Storage m_storage;
  T* m_free = nullptr;
  T* m_head = nullptr;
  T* m_tail = nullptr;
};

}  // namespace qen
