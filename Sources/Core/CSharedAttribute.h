#pragma once
// The mark-up object "core:shared-attribute": keeps one of its own attributes equal to a text
// setting of a settings store, so that every object bound to that key shows the same value.
#include "Core/CAppData.h"
#include "Core/CAppDataListener.h"
#include "Core/CObject.h"

namespace qen {

class CSharedAttribute;

/// Hears the store's writes of its owner's key and asks the owner to reload, on its bridge.
class CSharedAttributeListener : public CAppDataListener<CSharedAttribute> {
 public:
  explicit CSharedAttributeListener(CSharedAttribute* owner) noexcept : CAppDataListener(owner) {}
  ~CSharedAttributeListener() override;
  /// On the writing thread: posts "update" to the owner; the record is not looked at.
  void onUpdate(CUpdateData const* data) override;
};

/// Reads its mark-up attributes once, in init: "attribute" (the own attribute to keep equal to
/// the setting; required), "data-name" (the key; empty: the object's name), "def-value" (the
/// value while the store has no item) and "is-global" (true: the global store, else the local
/// one). Every write of the key, by anyone in the process, reloads the attribute on the
/// object's event-bridge thread; an object without a bridge keeps its first value.
class CSharedAttribute : public CObject {
 public:
  /// An unbound object with empty names.
  static CObject* create();
  /// The handlers of CObject, then the event "update".
  static void registerHandlers(CObjectHandlers& handlers);
  static CErrorCode _onUpdate(CObject* object);

  /// An unbound object: no store, empty names, its listener attached nowhere.
  CSharedAttribute();
  ~CSharedAttribute() override;

  /// Binds to the store and sets the attribute from the setting (or the default). Fails when
  /// "attribute" is empty; the object then stays unbound.
  CErrorCode init() override;
  /// Unbinds from the store, then gives up the object's subscriptions.
  void releaseListeners() override;

  /// Reads the setting and sets the attribute to it, setter run at once and references in
  /// braces expanded: the default without an item, the empty text for an unreadable one.
  virtual CErrorCode onUpdate();

  /// Asks for "update" to run on this object on its event-bridge thread. Any thread.
  void postUpdate();
  /// Writes value as the setting; the attribute changes when the store's update comes back.
  /// Fails when the value cannot be stored (then nothing changes anywhere). Any thread.
  CErrorCode setValue(CString const& value);

  /// The store chosen by init (null before).
  CAppData* getStore() const noexcept { return store; }
  /// The key chosen by init.
  CString const& getDataName() const noexcept { return dataName; }

 private:
  CSharedAttributeListener listener;
  CAppData* store = nullptr;
  CString attributeName;
  CString dataName;
  CString defaultValue;
};

}  // namespace qen
