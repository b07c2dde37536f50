// The data-item table: ids, copies between tables and the stored form.
#include "Audio/CAudioParamData.h"

#include <climits>
#include <cmath>
#include <utility>

#include "Audio/CAudioBoundedRead.h"
#include "Core/InitOrder.h"

namespace qen {

__attribute__((init_priority(InitOrder::Subsystems))) const CByteBuffer CAudioParamData::EmptyRawData{};

// The copy gets no id of its own; a table gives it one when addItem takes it.
CAudioParamDataItem* CAudioParamDataItemString::copy() const {
  auto* item = new CAudioParamDataItemString;
  if (item) item->text = text;
  return item;
}

// Only the text is written here; the table's store writes the item's id and type before it.
CErrorCode CAudioParamDataItemString::store(COutputStream& stream) const {
  if (auto err = stream.writeString(text)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// Reads back exactly what store wrote and replaces the current text.
CErrorCode CAudioParamDataItemString::load(CInputStream& stream) {
  if (auto err = stream.readString(text)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// If copying the bytes fails, the item is deleted and null is returned, and addItem then answers 0
// for it.
CAudioParamDataItem* CAudioParamDataItemRaw::copy() const {
  auto* item = new CAudioParamDataItemRaw;
  if (item && !item->bytes.copy(bytes)) {
    delete item;  // a copy without its bytes would pass for another value
    return nullptr;
  }
  return item;
}

CErrorCode CAudioParamDataItemRaw::store(COutputStream& stream) const {
  if (auto err = stream.writeDataField(bytes)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CAudioParamDataItemRaw::load(CInputStream& stream) {
  if (auto err = stream.readDataField(bytes)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// The negated test also sends NaN to 0. The upper bound keeps the rounded value inside int. For
// example, 3.4 gives floor(3.9) = 3, 3.5 gives 4, 0.49 gives 0, and 2147483647.4 gives 2147483647.
int CAudioParamData::toId(double value) noexcept {
  if (!(value >= 0.5 && value < double(INT_MAX) + 0.5)) return 0;
  return int(std::floor(value + 0.5));
}

// Ownership passes here even on failure: when the counter is already at INT_MAX, the item is
// deleted and 0 returned. Ids are never reused, even after removeItem.
int CAudioParamData::addItem(CAudioParamDataItem* item) {
  if (!item) return 0;
  if (idCounter == INT_MAX) {
    delete item;
    return 0;
  }
  // Pre-increment, so the first id of an empty table is 1.
  const int id = ++idCounter;
  items[id] = item;
  return id;
}

int CAudioParamData::addString(const CString& text) {
  auto* item = new CAudioParamDataItemString;
  if (item) item->text = text;
  return addItem(item);
}

// A failed byte copy returns 0 before addItem is reached.
int CAudioParamData::addRawData(const CByteBuffer& bytes) {
  auto* item = new CAudioParamDataItemRaw;
  if (item && !item->bytes.copy(bytes)) {
    delete item;
    return 0;
  }
  return addItem(item);
}

int CAudioParamData::addEmptyRawData() { return addRawData(EmptyRawData); }

// The bytes leave the caller's buffer before addItem runs, so if addItem answers 0 they are
// deleted with the item.
int CAudioParamData::moveRawData(CByteBuffer& bytes) {
  auto* item = new CAudioParamDataItemRaw;
  if (item) item->bytes.moveFrom(bytes);
  return addItem(item);
}

// copy() runs before addItem changes the map, so copying an item of this same table reads it
// before any insertion.
int CAudioParamData::copyItem(int id, const CAudioParamData* source) {
  const CAudioParamDataItem* item = source ? source->getItem(id) : nullptr;
  return item ? addItem(item->copy()) : 0;
}

// A dataType of 1 gives an empty text item; any other value gives an empty raw item.
int CAudioParamData::copyItemOrEmpty(int id, const CAudioParamData* source, int dataType) {
  if (source && source->hasItem(id)) return copyItem(id, source);
  return dataType == CAudioParamDataItemString::DataType ? addString(CString::EmptyString) : addEmptyRawData();
}

// The counter is left as it is, so the erased id is not given out again.
void CAudioParamData::removeItem(int id) { items.erase(id); }

// Resetting the counter makes the next added item take id 1 again.
void CAudioParamData::clear() noexcept {
  items.clear();
  idCounter = 0;
}

// The table keeps ownership; the pointer is valid until the item is removed or replaced.
const CAudioParamDataItem* CAudioParamData::getItem(int id) const {
  const auto* node = items.findNode(id);
  return node ? node->value.get() : nullptr;
}

// The type is checked before the static_cast, so the id of a raw item gives the empty string, not
// its bytes.
const CString& CAudioParamData::getString(int id) const {
  const CAudioParamDataItem* item = getItem(id);
  if (item && item->getDataType() == CAudioParamDataItemString::DataType)
    return static_cast<const CAudioParamDataItemString*>(item)->text;
  return CString::EmptyString;
}

const CByteBuffer& CAudioParamData::getRawData(int id) const {
  const CAudioParamDataItem* item = getItem(id);
  if (item && item->getDataType() == CAudioParamDataItemRaw::DataType)
    return static_cast<const CAudioParamDataItemRaw*>(item)->bytes;
  return EmptyRawData;
}

// The self-check matters because clearing first would delete the items to be copied. A copy that
// comes back null leaves its id absent. The counter is still taken from other, so later ids stay
// above every copied one.
void CAudioParamData::assign(const CAudioParamData& other) {
  if (this == &other) return;
  items.clear();
  for (auto it = other.items.begin(); it != other.items.end(); ++it)
    if (CAudioParamDataItem* item = it.value()->copy()) items[it.key()] = item;
  idCounter = other.idCounter;
}

// The maps are exchanged through a moved temporary; no item is copied or deleted.
void CAudioParamData::swap(CAudioParamData& other) noexcept {
  std::swap(idCounter, other.idCounter);
  CMap<int, CPtrKeeper<CAudioParamDataItem*>> held(std::move(items));
  items = std::move(other.items);
  other.items = std::move(held);
}

// Items follow in map order. For example, text "ab" as id 1 and a raw item as id 3 write 2, then
// 1, 1 and the string, then 3, 2 and the data field. The counter itself is not written.
CErrorCode CAudioParamData::store(COutputStream& stream) const {
  if (auto err = stream.writeDWord32LE(items.count)) return QEN_ERR(std::move(err), getFullName(), "");
  for (auto it = items.begin(); it != items.end(); ++it) {
    if (auto err = stream.writeDWord32LE(it.key())) return QEN_ERR(std::move(err), getFullName(), "");
    if (auto err = stream.writeDWord32LE(it.value()->getDataType())) return QEN_ERR(std::move(err), getFullName(), "");
    if (auto err = it.value()->store(stream)) return QEN_ERR(std::move(err), getFullName(), "");
  }
  return {};
}

// clear() comes first, so a failed load leaves only the items read so far and a counter from 0.
CErrorCode CAudioParamData::load(CInputStream& stream) {
  clear();
  int count = 0;
  if (auto err = CAudioBoundedRead::readCount(stream, count)) return QEN_ERR(std::move(err), getFullName(), "");
  for (int i = 0; i < count; ++i) {
    int id = 0, type = 0;
    if (auto err = stream.readInt32(id)) return QEN_ERR(std::move(err), getFullName(), "");
    if (auto err = stream.readInt32(type)) return QEN_ERR(std::move(err), getFullName(), "");
    // Ids below 1 are rejected because they name no item. A repeated id replaces the earlier item
    // in the map.
    if (id < 1)
      return QEN_ERR({}, getFullName(), "@qenstr_CAudioParamData_load_InvalidId Invalid data item id %1 encountered",
                     CString::itos(id, 0, 10));
    CPtrKeeper<CAudioParamDataItem*> item;
    if (type == CAudioParamDataItemString::DataType)
      item = new CAudioParamDataItemString;
    else if (type == CAudioParamDataItemRaw::DataType)
      item = new CAudioParamDataItemRaw;
    else
      return QEN_ERR({}, getFullName(), "@qenstr_CAudioParamData_load_TypeError Unknown data type %1 encountered",
                     CString::itos(type, 0, 10));
    if (!item)
      return QEN_ERR({}, getFullName(), "@qenstr_CAudioParamData_load_OutOfMemory Unable to allocate a data item.");
    // The counter becomes the highest id read. After ids 2 and 5 it is 5, so the next added item
    // gets 6.
    if (idCounter < id) idCounter = id;
    // The item joins the table before it reads itself, so a cut item stays, as the items before it do.
    CAudioParamDataItem* loading = item.get();
    items[id] = std::move(item);
    if (auto err = loading->load(stream)) return QEN_ERR(std::move(err), getFullName(), "");
  }
  return {};
}

}  // namespace qen
