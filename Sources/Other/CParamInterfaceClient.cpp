// The interface-side client: subscriptions, requests and the handlers of the audio side's
// messages.
#include "Other/CParamInterfaceClient.h"

#include <utility>

#include "Audio/CAudioParamChangeData.h"
#include "Audio/CAudioPreset.h"
#include "Audio/CAudioPresetBank.h"
#include "Core/CArray.h"
#include "Core/cptr.h"
#include "Other/CParamInterface.h"
#include "Other/CParamInterfaceMessage.h"
#include "Other/CParamInterfaceParamListener.h"
#include "Other/CParamInterfaceRegistryListener.h"

namespace qen {

namespace {

using C = CParamInterfaceClient;

// Turns a member handler into the static form the handler table takes. The object is cast without
// a check, so it must be a CParamInterfaceClient. Any error gets the object's full name as a
// location line.
template <CErrorCode (C::*Handler)()>
CErrorCode callEvent(CObject* object) {
  if (auto err = (static_cast<C*>(object)->*Handler)()) return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}

}  // namespace

// The base handlers come first. Each string here is a message name the audio side sends. Adding a
// message takes a virtual handler, a static entry below and a line here.
void C::registerHandlers(CObjectHandlers& handlers) {
  CObject::registerHandlers(handlers);
  handlers.regEvent("update-undo-history", &_onUpdateUndoHistory);
  handlers.regEvent("update-param-info", &_onUpdateParamInfo);
  handlers.regEvent("update-param", &_onUpdateParam);
  handlers.regEvent("update-registry", &_onUpdateRegistry);
  handlers.regEvent("registry-data", &_onRegistryData);
}

// Each static entry is one instantiation of callEvent, so every message's error names the client
// it ran on.
CErrorCode C::_onUpdateUndoHistory(CObject* o) { return callEvent<&C::onUpdateUndoHistory>(o); }
CErrorCode C::_onUpdateParamInfo(CObject* o) { return callEvent<&C::onUpdateParamInfo>(o); }
CErrorCode C::_onUpdateParam(CObject* o) { return callEvent<&C::onUpdateParam>(o); }
CErrorCode C::_onUpdateRegistry(CObject* o) { return callEvent<&C::onUpdateRegistry>(o); }
CErrorCode C::_onRegistryData(CObject* o) { return callEvent<&C::onRegistryData>(o); }

// --- lifetime ---

CErrorCode C::init() {
  // A failed base init ends init before the connector is looked up.
  if (auto err = CObject::init()) return QEN_ERR(std::move(err), getFullName(), "");
  cptr<CParamInterfaceClientConnector*> found;
  // A failed look-up returns with connector still null, so send refuses every later request.
  if (auto err = findObjectByAttr(found, "client-connector", true)) return QEN_ERR(std::move(err), getFullName(), "");
  {
    // The attach and the reading of the id happen under the connector's client mutex, the same
    // mutex releaseListeners takes to detach.
    CSyncKeeper keeper(found->getClientSync());
    found->setClientObject(this);
    clientId = found->getClientId();
  }
  // connector is set only now. Before this line send returns false, so the undo-history request
  // must follow it.
  connector = found;
  // The answer arrives as "update-undo-history" and fills the undo position and names.
  requestUndoHistory();
  return {};
}

void C::releaseListeners() {
  // Only "unlisten" messages are sent; nothing is erased, so the iteration is undisturbed. The
  // connector pointer is never cleared, so these still go out.
  for (auto it = paramListeners.begin(); it != paramListeners.end(); ++it) unregisterParamListener(it.key());
  for (auto it = registryListeners.begin(); it != registryListeners.end(); ++it) unregisterRegistryListener(it.key());
  if (connector) {
    CSyncKeeper keeper(connector->getClientSync());
    connector->setClientObject(nullptr);
  }
  CObject::releaseListeners();
}

// --- sending ---

bool C::send(CParamInterfaceMessage& message) {
  if (!connector) return false;
  CByteBuffer buffer;
  // moveTo empties the message. If the join failed, the empty buffer is still handed on.
  message.moveTo(buffer);
  return connector->sendDataToBase(buffer);
}

void C::sendInt(const char* name, int value) {
  CParamInterfaceMessage message(name);
  message.writeInt(value);
  // The result of send is dropped, as in every request that returns void.
  send(message);
}

// --- subscriptions ---

int C::listenParam(const CString& paramFullName, CParamInterfaceParamListener* listener) {
  // Returns before makeFreeId, so the counter does not move while unconnected.
  if (!connector) return -1;
  // For example, client id 2 with the counter at 5: the counter becomes 6 and the id is 2*65536+6
  // = 131078.
  const int id = makeFreeId(paramListenerCounter, paramListeners);
  // The record is in the table before "listen-param" is sent. Answers may run inside send, and
  // passChange finds the listener only through this table.
  CParamListener& record = paramListeners[id];
  record.name = paramFullName;
  record.listener = listener;
  registerParamListener(record, id);
  return id;
}

void C::unlistenParam(int id) {
  // An unknown id returns here, before anything is sent. The "unlisten" message goes out before
  // the record is erased.
  if (!paramListeners.findNode(id)) return;
  unregisterParamListener(id);
  paramListeners.erase(id);
}

void C::showParamChange(const CString& paramFullName, const CAudioParamChangeData& change) {
  // Taken as a delivery is; a subscriber may end subscriptions while it takes the change.
  CSyncKeeper keeper(deliverySync);
  // The ids are copied first because a subscriber may end subscriptions during onParamChange,
  // which erases nodes.
  CArray<int, 32> ids;
  for (auto it = paramListeners.begin(); it != paramListeners.end(); ++it)
    if (it.value().listener && it.value().name == paramFullName) ids.add(it.key());
  // Each id is looked up again, so a record erased by an earlier call is skipped.
  for (int i = 0; i < ids.getItemCount(); ++i)
    if (auto* record = paramListeners.findNode(ids[i]))
      if (record->value.listener) record->value.listener->onParamChange(change);
}

void C::listenRegistry(const CString& registryName, CParamInterfaceRegistryListener* listener, int& id) {
  // The unconnected case sets id and returns before any counter change or any onRegistryAttach
  // call.
  if (!connector) {
    id = -1;
    return;
  }
  const int made = makeFreeId(registryListenerCounter, registryListeners);
  CRegistryListener& record = registryListeners[made];
  record.name = registryName;
  record.listener = listener;
  // id is written before the subscription is sent, so a listener called from inside send can
  // already compare ids.
  id = made;
  registerRegistryListener(record, made);
  // Runs after send returns, so after any answers that were handled at once.
  if (listener) listener->onRegistryAttach();
}

void C::unlistenRegistry(int id) {
  if (!registryListeners.findNode(id)) return;
  unregisterRegistryListener(id);
  registryListeners.erase(id);
}

void C::registerParamListener(CParamListener& record, int id) {
  // Layout: name, registry-independent parameter full name, listener id.
  CParamInterfaceMessage message("listen-param");
  message.writeString(record.name);
  message.writeInt(id);
  send(message);
}

void C::unregisterParamListener(int id) { sendInt("unlisten-param", id); }

void C::registerRegistryListener(CRegistryListener& record, int id) {
  CParamInterfaceMessage message("listen-registry");
  message.writeString(record.name);
  message.writeInt(id);
  send(message);
}

void C::unregisterRegistryListener(int id) { sendInt("unlisten-registry", id); }

// --- requests ---

void C::changeParam(int listenerId, const CAudioParamChangeData& change, int undoId) {
  // Layout: name, listener id, undo id, then the change in its own stored form. A store error is
  // logged, and the message is sent as far as it was written.
  CParamInterfaceMessage message("change-param");
  message.writeInt(listenerId);
  message.writeInt(undoId);
  message.check(change.store(message.getStream()));
  send(message);
}

void C::resetParam(int listenerId, int group, int element, int undoId, bool firstDefault) {
  // Layout: name, listener id, group, element, undo id, flag as 0 or 1.
  CParamInterfaceMessage message("reset-param");
  message.writeInt(listenerId);
  message.writeInt(group);
  message.writeInt(element);
  message.writeInt(undoId);
  message.writeFlag(firstDefault);
  send(message);
}

int C::createUndoData(const CString& name, bool combinable, int combineId) {
  if (!connector) return -1;
  // Undo ids use makeId, not makeFreeId; they are checked against no table. With the counter at
  // 65535, 65535 % 65535 + 1 = 1, so the counter wraps to 1.
  const int id = makeId(undoCounter);
  CParamInterfaceMessage message("create-undo-data");
  message.writeInt(id);
  message.writeString(name);
  message.writeFlag(combinable);
  message.writeInt(combineId);
  send(message);
  return id;
}

void C::removeUndoData(int undoId) { sendInt("remove-undo-data", undoId); }

void C::submitUndoData(int undoId, const CString& name) {
  CParamInterfaceMessage message("submit-undo-data");
  message.writeInt(undoId);
  message.writeString(name);
  send(message);
}

void C::setUndoHistoryPos(int position) { sendInt("set-undo-history-pos", position); }

// Carries the client id, not a listener id.
void C::requestUndoHistory() { sendInt("request-undo-history", clientId); }

void C::setCurrentProgram(int listenerId, int program) {
  CParamInterfaceMessage message("set-current-program");
  message.writeInt(listenerId);
  message.writeInt(program);
  send(message);
}

void C::renamePreset(int listenerId, int index, const CString& name) {
  CParamInterfaceMessage message("rename-preset");
  message.writeInt(listenerId);
  message.writeInt(index);
  message.writeString(name);
  send(message);
}

void C::activateFactoryPreset(int listenerId, int index) {
  CParamInterfaceMessage message("activate-factory-preset");
  message.writeInt(listenerId);
  message.writeInt(index);
  send(message);
}

bool C::activatePreset(int listenerId, CAudioPreset& preset, int group) {
  CParamInterfaceMessage message("activate-preset");
  message.writeInt(listenerId);
  message.writeInt(group);
  message.check(preset.exportData(message.getStream()));
  // The only request whose result the caller sees: send's result. An export error is logged and
  // does not change the result.
  return send(message);
}

void C::requestPreset(int listenerId, int tag, bool factory, int index, int group) {
  CParamInterfaceMessage message("request-preset");
  message.writeInt(listenerId);
  message.writeInt(tag);
  message.writeFlag(factory);
  message.writeInt(index);
  message.writeInt(group);
  send(message);
}

void C::requestBank(int listenerId, int tag, bool factory) {
  CParamInterfaceMessage message("request-bank");
  message.writeInt(listenerId);
  message.writeInt(tag);
  message.writeFlag(factory);
  send(message);
}

void C::setDefaultPreset(int listenerId, CAudioPreset& preset) {
  CParamInterfaceMessage message("set-default-preset");
  message.writeInt(listenerId);
  message.check(preset.exportData(message.getStream()));
  send(message);
}

void C::activateDefaultPreset(int listenerId) { sendInt("activate-default-preset", listenerId); }

void C::exchangeShadowPreset(int listenerId) { sendInt("exchange-shadow-preset", listenerId); }

void C::updateShadowPreset(int listenerId) { sendInt("update-shadow-preset", listenerId); }

// --- messages of the audio side ---

CErrorCode C::onUpdateUndoHistory() {
  // The names are cleared before anything is read. On a read error, the names read so far stay,
  // undoHistoryPos may already be new, and no event is raised.
  undoHistoryNames.clear();
  if (auto err = messageReader.readInt32(undoHistoryPos)) return QEN_ERR(std::move(err), getFullName(), "");
  int count = 0;
  if (auto err = messageReader.readInt32(count)) return QEN_ERR(std::move(err), getFullName(), "");
  // A count of 0 or below reads no names.
  for (int i = 0; i < count; ++i) {
    CString name;
    if (auto err = messageReader.readString(name)) return QEN_ERR(std::move(err), getFullName(), "");
    undoHistoryNames.add(name);
  }
  if (auto err = sendEvent("undo-history-changed", false)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::onUpdateParamInfo() {
  int id = 0;
  if (auto err = messageReader.readInt32(id)) return QEN_ERR(std::move(err), getFullName(), "");
  // An unknown id or a null listener ends the handling with success; the rest of the message is
  // left unread.
  auto* record = paramListeners.findNode(id);
  if (!record || !record->value.listener) return {};
  // The listener reads the description part itself. The has-change flag is read from wherever it
  // stopped, so it must read exactly that part.
  if (auto err = record->value.listener->onParamInfoChange(messageReader))
    return QEN_ERR(std::move(err), getFullName(), "");
  int hasChange = 0;
  if (auto err = messageReader.readInt32(hasChange)) return QEN_ERR(std::move(err), getFullName(), "");
  // Zero means the message holds no change after the description.
  if (!hasChange) return {};
  // The listener may have ended its subscription while it read the description.
  if (auto err = passChange(id)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::onUpdateParam() {
  int id = 0;
  if (auto err = messageReader.readInt32(id)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = passChange(id)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::passChange(int id) {
  // The id is looked up again, not taken from the caller, so a subscription ended inside
  // onParamInfoChange gets nothing.
  auto* record = paramListeners.findNode(id);
  if (!record || !record->value.listener) return {};
  CAudioParamChangeData change;
  CAudioParamChangeData::CLoader loader;
  // A load error is returned and the listener is not called.
  if (auto err = loader.load(messageReader, change, this)) return QEN_ERR(std::move(err), getFullName(), "");
  // change lives on this stack frame, so it is valid only during the call.
  record->value.listener->onParamChange(change);
  return {};
}

CErrorCode C::onUpdateRegistry() {
  int id = 0;
  if (auto err = messageReader.readInt32(id)) return QEN_ERR(std::move(err), getFullName(), "");
  auto* record = registryListeners.findNode(id);
  if (!record || !record->value.listener) return {};
  int factory = 0, current = 0, count = 0;
  CString registryId;
  // Reads are chained, so the first error skips the later ones and also stops the name loop. The
  // listener is called only when all of them succeeded.
  CErrorCode err = messageReader.readInt32(factory);
  if (!err) err = messageReader.readString(registryId);
  if (!err) err = messageReader.readInt32(current);
  if (!err) err = messageReader.readInt32(count);
  CStructArray<CString, 32> names;
  for (int i = 0; !err && i < count; ++i) {
    CString name;
    err = messageReader.readString(name);
    if (!err) names.add(name);
  }
  if (err) return QEN_ERR(std::move(err), getFullName(), "");
  record->value.listener->onRegistryChange(factory != 0, registryId, names, current);
  return {};
}

CErrorCode C::onRegistryData() {
  int id = 0, tag = 0, kind = 0;
  // Layout: listener id, request tag, kind. An id not subscribed still has its three integers
  // read.
  if (auto err = CParamInterfaceMessage::readInts(messageReader, {&id, &tag, &kind}))
    return QEN_ERR(std::move(err), getFullName(), "");
  auto* record = registryListeners.findNode(id);
  if (!record || !record->value.listener) return {};
  CParamInterfaceRegistryListener* listener = record->value.listener;
  CErrorCode err;
  // A nonzero kind carries a preset; zero carries a bank. An import error keeps the listener from
  // being called.
  if (kind != 0) {
    CAudioPreset preset;
    err = preset.importData(messageReader);
    if (!err) err = listener->onRegistryPresetData(tag, preset);
  } else {
    CAudioPresetBank bank;
    err = bank.importData(messageReader);
    if (!err) err = listener->onRegistryBankData(tag, bank);
  }
  if (err) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

}  // namespace qen
