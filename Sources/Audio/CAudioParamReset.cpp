// The parameter's reset to its defaults, and the import and export of its values in the form
// presets keep per parameter: the full name as a stream string, then the values' stored form.
#include <algorithm>
#include <cstdio>

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamUndoData.h"
#include "Core/CConsole.h"
#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"

namespace qen {

namespace {

// The esize values of default element index of storage (element 0's when the index lies
// beyond the default elements), or null when the storage has no default element.
const double* defaultElement(const CAudioParamStorage& storage, int index) {
  const int n = storage.getDefElementCount();
  if (n == 0) return nullptr;
  return storage.getDefElements() + std::int64_t(index >= 0 && index < n ? index : 0) * storage.getInfo().esize;
}

// The esize values of element index of group g of storage, or null when it has no such element.
const double* groupElement(const CAudioParamStorage& storage, int g, int index) {
  if (!storage.getIsDefined() || index < 0 || index >= storage.getElementCount(g)) return nullptr;
  return storage.getGroupValues(g) + std::int64_t(index) * storage.getInfo().esize;
}

// Writes one line made from text, followed by " // " and name when name is not empty.
void logWithName(const char* text, const CString& name) {
  CString line(text);
  if (!name.isEmpty()) line += CString(" // ") + name;
  CConsole::writeToLog(reinterpret_cast<const char*>(line.convertToASCII().narrowData()));
}

}  // namespace

void CAudioParam::setGroupElements(int g, int count, const double* groupValues, const CAudioParamStorageInfo& layout,
                                   const CAudioParamData& table, CAudioParamSync& sync, const CAudioParamDist& dist) {
  CAudioParamChangeData change;
  change.group = g;
  change.first = 0;
  change.count = groupValues ? count : 0;
  change.isTruncating = true;
  change.source = this;
  change.storageInfo = layout;
  change.values = change.count > 0 ? groupValues : nullptr;
  change.data = &table;
  setElements(change, &sync, dist);
}

void CAudioParam::resetElement(int group, int element, CAudioParamSync* sync, const CAudioParamDist& dist,
                               bool fromFirst) {
  CAudioParamSync local(this, sync);
  if (!info || group >= values.getGroupCount()) return;
  const auto resetGroup = [&](int g) {
    const int count = groupDefaults.getIsDefined() ? groupDefaults.getElementCount(g) : 0;
    setGroupElements(g, count, groupDefaults.getGroupValues(g), groupDefaults.getInfo(), groupDefaults.getData(),
                     local, dist);
  };
  if (group < 0) {
    const int groups = std::max(values.getGroupCount(), groupDefaults.getGroupCount());
    for (int g = 0; g < groups; ++g) resetGroup(g);
    return;
  }
  if (element == -1) {
    resetGroup(group);
    return;
  }
  // The elements before a missing one are filled one by one with their default elements.
  for (int k = values.getElementCount(group); k < element; ++k) {
    if (const double* fill = defaultElement(values, k))
      setOneElement(group, k, false, fill, values.getInfo(), values.getData(), this, local, dist);
  }
  const int g = fromFirst ? 0 : group, e = fromFirst ? 0 : element;
  if (const double* value = groupElement(groupDefaults, g, e)) {
    setOneElement(group, element, false, value, groupDefaults.getInfo(), groupDefaults.getData(), this, local, dist);
  } else if (const double* fallback = defaultElement(values, e)) {
    setOneElement(group, element, false, fallback, values.getInfo(), values.getData(), this, local, dist);
  }
}

void CAudioParam::resetToDefaults(int group, int element, bool truncate, CAudioParamSync* sync,
                                  const CAudioParamDist& dist) {
  CAudioParamSync local(this, sync);
  if (!info) return;
  const CAudioParamStorageInfo& layout = values.getInfo();
  const CAudioParamStorage& described = info->defaultStorage;
  if (group < 0) {
    const int groups = std::max(values.getGroupCount(), 1);
    for (int g = 0; g < groups; ++g)
      setGroupElements(g, g == 0 ? values.getDefElementCount() : 0, g == 0 ? values.getDefElements() : nullptr, layout,
                       values.getData(), local, dist);
    return;
  }
  if (element == -1) {
    if (group == CAudioParamStorage::NewLayoutGroup)
      setGroupElements(group, described.getElementCount(0), described.getGroupValues(0), info->storageInfo,
                       described.getData(), local, dist);
    else
      setGroupElements(group, group == 0 ? values.getDefElementCount() : 0,
                       group == 0 ? values.getDefElements() : nullptr, layout, values.getData(), local, dist);
    return;
  }
  if (group == CAudioParamStorage::NewLayoutGroup && element > 0) {
    const int n = values.getDefElementCount();
    if (element != n) {
      char line[1024];
      std::snprintf(line, sizeof line, "Unexpected Element %i (expected %i), param '%s'.", element, n,
                    reinterpret_cast<const char*>(getName().convertToASCII().narrowData()));
      logWithName(line, getName());
      return;
    }
    const int count = described.getElementCount(0);
    if (const double* last = groupElement(described, 0, count > element ? element : 0))
      extendDefaultElements(element, last, info->storageInfo, described.getData(), local, dist);
    return;
  }
  if (group == CAudioParamStorage::NewLayoutGroup) {
    if (const double* first = groupElement(described, 0, 0))
      setOneElement(group, 0, true, first, info->storageInfo, described.getData(), this, local, dist);
    return;
  }
  if (const double* first = defaultElement(values, 0))
    setOneElement(group, element, truncate, first, layout, values.getData(), this, local, dist);
}

void CAudioParam::extendDefaultElements(int e, const double* last, const CAudioParamStorageInfo& lastLayout,
                                        const CAudioParamData& lastTable, CAudioParamSync& sync,
                                        const CAudioParamDist& dist) {
  const CAudioParamStorageInfo& layout = values.getInfo();
  const int esize = layout.esize;
  // An element of another size or kind cannot follow the default elements.
  if (lastLayout.esize != esize || lastLayout.dtype != layout.dtype) return;
  CBuffer<double, 64> extended;
  if (!extended.allocinit((e + 1) * esize)) return;
  std::copy(values.getDefElements(), values.getDefElements() + std::int64_t(e) * esize, extended.getData());
  CAudioParamData table;
  if (layout.hasItems()) {
    // The record names the default items in a copy of the values' table, the new one with them.
    table.assign(values.getData());
    extended[e] = table.copyItem(CAudioParamData::toId(last[0]), &lastTable);
  } else {
    std::copy(last, last + esize, extended.getData() + std::int64_t(e) * esize);
  }
  setGroupElements(CAudioParamStorage::NewLayoutGroup, e + 1, extended.getData(), layout,
                   layout.hasItems() ? table : values.getData(), sync, dist);
}

void CAudioParam::exportStorage(CByteBuffer& out, CAudioParamSync* sync, int row) {
  CAudioParamSync local(this, sync);
  out.adopt(nullptr, 0);
  if (!info) return;
  CWriteSeqBuffer written(256);
  CErrorCode err = written.writeString(info->name);
  if (!err) err = values.store(written, row);
  if (!err) err = written.moveToBuffer(out);
  if (err) {
    // A form cut short would fail every import: the caller gets none.
    err->echoLines();
    out.adopt(nullptr, 0);
  }
}

namespace {

// Loads a stored form of the values from stream into temp, which takes like's layout and
// default elements first, and fits it to description (when given): its ranges, and one element
// a group for a single-element definition.
CErrorCode loadClamped(CInputStream& stream, const CAudioParamStorage& like, const CAudioParamInfo* description,
                       CAudioParamStorage& temp) {
  if (like.getIsDefined()) {
    temp.setInfo(like.getInfo());
    temp.setDefElements(like.getDefElements(), like.getDefElementCount() * like.getInfo().esize, &like.getData());
  }
  if (auto err = temp.load(stream)) return err;
  if (!description) return {};
  temp.clampValues(*description);
  // A stored form is outside input (hand-made, another plug-in's or version's): elements the
  // definition has no place for would stay in the values, and a later change of the one element
  // the instance uses would no longer cover a change of the parameter, so the audio side could
  // take an older one after it.
  if (description->storageInfo.isSingleElement) temp.cutElements(1);
  return {};
}

// check (when given) of every value of loaded; none for other data than raw data.
CErrorCode checkRawData(const CAudioParamStorage& loaded, CAudioParam::RawDataCheck check, const CString& name) {
  if (!check || loaded.getInfo().dtype != CAudioParamStorageInfo::Raw) return {};
  const int esize = loaded.getInfo().esize;
  for (int g = 0; g < loaded.getGroupCount(); ++g) {
    const double* elements = loaded.getGroupValues(g);
    for (int e = 0; e < loaded.getElementCount(g); ++e)
      if (auto err = check(loaded.getData().getRawData(CAudioParamData::toId(elements[e * esize]))))
        return QEN_ERR(std::move(err), name, "");
  }
  return {};
}

// Moves reader past the stored name, which nothing uses: the name is passed over without being
// decoded when it is all there; otherwise it is read, for the error that read gives.
CErrorCode passStoredName(CMemoryReader& reader) {
  int n = 0;
  if (!isError(reader.readInt32(n)) && n >= 0 && n <= CInputStream::MaxStringBytes && !isError(reader.skip(n)))
    return {};
  if (auto err = reader.setPosition(0)) return err;
  CString storedName;
  return reader.readString(storedName);
}

}  // namespace

CErrorCode CAudioParam::readExported(const CByteBuffer& in, bool toDefaults, int group, const CAudioParamStorage& like,
                                     const CAudioParamInfo* description, RawDataCheck check, const CString& name,
                                     CAudioParamStorage& loaded) {
  CMemoryReader reader(in);
  if (auto err = passStoredName(reader)) return QEN_ERR(std::move(err), name, "");
  if (toDefaults || group == -1) {
    if (auto err = loadClamped(reader, like, description, loaded)) return QEN_ERR(std::move(err), name, "");
  } else {
    CAudioParamStorage layout;
    if (description) layout.setInfo(description->storageInfo);
    if (auto err = loadClamped(reader, layout, description, loaded)) return QEN_ERR(std::move(err), name, "");
  }
  if (auto err = checkRawData(loaded, check, name)) return QEN_ERR(std::move(err), name, "");
  return {};
}

CErrorCode CAudioParam::readImport(const CByteBuffer& in, bool toDefaults, int group,
                                   CAudioParamStorage& loaded) const {
  return readExported(in, toDefaults, group, toDefaults ? groupDefaults : values, info, rawDataCheck, getName(), loaded);
}

void CAudioParam::setRawDataCheck(RawDataCheck check, CAudioParamSync* sync) {
  CAudioParamSync local(this, sync);
  rawDataCheck = check;
}

void CAudioParam::keepRead(CAudioParamImportRead& read, const CAudioParamStorage& like, const CAudioParamInfo* description,
                           RawDataCheck check) noexcept {
  read.isRead = true;
  read.description = description;
  read.check = check;
  read.layout = like.getInfo();
  read.isLayoutDefined = like.getIsDefined();
  read.defElementCount = like.getDefElementCount();
}

bool CAudioParam::isReadCurrent(const CAudioParamImportRead& read, bool toDefaults) const noexcept {
  const CAudioParamStorage& like = toDefaults ? groupDefaults : values;
  return read.isRead && read.description == info && read.check == rawDataCheck && read.layout == like.getInfo() &&
         read.isLayoutDefined == like.getIsDefined() && read.defElementCount == like.getDefElementCount();
}

CErrorCode CAudioParam::importStorage(const CByteBuffer& in, CAudioParamSync* sync, bool toDefaults,
                                      const CAudioParamDist& dist, int group, int element, bool truncate,
                                      CAudioParamImportRead* read) {
  CAudioParamSync local(this, sync);
  if (isLocked) return {};
  // Everything is read before anything changes: a form that cannot be read leaves the values,
  // the group defaults and the undo record as they were.
  CAudioParamStorage fresh;
  CAudioParamStorage* taken = &fresh;
  if (read && isReadCurrent(*read, toDefaults)) {
    taken = &read->loaded;
    read->isRead = false;
  } else if (auto err = readImport(in, toDefaults, group, fresh)) {
    return QEN_ERR(std::move(err), getName(), "");
  }
  CAudioParamStorage& loaded = *taken;
  if (toDefaults)
    groupDefaults.swapContent(loaded);
  else if (group == -1)
    importAllGroups(loaded, local, dist);
  else
    importGroup(loaded, local, dist, group, element, truncate);
  return {};
}

CErrorCode CAudioParam::checkImport(const CByteBuffer& in, CAudioParamSync* sync, bool toDefaults, int group,
                                    const CAudioParamInfo* description, CAudioParamImportRead* read) {
  CAudioParamSync local(this, sync);
  if (read) read->isRead = false;
  if (isLocked) return {};
  CAudioParamStorage unkept;
  CAudioParamStorage& loaded = read ? read->loaded : unkept;
  if (!info && description) {
    // The values and the group defaults a definition gives, as assignParamInfo sets them.
    CAudioParamStorage described;
    described.copyParamInfo(*description, -1, -1);
    if (auto err = readExported(in, toDefaults, group, described, description, rawDataCheck, getName(), loaded))
      return QEN_ERR(std::move(err), getName(), "");
    if (read) keepRead(*read, described, description, rawDataCheck);
    return {};
  }
  if (auto err = readImport(in, toDefaults, group, loaded)) return QEN_ERR(std::move(err), getName(), "");
  if (read) keepRead(*read, toDefaults ? groupDefaults : values, info, rawDataCheck);
  return {};
}

CErrorCode CAudioParam::checkNewImport(const CString& name, const CAudioParamInfo& description, const CByteBuffer& in,
                                       bool toDefaults, int group, CAudioParamImportRead* read) {
  if (read) read->isRead = false;
  CAudioParamStorage described, unkept;
  CAudioParamStorage& loaded = read ? read->loaded : unkept;
  described.copyParamInfo(description, -1, -1);
  if (auto err = readExported(in, toDefaults, group, described, &description, nullptr, name, loaded))
    return QEN_ERR(std::move(err), name, "");
  if (read) keepRead(*read, described, &description, nullptr);
  return {};
}

void CAudioParam::importAllGroups(CAudioParamStorage& loaded, CAudioParamSync& sync, const CAudioParamDist& dist) {
  CAudioParamUndoData* const undo = dist.undoData;
  const int before = values.getGroupCount();
  if (undo)
    for (int g = 0; g < before; ++g) undo->storeOriginalData(getName(), g, values, false);
  values.swapContent(loaded);
  const int after = values.getGroupCount();
  if (undo) {
    for (int g = before; g < after; ++g) undo->storeOriginalData(getName(), g, values, true);
    for (int g = 0; g < after; ++g) undo->storeNewData(getName(), g, values, false);
    for (int g = after; g < before; ++g) undo->storeNewData(getName(), g, values, true);
  }
  CAudioParamChangeData change;
  change.first = 0;
  change.isTruncating = true;
  change.source = this;
  change.storageInfo = values.getInfo();
  change.data = &values.getData();
  for (int g = 0; g < std::max(before, after); ++g) {
    change.group = g;
    change.count = g < after ? values.getElementCount(g) : 0;
    change.values = change.count > 0 ? values.getGroupValues(g) : nullptr;
    // A vanished group is announced emptied; it has no value an enumerated preset could follow.
    announceChange(change, sync, dist, g < after);
  }
}

void CAudioParam::importGroup(CAudioParamStorage& loaded, CAudioParamSync& sync, const CAudioParamDist& dist,
                              int group, int element, bool truncate) {
  const CAudioParamStorageInfo& layout = loaded.getInfo();
  const double* first = groupElement(loaded, 0, 0);
  if (!first) {
    // Nothing was stored for the parameter.
    resetToDefaults(group, element, truncate, &sync, dist);
    return;
  }
  if (element == -1) {
    setGroupElements(group, loaded.getElementCount(0), first, layout, loaded.getData(), sync, dist);
    return;
  }
  if (group != CAudioParamStorage::NewLayoutGroup) {
    setOneElement(group, element, truncate, first, layout, loaded.getData(), this, sync, dist);
    return;
  }
  if (element <= 0) {
    setOneElement(group, 0, true, first, layout, loaded.getData(), this, sync, dist);
    return;
  }
  const int n = values.getDefElementCount();
  if (element != n) {
    char line[1024];
    std::snprintf(line, sizeof line, "Unexpected LoadElement %i (expected %i).", element, n);
    logWithName(line, getName());
    return;
  }
  extendDefaultElements(element, first, layout, loaded.getData(), sync, dist);
}

}  // namespace qen
