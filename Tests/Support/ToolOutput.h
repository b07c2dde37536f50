#pragma once
// Running the build's tools (nm, readelf, cmake) from tests and reading what they print.
#include <sys/wait.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace qen::test {

/// The lines a shell command writes to its standard output, without their line feeds. ok
/// tells whether the command could be started and ended with the exit status 0.
inline std::vector<std::string> commandLines(const std::string& command, bool& ok) {
  std::vector<std::string> lines;
  FILE* const pipe = popen(command.c_str(), "r");
  ok = pipe != nullptr;
  if (!pipe) return lines;
  std::string output;
  char chunk[4096];
  while (const std::size_t n = std::fread(chunk, 1, sizeof(chunk), pipe)) output.append(chunk, n);
  ok = pclose(pipe) == 0;
  std::istringstream stream(output);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

/// What a command printed and how it ended.
struct CToolRun {
  int status = -1;     ///< the exit status; -1 when it could not start or did not exit
  std::string output;  ///< standard output and standard error together
};

/// Runs a shell command line and gathers what it prints and its exit status.
inline CToolRun runCommand(const std::string& command) {
  CToolRun run;
  FILE* const pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return run;
  char chunk[4096];
  while (const std::size_t n = std::fread(chunk, 1, sizeof(chunk), pipe)) run.output.append(chunk, n);
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

/// The pieces of a list joined by separator, as the build hands file lists to the tests.
inline std::vector<std::string> splitList(const std::string& list, char separator) {
  std::vector<std::string> pieces;
  std::istringstream stream(list);
  for (std::string piece; std::getline(stream, piece, separator);) pieces.push_back(piece);
  return pieces;
}

/// The names of the symbols a shared object file exports (defined in its dynamic symbol
/// table), as nm lists them; ok as for commandLines.
inline std::set<std::string> exportedSymbols(const std::string& nm, const std::string& file, bool& ok) {
  std::set<std::string> names;
  for (const std::string& line : commandLines(nm + " -D --defined-only --format=posix '" + file + "'", ok))
    names.insert(line.substr(0, line.find(' ')));
  return names;
}

}  // namespace qen::test
