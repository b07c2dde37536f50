#pragma once
// A borrowed pointer: names an object without owning it.
#include <cstdint>

namespace qen {

template <class P>
class cptr;

/// Refers to an object owned elsewhere; copying copies the address and nothing is ever deleted.
/// Compares and orders by address taken as an unsigned number, so it serves as a map key.
template <class T>
class cptr<T*> {
 public:
  cptr() noexcept = default;
  /// Implicit, so raw pointers and cptr mix freely.
  cptr(T* object) noexcept : m_ptr(object) {}

  cptr& operator=(T* object) noexcept {
    m_ptr = object;
    return *this;
  }

  /// The object referred to, or null.
  operator T*() const noexcept { return m_ptr; }
  T* operator->() const noexcept { return m_ptr; }
  template <class U = T>  // a template, so that void pointers can be held
  U& operator*() const noexcept {
    return *m_ptr;
  }
  /// The object referred to, or null.
  T* get() const noexcept { return m_ptr; }

  /// The address as an unsigned number: the order of cptr keys.
  std::uintptr_t address() const noexcept { return reinterpret_cast<std::uintptr_t>(m_ptr); }

 private:
  T* m_ptr = nullptr;
};

// Comparisons are templates so that a cptr and a raw pointer compare as raw pointers, without
// an ambiguous conversion.
template <class T>
bool operator==(const cptr<T*>& a, const cptr<T*>& b) noexcept {
  return a.get() == b.get();
}
template <class T>
bool operator!=(const cptr<T*>& a, const cptr<T*>& b) noexcept {
  return a.get() != b.get();
}
/// Address order, as unsigned numbers.
template <class T>
bool operator<(const cptr<T*>& a, const cptr<T*>& b) noexcept {
  return a.address() < b.address();
}
template <class T>
bool operator>(const cptr<T*>& a, const cptr<T*>& b) noexcept {
  return b < a;
}
template <class T>
bool operator<=(const cptr<T*>& a, const cptr<T*>& b) noexcept {
  return !(b < a);
}
template <class T>
bool operator>=(const cptr<T*>& a, const cptr<T*>& b) noexcept {
  return !(a < b);
}

}  // namespace qen
