#include "Core/CDataSet.h"

#include <utility>

#include "Core/CFileWriter.h"
#include "Core/CMemoryReader.h"
#include "Core/COutputBufStream.h"
#include "Core/CResourceReader.h"
#include "Core/CSystem.h"
#include "Core/CWriteSeqBuffer.h"

namespace qen {

namespace {
constexpr int StoreBlockSize = 32768;
}  // namespace

CErrorCode CDataSet::loadSet(const CString& name) {
  CResourceReader reader;
  if (auto err = reader.open(name)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = loadSetFromStream(&reader)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CDataSet::loadSet(const CByteBuffer& buffer) {
  CMemoryReader reader(buffer);
  if (auto err = loadSetFromStream(&reader)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CDataSet::storeSet(const CString& path) const {
  const CString temp = CSystem::getTempFileName(path);
  CFileWriter writer;
  CErrorCode err = writer.open(temp, false);
  if (!err) {
    COutputBufStream buffered(writer, StoreBlockSize);
    err = storeSetToStream(&buffered);
    CErrorCode flushed = buffered.flush();
    if (!err) err = std::move(flushed);
  }
  if (!err) err = writer.flush();  // the content must be on disk before the name points at it
  CErrorCode closed = writer.close();
  if (!err) err = std::move(closed);
  if (!err && !CSystem::renameFile(temp, path))
    err = QEN_ERR({}, getFullName(), "@qenstr_CDataSet_storeSet_Replace Unable to replace the file '%1'.", path);
  if (err) {
    (void)CSystem::deleteFile(temp);
    return QEN_ERR(std::move(err), getFullName(), "");
  }
  return {};
}

CErrorCode CDataSet::storeSet(CByteBuffer& buffer) const {
  CWriteSeqBuffer writer(StoreBlockSize);
  if (auto err = storeSetToStream(&writer)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = writer.moveToBuffer(buffer)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

}  // namespace qen
