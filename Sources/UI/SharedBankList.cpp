/*
 * Reads the item as an int32 bank count followed by that many bank records, importing each into a
 * slot appended to banks; an empty buffer returns success with isRead still false.
 */
#include "UI/SharedBankList.h"

#include "Core/CAppData.h"
#include "Core/CMemoryReader.h"
#include "Core/CompressedDataBlock.h"

namespace qen {

CErrorCode loadSharedBankList(CAppData& store, const CString& key, bool reread, CStructArray<CAudioPresetBank, 32>& banks,
                              bool& isRead) {
  isRead = false;
  CByteBuffer bytes;
  store.getData(key, bytes, CompressedDataTag::AppDataList, reread);
  if (bytes.getCapacity() == 0) return {};
  isRead = true;
  banks.clear();
  CMemoryReader reader(bytes);
  int count = 0;
  if (auto err = reader.readInt32(count)) return err;
  for (int i = 0; i < count; ++i) {
    if (auto err = banks.add().importData(reader)) return err;
  }
  return {};
}

}  // namespace qen
