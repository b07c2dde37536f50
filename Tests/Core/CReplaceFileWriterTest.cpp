/*
 * Checks CReplaceFileWriter in a temporary folder. open makes a hidden .tmp- file beside the
 * target, or beside the linked file when the target is a link. write and setPosition fill that
 * file, and commit renames it over the target. abandon, a second open, a failure or destruction
 * remove it, so the target changes only at commit. The tests also pin failure messages, the
 * copying of permission bits and owner, link handling, and the WriteInto mode, which writes
 * devices, pipes and descriptors of the process in place.
 */
#include "Core/CReplaceFileWriter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "FifoReader.h"
#include "FileSizeLimitSupport.h"
#include "FileTestSupport.h"
#include "StreamTestSupport.h"

namespace qen {
namespace {

namespace fs = std::filesystem;
using test::messageOf;

/// The length of the new file's name, whatever the target's name.
constexpr std::size_t TempNameLength = 13;

// Helpers shared by the tests below; each works in the fixture's temporary folder.
class CReplaceFileWriterTest : public test::CTempFolderTest {
 protected:
  /// The names in the folder (or in its subfolder sub), hidden ones too, sorted.
  std::vector<std::string> names(const std::string& sub = "") const {
    std::vector<std::string> found;
    // directory_iterator gives no order and skips . and .., hence the sort; dot-files are listed,
    // which is how the hidden temporary file shows up.
    for (const auto& entry : fs::directory_iterator(folder + sub)) found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
  }
  CString target(const std::string& name = "target.bin") const { return CString(pathOf(name).c_str()); }
  /// Replaces the file named path (in the folder unless absolute) with content; a failure fails the test.
  static void replace(const std::string& path, const std::string& content) {
    CReplaceFileWriter writer;
    CErrorCode err = writer.open(CString(path.c_str()));
    // Each step runs only while the previous one succeeded, so the first error is the one
    // reported.
    if (!err) err = writer.write(content.data(), int(content.size()));
    if (!err) err = writer.commit();
    if (err) ADD_FAILURE() << path << ": " << messageOf(std::move(err));
  }
  /// The permission bits of a file (a link is followed).
  mode_t modeOf(const std::string& name) const {
    struct stat status {};
    EXPECT_EQ(::stat(pathOf(name).c_str(), &status), 0) << name;
    // 07777 keeps the permission, set-id and sticky bits and drops the file-type bits of st_mode.
    return status.st_mode & 07777;
  }
  void setMode(const std::string& name, mode_t mode) const { ASSERT_EQ(::chmod(pathOf(name).c_str(), mode), 0) << name; }
};

TEST_F(CReplaceFileWriterTest, TargetChangesOnlyAtCommit) {
  writeFile("target.bin", "old content");
  CReplaceFileWriter writer;
  ASSERT_FALSE(writer.open(target()));
  EXPECT_TRUE(writer.isPending());
  EXPECT_FALSE(writer.write("new", 3));
  EXPECT_EQ(readFile("target.bin"), "old content");
  const std::vector<std::string> during = names();
  ASSERT_EQ(during.size(), 2u);
  // In the sorted names the dot makes .tmp- come before target.bin, so during[0] is the temporary
  // file.
  EXPECT_EQ(during[0].rfind(".tmp-", 0), 0u) << "the new file is hidden beside the target";
  // Thirteen characters are the five of the .tmp- prefix and eight more, whatever the target's
  // name.
  EXPECT_EQ(during[0].size(), TempNameLength);

  ASSERT_FALSE(writer.commit());
  EXPECT_FALSE(writer.isPending());
  // After commit the descriptor is closed and reported as -1.
  EXPECT_EQ(writer.getDescriptor(), -1);
  EXPECT_EQ(readFile("target.bin"), "new");
  EXPECT_EQ(names(), std::vector<std::string>{"target.bin"});
}

TEST_F(CReplaceFileWriterTest, CreatesAMissingTargetAndSeeksLikeAFileWriter) {
  CReplaceFileWriter writer;
  ASSERT_FALSE(writer.open(target()));
  EXPECT_FALSE(writer.write("abcdef", 6));
  // Position 2 overwrites c and d, so abcdef becomes abXYef, as in an ordinary file.
  EXPECT_FALSE(writer.setPosition(2));
  EXPECT_FALSE(writer.write("XY", 2));
  ASSERT_FALSE(writer.commit());
  EXPECT_EQ(readFile("target.bin"), "abXYef");
}

TEST_F(CReplaceFileWriterTest, WriteFailingPartWayLeavesTheOldFileAndNoStrayFile) {
  const std::string old = "0123456789abcdef-old";
  writeFile("target.bin", old);
  const std::string large(5000, 'n');
  {
    CReplaceFileWriter writer;
    ASSERT_FALSE(writer.open(target()));
    CErrorCode err;
    {
      // The write of 5000 bytes runs only while limit lives and is expected to fail part way.
      const test::CFileSizeLimit limit(16);
      err = writer.write(large.data(), int(large.size()));
    }
    EXPECT_TRUE(err);
    // The caller gives up; the writer goes without commit.
  }
  // The writer was destroyed without commit, which removed the partial file and left the old
  // content.
  EXPECT_EQ(readFile("target.bin"), old);
  EXPECT_EQ(names(), std::vector<std::string>{"target.bin"});
}

TEST_F(CReplaceFileWriterTest, AbandonAndDestructionRemoveTheNewFile) {
  writeFile("target.bin", "old");
  CReplaceFileWriter writer;
  ASSERT_FALSE(writer.open(target()));
  EXPECT_FALSE(writer.write("new", 3));
  writer.abandon();
  EXPECT_FALSE(writer.isPending());
  EXPECT_EQ(names(), std::vector<std::string>{"target.bin"});
  // Once abandoned, the writer has nothing to commit, and commit fails with this message instead
  // of renaming.
  EXPECT_EQ(messageOf(writer.commit()), "No file is being written.");

  {
    CReplaceFileWriter second;
    ASSERT_FALSE(second.open(target()));
    EXPECT_FALSE(second.write("new", 3));
  }
  EXPECT_EQ(readFile("target.bin"), "old");
  EXPECT_EQ(names(), std::vector<std::string>{"target.bin"});
}

TEST_F(CReplaceFileWriterTest, OpeningAgainAbandonsTheFirstFile) {
  CReplaceFileWriter writer;
  ASSERT_FALSE(writer.open(target("first.bin")));
  EXPECT_FALSE(writer.write("1", 1));
  // The second open abandons the temporary file of first.bin, so only second.bin exists after
  // commit.
  ASSERT_FALSE(writer.open(target("second.bin")));
  EXPECT_FALSE(writer.write("2", 1));
  ASSERT_FALSE(writer.commit());
  EXPECT_EQ(names(), std::vector<std::string>{"second.bin"});
}

TEST_F(CReplaceFileWriterTest, FailedOpenLeavesNothing) {
  CReplaceFileWriter writer;
  const std::string missing = pathOf("no/such/target.bin");
  const std::string message = messageOf(writer.open(CString(missing.c_str())));
  // The message names the folder, with its trailing slash, in which no temporary file could be
  // made.
  EXPECT_NE(message.find("Unable to create a new file in the folder '" + folder + "no/such/' (error 2)."), std::string::npos)
      << message;
  EXPECT_FALSE(writer.isPending());
  EXPECT_TRUE(names().empty());
}

TEST_F(CReplaceFileWriterTest, FailedRenameRemovesTheNewFileAndKeepsTheTarget) {
  // A folder with content cannot be replaced by a file.
  fs::create_directory(pathOf("target.bin"));
  writeFile("target.bin/kept", "kept");
  CReplaceFileWriter writer;
  ASSERT_FALSE(writer.open(target()));
  EXPECT_FALSE(writer.write("new", 3));
  // Renaming a file over a non-empty folder fails; commit then removes the temporary file, and the
  // folder keeps its content.
  const std::string message = messageOf(writer.commit());
  EXPECT_NE(message.find("Unable to replace the file '" + pathOf("target.bin") + "' (error "), std::string::npos)
      << message;
  EXPECT_FALSE(writer.isPending());
  EXPECT_EQ(names(), std::vector<std::string>{"target.bin"});
  EXPECT_EQ(readFile("target.bin/kept"), "kept");
}

TEST_F(CReplaceFileWriterTest, TheNewFileTakesThePermissionBitsOfTheTarget) {
  // 02750 includes the set-group-id bit; each mode must carry over exactly to the replacing file.
  for (const mode_t mode : {0600, 0640, 0444, 0755, 02750}) {
    SCOPED_TRACE(mode);
    writeFile("target.bin", "old");
    setMode("target.bin", mode);
    replace(pathOf("target.bin"), "new");
    EXPECT_EQ(readFile("target.bin"), "new");
    EXPECT_EQ(modeOf("target.bin"), mode);
  }
  // A new file is made as any file the writer creates.
  const mode_t previous = ::umask(022);
  // umask 022 is in force only around this call; the file made fresh must come out as 0644.
  replace(pathOf("new.bin"), "new");
  ::umask(previous);
  EXPECT_EQ(modeOf("new.bin"), 0644u);
}

TEST_F(CReplaceFileWriterTest, TheNewFileKeepsTheTargetsOwnerAndGroupWhereTheProcessMaySetThem) {
  // Only root can give a file to another owner, so other users skip this test.
  if (::geteuid() != 0) GTEST_SKIP() << "only a privileged process may hand a file to another owner";
  writeFile("target.bin", "old");
  // The owner and group are set to ids other than root's, which the replacing file must then carry
  // as well.
  ASSERT_EQ(::chown(pathOf("target.bin").c_str(), 65534, 65533), 0);
  setMode("target.bin", 02640);
  replace(pathOf("target.bin"), "new");
  struct stat status {};
  ASSERT_EQ(::stat(pathOf("target.bin").c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, 65534u);
  EXPECT_EQ(status.st_gid, 65533u);
  EXPECT_EQ(status.st_mode & 07777, 02640u) << "the set-group-id bit survives the change of owner";
}

TEST_F(CReplaceFileWriterTest, ALinkedTargetReplacesTheFileTheLinkLeadsToAndTheLinkStays) {
  fs::create_directory(pathOf("synced"));
  writeFile("synced/real.bin", "old");
  setMode("synced/real.bin", 0600);
  const struct {
    const char* link;
    std::string destination;
  } cases[] = {{"relative.bin", "synced/real.bin"}, {"absolute.bin", pathOf("synced/real.bin")}, {"chain.bin", "relative.bin"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    fs::create_symlink(c.destination, pathOf(c.link));
    CReplaceFileWriter writer;
    ASSERT_FALSE(writer.open(target(c.link)));
    EXPECT_FALSE(writer.write(c.link, int(std::string(c.link).size())));
    // The temporary file appears in synced, beside real.bin, and not beside the link.
    const std::vector<std::string> during = names("synced");
    ASSERT_EQ(during.size(), 2u);
    EXPECT_EQ(during[0].rfind(".tmp-", 0), 0u) << "the new file is made beside the linked file";
    ASSERT_FALSE(writer.commit());

    EXPECT_TRUE(fs::is_symlink(pathOf(c.link)));
    // The link keeps its own text, so the writer replaced the file it leads to and not the link
    // itself.
    EXPECT_EQ(fs::read_symlink(pathOf(c.link)).string(), c.destination);
    EXPECT_EQ(readFile("synced/real.bin"), c.link);
    EXPECT_EQ(modeOf("synced/real.bin"), 0600u);
  }
  // All links remain, and no temporary file is left in either folder.
  EXPECT_EQ(names(), (std::vector<std::string>{"absolute.bin", "chain.bin", "relative.bin", "synced"}));
  EXPECT_EQ(names("synced"), std::vector<std::string>{"real.bin"});
}

TEST_F(CReplaceFileWriterTest, ALinkThatLeadsToNoFileFailsWithItsReasonAndWritesNothing) {
  fs::create_symlink("missing/none.bin", pathOf("dangling.bin"));
  fs::create_symlink("loop-b.bin", pathOf("loop-a.bin"));
  fs::create_symlink("loop-a.bin", pathOf("loop-b.bin"));
  const struct {
    const char* link;
    const char* destination;
    int error;
  } cases[] = {{"dangling.bin", "missing/none.bin", ENOENT}, {"loop-a.bin", "loop-b.bin", ELOOP}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    const std::string expected = "The file '" + pathOf(c.link) + "' is a link to '" + c.destination +
                                 "', which leads to no file (error " + std::to_string(c.error) + ").";
    CReplaceFileWriter writer;
    const std::string message = messageOf(writer.open(target(c.link)));
    EXPECT_NE(message.find(expected), std::string::npos) << message;
    EXPECT_FALSE(writer.isPending());
    EXPECT_EQ(writer.getDescriptor(), -1);
    // The one-call writeCompressedFile must fail with the same message before it writes anything.
    const std::string direct = messageOf(CReplaceFileWriter::writeCompressedFile(target(c.link), CByteBuffer(), 1));
    EXPECT_NE(direct.find(expected), std::string::npos) << direct;
  }
  EXPECT_EQ(names(), (std::vector<std::string>{"dangling.bin", "loop-a.bin", "loop-b.bin"}));
  EXPECT_EQ(fs::read_symlink(pathOf("dangling.bin")).string(), "missing/none.bin");
}

TEST_F(CReplaceFileWriterTest, ANameOfTheLongestLengthTheFolderAllowsIsWrittenAndReplaced) {
  // _PC_NAME_MAX is the longest single name this folder accepts; it must exceed the temporary name
  // for the test to mean anything.
  const long longest = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  ASSERT_GT(longest, long(TempNameLength));
  const std::string name(std::size_t(longest), 'n');
  replace(pathOf(name), "first");
  EXPECT_EQ(readFile(name), "first");
  replace(pathOf(name), "second");
  EXPECT_EQ(readFile(name), "second");
  EXPECT_EQ(names(), std::vector<std::string>{name});

  // One byte more is the folder's refusal, and leaves nothing behind.
  CReplaceFileWriter writer;
  // One character over the limit: either open or commit must fail with ENAMETOOLONG, and nothing
  // may stay behind.
  CErrorCode err = writer.open(target(name + "n"));
  if (!err) err = writer.commit();
  const std::string message = messageOf(std::move(err));
  EXPECT_NE(message.find("(error " + std::to_string(ENAMETOOLONG) + ")"), std::string::npos) << message;
  EXPECT_EQ(names(), std::vector<std::string>{name});
}

TEST_F(CReplaceFileWriterTest, ATargetNamedWithoutAFolderIsReplacedInTheWorkingFolder) {
  writeFile("plain.bin", "old");
  setMode("plain.bin", 0600);
  const fs::path previous = fs::current_path();
  // With the folder as the working folder, replace is given a bare name with no folder part.
  fs::current_path(folder);
  replace("plain.bin", "new");
  // Restored at once, so later code sees the working folder it had before.
  fs::current_path(previous);
  EXPECT_EQ(readFile("plain.bin"), "new");
  EXPECT_EQ(modeOf("plain.bin"), 0600u);
  EXPECT_EQ(names(), std::vector<std::string>{"plain.bin"});
}

TEST_F(CReplaceFileWriterTest, AFailedWriteThroughALinkLeavesTheLinkedFileAndNoStrayFile) {
  fs::create_directory(pathOf("synced"));
  const std::string old = "0123456789abcdef-old";
  writeFile("synced/real.bin", old);
  setMode("synced/real.bin", 0600);
  fs::create_symlink("synced/real.bin", pathOf("link.bin"));
  const std::string large(5000, 'n');
  {
    CReplaceFileWriter writer;
    ASSERT_FALSE(writer.open(target("link.bin")));
    // The limit is declared after the writer, so it ends first, and the writer's cleanup at the
    // end of the block runs without it.
    const test::CFileSizeLimit limit(16);
    EXPECT_TRUE(writer.write(large.data(), int(large.size())));
  }
  EXPECT_EQ(readFile("synced/real.bin"), old);
  EXPECT_EQ(modeOf("synced/real.bin"), 0600u);
  EXPECT_TRUE(fs::is_symlink(pathOf("link.bin")));
  EXPECT_EQ(names("synced"), std::vector<std::string>{"real.bin"});
  // Neither the linked folder nor the top folder keeps a temporary file.
  EXPECT_EQ(names(), (std::vector<std::string>{"link.bin", "synced"}));
}

TEST_F(CReplaceFileWriterTest, TellsATargetThatIsNoRegularFile) {
  writeFile("regular.bin", "x");
  fs::create_directory(pathOf("folder"));
  fs::create_symlink("regular.bin", pathOf("to-regular.bin"));
  fs::create_symlink("/dev/null", pathOf("to-null"));
  fs::create_symlink("missing.bin", pathOf("dangling.bin"));
  // The named pipe at this path is one of the non-regular targets below.
  test::CFifoReader fifo(pathOf("pipe"));
  ASSERT_TRUE(fifo.isReady());
  const struct {
    std::string path;
    bool nonRegular;
  } cases[] = {{"/dev/null", true},          {pathOf("pipe"), true},         {pathOf("folder"), true},
               {pathOf("to-null"), true},    {pathOf("regular.bin"), false}, {pathOf("to-regular.bin"), false},
               {pathOf("missing.bin"), false}, {pathOf("dangling.bin"), false}, {"", false}};
  // Links are followed: a link to /dev/null is non-regular, and one to a regular file is not. A
  // missing path, a dangling link and an empty path are not non-regular.
  for (const auto& c : cases) EXPECT_EQ(CReplaceFileWriter::isNonRegular(CString(c.path.c_str())), c.nonRegular) << c.path;
}

// A device, a pipe (named, or a link to one) is written into and stays what it was; nothing is
// made beside it. A regular or missing target is replaced whole, as without WriteInto.
TEST_F(CReplaceFileWriterTest, WriteIntoWritesATargetThatIsNoRegularFileInPlace) {
  using Into = CReplaceFileWriter::NonRegularTarget;
  const std::string content(200000, 'w');  // more than a pipe holds: the reader must take it as it comes
  {
    test::CFifoReader fifo(pathOf("pipe"));
    ASSERT_TRUE(fifo.isReady());
    fs::create_symlink("pipe", pathOf("to-pipe"));
    // The pipe and the link to it are written through the same reader, so fifo.finish() sees the
    // content twice.
    for (const char* name : {"pipe", "to-pipe"}) {
      SCOPED_TRACE(name);
      CReplaceFileWriter writer;
      // messageOf gives "<success>" when there is no error, so a failure shows its message in the
      // assertion.
      ASSERT_EQ(messageOf(writer.open(target(name), Into::WriteInto)), "<success>");
      EXPECT_TRUE(writer.isInPlace());
      EXPECT_TRUE(writer.isPending());
      EXPECT_EQ(names(), (std::vector<std::string>{"pipe", "to-pipe"})) << "nothing is made beside it";
      EXPECT_EQ(messageOf(writer.write(content.data(), int(content.size()))), "<success>");
      EXPECT_EQ(messageOf(writer.commit()), "<success>");
      EXPECT_FALSE(writer.isPending());
      EXPECT_FALSE(writer.isInPlace());
      EXPECT_EQ(writer.getDescriptor(), -1);
    }
    EXPECT_EQ(fifo.finish(), content + content);
    EXPECT_TRUE(fs::is_fifo(pathOf("pipe")));
    EXPECT_TRUE(fs::is_symlink(pathOf("to-pipe")));
  }
  // makeDeviceNode may be refused, and then this part is skipped.
  if (test::makeDeviceNode(pathOf("null"), 1, 3)) {
    // The node number is compared after the write to show the device was written into, not
    // replaced.
    const unsigned long long node = test::nodeOf(pathOf("null"));
    ASSERT_EQ(messageOf(CReplaceFileWriter::writeFile(target("null"), content.data(), int(content.size()), Into::WriteInto)),
              "<success>");
    EXPECT_EQ(test::nodeOf(pathOf("null")), node) << "the device node stays";
  }

  writeFile("regular.bin", "old");
  for (const char* name : {"regular.bin", "new.bin"}) {
    SCOPED_TRACE(name);
    CReplaceFileWriter writer;
    ASSERT_EQ(messageOf(writer.open(target(name), Into::WriteInto)), "<success>");
    EXPECT_FALSE(writer.isInPlace());
    EXPECT_FALSE(writer.write("new", 3));
    // For a regular or missing target, WriteInto still uses a temporary file, which sorts first
    // because of its dot.
    EXPECT_EQ(names().front().rfind(".tmp-", 0), 0u) << "a new file beside it";
    ASSERT_FALSE(writer.commit());
    EXPECT_EQ(readFile(name), "new");
  }
}

// A path that names a descriptor of the process open for writing is that descriptor, as typed;
// any other path, a closed descriptor or one only for reading, is opened as a path. The number
// a path names is read alike, whether its descriptor is open or not.
TEST_F(CReplaceFileWriterTest, OwnDescriptorOfNamesADescriptorOpenForWriting) {
  int ends[2] = {-1, -1};
  // A socket has no path to open, so only a descriptor number can name it.
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
  // closed is opened for writing and then closed, so its number names a descriptor that no longer
  // exists.
  const int reading = ::open("/dev/null", O_RDONLY | O_CLOEXEC), closed = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  ASSERT_NE(reading, -1);
  ASSERT_NE(closed, -1);
  ::close(closed);
  // stdin, stdout and stderr count only if they are open for writing in this run, so their
  // expected value is computed from their access mode.
  const auto ownIfWritable = [](int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags != -1 && (flags & O_ACCMODE) != O_RDONLY ? fd : -1;
  };
  const std::string socket = std::to_string(ends[1]);
  const struct {
    std::string path;
    int descriptor;  // ownDescriptorOf
    int named;       // descriptorNamedBy
  } cases[] = {{"/dev/fd/" + socket, ends[1], ends[1]},
               {"/proc/self/fd/" + socket, ends[1], ends[1]},
               {"/dev/stdout", ownIfWritable(1), 1},
               {"/dev/stderr", ownIfWritable(2), 2},
               {"/dev/stdin", ownIfWritable(0), 0},
               {"/dev/fd/" + std::to_string(reading), -1, reading},
               {"/dev/fd/" + std::to_string(closed), -1, closed},
               {"/proc/self/fd/" + std::to_string(closed), -1, closed},
               {"/dev/fd/", -1, -1},
               {"/dev/fd/" + socket + "x", -1, -1},
               {"/dev/fd/-1", -1, -1},
               {"/dev/fd/99999999999", -1, -1},
               {"/dev/./stdout", -1, -1},
               {"/dev/fd/../stdout", -1, -1},
               {pathOf("1"), -1, -1},
               {"", -1, -1}};
  // /dev/fd/ and /proc/self/fd/ forms name a descriptor. '.' or '..' in the path, trailing
  // characters, a negative or too-large number, or a file named 1 name none. descriptorNamedBy
  // reads the number even for a closed or read-only descriptor.
  for (const auto& c : cases) {
    EXPECT_EQ(CReplaceFileWriter::ownDescriptorOf(CString(c.path.c_str())), c.descriptor) << c.path;
    EXPECT_EQ(CReplaceFileWriter::descriptorNamedBy(CString(c.path.c_str())), c.named) << c.path;
  }
  // The socket path counts as written into, because it names a descriptor open for writing.
  EXPECT_TRUE(CReplaceFileWriter::isWrittenInto(CString(("/dev/fd/" + socket).c_str())));
  ::close(reading);
  ::close(ends[0]);
  ::close(ends[1]);
}

// WriteInto writes a path that names a descriptor of the process through a copy of it, and
// leaves it open: into a socket, which cannot be opened by a path, and into a regular file,
// which is written from the descriptor's position on and stays the file it was.
TEST_F(CReplaceFileWriterTest, WriteIntoWritesThroughADescriptorOfTheProcess) {
  using Into = CReplaceFileWriter::NonRegularTarget;
  int ends[2] = {-1, -1};
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
  writeFile("regular.bin", "old content");
  // O_TRUNC followed by writing "head " leaves the descriptor at position 5, where the writer must
  // carry on.
  const int regular = ::open(pathOf("regular.bin").c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  ASSERT_NE(regular, -1);
  ASSERT_EQ(::write(regular, "head ", 5), 5);
  struct stat before {};
  // The inode is compared after the writes to show the file was written through and not replaced.
  ASSERT_EQ(::stat(pathOf("regular.bin").c_str(), &before), 0);

  // The socket is written twice, once through each path form, and the regular file once.
  for (const std::string& path : {"/dev/fd/" + std::to_string(ends[1]), "/proc/self/fd/" + std::to_string(ends[1]),
                                  "/dev/fd/" + std::to_string(regular)}) {
    SCOPED_TRACE(path);
    CReplaceFileWriter writer;
    ASSERT_EQ(messageOf(writer.open(CString(path.c_str()), Into::WriteInto)), "<success>");
    EXPECT_TRUE(writer.isInPlace());
    EXPECT_EQ(messageOf(writer.write("written", 7)), "<success>");
    EXPECT_EQ(messageOf(writer.commit()), "<success>");
    EXPECT_FALSE(writer.isPending());
  }
  // F_GETFD succeeds only on an open descriptor, so the writer did not close the original.
  EXPECT_NE(::fcntl(ends[1], F_GETFD), -1) << "the descriptor stays open";
  ::close(ends[1]);
  std::string arrived;
  char chunk[256];
  // ends[1] was closed just before, so read returns 0 after the data and the loop ends.
  for (ssize_t n; (n = ::read(ends[0], chunk, sizeof chunk)) > 0;) arrived.append(chunk, std::size_t(n));
  ::close(ends[0]);
  EXPECT_EQ(arrived, "writtenwritten");

  ASSERT_EQ(::write(regular, " tail", 5), 5) << "the descriptor stays open";
  ::close(regular);
  // The writer continued at position 5 and left the shared position after its bytes, so " tail"
  // follows "written".
  EXPECT_EQ(readFile("regular.bin"), "head written tail");
  struct stat after {};
  ASSERT_EQ(::stat(pathOf("regular.bin").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "written through, not replaced";
  EXPECT_EQ(names(), (std::vector<std::string>{"regular.bin"})) << "nothing is made beside it";
}

// A write that fails in place is reported; commit and abandon then close the target, which
// stays what it was (what reached it cannot be taken back).
TEST_F(CReplaceFileWriterTest, AFailedWriteInPlaceIsReportedAndTheTargetStays) {
  using Into = CReplaceFileWriter::NonRegularTarget;
  // The write to a pipe whose reader is gone must come back as EPIPE, checked below, rather than
  // stop the process; ignored lasts for the whole test.
  const test::CIgnoredBrokenPipe ignored;
  const std::string content(200000, 'w');
  {
    // This reader takes only 10 bytes, as the check after abandon shows, so the long write then
    // fails.
    test::CFifoReader fifo(pathOf("pipe"), 10);
    ASSERT_TRUE(fifo.isReady());
    CReplaceFileWriter writer;
    ASSERT_EQ(messageOf(writer.open(target("pipe"), Into::WriteInto)), "<success>");
    const std::string message = messageOf(writer.write(content.data(), int(content.size())));
    EXPECT_NE(message.find("Unable to write to file '" + pathOf("pipe") + "' (error " + std::to_string(EPIPE) + ")."),
              std::string::npos)
        << message;
    writer.abandon();
    EXPECT_FALSE(writer.isPending());
    EXPECT_EQ(fifo.finish(), content.substr(0, 10));
    EXPECT_TRUE(fs::is_fifo(pathOf("pipe")));
  }
  // When the node cannot be made, the ENOSPC case is skipped.
  if (test::makeDeviceNode(pathOf("full"), 1, 7)) {
    const unsigned long long node = test::nodeOf(pathOf("full"));
    const std::string message =
        messageOf(CReplaceFileWriter::writeFile(target("full"), content.data(), int(content.size()), Into::WriteInto));
    EXPECT_NE(message.find("Unable to write to file '" + pathOf("full") + "' (error " + std::to_string(ENOSPC) + ")."),
              std::string::npos)
        << message;
    EXPECT_EQ(test::nodeOf(pathOf("full")), node);
  }
  // No in-place write, failed or not, leaves a temporary file in the folder.
  for (const std::string& name : names()) EXPECT_EQ(name.rfind(".tmp-", 0), std::string::npos) << name;

  // A folder is no file to write into.
  fs::create_directory(pathOf("folder"));
  // A folder is refused when opened to write into it, with EISDIR, instead of getting a temporary
  // file beside it.
  const std::string message = messageOf(CReplaceFileWriter::writeFile(target("folder"), "x", 1, Into::WriteInto));
  EXPECT_NE(message.find("Unable to open '" + pathOf("folder") + "' to write into it (error " + std::to_string(EISDIR) + ")."),
            std::string::npos)
      << message;
}

}  // namespace
}  // namespace qen
