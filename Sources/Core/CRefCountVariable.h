#pragma once
// One value shared by holders on several threads.
#include <mutex>

namespace qen {

/// A holder of a value shared with other holders, possibly on other threads. The value is read
/// and written only under the shared block's mutex (lock()/unlock(), or get()/set()). The block
/// goes with its last holder. Holders and blocks live on the general heap.
template <class T>
class CRefCountVariable {
 public:
  /// The first holder of a new block whose value is T's default.
  CRefCountVariable() : m_block(new CBlock) {}
  /// The first holder of a new block holding value.
  explicit CRefCountVariable(const T& value) : m_block(new CBlock) { m_block->value = value; }
  /// Another holder of other's block.
  CRefCountVariable(const CRefCountVariable& other) : m_block(other.m_block) {
    std::lock_guard<std::recursive_mutex> lock(m_block->mutex);
    ++m_block->refCount;
  }
  CRefCountVariable& operator=(const CRefCountVariable&) = delete;

  /// Drops this holder's reference: the last one frees the block (its mutex with it).
  ~CRefCountVariable() {
    bool last;
    {
      std::lock_guard<std::recursive_mutex> lock(m_block->mutex);
      last = m_block->refCount == 1;
      if (!last) --m_block->refCount;
    }
    if (last) delete m_block;
  }

  /// The value, read under the mutex.
  T get() const {
    std::lock_guard<std::recursive_mutex> lock(m_block->mutex);
    return m_block->value;
  }
  /// Writes the value under the mutex.
  void set(const T& value) {
    std::lock_guard<std::recursive_mutex> lock(m_block->mutex);
    m_block->value = value;
  }

  /// Takes the block's (recursive) mutex; value() may be used until unlock().
  void lock() const { m_block->mutex.lock(); }
  void unlock() const { m_block->mutex.unlock(); }
  /// The value itself; only while the mutex is held.
  T& value() const { return m_block->value; }
  /// The number of holders of the block, read under the mutex.
  int getRefCount() const {
    std::lock_guard<std::recursive_mutex> lock(m_block->mutex);
    return m_block->refCount;
  }

 private:
  struct CBlock {
    std::recursive_mutex mutex;
    T value{};
    int refCount = 1;
  };
  CBlock* m_block;
};

}  // namespace qen
