#pragma once
// Settings folders of a benchmark run's own, so that no user's settings are read or written.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace qen {

/// While it lives, HOME and XDG_CONFIG_HOME name a fresh folder of the run (name and the process
/// id under the temporary folder), removed with everything in it when it goes.
class CBenchPrivateHome {
 public:
  explicit CBenchPrivateHome(const char* name)
      : folder(std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(folder);
    setenv("HOME", folder.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
  }
  ~CBenchPrivateHome() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  CBenchPrivateHome(const CBenchPrivateHome&) = delete;
  CBenchPrivateHome& operator=(const CBenchPrivateHome&) = delete;

 private:
  const std::filesystem::path folder;
};

}  // namespace qen
