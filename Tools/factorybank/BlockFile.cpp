// Writing a build tool's output block.
#include "factorybank/BlockFile.h"

#include <cstdio>

#include "Core/CReplaceFileWriter.h"
#include "factorybank/TableText.h"

namespace qen::blockfile {

// Turns path into the framework's string with utf8 and adds this function's name to any error.
CErrorCode writeBlockFile(const CByteBuffer& payload, int tag, const std::string& path) {
  if (auto err = CReplaceFileWriter::writeCompressedFile(tabletext::utf8(path), payload, tag))
    return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

int reportFailure(const char* tool, CErrorCode err) {
  CString text;
  isError(std::move(err), text, true);
  CByteBuffer bytes;
  text.convertToUTF8(bytes);
  // A null data pointer prints as an empty message instead of reaching %s.
  std::fprintf(stderr, "%s: %s", tool, bytes.getData() ? reinterpret_cast<const char*>(bytes.getData()) : "");
  return 1;
}

}  // namespace qen::blockfile
