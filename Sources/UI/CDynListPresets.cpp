/*
 * Feeds preset names from one parameter registry and from shared-bank store items into popup
 * lists, and turns a popup's choice back into a call on the audio interface client. init binds the
 * client and reads the flags; initChilds subscribes to the registry and the store items, then
 * loads the banks once; releaseListeners and the destructor undo the subscriptions. Registry
 * callbacks and bank loads replace the name or bank arrays and then call notifyDynListChange,
 * after which generateList builds the texts per list id. registryListenerId is shared state: while
 * it is -1, the registry lists stay empty and activation does nothing.
 */
#include "UI/CDynListPresets.h"

#include "Audio/CAudioInterfaceClient.h"
#include "Audio/CAudioParamRegistry.h"
#include "Core/CAppData.h"
#include "UI/CTextWrapper.h"
#include "UI/SharedBankList.h"
#include "UI/EventParams.h"

namespace qen {

using C = CDynListPresets;

namespace {

// The id of the root list of banks and of the first bank list; shared bank k is list 3 + k.
constexpr int BankRootList = 0;
// Lists 1 and 2 carry the registry's session and factory names; with banks, root item 0 opens list
// 1 and root item 1 opens list 2.
constexpr int SessionList = 1;
constexpr int FactoryList = 2;
constexpr int FirstSharedList = 3;

}  // namespace

CObject* C::create() { return new CDynListPresets; }

void C::registerHandlers(CObjectHandlers& handlers) {
  CObject::registerHandlers(handlers);
  handlers.regEvent("activate-preset", &C::_onActivatePreset);
  handlers.regEvent("shared-banks-update", &C::_onSharedBanksUpdate);
}

// The downcast relies on registerHandlers attaching these bridges only to CDynListPresets objects.
CErrorCode C::_onActivatePreset(CObject* object, CEventParams& params) {
  if (auto err = static_cast<C*>(object)->onActivatePreset(params)) return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}

CErrorCode C::_onSharedBanksUpdate(CObject* object) {
  if (auto err = static_cast<C*>(object)->onSharedBanksUpdate()) return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}

// Both listeners are built with this list as owner and stay detached until initChilds gives them a
// notifier.
C::CDynListPresets() : storeListener(this), userStoreListener(this) {}

C::~CDynListPresets() {
  storeListener.setUpdateNotifier(nullptr, nullptr);
  userStoreListener.setUpdateNotifier(nullptr, nullptr);
  interfaceClient.reset();
}

// --- building ---------------------------------------------------------------------------------------------

CErrorCode C::init() {
  if (auto err = CObject::init()) return QEN_ERR(std::move(err), getFullName(), "");
  // Only the "interface-client" attribute names the target, so later code still tests the resolved
  // client for null, as initChilds and listeningClient do.
  interfaceClient.bindRequired(this, CString::EmptyString, CString::EmptyString, nullptr, CString("interface-client"));
  // The flags are read here because initChilds already depends on isGlobalData and isShowBanks to
  // choose the store and decide whether a user store is followed.
  isCheckRoutingCompatibility = getBoolAttribute("is-check-routing-compatibility");
  isGlobalData = getBoolAttribute("is-global-data");
  isMidSide = getBoolAttribute("is-mid-side");
  isSidechain = getBoolAttribute("is-sidechain");
  isShowBanks = getBoolAttribute("is-show-banks");
  return {};
}

CErrorCode C::initChilds() {
  if (auto err = CObject::initChilds()) return QEN_ERR(std::move(err), getFullName(), "");
  const CString& registry = getStringAttribute("param-registry");
  // A client that does not resolve is never called through: the id then stays -1.
  if (!registry.isEmpty()) {
    // registryListenerId is handed to the client here; listeningClient later treats an id still at
    // -1 as no subscription.
    if (CAudioInterfaceClient* client = interfaceClient.get()) client->listenRegistry(registry, this, registryListenerId);
  }
  storeName = getStringAttribute("store-name");
  // The member's address is handed over, so storeName has to outlive the attachment;
  // releaseListeners and the destructor detach before it goes.
  if (!storeName.isEmpty()) storeListener.setUpdateNotifier(&appDataStore(isGlobalData), &storeName);
  // With banks the user store is never read: userStoreName stays empty and loadSharedBanks then
  // skips it.
  if (!isShowBanks) {
    userStoreName = getStringAttribute("store-name-user");
    if (!userStoreName.isEmpty()) userStoreListener.setUpdateNotifier(&appDataStore(isGlobalData), &userStoreName);
  }
  // The initial load; onSharedBanksUpdate only logs its errors and always returns success, so
  // set-up cannot fail here.
  if (auto err = onSharedBanksUpdate()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

void C::releaseListeners() {
  storeListener.setUpdateNotifier(nullptr, nullptr);
  userStoreListener.setUpdateNotifier(nullptr, nullptr);
  // Unsubscribes only when an id was obtained and the client still resolves.
  if (CAudioInterfaceClient* client = listeningClient()) client->unlistenRegistry(registryListenerId);
  CObject::releaseListeners();
}

CAudioInterfaceClient* C::listeningClient() {
  if (registryListenerId == -1) return nullptr;
  return interfaceClient.get();
}

// --- registry ---------------------------------------------------------------------------------------------

void C::onRegistryAttach() {}

// The registry id is not used. current is kept only with session names; a factory report leaves
// currentProgram unchanged.
void C::onRegistryChange(bool isFactory, const CString&, const CStructArray<CString, 32>& names, int current) {
  if (isFactory) {
    factoryPresetNames = names;
  } else {
    sessionPresetNames = names;
    currentProgram = current;
  }
  // The callback returns nothing, so a failed notification can only be echoed.
  if (auto err = notifyDynListChange()) err->echoLines();
}

// --- shared banks -----------------------------------------------------------------------------------------

CErrorCode C::onSharedBanksUpdate() {
  // Shared banks first, then user banks; a failure of one is logged and the other still loads.
  if (auto err = loadSharedBanks(storeName, false, false)) err->echoLines();
  if (auto err = loadSharedBanks(userStoreName, true, false)) err->echoLines();
  return {};
}

CErrorCode C::loadSharedBanks(const CString& name, bool isUser, bool reread) {
  // An empty name means that kind of bank is not configured.
  if (name.isEmpty()) return {};
  bool isRead = false;
  if (auto err = loadSharedBankList(appDataStore(isGlobalData), name, reread, isUser ? userBanks : sharedBanks, isRead))
    return QEN_ERR(std::move(err), getFullName(), "");
  // isRead stays false when nothing was read; the consumers are then not told.
  if (!isRead) return {};
  if (auto err = notifyDynListChange()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// --- lists ------------------------------------------------------------------------------------------------

int C::getActiveItem(int listId) { return isShowBanks && listId == SessionList ? currentProgram : -1; }

// Example with banks: root item 0 (Session Bank) gives list 1, item 1 (Factory ROM) gives list 2,
// and item 2, the first shared bank, gives list 3.
int C::getSubListId(int listId, int itemIndex) {
  if (listId == -1) return BankRootList;
  if (isShowBanks && listId == BankRootList) return itemIndex + 1;
  return -1;
}

CString C::extractPresetName(const CString& name) { return CAudioParamRegistry::nameOf(name); }

void C::addPresetsToList(const CAudioPresetBank& bank, int listId, CStructArray<CString, 32>& items) {
  for (int i = 0; i < bank.getItemCount(); ++i) {
    const CAudioPreset& preset = bank[i];
    CString text = CTextWrapper::escapeMarkup(extractPresetName(preset.name));
    if (isCheckRoutingCompatibility &&
        !CAudioParamRegistry::isRoutingPresetCompatible(preset.items, isMidSide, isSidechain)) {
      // The mark is taken at the index the text is about to get, so marks still line up when items
      // already holds the shared bank's presets before the user bank's.
      recordListItem(listId, items.getItemCount()).isDisabled = true;
      text = CString("(n/a) ") + text;
    }
    items.add(text);
  }
}

void C::generateList(int listId, CStructArray<CString, 32>& items) {
  if (!isShowBanks) {
    // Flat mode has only the root list; any other id yields nothing.
    if (listId != BankRootList) return;
    if (sharedBanks.getItemCount() > 0) addPresetsToList(sharedBanks[0], listId, items);
    // The separator appears only when user presets follow it; onActivatePreset counts it as item
    // p.
    if (!userStoreName.isEmpty() && userBanks.getItemCount() > 0 && userBanks[0].getItemCount() > 0) {
      items.add(CTextWrapper::SeparatorLine);
      addPresetsToList(userBanks[0], listId, items);
    }
    return;
  }
  if (listId == BankRootList) {
    items.add(CString("Session Bank"));
    items.add(CString("Factory ROM"));
    for (int i = 0; i < sharedBanks.getItemCount(); ++i) items.add(CTextWrapper::escapeMarkup(sharedBanks[i].getName()));
    return;
  }
  // Example: list 4 shows sharedBanks[1]; an id past the last bank yields one disabled error line.
  if (listId >= FirstSharedList) {
    const int k = listId - FirstSharedList;
    if (k < sharedBanks.getItemCount()) {
      addPresetsToList(sharedBanks[k], listId, items);
    } else {
      // Clearing first makes the error line item 0, matching the mark recorded below.
      items.clear();
      items.add(CString("Invalid list identifier ") + CString::itos(listId));
      recordListItem(listId, 0).isDisabled = true;
    }
    return;
  }
  // Lists 1 and 2 show nothing until a registry subscription exists.
  if (registryListenerId == -1) return;
  const CStructArray<CString, 32>& names = listId == FactoryList ? factoryPresetNames : sessionPresetNames;
  for (int i = 0; i < names.getItemCount(); ++i) items.add(CTextWrapper::escapeMarkup(extractPresetName(names[i])));
}

// --- activation -------------------------------------------------------------------------------------------

CErrorCode C::onActivatePreset(CEventParams& params) {
  CAudioInterfaceClient* client = listeningClient();
  if (!client) return {};
  // With banks the list id goes back to the root item that opened it: list 1 gives 0 (session),
  // list 2 gives 1 (factory), list 3 + k gives 2 + k. Flat mode uses -1, which matches neither
  // registry branch.
  const int selected = isShowBanks ? getIntParam(params, "list-id", 0) - 1 : -1;
  const int index = getIntParam(params, "index", 0);
  if (selected == SessionList - 1) {
    client->setCurrentProgram(registryListenerId, index);
    return {};
  }
  if (selected == FactoryList - 1) {
    client->activateFactoryPreset(registryListenerId, index);
    return {};
  }
  // Without shared banks neither the flat list nor any bank list has a preset to pick.
  if (sharedBanks.getItemCount() == 0) return {};
  CAudioPreset* chosen = nullptr;
  if (isShowBanks) {
    // Example: list 4 gives selected 3 and k = 1, the second shared bank.
    const int k = selected - (FirstSharedList - 1);
    if (k >= 0 && k < sharedBanks.getItemCount() && index >= 0 && index < sharedBanks[k].getItemCount())
      chosen = &sharedBanks[k][index];
  } else {
    // Example: with 3 shared presets, indexes 0 to 2 are shared presets, 3 is the separator and 4
    // gives j = 0, the first user preset; index 3 gives j = -1 and picks nothing.
    const int p = sharedBanks[0].getItemCount();
    const int j = index - p - 1;  // the separator is item p
    if (index >= 0 && index < p)
      chosen = &sharedBanks[0][index];
    else if (index >= p && userBanks.getItemCount() > 0 && j >= 0 && j < userBanks[0].getItemCount())
      chosen = &userBanks[0][j];
  }
  // A refusal of the audio side is its own to report; the lists do not change either way.
  if (chosen) (void)client->activatePreset(registryListenerId, *chosen, -1);
  return {};
}

}  // namespace qen
