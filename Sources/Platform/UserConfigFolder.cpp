#include "Platform/UserConfigFolder.h"

#include <cstdlib>

namespace qen {

std::string userConfigFolder() {
  std::string folder;
  // A relative XDG_CONFIG_HOME is invalid by the base-directory rules and is ignored.
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/') {
    folder = config;
  } else if (const char* home = std::getenv("HOME"); home && home[0]) {
    folder = home;
    if (folder.back() != '/') folder += '/';
    folder += ".config";
  } else {
    return {};
  }
  if (folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace qen
