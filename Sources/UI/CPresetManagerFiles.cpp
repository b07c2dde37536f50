// The preset manager's preset and bank files: the file dialogs, loads that check the presets'
// id, and saves that replace a file only once it is completely written.
#include <algorithm>

#include "Audio/CAudioInterfaceClient.h"
#include "Audio/CAudioParamRegistry.h"
#include "Core/CReplaceFileWriter.h"
#include "Core/CompressedDataBlock.h"
#include "UI/CFileDialog.h"
#include "UI/CPresetManager.h"
#include "UI/CTextView.h"
#include "UI/EventParams.h"

namespace qen {

using C = CPresetManager;

namespace {

// Runs one of the window's error commands on the manager.
CErrorCode runErrorCommand(CPresetManager* manager, const char* name) {
  // The command runs with empty parameters; only a failure to run it is passed up.
  CEventParams params;
  if (auto err = manager->runCommand(CString(name), &params)) return QEN_ERR(std::move(err), manager->getFullName(), "");
  return {};
}

// Exact, case-sensitive comparison with the two built-in bank names.
bool isBuiltInBankName(const CString& name) { return name == "Session Bank" || name == "Factory ROM"; }

// The name of file without folder and extension.
CString fileBankName(const CString& file) {
  // Example: "/a/b/My Bank.cbf" gives "My Bank"; dot > 0 keeps a name that starts with its only
  // dot, such as ".cbf", whole.
  CString name = file.substr(file.rfindChar('/') + 1);
  const int dot = name.rfindChar('.');
  if (dot > 0) name = name.substr(0, dot);
  return name;
}

}  // namespace

// --- bank names -------------------------------------------------------------------------------------------

CString C::loadedBankName(const CString& storedName, const CString& file) {
  // Files saved from a built-in bank by earlier versions carry its name; in the list they would
  // stand beside the built-in bank of the same name.
  if (!storedName.isEmpty() && !isBuiltInBankName(storedName)) return storedName;
  // Example: stored "Session Bank" from "/x/Live.cbf" becomes "Live"; if the file yields no name
  // the stored one is kept.
  const CString name = fileBankName(file);
  return name.isEmpty() ? storedName : name;
}

CErrorCode C::saveBuiltInBank(const CString& file, const CAudioPresetBank& bank) {
  // The file's bank is named as the user named the file, so that it loads back as a bank of
  // its own and not as a second "Session Bank" or "Factory ROM".
  CAudioPresetBank named;
  named = bank;
  // Passing an empty stored name forces the file's name.
  named.setName(loadedBankName(CString(), file));
  CByteBuffer record;
  exportRecord(named, record);
  if (auto err = saveBank(file, record)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// --- dialogs ----------------------------------------------------------------------------------------------

CErrorCode C::openFileDialog(bool isSave, bool isBank, const CString& proposedName) {
  CFileDialog::CCreateDialogParams request;
  request.mode = isSave ? CFileDialog::Save : CFileDialog::Open;
  // The extensions stay those of the files already stored; what they hold is in the
  // description and the title ("bank-file-descr", "bank-file-title" and their preset forms).
  const CString& description = getStringAttribute(isBank ? "bank-file-descr" : "preset-file-descr");
  // Banks use "cbf" and presets "cpf", with a plain description when the mark-up gives none.
  if (isBank)
    request.filters[CString("cbf")] = description.isEmpty() ? CString("Compressed bank files") : description;
  else
    request.filters[CString("cpf")] = description.isEmpty() ? CString("Compressed preset files") : description;
  // The proposed name is prefixed with the "filename-prefix" attribute; loads propose nothing.
  if (isSave) request.fileName = getStringAttribute("filename-prefix") + proposedName;
  // Names the event that carries the chosen file back to this manager.
  request.eventName = CString(isBank ? (isSave ? "on-bank-save" : "on-bank-load") : (isSave ? "on-preset-save" : "on-preset-load"));
  // Banks and presets keep separate default folder keys.
  request.folderKey = CString(isBank ? "defpath-bank" : "defpath-preset");
  const CString& what = getStringAttribute(isBank ? "bank-file-title" : "preset-file-title");
  // Only banks fall back to the title "Bank"; an empty preset title is passed as it is.
  request.title = CFileDialog::titleFor(isSave, isBank && what.isEmpty() ? CString("Bank") : what);
  if (auto err = CFileDialog::createDialog(this, request)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::onPresetLoad() { return openFileDialog(false, false, CString()); }

// Proposes the selected preset's shown name, or nothing without a selection.
CErrorCode C::onPresetSave() { return openFileDialog(true, false, paragraphText(presetList, selectedPreset())); }

CErrorCode C::onBankLoad() { return openFileDialog(false, true, CString()); }

CErrorCode C::onBankSave() {
  if (!bankList) return {};
  // Proposes the bank's shown name; for a built-in bank saveBuiltInBank later renames it after the
  // chosen file.
  return openFileDialog(true, true, paragraphText(bankList, selectedBankParagraph()));
}

// --- loads ------------------------------------------------------------------------------------------------

bool C::adoptPresetId(CAudioPreset& preset) const {
  CString id, name;
  CAudioParamRegistry::separateIdAndName(preset.name, id, name);
  const CString& compatible = getStringAttribute("preset-id-compat");
  // Example: compat "old" and registry "new" turn "old:Warm" into "new:Warm" and accept it;
  // "other:Warm" is rejected and left unchanged.
  if (!compatible.isEmpty() && id == compatible) {
    preset.name = registryId + ":" + name;
    return true;
  }
  return id == registryId;
}

CErrorCode C::onPerformPresetLoad(CEventParams& params) {
  const CString file = CFileDialog::chosenFile(params);
  if (file.isEmpty()) return {};
  CAudioPreset preset;
  // A read error or a foreign id runs the error command and changes nothing.
  if (preset.load(file) || !adoptPresetId(preset)) return runErrorCommand(this, "error-preset-load");

  const int k = selectedBankParagraph() - 2;
  int g = selectedPreset();
  // g becomes -1 when nothing real is selected or the list shows its no-items title, so the insert
  // at g + 1 puts the preset first.
  if (g < -1 || paragraphCount(presetList) == 0 || presetList->getIsNoItemsTitleShown()) g = -1;
  if (CAudioPresetBank* bank = userBank(k)) {
    // A selection past the bank's end leaves the preset unloaded.
    if (g >= bank->getItemCount()) return {};
    bank->presets.insert(g + 1) = preset;
    if (auto err = storeSharedBanks()) return QEN_ERR(std::move(err), getFullName(), "");
    selectAndShow(presetList, g + 1);
  } else if (k == -2 && registryListenerId != -1) {
    // The current program takes the preset's values.
    CAudioInterfaceClient* target = client();
    // Only the Session Bank (k == -2) sends the preset; a Factory ROM load does nothing.
    if (target && !target->activatePreset(registryListenerId, preset, -1)) return runErrorCommand(this, "error-preset-type");
  }
  return {};
}

CErrorCode C::onPerformBankLoad(CEventParams& params) {
  const CString file = CFileDialog::chosenFile(params);
  if (file.isEmpty()) return {};
  // e is clamped to [-1, count-1]: Session or Factory ROM selected gives -1, so the bank goes
  // first; paragraph 4 with 3 banks gives 2, inserting after the selected bank.
  const int e = std::min(std::max(selectedBankParagraph() - 2, -1), sharedBanks.getItemCount() - 1);
  CAudioPresetBank bank;
  if (bank.load(file)) return runErrorCommand(this, "error-bank-load");
  // One preset with a foreign id rejects the whole bank.
  for (int i = 0; i < bank.getItemCount(); ++i)
    if (!adoptPresetId(bank[i])) return runErrorCommand(this, "error-bank-load");
  bank.setName(loadedBankName(bank.getName(), file));
  sharedBanks.insert(e + 1) = bank;
  // Pending adds behind the new bank move up one so they keep their banks.
  moveBanksOfPendingActions(e + 1, false);
  if (auto err = storeSharedBanks()) return QEN_ERR(std::move(err), getFullName(), "");
  // e + 3 is the paragraph of the bank now at index e + 1.
  selectAndShow(bankList, e + 3);
  return {};
}

// --- saves ------------------------------------------------------------------------------------------------

CErrorCode C::onPerformPresetSave(CEventParams& params) {
  const CString file = CFileDialog::chosenFile(params);
  const int p = selectedPreset();
  if (file.isEmpty() || p < 0) return {};
  const int k = selectedBankParagraph() - 2;
  // A bank held here is written directly; otherwise only the Session Bank (-2) or audio-side
  // Factory ROM (-1) is requested, and an out-of-range user index does nothing.
  if (CAudioPresetBank* bank = localBank(k)) {
    if (p >= bank->getItemCount()) return {};
    CByteBuffer record;
    exportRecord((*bank)[p], record);
    if (auto err = savePreset(file, record)) return QEN_ERR(std::move(err), getFullName(), "");
    return {};
  }
  if (k < 0) requestForFile(false, file, k == -1, p);
  return {};
}

CErrorCode C::onPerformBankSave(CEventParams& params) {
  const CString file = CFileDialog::chosenFile(params);
  if (file.isEmpty()) return {};
  const int k = selectedBankParagraph() - 2;
  if (CAudioPresetBank* bank = localBank(k)) {
    // A factory store bank is renamed after the file, as the audio side's built-in banks are.
    if (k < 0) {
      if (auto err = saveBuiltInBank(file, *bank)) return QEN_ERR(std::move(err), getFullName(), "");
      return {};
    }
    CByteBuffer record;
    exportRecord(*bank, record);
    if (auto err = saveBank(file, record)) return QEN_ERR(std::move(err), getFullName(), "");
    return {};
  }
  if (k < 0) requestForFile(true, file, k == -1, -1);
  return {};
}

void C::requestForFile(bool isBank, const CString& file, bool isFactory, int preset) {
  // Without a listener id or client nothing is recorded, so no file is written.
  if (registryListenerId == -1) return;
  CAudioInterfaceClient* target = client();
  if (!target) return;
  CAction action;
  action.isSavePresetFile = !isBank;
  action.isSaveBankFile = isBank;
  action.fileName = file;
  const int tag = addPendingAction(action);
  // The answer comes back under the tag to onRegistryBankData or onRegistryPresetData, which
  // writes the file.
  if (isBank)
    target->requestBank(registryListenerId, tag, isFactory);
  else
    target->requestPreset(registryListenerId, tag, isFactory, preset, -1);
}

CErrorCode C::savePreset(const CString& file, const CByteBuffer& presetRecord) {
  // The popup alone reports a failed write.
  if (CReplaceFileWriter::writeCompressedFile(file, presetRecord, CompressedDataTag::Preset)) return runErrorCommand(this, "error-preset-save");
  return {};
}

CErrorCode C::saveBank(const CString& file, const CByteBuffer& bankRecord) {
  // Like savePreset, only the error command reports a failed write; an older file stays as it was.
  if (CReplaceFileWriter::writeCompressedFile(file, bankRecord, CompressedDataTag::Bank)) return runErrorCommand(this, "error-bank-save");
  return {};
}

}  // namespace qen
