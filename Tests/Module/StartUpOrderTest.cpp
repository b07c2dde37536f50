// The module's start-up object starts the application from the last ranked initialiser; every
// static object that start-up may use must be built before it. A static object of the
// framework's libraries without a rank (Core/InitOrder.h) would be built after the application
// started, and built over what start-up put into it: only the later initialisers, which the
// application does not use, may go without.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ToolOutput.h"

namespace {

// The files whose static objects are built after start-up on purpose: the random seeds.
const std::set<std::string> LaterInitialisers = {"CAudioEnv.cpp", "CWaveFileDither.cpp"};

// The source files of archive whose static objects have no rank: the compiler names their
// initialiser "_GLOBAL__sub_I_<file>", a ranked one "_GLOBAL__sub_I.<rank>_<file>".
std::set<std::string> unrankedFiles(const std::string& archive, bool& readable) {
  std::set<std::string> files;
  const std::string prefix = "_GLOBAL__sub_I_";
  const std::string command = std::string(KADRIN_NM) + " --defined-only --format=posix '" + archive + "' 2>/dev/null";
  for (const std::string& line : qen::test::commandLines(command, readable)) {
    std::istringstream fields(line);
    std::string name;
    if (fields >> name && name.compare(0, prefix.size(), prefix) == 0) files.insert(name.substr(prefix.size()));
  }
  return files;
}

}  // namespace

TEST(StartUpOrder, EveryStaticObjectOfTheFrameworkIsBuiltBeforeStartUp) {
  const std::vector<std::string> archives = qen::test::splitList(KADRIN_FRAMEWORK_LIBRARIES, '|');
  ASSERT_GE(archives.size(), 7u);
  for (const std::string& archive : archives) {
    SCOPED_TRACE(archive);
    bool readable = false;
    for (const std::string& file : unrankedFiles(archive, readable))
      EXPECT_TRUE(LaterInitialisers.count(file))
          << file << " builds a static object after start-up: give it a rank of Core/InitOrder.h";
    EXPECT_TRUE(readable);
  }
}
