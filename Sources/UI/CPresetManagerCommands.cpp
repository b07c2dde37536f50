// The preset manager's bank and preset commands: user banks and presets changed in memory and
// stored at once, Session Bank and Factory ROM presets changed through requests to the audio
// side, whose answers finish the work that waits for them.
#include "Audio/CAudioInterfaceClient.h"
#include "Audio/CAudioParamRegistry.h"
#include "Core/CAppData.h"
#include "Core/CWriteSeqBuffer.h"
#include "Core/CompressedDataBlock.h"
#include "UI/CParamGroupSelector.h"
#include "UI/CPresetManager.h"
#include "UI/CTextEditor.h"
#include "UI/CTextView.h"
#include "UI/CTextWrapper.h"
#include "UI/EventParams.h"

namespace qen {

using C = CPresetManager;

// --- helpers ----------------------------------------------------------------------------------------------

CAudioInterfaceClient* C::client() { return interfaceClient.access(); }

// Paragraph 0 is the Session Bank, 1 the Factory ROM and 2 onward the user banks, so callers
// subtract 2 to get a user bank index; without a bank list every command works on the first user
// bank.
int C::selectedBankParagraph() const { return bankList ? selectedParagraph(bankList) : 2; }

// A negative index (Session Bank -2, Factory ROM -1) or one past the end gives null, which the
// commands take as "not a user bank" and then do nothing.
CAudioPresetBank* C::userBank(int index) {
  if (index < 0 || index >= sharedBanks.getItemCount()) return nullptr;
  return &sharedBanks[index];
}

// Index -1 resolves only when the Factory ROM comes from the settings item; otherwise it falls to
// userBank and gives null, and the caller must ask the audio side instead.
CAudioPresetBank* C::localBank(int index) {
  if (index == -1 && hasFactoryStore) return &factoryStoreBank;
  return userBank(index);
}

int C::selectedPreset() const { return selectedParagraph(presetList); }

// Reads the wrapper's paragraph rather than the value list, so a name just typed into the edit box
// is what comes back, with markup escapes undone.
CString C::paragraphText(const CTextView* view, int paragraph) {
  CTextWrapper* wrapper = view ? view->getWrapper() : nullptr;
  if (!wrapper || paragraph < 0 || paragraph >= wrapper->getParagraphCount()) return CString();
  return CTextWrapper::unescapeMarkup(wrapper->getParagraph(paragraph)->text);
}

// Pre-increment from -1 makes the first tag 0 and every later one unique for this window; the
// audio side's answer carries the tag back to find its action.
int C::addPendingAction(const CAction& action) {
  const int tag = ++requestCounter;
  pendingActions[tag] = action;
  return tag;
}

// Example: pending adds for banks 1 and 3 with a delete at 1 drop the bank-1 add and move the
// other to 2; an insert at 1 would make them 2 and 4. Only adds carry a bank, so other actions are
// skipped.
void C::moveBanksOfPendingActions(int index, bool isDelete) {
  CStructArray<int, 32> dropped;
  for (auto it = pendingActions.begin(); it != pendingActions.end(); ++it) {
    CAction& action = it.value();
    if (!action.isAddPreset || action.bankIndex < index) continue;
    if (isDelete && action.bankIndex == index) {
      dropped.add(it.key());
    } else {
      action.bankIndex += isDelete ? -1 : 1;
    }
  }
  // Keys are gathered first and erased after the loop so the map is not changed while it is being
  // walked.
  for (int i = 0; i < dropped.getItemCount(); ++i) pendingActions.erase(dropped[i]);
}

int C::selectedGroup() const { return groupSelector ? groupSelector->getGroupIndex() : -1; }

void C::selectAndShow(CTextView* view, int paragraph) {
  // Without an editor there is no selection to set, so the view is left as it is.
  if (!view || !view->getEditor()) return;
  view->getEditor()->selectParagraph(paragraph);
  view->keepSelectedInView();
}

template <class T>
void C::exportRecord(const T& record, CByteBuffer& bytes) {
  // Export errors are echoed, not returned, so the buffer may hold partial or no data; callers
  // write or store it as it is.
  CWriteSeqBuffer stream(256);
  if (auto err = record.exportData(stream)) err->echoLines();
  if (auto err = stream.moveToBuffer(bytes)) err->echoLines();
}
// Explicit instantiations for the two record types, since the template body lives only in this
// source file.
template void C::exportRecord<CAudioPreset>(const CAudioPreset&, CByteBuffer&);
template void C::exportRecord<CAudioPresetBank>(const CAudioPresetBank&, CByteBuffer&);

// --- bank commands ----------------------------------------------------------------------------------------

CErrorCode C::onBankAdd(CEventParams& params) {
  // Without a bank list there is nowhere to show or rename the new bank.
  if (!bankList) return {};
  const int s = selectedBankParagraph();
  // With is-insert the bank goes before the selected user bank (paragraph 4 gives index 2);
  // Session Bank or Factory ROM selected gives index 0. Otherwise it is appended after the last
  // user bank.
  const int index = getBoolParam(params, "is-insert", false) ? (s >= 3 ? s - 2 : 0) : sharedBanks.getItemCount();
  sharedBanks.insert(index).setName(getStringAttribute("defbankname"));
  // Pending adds are shifted before the store so their answers still reach the banks they were
  // made for.
  moveBanksOfPendingActions(index, false);
  if (auto err = storeSharedBanks()) return QEN_ERR(std::move(err), getFullName(), "");
  // Adding 2 turns the bank index back into its paragraph in the bank list.
  selectAndShow(bankList, index + 2);
  isBankRenamePending = true;
  return {};
}

CErrorCode C::onBankCanRename() {
  // Only a user bank can be renamed; Session Bank and Factory ROM give null here.
  if (!bankList || !userBank(selectedBankParagraph() - 2)) return {};
  if (auto err = bankList->showEditBox(-1, false)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::onBankRename() {
  if (!bankList) return {};
  const int s = selectedBankParagraph();
  CAudioPresetBank* bank = userBank(s - 2);
  if (!bank) return {};
  bank->setName(paragraphText(bankList, s));
  // Pending adds for this bank take its new name, or onRegistryPresetData would see a mismatch and
  // drop their answers.
  for (auto it = pendingActions.begin(); it != pendingActions.end(); ++it)
    if (it.value().isAddPreset && it.value().bankIndex == s - 2) it.value().bankName = bank->getName();
  if (auto err = storeSharedBanks()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::onBankDelete() {
  if (!bankList) return {};
  // Session Bank (-2) and Factory ROM (-1) give null from userBank below and are never deleted.
  const int index = selectedBankParagraph() - 2;
  if (!userBank(index)) return {};
  sharedBanks.erase(index);
  moveBanksOfPendingActions(index, true);
  if (auto err = storeSharedBanks()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// --- preset commands --------------------------------------------------------------------------------------

CErrorCode C::onPresetActivate() {
  // Without a registry listener id there is nothing to address the audio side with.
  if (registryListenerId == -1) return {};
  const int s = selectedBankParagraph();
  const int p = selectedPreset();
  CAudioInterfaceClient* target = client();
  if (!target || p < 0) return {};
  // Session presets go by program number, audio-side factory presets by index, and a bank held
  // here sends the preset itself with the selected group; each index is checked against its list
  // first.
  if (s == 0) {
    if (p < sessionPresetNames.getItemCount()) target->setCurrentProgram(registryListenerId, p);
  } else if (s == 1 && !hasFactoryStore) {
    if (p < factoryPresetNames.getItemCount()) target->activateFactoryPreset(registryListenerId, p);
  } else if (CAudioPresetBank* bank = localBank(s - 2)) {
    if (p < bank->getItemCount()) (void)target->activatePreset(registryListenerId, (*bank)[p], selectedGroup());
  }
  return {};
}

CErrorCode C::requestPresetToAdd(bool isInsert, bool isReplace) {
  // The registry id is needed because the answer's preset is stored under "id:name".
  if (registryListenerId == -1 || registryId.isEmpty()) return {};
  const int index = selectedBankParagraph() - 2;
  // Only a user bank can receive the preset.
  if (index < 0) return {};
  // Without a bank list no bank can be added by hand, so an empty first bank is made here and
  // stored with the first preset that arrives.
  if (!bankList && sharedBanks.getItemCount() == 0) sharedBanks.add();  // stored with the first preset
  if (!userBank(index)) return {};
  CAudioInterfaceClient* target = client();
  if (!target) return {};
  CAction action;
  action.isAddPreset = true;
  action.isInsert = isInsert;
  action.isReplace = isReplace;
  action.bankIndex = index;
  // The bank's name is captured so the answer lands only while the bank at this index still bears
  // it.
  action.bankName = userBank(index)->getName();
  // The answer arrives in onRegistryPresetData under the tag returned by addPendingAction.
  target->requestPreset(registryListenerId, addPendingAction(action), false, -1, selectedGroup());
  return {};
}

CErrorCode C::onPresetAdd(CEventParams& params) {
  return requestPresetToAdd(getBoolParam(params, "is-insert", false), false);
}

CErrorCode C::onPresetReplace() { return requestPresetToAdd(false, true); }

CErrorCode C::onPresetCanRename() {
  // Factory ROM presets cannot be renamed; without a bank list the check is skipped.
  if (bankList && selectedBankParagraph() == 1) return {};
  if (auto err = presetList->showEditBox(-1, false)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::onPresetRename(CEventParams& params) {
  const int i = getIntParam(params, "paragraph-index", -1);
  if (i < 0) return {};
  const CString name = paragraphText(presetList, i);
  const int s = selectedBankParagraph();
  // Session presets are renamed on the audio side by their program number.
  if (s == 0) {
    if (registryListenerId == -1) return {};
    if (CAudioInterfaceClient* target = client()) target->renamePreset(registryListenerId, i, name);
    return {};
  }
  // Factory ROM gives null here, so a rename there changes nothing.
  CAudioPresetBank* bank = userBank(s - 2);
  if (!bank || i >= bank->getItemCount()) return {};
  CAudioPreset& preset = (*bank)[i];
  CString id, oldName;
  // Keeps the stored id and swaps only the name part: "id:Old" renamed to "New" becomes "id:New".
  CAudioParamRegistry::separateIdAndName(preset.name, id, oldName);
  preset.name = id + ":" + name;
  if (auto err = storeSharedBanks()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::onPresetDelete() {
  CAudioPresetBank* bank = userBank(selectedBankParagraph() - 2);
  const int p = selectedPreset();
  if (!bank || p < 0 || p >= bank->getItemCount()) return {};
  bank->presets.erase(p);
  if (auto err = storeSharedBanks()) return QEN_ERR(std::move(err), getFullName(), "");
  if (bankList) {
    if (auto err = bankList->updateSelectedParagraph(true)) return QEN_ERR(std::move(err), getFullName(), "");
  }
  return {};
}

CErrorCode C::onPresetSetDefault() {
  const int s = selectedBankParagraph();
  const int p = selectedPreset();
  if (p < 0) return {};
  // Presets held on the audio side are fetched first; onRegistryPresetData stores the answer as
  // the default. The names list bounds the index.
  if (s == 0 || (s == 1 && !hasFactoryStore)) {
    const CStructArray<CString, 32>& names = s == 1 ? factoryPresetNames : sessionPresetNames;
    if (registryListenerId == -1 || p >= names.getItemCount()) return {};
    CAudioInterfaceClient* target = client();
    if (!target) return {};
    CAction action;
    action.isSetDefault = true;
    // The flag s == 1 asks for the factory preset rather than the session program.
    target->requestPreset(registryListenerId, addPendingAction(action), s == 1, p, -1);
    return {};
  }
  // A user bank or the factory store preset is exported and stored at once, without a request.
  CAudioPresetBank* bank = localBank(s - 2);
  if (!bank || p >= bank->getItemCount()) return {};
  CByteBuffer record;
  exportRecord((*bank)[p], record);
  if (auto err = setDefaultPreset(record)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::setDefaultPreset(const CByteBuffer& presetRecord) {
  // The flag picks which data store receives the default preset item.
  CAppData& store = appDataStore(isGlobalData);
  if (auto err = store.setData(CString(CAudioParamRegistry::DefPresetItemName), presetRecord, this,
                               CompressedDataTag::Preset))
    return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// --- answers ----------------------------------------------------------------------------------------------

CErrorCode C::onRegistryPresetData(int tag, const CAudioPreset& preset) {
  // An unknown tag (already answered, or dropped when its bank was deleted) is ignored.
  auto* found = pendingActions.findNode(tag);
  if (!found) return {};
  CAction& action = found->value;
  if (action.isAddPreset) {
    CAudioPresetBank* bank = userBank(action.bankIndex);
    // The name check also catches banks reordered by another window's write.
    if (!bank || bank->getName() != action.bankName) {
      // The bank went while the request was under way: nothing else is touched.
      pendingActions.erase(tag);
      return {};
    }
    // The selection counts only while it still shows the bank the request was made for.
    const bool sameBank = selectedBankParagraph() - 2 == action.bankIndex;
    // d is -1 while another bank is shown, which forces an append.
    const int d = sameBank ? selectedPreset() : -1;
    const bool inBank = d >= 0 && d < bank->getItemCount();
    bool isReplace = action.isReplace;
    int target = 0;
    // Example with a bank of 3 and preset 1 selected: insert puts the preset at 1 and shifts the
    // old 1 and 2; replace overwrites 1; without a valid selection it is appended at 3 and a
    // replace becomes an add.
    if (action.isInsert && inBank) {
      bank->presets.insert(d);
      target = d;
    } else if (isReplace && inBank) {
      target = d;
    } else {
      isReplace = false;
      bank->presets.add();
      target = bank->getItemCount() - 1;
    }
    CString name;
    if (isReplace) {
      // A replace keeps the replaced preset's full name.
      name = (*bank)[target].name;
    } else {
      // A new preset gets this registry's id and the answer's name part, or the "defpresetname"
      // attribute when that part is empty.
      CString shown = extractPresetName(preset.name);
      if (shown.isEmpty()) shown = getStringAttribute("defpresetname");
      name = registryId + ":" + shown;
    }
    (*bank)[target] = preset;
    (*bank)[target].name = name;
    pendingActions.erase(tag);
    if (auto err = storeSharedBanks()) return QEN_ERR(std::move(err), getFullName(), "");
    // The list shows another bank now: its selection and rename box are not this preset's.
    if (!sameBank) return {};
    if (presetList && presetList->getEditor()) presetList->getEditor()->selectParagraph(target);
    if (!isReplace) {
      if (presetList) presetList->keepSelectedInView();
      // Only a newly added preset is left pending for renaming.
      isPresetRenamePending = true;
    }
    return {};
  }
  // File saves and default-preset stores need the preset as record bytes.
  CByteBuffer record;
  exportRecord(preset, record);
  if (action.isSavePresetFile) {
    if (auto err = savePreset(action.fileName, record)) return QEN_ERR(std::move(err), getFullName(), "");
  } else if (action.isSetDefault) {
    if (auto err = setDefaultPreset(record)) return QEN_ERR(std::move(err), getFullName(), "");
  }
  // Reached only when the write or store reported no error.
  pendingActions.erase(tag);
  return {};
}

CErrorCode C::onRegistryBankData(int tag, const CAudioPresetBank& bank) {
  auto* found = pendingActions.findNode(tag);
  if (!found) return {};
  // Only a bank file save uses a bank answer; any other action under the tag is just erased.
  if (found->value.isSaveBankFile) {
    if (auto err = saveBuiltInBank(found->value.fileName, bank)) return QEN_ERR(std::move(err), getFullName(), "");
  }
  pendingActions.erase(tag);
  return {};
}

}  // namespace qen
