#include "Platform/ProgramPath.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace qen {

std::string findProgramOnPath(const char* program) {
  if (!program || !*program) return {};
  if (std::strchr(program, '/')) return access(program, X_OK) == 0 ? program : std::string();
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
  for (std::size_t start = 0; start <= folders.size();) {
    std::size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    std::string candidate = folders.substr(start, end - start);
    candidate = (candidate.empty() ? std::string(".") : candidate) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

}  // namespace qen
