#pragma once
// A shared holder over an object that carries its own reference count.
#include <cstdint>

namespace qen {

template <class P>
class CPtrKeeperRef;

/// Shares one object among several keepers. The object's type begins with a public signed
/// 32-bit field refCount, 0 when constructed, changed only by keepers. The last keeper to drop
/// the object deletes it. The count is not atomic: the keepers of one object are used on one
/// thread at a time.
template <class T>
class CPtrKeeperRef<T*> {
 public:
  CPtrKeeperRef() noexcept = default;
  /// Takes one reference to object (none when it is null).
  CPtrKeeperRef(T* object) noexcept { take(object); }
  /// Another reference to other's object.
  CPtrKeeperRef(const CPtrKeeperRef& other) noexcept { take(other.m_ptr); }
  CPtrKeeperRef(CPtrKeeperRef&& other) noexcept : m_ptr(other.m_ptr) { other.m_ptr = nullptr; }
  ~CPtrKeeperRef() { drop(); }

  /// Drops the reference held, then takes one to object. Assigning the object already held
  /// changes nothing, so the object stays alive even when this is its only keeper.
  CPtrKeeperRef& operator=(T* object) noexcept {
    if (object != m_ptr) {
      drop();
      take(object);
    }
    return *this;
  }
  CPtrKeeperRef& operator=(const CPtrKeeperRef& other) noexcept { return *this = other.m_ptr; }
  CPtrKeeperRef& operator=(CPtrKeeperRef&& other) noexcept {
    if (this != &other) {
      drop();
      m_ptr = other.m_ptr;
      other.m_ptr = nullptr;
    }
    return *this;
  }

  /// Drops the reference held and leaves the keeper empty.
  void reset() noexcept { drop(); }

  /// The shared object, or null.
  T* get() const noexcept { return m_ptr; }
  operator T*() const noexcept { return m_ptr; }
  T* operator->() const noexcept { return m_ptr; }
  template <class U = T>  // a template, so that void pointers can be held
  U& operator*() const noexcept {
    return *m_ptr;
  }

 private:
  void take(T* object) noexcept {
    m_ptr = object;
    if (object) ++object->refCount;
  }

  // The keeper reads null before the object may go; a count of 1 means this was the last
  // reference, and the object is deleted without lowering it.
  void drop() noexcept {
    T* old = m_ptr;
    m_ptr = nullptr;
    if (!old) return;
    if (old->refCount == 1)
      destroy(old);
    else
      --old->refCount;
  }

  // Out of line: the last release is rare, and the compiler cannot then mistake a later
  // keeper's read of a still-shared count for a use after free.
  [[gnu::noinline]] static void destroy(T* object) noexcept { delete object; }

  T* m_ptr = nullptr;
};

}  // namespace qen
