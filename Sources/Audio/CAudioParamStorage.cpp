// Parameter value storage: groups, changes, defaults, clamping, the default-values text and the
// stored form.
#include "Audio/CAudioParamStorage.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <utility>

#include "Audio/CAudioBoundedRead.h"
#include "Audio/CAudioParamChangeData.h"
#include "Audio/CAudioParamConverter.h"
#include "Audio/CAudioParamInfo.h"
#include "Core/CMemoryBlockPoolAllocator.h"
#include "Core/CWriteSeqBuffer.h"

// storeFloat writes the bytes of the doubles as they are in memory and loadGroups adopts them as
// read, so the stored form matches only on little-endian hosts.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "values are stored as little-endian doubles");

namespace qen {

namespace {

// The single value of a host or control change, copied bit for bit without the library's
// general copy (the change may name this very element).
inline void copySingleValue(double* into, const double* from) noexcept {  // audio thread
  // The copy goes through a local so that the source and the target may be the same element.
  double value;
  std::memcpy(&value, from, sizeof value);
  std::memcpy(into, &value, sizeof value);
}

// Grows buffer (used items kept) to hold at least n items, in steps of c + c/2 + 1. Unlike a
// plain capacity increase it keeps the old items when the heap refuses, and reports that.
template <class T, int N>
bool growBuffer(CBuffer<T, N>& buffer, int used, int n) noexcept {
  // Example: capacity 4 and n 10 grow 4, 7, 11, so 11 items are allocated; capacity 0 and n 1
  // gives 1. Past INT_MAX, exactly n is used.
  if (buffer.getCapacity() >= n) return true;
  std::int64_t c = buffer.getCapacity();
  while (c < n) c = c + c / 2 + 1;
  CBuffer<T, N> fresh;
  fresh.allocinit(c > INT_MAX ? n : int(c));
  if (!fresh.getData()) return false;
  // A plain byte copy: the element types must be trivially copyable, as double pointers and ints
  // are.
  if (used > 0) std::memcpy(static_cast<void*>(fresh.getData()), buffer.getData(), std::size_t(used) * sizeof(T));
  buffer.moveFrom(fresh);
  return true;
}

template <class T, int N>
void swapBuffers(CBuffer<T, N>& a, CBuffer<T, N>& b) noexcept {
  // The exchange moves the buffers through a third one and allocates nothing.
  CBuffer<T, N> held;
  held.moveFrom(a);
  a.moveFrom(b);
  b.moveFrom(held);
}

}  // namespace

CAudioParamStorage::~CAudioParamStorage() { clear(); }

// The storage is emptied before it takes the new layout, and it counts as defined from here on.
void CAudioParamStorage::setInfo(const CAudioParamStorageInfo& info) {
  clear();
  storageInfo = info;
  isDefined = true;
}

// The layout and isDefined stay; only groups, items and defaults go. Item ids are dropped with the
// whole table, not one by one.
void CAudioParamStorage::clear() {
  for (int g = 0; g < groupCount; ++g) CMemoryBlockPoolAllocator::freemem(groupValues[g]);
  groupCount = 0;
  data.clear();
  defElements.adopt(nullptr, 0);
}

// Both arrays grow to the same count, and new groups start with no block and no elements.
// Shrinking releases the items of the dropped groups before their blocks are freed.
bool CAudioParamStorage::setGroupCount(int n) {
  if (n < 0) n = 0;
  if (n > groupCount) {
    if (!growBuffer(groupValues, groupCount, n) || !growBuffer(elementCounts, groupCount, n)) return false;
    for (int g = groupCount; g < n; ++g) {
      groupValues[g] = nullptr;
      elementCounts[g] = 0;
    }
  }
  while (groupCount > n) {
    const int g = --groupCount;
    removeItems(g, 0, elementCounts[g]);
    CMemoryBlockPoolAllocator::freemem(groupValues[g]);
  }
  groupCount = n;
  return true;
}

// A group out of range counts as empty.
int CAudioParamStorage::getElementCount(int g) const noexcept {
  return g >= 0 && g < groupCount ? elementCounts[g] : 0;
}

const double* CAudioParamStorage::getGroupValues(int g) const noexcept {
  // An empty group gives null even when it still holds an allocated block.
  return getElementCount(g) > 0 ? groupValues[g] : nullptr;
}

// Room for n elements of esize doubles: with esize 2 and n 3, 48 bytes. A block that is already
// large enough is kept, zero needs no block, and a refused allocation leaves the old block in
// place.
bool CAudioParamStorage::reserveElements(int g, int n) noexcept {
  const std::int64_t doubles = std::int64_t(n) * storageInfo.esize;
  double* values = groupValues[g];
  if (values && CMemoryBlockPoolAllocator::blockSize(values) >= std::uint64_t(doubles) * sizeof(double)) return true;
  if (doubles == 0) return true;
  if (doubles > INT_MAX / std::int64_t(sizeof(double))) return false;
  auto* grown = static_cast<double*>(CMemoryBlockPoolAllocator::reallocmem(values, std::uint64_t(doubles) * sizeof(double)));
  if (!grown) return false;
  groupValues[g] = grown;
  return true;
}

void CAudioParamStorage::removeItems(int g, int from, int to) noexcept {
  // Each element is indexed as a single double, as item layouts here hold one id per element.
  if (!storageInfo.hasItems() || !groupValues[g]) return;
  for (int k = from; k < to; ++k) data.removeItem(CAudioParamData::toId(groupValues[g][k]));
}

void CAudioParamStorage::setDefElements(const CBuffer<double, 64>& values, const CAudioParamData& table) {
  // The buffer's capacity is taken as the number of values.
  setDefElements(values.getData(), values.getCapacity(), &table);
}

void CAudioParamStorage::setDefElements(const double* values, int n, const CAudioParamData* table) {
  if (!values || n < 0) n = 0;
  // The count is cut down to whole elements: with esize 3, seven values give 6. A null source
  // empties the defaults.
  n -= n % storageInfo.esize;
  CBuffer<double, 64> fresh;
  fresh.allocinit(n);
  // When the allocation fails, the old defaults stay.
  if (n > 0 && !fresh.getData()) return;
  // The new items are copied before the old ones go, since values may be the old defaults.
  for (int k = 0; k < n; ++k)
    fresh[k] = storageInfo.hasItems() ? data.copyItem(CAudioParamData::toId(values[k]), table) : values[k];
  if (storageInfo.hasItems())
    for (int k = 0; k < defElements.getCapacity(); ++k) data.removeItem(CAudioParamData::toId(defElements[k]));
  defElements.moveFrom(fresh);
}

// The layout and the default elements come from the definition's group 0, then its groups are
// copied: all of them, or only group. Each is cut to lastElement + 1 elements, so lastElement 0
// keeps one.
void CAudioParamStorage::copyParamInfo(const CAudioParamInfo& info, int group, int lastElement) {
  const CAudioParamStorage& defaults = info.defaultStorage;
  setInfo(info.storageInfo);
  if (defaults.getGroupCount() == 0) return;
  setDefElements(defaults.getGroupValues(0), defaults.getElementCount(0) * storageInfo.esize, &defaults.data);
  // Going from the last group down, the first copy creates every group at once.
  for (int g = defaults.getGroupCount() - 1; g >= 0; --g) {
    if (group != -1 && g != group) continue;
    int n = defaults.getElementCount(g);
    if (lastElement != -1 && n > lastElement + 1) n = lastElement + 1 > 0 ? lastElement + 1 : 0;
    CAudioParamChangeData change;
    change.group = g;
    change.first = 0;
    change.count = n;
    change.isTruncating = true;
    change.storageInfo = storageInfo;
    change.values = defaults.getGroupValues(g);
    change.data = &defaults.data;
    setElements(change);
  }
}

void CAudioParamStorage::setElements(const CAudioParamChangeData& change) noexcept {  // audio thread
  // A negative range, or elements without values, leaves the storage unchanged.
  if (change.first < 0 || change.count < 0 || (change.count > 0 && !change.values)) return;
  // A new layout replaces the layout, the item table and the defaults; the change's elements
  // become the default elements and also the contents of group 0.
  if (change.group == NewLayoutGroup) {
    const CAudioParamStorageInfo& layout = change.storageInfo;
    if (!layout.isValid() || std::int64_t(change.count) * layout.esize > INT_MAX / std::int64_t(sizeof(double))) return;
    // The change may come from this very storage: its values and items are taken into fresh
    // defaults before the storage is emptied.
    const int n = change.count * layout.esize;
    CBuffer<double, 64> defaults;
    defaults.allocinit(n);
    if (n > 0 && !defaults.getData()) return;
    CAudioParamData table;
    for (int k = 0; k < n; ++k)
      defaults[k] = layout.hasItems() ? table.copyItem(CAudioParamData::toId(change.values[k]), change.data) : change.values[k];
    // setInfo empties the storage, so the copied table is swapped in only afterwards.
    setInfo(layout);
    data.swap(table);
    defElements.moveFrom(defaults);
    CAudioParamChangeData toGroup0 = change;
    toGroup0.group = 0;
    // Group 0 is then filled from the storage's own new defaults, with items copied within its own
    // table.
    toGroup0.values = defElements.getData();
    toGroup0.data = &data;
    applyChange(toGroup0);
    return;
  }
  // Any other group needs a defined storage with exactly the change's layout; a mismatch is
  // ignored.
  if (!isDefined || change.group < 0 || change.storageInfo != storageInfo) return;
  const int g = change.group;
  // Example: in a group of 4, a truncating single-value change at element 3 takes the fast path;
  // at element 1 it would cut the group to 2 elements, so it goes through applyChange.
  if (change.count == 1 && storageInfo.esize == 1 && !storageInfo.hasItems() && g < groupCount &&
      change.first < elementCounts[g] && (!change.isTruncating || change.first + 1 == elementCounts[g])) {
    // The single value of a host or control change to an element the group holds: nothing to
    // reserve, fill or count.
    copySingleValue(groupValues[g] + change.first, change.values);
    return;
  }
  applyChange(change);
}

void CAudioParamStorage::applyChange(const CAudioParamChangeData& change) noexcept {  // audio thread
  const int g = change.group, first = change.first, esize = storageInfo.esize;
  const std::int64_t end64 = std::int64_t(first) + change.count;
  if (end64 > INT_MAX) return;
  const int end = int(end64);
  // A group beyond the current count creates every group up to it.
  if (g >= groupCount && !setGroupCount(g + 1)) return;
  // Room for everything first, so that a refused allocation leaves the group as it was.
  if (!reserveElements(g, first > end ? first : end)) return;
  double* values = groupValues[g];
  int have = elementCounts[g];
  // The gap before first is filled with default elements, each element taking the default of its
  // own index, or default 0 when it lies beyond them, or zeros when there are none. With have 2,
  // first 5 and 4 defaults, elements 2 and 3 take defaults 2 and 3, and element 4 takes default 0.
  if (first > have) {
    const int defaultCount = getDefElementCount();
    for (int k = have; k < first; ++k) {
      double* element = values + std::int64_t(k) * esize;
      if (defaultCount == 0) {
        for (int p = 0; p < esize; ++p) element[p] = 0.0;
        continue;
      }
      const double* source = defElements.getData() + std::int64_t(k < defaultCount ? k : 0) * esize;
      if (storageInfo.hasItems())
        element[0] = data.copyItem(CAudioParamData::toId(source[0]), &data);
      else
        std::memcpy(element, source, std::size_t(esize) * sizeof(double));
    }
    elementCounts[g] = have = first;
  }
  // The items of the elements about to be overwritten or cut are released: from first to end when
  // the group already reaches end and the change does not truncate, otherwise from first to the
  // old count.
  if (storageInfo.hasItems()) removeItems(g, first, change.isTruncating || have < end ? have : end);
  // Without truncation the count only grows: with have 5, first 1 and count 2 it stays 5; a
  // truncating change makes it 3.
  if (have < end || change.isTruncating) elementCounts[g] = end;
  // A truncating change with count 0 simply cuts the group at first.
  if (change.count == 0) return;
  if (storageInfo.hasItems()) {
    for (int k = 0; k < change.count; ++k)
      values[first + k] = data.copyItem(CAudioParamData::toId(change.values[k]), change.data);
  } else if (std::int64_t(change.count) * esize == 1) {
    copySingleValue(values + first, change.values);
  } else {
    // memmove, because the values may come from this very group.
    std::memmove(values + std::int64_t(first) * esize, change.values, std::size_t(change.count) * esize * sizeof(double));
  }
}

// The first position of the element; when the group does not hold it, the default element of that
// index is used, then default 0, then fallback.
double CAudioParamStorage::getElementValue(int group, int element, double fallback) const noexcept {
  if (!isDefined) return fallback;
  const int esize = storageInfo.esize;
  if (element >= 0 && element < getElementCount(group)) return groupValues[group][std::int64_t(element) * esize];
  const int defaultCount = getDefElementCount();
  if (element >= 0 && element < defaultCount) return defElements[element * esize];
  return defaultCount > 0 ? defElements[0] : fallback;
}

void CAudioParamStorage::clampValues(const CAudioParamInfo& info) {
  // Item ids are left as they are, since they are keys to the table.
  if (storageInfo.hasItems()) return;  // ids are keys, not quantities
  const int esize = storageInfo.esize;
  // Only the positions covered by esize and by both range lists are clamped.
  const int positions = std::min(esize, std::min(info.minValues.getItemCount(), info.maxValues.getItemCount()));
  for (int g = 0; g < groupCount; ++g) {
    for (int k = 0; k < elementCounts[g]; ++k) {
      double* element = groupValues[g] + std::int64_t(k) * esize;
      for (int p = 0; p < positions; ++p) {
        const double lo = info.minValues[p], hi = info.maxValues[p];
        double& v = element[p];
        // NaN becomes the minimum. With an inverted range, for example lo 10 and hi 2, 0 becomes
        // 2, 12 becomes 10 and 5 stays.
        if (std::isnan(v))
          v = lo;
        else if (lo > hi)
          v = v < hi ? hi : (v > lo ? lo : v);
        else
          v = v < lo ? lo : (v > hi ? hi : v);
      }
    }
  }
}

void CAudioParamStorage::cutElements(int n) noexcept {
  for (int g = 0; g < groupCount; ++g) cutGroup(g, n);
}

// The items of the dropped elements are released, but the block is not shrunk.
void CAudioParamStorage::cutGroup(int g, int n) noexcept {
  if (n < 0) n = 0;
  if (g < 0 || g >= groupCount || elementCounts[g] <= n) return;
  removeItems(g, n, elementCounts[g]);
  elementCounts[g] = n;
}

// "," ends an element, ";" ends a group and, when esize > 1, a blank ends a position. With esize
// 2, "0 1, 2 3; 4 5" gives group 0 with (0 1) and (2 3), and group 1 with (4 5). The end of the
// text counts as ";".
CErrorCode CAudioParamStorage::parseValues(const CString& text, const CAudioParamInfo& info) {
  setInfo(info.storageInfo);
  const int length = text.getLength(), esize = storageInfo.esize;
  int group = 0, element = 0, position = 0, tokenStart = 0;
  CString scratch;
  for (int i = 0; i <= length; ++i) {
    const bool atEnd = i == length;
    const std::uint32_t c = atEnd ? ';' : text[i];
    const bool isBlank = c == ' ' && !atEnd;
    if (!(atEnd || c == ',' || c == ';' || (isBlank && esize > 1))) continue;
    // An empty token fails: empty text, two separators in a row, a doubled blank or a trailing
    // ";".
    bool pushed = i > tokenStart;
    if (pushed) {
      // A token that is the whole text, as a single default mostly is, is passed without a copy.
      const CString& token = tokenStart == 0 && i == length ? text : (scratch = text.substr(tokenStart, i - tokenStart));
      pushed = pushValue(token, group, element, position, info);
    }
    if (!pushed)
      return QEN_ERR({}, getFullName(), "@qenstr_CAudioParamStorage_parseDefValues_Error Default values parsing error.");
    tokenStart = i + 1;
    if (isBlank) {
      ++position;
      continue;
    }
    // An element must be complete: with esize 2, "0, 1 2" fails at the ",".
    if (position + 1 != esize)
      return QEN_ERR({}, getFullName(),
                     "@qenstr_CAudioParamStorage_parseDefValues_NoElements Not enough default elements at pos %1.",
                     CString::itos(i, 0, 10));
    position = 0;
    if (c == ',') {
      ++element;
    } else if (!atEnd) {
      element = 0;
      ++group;
    }
  }
  // The default elements become a copy of group 0, with its items copied too.
  setDefElements(getGroupValues(0), getElementCount(0) * esize, &data);
  return {};
}

bool CAudioParamStorage::pushValue(const CString& token, int group, int element, int position,
                                   const CAudioParamInfo& info) {
  const int esize = storageInfo.esize;
  // Values can only be appended: the group may be at most the group count and the element at most
  // the group's element count.
  if (position < 0 || position >= esize || group < 0 || group > groupCount) return false;
  if (element < 0 || element > getElementCount(group)) return false;
  double value = 0.0;
  if (storageInfo.dtype == CAudioParamStorageInfo::Float) {
    // A Float token needs a converter for its position; without one, or when conversion fails, the
    // push fails.
    const CAudioParamConverter* converter = info.getConverter(position);
    bool ok = false;
    if (converter) value = converter->convertStringToReal(info, position, token, &ok);
    if (!ok) return false;
  }
  if (group == groupCount && !setGroupCount(group + 1)) return false;
  // A new element starts with all positions at zero until they are filled.
  if (element == elementCounts[group]) {
    if (!reserveElements(group, element + 1)) return false;
    double* added = groupValues[group] + std::int64_t(element) * esize;
    for (int p = 0; p < esize; ++p) added[p] = 0.0;
    elementCounts[group] = element + 1;
  }
  // String and Raw values become new table ids; any other non-Float type stores 0.
  if (storageInfo.dtype == CAudioParamStorageInfo::String)
    value = data.addString(token);
  else if (storageInfo.dtype == CAudioParamStorageInfo::Raw)
    value = data.addEmptyRawData();
  groupValues[group][std::int64_t(element) * esize + position] = value;
  return true;
}

CErrorCode CAudioParamStorage::store(COutputStream& stream, int row) const {
  // A negative row stores every group, otherwise only that one; a row beyond the groups is stored
  // as an empty group.
  const int first = row < 0 ? 0 : row, last = row < 0 ? groupCount : row + 1;
  // Header of four little-endian dwords: version, esize, dtype and the number of groups stored.
  for (int field : {Version, storageInfo.esize, storageInfo.dtype, last - first})
    if (auto err = stream.writeDWord32LE(field)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = storageInfo.hasItems() ? storeItems(stream, first, last) : storeFloat(stream, first, last))
    return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// Per group: the element count, then count times esize doubles.
CErrorCode CAudioParamStorage::storeFloat(COutputStream& stream, int first, int last) const {
  for (int g = first; g < last; ++g) {
    const int n = getElementCount(g);
    if (auto err = stream.writeDWord32LE(n)) return QEN_ERR(std::move(err), getFullName(), "");
    if (n > 0)
      if (auto err = stream.write(groupValues[g], int(std::size_t(n) * storageInfo.esize * sizeof(double))))
        return QEN_ERR(std::move(err), getFullName(), "");
  }
  return {};
}

CErrorCode CAudioParamStorage::storeItems(COutputStream& stream, int first, int last) const {
  // The stored table holds a copy of each named item, numbered in element order; the ids go to
  // a buffer meanwhile, since the table precedes them.
  CAudioParamData stored;
  CWriteSeqBuffer ids(256);
  for (int g = first; g < last; ++g) {
    const int n = getElementCount(g);
    if (auto err = ids.writeDWord32LE(n)) return QEN_ERR(std::move(err), getFullName(), "");
    for (int k = 0; k < n; ++k) {
      const int id = stored.copyItemOrEmpty(CAudioParamData::toId(groupValues[g][k]), &data, storageInfo.dtype);
      if (auto err = ids.writeDWord32LE(id)) return QEN_ERR(std::move(err), getFullName(), "");
    }
  }
  // Layout: the item table first, then each group's count followed by its ids.
  if (auto err = stored.store(stream)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = ids.exportToStream(stream)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CAudioParamStorage::load(CInputStream& stream) {
  // Only an exact match of version, esize and dtype is accepted. Everything is read into a
  // separate storage, so a failed load leaves this one untouched.
  if (!isDefined)
    return QEN_ERR({}, getFullName(), "@qenstr_CAudioParamStorage_load_Undefined Values cannot be loaded into a storage without a layout.");
  int version = 0, esize = 0, dtype = 0;
  if (auto err = stream.readInt32(version)) return QEN_ERR(std::move(err), getFullName(), "");
  if (version != Version)
    return QEN_ERR({}, getFullName(), "@qenstr_CAudioParamStorage_load_VersionError Unsupported data set version %1.",
                   CString::itos(version, 0, 10));
  if (auto err = stream.readInt32(esize)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = stream.readInt32(dtype)) return QEN_ERR(std::move(err), getFullName(), "");
  if (esize != storageInfo.esize || dtype != storageInfo.dtype)
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CAudioParamStorage_load_FormatError Unsupported storage format (esize=%1, dtype=%2; should be: esize=%3, dtype=%4).",
                   CString::itos(esize, 0, 10), CString::itos(dtype, 0, 10), CString::itos(storageInfo.esize, 0, 10),
                   CString::itos(storageInfo.dtype, 0, 10));
  CAudioParamStorage fresh;
  fresh.setInfo(storageInfo);
  if (auto err = fresh.loadGroups(stream)) return QEN_ERR(std::move(err), getFullName(), "");
  // The default elements are not stored: they stay, their items moving into the new table.
  // Without items they are the same numbers, taken over rather than copied.
  if (storageInfo.hasItems())
    fresh.setDefElements(defElements, data);
  else
    fresh.defElements.moveFrom(defElements);
  // The old content moves into fresh and is freed with it.
  swapContent(fresh);
  return {};
}

CErrorCode CAudioParamStorage::loadGroups(CInputStream& stream) {
  int groups = 0;
  if (auto err = CAudioBoundedRead::readCount(stream, groups)) return QEN_ERR(std::move(err), getFullName(), "");
  CAudioParamData stored;
  // The stored item table comes before the groups, so every id can be resolved as it is read.
  if (storageInfo.hasItems())
    if (auto err = stored.load(stream)) return QEN_ERR(std::move(err), getFullName(), "");
  // Groups are added as they are read, so a forged group count costs nothing.
  for (int g = 0; g < groups; ++g) {
    if (!setGroupCount(g + 1))
      return QEN_ERR({}, getFullName(), "@qenstr_CAudioParamStorage_load_OutOfMemory Unable to allocate group %1.",
                     CString::itos(g, 0, 10));
    int n = 0;
    if (auto err = CAudioBoundedRead::readCount(stream, n)) return QEN_ERR(std::move(err), getFullName(), "");
    void* block = nullptr;
    if (!storageInfo.hasItems()) {
      if (auto err = CAudioBoundedRead::readBlock(stream, std::int64_t(n) * storageInfo.esize, sizeof(double), block))
        return QEN_ERR(std::move(err), getFullName(), "");
      // The block read becomes the group's storage, which clear later frees with the pool
      // allocator.
      groupValues[g] = static_cast<double*>(block);
      elementCounts[g] = n;
      continue;
    }
    if (auto err = CAudioBoundedRead::readBlock(stream, n, sizeof(std::int32_t), block))
      return QEN_ERR(std::move(err), getFullName(), "");
    const auto* ids = static_cast<const std::int32_t*>(block);
    // The block of ids is freed on every exit.
    if (!reserveElements(g, n)) {
      CMemoryBlockPoolAllocator::freemem(block);
      return QEN_ERR({}, getFullName(), "@qenstr_CAudioParamStorage_load_OutOfMemory Unable to allocate group %1.",
                     CString::itos(g, 0, 10));
    }
    for (int k = 0; k < n; ++k) {
      const int id = data.copyItem(ids[k], &stored);
      // Id 0 means the stored table has no such item, and the whole load fails.
      if (id == 0) {
        const int unknown = ids[k];
        CMemoryBlockPoolAllocator::freemem(block);
        return QEN_ERR({}, getFullName(),
                       "@qenstr_CAudioParamStorage_load_UnknownId Stored data item id %1 names no item of the stored table.",
                       CString::itos(unknown, 0, 10));
      }
      groupValues[g][k] = id;
      // The count follows each copied id, so a failure midway leaves only counted ids to release.
      elementCounts[g] = k + 1;
    }
    CMemoryBlockPoolAllocator::freemem(block);
  }
  return {};
}

// The layouts are not exchanged: each side keeps its own storageInfo and isDefined.
void CAudioParamStorage::swapContent(CAudioParamStorage& other) noexcept {
  data.swap(other.data);
  swapBuffers(groupValues, other.groupValues);
  swapBuffers(elementCounts, other.elementCounts);
  std::swap(groupCount, other.groupCount);
  swapBuffers(defElements, other.defElements);
}

}  // namespace qen
