#pragma once
// The controller of the preset manager window ("ui:preset-manager"): a bank list ("Session
// Bank", "Factory ROM", then the user banks) and the presets of the selected bank, each with a
// row of buttons. It follows the master registry's preset names through the interface client,
// keeps the user banks in a shared settings item that every manager on the same key sees, and
// remembers the selection between openings. A registry without factory bank or programs on
// the audio side (the colour schemes) takes its "Factory ROM" from a settings item of built-in
// presets ("factory-store-name"), and one without a session bank ("is-session-bank-absent")
// shows an empty "Session Bank" whose Save is disabled with "session-bank-hint" as its hint.
#include "Audio/CAudioPresetBank.h"
#include "Core/CMap.h"
#include "Core/CStructArray.h"
#include "Core/CTarget.h"
#include "Other/CParamInterfaceRegistryListener.h"
#include "UI/CSharedBanksListener.h"
#include "UI/Controls/CWinDrag.h"

namespace qen {

class CAppData;
class CAudioInterfaceClient;
class CParamGroupSelector;
class CPresetManager;
class CTextView;
class CValueList;

/// Hears writes of the shared bank list item and has its manager reload it through the
/// manager's event bridge ("shared-banks-update"); the written data is not looked at.
class CPresetManagerListListener : public CSharedBanksListener<CPresetManager> {
 public:
  explicit CPresetManagerListListener(CPresetManager* owner) noexcept : CSharedBanksListener(owner) {}
};

/// See the file comment. Interface thread only; no lock of its own.
class CPresetManager : public CWinDrag, public CParamInterfaceRegistryListener {
 public:
  using CObject::operator new;
  using CObject::operator delete;

  /// A request sent to the audio side and not yet answered: what to do with the answer.
  struct CAction {
    /// Write the received preset to fileName.
    bool isSavePresetFile = false;
    /// Write the received bank to fileName.
    bool isSaveBankFile = false;
    /// Put the received preset into user bank bankIndex.
    bool isAddPreset = false;
    /// With isAddPreset: insert before the selected preset instead of appending.
    bool isInsert = false;
    /// With isAddPreset: overwrite the selected preset, keeping its name.
    bool isReplace = false;
    /// Store the received preset as the default preset.
    bool isSetDefault = false;
    /// Full path of the file to write.
    CString fileName;
    /// Index into the user banks, as selected at the request; moved along when this window
    /// inserts or deletes banks in front of it.
    int bankIndex = 0;
    /// The bank's name at the request: an answer goes into its bank only while the bank at
    /// bankIndex still bears it (another window's write can reorder the banks under us).
    CString bankName;
  };
  /// The buttons, in the order of `buttons`.
  enum EButton {
    BankAdd, BankDelete, BankLoad, BankSave, PresetAdd, PresetDelete, PresetReplace, PresetLoad, PresetSave,
    PresetActivate, PresetSetDefault, ButtonCount
  };

  /// An empty manager, not listening. The creator of "ui:preset-manager".
  static CObject* create();
  /// CView's handlers, then the manager's 21 events.
  static void registerHandlers(CObjectHandlers& handlers);

  CPresetManager();
  ~CPresetManager() override;

  /// The frame's step; copies the flags, binds the interface client (required), finds the
  /// group selector and subscribes to the file dialogs' results.
  CErrorCode init() override;
  /// Finds the lists and buttons, listens to the registry and the shared bank item, loads the
  /// user banks, fills the lists and restores the remembered selection. Fails without a preset
  /// list.
  CErrorCode initChilds() override;
  /// Remembers the selection, then stops listening to the store and the registry.
  void releaseListeners() override;

  // ---- registry callbacks ----
  void onRegistryAttach() override;
  /// Takes the reported names (factory or session with the current program) and rebuilds.
  void onRegistryChange(bool isFactory, const CString& id, const CStructArray<CString, 32>& names, int current) override;
  CErrorCode onRegistryPresetData(int tag, const CAudioPreset& preset) override;
  CErrorCode onRegistryBankData(int tag, const CAudioPresetBank& bank) override;

  // ---- events, in slot order ----
  virtual CErrorCode onBankAdd(CEventParams& params);
  virtual CErrorCode onBankCanRename();
  virtual CErrorCode onBankDelete();
  virtual CErrorCode onBankLoad();
  virtual CErrorCode onBankRename();
  virtual CErrorCode onBankSave();
  virtual CErrorCode onPerformBankLoad(CEventParams& params);
  virtual CErrorCode onPerformBankSave(CEventParams& params);
  virtual CErrorCode onPerformPresetLoad(CEventParams& params);
  virtual CErrorCode onPerformPresetSave(CEventParams& params);
  virtual CErrorCode onPresetActivate();
  virtual CErrorCode onPresetAdd(CEventParams& params);
  virtual CErrorCode onPresetCanRename();
  virtual CErrorCode onPresetDelete();
  virtual CErrorCode onPresetLoad();
  virtual CErrorCode onPresetRename(CEventParams& params);
  virtual CErrorCode onPresetReplace();
  virtual CErrorCode onPresetSave();
  virtual CErrorCode onPresetSetDefault();
  /// "preset-update": rebuilds both lists, the current-program arrow and the buttons.
  virtual CErrorCode onPresetUpdate();
  /// "shared-banks-update": reloads the user banks from the store's copy; errors are logged.
  virtual CErrorCode onSharedBanksUpdate();

  // ---- shared banks ----
  /// Writes every user bank as the shared bank list item. A store that fails is logged and
  /// the lists are rebuilt from the banks at once (nobody else is told), as they are without
  /// an item ("store-name" empty). Always succeeds.
  CErrorCode storeSharedBanks();
  /// Replaces the user banks by the item's content and rebuilds the lists; an absent item
  /// changes nothing. The first damaged record ends the load with its error (the lists are
  /// then not rebuilt).
  CErrorCode loadSharedBanks(bool reread);

  // ---- lists and buttons ----
  /// Appends the display names of user bank bank's presets, marked disabled where the routing
  /// check is on and fails; nothing for a bank out of range.
  void getSharedBankPresetValues(int bank, CStructArray<CString, 32>& names) const;
  /// The name part of a full preset name (after the first colon; the whole name without one).
  static CString extractPresetName(const CString& fullName);
  /// Sets the disabled state of every button that exists from the selection.
  void updateButtons();

  // ---- commands and files ----
  /// Stores the preset record as the default preset item; the store's error is returned.
  CErrorCode setDefaultPreset(const CBuffer<unsigned char, 48>& presetRecord);
  /// Writes the record as one "aprs" block that replaces file only once complete; a failure
  /// runs "error-preset-save" and leaves an older file as it was. Only an error of running
  /// that command is returned.
  CErrorCode savePreset(const CString& file, const CBuffer<unsigned char, 48>& presetRecord);
  /// As savePreset for a bank record: an "abnk" block, "error-bank-save" on failure.
  CErrorCode saveBank(const CString& file, const CBuffer<unsigned char, 48>& bankRecord);
  /// Writes a built-in bank (Session Bank, Factory ROM) as saveBank does, the bank in the file
  /// named after the file (its name without folder and extension).
  CErrorCode saveBuiltInBank(const CString& file, const CAudioPresetBank& bank);
  /// The name a bank loaded from file takes: its stored name, unless that is empty or a
  /// built-in bank's, when the file's name stands for it.
  static CString loadedBankName(const CString& storedName, const CString& file);
  /// The requests not yet answered, by request tag.
  const CMap<int, CAction>& getPendingActions() const noexcept { return pendingActions; }

  // ---- remembered selection ----
  CErrorCode restoreSelectedBankAndPreset();
  void storeSelectedBankAndPreset();

  // ---- state ----
  CStructArray<CAudioPresetBank, 32>& getSharedBanks() noexcept { return sharedBanks; }
  CTextView* getBankList() const noexcept { return bankList; }
  CTextView* getPresetList() const noexcept { return presetList; }
  CView* getButton(int index) const noexcept { return buttons[index]; }
  int getRegistryListenerId() const noexcept { return registryListenerId; }
  CParamGroupSelector* getGroupSelector() const noexcept { return groupSelector; }
  const CString& getRegistryId() const noexcept { return registryId; }

 private:
  // The value list named by a list view's "text-source"; null when it does not resolve.
  static CValueList* valueListOf(CTextView* view);
  static int selectedParagraph(const CTextView* view);
  static int paragraphCount(const CTextView* view);

  // The interface client when it resolves; every request checks it first.
  CAudioInterfaceClient* client();
  // The bank list's selected paragraph; 2 (the first user bank) without a bank list.
  int selectedBankParagraph() const;
  // User bank index, or null when the index names none.
  CAudioPresetBank* userBank(int index);
  // The bank of bank index (-1 the Factory ROM) this window holds itself: a user bank, or the
  // built-in presets standing for the Factory ROM; null for a bank of the audio side.
  CAudioPresetBank* localBank(int index);
  // Reads the built-in presets of "factory-store-name" into factoryStoreBank.
  void loadFactoryStore();
  // The preset list's selected paragraph.
  int selectedPreset() const;
  // The text of a list's paragraph as shown (edited text included); empty for none.
  static CString paragraphText(const CTextView* view, int paragraph);
  // Records the action under the next request tag and returns the tag.
  int addPendingAction(const CAction& action);
  // Keeps pending adds aimed at their banks when this window changes the bank list: a bank
  // inserted at index moves those at or after it up one; with isDelete the bank at index goes,
  // its own pending adds are dropped and those after it move down one.
  void moveBanksOfPendingActions(int index, bool isDelete);
  // The group the commands act on: the group selector's, or -1 (all groups).
  int selectedGroup() const;
  // Selects a paragraph of a list and keeps it in view.
  static void selectAndShow(CTextView* view, int paragraph);
  // Sends a preset or live-state request for an add or replace.
  CErrorCode requestPresetToAdd(bool isInsert, bool isReplace);
  // Exports a preset or bank into a byte buffer; an export error goes to the log.
  template <class T>
  static void exportRecord(const T& record, CByteBuffer& bytes);
  // Takes a loaded preset's name over to this registry's id; false for a foreign preset.
  bool adoptPresetId(CAudioPreset& preset) const;
  // Records a file save of a Session Bank or Factory ROM preset (or the whole bank) and asks
  // the audio side for it; the answer is written to file.
  void requestForFile(bool isBank, const CString& file, bool isFactory, int preset);
  // Opens a file dialog of the manager with the request.
  CErrorCode openFileDialog(bool isSave, bool isBank, const CString& proposedName);

  CMap<int, CAction> pendingActions;
  CTextView* bankList = nullptr;
  CView* buttons[ButtonCount] = {};
  int registryListenerId = -1;
  int currentProgram = -1;
  CStructArray<CString, 32> factoryPresetNames;
  // The Factory ROM's presets when they come from a settings item ("factory-store-name").
  CAudioPresetBank factoryStoreBank;
  bool hasFactoryStore = false;
  // The Save hint of the bank buttons as the mark-up gives it.
  CString bankSaveHint;
  CTarget<CAudioInterfaceClient*> interfaceClient;
  bool isCheckRoutingCompatibility = false;
  bool isGlobalData = false;
  bool isMidSide = false;
  bool isSidechain = false;
  int requestCounter = -1;
  bool isBankRenamePending = false;
  bool isPresetRenamePending = false;
  CParamGroupSelector* groupSelector = nullptr;
  CString registryId;
  CTextView* presetList = nullptr;
  CStructArray<CAudioPresetBank, 32> sharedBanks;
  CPresetManagerListListener storeListener;
  CStructArray<CString, 32> sessionPresetNames;
};

}  // namespace qen
