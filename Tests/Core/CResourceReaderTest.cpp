/*
 * Tests a reader that opens a name as a resource block registered in the process and, when no
 * block has that exact name, as a file on disk. An embedded resource is read in place from the
 * registered bytes after their four-byte size prefix, while a file goes through a file reader that
 * exposes no data pointer. The fixture registers TestBlock under "Test/Greeting.txt" before each
 * test, and diskFile writes a temporary file holding "disk" for the fallback cases. The tests
 * cover in-place reads, error chains that name inner and outer sources, case-sensitive names,
 * reopening, tryOpen and tryOpenEmbedded, and calls made before any open.
 */
#include "Core/CResourceReader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "Core/CSystem.h"
#include "StreamTestSupport.h"

namespace qen {
namespace {

using test::messageOf;

// An embedded resource as the build lays it out: a 32-bit little-endian size, then the bytes.
const unsigned char TestBlock[] = {5, 0, 0, 0, 'h', 'e', 'l', 'l', 'o'};

/// The path of a temporary file holding "disk", or empty when it cannot be written.
std::string diskFile(const char* name) {
  // The name is appended directly to the TempDir() path, so the caller's name carries no separator
  // of its own.
  const std::string path = ::testing::TempDir() + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  // Callers check for the empty result with ASSERT_FALSE(path.empty()), so a test stops instead of
  // running against a missing file.
  if (!f) return std::string();
  std::fputs("disk", f);
  std::fclose(f);
  return path;
}

class CResourceReaderTest : public ::testing::Test {
 protected:
  // Runs before every fixture test, so the block is registered again for each one; the
  // CallsBeforeOpenFail test uses no fixture and registers nothing.
  void SetUp() override { CResourceReader::registerResourceBlock(CString("Test/Greeting.txt"), TestBlock); }
};

TEST_F(CResourceReaderTest, OpensARegisteredResourceInPlace) {
  CResourceReader reader;
  ASSERT_FALSE(reader.open(CString("Test/Greeting.txt")));
  // The pointer is TestBlock plus 4, past the size prefix, which shows the reader serves the
  // registered bytes without copying them.
  EXPECT_EQ(reader.getDataPtr(), TestBlock + 4);
  long long size = 0;
  EXPECT_FALSE(reader.getSize(size));
  EXPECT_EQ(size, 5);
  char text[5];
  EXPECT_FALSE(reader.read(text, 5));
  EXPECT_EQ(std::string(text, 5), "hello");
  // Once all five of the five bytes are read, the data pointer is expected to be null.
  EXPECT_EQ(reader.getDataPtr(), nullptr);
  int count = 3;
  // A streamed read at the end succeeds and sets count to 0, whereas a plain read past the end
  // fails.
  EXPECT_FALSE(reader.readStreamed(text, count));
  EXPECT_EQ(count, 0);
  EXPECT_FALSE(reader.setPosition(1));
  EXPECT_FALSE(reader.skip(1));
  long long position = 0;
  EXPECT_FALSE(reader.getPosition(position));
  // Position 2 is setPosition(1) plus skip(1).
  EXPECT_EQ(position, 2);
}

TEST_F(CResourceReaderTest, AddsItsLocationToInnerErrors) {
  CResourceReader reader;
  ASSERT_FALSE(reader.open(CString("Test/Greeting.txt")));
  char text[6];
  // Asking for 6 of 5 bytes fails in the memory reader, and the resource reader adds its own
  // source line after the inner message.
  const std::string lines = test::linesOf(reader.read(text, 6));
  EXPECT_NE(lines.find("Premature end of memory resource while reading (pos 0, count 6, size 5).\n"
                       "Sources/Core/CMemoryReader( "),
            std::string::npos);
  EXPECT_NE(lines.find("Sources/Core/CResourceReader( "), std::string::npos);
}

TEST_F(CResourceReaderTest, NamesMatchExactlyElseTheNameIsAFile) {
  CResourceReader reader;
  CErrorCode err = reader.open(CString("test/greeting.txt"));
  const std::string lines = test::linesOf(std::move(err));
  // rfind(..., 0) == 0 checks that the text is a prefix, so the file reader's message comes first.
  // The lowercase name does not match the registered one and is tried as a file.
  EXPECT_EQ(lines.rfind("Unable to open file 'test/greeting.txt' for reading (error 2).\nSources/Core/CFileReader( ", 0), 0u)
      << lines;
  EXPECT_NE(lines.find("Sources/Core/CResourceReader( "), std::string::npos);
  EXPECT_EQ(reader.getDataPtr(), nullptr);
  char byte;
  const std::string readLines = test::linesOf(reader.read(&byte, 1));
  // After the failed open the reader keeps the failed file reader, so a later read still reports
  // that path.
  EXPECT_NE(readLines.find("test/greeting.txt"), std::string::npos) << "the failed file reader names the path";
}

TEST_F(CResourceReaderTest, FallsBackToAFile) {
  const std::string path = diskFile("resource-reader-file.bin");
  ASSERT_FALSE(path.empty());
  CResourceReader reader;
  ASSERT_FALSE(reader.open(CString(path.c_str())));
  EXPECT_EQ(reader.getDataPtr(), nullptr) << "a file has no pointer";
  long long size = 0;
  EXPECT_FALSE(reader.getSize(size));
  EXPECT_EQ(size, 4);
  char text[4];
  EXPECT_FALSE(reader.read(text, 4));
  EXPECT_EQ(std::string(text, 4), "disk");
  // Another open replaces the file reader with the embedded resource.
  ASSERT_FALSE(reader.open(CString("Test/Greeting.txt")));
  EXPECT_EQ(reader.getDataPtr(), TestBlock + 4);
  std::remove(path.c_str());
}

TEST_F(CResourceReaderTest, TryOpenOpensWhatOpenOpensAndOnlyTellsWhenNothingIsThere) {
  const std::string path = diskFile("resource-reader-try.bin");
  ASSERT_FALSE(path.empty());
  // Each case gives whether tryOpen should succeed and, if it does, the first byte a read returns.
  const struct {
    std::string name;
    bool opens;
    std::string first;
  } cases[] = {{"Test/Greeting.txt", true, "h"}, {path, true, "d"}, {"test/greeting.txt", false, ""},
               {::testing::TempDir() + "resource-reader-none.bin", false, ""}};
  for (const auto& c : cases) {
    CResourceReader reader;
    ASSERT_EQ(reader.tryOpen(CString(c.name.c_str())), c.opens) << c.name;
    char byte = 0;
    CErrorCode err = reader.read(&byte, 1);
    if (c.opens) {
      EXPECT_FALSE(err) << c.name;
      EXPECT_EQ(std::string(1, byte), c.first) << c.name;
    } else {
      // Even after tryOpen returns false, a read names the path that was tried.
      EXPECT_NE(test::linesOf(std::move(err)).find(c.name), std::string::npos) << "the failed reader names " << c.name;
    }
  }
  std::remove(path.c_str());
}

TEST_F(CResourceReaderTest, TryOpenEmbeddedNeverOpensAFile) {
  const std::string path = diskFile("resource-reader-embedded.bin");
  ASSERT_FALSE(path.empty());
  // The bare file name after the last '/', resolved against the working folder set below.
  const std::string relative = path.substr(path.rfind('/') + 1);
  char previous[4096];
  ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
  // Moving into the temp folder makes the relative name point to a real file, so a reader that
  // fell back to files would open it.
  ASSERT_EQ(::chdir(::testing::TempDir().c_str()), 0);
  CResourceReader reader;
  const bool openedAbsolute = reader.tryOpenEmbedded(CString(path.c_str()));
  const bool openedRelative = reader.tryOpenEmbedded(CString(relative.c_str()));
  char byte = 0;
  // Neither refusal leaves a failed file reader behind, so the read reports that nothing was
  // opened. With tryOpen, by contrast, the read names the path.
  const std::string afterRefusal = test::linesOf(reader.read(&byte, 1));
  const bool openedEmbedded = reader.tryOpenEmbedded(CString("Test/Greeting.txt"));
  // The working folder is restored before the checks, so no failure leaves the process in the temp
  // folder.
  ASSERT_EQ(::chdir(previous), 0);
  EXPECT_FALSE(openedAbsolute);
  EXPECT_FALSE(openedRelative) << "a file in the working folder is no embedded resource";
  EXPECT_NE(afterRefusal.find("No resource has been opened."), std::string::npos) << afterRefusal;
  EXPECT_TRUE(openedEmbedded);
  EXPECT_EQ(reader.getDataPtr(), TestBlock + 4);
  std::remove(path.c_str());
}

// Uses no fixture, so no block is registered; every accessor gives the same message, and the
// pointer stays null.
TEST(CResourceReader, CallsBeforeOpenFail) {
  CResourceReader reader;
  char byte;
  int count = 1;
  long long value = 0;
  EXPECT_EQ(messageOf(reader.read(&byte, 1)), "No resource has been opened.");
  EXPECT_EQ(messageOf(reader.readStreamed(&byte, count)), "No resource has been opened.");
  EXPECT_EQ(messageOf(reader.skip(1)), "No resource has been opened.");
  EXPECT_EQ(messageOf(reader.getPosition(value)), "No resource has been opened.");
  EXPECT_EQ(messageOf(reader.setPosition(0)), "No resource has been opened.");
  EXPECT_EQ(messageOf(reader.getSize(value)), "No resource has been opened.");
  EXPECT_EQ(reader.getDataPtr(), nullptr);
}

}  // namespace
}  // namespace qen
