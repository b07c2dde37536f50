/*
 * Carries whole sets between a named resource or file, or a byte buffer, and the set's own stream
 * methods; each failure is passed on with a location line whose context is getFullName().
 */
#include "Core/CDataSet.h"

#include <utility>

#include "Core/CMemoryReader.h"
#include "Core/COutputBufStream.h"
#include "Core/CReplaceFileWriter.h"
#include "Core/CResourceReader.h"
#include "Core/CWriteSeqBuffer.h"

namespace qen {

namespace {
// Block size of the buffering used by both store paths.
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
  CReplaceFileWriter writer;
  CErrorCode err = writer.open(path);
  if (!err) {
    COutputBufStream buffered(writer, StoreBlockSize);
    err = storeSetToStream(&buffered);
    // The flush runs even when storing failed; the store's error wins, and a flush error is
    // reported only when storing succeeded.
    CErrorCode flushed = buffered.flush();
    if (!err) err = std::move(flushed);
  }
  // Commit runs only after open, store and flush all succeeded; on any earlier error the writer is
  // left uncommitted.
  if (!err) err = writer.commit();
  if (err) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CDataSet::storeSet(CByteBuffer& buffer) const {
  CWriteSeqBuffer writer(StoreBlockSize);
  if (auto err = storeSetToStream(&writer)) return QEN_ERR(std::move(err), getFullName(), "");
  // The caller's buffer is changed only here, after the whole set has been written.
  if (auto err = writer.moveToBuffer(buffer)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

}  // namespace qen
