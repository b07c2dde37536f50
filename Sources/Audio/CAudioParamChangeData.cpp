// The change record's stored form.
#include "Audio/CAudioParamChangeData.h"

#include <climits>

#include "Audio/CAudioBoundedRead.h"
#include "Core/CMemoryBlockPoolAllocator.h"

// Values are written as the raw bytes of doubles, so the stored form is little-endian only on such
// hosts; this assert limits builds to them.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "values are stored as little-endian doubles");

namespace qen {

CErrorCode CAudioParamChangeData::store(COutputStream& stream) const {
  // Eight 32-bit little-endian fields in a fixed order, which the loader reads back in the same
  // order.
  const int head[] = {group, first, count, isTruncating ? 1 : 0, storageInfo.esize, storageInfo.dtype,
                      storageInfo.isSingleGroup ? 1 : 0, storageInfo.isSingleElement ? 1 : 0};
  for (int field : head)
    if (auto err = stream.writeDWord32LE(field)) return QEN_ERR(std::move(err), getFullName(), "");
  // With no elements and no item layout, the header is the whole record; with items, the id loop
  // is empty and an empty table still follows.
  if (count <= 0) {
    if (!storageInfo.hasItems()) return {};
  } else if (!values) {
    return QEN_ERR({}, getFullName(), "@qenstr_CAudioParamChangeData_store_NoValues A change of %1 elements carries no values.",
                   CString::itos(count, 0, 10));
  }
  if (!storageInfo.hasItems()) {
    // Computed in 64 bits so a large count cannot wrap: count 100 with esize 2 gives 1600 bytes.
    // Anything over INT_MAX is refused because the write takes an int.
    const std::int64_t bytes = std::int64_t(count) * storageInfo.esize * std::int64_t(sizeof(double));
    if (storageInfo.esize < 1 || bytes > INT_MAX)
      return QEN_ERR({}, getFullName(), "@qenstr_CAudioParamChangeData_store_InvalidLayout Invalid value layout (esize=%1, dtype=%2).",
                     CString::itos(storageInfo.esize, 0, 10), CString::itos(storageInfo.dtype, 0, 10));
    if (auto err = stream.write(values, int(bytes))) return QEN_ERR(std::move(err), getFullName(), "");
    return {};
  }
  // One copy per value, even where two values name the same item.
  CAudioParamData stored;
  // Each value holds an item id, and the id written is the one the new table hands back, so the
  // stored ids refer to the written table rather than to data.
  for (int k = 0; k < count; ++k) {
    const int id = stored.copyItemOrEmpty(CAudioParamData::toId(values[k]), data, storageInfo.dtype);
    if (auto err = stream.writeDWord32LE(id)) return QEN_ERR(std::move(err), getFullName(), "");
  }
  // The table comes after the ids, the same order the loader reads them in.
  if (auto err = stored.store(stream)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CAudioParamChangeData::CLoader::~CLoader() = default;

CErrorCode CAudioParamChangeData::CLoader::load(CInputStream& stream, CAudioParamChangeData& change, void* source) {
  // Each field is assigned as soon as it is read, so a failed read leaves the earlier fields set;
  // source is set only once the fourth field has arrived.
  int head[8] = {};
  for (int i = 0; i < 8; ++i) {
    if (auto err = stream.readInt32(head[i])) return QEN_ERR(std::move(err), getFullName(), "");
    switch (i) {
      case 0: change.group = head[0]; break;
      case 1: change.first = head[1]; break;
      case 2: change.count = head[2]; break;
      case 3:
        change.source = source;
        change.isTruncating = head[3] != 0;
        break;
      case 4: change.storageInfo.esize = head[4]; break;
      case 5: change.storageInfo.dtype = head[5]; break;
      case 6: change.storageInfo.isSingleGroup = head[6] != 0; break;
      default: change.storageInfo.isSingleElement = head[7] != 0; break;
    }
  }
  if (change.count < 0)
    return QEN_ERR({}, getFullName(), "@qenstr_CAudioParamChangeData_CLoader_load_NegativeCount Stored count %1 is negative.",
                   CString::itos(change.count, 0, 10));
  if (!change.storageInfo.isValid())
    return QEN_ERR({}, getFullName(), "@qenstr_CAudioParamChangeData_CLoader_load_InvalidLayout Invalid value layout (esize=%1, dtype=%2).",
                   CString::itos(change.storageInfo.esize, 0, 10), CString::itos(change.storageInfo.dtype, 0, 10));
  void* block = nullptr;
  // In the plain layout, count × esize doubles are read as one block and the buffer adopts it
  // without copying: count 3 with esize 2 is 6 doubles, or 48 bytes.
  if (!change.storageInfo.hasItems()) {
    if (auto err = CAudioBoundedRead::readBlock(stream, std::int64_t(change.count) * change.storageInfo.esize, sizeof(double), block))
      return QEN_ERR(std::move(err), getFullName(), "");
    values.adopt(static_cast<double*>(block), change.count * change.storageInfo.esize);
  } else {
    // In the item layout, the ids come first into a temporary block, then the table; every exit
    // after this point frees the block.
    if (auto err = CAudioBoundedRead::readBlock(stream, change.count, sizeof(std::int32_t), block))
      return QEN_ERR(std::move(err), getFullName(), "");
    auto release = [&block] { CMemoryBlockPoolAllocator::freemem(block); };
    if (auto err = data.load(stream)) {
      release();
      return QEN_ERR(std::move(err), getFullName(), "");
    }
    const auto* read = static_cast<const std::int32_t*>(block);
    // Every id must name an item of the table just loaded, before any value is replaced.
    for (int k = 0; k < change.count; ++k) {
      if (data.hasItem(read[k])) continue;
      const int unknown = read[k];
      release();
      return QEN_ERR({}, getFullName(),
                     "@qenstr_CAudioParamChangeData_CLoader_load_UnknownId Stored data item id %1 names no item of the stored table.",
                     CString::itos(unknown, 0, 10));
    }
    // Each id is widened to a double in the loader's own buffer; on a refused allocation the
    // buffer is left empty.
    values.freeData();
    values.allocinit(change.count);
    // Only a positive count can fail this way, since an empty allocation may come back null.
    if (change.count > 0 && !values.getData()) {
      values.allocinit(0);
      release();
      return QEN_ERR({}, getFullName(), "@qenstr_CAudioParamChangeData_CLoader_load_OutOfMemory Unable to allocate %1 values.",
                     CString::itos(change.count, 0, 10));
    }
    for (int k = 0; k < change.count; ++k) values[k] = read[k];
    release();
  }
  // A record with no values gets null rather than a pointer into an empty buffer.
  change.values = values.getCapacity() > 0 ? values.getData() : nullptr;
  change.data = &data;
  return {};
}

}  // namespace qen
