/*
 * Carries plug-in-wide A/B, copy and reset commands to a parameter registry through the audio
 * client. It also keeps the registry's default preset in step with the one stored in the local app
 * data. A registry listener id of -1 means no subscription. In that state listeningClient returns
 * null, and every command and preset send is skipped. The store listener bridges write notices
 * into "default-preset-update". That event rereads the stored item, then resends the preset.
 */
#include "UI/CPluginControl.h"

#include "Audio/CAudioParamRegistry.h"
#include "Core/CAppData.h"
#include "Core/CMemoryReader.h"
#include "Core/CompressedDataBlock.h"

namespace qen {

using C = CPluginControl;

namespace {

// The body of the static event handlers: the virtual method, with a location line added to its error.
template <CErrorCode (C::*Method)()>
CErrorCode callEvent(CObject* object) {
  if (auto err = (static_cast<C*>(object)->*Method)()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

}  // namespace

CPluginControlDefPresetListener::~CPluginControlDefPresetListener() { setUpdateNotifier(nullptr, nullptr); }

// Runs on the writer's thread, so it only queues the event; the owner reads the store when the
// bridged event runs.
void CPluginControlDefPresetListener::onUpdate(const CUpdateData*) {
  CEventParams params;
  owner->runEventBridged(CString::EmptyString, "default-preset-update", params);
}

CObject* C::create() { return new CPluginControl; }

void C::registerHandlers(CObjectHandlers& handlers) {
  CObject::registerHandlers(handlers);
  handlers.regEvent("on-ab", &C::_onAB);
  handlers.regEvent("on-copy", &C::_onCopy);
  handlers.regEvent("on-reset", &C::_onReset);
  handlers.regEvent("default-preset-update", &C::_onDefaultPresetUpdate);
}

CErrorCode C::_onAB(CObject* object) { return callEvent<&C::onAB>(object); }

CErrorCode C::_onCopy(CObject* object) { return callEvent<&C::onCopy>(object); }

CErrorCode C::_onReset(CObject* object) { return callEvent<&C::onReset>(object); }

CErrorCode C::_onDefaultPresetUpdate(CObject* object) { return callEvent<&C::onDefaultPresetUpdate>(object); }

C::CPluginControl() : defPresetListener(this) {}

C::~CPluginControl() { defPresetListener.setUpdateNotifier(nullptr, nullptr); }

CErrorCode C::init() {
  if (auto err = CObject::init()) return QEN_ERR(std::move(err), getFullName(), "");
  interfaceClient.bindRequired(this, CString::EmptyString, CString::EmptyString, nullptr, "interface-client");
  // Created empty here so the default preset is never null after init, even when no stored item
  // exists.
  defaultPreset = new CAudioPreset;
  isDefaultPresetLoaded = false;
  // Read before subscribing, so the attach callback can already send a stored preset.
  loadDefaultPreset();
  const CString registryName = getStringAttribute("param-registry");
  if (!registryName.isEmpty()) {
    // A missing client is logged by the look-up; the object then never listens.
    if (CAudioInterfaceClient* client = interfaceClient.get())
      client->listenRegistry(registryName, this, registryListenerId);
  }
  return {};
}

CErrorCode C::initChilds() {
  if (auto err = CObject::initChilds()) return QEN_ERR(std::move(err), getFullName(), "");
  const CString key(CAudioParamRegistry::DefPresetItemName);
  // Attached only after children are set up, so write notices cannot arrive before the object is
  // built.
  defPresetListener.setUpdateNotifier(&AppDataLocal, &key);
  return {};
}

void C::releaseListeners() {
  // The store listener is detached first so no bridged update is queued while the subscription is
  // torn down.
  defPresetListener.setUpdateNotifier(nullptr, nullptr);
  if (CAudioInterfaceClient* client = listeningClient()) client->unlistenRegistry(registryListenerId);
  CObject::releaseListeners();
}

void C::onRegistryAttach() { sendDefaultPreset(); }

CErrorCode C::onAB() {
  if (CAudioInterfaceClient* client = listeningClient()) client->exchangeShadowPreset(registryListenerId);
  return {};
}

CErrorCode C::onCopy() {
  if (CAudioInterfaceClient* client = listeningClient()) client->updateShadowPreset(registryListenerId);
  return {};
}

CErrorCode C::onReset() {
  if (CAudioInterfaceClient* client = listeningClient()) client->activateDefaultPreset(registryListenerId);
  return {};
}

CErrorCode C::onDefaultPresetUpdate() {
  loadDefaultPreset();
  sendDefaultPreset();
  return {};
}

void C::loadDefaultPreset() {
  CByteBuffer stored;
  AppDataLocal.getData(CString(CAudioParamRegistry::DefPresetItemName), stored, CompressedDataTag::Preset, false);
  // No stored item: the preset and the loaded flag keep their previous values.
  if (stored.getCapacity() == 0) return;
  // The keeper deletes the new preset on the failed-import return; detach hands ownership to
  // defaultPreset only on success.
  CPtrKeeper<CAudioPreset*> loaded(new CAudioPreset);
  CMemoryReader reader(stored);
  // A damaged item is the preset manager's to report; the preset read before stays in use.
  if (isError(loaded->importData(reader))) return;
  defaultPreset = loaded.detach();
  isDefaultPresetLoaded = true;
}

CAudioInterfaceClient* C::listeningClient() {
  if (registryListenerId == -1) return nullptr;
  return interfaceClient.get();
}

void C::sendDefaultPreset() {
  // Sends nothing until one read succeeded, so the empty preset made in init never replaces the
  // registry defaults.
  if (!isDefaultPresetLoaded || !defaultPreset.get()) return;
  if (CAudioInterfaceClient* client = listeningClient()) client->setDefaultPreset(registryListenerId, *defaultPreset.get());
}

}  // namespace qen
