// The shared attribute: binding to a store key, reloading on the bridge thread, writing.
#include "Core/CSharedAttribute.h"

#include "Core/CMemoryReader.h"
#include "Core/CompressedDataBlock.h"

namespace qen {

CSharedAttributeListener::~CSharedAttributeListener() {
  // Detach while this object is whole, so that no update in flight reaches a half-destroyed one.
  setUpdateNotifier(nullptr, nullptr);
}

// Runs on the writing thread, so it only posts "update" and the reload happens later on the
// owner's bridge thread.
void CSharedAttributeListener::onUpdate(CUpdateData const*) { owner->postUpdate(); }

CObject* CSharedAttribute::create() { return new CSharedAttribute; }

void CSharedAttribute::registerHandlers(CObjectHandlers& handlers) {
  CObject::registerHandlers(handlers);
  handlers.regEvent("update", &CSharedAttribute::_onUpdate);
}

CErrorCode CSharedAttribute::_onUpdate(CObject* object) {
  if (auto err = static_cast<CSharedAttribute*>(object)->onUpdate())
    return QEN_ERR(std::move(err), qen::getFullName(), "");
  return {};
}

// The listener knows its owner from the start but hears nothing until init attaches it to a store.
CSharedAttribute::CSharedAttribute() : listener(this) {}

// Detaches before the members are destroyed, so a write can no longer post to this object while it
// is being torn down.
CSharedAttribute::~CSharedAttribute() { listener.setUpdateNotifier(nullptr, nullptr); }

CErrorCode CSharedAttribute::init() {
  if (auto err = CObject::init()) return QEN_ERR(std::move(err), getFullName(), "");
  CAppData* const chosen = getBoolAttribute("is-global") ? static_cast<CAppData*>(&AppDataGlobal)
                                                         : static_cast<CAppData*>(&AppDataLocal);
  attributeName = getStringAttribute("attribute");
  if (attributeName.isEmpty())
    return QEN_ERR({}, getFullName(), "@qenstr_CSharedAttribute_init_NoAttribute No attached attribute name specified.");
  // store is set only after the "attribute" check, so a failed init leaves the object unbound and
  // onUpdate does nothing.
  store = chosen;
  dataName = getStringAttribute("data-name");
  if (dataName.isEmpty()) dataName = getName();
  defaultValue = getStringAttribute("def-value");
  // The listener is attached before the first read, so a write made between the two still causes a
  // reload and is never missed.
  listener.setUpdateNotifier(store, &dataName);
  if (auto err = onUpdate()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

void CSharedAttribute::releaseListeners() {
  // Detaching first means no update can be posted while the base class gives up the other
  // subscriptions.
  listener.setUpdateNotifier(nullptr, nullptr);
  CObject::releaseListeners();
}

CErrorCode CSharedAttribute::onUpdate() {
  if (!store) return {};
  CByteBuffer buffer;
  store->getData(dataName, buffer, CompressedDataTag::AppDataString, false);
  CString value;
  // A buffer with no capacity means the store holds no item for the key, so the default is shown.
  if (buffer.getCapacity() == 0) {
    value = defaultValue;
  } else {
    CMemoryReader reader(buffer);
    if (isError(reader.readString(value))) value.clear();  // an unreadable item shows as empty
  }
  if (auto err = setAttribute(attributeName, value, true)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

void CSharedAttribute::postUpdate() {
  CEventParams params;
  runEventBridged(getFullName(), "update", params);
}

CErrorCode CSharedAttribute::setValue(CString const& value) {
  if (!store)
    return QEN_ERR({}, getFullName(), "@qenstr_CSharedAttribute_setValue_Unbound The shared attribute is not bound to a store.");
  if (auto err = store->setString(dataName, value, this)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

}  // namespace qen
