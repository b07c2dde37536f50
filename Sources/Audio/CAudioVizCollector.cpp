// The visualisation collector: viewer counts, enable parameters, queued records, export slots.
#include "Audio/CAudioVizCollector.h"

#include <cmath>

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamChangeData.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamDef.h"
#include "Audio/CAudioParamDist.h"
#include "Audio/CAudioParamSync.h"
#include "Audio/CAudioParamUpdateData.h"
#include "Core/CObjectLookup.h"
#include "Core/InitOrder.h"

// writeDouble copies the double's in-memory bytes straight into the stream, so the poll format's
// little-endian block end time holds only on a little-endian target.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the block end time is written as a little-endian double");

namespace qen {

// Shared by every collector in the process. The first init() that finds an export slot parameter
// creates the manager while holding this sync object, and later ones reuse it. The init_priority
// attribute places both objects in the InitOrder::Subsystems group of static construction.
__attribute__((init_priority(InitOrder::Subsystems))) CSyncObject CAudioVizCollector::GlobalVizSlotManagerSync;
__attribute__((init_priority(InitOrder::Subsystems))) CPtrKeeper<CAudioVizSlotManager*> CAudioVizCollector::GlobalVizSlotManager;

namespace {

/// Full names of the parameters the slot names show besides the export colour.
const char* const GroupNamesParamName = "plugin.modMain.io-params.group-names";
const char* const InstanceNameParamName = "plugin.modMain.instance-name";
/// The description every enable parameter receives, in the shared tree.
const char* const EnableDescriptionName = "audio.param-enable-viz";
/// Bytes of the scratch blocks records are staged in.
constexpr int ScratchBlockBytes = 256;

/// A parameter value rounded to the nearest integer (halves away from zero); 0 for values that
/// are not numbers or lie beyond the int range.
int roundToInt(double value) noexcept {
  // Both range tests fail for NaN, so NaN gives 0. For example, 2.5 gives 3, -2.5 gives -3 and 3e9
  // gives 0; testing the range first keeps the int conversion away from values it cannot hold.
  const double rounded = std::round(value);
  return rounded >= -2147483648.0 && rounded <= 2147483647.0 ? int(rounded) : 0;
}

// Writes the sizeof(double) raw bytes of value.
CErrorCode writeDouble(COutputStream& stream, double value) { return stream.write(&value, sizeof value); }

}  // namespace

CObject* CAudioVizCollector::create() { return new CAudioVizCollector; }

// -1 means that a group holds no slot. This applies both to the slots actually taken and to the
// numbers the name sources last read; colours start at 0.
CAudioVizCollector::CAudioVizCollector() {
  for (int g = 0; g < GroupCount; ++g) {
    groupSlotNumbers[g] = -1;
    nameSources.slotNumbers[g] = -1;
    nameSources.colors[g] = 0;
  }
}

CAudioVizCollector::~CAudioVizCollector() {
  // No update may reach the collector's parts while they go.
  detachParamListeners();
  retireNotifier();
}

// ---- set-up and release ----

CErrorCode CAudioVizCollector::init() {
  // init() runs in this order: the base init, the shared enable description, then the env and
  // param-collector objects found by attribute. Any failure returns the error wrapped with this
  // collector's full name.
  if (auto err = CObject::init()) return QEN_ERR(std::move(err), getFullName(), "");
  cptr<CAudioParamDef*> enableDef;
  CObject* const shared = CObject::SharedObject.get();
  // A missing shared tree is reported with the same find error that findObjectChecked gives,
  // naming the description twice.
  if (!shared)
    return QEN_ERR({}, getFullName(), "@qenstr_CObject_findObjectChecked_FindError Unable to find object '%1' ('%2')",
                   EnableDescriptionName, EnableDescriptionName);
  if (auto err = shared->findObjectChecked(enableDef, EnableDescriptionName))
    return QEN_ERR(std::move(err), getFullName(), "");
  // Kept as a pointer into the description; setVizEnabled copies it into enable parameters that
  // have no info of their own.
  enableInfo = &enableDef->getParamInfo();
  cptr<CAudioEnv*> foundEnv;
  if (auto err = findObjectByAttr(foundEnv, "env", true)) return QEN_ERR(std::move(err), getFullName(), "");
  env = foundEnv;
  cptr<CAudioParamCollector*> foundCollector;
  if (auto err = findObjectByAttr(foundCollector, "param-collector", true))
    return QEN_ERR(std::move(err), getFullName(), "");
  paramCollector = foundCollector;

  const CString& slotParamName = getStringAttribute("export-slot-param");
  // Without the attribute the collector has no slot manager and creates no listeners; every export
  // path then checks slotManager and does nothing.
  if (slotParamName.isEmpty()) {
    slotManager = nullptr;
    return {};
  }
  {
    CSyncKeeper lock(GlobalVizSlotManagerSync);
    if (!GlobalVizSlotManager) GlobalVizSlotManager = new CAudioVizSlotManager;
    if (!GlobalVizSlotManager)
      return QEN_ERR({}, getFullName(),
                     "@qenstr_CAudioVizCollector_init_OutOfMemory Unable to allocate the export slot manager.");
    slotManager = GlobalVizSlotManager;
    // Each collector gets its own id, under which the manager keeps its slot ownership and slot
    // names. Setting namesVersionSeen to -1 makes the first poll see a change unless the manager's
    // version is itself -1.
    instanceId = slotManager->takeInstanceId();
    namesVersionSeen = -1;
  }
  exportSlotParam = paramCollector->getParam(slotParamName);
  listenToParam(exportSlotParamListener, new CExportSlotParamListener(this), exportSlotParam);
  groupNamesParam = paramCollector->getParam(GroupNamesParamName);
  listenToParam(groupNamesListener, new CNameParamListener(this, CNameSource::GroupNames), groupNamesParam);
  instanceNameParam = paramCollector->getParam(InstanceNameParamName);
  listenToParam(instanceNameListener, new CNameParamListener(this, CNameSource::InstanceName), instanceNameParam);
  // Without a colour parameter every slot name shows colour 0.
  const CString& colorParamName = getStringAttribute("export-color-param");
  exportColorParam = colorParamName.isEmpty() ? nullptr : paramCollector->getParam(colorParamName);
  if (exportColorParam)
    listenToParam(exportColorListener, new CNameParamListener(this, CNameSource::Colors), exportColorParam);
  // Fills every name source from the parameters' current values and publishes the names once.
  // readNameSource skips a null parameter, so colours stay 0 when there is no colour parameter.
  readNameSource(CNameSource::SlotNumbers, exportSlotParam);
  readNameSource(CNameSource::Colors, exportColorParam);
  readNameSource(CNameSource::InstanceName, instanceNameParam);
  readNameSource(CNameSource::GroupNames, groupNamesParam);
  updateExportSlotNames();
  return {};
}

void CAudioVizCollector::listenToParam(CPtrKeeper<CUpdateListener*>& listener, CUpdateListener* made,
                                       CAudioParam* param) {
  // The keeper owns the new listener; if it is null, nothing is registered and that parameter is
  // not followed.
  listener = made;
  if (listener) listener->setUpdateNotifier(paramCollector, param);
}

void CAudioVizCollector::detachParamListeners() {
  // Only unhooks the listeners; their keepers still own them.
  for (CUpdateListener* listener : {exportSlotParamListener.get(), groupNamesListener.get(), instanceNameListener.get(),
                                    exportColorListener.get()})
    if (listener) listener->setUpdateNotifier(nullptr, nullptr);
}

void CAudioVizCollector::releaseListeners() {
  detachParamListeners();
  if (slotManager) {
    for (int g = 0; g < GroupCount; ++g) {
      if (!groupSlots[g]) continue;
      // The slot's name is emptied, with colour -1, before the slot is given back.
      slotManager->changeSlotName(groupSlotNumbers[g], "", -1);
      groupSlots[g]->release();
      // The slot may go to another collector now: this one must not touch it again.
      groupSlots[g] = nullptr;
    }
    // Every group was cleared above, so no slot stays acquired.
    acquiredSlotCount = 0;
    // Names this instance wrote for slots it could not acquire go too: it no longer exists
    // for the interfaces that show them.
    if (slotManager->updateSlotNames(CMap<int, CString>(), instanceId)) sendUpdate(nullptr);
  }
  // The base release runs last, after the slots are back with the manager.
  CObject::releaseListeners();
}

// ---- visualisations and own-interface viewers ----

CAudioViz* CAudioVizCollector::getViz(const CString& name) {
  CSyncKeeper lock(vizSync);
  // The first request for a name creates the entry; later ones return the same entry. name points
  // at the map's own key.
  auto* node = vizMap.insertNode(name);
  CAudioViz& viz = node->value;
  if (!viz.collector) {
    viz.collector = this;
    viz.name = &node->key;
  }
  return &viz;
}

void CAudioVizCollector::attachViz(CAudioViz* viz) { changePendingViewers(viz, 1); }

void CAudioVizCollector::detachViz(CAudioViz* viz) { changePendingViewers(viz, -1); }

void CAudioVizCollector::changePendingViewers(CAudioViz* viz, int change) {
  // The audio thread only tries the lock: a new list is made outside it, so that it finds the
  // lock free.
  CPtrKeeper<CAttachmentList*> fresh;
  // Each pass tries to use the pending list under the env lock. If there is none and none was made
  // yet, the pass leaves the lock, allocates, and tries again, so the list is installed by the
  // next pass.
  for (;;) {
    {
      CSyncKeeperSpin lock(&env->lock);
      if (!pendingAttachments) pendingAttachments = fresh.detach();
      if (pendingAttachments) {
        env->noteLockedChange();
        CAttachmentList& list = *pendingAttachments;
        for (int i = 0; i < list.getItemCount(); ++i)
          if (list[i].first == viz) {
            // Changes for one viz add up, so an attach followed by a detach leaves 0 and moves no
            // count later.
            list[i].second += change;
            return;
          }
        list.add(CAttachment{viz, change});
        return;
      }
    }
    fresh = new CAttachmentList;
    // If allocation fails, the change is not recorded.
    if (!fresh) return;
  }
}

// audio thread
void CAudioVizCollector::acquireLatestAttachments(CPtrKeeper<CAttachmentList*>& keeper, bool& changed) noexcept {
  if (slotManager) {
    // The acquire exchange pairs with the release store in CExportSlotParamListener::onUpdate and
    // resets the flag for the next change.
    changed = slotsChanged.exchange(false, std::memory_order_acquire);
  } else {
    changed = false;
  }
  // Takes the whole list; attachments made after this go into a new list.
  keeper = pendingAttachments.detach();
}

// audio thread
void CAudioVizCollector::updateAttachments(CPtrKeeper<CAttachmentList*>& keeper, bool changed) {
  if (slotManager) {
    // The slot parameter is read again only after its listener has fired, but listener changes are
    // taken from every held slot on each call.
    if (changed) updateExportSlots();
    if (acquiredSlotCount > 0)
      for (int g = 0; g < GroupCount; ++g)
        if (groupSlots[g]) takeExportListeners(g);
  }
  if (!keeper) return;
  const CAttachmentList& list = *keeper;
  // Group -1 marks changes from the own interface.
  for (int i = 0; i < list.getItemCount(); ++i) changeVizRefCount(list[i].first, list[i].second, -1);
}

// audio thread
void CAudioVizCollector::takeExportListeners(int g) {
  CAudioVizSlot& slot = *groupSlots[g];
  // Each slot keeps per-name listener totals. Entries that reach 0 are erased, so the map lists
  // only names that still have export viewers.
  slot.cleanup(env->timePosition.load(std::memory_order_relaxed));
  CPtrKeeper<CAudioVizSlot::CCountMap*> changes;
  slot.takeListenerChanges(changes);
  if (!changes) return;
  CPtrKeeper<CAudioVizSlot::CCountMap*>& totals = slot.getListenerTotals();
  if (!totals) totals = new CAudioVizSlot::CCountMap;
  if (!totals) return;
  for (auto it = changes->begin(); it != changes->end(); ++it) {
    const int change = it.value();
    auto* total = totals->insertNode(it.key());
    total->value += change;
    if (total->value == 0) totals->eraseNode(total);
    CAudioViz* const viz = getViz(it.key());
    // For example, a total of 2 with a change of -2 is erased, and the viz loses 2 export viewers
    // for group g.
    changeVizRefCount(viz, change, g);
    // Once no export viewer of that name remains, the slot drops the records it holds for it.
    if (viz->exportViewerCount == 0) slot.removeRecords(it.key());
  }
}

void CAudioVizCollector::changeVizRefCount(CAudioViz* viz, int change, int group) {
  const int count = viz->viewerCount;
  // A detach the own interface never attached must not take viewers of export slots away.
  if (group < 0) {
    // own counts the viewers that are not export viewers. For example, count 3, export 2 and
    // change -2 gives own 1, so change becomes -1.
    const int own = count - viz->exportViewerCount;
    if (own >= 0 && own + change < 0) change = -own;
  }
  const bool switchedOn = count == 0 && change >= 1;
  const bool switchedOff = change != 0 && count + change == 0;
  if (group >= 0) {
    viz->exportViewerCount += change;
    viz->groupViewerCounts[group] += change;
  }
  // viewerCount never drops below 0. Only an exact move from 0 upward, or an exact move down to 0,
  // switches the enable parameter.
  viz->viewerCount = count + change < 1 ? 0 : count + change;
  if (switchedOn || switchedOff) setVizEnabled(*viz, switchedOn);
}

void CAudioVizCollector::setVizEnabled(const CAudioViz& viz, bool enabled) {
  // The enable parameter is named after the viz with "-enable" appended. It is given the shared
  // description if it has none yet.
  CAudioParam* const param = paramCollector->getParam(*viz.name + "-enable");
  CAudioParamSync sync(param, nullptr);
  if (!param->getInfo() && enableInfo) param->assignParamInfo(*enableInfo, &sync, CAudioParamDist());
  const CAudioParamStorageInfo& layout = sync.getStorage().getInfo();
  // A parameter of that name described otherwise than as one float switch is not ours to set.
  if (layout.esize != 1 || layout.dtype != CAudioParamStorageInfo::Float) return;
  const double value = enabled ? 1.0 : 0.0;
  CAudioParamChangeData change;
  change.group = 0;
  change.first = 0;
  change.count = 1;
  change.isTruncating = true;
  change.source = static_cast<CObject*>(this);
  change.storageInfo = layout;
  // Writes element 0 of group 0 as 1.0 or 0.0.
  change.values = &value;
  param->setElements(change, &sync, CAudioParamDist());
}

// ---- records ----

// audio thread
void CAudioVizCollector::submitVizData(CAudioViz* viz, CAudioVizData* record) {
  // held owns the record, so every early return frees it.
  CPtrKeeper<CAudioVizData*> held(record);
  const int g = record->group;
  if (g < 0 || g >= GroupCount) return;  // no group of the tables: as if nobody watched
  // Viewers of the own interface are those not counted through export slots.
  const bool ownViewers = viz->viewerCount > viz->exportViewerCount;
  if (viz->groupViewerCounts[g] > 0 && groupSlots[g]) {
    // If the own interface also needs the record, the slot gets a copy; otherwise it gets the
    // record itself. A failed copy leaves the slot without this record, while the own interface
    // still gets it.
    CAudioVizData* const published = ownViewers ? CAudioVizData::copy(record) : held.detach();
    if (published) {
      published->slot = groupSlotNumbers[g];
      published->timeStamp = 0.0;
      groupSlots[g]->submitVizData(*viz->name, published, env->timePosition.load(std::memory_order_relaxed),
                                   viz->groupViewerCounts[g]);
    }
  }
  if (!ownViewers || !held) return;
  held->slot = -1;
  CSyncKeeper lock(dataSync, CSyncObject::Waiters::Poll);
  // A clear() that found the lock busy left the flag set, so the older records are dropped before
  // this one is added.
  if (submittedDataCleared.exchange(false, std::memory_order_relaxed)) submittedData.reset();
  if (!submittedData) submittedData = new CSubmittedData;
  if (!submittedData) return;
  CRecordList& records = (*submittedData)[viz];
  // At the cap, the oldest record goes first.
  if (records.getItemCount() >= MaxRecordsPerViz) records.erase(0);
  records.add(held.detach());
}

void CAudioVizCollector::clear() {
  CPtrKeeper<CSubmittedData*> dropped;
  // clear() never waits. If the lock is busy, the flag makes the next holder drop the data
  // instead; dropped frees the detached data after the lock is given back.
  if (dataSync.tryAcquire()) {
    submittedDataCleared.store(false, std::memory_order_relaxed);
    dropped = submittedData.detach();
    dataSync.release();
  } else {
    submittedDataCleared.store(true, std::memory_order_relaxed);
  }
  for (CAudioVizSlot* slot : groupSlots)
    if (slot) slot->clearRecords();
}

// ---- polls ----

CErrorCode CAudioVizCollector::requestVizData(COutputStream& stream, double rate) {
  // The poll's layout is: a double block end time, then for each viz a record count, its name and
  // framed records, then the export slots' records one at a time, then a 0 count.
  double blockEndTime = 0.0;
  {
    CSyncKeeperSpin lock(&env->lock);
    blockEndTime = env->blockEndTime.load(std::memory_order_relaxed);
    // Notes a change only when the requested rate really differs.
    if (env->vizRateRequested != rate) env->noteLockedChange();
    env->vizRateRequested = rate;
  }
  CPtrKeeper<CSubmittedData*> taken;
  {
    CSyncKeeper lock(dataSync, CSyncObject::Waiters::Poll);
    // The records are detached under the lock and written out after it is released.
    taken = submittedData.detach();
    // The records were submitted before a clear that came while this poll held them.
    if (submittedDataCleared.exchange(false, std::memory_order_relaxed)) taken.reset();
  }
  CWriteSeqBuffer scratch(ScratchBlockBytes);
  if (auto err = writeDouble(stream, blockEndTime)) return QEN_ERR(std::move(err), getFullName(), "");
  if (taken)
    for (auto it = taken->begin(); it != taken->end(); ++it)
      if (auto err = storeVizDataItems(stream, scratch, *it.key()->name, it.value()))
        return QEN_ERR(std::move(err), getFullName(), "");
  if (slotManager) {
    CSyncKeeper lock(exportReadSync);
    const int version = slotManager->getNamesVersion();
    if (version != namesVersionSeen) {
      // Names changed since the last poll are announced once.
      namesVersionSeen = version;
      sendUpdate(nullptr);
    }
    mergeExportAttachments();
    if (auto err = readExportSlots(stream, scratch)) return QEN_ERR(std::move(err), getFullName(), "");
  }
  if (auto err = stream.writeDWord32LE(0)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

void CAudioVizCollector::attachExportViz(int slot, const CString& name) {
  // Invalid slot numbers are ignored. The manager hears of valid ones at once, while this
  // collector's own counts change at its next poll.
  if (!CAudioVizSlotManager::isSlotNumber(slot)) return;
  if (slotManager) slotManager->attachViz(slot, name);
  changePendingExport(slot, name, 1);
}

void CAudioVizCollector::detachExportViz(int slot, const CString& name) {
  if (!CAudioVizSlotManager::isSlotNumber(slot)) return;
  if (slotManager) slotManager->detachViz(slot, name);
  changePendingExport(slot, name, -1);
}

void CAudioVizCollector::changePendingExport(int slot, const CString& name, int change) {
  CSyncKeeper lock(exportAttachSync);
  if (!pendingExportAttachments) pendingExportAttachments = new CExportCounts;
  if (!pendingExportAttachments) return;
  // Per name, a list of slot and net change, added to as changes arrive.
  CSlotCounts& pairs = (*pendingExportAttachments)[name];
  for (int i = 0; i < pairs.getItemCount(); ++i)
    if (pairs[i].first == slot) {
      pairs[i].second += change;
      return;
    }
  pairs.add(CPair<std::int32_t, std::int32_t>{slot, change});
}

void CAudioVizCollector::mergeExportAttachments() {
  CPtrKeeper<CExportCounts*> pending;
  {
    CSyncKeeper lock(exportAttachSync);
    // Swapped out under the lock, so attach calls can continue while the merge runs.
    pending = pendingExportAttachments.detach();
  }
  if (!pending) return;
  for (auto it = pending->begin(); it != pending->end(); ++it) {
    const CSlotCounts& changes = it.value();
    auto* node = exportSubscriptions.insertNode(it.key());
    CSlotCounts& counts = node->value;
    for (int i = 0; i < changes.getItemCount(); ++i) {
      const int slot = changes[i].first, change = changes[i].second;
      if (change == 0) continue;
      int k = 0;
      while (k < counts.getItemCount() && counts[k].first != slot) ++k;
      if (k < counts.getItemCount()) {
        counts[k].second += change;
        // A count that reaches 0 or below removes the slot. A negative change for a slot not
        // listed is ignored; for example, {3: 1} merged with {3: -1} leaves nothing, and the name
        // itself goes at the next line.
        if (counts[k].second <= 0) counts.erase(k);
      } else if (change > 0) {
        counts.add(CPair<std::int32_t, std::int32_t>{slot, change});
      }
    }
    if (counts.getItemCount() == 0) exportSubscriptions.eraseNode(node);
  }
}

CErrorCode CAudioVizCollector::readExportSlots(COutputStream& stream, CWriteSeqBuffer& scratch) {
  for (auto it = exportSubscriptions.begin(); it != exportSubscriptions.end(); ++it) {
    const CString& name = it.key();
    const CSlotCounts& counts = it.value();
    for (int i = 0; i < counts.getItemCount(); ++i) {
      CAudioVizSlot* const slot = slotManager->getSlot(counts[i].first);
      // Each record the slot hands back is written as its own group of count 1.
      auto write = [&](const CAudioVizData& record) { return storeVizData(stream, scratch, name, record); };
      if (auto err = slot->readVizData(name, instanceId, write)) return QEN_ERR(std::move(err), getFullName(), "");
    }
  }
  return {};
}

CErrorCode CAudioVizCollector::requestExportSlotNames(COutputStream& stream) {
  // Without a manager the reply is a name count of 0.
  CErrorCode err = slotManager ? slotManager->requestExportSlotNames(stream) : stream.writeDWord32LE(0);
  if (err) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CAudioVizCollector::storeFramed(COutputStream& stream, CWriteSeqBuffer& scratch, const CAudioVizData& record) {
  CErrorCode err;
  // The record is stored into scratch first, so its byte length can be written before its bytes.
  // The frame is the type, the length, then the bytes; the chain stops at the first error.
  if ((err = scratch.clear()) || (err = record.store(scratch)) || (err = stream.writeDWord32LE(record.type)) ||
      (err = stream.writeDWord32LE(scratch.getWriteCount())) || (err = scratch.exportToStream(stream)))
    return QEN_ERR(std::move(err), qen::getFullName(), "");
  return {};
}

CErrorCode CAudioVizCollector::storeVizDataItems(COutputStream& stream, CWriteSeqBuffer& scratch, const CString& name,
                                                 const CRecordList& records) {
  CErrorCode err;
  // Header: record count, then name, then one frame per record.
  if ((err = stream.writeDWord32LE(records.getItemCount())) || (err = stream.writeString(name)))
    return QEN_ERR(std::move(err), qen::getFullName(), "");
  for (int i = 0; i < records.getItemCount(); ++i)
    if ((err = storeFramed(stream, scratch, *records[i]))) return QEN_ERR(std::move(err), qen::getFullName(), "");
  return {};
}

CErrorCode CAudioVizCollector::storeVizData(COutputStream& stream, CWriteSeqBuffer& scratch, const CString& name,
                                            const CAudioVizData& record) {
  CErrorCode err;
  // The same layout as storeVizDataItems with a count of 1.
  if ((err = stream.writeDWord32LE(1)) || (err = stream.writeString(name)) || (err = storeFramed(stream, scratch, record)))
    return QEN_ERR(std::move(err), qen::getFullName(), "");
  return {};
}

// ---- export slots ----

int CAudioVizCollector::slotNumberOf(double value) noexcept {
  // 0 means none, 1 to 48 slots 0 to 47; anything else selects no slot either.
  const double rounded = std::round(value);
  // Rounds first: 47.6 gives 48 and so slot 47, 0.4 gives 0 and so -1, and NaN fails both tests
  // and gives -1.
  return rounded >= 1.0 && rounded <= double(CAudioVizSlotManager::SlotCount) ? int(rounded) - 1 : -1;
}

// audio thread
void CAudioVizCollector::updateExportSlots() {
  int numbers[GroupCount];
  {
    CAudioParamSync sync(exportSlotParam, nullptr);
    const CAudioParamStorage& values = sync.getStorage();
    // All group values are read in one lock scope, which ends before any slot is touched.
    for (int g = 0; g < GroupCount; ++g) numbers[g] = slotNumberOf(values.getElementValue(g, 0, 0.0));
  }
  for (int g = 0; g < GroupCount; ++g) {
    if (numbers[g] == groupSlotNumbers[g]) continue;
    if (CAudioVizSlot* const old = groupSlots[g]) {
      --acquiredSlotCount;
      // The old slot's listener totals are taken back from the viz counts before the slot is
      // released. A newly acquired slot adds its totals below, so viewers follow the slot.
      if (const CAudioVizSlot::CCountMap* totals = old->getListenerTotals())
        for (auto it = totals->begin(); it != totals->end(); ++it) changeVizRefCount(getViz(it.key()), -it.value(), g);
      old->release();
      groupSlots[g] = nullptr;
    }
    groupSlotNumbers[g] = numbers[g];
    if (numbers[g] < 0) continue;
    // A slot another collector holds stays untaken until this group's number changes again.
    CAudioVizSlot* const slot = slotManager->acquireExportSlot(numbers[g], instanceId);
    if (!slot) continue;
    groupSlots[g] = slot;
    ++acquiredSlotCount;
    if (const CAudioVizSlot::CCountMap* totals = slot->getListenerTotals())
      for (auto it = totals->begin(); it != totals->end(); ++it) changeVizRefCount(getViz(it.key()), it.value(), g);
  }
}

void CAudioVizCollector::readNameSource(CNameSource source, CAudioParam* param) {
  if (!param) return;
  CAudioParamSync sync(param, nullptr);
  // null parameters are skipped, leaving that source at what it held.
  takeNameSource(source, sync);
}

void CAudioVizCollector::takeNameSource(CNameSource source, CAudioParamSync& sync) {
  CAudioParam* const param = sync.getParam();
  const CAudioParamStorage& values = sync.getStorage();
  // Taken after the parameter's own lock, which the caller's sync already holds.
  CSyncKeeper lock(namesSync);
  for (int g = 0; g < GroupCount; ++g) {
    switch (source) {
      case CNameSource::SlotNumbers: nameSources.slotNumbers[g] = slotNumberOf(values.getElementValue(g, 0, 0.0)); break;
      case CNameSource::Colors: nameSources.colors[g] = roundToInt(values.getElementValue(g, 0, 0.0)); break;
      case CNameSource::GroupNames: nameSources.groupNames[g] = param->getStringElement(0, g, sync); break;
      // The instance name is a single value, so the loop ends after the first group.
      case CNameSource::InstanceName: nameSources.instanceName = param->getStringElement(0, 0, sync); return;
    }
  }
}

void CAudioVizCollector::onNameParamUpdate(CNameSource source, const CUpdateData* data) {
  // The sender holds the changed parameter's lock and hands its scope over; no other
  // parameter is locked here, so deliveries never wait for a parameter.
  const auto* update = static_cast<const CAudioParamUpdateData*>(data);
  if (!update || !update->sync) return;
  takeNameSource(source, *update->sync);
  // Runs after namesSync was released in takeNameSource, since updateExportSlotNames takes it
  // again.
  updateExportSlotNames();
}

void CAudioVizCollector::updateExportSlotNames() {
  if (!slotManager) return;
  bool changed = false;
  {
    CSyncKeeper lock(namesSync);
    CMap<int, CString> entries;
    for (int g = 0; g < GroupCount; ++g) {
      const int slot = nameSources.slotNumbers[g];
      if (slot < 0) continue;
      // Entries are keyed by slot, so when two groups name one slot the later group wins. For
      // example, slot 2, instance "Synth", group "Bus" and colour 5 give "3: Synth (Bus)|color=5".
      CString& entry = entries[slot];
      entry = CString::itos(slot + 1, 0, 10);
      entry += ": ";
      entry += nameSources.instanceName;
      entry += " (";
      entry += nameSources.groupNames[g];
      entry += ")|color=";
      entry += CString::itos(nameSources.colors[g], 0, 10);
    }
    changed = slotManager->updateSlotNames(entries, instanceId);
  }
  // The update is sent after namesSync has been released.
  if (changed) sendUpdate(nullptr);
}

void CAudioVizCollector::CExportSlotParamListener::onUpdate(const CUpdateData* data) {
  // Without the environment's lock: this may run on the audio thread.
  owner->slotsChanged.store(true, std::memory_order_release);
  // The flag tells the audio thread to re-read the slots at its next updateAttachments; the slot
  // names are refreshed here at once.
  owner->onNameParamUpdate(CNameSource::SlotNumbers, data);
}

// Forwards to the shared handler with the source this listener was made for.
void CAudioVizCollector::CNameParamListener::onUpdate(const CUpdateData* data) { owner->onNameParamUpdate(source, data); }

}  // namespace qen
