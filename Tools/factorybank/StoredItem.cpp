// Preset items as a parameter exports them.
#include "factorybank/StoredItem.h"

#include "Audio/CAudioParamChangeData.h"
#include "Audio/CAudioParamData.h"
#include "Audio/CAudioParamStorage.h"
#include "Core/CWriteSeqBuffer.h"
#include "factorybank/TableText.h"

namespace qen::storeditem {
namespace {

// The item of a parameter of that data type whose one element is value (an item id of table
// for string and raw data).
CErrorCode storedItem(const std::string& fullName, int dtype, double value, const CAudioParamData* table,
                      CAudioPresetItem& item) {
  // The layout carries only the data type; the storage and the change both take it, so the single
  // element is stored as that type.
  CAudioParamStorageInfo layout;
  layout.dtype = dtype;
  CAudioParamStorage storage;
  storage.setInfo(layout);
  CAudioParamChangeData change;
  change.count = 1;
  // The change points at the local value, so setElements must read it before storedItem returns.
  // For string and raw types, the value is an item id that the table resolves.
  change.values = &value;
  change.data = table;
  change.storageInfo = layout;
  storage.setElements(change);
  CWriteSeqBuffer written(256);
  // The item's bytes are the full name in UTF-8, then the storage's stored values, in that order.
  if (auto err = written.writeString(tabletext::utf8(fullName))) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = storage.store(written, -1)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = written.moveToBuffer(item)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

}  // namespace

// A number needs no table, because the element itself is the value.
CErrorCode storedNumber(const std::string& fullName, double value, CAudioPresetItem& item) {
  return storedItem(fullName, CAudioParamStorageInfo::Float, value, nullptr, item);
}

CErrorCode storedText(const std::string& fullName, const CString& text, CAudioPresetItem& item) {
  CAudioParamData table;
  // An id of 0 means the table could not add the text. Any other id is what the stored element
  // refers to. The table lives only for this call, so storedItem must finish storing before it
  // returns.
  const int id = table.addString(text);
  if (id == 0) return QEN_ERR({}, getFullName(), "@qenstr_storedItem_OutOfMemory Out of memory.");
  return storedItem(fullName, CAudioParamStorageInfo::String, id, &table, item);
}

CErrorCode storedRaw(const std::string& fullName, const CByteBuffer& bytes, CAudioPresetItem& item) {
  CAudioParamData table;
  // As with text, an id of 0 is the failure case and any other id is what the element refers to.
  const int id = table.addRawData(bytes);
  if (id == 0) return QEN_ERR({}, getFullName(), "@qenstr_storedItem_OutOfMemory Out of memory.");
  return storedItem(fullName, CAudioParamStorageInfo::Raw, id, &table, item);
}

}  // namespace qen::storeditem
