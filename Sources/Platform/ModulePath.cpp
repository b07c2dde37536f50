#include "Platform/ModulePath.h"

#include <dlfcn.h>

#include <climits>
#include <cstdlib>

namespace qen {

std::string getModuleFilePath(const void* address) {
  Dl_info info{};
  if (dladdr(address, &info) == 0 || !info.dli_fname || !*info.dli_fname) return {};
  char resolved[PATH_MAX];
  if (realpath(info.dli_fname, resolved)) return resolved;
  return info.dli_fname;
}

std::string getBundlePathOfModule(const std::string& moduleFile) {
  std::string path = moduleFile;
  for (int level = 0; level < 3; ++level) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return {};
    path.resize(slash);
  }
  return path;
}

}  // namespace qen
