#pragma once
// A settings folder of a build tool's run of its own.
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "Core/CAppData.h"

namespace qen {

/// While it lives, the settings stores read and write in a new temporary folder (removed at
/// the end) and no computer-wide folder, so a build tool that makes instances or palettes never
/// touches the settings of whoever builds. Make it before the application starts.
class CPrivateSettings {
 public:
  explicit CPrivateSettings(const char* toolName) {
    std::string name = (std::filesystem::temp_directory_path() / (std::string(toolName) + "-XXXXXX")).string();
    if (!mkdtemp(name.data())) return;
    folder = name;
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    AppDataLocal.setComputerPreferencesFolder(CString());
    AppDataGlobal.setComputerPreferencesFolder(CString());
  }
  ~CPrivateSettings() {
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
  }
  CPrivateSettings(const CPrivateSettings&) = delete;
  CPrivateSettings& operator=(const CPrivateSettings&) = delete;

  std::string folder;
};

}  // namespace qen
