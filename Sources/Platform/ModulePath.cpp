#include "Platform/ModulePath.h"

#include <dlfcn.h>

#include <climits>
#include <cstdlib>

namespace qen {

namespace {

// The file of the loaded module that holds address, as the loader names it; null when the
// system cannot tell.
const char* loadedFileOf(const void* address) {
  Dl_info info{};
  if (dladdr(address, &info) == 0 || !info.dli_fname || !*info.dli_fname) return nullptr;
  return info.dli_fname;
}

}  // namespace

std::string getModuleFilePath(const void* address) {
  const char* const file = loadedFileOf(address);
  if (!file) return {};
  char resolved[PATH_MAX];
  if (realpath(file, resolved)) return resolved;
  return file;
}

bool keepModuleLoaded(const void* address) {
  const char* const file = loadedFileOf(address);
  // Already loaded, so this only marks it: the handle adds a reference that is never dropped.
  return file && dlopen(file, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
}

namespace {

bool endsWith(const std::string& text, const char* end) {
  const std::string tail(end);
  return text.size() > tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

std::string getBundlePathOfModule(const std::string& moduleFile) {
  const std::size_t slash = moduleFile.rfind('/');
  if (slash == std::string::npos) return {};
  // A CLAP plug-in is a single file; an LV2 bundle is the folder that holds the module.
  if (endsWith(moduleFile, ".clap")) return moduleFile;
  const std::string folder = moduleFile.substr(0, slash);
  if (endsWith(folder, ".lv2") && folder.rfind('/') != std::string::npos) return folder;
  std::string path = moduleFile;
  for (int level = 0; level < 3; ++level) {
    const std::size_t up = path.rfind('/');
    if (up == std::string::npos || up == 0) return {};
    path.resize(up);
  }
  return path;
}

}  // namespace qen
