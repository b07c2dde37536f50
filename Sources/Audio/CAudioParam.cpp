// The parameter object: the change entry point, its setters and getters, and descriptions.
#include "Audio/CAudioParam.h"

#include <climits>
#include <cstring>

#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamDef.h"
#include "Audio/CAudioParamFilter.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioParamUndoData.h"
#include "Audio/CAudioParamUpdateData.h"
#include "Audio/ParamDefinitionLookup.h"
#include "Core/CObject.h"
#include "Core/CUpdateListener.h"

namespace qen {

const char* const CAudioParam::UserPresetName = "User";

CAudioParam::~CAudioParam() = default;

void CAudioParam::setElements(const CAudioParamChangeData& change, CAudioParamSync* sync, const CAudioParamDist& dist) {
  CAudioParamSync local(this, sync);
  // A locked parameter drops the change before widening, undo or announcement, so none of these
  // run.
  if (isLocked) return;
  // A change starting exactly at the group's end (first equal to the element count) is applied
  // directly. One starting past it, for example first 5 on a group of 3 elements with count 2, is
  // widened to first 3, count 4. NewLayoutGroup is never widened.
  if (change.group != CAudioParamStorage::NewLayoutGroup && change.first > values.getElementCount(change.group)) {
    setWidenedElements(change, local, dist);
    return;
  }
  // The undo record brackets the change: the values are stored before they change and again after,
  // and only for storable or persistent descriptions.
  if (dist.undoData && info && (info->isStorable || info->isPersistent)) {
    dist.undoData->storeOriginalData(getName(), change.group, values, false);
    values.setElements(change);
    dist.undoData->storeNewData(getName(), change.group, values, false);
  } else {
    values.setElements(change);
  }
  announceChange(change, local, dist);
}

void CAudioParam::setWidenedElements(const CAudioParamChangeData& change, CAudioParamSync& sync,
                                     const CAudioParamDist& dist) {
  const CAudioParamStorageInfo& layout = change.storageInfo;
  const int have = values.getElementCount(change.group);
  // Computed in 64 bits, and a negative count adds nothing. For first 5, have 3 and count 2, this
  // gives 5 - 3 + 2 = 4 elements.
  const std::int64_t total = std::int64_t(change.first) - have + (change.count > 0 ? change.count : 0);
  // Refuses a zero element size and any buffer whose byte size would pass INT_MAX, dropping the
  // change silently.
  if (layout.esize < 1 || total * layout.esize > INT_MAX / std::int64_t(sizeof(double))) return;
  const int gap = change.first - have, esize = layout.esize;
  CBuffer<double, 64> buffer;
  buffer.allocinit(int(total * esize));
  // A failed allocation also drops the change with nothing applied.
  if (!buffer.getData()) return;
  // The change's own values keep their ids in a copy of its table; the gap's items join it.
  CAudioParamData table;
  // Gap items are added to a copy, so the caller's table is left as it was.
  if (layout.hasItems() && change.data) table.assign(*change.data);
  const bool sameLayout = values.getIsDefined() && values.getInfo() == layout;
  // Default elements fill the gap only when the values are defined with this exact layout;
  // otherwise the gap is zero-filled.
  const int defaultCount = sameLayout ? values.getDefElementCount() : 0;
  for (int k = 0; k < gap; ++k) {
    double* element = buffer.getData() + std::int64_t(k) * esize;
    const int index = have + k;
    if (defaultCount == 0) {
      for (int p = 0; p < esize; ++p) element[p] = 0.0;
      continue;
    }
    // A gap index past the default elements takes default element 0. With one default element,
    // every gap element copies it.
    const double* source = values.getDefElements() + std::int64_t(index < defaultCount ? index : 0) * esize;
    // For item data the element holds an item id, so the item is copied from the values' table
    // into the new table under a new id.
    if (layout.hasItems())
      element[0] = table.copyItem(CAudioParamData::toId(source[0]), &values.getData());
    else
      std::memcpy(element, source, std::size_t(esize) * sizeof(double));
  }
  // The change's own elements follow the gap, starting at element gap of the buffer.
  if (change.count > 0)
    std::memcpy(buffer.getData() + std::int64_t(gap) * esize, change.values,
                std::size_t(change.count) * esize * sizeof(double));
  CAudioParamChangeData widened = change;
  widened.first = have;
  widened.count = int(total);
  widened.values = total > 0 ? buffer.getData() : nullptr;
  widened.data = layout.hasItems() ? &table : change.data;
  // widened.first now equals the element count, so this call is not widened again. Passing sync
  // joins the inner call to the current lock.
  setElements(widened, &sync, dist);
}

void CAudioParam::announceChange(const CAudioParamChangeData& change, CAudioParamSync& sync,
                                 const CAudioParamDist& dist, bool withEnumPresets) {
  // Stamped under the lock that orders the changes of the values, whichever thread makes them:
  // the audio side keeps that order, though the events travel by different roads.
  CAudioParamChangeData stamped = change;
  // The stamp is taken under the parameter's lock, so stamps rise in the order the values changed.
  // takeOnAudioSide compares them against its mark.
  stamped.stamp = ++lastStamp;
  // dist's event list takes precedence; the collector receives the event only when dist carries no
  // list.
  if (dist.eventList)
    dist.eventList->addEvent(this, stamped);
  else if (collector)
    collector->addEvent(this, stamped, dist.isImmediate);
  if (enumRegistry && withEnumPresets) enumRegistry->updateEnumPresets(change, dist);
  if (collector) {
    CAudioParamUpdateData update;
    update.sender = change.source;
    update.change = &change;
    update.sync = &sync;
    // The update is built before the check, so a sole sending listener can be asked about this
    // exact change.
    if (isUpdateHeard(update, dist)) {
      update.filter = collector->getFilter(this);
      // When the sync forbids deliveries, the update is sent only if the collector can hold its
      // deliveries now, and the hold is released right after.
      if (!sync.isWithoutDeliveries()) {
        collector->sendUpdate(&update);
      } else if (collector->tryHoldDeliveries()) {
        collector->sendUpdate(&update);
        collector->releaseDeliveries();
      }
      // Otherwise the listener attached after the change was found unheard, while the
      // parameter was held: what it reads of the value after attaching includes the change.
    }
  }
  // A filter may attach further filters while it runs: the count is read on every round.
  for (int i = 0; i < filters.getItemCount(); ++i) filters[i]->filterChange(sync, change, dist);
}

void CAudioParam::noteListeners(int count, const CUpdateListener* sole) noexcept {
  // Zero listeners store this parameter's own address, one stores that listener, and two or more
  // store null.
  soleListener.store(count == 0 ? static_cast<const void*>(this) : (count == 1 ? sole : nullptr),
                     std::memory_order_release);
}

bool CAudioParam::isUpdateHeard(const CAudioParamUpdateData& update, const CAudioParamDist& dist) const {
  const void* sole = soleListener.load(std::memory_order_acquire);
  // No listener is attached, so the collector is skipped.
  if (sole == this) return false;
  // The sender is alive while it changes the parameter, so it may be asked; another listener
  // may be detaching meanwhile and is asked only by the delivery, which waits for that.
  return !sole || sole != dist.sendingListener || dist.sendingListener->wantsUpdate(&update);
}

void CAudioParam::setSingleElement(double value, void* source, CAudioParamSync* sync) {
  CAudioParamSync local(this, sync);
  // Undescribed parameters and those that are not single float values ignore the call.
  if (!info || info->storageInfo.dtype != CAudioParamStorageInfo::Float || info->storageInfo.esize != 1) return;
  CAudioParamChangeData change;
  change.group = 0;
  change.first = 0;
  change.count = 1;
  change.isTruncating = true;
  change.source = source ? source : this;
  change.storageInfo = info->storageInfo;
  // values points at the argument on this stack frame; setElements uses it before returning.
  change.values = &value;
  setElements(change, &local, CAudioParamDist());
}

void CAudioParam::setOneElement(int group, int element, bool truncate, const double* value,
                                const CAudioParamStorageInfo& layout, const CAudioParamData& table, void* source,
                                CAudioParamSync& sync, const CAudioParamDist& dist) {
  CAudioParamChangeData change;
  change.group = group;
  change.first = element;
  change.count = 1;
  change.isTruncating = truncate;
  change.source = source;
  change.storageInfo = layout;
  change.values = value;
  change.data = &table;
  setElements(change, &sync, dist);
}

void CAudioParam::setItemElement(int group, int element, double id, const CAudioParamData& table, void* source,
                                 CAudioParamSync* sync, const CAudioParamDist& dist) {
  CAudioParamSync local(this, sync);
  // The id travels as the one element value; item elements are never truncating here.
  setOneElement(group, element, false, &id, info->storageInfo, table, source, local, dist);
}

void CAudioParam::setStringElement(int group, int element, const CString& text, void* source, CAudioParamSync* sync,
                                   const CAudioParamDist& dist) {
  CAudioParamSync local(this, sync);
  if (!info || info->storageInfo.dtype != CAudioParamStorageInfo::String) return;
  CAudioParamData table;
  // The element stores only the returned id, and the table holding the text travels with the
  // change.
  const int id = table.addString(text);
  setItemElement(group, element, id, table, source, &local, dist);
}

void CAudioParam::moveRawDataElement(int group, int element, CByteBuffer& bytes, void* source, CAudioParamSync* sync,
                                     const CAudioParamDist& dist) {
  CAudioParamSync local(this, sync);
  CAudioParamData table;
  const int id = table.moveRawData(bytes);
  // The bytes are taken before the kind check, so the caller's buffer is emptied even when the
  // parameter is not raw data.
  bytes.adopt(nullptr, 0);  // emptied also when the item could not be made
  if (!info || info->storageInfo.dtype != CAudioParamStorageInfo::Raw) return;
  setItemElement(group, element, id, table, source, &local, dist);
}

CString CAudioParam::getStringElement(int group, int element, CAudioParamSync&) const {
  if (!info || info->storageInfo.dtype != CAudioParamStorageInfo::String) return CString();
  // The stored double is turned back into an item id of the values' table.
  return values.getData().getString(CAudioParamData::toId(values.getElementValue(group, element, 0.0)));
}

void CAudioParam::assignParamInfo(const CAudioParamInfo& newInfo, CAudioParamSync* sync, const CAudioParamDist& dist) {
  CAudioParamSync local(this, sync);
  // The same name and layout keeps the current values; any other description resets them to its
  // defaults.
  if (info && info->name == newInfo.name && info->storageInfo == newInfo.storageInfo) return;
  info = &newInfo;
  enumRegistry = nullptr;
  const CAudioParamStorageInfo& layout = newInfo.storageInfo;
  if (!newInfo.registryName.isEmpty() && layout.dtype == CAudioParamStorageInfo::Float && layout.esize == 1 &&
      collector)
    enumRegistry = dynamic_cast<CAudioParamRegistry*>(collector->findObject(newInfo.registryName));
  const CAudioParamStorage& defaults = newInfo.defaultStorage;
  // The defaults are applied with dist's event list and immediacy only.
  const CAudioParamDist forwarded(nullptr, dist.eventList, dist.isImmediate);
  for (int g = 0; g < defaults.getGroupCount(); ++g) {
    CAudioParamChangeData change;
    // Group 0 goes as NewLayoutGroup, which setElements never widens.
    change.group = g == 0 ? CAudioParamStorage::NewLayoutGroup : g;
    change.first = 0;
    change.count = defaults.getElementCount(g);
    change.isTruncating = true;
    change.source = this;
    change.storageInfo = layout;
    change.values = defaults.getGroupValues(g);
    change.data = &defaults.getData();
    setElements(change, &local, forwarded);
    // The group defaults take the same change directly, with no lock check, undo or announcement.
    groupDefaults.setElements(change);
  }
}

bool CAudioParam::forceDefined(const CStructArray<CPair<CString, CString>, 32>& prefixes, CAudioParamSync& sync,
                               const CAudioParamDist& dist) {
  CAudioParamSync local(this, &sync);
  // A parameter that already has a description answers true without any lookup.
  if (info) return true;
  CAudioParamDef* definition = findParamDefinition(prefixes, getName());
  // False when no prefix matches or no definition is found.
  return definition && forceDefined(definition->getParamInfo(), local, dist);
}

bool CAudioParam::forceDefined(const CAudioParamInfo& description, CAudioParamSync& sync, const CAudioParamDist& dist) {
  CAudioParamSync local(this, &sync);
  // An already defined parameter keeps its description; the result is true either way.
  if (!info) assignParamInfo(description, &local, dist);
  return true;
}

void CAudioParam::setLocked(bool locked, CAudioParamSync* sync) {
  CAudioParamSync local(this, sync);
  // Set under the parameter's lock, so a change running concurrently finishes before the flag
  // takes effect.
  isLocked = locked;
}

}  // namespace qen
