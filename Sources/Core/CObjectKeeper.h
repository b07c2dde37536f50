#pragma once
// Holds an object tree while it is being built.

namespace qen {

template <class P>
class CObjectKeeper;

/// Owns the root of an object tree under construction: when the keeper goes away still
/// holding it, the tree is torn down with the object's release() (listeners, children from the
/// last to the first, detach from the parent, delete). A builder detaches the finished tree and
/// hands it to its caller; every failure path simply returns and leaves the tree to the keeper.
template <class T>
class CObjectKeeper<T*> {
 public:
  CObjectKeeper() noexcept = default;
  /// Holds object (null gives an empty keeper).
  explicit CObjectKeeper(T* object) noexcept : m_ptr(object) {}
  CObjectKeeper(const CObjectKeeper&) = delete;
  CObjectKeeper& operator=(const CObjectKeeper&) = delete;
  ~CObjectKeeper() {
    if (m_ptr) m_ptr->release();
  }

  /// Returns the held object and leaves the keeper empty; nothing is released.
  T* detach() noexcept {
    T* held = m_ptr;
    m_ptr = nullptr;
    return held;
  }

  /// Releases the held object, if any, and holds object instead (null leaves the keeper empty).
  void reset(T* object = nullptr) {
    if (object == m_ptr) return;
    T* old = m_ptr;
    m_ptr = object;
    if (old) old->release();
  }
  /// The held object, or null.
  T* get() const noexcept { return m_ptr; }
  operator T*() const noexcept { return m_ptr; }
  T* operator->() const noexcept { return m_ptr; }

 private:
  T* m_ptr = nullptr;
};

}  // namespace qen
