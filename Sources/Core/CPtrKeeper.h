#pragma once
// The sole owner of one heap object.

namespace qen {

template <class P>
class CPtrKeeper;

/// Owns one object and deletes it (through its own operator delete, so pooled objects return
/// to the block pool). Not copyable: ownership passes by detach() and assignment. One pointer
/// wide and valid after a byte-wise move, so keepers can be items of a CInitArray.
template <class T>
class CPtrKeeper<T*> {
 public:
  CPtrKeeper() noexcept = default;
  /// Takes ownership of object (null gives an empty keeper).
  CPtrKeeper(T* object) noexcept : m_ptr(object) {}
  CPtrKeeper(const CPtrKeeper&) = delete;
  CPtrKeeper& operator=(const CPtrKeeper&) = delete;
  CPtrKeeper(CPtrKeeper&& other) noexcept : m_ptr(other.detach()) {}
  CPtrKeeper& operator=(CPtrKeeper&& other) noexcept {
    if (this != &other) *this = other.detach();
    return *this;
  }
  ~CPtrKeeper() { delete m_ptr; }

  /// Empties the keeper first, then deletes the object it held; while the object's destructor
  /// runs the keeper already reads null. Does nothing on an empty keeper.
  void reset() noexcept {
    T* old = m_ptr;
    m_ptr = nullptr;
    delete old;
  }

  /// Deletes the held object and owns object instead. Assigning the pointer already held
  /// changes nothing: the object stays alive.
  CPtrKeeper& operator=(T* object) noexcept {
    if (object != m_ptr) {
      reset();
      m_ptr = object;
    }
    return *this;
  }

  /// Gives up ownership without deleting: returns the object and leaves the keeper empty.
  T* detach() noexcept {
    T* held = m_ptr;
    m_ptr = nullptr;
    return held;
  }

  /// The owned object, or null.
  T* get() const noexcept { return m_ptr; }
  operator T*() const noexcept { return m_ptr; }
  T* operator->() const noexcept { return m_ptr; }
  template <class U = T>  // a template, so that void pointers can be held
  U& operator*() const noexcept {
    return *m_ptr;
  }

 private:
  T* m_ptr = nullptr;
};

}  // namespace qen
