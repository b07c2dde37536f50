#include "kadrin-host/CHostPath.h"

#include "Core/CBuffer.h"
#include "Core/CSystem.h"

namespace qen {

std::string CHostPath::inWorkingFolder(const CString& named) {
  if (named.isEmpty()) return {};
  // A backslash is a slash in the framework's paths. The working folder ends with a slash, and
  // is "./" when it cannot be read, which still keeps the name off the search paths.
  const bool absolute = named[0] == '/' || named[0] == '\\';
  const CString path = absolute ? named : CSystem::getCurrentFolder() + named;
  CByteBuffer bytes;
  path.convertToUTF8Path(bytes);
  return reinterpret_cast<const char*>(bytes.getData());
}

}  // namespace qen
