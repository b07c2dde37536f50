#pragma once
// A temporary folder of a test's own, removed with its contents afterwards, in which a test
// writes executable scripts that stand in for the desktop's programs, and a PATH that finds them.
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>

namespace qen::test {

/// A fresh folder below parent (/tmp unless given) named after prefix; gone with the object.
class ScriptFolder {
 public:
  explicit ScriptFolder(const std::string& prefix = "kadrin-script", const std::string& parent = "/tmp") {
    std::string name = parent + "/" + prefix + "-XXXXXX";
    folder = mkdtemp(name.data()) ? name : "";
  }
  ~ScriptFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  ScriptFolder(const ScriptFolder&) = delete;
  ScriptFolder& operator=(const ScriptFolder&) = delete;

  /// Writes an executable file name holding body; returns its path.
  std::string script(const std::string& name, const std::string& body) const {
    const std::string path = folder + "/" + name;
    std::ofstream(path) << body;
    chmod(path.c_str(), 0755);
    return path;
  }
  /// The path of name in the folder.
  std::string path(const std::string& name) const { return folder + "/" + name; }

  std::string folder;
};

/// Sets PATH to folder for the object's lifetime, so the stand-ins there are the programs found.
class ScopedPath {
 public:
  explicit ScopedPath(const std::string& folder) {
    if (const char* old = std::getenv("PATH")) previous = old;
    setenv("PATH", folder.c_str(), 1);
  }
  ~ScopedPath() {
    if (previous)
      setenv("PATH", previous->c_str(), 1);
    else
      unsetenv("PATH");
  }
  ScopedPath(const ScopedPath&) = delete;
  ScopedPath& operator=(const ScopedPath&) = delete;

 private:
  std::optional<std::string> previous;
};

}  // namespace qen::test
