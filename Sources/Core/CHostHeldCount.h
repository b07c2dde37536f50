#pragma once
// The number of the module's objects that a host holds: effects (the VST3 component and
// controller in one, the LV2 instance), editors (the VST3 view, the LV2 UI) and the plug-in
// factory.
#include <atomic>
#include <new>
#include <utility>

namespace qen {

/// Counts towards the host-held objects while it lives; each such class has one as a base.
/// Many hosts exit while they still hold the plug-in: their audio thread may still be calling
/// process, or a static object of theirs releases the effect after the module's static objects
/// have ended. So when the module's static teardown begins with host-held objects alive, it
/// keeps everything they may reach: from then on released blocks stay where they are (the block
/// pools keep their chunks too), and the application and the shared tree stay. Any thread.
class CHostHeldCount {
 public:
  CHostHeldCount() noexcept { Count.fetch_add(1, std::memory_order_relaxed); }
  CHostHeldCount(const CHostHeldCount&) noexcept : CHostHeldCount() {}
  CHostHeldCount& operator=(const CHostHeldCount&) noexcept { return *this; }
  ~CHostHeldCount() { Count.fetch_sub(1, std::memory_order_acq_rel); }

  /// True while any host-held object lives.
  static bool anyAlive() noexcept { return Count.load(std::memory_order_acquire) > 0; }
  /// Called by the first static object of the module to end: when host-held objects are alive,
  /// released blocks are kept from now on and the module stays mapped, also through a later
  /// dlclose. Returns whether they are.
  static bool beginStaticTeardown() noexcept;
  /// True once the static teardown began with host-held objects alive: released blocks stay
  /// valid for the rest of the process. // audio thread
  static bool keepsReleasedBlocks() noexcept { return KeepingReleasedBlocks.load(std::memory_order_relaxed); }

 private:
  // Constant-initialised and trivially destructible: valid through the whole static teardown.
  // Defined here, so that the platform layer below the core can ask too.
  inline static std::atomic<int> Count{0};
  inline static std::atomic<bool> KeepingReleasedBlocks{false};
};

/// Owns a process-wide object that a host-held object's release may reach (the platform
/// layer's tables, the main loop): makes it into slot when built, and deletes it (slot then
/// null) when it ends, unless host-held objects are alive then: the object then stays valid for
/// the rest of the process, as the pools, the application and the shared tree do. slot is a
/// pointer of static storage, trivially destructible and so valid through the whole teardown.
template <typename T>
class CKeptWhileHostHeld {
 public:
  explicit CKeptWhileHostHeld(T*& slot) : slot(slot) { slot = new T; }
  ~CKeptWhileHostHeld() {
    if (CHostHeldCount::anyAlive()) return;
    delete slot;
    slot = nullptr;
  }
  CKeptWhileHostHeld(const CKeptWhileHostHeld&) = delete;
  CKeptWhileHostHeld& operator=(const CKeptWhileHostHeld&) = delete;

 private:
  T*& slot;
};

/// A process-wide object of static storage that a host-held object's late release (or a host's
/// block still running) may reach, built in place: ended with the module's other static objects
/// unless host-held objects are alive then, when it stays valid for the rest of the process (the
/// module stays mapped then). For the locks, tables and services an editor's or an effect's
/// release meets; a variable keeps its name, so the link places it where it did.
template <typename T>
class CStaticKeptWhileHostHeld {
 public:
  template <typename... Args>
  explicit CStaticKeptWhileHostHeld(Args&&... args) {
    ::new (static_cast<void*>(storage)) T(std::forward<Args>(args)...);
  }
  ~CStaticKeptWhileHostHeld() {
    if (!CHostHeldCount::anyAlive()) get().~T();
  }
  CStaticKeptWhileHostHeld(const CStaticKeptWhileHostHeld&) = delete;
  CStaticKeptWhileHostHeld& operator=(const CStaticKeptWhileHostHeld&) = delete;

  T& get() noexcept { return *std::launder(reinterpret_cast<T*>(storage)); }
  T& operator*() noexcept { return get(); }
  T* operator->() noexcept { return &get(); }

 private:
  alignas(T) unsigned char storage[sizeof(T)];
};

}  // namespace qen
