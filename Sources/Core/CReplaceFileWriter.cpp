#include "Core/CReplaceFileWriter.h"

#include <cerrno>
#include <utility>

#include "Core/CSystem.h"

namespace qen {

CReplaceFileWriter::~CReplaceFileWriter() { abandon(); }

CErrorCode CReplaceFileWriter::open(const CString& target) {
  abandon();
  const CString temp = CSystem::getTempFileName(target);
  if (auto err = CFileWriter::open(temp, false)) {
    // The open may have created the file before it failed.
    (void)CSystem::deleteFile(temp);
    return QEN_ERR(std::move(err), getFullName(), "");
  }
  targetPath = target;
  tempPath = temp;
  return {};
}

CErrorCode CReplaceFileWriter::commit() {
  if (!isPending())
    return QEN_ERR({}, getFullName(), "@qenstr_CReplaceFileWriter_commit_NotOpen No file is being written.");
  // The content must be on disk before the target's name points at it.
  CErrorCode err = flush();
  CErrorCode closed = close();
  if (!err) err = std::move(closed);
  if (!err && !CSystem::renameFile(tempPath, targetPath)) {
    const int error = errno;
    err = QEN_ERR({}, getFullName(), "@qenstr_CReplaceFileWriter_commit_Replace Unable to replace the file '%1' (error %2).",
                  targetPath, errnoText(error));
  }
  if (err) {
    abandon();
    return QEN_ERR(std::move(err), getFullName(), "");
  }
  targetPath.clear();
  tempPath.clear();
  return {};
}

CErrorCode CReplaceFileWriter::writeCompressedFile(const CString& target, const CByteBuffer& payload, int tag) {
  CReplaceFileWriter writer;
  if (auto err = writer.open(target)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = writer.writeCompressedData(payload, tag)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = writer.commit()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

void CReplaceFileWriter::abandon() noexcept {
  if (!isPending()) return;
  if (auto err = close()) err->echoLines();
  (void)CSystem::deleteFile(tempPath);
  targetPath.clear();
  tempPath.clear();
}

}  // namespace qen
