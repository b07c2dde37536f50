// Writing a build tool's output block.
#include "factorybank/BlockFile.h"

#include <cstdio>

#include "Core/CFileWriter.h"
#include "factorybank/TableText.h"

namespace qen::blockfile {

CErrorCode writeBlockFile(const CByteBuffer& payload, int tag, const std::string& path) {
  using tabletext::utf8;
  const std::string temporary = path + ".new";
  {
    CFileWriter file;
    if (auto err = file.open(utf8(temporary), false)) return QEN_ERR(std::move(err), getFullName(), "");
    if (auto err = file.writeCompressedData(payload, tag)) return QEN_ERR(std::move(err), getFullName(), "");
    if (auto err = file.close()) return QEN_ERR(std::move(err), getFullName(), "");
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0)
    return QEN_ERR({}, getFullName(), "@qenstr_factorybank_Rename Cannot rename '%1' to '%2'.", utf8(temporary),
                   utf8(path));
  return {};
}

int reportFailure(const char* tool, CErrorCode err) {
  CString text;
  isError(std::move(err), text, true);
  CByteBuffer bytes;
  text.convertToUTF8(bytes);
  std::fprintf(stderr, "%s: %s", tool, bytes.getData() ? reinterpret_cast<const char*>(bytes.getData()) : "");
  return 1;
}

}  // namespace qen::blockfile
