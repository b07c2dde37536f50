/*
 * Runs a preset browser window with a bank list, a required preset list and optional bank and
 * preset buttons, all found under this object by attribute paths. Preset names come from three
 * places. The parameter registry supplies session and factory name lists through onRegistryChange.
 * An optional factory store item is shown as the single "Factory ROM" bank. The shared banks live
 * in one app data item named by "store-name". Every change of any source ends in onPresetUpdate,
 * which refills both lists from the bank selection and then sets the buttons. initChilds also
 * restores the bank and preset selection saved by releaseListeners.
 */
#include "UI/CPresetManager.h"

#include <cstdio>

#include "Audio/CAudioInterfaceClient.h"
#include "Audio/CAudioParamRegistry.h"
#include "Core/CAppData.h"
#include "Core/CWriteSeqBuffer.h"
#include "Core/CompressedDataBlock.h"
#include "UI/CParamGroupSelector.h"
#include "UI/CTextEditor.h"
#include "UI/CTextView.h"
#include "UI/CTextWrapper.h"
#include "UI/CValueList.h"
#include "UI/SharedBankList.h"

namespace qen {

using C = CPresetManager;

namespace {

// Local-store key of the remembered selection, kept as two paragraph numbers such as "2 5" (bank,
// preset).
constexpr const char* SelectionKey = "preset-manager-selection";

// The event handlers: each calls its virtual and chains a location line.
template <CErrorCode (C::*Method)()>
CErrorCode plain(CObject* object) {
  if (auto err = (static_cast<C*>(object)->*Method)()) return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}
// Same as plain, for handlers that receive the event's parameters.
template <CErrorCode (C::*Method)(CEventParams&)>
CErrorCode withParams(CObject* object, CEventParams& params) {
  if (auto err = (static_cast<C*>(object)->*Method)(params)) return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}

}  // namespace

CObject* C::create() { return new CPresetManager; }

void C::registerHandlers(CObjectHandlers& handlers) {
  CView::registerHandlers(handlers);
  // The list views' notices arrive as preset-update, preset-activate, preset-rename and
  // bank-rename, wired in initChilds.
  handlers.regEvent("bank-add", &withParams<&C::onBankAdd>);
  handlers.regEvent("bank-can-rename", &plain<&C::onBankCanRename>);
  handlers.regEvent("bank-delete", &plain<&C::onBankDelete>);
  handlers.regEvent("bank-load", &plain<&C::onBankLoad>);
  handlers.regEvent("bank-rename", &plain<&C::onBankRename>);
  handlers.regEvent("bank-save", &plain<&C::onBankSave>);
  handlers.regEvent("perform-bank-load", &withParams<&C::onPerformBankLoad>);
  handlers.regEvent("perform-bank-save", &withParams<&C::onPerformBankSave>);
  handlers.regEvent("perform-preset-load", &withParams<&C::onPerformPresetLoad>);
  handlers.regEvent("perform-preset-save", &withParams<&C::onPerformPresetSave>);
  handlers.regEvent("preset-activate", &plain<&C::onPresetActivate>);
  handlers.regEvent("preset-add", &withParams<&C::onPresetAdd>);
  handlers.regEvent("preset-can-rename", &plain<&C::onPresetCanRename>);
  handlers.regEvent("preset-delete", &plain<&C::onPresetDelete>);
  handlers.regEvent("preset-load", &plain<&C::onPresetLoad>);
  handlers.regEvent("preset-rename", &withParams<&C::onPresetRename>);
  handlers.regEvent("preset-replace", &plain<&C::onPresetReplace>);
  handlers.regEvent("preset-save", &plain<&C::onPresetSave>);
  handlers.regEvent("preset-set-default", &plain<&C::onPresetSetDefault>);
  handlers.regEvent("preset-update", &plain<&C::onPresetUpdate>);
  handlers.regEvent("shared-banks-update", &plain<&C::onSharedBanksUpdate>);
}

C::CPresetManager() : storeListener(this) {}

C::~CPresetManager() {
  // Detached before members are destroyed, so no store notice reaches a half-destroyed object.
  storeListener.setUpdateNotifier(nullptr, nullptr);
  interfaceClient.reset();
}

// --- building ---------------------------------------------------------------------------------------------

CErrorCode C::init() {
  if (auto err = CWinDrag::init()) return QEN_ERR(std::move(err), getFullName(), "");
  // These three flags only affect which shared-bank presets are shown as disabled "(n/a)" entries.
  isCheckRoutingCompatibility = getBoolAttribute("is-check-routing-compatibility");
  isMidSide = getBoolAttribute("is-mid-side");
  isSidechain = getBoolAttribute("is-sidechain");
  interfaceClient.bindRequired(this, CString(), CString(), nullptr, CString("interface-client"));
  const CString& selectorName = getStringAttribute("group-selector");
  if (!selectorName.isEmpty()) {
    CObject* found = findObjectInternal(selectorName);
    const CString resolved = buildObjectName(selectorName);
    // An optional "group-selector" that names a missing object, or one that is not a
    // CParamGroupSelector, fails init.
    if (!found)
      return QEN_ERR({}, getFullName(),
                     "@qenstr_CObject_findObjectByAttr_FindError Name attribute '%1' refers to a non-existent object '%2' ('%3')",
                     CString("group-selector"), selectorName, resolved);
    groupSelector = dynamic_cast<CParamGroupSelector*>(found);
    if (!groupSelector)
      return QEN_ERR({}, getFullName(),
                     "@qenstr_CObject_findObjectByAttr_CastError Name attribute '%1' refers to object '%2' ('%3') of incompatible type.",
                     CString("group-selector"), selectorName, resolved);
  }
  isGlobalData = getBoolAttribute("is-global-data");
  const CString& self = getFullName();
  // Each on-* event of this object comes back to it as the matching perform-* event and runs
  // through that handler.
  listenObject(self, CString("on-bank-load"), CString("perform-bank-load"));
  listenObject(self, CString("on-bank-save"), CString("perform-bank-save"));
  listenObject(self, CString("on-preset-load"), CString("perform-preset-load"));
  listenObject(self, CString("on-preset-save"), CString("perform-preset-save"));
  return {};
}

CErrorCode C::initChilds() {
  if (auto err = CView::initChilds()) return QEN_ERR(std::move(err), getFullName(), "");
  // Paths are relative to this object; the bank list may be absent, which switches the window to
  // shared bank 0 only.
  auto below = [this](const CString& path) { return findObjectInternal(CString(".") + path); };
  bankList = dynamic_cast<CTextView*>(below(getStringAttribute("bank-list-path")));
  presetList = dynamic_cast<CTextView*>(below(getStringAttribute("preset-list-path")));
  if (!presetList) return QEN_ERR({}, getFullName(), "@qenstr_CPresetManager_initChilds_NoPresetList No preset list view found.");

  const CString& presetName = presetList->getFullName();
  listenObject(presetName, CString("selected-paragraph-changed"), CString("preset-update"));
  listenObject(presetName, CString("paragraph-dbl-clicked"), CString("preset-activate"));
  listenObject(presetName, CString("paragraph-text-changed"), CString("preset-rename"));
  if (bankList) {
    listenObject(bankList->getFullName(), CString("selected-paragraph-changed"), CString("preset-update"));
    listenObject(bankList->getFullName(), CString("paragraph-text-changed"), CString("bank-rename"));
  }

  // Names follow the button indices counted from BankAdd and PresetAdd, e.g. the third bank name,
  // "load", fills buttons[BankAdd + 2]; buttons not found stay null and are skipped.
  static const char* const bankButtons[] = {"add", "delete", "load", "save"};
  static const char* const presetButtons[] = {"add", "delete", "replace", "load", "save", "activate", "set-default"};
  const CString b = CString(".") + getStringAttribute("bank-buttons-path") + ".";
  const CString p = CString(".") + getStringAttribute("preset-buttons-path") + ".";
  for (int i = 0; i < 4; ++i) buttons[BankAdd + i] = dynamic_cast<CView*>(findObjectInternal(b + bankButtons[i]));
  for (int i = 0; i < 7; ++i) buttons[PresetAdd + i] = dynamic_cast<CView*>(findObjectInternal(p + presetButtons[i]));
  // The configured hint is kept so updateButtons can restore it after showing the session-bank
  // hint.
  if (buttons[BankSave]) bankSaveHint = buttons[BankSave]->getStringAttribute("hint");

  const CString& registry = getStringAttribute("param-registry");
  // A client that does not resolve is never called through: nothing is sent and the id stays -1.
  if (!registry.isEmpty()) {
    if (CAudioInterfaceClient* client = interfaceClient.access()) client->listenRegistry(registry, this, registryListenerId);
  }
  const CString& storeName = getStringAttribute("store-name");
  if (!storeName.isEmpty()) storeListener.setUpdateNotifier(&appDataStore(isGlobalData), &storeName);

  // A failed shared-bank read is only echoed; the window still builds with whatever banks it
  // holds.
  if (auto err = loadSharedBanks(true)) err->echoLines();
  loadFactoryStore();
  // Lists are built before the restore, which checks the saved numbers against their paragraph
  // counts.
  if (auto err = onPresetUpdate()) return QEN_ERR(std::move(err), getFullName(), "");
  if (bankList) {
    if (auto err = restoreSelectedBankAndPreset()) return QEN_ERR(std::move(err), getFullName(), "");
  }
  return {};
}

void C::releaseListeners() {
  // Saved only with both lists, since a restore needs both; this must precede the listener
  // teardown.
  if (bankList && presetList) storeSelectedBankAndPreset();
  storeListener.setUpdateNotifier(nullptr, nullptr);
  if (registryListenerId != -1) {
    if (CAudioInterfaceClient* client = interfaceClient.access()) client->unlistenRegistry(registryListenerId);
  }
  interfaceClient.reset();
  CWinDrag::releaseListeners();
}

// --- registry ---------------------------------------------------------------------------------------------

void C::onRegistryAttach() {}

void C::onRegistryChange(bool isFactory, const CString& id, const CStructArray<CString, 32>& names, int current) {
  // Factory names leave currentProgram alone; only a session update moves the active preset.
  registryId = id;
  if (isFactory) {
    factoryPresetNames = names;
  } else {
    sessionPresetNames = names;
    currentProgram = current;
  }
  // The callback has no error return, so a failed rebuild is only echoed.
  if (auto err = onPresetUpdate()) err->echoLines();
}

// --- shared banks -----------------------------------------------------------------------------------------

CErrorCode C::onSharedBanksUpdate() {
  if (auto err = loadSharedBanks(false)) err->echoLines();
  return {};
}

CErrorCode C::storeSharedBanks() {
  const CString& storeName = getStringAttribute("store-name");
  if (storeName.isEmpty()) {
    // No item and so no notification: the banks live in this window, whose lists follow them now.
    if (auto err = onPresetUpdate()) err->echoLines();
    return {};
  }
  // The stored item is a 32-bit little-endian bank count followed by each bank's export; each
  // write error is echoed while the rest still runs.
  CWriteSeqBuffer stream(256);
  if (auto err = stream.writeDWord32LE(sharedBanks.getItemCount())) err->echoLines();
  for (int i = 0; i < sharedBanks.getItemCount(); ++i)
    if (auto err = sharedBanks[i].exportData(stream)) err->echoLines();
  CByteBuffer bytes;
  if (auto err = stream.moveToBuffer(bytes)) err->echoLines();
  if (auto err = appDataStore(isGlobalData).setData(storeName, bytes, this, CompressedDataTag::AppDataList)) {
    // Nobody is told of a failed store: this window's lists must follow its banks now, or its
    // commands would act on banks it no longer shows.
    err->echoLines();
    if (auto rebuilt = onPresetUpdate()) rebuilt->echoLines();
  }
  return {};
}

void C::loadFactoryStore() {
  const CString& storeName = getStringAttribute("factory-store-name");
  // Set from the attribute alone, so a failed read still shows an empty Factory ROM and hides the
  // registry's factory names.
  hasFactoryStore = !storeName.isEmpty();
  if (!hasFactoryStore) return;
  CStructArray<CAudioPresetBank, 32> banks;
  bool isRead = false;
  if (auto err = loadSharedBankList(appDataStore(isGlobalData), storeName, false, banks, isRead)) err->echoLines();
  // Every bank of the item, in order, is the one Factory ROM.
  factoryStoreBank.presets.clear();
  factoryStoreBank.setName(CString("Factory ROM"));
  for (int b = 0; b < banks.getItemCount(); ++b)
    for (int i = 0; i < banks[b].getItemCount(); ++i) factoryStoreBank.presets.add() = banks[b][i];
}

CErrorCode C::loadSharedBanks(bool reread) {
  const CString& storeName = getStringAttribute("store-name");
  if (storeName.isEmpty()) return {};
  bool isRead = false;
  if (auto err = loadSharedBankList(appDataStore(isGlobalData), storeName, reread, sharedBanks, isRead))
    return QEN_ERR(std::move(err), getFullName(), "");
  // Nothing new was read: the lists keep their present content.
  if (!isRead) return {};
  if (auto err = onPresetUpdate()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// --- lists and buttons ------------------------------------------------------------------------------------

CValueList* C::valueListOf(CTextView* view) {
  if (!view) return nullptr;
  // The view's "text-source" names its value list, looked up relative to the view.
  return dynamic_cast<CValueList*>(view->findObjectInternal(view->getStringAttribute("text-source")));
}

int C::selectedParagraph(const CTextView* view) {
  const CTextEditor* editor = view ? view->getEditor() : nullptr;
  // -1 means no editor or no selection; paragraphCount likewise gives 0 without a wrapper.
  return editor ? editor->getSelectedParagraph() : -1;
}

int C::paragraphCount(const CTextView* view) {
  const CTextWrapper* wrapper = view ? view->getWrapper() : nullptr;
  return wrapper ? wrapper->getParagraphCount() : 0;
}

CString C::extractPresetName(const CString& fullName) { return CAudioParamRegistry::nameOf(fullName); }

void C::getSharedBankPresetValues(int bank, CStructArray<CString, 32>& names) const {
  // An out-of-range bank adds nothing, so a stale selection just shows an empty list.
  if (bank < 0 || bank >= sharedBanks.getItemCount()) return;
  const CAudioPresetBank& presets = sharedBanks[bank];
  for (int i = 0; i < presets.getItemCount(); ++i) {
    const CAudioPreset& preset = presets[i];
    CString text = CTextWrapper::escapeMarkup(extractPresetName(preset.name));
    if (isCheckRoutingCompatibility &&
        !CAudioParamRegistry::isRoutingPresetCompatible(preset.items, isMidSide, isSidechain))
      text = CTextWrapper::DisabledPrefix + "(n/a) " + text;
    names.add(text);
  }
}

CErrorCode C::onPresetUpdate() {
  CValueList* presetValues = valueListOf(presetList);
  // Without a preset value list there is nothing to fill, and buttons are not updated either.
  if (!presetValues) return {};
  // Clears the active mark first; only a session bank sets it again below.
  presetList->getWrapper()->setActiveParagraph(-1);
  CStructArray<CString, 32> presets;
  bool markCurrent = false;
  CValueList* bankValues = valueListOf(bankList);
  if (bankValues) {
    CStructArray<CString, 32> banks;
    // Row 0 is the session bank, row 1 Factory ROM, rows from 2 the shared banks, e.g. selected
    // row 3 shows shared bank 1.
    banks.add(CString("Session Bank"));
    banks.add(CString("Factory ROM"));
    for (int i = 0; i < sharedBanks.getItemCount(); ++i) banks.add(CTextWrapper::escapeMarkup(sharedBanks[i].getName()));
    if (auto err = bankValues->setValues(banks)) return QEN_ERR(std::move(err), getFullName(), "");
    if (auto err = bankList->updateSelectedParagraph(false)) return QEN_ERR(std::move(err), getFullName(), "");
    const int o = selectedParagraph(bankList);
    if (o >= 2) {
      getSharedBankPresetValues(o - 2, presets);
    } else if (o == 1 && hasFactoryStore) {
      for (int i = 0; i < factoryStoreBank.getItemCount(); ++i)
        presets.add(CTextWrapper::escapeMarkup(extractPresetName(factoryStoreBank[i].name)));
    } else if (registryListenerId != -1) {
      const CStructArray<CString, 32>& names = o == 1 ? factoryPresetNames : sessionPresetNames;
      for (int i = 0; i < names.getItemCount(); ++i) presets.add(CTextWrapper::escapeMarkup(extractPresetName(names[i])));
      // Row 0, or no selection (-1), shows the session names with currentProgram marked active.
      markCurrent = o <= 0;
    }
  } else {
    getSharedBankPresetValues(0, presets);
  }
  if (auto err = presetValues->setValues(presets)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = presetList->updateSelectedParagraph(false)) return QEN_ERR(std::move(err), getFullName(), "");
  if (markCurrent) presetList->getWrapper()->setActiveParagraph(currentProgram);
  updateButtons();
  // A pending rename opens the edit box only now, after the rebuilt list contains the new row.
  if (isBankRenamePending) {
    isBankRenamePending = false;
    if (bankList) {
      if (auto err = bankList->showEditBox(-1, true)) return QEN_ERR(std::move(err), getFullName(), "");
    }
  }
  if (isPresetRenamePending) {
    isPresetRenamePending = false;
    if (auto err = presetList->showEditBox(-1, true)) return QEN_ERR(std::move(err), getFullName(), "");
  }
  return {};
}

void C::updateButtons() {
  // Without a bank list the window shows shared bank 0 but s is 0, so the session rule for loading
  // applies.
  const int s = bankList ? selectedParagraph(bankList) : 0;
  const bool isShared = bankList ? s >= 2 : true;
  const bool isFactory = bankList && s == 1;
  // A list showing its no-items title counts as empty.
  const int count = presetList && !presetList->getIsNoItemsTitleShown() ? paragraphCount(presetList) : 0;
  const int selected = selectedParagraph(presetList);
  const bool hasPreset = count > 0 && selected != -1;
  const int active = presetList && presetList->getWrapper() ? presetList->getWrapper()->getActiveParagraph() : -1;
  bool disabled[ButtonCount];
  disabled[BankAdd] = false;
  disabled[BankDelete] = !isShared;
  disabled[BankLoad] = false;
  // A registry without a session bank has nothing to save there.
  const bool isSessionAbsent = bankList && s == 0 && getBoolAttribute("is-session-bank-absent");
  disabled[BankSave] = isSessionAbsent;
  disabled[PresetAdd] = !isShared;
  disabled[PresetDelete] = !(isShared && hasPreset);
  disabled[PresetReplace] = !(isShared && hasPreset);
  // In the session bank loading needs the selected row to be the active one, e.g. active 3 and
  // selected 3 enables it. Elsewhere it is disabled on Factory ROM, and with no bank selected it
  // is disabled when no preset is selected. In a shared bank it is always enabled.
  disabled[PresetLoad] = s == 0 ? !(hasPreset && active != -1 && active == selected) : (!isShared && (!hasPreset || isFactory));
  disabled[PresetSave] = !hasPreset;
  disabled[PresetActivate] = !hasPreset;
  disabled[PresetSetDefault] = !hasPreset;
  for (int i = 0; i < ButtonCount; ++i)
    if (buttons[i]) {
      if (auto err = buttons[i]->setIsDisabled(disabled[i])) err->echoLines();
    }
  if (buttons[BankSave]) {
    const CString& hint = isSessionAbsent ? getStringAttribute("session-bank-hint") : bankSaveHint;
    if (auto err = buttons[BankSave]->setAttribute("hint", hint, false)) err->echoLines();
  }
}

// --- remembered selection ---------------------------------------------------------------------------------

void C::storeSelectedBankAndPreset() {
  char text[32];
  // 32 bytes hold two ints and a space; no selection is saved as "-1 -1", which the restore
  // rejects.
  std::snprintf(text, sizeof text, "%d %d", selectedParagraph(bankList), selectedParagraph(presetList));
  if (auto err = AppDataLocal.setString(CString(SelectionKey), CString(text), this)) err->echoLines();
}

CErrorCode C::restoreSelectedBankAndPreset() {
  const CString text = AppDataLocal.getString(CString(SelectionKey), CString());
  CStructArray<CString, 32> pieces;
  text.split(pieces, ' ', true);
  // Anything but exactly two numbers, such as an empty first-run value, leaves the selection
  // alone.
  if (pieces.getItemCount() != 2) return {};
  const int b = pieces[0].getInt(0), p = pieces[1].getInt(0);
  // Both numbers are checked against the lists as they are now, before the bank switch rebuilds
  // the preset list.
  if (b < 0 || b >= paragraphCount(bankList) || p < 0 || p >= paragraphCount(presetList)) return {};
  // The bank is selected first so the rebuild below lists that bank's presets.
  bankList->getEditor()->selectParagraph(b);
  if (auto err = onPresetUpdate()) return QEN_ERR(std::move(err), getFullName(), "");
  // The bank switch changed the list: only a preset it still holds is selected and shown;
  // otherwise the list keeps the selection its rebuild made valid.
  if (p < paragraphCount(presetList)) {
    selectAndShow(presetList, p);
    updateButtons();
  }
  return {};
}

}  // namespace qen
