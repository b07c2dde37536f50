// The MIDI controller table: loading the "ccmap" item.
#include "Audio/CAudioCCTable.h"

#include <utility>

#include "Audio/CAudioParamCollector.h"
#include "Core/CMemoryReader.h"
#include "Core/CompressedDataBlock.h"

namespace qen {

const char* const CAudioCCTable::CCItemName = "ccmap";
const char* const CAudioCCTable::CollectorName = "^param-collector";

CAudioCCTableListener::~CAudioCCTableListener() { setUpdateNotifier(nullptr, nullptr); }

void CAudioCCTableListener::onUpdate(CUpdateData const* data) { owner->onUpdate(data); }

CObject* CAudioCCTable::create() { return new CAudioCCTable; }

// The local settings store is used unless setStore replaces it before initChilds.
CAudioCCTable::CAudioCCTable() : store(&AppDataLocal) {}

CAudioCCTable::~CAudioCCTable() { listener.setUpdateNotifier(nullptr, nullptr); }

CErrorCode CAudioCCTable::initChilds() {
  if (auto err = CObject::initChilds()) return QEN_ERR(std::move(err), getFullName(), "");
  // Static, so the address given to setUpdateNotifier outlives this call.
  static const CString key(CCItemName);
  listener.setUpdateNotifier(store, &key);
  // A damaged item is only logged; building the tree goes on.
  if (CErrorCode err = loadTable()) err->echoLines();
  return {};
}

void CAudioCCTable::releaseListeners() {
  listener.setUpdateNotifier(nullptr, nullptr);
  CObject::releaseListeners();
}

void CAudioCCTable::onUpdate(CUpdateData const*) {}

CErrorCode CAudioCCTable::loadTable() {
  // The whole reload runs under sync, so getParam waits instead of seeing a half-cleared table.
  CSyncKeeper keeper(sync);
  for (CAudioParam*& entry : entries) entry = nullptr;
  CByteBuffer payload;
  store->getData(CCItemName, payload, CompressedDataTag::AppDataRaw, false);
  // A missing or empty item leaves every controller unmapped and succeeds.
  if (payload.getCapacity() <= 0) return {};
  CObject* found = findObject(CollectorName);
  // If the sibling is absent or not a collector, every in-range mapping becomes null.
  auto* collector = dynamic_cast<CAudioParamCollector*>(found);
  CMemoryReader reader(payload);
  int count = 0;
  if (auto err = reader.readInt32(count)) return QEN_ERR(std::move(err), getFullName(), "");
  for (int i = 0; i < count; ++i) {
    int controller = 0;
    CString name;
    if (auto err = reader.readInt32(controller)) return QEN_ERR(std::move(err), getFullName(), "");
    if (auto err = reader.readString(name)) return QEN_ERR(std::move(err), getFullName(), "");
    // Checked before indexing entries: controller 128 is logged and skipped, and reading goes on
    // with the next mapping.
    if (controller < 0 || controller >= ControllerCount) {
      logLine(CString("Controller ") + CString::itos(controller, 0, 10) + " of parameter '" + name +
              "' is outside 0 to 127; the mapping is skipped.");
      continue;
    }
    // A later mapping of the same controller overwrites this slot.
    entries[controller] = collector ? collector->findParam(name) : nullptr;
  }
  return {};
}

CErrorCode CAudioCCTable::storeTable() { return {}; }

CAudioParam* CAudioCCTable::getParam(int controller) {
  CSyncKeeper keeper(sync);
  // Taken under sync, so a read never overlaps a reload.
  return controller >= 0 && controller < ControllerCount ? entries[controller] : nullptr;
}

}  // namespace qen
