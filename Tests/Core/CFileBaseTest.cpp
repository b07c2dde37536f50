/*
 * Checks the file base class's record locking, position calls and descriptor hand-over through the
 * reader and writer classes. Tests that need a second process fork a child: inChild runs a check
 * there and turns its result into the exit code, so 0 means every step held, while the waiting
 * test keeps parent and child in step through two pipes. Each test works on files written into the
 * fixture's temporary folder.
 */
#include "Core/CFileBase.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Core/CFileReader.h"
#include "Core/CFileWriter.h"
#include "FileTestSupport.h"
#include "StreamTestSupport.h"

namespace qen {
namespace {

using test::messageOf;

class CFileBaseTest : public test::CTempFolderTest {
 protected:
  /// Runs check in a child process and returns its exit code (the child only tests and exits).
  template <typename F>
  int inChild(F check) {
    // The child runs check and leaves through _exit, which skips the exit handlers and stdio
    // flushing it inherited from the test process; the check's return value becomes the exit
    // status.
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(check());
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child that did not exit normally, for example one killed by a signal, reports 100, which
    // no check returns.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
  }
};

TEST_F(CFileBaseTest, ALockIsSeenFromAChildProcess) {
  writeFile("locked.bin", "0123456789");
  const CString path(pathOf("locked.bin").c_str());
  CFileReader owner;
  ASSERT_FALSE(owner.open(path, true));
  ASSERT_FALSE(owner.setPosition(4));
  bool locked = false;
  // A wait of 0 tries the lock once; success with locked set to true means this process now holds
  // it.
  ASSERT_FALSE(owner.lock(locked, 0, 0));
  EXPECT_TRUE(locked);
  EXPECT_TRUE(owner.isLocked());
  long long position = 0;
  EXPECT_FALSE(owner.getPosition(position));
  EXPECT_EQ(position, 4) << "locking keeps the position";

  // 0: the child saw the lock, kept its position and got no error.
  const int childResult = inChild([&] {
    CFileReader other;
    if (other.open(path, true)) return 1;
    if (other.setPosition(3)) return 2;
    bool childLocked = true;
    // Asking for a lock another process holds is not an error: lock succeeds and sets childLocked
    // to false, so the child goes on instead of returning 3 or 4.
    if (other.lock(childLocked, 0, 0)) return 3;
    if (childLocked) return 4;
    long long p = 0;
    // The failed attempt must leave the child's own position at 3.
    if (other.getPosition(p) || p != 3) return 5;
    return 0;
  });
  EXPECT_EQ(childResult, 0);

  EXPECT_FALSE(owner.close());
  EXPECT_FALSE(owner.isLocked());
  // After close the same child check now gets the lock, showing that closing the descriptor
  // released it.
  EXPECT_EQ(inChild([&] {
              CFileReader other;
              bool childLocked = false;
              if (other.open(path, true) || other.lock(childLocked, 0, 0)) return 1;
              return childLocked ? 0 : 2;
            }),
            0)
      << "closing releases the lock";
}

TEST_F(CFileBaseTest, WaitingForALockHeldElsewhereTimesOut) {
  writeFile("busy.bin", "x");
  const CString path(pathOf("busy.bin").c_str());
  // toChild lets the parent tell the holder to let go; fromChild carries the holder's 'y' or 'n'
  // once it has tried to lock.
  int toChild[2], fromChild[2];
  ASSERT_EQ(::pipe(toChild), 0);
  ASSERT_EQ(::pipe(fromChild), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The child holds the lock until the parent tells it to let go.
    CFileReader holder;
    bool locked = false;
    char go = 0;
    // 'y' only if open and lock succeeded and the lock was really taken; any failure sends 'n', so
    // the parent's read returns either way and its assert fails.
    const char ready = (holder.open(path, true) || holder.lock(locked, 0, 0) || !locked) ? 'n' : 'y';
    if (::write(fromChild[1], &ready, 1) != 1) ::_exit(1);
    if (::read(toChild[0], &go, 1) != 1) ::_exit(2);
    ::_exit(holder.close() ? 3 : 0);
  }
  char ready = 0;
  // Blocks until the child holds the lock, so the attempts below really meet a held lock.
  ASSERT_EQ(::read(fromChild[0], &ready, 1), 1);
  ASSERT_EQ(ready, 'y');

  CFileReader waiter;
  ASSERT_FALSE(waiter.open(path, true));
  bool locked = true;
  EXPECT_FALSE(waiter.lock(locked, 0, 0));
  EXPECT_FALSE(locked);
  // The second argument is the wait in milliseconds: 30 appears as 0.030 seconds in the timeout
  // error, and locked stays false.
  EXPECT_EQ(messageOf(waiter.lock(locked, 30, 5)), "Lock wait timeout after 0.030 seconds.");
  EXPECT_FALSE(locked);

  const char go = 'g';
  // Releases the child, which closes its file and exits with 0; waitpid makes sure it is gone
  // before the next attempt.
  ASSERT_EQ(::write(toChild[1], &go, 1), 1);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(waiter.lock(locked, -1, 1)) << "waits without limit once the lock is free";
  EXPECT_TRUE(locked);
  for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]}) ::close(fd);
}

TEST_F(CFileBaseTest, LockingAReadOnlyDescriptorIsAnError) {
  writeFile("ro.bin", "x");
  CFileReader reader;
  ASSERT_FALSE(reader.open(CString(pathOf("ro.bin").c_str()), false));
  bool locked = true;
  // The file was opened with false, giving a read-only descriptor; locking it fails with an error
  // naming the file, and locked is set to false.
  EXPECT_EQ(messageOf(reader.lock(locked, 0, 0)), "Unable to lock file '" + pathOf("ro.bin") + "' (error 9).");
  EXPECT_FALSE(locked);
}

TEST_F(CFileBaseTest, LockedRewriteThroughInherit) {
  writeFile("list.txt", "old old old");
  const CString path(pathOf("list.txt").c_str());
  CFileReader reader;
  ASSERT_FALSE(reader.open(path, true));
  bool locked = false;
  ASSERT_FALSE(reader.lock(locked, 1000, 1));
  ASSERT_TRUE(locked);
  char content[11];
  // Reading the whole content moves the reader to position 11, which the writer's position check
  // below contrasts with.
  ASSERT_FALSE(reader.read(content, 11));

  CFileWriter writer;
  // inherit takes the reader's descriptor, name and lock, leaving the reader closed with
  // descriptor -1 and an empty name.
  ASSERT_FALSE(writer.inherit(reader));
  EXPECT_EQ(reader.getDescriptor(), -1);
  EXPECT_TRUE(reader.getName().isEmpty());
  EXPECT_TRUE(writer.isLocked());
  EXPECT_EQ(writer.getName().compare(path), 0);
  long long position = -1;
  EXPECT_FALSE(writer.getPosition(position));
  // The writer starts at position 0 rather than the reader's 11, so the write below overwrites
  // from the start.
  EXPECT_EQ(position, 0);
  ASSERT_FALSE(writer.write("new", 3));
  // truncate cuts the file at the current position 3, so 'old old old' becomes 'new'.
  ASSERT_FALSE(writer.truncate());
  EXPECT_EQ(inChild([&] {
              CFileReader other;
              bool childLocked = true;
              if (other.open(path, true) || other.lock(childLocked, 0, 0)) return 1;
              return childLocked ? 2 : 0;
            }),
            0)
      << "the lock moved with the descriptor";
  ASSERT_FALSE(writer.close());
  EXPECT_EQ(readFile("list.txt"), "new");
}

TEST_F(CFileBaseTest, InheritLetsGoOfTheFileHeldBefore) {
  writeFile("old.bin", "o");
  writeFile("new.bin", "n");
  const CString oldPath(pathOf("old.bin").c_str());
  CFileWriter writer;
  ASSERT_FALSE(writer.open(oldPath, true));
  bool locked = false;
  ASSERT_FALSE(writer.lock(locked, 1000, 1));
  ASSERT_TRUE(locked);
  const int oldDescriptor = writer.getDescriptor();
  CFileReader reader;
  ASSERT_FALSE(reader.open(CString(pathOf("new.bin").c_str()), true));
  ASSERT_FALSE(writer.inherit(reader));
  // The writer's former descriptor is closed and replaced by the reader's one.
  EXPECT_NE(writer.getDescriptor(), oldDescriptor);
  EXPECT_EQ(inChild([&] {
              CFileReader other;
              bool childLocked = false;
              if (other.open(oldPath, true) || other.lock(childLocked, 0, 0)) return 1;
              return childLocked ? 0 : 2;
            }),
            0)
      << "the old file's lock was released with it";
  ASSERT_FALSE(writer.inherit(writer)) << "taking over oneself keeps the file";
  // The writer is at position 0 in new.bin, so 'w' replaces 'n'.
  ASSERT_FALSE(writer.write("w", 1));
  ASSERT_FALSE(writer.close());
  EXPECT_EQ(readFile("new.bin"), "w");
}

TEST_F(CFileBaseTest, InheritNeedsAnOpenWritableFile) {
  CFileReader closed;
  CFileWriter writer;
  // A closed source has no name, so the message names no file.
  EXPECT_EQ(messageOf(writer.inherit(closed)), "Unable to inherit file - file not open.");
  writeFile("ro.bin", "x");
  CFileReader readOnly;
  ASSERT_FALSE(readOnly.open(CString(pathOf("ro.bin").c_str()), false));
  EXPECT_EQ(messageOf(writer.inherit(readOnly)),
            "Unable to inherit file '" + pathOf("ro.bin") + "' - file is not writable.");
}

TEST_F(CFileBaseTest, ClosedFilesReportPositionErrors) {
  CFileReader reader;
  long long value = 5;
  // On failure getPosition sets its target to -1; the closed reader's empty name shows as '' in
  // each message.
  EXPECT_EQ(messageOf(reader.getPosition(value)), "Unable to get file's '' position (error 9).");
  EXPECT_EQ(value, -1);
  EXPECT_EQ(messageOf(reader.setPosition(7)), "Unable to set file's '' position to 7 (error 9).");
  EXPECT_EQ(messageOf(reader.getSize(value)), "Unable to get file's '' size (error 9).");
  EXPECT_EQ(messageOf(reader.skip(1)), "Unable to increment file's '' position by 1 (error 9).");
}

}  // namespace
}  // namespace qen
