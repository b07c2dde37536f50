/*
 * Checks the file writer: open(path, false) rewrites a file and open(path, true) appends to it,
 * both creating missing files with mode 0644 under the umask, '-' and '-e' write to standard
 * output and standard error, and a full device turns into a write error.
 */
#include "Core/CFileWriter.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FileTestSupport.h"
#include "StreamTestSupport.h"

namespace qen {
namespace {

using test::messageOf;

class CFileWriterTest : public test::CTempFolderTest {};

TEST_F(CFileWriterTest, RewritesOrAppends) {
  writeFile("out.txt", "old content");
  CFileWriter writer;
  ASSERT_FALSE(writer.open(CString(pathOf("out.txt").c_str()), false));
  EXPECT_TRUE(writer.isWritable());
  EXPECT_EQ(readFile("out.txt"), "") << "rewriting empties the file";
  EXPECT_FALSE(writer.write("new", 3));
  // A write of 0 bytes succeeds and adds nothing.
  EXPECT_FALSE(writer.write("ignored", 0));
  EXPECT_FALSE(writer.flush());
  EXPECT_FALSE(writer.close());
  EXPECT_EQ(readFile("out.txt"), "new");

  // Appending keeps 'new' and writes after it.
  ASSERT_FALSE(writer.open(CString(pathOf("out.txt").c_str()), true));
  EXPECT_FALSE(writer.write("+more", 5));
  EXPECT_FALSE(writer.close());
  EXPECT_EQ(readFile("out.txt"), "new+more");
}

TEST_F(CFileWriterTest, CreatesMissingFilesWithMode0644) {
  // umask is read by setting it and putting it back.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  for (const bool append : {false, true}) {
    const std::string name = append ? "appended.txt" : "rewritten.txt";
    CFileWriter writer;
    ASSERT_FALSE(writer.open(CString(pathOf(name).c_str()), append));
    struct stat status;
    ASSERT_EQ(::stat(pathOf(name).c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644 & ~mask) << name;
  }
}

TEST_F(CFileWriterTest, OpenFailuresNameTheMode) {
  const std::string path = pathOf("no/such/folder.txt");
  CFileWriter writer;
  // The message names the mode that failed, 'rewriting' or 'appending'.
  EXPECT_EQ(messageOf(writer.open(CString(path.c_str()), false)),
            "Unable to open file '" + path + "' for rewriting (error 2).");
  EXPECT_EQ(messageOf(writer.open(CString(path.c_str()), true)),
            "Unable to open file '" + path + "' for appending (error 2).");
}

struct StandardCase {
  const char* path;
  int descriptor;
  const char* name;
};

TEST_F(CFileWriterTest, WritesToTheStandardStreams) {
  const StandardCase cases[] = {{"-", 1, "stdout"}, {"-e", 2, "stderr"}};
  for (const auto& c : cases) {
    const std::string file = pathOf(c.name);
    // Buffered stdio output is flushed before the descriptor is redirected, so none of it lands in
    // the test file.
    std::fflush(nullptr);
    // The standard descriptor is saved, pointed at a file in the temporary folder, and restored
    // after the writer has closed it.
    const int saved = ::dup(c.descriptor);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ::dup2(fd, c.descriptor);
    ::close(fd);
    {
      CFileWriter writer;
      ASSERT_FALSE(writer.open(CString(c.path), false));
      EXPECT_EQ(test::narrow(writer.getName()), c.name);
      EXPECT_EQ(writer.getDescriptor(), c.descriptor);
      EXPECT_FALSE(writer.write("text", 4));
      EXPECT_FALSE(writer.close());
      EXPECT_EQ(::fcntl(c.descriptor, F_GETFD), -1) << "closing closes " << c.name;
    }
    ::dup2(saved, c.descriptor);
    ::close(saved);
    EXPECT_EQ(readFile(c.name), "text");
  }
}

TEST_F(CFileWriterTest, AFullDeviceIsAWriteError) {
  CFileWriter writer;
  // Systems where /dev/full cannot be opened skip the test; a write to it fails with a message
  // naming the file.
  if (writer.open(CString("/dev/full"), false)) GTEST_SKIP() << "no /dev/full";
  EXPECT_EQ(messageOf(writer.write("x", 1)), "Unable to write to file '/dev/full' (error 28).");
}

}  // namespace
}  // namespace qen
