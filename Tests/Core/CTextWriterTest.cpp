/*
 * Checks CTextWriter against real files in a scratch folder: each test opens a writer on a path or
 * on a CFileReader's file, writes lines, closes or destroys it, then compares the file's bytes.
 * Cases cover cutting off older content, UTF-8 output, many lines through the buffer, flushing by
 * the destructor, taking over a reader's file from its start, closing the previous file on a new
 * open, and the errors for a read-only reader and an unopenable path.
 */
#include "Core/CTextWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Core/CFileReader.h"
#include "ScratchFiles.h"

namespace qen {
namespace {

using testfiles::fromUTF8;
using testfiles::ScratchFolder;
using testfiles::toUTF8;

// Opening by path cuts the file, so the longer old content is gone and only the written line with
// its line feed remains.
TEST(CTextWriter, WritesLinesAndCutsOffOlderContent) {
  ScratchFolder folder;
  const std::string path = folder.file("out.txt");
  testfiles::writeBytes(path, "a much longer old content\nwith lines\n");
  CTextWriter writer;
  ASSERT_FALSE(isError(writer.open(path.c_str())));
  ASSERT_FALSE(isError(writer.writeLine("ab")));
  ASSERT_FALSE(isError(writer.close()));
  EXPECT_EQ(testfiles::readBytes(path), "ab\n");
}

TEST(CTextWriter, WritesUtf8) {
  ScratchFolder folder;
  const std::string path = folder.file("utf8.txt");
  CTextWriter writer;
  ASSERT_FALSE(isError(writer.open(path.c_str())));
  // The bytes written must match the UTF-8 bytes the CString was built from; an empty CString
  // gives a lone line feed.
  ASSERT_FALSE(isError(writer.writeLine(fromUTF8("caf\xC3\xA9"))));
  ASSERT_FALSE(isError(writer.writeLine(fromUTF8("\xE2\x82\xAC \xF0\x9F\x98\x80"))));
  ASSERT_FALSE(isError(writer.writeLine(CString())));
  ASSERT_FALSE(isError(writer.close()));
  EXPECT_EQ(testfiles::readBytes(path), "caf\xC3\xA9\n\xE2\x82\xAC \xF0\x9F\x98\x80\n\n");
}

TEST(CTextWriter, ManyLinesPassThroughTheBuffer) {
  ScratchFolder folder;
  const std::string path = folder.file("many.txt");
  std::string expected;
  CTextWriter writer;
  ASSERT_FALSE(isError(writer.open(path.c_str())));
  // All 5000 lines must come out in order, with nothing lost or repeated across buffer flushes.
  for (int i = 0; i < 5000; ++i) {
    const std::string line = "line " + std::to_string(i);
    expected += line + "\n";
    ASSERT_FALSE(isError(writer.writeLine(line.c_str())));
  }
  ASSERT_FALSE(isError(writer.close()));
  EXPECT_EQ(testfiles::readBytes(path), expected);
}

TEST(CTextWriter, DestructorFlushesWhatIsBuffered) {
  ScratchFolder folder;
  const std::string path = folder.file("flush.txt");
  {
    CTextWriter writer;
    ASSERT_FALSE(isError(writer.open(path.c_str())));
    ASSERT_FALSE(isError(writer.writeLine("kept")));
  }
  EXPECT_EQ(testfiles::readBytes(path), "kept\n");
}

TEST(CTextWriter, ContinuesOnAWritableReadersFileFromTheStart) {
  ScratchFolder folder;
  const std::string path = folder.file("shared.txt");
  testfiles::writeBytes(path, "old old old\n");
  CFileReader reader;
  // Opened writable and moved 4 bytes in; the writer still starts at offset 0 and cuts the rest,
  // leaving only "new\n".
  ASSERT_FALSE(isError(reader.open(path.c_str(), true)));
  char skipped[4];
  ASSERT_FALSE(isError(reader.read(skipped, 4)));
  CTextWriter writer;
  ASSERT_FALSE(isError(writer.open(reader)));
  ASSERT_FALSE(isError(writer.writeLine("new")));
  ASSERT_FALSE(isError(writer.close()));
  EXPECT_EQ(testfiles::readBytes(path), "new\n");
}

// The number of descriptors the process has open.
int openDescriptorCount() {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++count;
  }
  return count;
}

TEST(CTextWriter, TakingOverAnotherFileClosesTheOneOpenBefore) {
  ScratchFolder folder;
  const std::string first = folder.file("first.txt");
  const std::string second = folder.file("second.txt");
  testfiles::writeBytes(first, "old first\n");
  const int before = openDescriptorCount();
  {
    CTextWriter writer;
    ASSERT_FALSE(isError(writer.open(first.c_str())));
    ASSERT_FALSE(isError(writer.writeLine("one")));
    CFileReader reader;
    ASSERT_FALSE(isError(reader.open(second.c_str(), true)));
    // Taking over the reader's file must close first.txt after writing its "one\n", or the count
    // after the block would be higher.
    ASSERT_FALSE(isError(writer.open(reader)));
    ASSERT_FALSE(isError(writer.writeLine("two")));
    ASSERT_FALSE(isError(writer.close()));
  }
  EXPECT_EQ(openDescriptorCount(), before) << "no descriptor is left behind";
  EXPECT_EQ(testfiles::readBytes(first), "one\n");
  EXPECT_EQ(testfiles::readBytes(second), "two\n");
}

TEST(CTextWriter, RefusesAReadOnlyReadersFile) {
  ScratchFolder folder;
  const std::string path = folder.file("ro.txt");
  testfiles::writeBytes(path, "x");
  CFileReader reader;
  ASSERT_FALSE(isError(reader.open(path.c_str(), false)));
  CTextWriter writer;
  CString message;
  // A reader opened with false is read-only, so open refuses it, and true adds the writer's source
  // location.
  ASSERT_TRUE(isError(writer.open(reader), message, true));
  EXPECT_NE(toUTF8(message).find("is not writable"), std::string::npos) << toUTF8(message);
  EXPECT_NE(toUTF8(message).find("Sources/Core/CTextWriter( "), std::string::npos) << toUTF8(message);
}

TEST(CTextWriter, ReportsAFileThatCannotBeOpened) {
  ScratchFolder folder;
  CTextWriter writer;
  CString message;
  // The path lies in a folder that does not exist, so the file cannot be created.
  ASSERT_TRUE(isError(writer.open(folder.file("no/such/folder.txt").c_str()), message, false));
  EXPECT_NE(toUTF8(message).find("Unable to open file"), std::string::npos) << toUTF8(message);
}

}  // namespace
}  // namespace qen
