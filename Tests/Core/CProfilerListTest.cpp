/*
 * Tests CProfilerList, which maps profiler names to integer ids in a "id;name" text file named by
 * the static ListFileName. load reads the file, and getId returns a known id or gives a new name
 * the next one. store rewrites the file in name order and cuts off anything longer left there. The
 * fixture points ListFileName at a scratch file and clears it afterwards, so each test owns its
 * file. One test forks a child that holds a lockf lock, to show load failing while another process
 * holds the file.
 */
#include "Core/CProfilerList.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "ScratchFiles.h"

namespace qen {
namespace {

using testfiles::ScratchFolder;
using testfiles::toUTF8;

// Points the list at a file of the scratch folder for one test.
class CProfilerListTest : public ::testing::Test {
 protected:
  // ListFileName is static, so it is set here and cleared in the destructor to keep tests from
  // seeing each other's files.
  CProfilerListTest() : path(folder.file("profiler.lst")) { CProfilerList::ListFileName = path.c_str(); }
  ~CProfilerListTest() override { CProfilerList::ListFileName = CString(); }

  ScratchFolder folder;
  std::string path;
};

TEST_F(CProfilerListTest, ReadsExtendsAndStoresInNameOrder) {
  testfiles::writeBytes(path, "3;alpha\n1;beta\n");
  CProfilerList list;
  ASSERT_FALSE(isError(list.load(0)));
  EXPECT_EQ(list.getId("alpha"), 3);
  EXPECT_EQ(list.getId("beta"), 1);
  EXPECT_EQ(list.getMaximumId(), 3);
  // An unknown name gets the largest id plus one (3 + 1 = 4). Asking again returns the same id.
  EXPECT_EQ(list.getId("gamma"), 4);
  EXPECT_EQ(list.getId("gamma"), 4);
  EXPECT_EQ(list.getMaximumId(), 4);
  ASSERT_NE(list.getName(1), nullptr);
  EXPECT_EQ(toUTF8(*list.getName(1)), "beta");
  ASSERT_FALSE(isError(list.store()));
  // Lines are stored sorted by name, not by id.
  EXPECT_EQ(testfiles::readBytes(path), "3;alpha\n1;beta\n4;gamma\n");
}

TEST_F(CProfilerListTest, MissingFileIsCreatedAndStartsAtZero) {
  CProfilerList list;
  ASSERT_FALSE(isError(list.load(0)));
  EXPECT_EQ(list.getCount(), 0);
  // An empty list reports -1 as its maximum, so the first new name gets 0.
  EXPECT_EQ(list.getMaximumId(), -1);
  EXPECT_EQ(testfiles::readBytes(path), "") << "the open creates the file";
  EXPECT_EQ(list.getId("first"), 0);
  ASSERT_FALSE(isError(list.store()));
  EXPECT_EQ(testfiles::readBytes(path), "0;first\n");
}

TEST_F(CProfilerListTest, LineForms) {
  struct Case {
    const char* content;
    const char* stored;  // what store writes back
    int maximum;
  };
  // Leading blanks and a trailing CR are trimmed, and blank lines are skipped. Text after a second
  // ';' is dropped. A missing or unreadable id becomes 0. A negative id is kept but does not raise
  // the maximum. Spaces inside a name survive. For a repeated name the later line wins. UTF-8
  // names are kept byte for byte.
  const Case cases[] = {
      {"", "", -1},
      {"7\n", "7;\n", 7},
      {"5;x;y;z\n", "5;x\n", 5},
      {"  \t2;z\r\n", "2;z\n", 2},
      {"\n\n  \n1;a", "1;a\n", 1},
      {";noid\n", "0;noid\n", 0},
      {"x;bad\n", "0;bad\n", 0},
      {"-3;neg\n", "-3;neg\n", -1},
      {"2; spaced name \n", "2; spaced name \n", 2},
      {"1;a\n2;a\n", "2;a\n", 2},
      {"9;caf\xC3\xA9\n4;\xE2\x82\xAC\n", "9;caf\xC3\xA9\n4;\xE2\x82\xAC\n", 9},
  };
  for (const Case& c : cases) {
    testfiles::writeBytes(path, c.content);
    CProfilerList list;
    ASSERT_FALSE(isError(list.load(-1))) << c.content;
    EXPECT_EQ(list.getMaximumId(), c.maximum) << c.content;
    ASSERT_FALSE(isError(list.store())) << c.content;
    EXPECT_EQ(testfiles::readBytes(path), c.stored) << c.content;
  }
}

TEST_F(CProfilerListTest, ANameListedAgainTakesTheNewId) {
  testfiles::writeBytes(path, "1;a\n2;a\n");
  CProfilerList list;
  ASSERT_FALSE(isError(list.load(-1)));
  EXPECT_EQ(list.getId("a"), 2);
  // The earlier id 1 of the repeated name no longer maps to anything.
  EXPECT_EQ(list.getName(1), nullptr);
  EXPECT_EQ(list.getCount(), 1);
}

TEST_F(CProfilerListTest, NewNamesAfterTheLargestIntTakeTheLowestFreeIds) {
  testfiles::writeBytes(path, "2147483647;top\n0;zero\n2;two\n");
  CProfilerList list;
  ASSERT_FALSE(isError(list.load(0)));
  EXPECT_EQ(list.getMaximumId(), 2147483647);
  // With 2147483647 in use, largest-plus-one would overflow. New names take the lowest free ids
  // instead: 0 and 2 are taken, so 1, then 3.
  EXPECT_EQ(list.getId("new"), 1);
  EXPECT_EQ(list.getId("newer"), 3);
  EXPECT_EQ(list.getId("new"), 1);
  EXPECT_EQ(list.getMaximumId(), 2147483647);
  ASSERT_NE(list.getName(1), nullptr);
  EXPECT_EQ(toUTF8(*list.getName(1)), "new");
  ASSERT_FALSE(isError(list.store()));
  EXPECT_EQ(testfiles::readBytes(path), "1;new\n3;newer\n2147483647;top\n2;two\n0;zero\n");
}

TEST_F(CProfilerListTest, StoreCutsOffALongerOldContent) {
  const std::string longer = "1;a\n2;a-long-name-written-by-a-program-that-ignored-the-lock\n";
  for (int timeout : {0, -1}) {
    testfiles::writeBytes(path, "1;a\n");
    CProfilerList list;
    ASSERT_FALSE(isError(list.load(timeout)));
    // The file is overwritten between load and store. store must still cut the file to the list's
    // own content.
    testfiles::writeBytes(path, longer);
    ASSERT_FALSE(isError(list.store()));
    EXPECT_EQ(testfiles::readBytes(path), "1;a\n") << "time-out " << timeout;
  }
}

TEST_F(CProfilerListTest, LoadFailsWhenAnotherProgramHoldsTheLock) {
  testfiles::writeBytes(path, "1;a\n");
  int ready[2];
  int release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child opens the file, takes a lockf lock, reports 'y' through one pipe and holds the lock
  // until the parent writes to the other.
  if (child == 0) {
    const int fd = open(path.c_str(), O_RDWR);
    const bool locked = fd >= 0 && lockf(fd, F_LOCK, 0) == 0;
    char byte = locked ? 'y' : 'n';
    if (write(ready[1], &byte, 1) != 1) _exit(2);
    if (read(release[0], &byte, 1) != 1) _exit(3);
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, 'y');

  CProfilerList list;
  CString message;
  EXPECT_TRUE(isError(list.load(0), message, false));
  // load fails while the lock is held and leaves the list empty.
  EXPECT_EQ(toUTF8(message), "File was not locked.\n");
  EXPECT_EQ(list.getCount(), 0);

  // No file is kept: a later store rewrites the list by name once the lock is free.
  byte = 'x';
  ASSERT_EQ(write(release[1], &byte, 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The child has exited, releasing its lock. The empty list gives "b" id 0, and store replaces
  // the file with it.
  EXPECT_EQ(list.getId("b"), 0);
  ASSERT_FALSE(isError(list.store()));
  EXPECT_EQ(testfiles::readBytes(path), "0;b\n");
  for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
}

TEST_F(CProfilerListTest, UnsetFileNameMeansNoList) {
  // An empty name disables the file: load and store succeed without touching the file, and ids
  // still count from 0.
  CProfilerList::ListFileName = CString();
  CProfilerList list;
  ASSERT_FALSE(isError(list.load(0)));
  EXPECT_EQ(list.getId("a"), 0);
  ASSERT_FALSE(isError(list.store()));
  EXPECT_EQ(testfiles::readBytes(path), "") << "nothing was written";
}

TEST_F(CProfilerListTest, OpenErrorsAreReturned) {
  // The folder does not exist, so opening fails. The error lines carry the location inside
  // CProfilerList.
  CProfilerList::ListFileName = folder.file("missing/folder/profiler.lst").c_str();
  CProfilerList list;
  CString lines;
  ASSERT_TRUE(isError(list.load(0), lines, true));
  EXPECT_NE(toUTF8(lines).find("Unable to open file"), std::string::npos) << toUTF8(lines);
  EXPECT_NE(toUTF8(lines).find("Sources/Core/CProfilerList( "), std::string::npos) << toUTF8(lines);
}

TEST(CProfilerList, UserListFileLivesInTheConfigFolder) {
  const char* old = std::getenv("XDG_CONFIG_HOME");
  const std::string saved = old ? old : "";
  // Setting XDG_CONFIG_HOME shows the user list file is built from it. The old value is restored
  // afterwards so other tests see the original environment.
  setenv("XDG_CONFIG_HOME", "/config/home", 1);
  EXPECT_EQ(toUTF8(CProfilerList::getUserListFileName()), "/config/home/profiler.lst");
  if (old)
    setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");
  EXPECT_TRUE(CProfilerList::ListFileName.isEmpty()) << "no list unless set";
}

}  // namespace
}  // namespace qen
