#pragma once
// CTarget<T*>: a late-bound, non-owning reference from an owner object to another object of
// class T, named by the text of one of the owner's attributes or by a default name. The name
// is looked up from the owner on every use, so the reference follows objects that are created,
// removed or renamed; a change of the object found runs a change event on a handler object; and
// the owner's subscriptions to the named object's events follow the name.
//
// Lifetime rule for holders: the owner and the handler must outlive the binding, because
// reset() and the destructor withdraw the subscriptions through the owner. A holder that binds
// a reference through one of its own children must reset() it in its releaseListeners(), which
// runs before the children are released.
#include <cstdint>
#include <type_traits>

#include "Core/CMap.h"
#include "Core/CMemoryBlockPoolAllocator.h"
#include "Core/CObject.h"
#include "Core/CString.h"

namespace qen {

/// How a reference's subscriptions reach its owner: through the owner's listenObject and
/// unlistenObject. The second template argument of CTarget; tests put a recorder in its place.
struct COwnerSubscriptions {
  static void listen(CObject* owner, const CString& sender, const CString& event, const CString& handlerName) {
    owner->listenObject(sender, event, handlerName);
  }
  static void unlisten(CObject* owner, const CString& sender, const CString& event) {
    owner->unlistenObject(sender, event);
  }
};

/// The state and the type-independent work shared by every CTarget instance. Not used alone.
class CTargetBase : public CCheckedObject {
 public:
  /// One listened event: the owner's handler event that receives it, and the absolute sender
  /// name under which the owner was subscribed for it (valid while subscribed is set).
  struct CListenEntry {
    CString handlerName;
    CString sender;
    bool subscribed = false;
  };

  virtual ~CTargetBase() = default;
  CTargetBase& operator=(const CTargetBase&) = delete;

  /// The object name the reference denotes now: the owner's attribute named by attrName when
  /// there is an owner and an attribute name (empty when the owner lacks it), else defaultName.
  CString getObjectName() const { return objectName(); }

  /// The owner the reference is bound to, or null. Not owned.
  CObject* getOwner() const noexcept { return owner; }
  /// The object that receives the change event, or null. Not owned.
  CObject* getHandler() const noexcept { return handler; }
  /// True after bindRequired, until the next bind, bindByAttr or reset.
  bool getRequired() const noexcept { return isRequired; }
  /// The listened events: event name to the owner's handler event and subscription state.
  const CMap<CString, CListenEntry>& getListenTable() const noexcept { return listenTable; }

 protected:
  CTargetBase() = default;
  /// Takes the source's binding, resolved pointer and listened events, but no subscription.
  CTargetBase(const CTargetBase& other);

  /// The object name without a copy; valid until the owner's attribute changes.
  const CString& objectName() const;
  /// True when both are bound alike: attribute name, change event, handler, required flag,
  /// default name and owner; resolved pointers and subscriptions take no part.
  bool isBoundAlike(const CTargetBase& other) const;
  /// Runs the change event on the handler, and "request-view-area-updates" on newObject when
  /// the reference listens to view-area updates and newObject is set; errors go to the log.
  void notifyChange(CObject* newObject);
  /// Writes "Target object not found: …" and, with an owner, "Owner: …".
  void logNotFound() const;
  /// Writes the lines of a member access that found nothing.
  void logNullUsage() const;
  /// Unbinds: empties the names and the listen table, clears owner, handler and flags. The
  /// subscriptions must have been withdrawn.
  void clearBinding();

  CString attrName;
  CString changeEvent;
  CObject* handler = nullptr;
  bool isRequired = false;
  CMap<CString, CListenEntry> listenTable;
  bool isViewAreaListener = false;
  CString defaultName;
  CObject* owner = nullptr;
};

template <class P, class S = COwnerSubscriptions>
class CTarget;

/// Late-bound reference to an object of class T (a CObject class, or an interface that objects
/// implement beside CObject). Used on the thread that works on the owner's tree; no locks.
/// Allocated alone, its memory comes from the block pool.
template <class T, class S>
class CTarget<T*, S> : public CTargetBase {
 public:
  /// An unbound reference: no owner, no names, no events.
  CTarget() = default;
  /// A copy bound like the source and pointing at the source's last object, with the source's
  /// listened events but no subscription of its own (binding it subscribes them).
  CTarget(const CTarget& other) : CTargetBase(other), object(other.object) {}
  /// Withdraws the reference's subscriptions from the owner; the owner must still exist.
  ~CTarget() override { reset(); }

  /// Equal when bound alike (see CTargetBase::isBoundAlike). Calls nothing.
  bool operator==(const CTarget& other) const { return isBoundAlike(other); }
  bool operator!=(const CTarget& other) const { return !isBoundAlike(other); }

  /// Back to unbound: withdraws every subscription, empties the names and the listen table.
  /// Runs no event.
  void reset() {
    withdrawAll();
    clearBinding();
    object = nullptr;
    isResolved = false;
  }

  /// Binds to owner, named by the owner's attribute attr (when not empty) or by defaultName;
  /// changeEvent (empty: none) goes to handler, or to the owner when handler is null. Moves
  /// every listened event from the name bound before to the new one, clears the resolved
  /// pointer and runs the change event. Looks nothing up; the owner should not be null.
  void bind(CObject* newOwner, const CString& newDefaultName, const CString& newChangeEvent, CObject* newHandler,
            const CString& newAttrName);
  /// bind without a default name: the object name comes from the owner's attribute alone.
  void bindByAttr(CObject* newOwner, const CString& newAttrName, const CString& newChangeEvent, CObject* newHandler) {
    bind(newOwner, CString::EmptyString, newChangeEvent, newHandler, newAttrName);
  }
  /// bind, then mark the reference required: a resolution that finds nothing is logged.
  void bindRequired(CObject* newOwner, const CString& newDefaultName, const CString& newChangeEvent,
                    CObject* newHandler, const CString& newAttrName) {
    bind(newOwner, newDefaultName, newChangeEvent, newHandler, newAttrName);
    isRequired = true;
  }

  /// Forwards event, sent by the object the reference names, to the owner's handler event
  /// handlerEvent. Subscribes now when bound to a non-empty name, else at the next binding.
  void listen(const CString& event, const CString& handlerEvent);

  /// Runs the change event and, for a view-area listener, asks the new object for its
  /// view-area updates. Errors are logged, never returned.
  void handleObjectPtrChange() { notifyChange(asObject(object)); }

  /// Resolves the name from the owner now: the object if it exists and is a T, else null. A
  /// change of the result runs the change notification first; a required reference that finds
  /// nothing writes the not-found lines. Never fails otherwise.
  T* get();
  /// Exactly get().
  operator T*() { return get(); }
  /// Like get(), and a null result also writes which reference failed. Callers must test the
  /// result: null means the mark-up names a missing object or one of another class.
  T* access() {
    T* const found = get();
    if (!found) logNullUsage();
    return found;
  }
  /// Member access: exactly access(). Never dereference the result without testing it.
  T* operator->() { return access(); }

 private:
  T* object = nullptr;  // the result of the last resolution, kept only to notice a change
  // The last resolution is still right while the naming generation it was made in holds: the
  // name came from no attribute and led through no shortcut.
  bool isResolved = false;
  std::uint64_t resolvedGeneration = 0;

  static CObject* asObject(T* found) {
    if constexpr (std::is_base_of_v<CObject, T>) {
      return found;
    } else {
      return dynamic_cast<CObject*>(found);
    }
  }
  static T* asTarget(CObject* found) {
    if constexpr (std::is_same_v<CObject, T>) {
      return found;
    } else {
      return dynamic_cast<T*>(found);
    }
  }
  /// Withdraws every subscription from the current owner, in event order.
  void withdrawAll() {
    for (auto it = listenTable.begin(); it != listenTable.end(); ++it) {
      CListenEntry& entry = it.value();
      if (!entry.subscribed) continue;
      S::unlisten(owner, entry.sender, it.key());
      entry.subscribed = false;
    }
  }
};

template <class T, class S>
void CTarget<T*, S>::bind(CObject* newOwner, const CString& newDefaultName, const CString& newChangeEvent,
                          CObject* newHandler, const CString& newAttrName) {
  // Subscriptions live on the owner that made them: a new owner holds none of them.
  if (owner != newOwner) withdrawAll();
  attrName = newAttrName;
  changeEvent = newChangeEvent;
  isRequired = false;
  handler = newHandler ? newHandler : newOwner;
  object = nullptr;
  isResolved = false;
  defaultName = newDefaultName;
  owner = newOwner;

  if (owner) {
    const CString name = objectName();
    const CString listenName = owner->buildObjectName(name);
    // Entry by entry: each old subscription goes just before its new one is made.
    for (auto it = listenTable.begin(); it != listenTable.end(); ++it) {
      CListenEntry& entry = it.value();
      if (entry.subscribed) {
        S::unlisten(owner, entry.sender, it.key());
        entry.subscribed = false;
      }
      // A name may denote the empty absolute name (above the root, or the shared tree when
      // there is none); that subscription is recorded like any other so it can be withdrawn.
      if (!name.isEmpty()) {
        S::listen(owner, listenName, it.key(), entry.handlerName);
        entry.sender = listenName;
        entry.subscribed = true;
      }
    }
  }
  handleObjectPtrChange();
}

template <class T, class S>
void CTarget<T*, S>::listen(const CString& event, const CString& handlerEvent) {
  CListenEntry& entry = listenTable[event];
  entry.handlerName = handlerEvent;
  if (owner) {
    const CString& name = objectName();
    if (!name.isEmpty()) {
      const CString sender = owner->buildObjectName(name);
      // The name moved since the entry was subscribed: the old subscription goes first.
      if (entry.subscribed && entry.sender != sender) S::unlisten(owner, entry.sender, event);
      S::listen(owner, sender, event, handlerEvent);
      entry.sender = sender;
      entry.subscribed = true;
    }
  }
  if (event == "view-area-update") isViewAreaListener = true;
}

template <class T, class S>
T* CTarget<T*, S>::get() {
  if (!owner) {
    if (isRequired) logNotFound();
    return nullptr;
  }
  // Looked up again only when the name may denote another object than last time.
  const std::uint64_t generation = CObject::getNamingGeneration();
  if (!isResolved || generation != resolvedGeneration) {
    bool viaShortcut = false;
    T* const found = asTarget(owner->findObjectInternal(objectName(), viaShortcut));
    isResolved = attrName.isEmpty() && !viaShortcut;
    resolvedGeneration = generation;
    if (found != object) {
      object = found;
      // May rebind or reset the reference, which drops the resolution again.
      handleObjectPtrChange();
    }
  }
  // Read again: the change notification may have resolved or reset this reference.
  T* const result = object;
  if (!result && isRequired) logNotFound();
  return result;
}

}  // namespace qen
