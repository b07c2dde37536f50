#include "Core/CReplaceFileWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "FileSizeLimitSupport.h"
#include "FileTestSupport.h"
#include "StreamTestSupport.h"

namespace qen {
namespace {

namespace fs = std::filesystem;
using test::messageOf;

class CReplaceFileWriterTest : public test::CTempFolderTest {
 protected:
  /// The names in the folder, hidden ones too, sorted.
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder)) found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
  }
  CString target(const char* name = "target.bin") const { return CString(pathOf(name).c_str()); }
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
  EXPECT_EQ(during[0].rfind(".target.bin.tmp-", 0), 0u) << "the new file is hidden beside the target";

  ASSERT_FALSE(writer.commit());
  EXPECT_FALSE(writer.isPending());
  EXPECT_EQ(writer.getDescriptor(), -1);
  EXPECT_EQ(readFile("target.bin"), "new");
  EXPECT_EQ(names(), std::vector<std::string>{"target.bin"});
}

TEST_F(CReplaceFileWriterTest, CreatesAMissingTargetAndSeeksLikeAFileWriter) {
  CReplaceFileWriter writer;
  ASSERT_FALSE(writer.open(target()));
  EXPECT_FALSE(writer.write("abcdef", 6));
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
      const test::CFileSizeLimit limit(16);
      err = writer.write(large.data(), int(large.size()));
    }
    EXPECT_TRUE(err);
    // The caller gives up; the writer goes without commit.
  }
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
  ASSERT_FALSE(writer.open(target("second.bin")));
  EXPECT_FALSE(writer.write("2", 1));
  ASSERT_FALSE(writer.commit());
  EXPECT_EQ(names(), std::vector<std::string>{"second.bin"});
}

TEST_F(CReplaceFileWriterTest, FailedOpenLeavesNothing) {
  CReplaceFileWriter writer;
  const std::string missing = pathOf("no/such/target.bin");
  const std::string message = messageOf(writer.open(CString(missing.c_str())));
  EXPECT_NE(message.find("Unable to open file '" + folder + "no/such/.target.bin.tmp-"), std::string::npos) << message;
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
  const std::string message = messageOf(writer.commit());
  EXPECT_NE(message.find("Unable to replace the file '" + pathOf("target.bin") + "' (error "), std::string::npos)
      << message;
  EXPECT_FALSE(writer.isPending());
  EXPECT_EQ(names(), std::vector<std::string>{"target.bin"});
  EXPECT_EQ(readFile("target.bin/kept"), "kept");
}

}  // namespace
}  // namespace qen
