/*
 * Checks readFolderNames and hasFolderName against real folders made in a temporary ScriptFolder.
 * The listing leaves out names starting with a dot, sorts the rest, keeps subfolders and dangling
 * links, and replaces whatever the vector held. Any path that names no folder gives Missing and an
 * empty vector.
 */
#include "Platform/FolderNames.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "ScriptFolder.h"

namespace qen {
namespace {

using test::ScriptFolder;
using Names = std::vector<std::string>;

// Sorting is by bytes, so "B" comes before "a b". hasFolderName matches whole names only and is
// case-sensitive, so "ui" and "b" are not found.
TEST(FolderNames, ListsEveryEntryButTheDotNamesSorted) {
  ScriptFolder folder("kadrin-names");
  for (const char* name : {"ui-scale", "caf\xC3\xA9", "a b", ".hidden", ".tmp-1a2b", "B"}) std::ofstream(folder.path(name)) << "x";
  ASSERT_EQ(mkdir(folder.path("sub").c_str(), 0755), 0);
  ASSERT_EQ(symlink("nowhere", folder.path("link").c_str()), 0);

  Names names{"left over"};
  EXPECT_EQ(readFolderNames(folder.folder.c_str(), names), FolderNamesResult::Listed);
  EXPECT_EQ(names, (Names{"B", "a b", "caf\xC3\xA9", "link", "sub", "ui-scale"}));
  EXPECT_TRUE(hasFolderName(names, "sub"));
  EXPECT_TRUE(hasFolderName(names, "caf\xC3\xA9"));
  EXPECT_FALSE(hasFolderName(names, ".hidden"));
  EXPECT_FALSE(hasFolderName(names, "ui"));
  EXPECT_FALSE(hasFolderName(names, "b"));
}

TEST(FolderNames, EmptyFolderIsListedWithoutNames) {
  ScriptFolder folder("kadrin-names");
  Names names{"left over"};
  // A trailing slash on the folder path is accepted.
  EXPECT_EQ(readFolderNames((folder.folder + "/").c_str(), names), FolderNamesResult::Listed);
  EXPECT_TRUE(names.empty());
}

TEST(FolderNames, WhatIsNoFolderIsMissing) {
  ScriptFolder folder("kadrin-names");
  std::ofstream(folder.path("file")) << "x";
  const std::string cases[] = {folder.path("absent"), folder.path("absent/below"), folder.path("file"),
                               folder.path("file/below"), ""};
  for (const std::string& path : cases) {
    SCOPED_TRACE(path);
    Names names{"left over"};
    EXPECT_EQ(readFolderNames(path.c_str(), names), FolderNamesResult::Missing);
    EXPECT_TRUE(names.empty());
  }
}

TEST(FolderNames, FolderLargerThanOneReadIsListedWhole) {
  ScriptFolder folder("kadrin-names");
  Names expected;
  // Each name is a four-digit number from 1000 up plus 60 'n's. Creation order therefore equals
  // the sorted order expected, and 600 such names fill about 38 KB.
  for (int i = 0; i < 600; ++i) {
    std::string name = std::to_string(1000 + i) + std::string(60, 'n');
    std::ofstream(folder.path(name)) << "x";
    expected.push_back(name);
  }
  Names names;
  EXPECT_EQ(readFolderNames(folder.folder.c_str(), names), FolderNamesResult::Listed);
  EXPECT_EQ(names, expected);
}

}  // namespace
}  // namespace qen
