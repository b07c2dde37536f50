/*
 * A button that lists presets from two bank lists, shared and user, in a popup and activates the
 * chosen preset through the audio interface client; it also loads and saves single preset files
 * through file dialogs. initChilds hooks the store listeners and the registry and reads both bank
 * lists. Each successful read rebuilds that side's name list and sends "dynamic-list-updated", and
 * generateList and getListItemAttrs map the flat popup onto the two lists. onPopupResult, also
 * reached through selectNextItem, sends the picked preset, and the button's title follows the
 * bound title parameter. Saving takes two steps: a chosen file queues a pending action under a
 * tag, and onRegistryPresetData writes the file when the preset arrives.
 */
#include "UI/Controls/CQuickPresetSelector.h"

#include "Audio/CAudioInterfaceClient.h"
#include "Audio/CAudioParamRegistry.h"
#include "Core/CAppData.h"
#include "Core/CReplaceFileWriter.h"
#include "Core/CWriteSeqBuffer.h"
#include "Core/CompressedDataBlock.h"
#include "UI/CFileDialog.h"
#include "UI/CParamBridge.h"
#include "UI/CTextWrapper.h"
#include "UI/CUIParam.h"
#include "UI/SharedBankList.h"
#include "UI/EventParams.h"

namespace qen {

using C = CQuickPresetSelector;

namespace {

// The only list id answered; any other id gets an empty list and empty item attributes.
constexpr int FlatList = 0;
const char* const SharedListName = "preset-list";
const char* const UserListName = "preset-list-user";
// Presets are written in blocks of this size before they are compressed into the file.
constexpr int PresetBlockSize = 32768;

// Turns a member handler into the plain-function form the handler table takes, casting the object
// to this class.
template <CErrorCode (C::*Method)(CAttribute&)>
CErrorCode callAttr(CObject* object, CAttribute& attribute) {
  if (auto err = (static_cast<C*>(object)->*Method)(attribute)) return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}

template <CErrorCode (C::*Method)()>
CErrorCode callEvent(CObject* object) {
  if (auto err = (static_cast<C*>(object)->*Method)()) return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}

template <CErrorCode (C::*Method)(CEventParams&)>
CErrorCode callEventWith(CObject* object, CEventParams& params) {
  if (auto err = (static_cast<C*>(object)->*Method)(params)) return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}

}  // namespace

CObject* C::create() { return new CQuickPresetSelector; }

void C::registerHandlers(CObjectHandlers& handlers) {
  CButton::registerHandlers(handlers);
  handlers.regAttr("forced-title", &C::_attrForcedTitle);
  handlers.regAttr("forced-title-filter", &C::_attrForcedTitleFilter);
  handlers.regEvent("load-preset", &C::_onLoadPreset);
  handlers.regEvent("perform-load-preset", &C::_onPerformLoadPreset);
  handlers.regEvent("perform-save-preset", &C::_onPerformSavePreset);
  handlers.regEvent("save-preset", &C::_onSavePreset);
  handlers.regEvent("shared-banks-update", &C::_onSharedBanksUpdate);
}

CErrorCode C::_attrForcedTitle(CObject* o, CAttribute& a) { return callAttr<&C::attrForcedTitle>(o, a); }
CErrorCode C::_attrForcedTitleFilter(CObject* o, CAttribute& a) { return callAttr<&C::attrForcedTitleFilter>(o, a); }
CErrorCode C::_onLoadPreset(CObject* o) { return callEvent<&C::onLoadPreset>(o); }
CErrorCode C::_onPerformLoadPreset(CObject* o, CEventParams& p) { return callEventWith<&C::onPerformLoadPreset>(o, p); }
CErrorCode C::_onPerformSavePreset(CObject* o, CEventParams& p) { return callEventWith<&C::onPerformSavePreset>(o, p); }
CErrorCode C::_onSavePreset(CObject* o) { return callEvent<&C::onSavePreset>(o); }
CErrorCode C::_onSharedBanksUpdate(CObject* o) { return callEvent<&C::onSharedBanksUpdate>(o); }

C::CQuickPresetSelector() : storeListener(this), userStoreListener(this) {}

C::~CQuickPresetSelector() {
  // The notifiers are cleared before the members go, so the stores no longer notify this object.
  storeListener.setUpdateNotifier(nullptr, nullptr);
  userStoreListener.setUpdateNotifier(nullptr, nullptr);
  interfaceClient.reset();
}

// --- building ---------------------------------------------------------------------------------------------

CErrorCode C::init() {
  if (auto err = CButton::init()) return QEN_ERR(std::move(err), getFullName(), "");
  interfaceClient.bindRequired(this, CString::EmptyString, CString::EmptyString, nullptr, CString("interface-client"));
  // Only bound required parameters decide: a selector without a title parameter stays enabled.
  ignoreUnboundSlots = true;
  titleParamSlot = registerUIParam(CString(".ui-param-title"), true);
  isGlobalData = getBoolAttribute("is-global-data");
  const CString& self = getFullName();
  // The file dialogs raise "on-load-preset" and "on-save-preset" on this object; these listeners
  // turn them into the perform-* events, which carry the dialog's params.
  listenObject(self, CString("on-load-preset"), CString("perform-load-preset"));
  listenObject(self, CString("on-save-preset"), CString("perform-save-preset"));
  return {};
}

CErrorCode C::initChilds() {
  if (auto err = CButton::initChilds()) return QEN_ERR(std::move(err), getFullName(), "");
  const CString& registry = getStringAttribute("param-registry");
  // A client that does not resolve is never called through: the id then stays -1.
  if (!registry.isEmpty()) {
    if (CAudioInterfaceClient* client = interfaceClient.get()) client->listenRegistry(registry, this, registryListenerId);
  }
  const CString& storeName = getStringAttribute("store-name");
  // Both listeners watch the same data store, the global or the local one as "is-global-data"
  // says.
  if (!storeName.isEmpty()) storeListener.setUpdateNotifier(&appDataStore(isGlobalData), &storeName);
  const CString& userStoreName = getStringAttribute("store-name-user");
  if (!userStoreName.isEmpty()) userStoreListener.setUpdateNotifier(&appDataStore(isGlobalData), &userStoreName);
  // Read errors are echoed, not returned, so a broken or missing store does not stop the button
  // from being built.
  if (auto err = loadSharedBanks(storeName, false, true)) err->echoLines();
  if (auto err = loadSharedBanks(userStoreName, true, true)) err->echoLines();
  return {};
}

void C::releaseListeners() {
  storeListener.setUpdateNotifier(nullptr, nullptr);
  userStoreListener.setUpdateNotifier(nullptr, nullptr);
  if (registryListenerId != -1) {
    if (CAudioInterfaceClient* client = interfaceClient.get()) client->unlistenRegistry(registryListenerId);
  }
  CButton::releaseListeners();
}

// --- shared banks -----------------------------------------------------------------------------------------

CErrorCode C::onSharedBanksUpdate() {
  // Runs on a store notification; reread is false here, whereas the reads during initChilds pass
  // true.
  if (auto err = loadSharedBanks(getStringAttribute("store-name"), false, false)) err->echoLines();
  if (auto err = loadSharedBanks(getStringAttribute("store-name-user"), true, false)) err->echoLines();
  return {};
}

CErrorCode C::loadSharedBanks(const CString& storeName, bool isUser, bool reread) {
  if (storeName.isEmpty()) return {};
  bool isRead = false;
  if (auto err = loadSharedBankList(appDataStore(isGlobalData), storeName, reread, isUser ? userBanks : sharedBanks, isRead))
    return QEN_ERR(std::move(err), getFullName(), "");
  // Nothing new was read, so the current names and popup stay as they are.
  if (!isRead) return {};
  if (auto err = updatePresetList(isUser)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::updatePresetList(bool isUser) {
  const CStructArray<CAudioPresetBank, 32>& banks = isUser ? userBanks : sharedBanks;
  CStructArray<CString, 32>& names = isUser ? userPresetNames : presetNames;
  // An empty bank list keeps the old names and sends no update.
  if (banks.getItemCount() == 0) return {};
  names.clear();
  const CAudioPresetBank& first = banks[0];
  // Only the first bank's presets are listed; onPopupResult indexes that same bank.
  for (int i = 0; i < first.getItemCount(); ++i) names.add(CAudioParamRegistry::nameOf(first[i].name));
  if (auto err = sendEvent("dynamic-list-updated", false)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// --- the list ---------------------------------------------------------------------------------------------

void C::generateList(int listId, CStructArray<CString, 32>& items) {
  if (listId != FlatList) return;
  // The names are the user's text: shown as written, never as mark-up.
  for (int i = 0; i < presetNames.getItemCount(); ++i) items.add(CTextWrapper::escapeMarkup(presetNames[i]));
  if (userPresetNames.getItemCount() == 0) return;
  // The separator is a popup item of its own, which is why getListItemAttrs subtracts one more for
  // user items.
  items.add(CTextWrapper::SeparatorLine);
  for (int i = 0; i < userPresetNames.getItemCount(); ++i) items.add(CTextWrapper::escapeMarkup(userPresetNames[i]));
}

CErrorCode C::getListItemAttrs(int listId, int itemIndex, CMap<CString, CString>& attrs) {
  attrs.clear();
  if (listId != FlatList || itemIndex < 0) return {};
  const int shared = presetNames.getItemCount();
  const bool isShared = itemIndex < shared;
  attrs[CString("selected-list")] = CString(isShared ? SharedListName : UserListName);
  // With 5 shared names, item 3 maps to preset-list index 3; item 5 is the separator, so item 6
  // maps to preset-list-user index 0.
  attrs[CString("selected-index")] = CString::itos(isShared ? itemIndex : itemIndex - shared - 1);
  return {};
}

CErrorCode C::onPopupResult(CEventParams& params) {
  if (auto err = CButton::onPopupResult(params)) return QEN_ERR(std::move(err), getFullName(), "");
  CUIParam* title = getBoundParam(titleParamSlot);
  if (!title)
    return QEN_ERR({}, getFullName(), "@qenstr_CQuickPresetSelector_onPopupResult_NoParam No 'title' parameter.");
  // Without a registry listener there is no target to activate a preset on.
  if (registryListenerId == -1) return {};
  const bool isUser = getTextParam(params, "selected-list") == UserListName;
  CStructArray<CAudioPresetBank, 32>& banks = isUser ? userBanks : sharedBanks;
  if (banks.getItemCount() == 0) return {};
  const int index = getIntParam(params, "selected-index", -1);
  // The index is checked against the first bank, the only one whose presets are listed.
  if (index < 0 || index >= banks[0].getItemCount()) return {};
  const CParamBridge* bridge = title->getBridge();
  const bool allGroups = title->checkActiveState() && bridge && bridge->isSingleGroup();
  // Group -1 means all groups; it is chosen only when the title parameter is active and its bridge
  // has a single group. Otherwise only the current group gets the preset.
  const int group = allGroups ? -1 : title->getCurrentGroup();
  // Without a client nothing can be sent; a refusal of the audio side is its own to report.
  if (CAudioInterfaceClient* client = interfaceClient.get())
    (void)client->activatePreset(registryListenerId, banks[0][index], group);
  return {};
}

CErrorCode C::selectNextItem(int step, bool combineChanges) {
  CStructArray<CString, 32> all;
  for (int i = 0; i < presetNames.getItemCount(); ++i) all.add(presetNames[i]);
  for (int i = 0; i < userPresetNames.getItemCount(); ++i) all.add(userPresetNames[i]);
  const int count = all.getItemCount();
  if (!getBoundParam(titleParamSlot))
    return QEN_ERR({}, getFullName(), "@qenstr_CQuickPresetSelector_selectNextItem_NoParam No 'title' parameter.");
  const CString current = titleText();
  int base = 0;
  // The last index is reused while its name still equals the title, so among duplicate names
  // stepping moves on instead of falling back to the first match.
  if (lastStepIndex >= 0 && lastStepIndex < count && all[lastStepIndex].compare(current) == 0) {
    base = lastStepIndex;
  } else if (count >= 1) {
    // If no name matches the title, base stays 0 and the step starts from the first entry.
    lastStepIndex = 0;
    for (int k = 0; k < count; ++k) {
      if (all[k].compare(current) != 0) continue;
      base = k;
      break;
    }
  }
  int next = base + step;
  // With 4 names, base 3 and step +1 give 4, which wraps to 0; base 0 and step -1 give -1, which
  // wraps to 3.
  if (next < 0) next = count - 1;
  lastStepIndex = next < count ? next : 0;

  const int shared = presetNames.getItemCount();
  const bool isShared = lastStepIndex < shared;
  CEventParams params;
  params[CString("index")] = lastStepIndex;
  params[CString("combine-changes")] = combineChanges ? 1 : 0;
  params[CString("selected-list")] = isShared ? SharedListName : UserListName;
  // This combined list has no separator, so a user index is lastStepIndex minus the shared count;
  // with 5 shared names, index 6 is user preset 1.
  params[CString("selected-index")] = isShared ? lastStepIndex : lastStepIndex - shared;
  // Carries the same "selected-list" and "selected-index" keys that onPopupResult reads from a
  // popup choice.
  if (auto err = runEvent(CString("popup-result"), params)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// --- the title --------------------------------------------------------------------------------------------

CString C::titleText() const {
  CString text;
  // Empty when no title parameter is bound.
  if (CUIParam* title = getBoundParam(titleParamSlot)) title->getStringValue(0, text, 0, -1, 0);
  return text;
}

CErrorCode C::updateTitle() {
  const CString& forced = getStringAttribute("forced-title");
  const CString& filter = getStringAttribute("forced-title-filter");
  CString title = forced;
  if (getBoundParam(titleParamSlot)) {
    const CString text = titleText();
    // The preset's name is the user's text, shown as written; the forced title is mark-up.
    if (forced.isEmpty() || !text.doPatternMatch(filter)) title = CTextWrapper::escapeMarkup(text);
  }
  if (auto err = setAttribute(CString("title"), title, true)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::attrForcedTitle(CAttribute&) {
  if (auto err = updateTitle()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::attrForcedTitleFilter(CAttribute&) {
  if (auto err = updateTitle()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::handleUIParam(const CUIParamChangeData& change) {
  if (auto err = CButton::handleUIParam(change)) return QEN_ERR(std::move(err), getFullName(), "");
  // Changes to any other parameter slot leave the title alone.
  if (change.slot != titleParamSlot) return {};
  if (auto err = updateTitle()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// --- registry and preset files ----------------------------------------------------------------------------

void C::onRegistryAttach() {}

CErrorCode C::openFileDialog(bool isSave, const char* resultEvent) {
  CFileDialog::CCreateDialogParams request;
  request.mode = isSave ? CFileDialog::Save : CFileDialog::Open;
  // A single filter is offered, mapping the preset extension to its description.
  request.filters[getStringAttribute("preset-file-ext")] = getStringAttribute("preset-file-descr");
  request.eventName = resultEvent;
  request.folderKey = getStringAttribute("preset-file-defpath");
  request.title = CFileDialog::titleFor(isSave, getStringAttribute("preset-file-title"));
  // Saving proposes the current preset's name as the file name.
  if (isSave) request.fileName = titleText();
  if (auto err = CFileDialog::createDialog(this, request)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::onLoadPreset() {
  if (auto err = openFileDialog(false, "on-load-preset")) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::onSavePreset() {
  if (auto err = openFileDialog(true, "on-save-preset")) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::onPerformLoadPreset(CEventParams& params) {
  const CString file = CFileDialog::chosenFile(params);
  // No chosen file means the dialog gave nothing to load, which is not an error.
  if (file.isEmpty()) return {};
  CAudioPreset preset;
  if (auto err = preset.load(file)) return QEN_ERR(std::move(err), getFullName(), "");
  CAudioInterfaceClient* client = interfaceClient.get();
  // A missing client or a refused activation is only logged; the handler still succeeds.
  if (!client || !client->activatePreset(registryListenerId, preset, -1)) logLine(CString("Error loading preset"));
  return {};
}

CErrorCode C::onPerformSavePreset(CEventParams& params) {
  const CString file = CFileDialog::chosenFile(params);
  if (file.isEmpty()) return {};
  // Each save takes a fresh tag, so several saves can be pending at once without overwriting each
  // other.
  const int tag = nextRequestTag++;
  CAction& action = pendingActions[tag];
  action.isSavePresetFile = true;
  action.fileName = file;
  // The answer completes the save in onRegistryPresetData; without a client none will come.
  if (CAudioInterfaceClient* client = interfaceClient.get()) client->requestPreset(registryListenerId, tag, false, -1, -1);
  return {};
}

CErrorCode C::onRegistryPresetData(int tag, const CAudioPreset& preset) {
  auto* found = pendingActions.findNode(tag);
  // Tags that are not pending, such as ones already completed, are ignored.
  if (!found) return {};
  if (found->value.isSavePresetFile) {
    CWriteSeqBuffer stream(PresetBlockSize);
    if (auto err = preset.exportData(stream)) return QEN_ERR(std::move(err), getFullName(), "");
    CByteBuffer bytes;
    if (auto err = stream.moveToBuffer(bytes)) return QEN_ERR(std::move(err), getFullName(), "");
    // The block goes to a new file beside the target, which replaces the target only once it
    // is complete and closed: a failed write keeps the action and leaves an older file as it was.
    if (auto err = CReplaceFileWriter::writeCompressedFile(found->value.fileName, bytes, CompressedDataTag::Preset))
      return QEN_ERR(std::move(err), getFullName(), "");
  }
  // Actions that are not file saves are simply dropped once their answer arrives.
  pendingActions.erase(tag);
  return {};
}

}  // namespace qen
