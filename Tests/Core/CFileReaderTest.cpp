/*
 * Checks the file reader against real files in the temporary folder: exact-count reads, positions
 * and sizes, opening missing, special and standard-input paths, truncation and closing. open(path,
 * false) opens read-only and open(path, true) writable, while tryOpen and tryOpenRegular report
 * success as a bool instead of an error. The last test runs a second thread that signals the
 * reading thread so a blocked read gets interrupted and must carry on.
 */
#include "Core/CFileReader.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <thread>

#include "FileTestSupport.h"
#include "StreamTestSupport.h"

namespace qen {
namespace {

using test::messageOf;

class CFileReaderTest : public test::CTempFolderTest {};

TEST_F(CFileReaderTest, ReadsExactCountsAndFailsShortReads) {
  writeFile("data.bin", "0123456789");
  CFileReader reader;
  ASSERT_FALSE(reader.open(CString(pathOf("data.bin").c_str()), false));
  EXPECT_FALSE(reader.isWritable());
  char bytes[10];
  // read delivers exactly the count asked or fails; a count of 0 succeeds without reading.
  EXPECT_FALSE(reader.read(bytes, 6));
  EXPECT_EQ(std::string(bytes, 6), "012345");
  EXPECT_FALSE(reader.read(bytes, 0));
  // Only 4 of the 10 bytes remain, so the read fails and its message names both counts.
  EXPECT_EQ(messageOf(reader.read(bytes, 10)),
            "Unable to read from file '" + pathOf("data.bin") + "' (required 10 bytes, read 4 bytes).");
  long long position = 0;
  EXPECT_FALSE(reader.getPosition(position));
  EXPECT_EQ(position, 10) << "the bytes delivered stay consumed";
  int count = 5;
  // At the end readStreamed is not an error: it lowers count from 5 to 0 to say nothing came.
  EXPECT_FALSE(reader.readStreamed(bytes, count));
  EXPECT_EQ(count, 0);
}

TEST_F(CFileReaderTest, PositionsSkipsAndSizes) {
  writeFile("data.bin", "abcdefgh");
  CFileReader reader;
  ASSERT_FALSE(reader.open(CString(pathOf("data.bin").c_str()), false));
  EXPECT_FALSE(reader.skip(3));
  // Skips are relative: 3 then -1 leaves the position at 2.
  EXPECT_FALSE(reader.skip(-1));
  long long size = 0, position = 0;
  EXPECT_FALSE(reader.getSize(size));
  EXPECT_EQ(size, 8);
  EXPECT_FALSE(reader.getPosition(position));
  EXPECT_EQ(position, 2) << "getSize keeps the position";
  char c;
  EXPECT_FALSE(reader.read(&c, 1));
  EXPECT_EQ(c, 'c');
  EXPECT_FALSE(reader.skip(100)) << "skipping beyond the end succeeds";
  EXPECT_TRUE(isError(reader.read(&c, 1)));
  EXPECT_FALSE(reader.setPosition(7));
  int count = 4;
  // The assignment inside the call sets count to 1 before it is passed, so one byte is read from
  // position 7.
  EXPECT_FALSE(reader.readStreamed(&c, count = 1));
  EXPECT_EQ(c, 'h');
  int size32 = 0;
  // getSizeInt32 reports the same 8 bytes as an int.
  EXPECT_FALSE(reader.getSizeInt32(size32));
  EXPECT_EQ(size32, 8);
}

TEST_F(CFileReaderTest, AMissingFileFailsReadOnlyAndIsCreatedWhenWritable) {
  CFileReader reader;
  const std::string path = pathOf("missing.bin");
  EXPECT_EQ(messageOf(reader.open(CString(path.c_str()), false)),
            "Unable to open file '" + path + "' for reading (error 2).");
  EXPECT_EQ(test::narrow(reader.getName()), path) << "a failed open keeps the name";
  EXPECT_EQ(reader.getDescriptor(), -1);

  // Opening writable creates the missing file, empty.
  ASSERT_FALSE(reader.open(CString(path.c_str()), true));
  EXPECT_TRUE(reader.isWritable());
  struct stat status;
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_size, 0);
  // umask is set to 0 and back only to read the current mask, through which the expected mode 0644
  // is filtered.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(status.st_mode & 0777, 0644 & ~mask);
}

TEST_F(CFileReaderTest, TryOpenReadsWhatIsThereAndCreatesNothing) {
  writeFile("there.bin", "abc");
  CFileReader reader;
  // tryOpen returns true on success and opens read-only.
  ASSERT_TRUE(reader.tryOpen(CString(pathOf("there.bin").c_str())));
  EXPECT_FALSE(reader.isWritable());
  char bytes[3];
  EXPECT_FALSE(reader.read(bytes, 3));
  EXPECT_EQ(std::string(bytes, 3), "abc");

  const std::string missing = pathOf("missing.bin");
  EXPECT_FALSE(reader.tryOpen(CString(missing.c_str()))) << "the open file is closed first";
  EXPECT_EQ(test::narrow(reader.getName()), missing) << "a failed open keeps the name";
  EXPECT_EQ(reader.getDescriptor(), -1);
  struct stat status;
  EXPECT_NE(::stat(missing.c_str(), &status), 0) << "nothing is created";
}

TEST_F(CFileReaderTest, TryOpenRegularOpensOnlyRegularFilesAndWaitsOnNothing) {
  writeFile("file", "data");
  ASSERT_EQ(::mkfifo(pathOf("fifo").c_str(), 0600), 0);  // no writer: a plain open would wait
  ASSERT_EQ(::mkdir(pathOf("folder").c_str(), 0700), 0);
  ASSERT_EQ(::symlink(pathOf("file").c_str(), pathOf("link-to-file").c_str()), 0);
  ASSERT_EQ(::symlink("/dev/zero", pathOf("link-to-device").c_str()), 0);
  ASSERT_EQ(::symlink(pathOf("fifo").c_str(), pathOf("link-to-fifo").c_str()), 0);
  using CFound = CFileReader::CFound;
  const struct {
    std::string path;
    CFound found;
  } cases[] = {
      {pathOf("file"), CFound::Regular},          {pathOf("link-to-file"), CFound::Regular},
      {pathOf("missing"), CFound::Nothing},       {pathOf("fifo"), CFound::NotRegular},
      {pathOf("link-to-fifo"), CFound::NotRegular}, {pathOf("folder"), CFound::NotRegular},
      {pathOf("link-to-device"), CFound::NotRegular}, {"/dev/null", CFound::NotRegular},
      {"-", CFound::Nothing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    CFileReader reader;
    // found starts as Regular so every other case must set it itself.
    CFound found = CFound::Regular;
    // tryOpenRegular returns true exactly when it found a regular file; symbolic links count by
    // their target, and '-' gives Nothing here instead of standard input as with open.
    EXPECT_EQ(reader.tryOpenRegular(CString(c.path.c_str()), found), c.found == CFound::Regular);
    EXPECT_EQ(found, c.found);
    if (c.found == CFound::Regular) {
      char bytes[4];
      EXPECT_FALSE(reader.read(bytes, 4));
      EXPECT_EQ(std::string(bytes, 4), "data");
    } else {
      EXPECT_EQ(reader.getDescriptor(), -1) << "nothing stays open";
    }
  }
}

TEST_F(CFileReaderTest, BackslashesBecomeSlashes) {
  ASSERT_EQ(::mkdir(pathOf("sub").c_str(), 0755), 0);
  writeFile("sub/a.bin", "x");
  std::string windowsPath = pathOf("sub\\a.bin");
  CFileReader reader;
  ASSERT_FALSE(reader.open(CString(windowsPath.c_str()), false));
  // The name is kept with the backslash turned into a slash, which is how the file in sub was
  // found.
  EXPECT_EQ(test::narrow(reader.getName()), pathOf("sub/a.bin"));
}

TEST_F(CFileReaderTest, TruncateNeedsAWritableFile) {
  writeFile("data.bin", "abcdef");
  CFileReader reader;
  ASSERT_FALSE(reader.open(CString(pathOf("data.bin").c_str()), false));
  EXPECT_EQ(messageOf(reader.truncate()),
            "Unable to truncate file '" + pathOf("data.bin") + "' - file is not writable.");
  // Opening writable does not empty the file; truncate then cuts at position 2, leaving 'ab'.
  ASSERT_FALSE(reader.open(CString(pathOf("data.bin").c_str()), true));
  EXPECT_FALSE(reader.setPosition(2));
  EXPECT_FALSE(reader.truncate());
  EXPECT_FALSE(reader.close());
  EXPECT_EQ(readFile("data.bin"), "ab");
}

TEST_F(CFileReaderTest, CloseTwiceOnlyClearsTheName) {
  writeFile("data.bin", "a");
  CFileReader reader;
  ASSERT_FALSE(reader.open(CString(pathOf("data.bin").c_str()), false));
  // close resets the descriptor to -1 and the name to empty; a second close on the closed reader
  // still succeeds.
  EXPECT_FALSE(reader.close());
  EXPECT_EQ(reader.getDescriptor(), -1);
  EXPECT_TRUE(reader.getName().isEmpty());
  EXPECT_FALSE(reader.close());
}

TEST_F(CFileReaderTest, ReadsStandardInputAsStdin) {
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  // Standard input is saved and replaced by the pipe's read end, which is filled and whose write
  // end is closed before the reader opens '-'.
  const int savedStdin = ::dup(0);
  ASSERT_EQ(::dup2(pipeEnds[0], 0), 0);
  ::close(pipeEnds[0]);
  ASSERT_EQ(::write(pipeEnds[1], "in", 2), 2);
  ::close(pipeEnds[1]);
  {
    CFileReader reader;
    // '-' opens descriptor 0 under the name 'stdin' rather than a file named '-'.
    ASSERT_FALSE(reader.open(CString("-"), false));
    EXPECT_EQ(test::narrow(reader.getName()), "stdin");
    EXPECT_EQ(reader.getDescriptor(), 0);
    char bytes[2];
    EXPECT_FALSE(reader.read(bytes, 2));
    EXPECT_EQ(std::string(bytes, 2), "in");
    EXPECT_FALSE(reader.close());
    EXPECT_EQ(::fcntl(0, F_GETFD), -1) << "closing closes standard input";
  }
  ::dup2(savedStdin, 0);
  ::close(savedStdin);
}

TEST_F(CFileReaderTest, AReadInterruptedByASignalIsRepeated) {
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  // A handler without SA_RESTART makes the blocked read return EINTR.
  struct sigaction action {}, previous{};
  action.sa_handler = [](int) {};
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous), 0);

  CFileReader reader;
  // The pipe's read end is opened through its /dev/fd path, so the read below blocks until the
  // writer thread sends data.
  const std::string path = "/dev/fd/" + std::to_string(pipeEnds[0]);
  ASSERT_FALSE(reader.open(CString(path.c_str()), false));
  // The writer thread needs this thread's id to send it SIGUSR1 with pthread_kill.
  const pthread_t readerThread = ::pthread_self();
  std::thread writer([&] {
    // Signal the reader until it has certainly blocked once, then deliver the data.
    for (int i = 0; i < 20; ++i) {
      ::pthread_kill(readerThread, SIGUSR1);
      ::usleep(2000);
    }
    ASSERT_EQ(::write(pipeEnds[1], "ok", 2), 2);
  });
  char bytes[2];
  // Blocks until the writer thread writes; the 20 signals sent 2 ms apart interrupt it first, and
  // it must still end with both bytes and no error.
  const std::string message = messageOf(reader.read(bytes, 2));
  writer.join();
  EXPECT_EQ(message, "<success>");
  EXPECT_EQ(std::string(bytes, 2), "ok");
  ::sigaction(SIGUSR1, &previous, nullptr);
  ::close(pipeEnds[0]);
  ::close(pipeEnds[1]);
}

}  // namespace
}  // namespace qen
