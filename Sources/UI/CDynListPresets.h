#pragma once
// The preset list of popups ("ui:dynlist-presets"): an invisible item source that offers the
// presets of one parameter registry for quick activation. With banks it is a cascading list
// (the root names "Session Bank", "Factory ROM" and each shared bank; bank item i opens list
// i + 1); flat, it is one list of the first shared bank's presets, then a separator and the
// first user bank's presets. A popup's result comes back as "activate-preset".
#include "Audio/CAudioPresetBank.h"
#include "Core/CStructArray.h"
#include "Core/CTarget.h"
#include "Other/CParamInterfaceRegistryListener.h"
#include "UI/CDynListObject.h"
#include "UI/CSharedBanksListener.h"

namespace qen {

class CAppData;
class CAudioInterfaceClient;
class CDynListPresets;

/// The listener of one shared-bank item: a write has the list reload the item through its
/// event bridge ("shared-banks-update"), after the write returned.
class CDynListPresetsListListener : public CSharedBanksListener<CDynListPresets> {
 public:
  explicit CDynListPresetsListListener(CDynListPresets* owner) noexcept : CSharedBanksListener(owner) {}
};

/// See the file comment. Attributes read at set-up: "interface-client" (required),
/// "is-check-routing-compatibility", "is-global-data", "is-mid-side", "is-sidechain",
/// "is-show-banks", "param-registry", "store-name" and "store-name-user". Interface thread only.
class CDynListPresets : public CDynListObject, public CParamInterfaceRegistryListener {
 public:
  using CObject::operator new;
  using CObject::operator delete;

  /// Creator of "ui:dynlist-presets".
  static CObject* create();
  /// CObject's handlers, then the events "activate-preset" and "shared-banks-update".
  static void registerHandlers(CObjectHandlers& handlers);
  /// Each calls the virtual method of its name and adds a location line to its error.
  static CErrorCode _onActivatePreset(CObject* object, CEventParams& params);
  static CErrorCode _onSharedBanksUpdate(CObject* object);

  /// Not listening (id -1), no names, no banks, both store listeners detached.
  CDynListPresets();
  /// Detaches the store listeners and drops the client reference.
  ~CDynListPresets() override;

  /// Binds the client (required) and reads the flags.
  CErrorCode init() override;
  /// Listens to the registry and the shared-bank items and reads the banks once. A missing
  /// client subscribes nothing.
  CErrorCode initChilds() override;
  /// Ends every subscription.
  void releaseListeners() override;

  // ---- registry callbacks ----
  void onRegistryAttach() override;
  /// Takes the reported session (with the current program) or factory names; the lists change.
  void onRegistryChange(bool isFactory, const CString& registryId, const CStructArray<CString, 32>& names,
                        int current) override;

  // ---- lists ----
  /// With banks, list 1's active item is the current program; -1 otherwise.
  int getActiveItem(int listId) override;
  /// -1 (the popup's root) gives 0; with banks, root item i opens list i + 1; else -1.
  int getSubListId(int listId, int itemIndex) override;

  // ---- events ----
  /// "activate-preset" with "list-id" and "index": switches the program, activates a factory
  /// preset or a shared preset for all groups. Nothing without a subscription. Always succeeds.
  virtual CErrorCode onActivatePreset(CEventParams& params);
  /// "shared-banks-update": reloads both items from the store's copy; errors are logged.
  virtual CErrorCode onSharedBanksUpdate();

  /// Appends the texts of list listId and records its disabled items.
  void generateList(int listId, CStructArray<CString, 32>& items) override;

  /// Replaces the banks by the item's content ("alst") and tells the consumers; an empty name or
  /// an absent item changes nothing. A damaged record ends the load with its error (the banks
  /// read before stay).
  CErrorCode loadSharedBanks(const CString& name, bool isUser, bool reread);
  /// Appends the names of bank's presets; with the routing check, incompatible ones read
  /// "(n/a) " and the name and are recorded disabled in list listId.
  void addPresetsToList(const CAudioPresetBank& bank, int listId, CStructArray<CString, 32>& items);
  /// The name part of a stored preset name (after the first colon; the whole name without one).
  static CString extractPresetName(const CString& name);

  // ---- state ----
  int getRegistryListenerId() const noexcept { return registryListenerId; }
  const CStructArray<CAudioPresetBank, 32>& getSharedBanks() const noexcept { return sharedBanks; }
  const CStructArray<CAudioPresetBank, 32>& getUserBanks() const noexcept { return userBanks; }

 private:
  // The client while the list listens to a registry and the client resolves, else null.
  CAudioInterfaceClient* listeningClient();

  int registryListenerId = -1;
  int currentProgram = -1;
  CStructArray<CString, 32> factoryPresetNames;
  CTarget<CAudioInterfaceClient*> interfaceClient;
  bool isCheckRoutingCompatibility = false;
  bool isGlobalData = false;
  bool isMidSide = false;
  bool isSidechain = false;
  bool isShowBanks = false;
  CStructArray<CString, 32> sessionPresetNames;
  CStructArray<CAudioPresetBank, 32> sharedBanks;
  CStructArray<CAudioPresetBank, 32> userBanks;
  CDynListPresetsListListener storeListener;
  CDynListPresetsListListener userStoreListener;
  CString storeName;
  CString userStoreName;
};

}  // namespace qen
