#pragma once
// The quick preset selector ("ui:quick-preset-selector"): a popup button whose title is the name
// of one registry's current preset (its title parameter ".ui-param-title") and whose popup list
// offers the presets of the first bank of two shared-bank items, the shared list and, below a
// separator, the user's own. Choosing or stepping to a preset activates it on the audio side;
// its events "save-preset" and "load-preset" write the registry's state to a preset file and
// read one back. The selector is the popup's item source itself.
#include "Audio/CAudioPresetBank.h"
#include "Core/CMap.h"
#include "Core/CStructArray.h"
#include "Core/CTarget.h"
#include "Other/CParamInterfaceRegistryListener.h"
#include "UI/CDynList.h"
#include "UI/CSharedBanksListener.h"
#include "UI/Controls/CButton.h"

namespace qen {

class CAppData;
class CAudioInterfaceClient;
class CQuickPresetSelector;

/// The listener of one shared-bank item: a write has the selector reload the item through its
/// event bridge ("shared-banks-update"), after the write returned.
class CQuickPresetSelectorListListener : public CSharedBanksListener<CQuickPresetSelector> {
 public:
  explicit CQuickPresetSelectorListListener(CQuickPresetSelector* owner) noexcept : CSharedBanksListener(owner) {}
};

/// See the file comment. Attributes read: "interface-client" (required), "is-global-data",
/// "param-registry", "store-name", "store-name-user", "forced-title", "forced-title-filter",
/// "preset-file-ext", "preset-file-descr", "preset-file-defpath". Interface thread only.
class CQuickPresetSelector : public CButton, public CDynList, public CParamInterfaceRegistryListener {
 public:
  using CObject::operator new;
  using CObject::operator delete;

  /// A file save waiting for the audio side's answer.
  struct CAction {
    /// The preset that arrives is to be written to fileName (set for every action made).
    bool isSavePresetFile = false;
    /// The full path of the file: the dialog's folder and the chosen name.
    CString fileName;
  };

  /// Creator of "ui:quick-preset-selector".
  static CObject* create();
  /// CButton's handlers, then the selector's two attributes and five events.
  static void registerHandlers(CObjectHandlers& handlers);
  /// Each calls the virtual method of its name and adds a location line to its error.
  static CErrorCode _attrForcedTitle(CObject* object, CAttribute& attribute);
  static CErrorCode _attrForcedTitleFilter(CObject* object, CAttribute& attribute);
  static CErrorCode _onLoadPreset(CObject* object);
  static CErrorCode _onPerformLoadPreset(CObject* object, CEventParams& params);
  static CErrorCode _onPerformSavePreset(CObject* object, CEventParams& params);
  static CErrorCode _onSavePreset(CObject* object);
  static CErrorCode _onSharedBanksUpdate(CObject* object);

  /// Not listening (id -1), no names, no banks, no pending saves; the next request tag is 1.
  CQuickPresetSelector();
  /// Detaches the store listeners and drops the client reference.
  ~CQuickPresetSelector() override;

  /// After CButton's: binds the client (required), registers the title slot (a selector
  /// without a title parameter stays enabled) and subscribes to its own file-dialog results.
  CErrorCode init() override;
  /// Listens to the registry and both shared-bank items and reads them from their files;
  /// errors of the items are logged. A missing client subscribes nothing.
  CErrorCode initChilds() override;
  /// Ends every subscription.
  void releaseListeners() override;
  /// A chosen item of the popup: activates its preset of the first bank of its item; an
  /// item outside the bank (stale name, the separator) sends nothing. Fails without a title
  /// parameter.
  CErrorCode onPopupResult(CEventParams& params) override;
  /// CButton's; a change of the title parameter updates "title".
  CErrorCode handleUIParam(const CUIParamChangeData& change) override;
  /// Steps step items from the current title through the shared and then the user presets,
  /// wrapping at both ends, and chooses that item ("popup-result"). Fails without a title
  /// parameter.
  CErrorCode selectNextItem(int step, bool combineChanges) override;

  /// List 0: "selected-list" ("preset-list" or "preset-list-user") and "selected-index" (the
  /// index in that list; the separator gives -1). Nothing for other lists.
  CErrorCode getListItemAttrs(int listId, int itemIndex, CMap<CString, CString>& attrs) override;
  void onRegistryAttach() override;
  /// The answer to a pending save: writes the preset file. A failed write keeps the action and
  /// any older file; an unknown tag does nothing.
  CErrorCode onRegistryPresetData(int tag, const CAudioPreset& preset) override;
  /// "forced-title" and "forced-title-filter": updateTitle.
  virtual CErrorCode attrForcedTitle(CAttribute& attribute);
  virtual CErrorCode attrForcedTitleFilter(CAttribute& attribute);
  /// "load-preset": opens the open dialog for a preset file.
  virtual CErrorCode onLoadPreset();
  /// "perform-load-preset" (the open dialog's answer): reads the file and activates it for all
  /// groups; a refused preset is only logged. Nothing for an empty name.
  virtual CErrorCode onPerformLoadPreset(CEventParams& params);
  /// "perform-save-preset" (the save dialog's answer): records a pending save under the next
  /// tag and asks the audio side for the current state. Nothing for an empty name.
  virtual CErrorCode onPerformSavePreset(CEventParams& params);
  /// "save-preset": opens the save dialog, proposing the title parameter's text.
  virtual CErrorCode onSavePreset();
  /// "shared-banks-update": reloads both items from the store's copy; errors are logged.
  virtual CErrorCode onSharedBanksUpdate();
  /// List 0: the shared names, then (when there are user names) the separator and the user
  /// names.
  void generateList(int listId, CStructArray<CString, 32>& items) override;

  /// Sets "title" from the title parameter's text (escaped, so a caption or text view shows it
  /// as written), or to "forced-title" (mark-up) when that is not empty
  /// and the text matches "forced-title-filter" or there is no title parameter.
  CErrorCode updateTitle();
  /// Rebuilds the shared (or user) names from the first bank and sends "dynamic-list-updated";
  /// without banks the names stay and nothing is sent.
  CErrorCode updatePresetList(bool isUser);
  /// Replaces the shared (or user) banks by the item's content ("alst"); an empty name or an
  /// absent item changes nothing. A damaged record ends the load with its error.
  CErrorCode loadSharedBanks(const CString& storeName, bool isUser, bool reread);

  // ---- state ----
  int getRegistryListenerId() const noexcept { return registryListenerId; }
  int getLastStepIndex() const noexcept { return lastStepIndex; }
  int getNextRequestTag() const noexcept { return nextRequestTag; }
  const CMap<int, CAction>& getPendingActions() const noexcept { return pendingActions; }

 private:
  // The title parameter's text (element 0, value 0, its group, default format); empty without one.
  CString titleText() const;
  // Opens the selector's file dialog: save or open, with the result event.
  CErrorCode openFileDialog(bool isSave, const char* resultEvent);

  CMap<int, CAction> pendingActions;
  int registryListenerId = -1;
  CTarget<CAudioInterfaceClient*> interfaceClient;
  bool isGlobalData = false;
  int nextRequestTag = 1;
  CStructArray<CString, 32> presetNames;
  CStructArray<CString, 32> userPresetNames;
  CStructArray<CAudioPresetBank, 32> sharedBanks;
  CStructArray<CAudioPresetBank, 32> userBanks;
  CQuickPresetSelectorListListener storeListener;
  CQuickPresetSelectorListListener userStoreListener;
  int titleParamSlot = -1;
  int lastStepIndex = -1;
};

}  // namespace qen
