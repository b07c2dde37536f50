// The parameter registry: set-up from the mark-up, how parameters join it, which of them it
// stores, the name listener, the registry lock, and tear-down.
#include "Audio/CAudioParamRegistry.h"

#include <utility>

#include "Audio/CAudioEventList.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamChangeData.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamSync.h"
#include "Audio/CAudioParamUndo.h"
#include "Audio/CAudioParamUpdateData.h"
#include "Audio/CAudioSharedBanks.h"
#include "Core/CAppData.h"
#include "Core/CMemoryReader.h"
#include "Core/CompressedDataBlock.h"

namespace qen {

const char* const CAudioParamRegistry::DefPresetItemName = "default-preset";
const char* const CAudioParamRegistry::InstanceNameParam = "plugin.modMain.instance-name";

CObject* CAudioParamRegistry::create() { return new CAudioParamRegistry; }

CAudioParamRegistry::CAudioParamRegistry() : localStore(&AppDataLocal), globalStore(&AppDataGlobal) {}

CAudioParamRegistry::~CAudioParamRegistry() {
  // No listener may reach the registry while its banks go.
  nameListener.setUpdateNotifier(nullptr, nullptr);
  retireNotifier();
}

CErrorCode CAudioParamRegistry::init() {
  if (auto err = CObject::init()) return QEN_ERR(std::move(err), getFullName(), "");
  hierarchyPrefix = getStringAttribute("hierarchy") + ".";
  const CString& remaps = getStringAttribute("def-name-remap");
  if (!remaps.isEmpty()) {
    CStructArray<CString, 32> pieces, parts;
    remaps.split(pieces, ' ', true);
    for (int i = 0; i < pieces.getItemCount(); ++i) {
      pieces[i].split(parts, '=', true);
      if (parts.getItemCount() != 2)
        return QEN_ERR({}, getFullName(), "@qenstr_CAudioParamRegistry_init_InvalidRemap Invalid remapping string '%1' defined.",
                       remaps);
      nameRemaps.add(CPair<CString, CString>{parts[0], parts[1]});
    }
  }
  isMaster = getBoolAttribute("is-master");
  // A master is never enumerated: the collector would give it only the parameters no
  // enumerated registry takes.
  isEnumerated = !isMaster && getBoolAttribute("is-enumerated");
  isElementEnum = getBoolAttribute("is-element-enum");
  id = getStringAttribute("id");
  isGlobalParamStorable = getBoolAttribute("is-global-param-storable");
  isDefaultPresetLoaded = false;
  cptr<CAudioParamCollector*> found;
  if (auto err = findObjectByAttr(found, "param-collector", true)) return QEN_ERR(std::move(err), getFullName(), "");
  collector = found;
  presetNaming = getStringAttribute("preset-naming");

  CLock lock(*this);
  currentProgram = 0;
  const CString& undoName = getStringAttribute("param-undo");
  undo = undoName.isEmpty() ? nullptr : dynamic_cast<CAudioParamUndo*>(findObject(undoName));
  const CString& presetName = getStringAttribute("preset-name-param");
  if (!presetName.isEmpty()) presetNameParam = collector->getParam(presetName);
  const CString& groupNames = getStringAttribute("group-names-param");
  if (!groupNames.isEmpty()) groupNamesParam = collector->getParam(groupNames);
  if (isMaster) {
    loadMasterBanks();
  } else if (isEnumerated) {
    if (auto err = loadEnumBank()) return QEN_ERR(std::move(err), getFullName(), "");
  }
  return {};
}

void CAudioParamRegistry::loadMasterBanks() {
  const CString factoryName("Factory ROM");
  const CString& file = getStringAttribute("file");
  // A bank that cannot be loaded is no error: the registry starts with one empty program.
  if (!file.isEmpty() && isError(CAudioSharedBanks::acquire(file, factoryName, factoryBank))) factoryBank.reset();
  if (!factoryBank) {
    CPtrKeeper<CAudioPresetBank*> empty(new CAudioPresetBank);
    if (empty) empty->setName(factoryName);
    factoryBank = std::shared_ptr<const CAudioPresetBank>(empty.detach());
  }
  sessionBank = new CAudioPresetBank;
  if (!factoryBank || !sessionBank) {
    // Without its banks the registry acts as no master: every program operation checks them.
    factoryBank.reset();
    sessionBank.reset();
    return;
  }
  *sessionBank = *factoryBank;
  sessionBank->setName("Session Bank");
  if (sessionBank->getItemCount() == 0) sessionBank->presets.add().name = id + ":Default";
  programUndo.setItemCount(sessionBank->getItemCount());
  CByteBuffer stored;
  localStore->getData(CString(DefPresetItemName), stored, CompressedDataTag::Preset, false);
  if (stored.getCapacity() == 0) return;
  CMemoryReader reader(stored);
  CAudioPreset preset;
  if (auto err = preset.importData(reader)) {
    QEN_ERR(std::move(err), getFullName(),
            "@qenstr_CAudioParamRegistry_loadMasterBanks_UnreadableDefault The stored default preset cannot be read; "
            "it is ignored.")
        ->echoLines();
    return;
  }
  // A preset of another registry (another plug-in sharing the maker's settings) would make
  // every state this instance saves one that it refuses to load. The item stays as it is.
  if (!isPresetCompatible(preset)) {
    QEN_ERR({}, getFullName(),
            "@qenstr_CAudioParamRegistry_loadMasterBanks_IncompatibleDefault The stored default preset '%1' belongs "
            "to another plug-in; it is ignored.",
            preset.name)
        ->echoLines();
    return;
  }
  (*sessionBank)[0].takeOver(preset);
  isDefaultPresetLoaded = true;
}

CErrorCode CAudioParamRegistry::loadEnumBank() {
  const CString& storeName = getStringAttribute("store-name");
  if (storeName.isEmpty()) return {};
  const bool isGlobal = storeName[0] == '/';
  CByteBuffer payload;
  (isGlobal ? globalStore : localStore)->getData(isGlobal ? storeName.substr(1) : storeName, payload,
                                                 CompressedDataTag::AppDataList, false);
  if (payload.getCapacity() == 0) return {};
  CMemoryReader reader(payload);
  CPtrKeeper<CAudioPresetBank*> bank(new CAudioPresetBank);
  if (!bank) return {};
  bool found = false;
  if (auto err = CAudioPresetBank::importFirstOfList(reader, *bank, found)) return QEN_ERR(std::move(err), getFullName(), "");
  if (found) enumBank = bank.detach();
  return {};
}

CErrorCode CAudioParamRegistry::initChilds() {
  if (auto err = CObject::initChilds()) return QEN_ERR(std::move(err), getFullName(), "");
  if (presetNameParam) {
    nameListener.setOwner(this);
    nameListener.setUpdateNotifier(collector, presetNameParam);
  }
  collector->registerRegistry(this);
  return {};
}

void CAudioParamRegistry::releaseListeners() {
  if (presetNameParam) {
    if (!isEnumerated && !isMaster) {
      CSyncKeeper mapLock(paramMapSync);
      processParamMap();
      for (auto it = paramMap.begin(); it != paramMap.end(); ++it)
        if (it.value() != presetNameParam) it.value()->removeRegistry(this);
    }
    nameListener.setUpdateNotifier(nullptr, nullptr);
  }
  if (collector) collector->unregisterRegistry(this);
  CObject::releaseListeners();
}

void CAudioParamRegistry::separateIdAndName(const CString& fullName, CString& id, CString& name) {
  const int colon = fullName.findChar(':', 0);
  if (colon < 0) {
    id.clear();
    name = fullName;
    return;
  }
  // Copies first, so that fullName may be id or name itself.
  CString before = fullName.substr(0, colon);
  name = fullName.substr(colon + 1);
  id = std::move(before);
}

CString CAudioParamRegistry::nameOf(const CString& fullName) {
  CString id, name;
  separateIdAndName(fullName, id, name);
  return name;
}

bool CAudioParamRegistry::addParam(const CString* name, CAudioParam* param) {
  if (name->getLength() <= hierarchyPrefix.getLength() || !name->isBeginningEqual(hierarchyPrefix)) return false;
  CSyncKeeper keeper(pendingSync);
  pending.add(CRegItem{param, name});
  if (presetNameParam && !isEnumerated && !isMaster && param != presetNameParam) param->addRegistry(this);
  return true;
}

void CAudioParamRegistry::processParamMap() {
  CArray<CRegItem, 48> items;
  {
    CSyncKeeper keeper(pendingSync);
    items = std::move(pending);
  }
  const int prefixLength = hierarchyPrefix.getLength();
  for (int i = items.getItemCount() - 1; i >= 0; --i) paramMap[items[i].name->substr(prefixLength)] = items[i].param;
}

bool CAudioParamRegistry::isParamStorable(CAudioParamSync& sync, bool withPersistent) const {
  return isDescriptionStorable(sync.getParam() ? sync.getParam()->getInfo() : nullptr, withPersistent);
}

bool CAudioParamRegistry::isDescriptionStorable(const CAudioParamInfo* info, bool withPersistent) const {
  if (!info) return false;
  return info->isStorable || (withPersistent && info->isPersistent) || (isGlobalParamStorable && info->isGlobal);
}

void CAudioParamRegistry::enable() {
  if (!isMaster || !sessionBank || !collector) return;
  CLock lock(*this);
  const CAudioPreset& first = (*sessionBank)[0];
  if (auto err = activatePresetData(first.items, false, true, CAudioParamDist(), -1, -1, false)) err->echoLines();
  if (auto err = activatePresetData(first.items, true, false, CAudioParamDist(), -1, -1, false)) err->echoLines();
  if (!isDefaultPresetLoaded)
    collector->getParam(CString(InstanceNameParam))->resetElement(0, 0, nullptr, CAudioParamDist(), false);
}

// --- the registry lock and the name listener ---

CAudioParamRegistry::CLock::CLock(CAudioParamRegistry& registry) noexcept : registry(registry) {
  registry.registrySync.acquire();
  // A rename left by the name listener came first: it names the program current before this
  // operation.
  if (++registry.registryDepth == 1) registry.takePendingRename();
}

CAudioParamRegistry::CLock::~CLock() { registry.unlockRegistry(); }

void CAudioParamRegistry::unlockRegistry() {
  for (;;) {
    if (registryDepth == 1) takePendingRename();
    const bool outermost = --registryDepth == 0;
    registrySync.release();
    // A listener that found the lock taken set the flag before it tried: whoever held the lock
    // then sees the flag here, after letting go.
    if (!outermost || !renamePending.load()) return;
    if (!registrySync.tryAcquire()) return;  // the new holder renames
    ++registryDepth;
  }
}

void CAudioParamRegistry::onPresetNameChange() {
  renamePending.store(true);
  // Waiting here could close a cycle: the preset-name parameter is locked, and the lock's
  // holder may be waiting for it, or for the undo lock held by a replay that changed it.
  if (!registrySync.tryAcquire()) return;
  ++registryDepth;
  takePendingRename();
  unlockRegistry();
}

void CAudioParamRegistry::takePendingRename() {
  if (!renamePending.exchange(false) || !presetNameParam) return;
  CString name;
  {
    CAudioParamSync sync(presetNameParam, nullptr);
    if (!presetNameParam->getInfo()) return;
    name = id + ":" + presetNameParam->getStringElement(0, 0, sync);
  }
  setCurrentProgramNameNoSync(name, false, true, false, this, nullptr, 0);
}

void CAudioParamRegistryNameListener::onUpdate(const CUpdateData* data) {
  const auto* update = static_cast<const CAudioParamUpdateData*>(data);
  if (!owner || !update || update->sender == owner || !update->change || update->change->group != 0) return;
  owner->onPresetNameChange();
}

}  // namespace qen
