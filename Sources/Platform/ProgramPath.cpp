#include "Platform/ProgramPath.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace qen {

namespace {

// True for a file that can be run: a folder of that name is no program, and the search goes on.
bool isProgramFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string findProgramOnPath(const char* program) {
  if (!program || !*program) return {};
  if (std::strchr(program, '/')) return isProgramFile(program) ? program : std::string();
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
  for (std::size_t start = 0; start <= folders.size();) {
    std::size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    std::string candidate = folders.substr(start, end - start);
    candidate = (candidate.empty() ? std::string(".") : candidate) + "/" + program;
    if (isProgramFile(candidate)) return candidate;
    start = end + 1;
  }
  return {};
}

}  // namespace qen
