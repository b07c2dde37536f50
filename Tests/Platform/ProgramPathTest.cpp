/*
 * Checks findProgramOnPath with ScriptFolders put on PATH by ScopedPath. The result is the first
 * executable file in PATH order, and folders and files without execute mode are passed over.
 * Unknown, empty or null names give an empty string. A name containing a slash is taken as a path,
 * without searching.
 */
#include "Platform/ProgramPath.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "ScriptFolder.h"

namespace qen {
namespace {

using test::ScopedPath;
using test::ScriptFolder;

TEST(ProgramPath, FindsTheFirstExecutableFileOnPath) {
  ScriptFolder first("kadrin-path-a"), second("kadrin-path-b");
  // A folder and a file that cannot run are no programs: the search goes on past them.
  ASSERT_EQ(mkdir(first.path("tool").c_str(), 0755), 0);
  first.script("other", "#!/bin/sh\n");
  chmod(first.path("other").c_str(), 0644);
  const std::string tool = second.script("tool", "#!/bin/sh\n");
  const std::string other = second.script("other", "#!/bin/sh\n");
  const ScopedPath path(first.folder + ":" + second.folder);

  // The first folder holds a folder named tool and an "other" of mode 0644, so both names resolve
  // to the second folder.
  EXPECT_EQ(findProgramOnPath("tool"), tool);
  EXPECT_EQ(findProgramOnPath("other"), other);
  EXPECT_EQ(findProgramOnPath("missing"), "");
  EXPECT_EQ(findProgramOnPath(""), "");
  EXPECT_EQ(findProgramOnPath(nullptr), "");
}

TEST(ProgramPath, TakesANameWithASlashAsItIs) {
  ScriptFolder folder;
  const std::string tool = folder.script("tool", "#!/bin/sh\n");
  const ScopedPath path("/nonexistent");

  EXPECT_EQ(findProgramOnPath(tool.c_str()), tool);
  EXPECT_EQ(findProgramOnPath(folder.folder.c_str()), "");
  EXPECT_EQ(findProgramOnPath(folder.path("missing").c_str()), "");
}

}  // namespace
}  // namespace qen
