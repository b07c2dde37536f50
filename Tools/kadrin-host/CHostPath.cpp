#include "kadrin-host/CHostPath.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "Core/CBuffer.h"
#include "Core/CSystem.h"
#include "kadrin-host/CHostText.h"

namespace qen {

namespace {

bool hasExtension(const std::string& path, const char* extension) {
  const std::string name = CHostText::lowered(path.substr(path.rfind('/') + 1));
  const std::string wanted = extension;
  return name.size() > wanted.size() && name.compare(name.size() - wanted.size(), wanted.size(), wanted) == 0;
}

bool isOfType(const std::string& path, mode_t type) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && (status.st_mode & S_IFMT) == type;
}

}  // namespace

std::string CHostPath::inWorkingFolder(const CString& named) {
  if (named.isEmpty()) return {};
  // A backslash is a slash in the framework's paths. The working folder ends with a slash, and
  // is "./" when it cannot be read, which still keeps the name off the search paths.
  const bool absolute = named[0] == '/' || named[0] == '\\';
  const CString path = absolute ? named : CSystem::getCurrentFolder() + named;
  CByteBuffer bytes;
  path.convertToUTF8Path(bytes);
  std::string utf8 = reinterpret_cast<const char*>(bytes.getData());
  // A slash after a name is how a shell completes a folder, and a user may type it after a
  // CLAP file too; the system takes a name ending with one for a folder only.
  while (utf8.size() > 1 && utf8.back() == '/') utf8.pop_back();
  return utf8;
}

CErrorCode CHostPath::formOf(const CString& named, Form& form) {
  const std::string path = inWorkingFolder(named);
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    const int reason = errno;
    if (reason == ENOENT || reason == ENOTDIR)
      return QEN_ERR({}, getFullName(), "@qenstr_CHostPath_formOf_Missing '%1' does not exist.", named);
    return QEN_ERR({}, getFullName(), "@qenstr_CHostPath_formOf_Unreachable '%1' cannot be reached (%2).", named,
                   CHostText::fromUTF8(std::generic_category().message(reason)));
  }
  const bool folder = S_ISDIR(status.st_mode);
  if (folder && isOfType(path + "/manifest.ttl", S_IFREG)) {
    form = Form::LV2;
  } else if (!folder && hasExtension(path, ".clap")) {
    form = Form::CLAP;
  } else if (folder && (hasExtension(path, ".vst3") || isOfType(path + "/Contents", S_IFDIR))) {
    form = Form::VST3;
  } else {
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CHostPath_formOf_NoForm '%1' is not a VST3 bundle folder, an LV2 bundle folder or a CLAP file.",
                   named);
  }
  return {};
}

}  // namespace qen
