#pragma once
// Tells work that runs later, perhaps on another thread, whether the object it was posted for
// may still be used: the owner of the object's record (a subscription) clears the token as the
// record ends, before the object can go.
#include <atomic>

namespace qen {

class CObject;

/// Shared by the record and the work that waits: the record's owner clears it, and the last
/// holder deletes it. Holders take and drop references from any thread; the object is read
/// through it only on the object's own thread.
class CLifeToken {
 public:
  /// A token naming object, with the record's own reference.
  explicit CLifeToken(CObject* object) noexcept : object(object) {}
  CLifeToken(const CLifeToken&) = delete;
  CLifeToken& operator=(const CLifeToken&) = delete;

  /// One more holder. Any thread.
  void retain() noexcept { references.fetch_add(1, std::memory_order_relaxed); }
  /// One holder fewer; the last one deletes the token. Any thread.
  void release() noexcept;
  /// The object, or null once the record has ended.
  CObject* get() const noexcept { return object.load(std::memory_order_acquire); }
  /// The record ends: get returns null from now on.
  void clear() noexcept { object.store(nullptr, std::memory_order_release); }

 private:
  ~CLifeToken() = default;

  std::atomic<int> references{1};
  std::atomic<CObject*> object;
};

}  // namespace qen
