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

bool keepModuleLoaded(const void* address) {
  Dl_info info{};
  if (dladdr(address, &info) == 0 || !info.dli_fname || !*info.dli_fname) return false;
  // Already loaded, so this only marks it: the handle adds a reference that is never dropped.
  return dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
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
