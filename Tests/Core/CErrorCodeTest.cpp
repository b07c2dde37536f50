/*
 * Tests of createErrorCode and CErrorCode. createErrorCode adds a message line to the error it is
 * given and then a location line, and it leaves out the message line when the message is empty. A
 * message that starts with '@' loses everything up to its first blank. %1 to %5 are replaced by
 * the arguments. The location is the file path with its leading ../ parts and last extension
 * removed, followed by "( line )" and " // context" when a context is given. CErrorCode is a
 * move-only handle that is empty on success. isError consumes it, and getLines, echoLines and
 * printLines turn the lines into text, log lines or stdout output.
 */
#include "Core/CErrorCode.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "Core/CConsoleCapture.h"

namespace qen {
namespace {

// Reads the converted bytes up to the first zero byte.
std::string utf8(CString const& s) {
  CByteBuffer bytes;
  s.convertToUTF8(bytes);
  return reinterpret_cast<char const*>(bytes.getData());
}

std::vector<std::string> linesOf(CErrorCode const& code) {
  std::vector<std::string> out;
  for (int i = 0; i < code->lines.getItemCount(); ++i) out.push_back(utf8(code->lines[i]));
  return out;
}

struct CreateCase {
  const char* what;
  const char* file;
  int line;
  const char* context;
  const char* message;
  std::vector<const char*> args;
  std::vector<std::string> expected;
};

// Lets gtest show only the case name in its output.
void PrintTo(CreateCase const& c, std::ostream* os) { *os << c.what; }

class CErrorCodeCreate : public ::testing::TestWithParam<CreateCase> {};

TEST_P(CErrorCodeCreate, MakesMessageAndLocationLines) {
  const CreateCase& c = GetParam();
  // Arguments the case does not set stay as empty strings.
  CString a[5];
  for (size_t i = 0; i < c.args.size(); ++i) a[i] = CString(c.args[i]);
  const CErrorCode code =
      createErrorCode({}, c.file, c.line, CString(c.context), CString(c.message), a[0], a[1], a[2], a[3], a[4]);
  ASSERT_TRUE(code);
  EXPECT_EQ(linesOf(code), c.expected);
}

// Worked example of the percent rules in the fifth case: %1 to %5 become a to e, %6 and %x become
// nothing, %% becomes %, and a trailing lone % is dropped. So "%1-%2-%3-%4-%5 %6 %% %x end%" gives
// "a-b-c-d-e  %  end".
INSTANTIATE_TEST_SUITE_P(
    Cases, CErrorCodeCreate,
    ::testing::Values(
        CreateCase{"OneArgument", "Sources/Core/CObject.cpp", 12, "",
                   "@qenstr_CObject_runEvent_UnknownEvent Unknown event '%1'.", {"tick"},
                   {"Unknown event 'tick'.", "Sources/Core/CObject( 12 )"}},
        CreateCase{"PathRelativeToTheBuildFolder", "../../Sources/Core/CObject.cpp", 12, "", "Plain", {},
                   {"Plain", "Sources/Core/CObject( 12 )"}},
        CreateCase{"WithContext", "Sources/Core/CObject.cpp", 1750, "ui.main-window",
                   "@qenstr_CObject_runEvent_UnknownEvent Unknown event '%1'.", {"tick"},
                   {"Unknown event 'tick'.", "Sources/Core/CObject( 1750 ) // ui.main-window"}},
        CreateCase{"TwoArguments", "Sources/Core/CFileReader.cpp", 88, "",
                   "@qenstr_CFileReader_open_OpenError Unable to open file '%1' for reading (error %2).",
                   {"/tmp/a.cpf", "2"},
                   {"Unable to open file '/tmp/a.cpf' for reading (error 2).", "Sources/Core/CFileReader( 88 )"}},
        CreateCase{"FiveArgumentsAndPercentRules", "Sources/Core/CObject.cpp", 5, "",
                   "@qenstr_Test_run_Five %1-%2-%3-%4-%5 %6 %% %x end%", {"a", "b", "c", "d", "e"},
                   {"a-b-c-d-e  %  end", "Sources/Core/CObject( 5 )"}},
        CreateCase{"UnusedArgumentsAreIgnored", "Sources/Core/CObject.cpp", 5, "",
                   "@qenstr_CPosStream_getSizeInt_Greater2GB The size of the stream is above allowed 2 GB.",
                   {"x", "y"},
                   {"The size of the stream is above allowed 2 GB.", "Sources/Core/CObject( 5 )"}},
        CreateCase{"KeyWithoutBlankIsKeptWhole", "Sources/Core/CObject.cpp", 3, "", "@qenstr_CObject_run", {},
                   {"@qenstr_CObject_run", "Sources/Core/CObject( 3 )"}},
        CreateCase{"KeyWithNothingAfterTheBlank", "Sources/Core/CObject.cpp", 3, "", "@qenstr_CObject_run ", {},
                   {"", "Sources/Core/CObject( 3 )"}},
        CreateCase{"OnlyTheFirstBlankEndsTheKey", "Sources/Core/CObject.cpp", 3, "", "@key  two blanks", {},
                   {" two blanks", "Sources/Core/CObject( 3 )"}},
        CreateCase{"PlainTextIsKeptWhole", "Sources/Core/CObject.cpp", 3, "", "Plain %1 text", {"old"},
                   {"Plain old text", "Sources/Core/CObject( 3 )"}},
        CreateCase{"EmptyMessageStartsWithAnEmptyLine", "Sources/Core/CObject.cpp", 3, "obj", "", {},
                   {"", "Sources/Core/CObject( 3 ) // obj"}},
        CreateCase{"NegativeLine", "Sources/Core/CObject.cpp", -7, "", "x", {}, {"x", "Sources/Core/CObject( -7 )"}},
        CreateCase{"LineZero", "Sources/Core/CObject.cpp", 0, "", "x", {}, {"x", "Sources/Core/CObject( 0 )"}},
        CreateCase{"DotInAFolderIsNoExtension", "Sources/v1.2/Makefile", 1, "", "x", {},
                   {"x", "Sources/v1.2/Makefile( 1 )"}},
        CreateCase{"OnlyTheLastExtensionIsDropped", "Gfx/font.data.bin", 1, "", "x", {}, {"x", "Gfx/font.data( 1 )"}}),
    [](const ::testing::TestParamInfo<CreateCase>& info) { return std::string(info.param.what); });

// QEN_ERR supplies this test file's path and line number itself.
CErrorCode failDeep() { return QEN_ERR({}, CString("reader"), "@qenstr_CTest_read_Fail Read of '%1' failed.", CString("x.bin")); }
CErrorCode passOnce() {
  // The free getFullName gives empty text, so this location line has no context suffix.
  if (auto err = failDeep()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}
CErrorCode passTwice() {
  if (auto err = passOnce()) return QEN_ERR(std::move(err), CString("ui.top"), "");
  return {};
}

TEST(CErrorCode, EachLevelPassingUpAddsALocationLine) {
  const CErrorCode code = passTwice();
  ASSERT_TRUE(code);
  const auto lines = linesOf(code);
  // One message line, plus one location line for each of the three levels.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "Read of 'x.bin' failed.");
  // rfind with a start position of 0 tests whether the line starts with the given text.
  for (int i = 1; i < 4; ++i) EXPECT_EQ(lines[i].rfind("Tests/Core/CErrorCodeTest( ", 0), 0u) << lines[i];
  EXPECT_NE(lines[1].find(" ) // reader"), std::string::npos);
  EXPECT_EQ(lines[2].substr(lines[2].size() - 2), " )") << "no context outside an object";
  EXPECT_NE(lines[3].find(" ) // ui.top"), std::string::npos);
}

TEST(CErrorCode, PassingOnWithAMessageAddsMessageAndLocation) {
  // The second call has a message of its own, so it adds a message line and then its location line
  // after the first two.
  CErrorCode code = createErrorCode({}, "Sources/Core/CFile.cpp", 10, CString::EmptyString, CString("low"));
  code = createErrorCode(std::move(code), "Sources/Core/CApp.cpp", 20, CString("app"),
                         CString("@qenstr_CApp_init_Load Loading '%1' failed."), CString("SharedData.xml"));
  EXPECT_EQ(linesOf(code), (std::vector<std::string>{"low", "Sources/Core/CFile( 10 )",
                                                      "Loading 'SharedData.xml' failed.",
                                                      "Sources/Core/CApp( 20 ) // app"}));
}

TEST(CErrorCode, KeepsWideTextWhereArgumentsNeedIt) {
  CString euro;
  euro += 0x20AC;
  // A wide argument makes the stored line wide, and it comes out as the euro in UTF-8.
  const CErrorCode code = createErrorCode({}, "F.cpp", 1, CString::EmptyString, CString("@k cost %1"), euro);
  EXPECT_EQ(utf8(code->lines[0]), "cost \xE2\x82\xAC");
}

TEST(CErrorCode, IsMoveOnlyAndEmptyMeansSuccess) {
  CErrorCode ok;
  EXPECT_FALSE(ok);
  CErrorCode err = createErrorCode({}, "F.cpp", 1, CString::EmptyString, CString("x"));
  CErrorCodeInfo* const info = err.get();
  CErrorCode moved(std::move(err));
  EXPECT_FALSE(err);
  EXPECT_EQ(moved.get(), info);
  // release hands ownership of the info to the caller, which must delete it.
  CErrorCodeInfo* const released = moved.release();
  EXPECT_FALSE(moved);
  delete released;
}

TEST(CErrorCode, IsErrorConsumesTheCode) {
  EXPECT_FALSE(isError(CErrorCode()));
  CErrorCode err = createErrorCode({}, "F.cpp", 1, CString::EmptyString, CString("x"));
  // The code is moved into isError, so afterwards it is empty.
  EXPECT_TRUE(isError(std::move(err)));
  EXPECT_FALSE(err);
}

TEST(CErrorCode, IsErrorWithTextEmptiesTheTextOnSuccess) {
  CString text("stale");
  EXPECT_FALSE(isError(CErrorCode(), text, true));
  EXPECT_TRUE(text.isEmpty());
}

TEST(CErrorCode, IsErrorWithTextGivesFirstOrAllLines) {
  // The outer call has an empty message, so it adds only a location line, which makes three lines
  // in all.
  auto make = [] {
    return createErrorCode(createErrorCode({}, "A.cpp", 1, CString::EmptyString, CString("first")), "B.cpp", 2,
                           CString::EmptyString, CString::EmptyString);
  };
  CString text("stale");
  CErrorCode three = make();
  ASSERT_EQ(three->lines.getItemCount(), 3);
  // Passing false gives only the first line, ended by a line feed.
  EXPECT_TRUE(isError(std::move(three), text, false));
  EXPECT_FALSE(three);
  EXPECT_EQ(utf8(text), "first\n");
  EXPECT_TRUE(isError(make(), text, true));
  EXPECT_EQ(utf8(text), "first\nA( 1 )\nB( 2 )\n");
}

TEST(CErrorCode, GetLinesEndsEveryLineWithALineFeed) {
  const CErrorCode code = createErrorCode({}, "Sources/Core/CObject.cpp", 12, CString::EmptyString, CString("oops"));
  EXPECT_EQ(utf8(code->getLines()), "oops\nSources/Core/CObject( 12 )\n");
}

TEST(CErrorCode, EchoLinesWritesEachLineToTheLog) {
  const CErrorCode code = createErrorCode({}, "Sources/Core/CObject.cpp", 12, CString("obj"), CString("oops"));
  CConsoleCapture capture;
  code->echoLines();
  ASSERT_EQ(capture.getLineCount(), 2);
  EXPECT_EQ(utf8(capture.getLine(0)), "oops");
  EXPECT_EQ(utf8(capture.getLine(1)), "Sources/Core/CObject( 12 ) // obj");
}

TEST(CErrorCode, EchoLinesCutsLinesTo1023EightBitCharacters) {
  CString longText;
  // 1500 letters, more than a log line may hold.
  for (int i = 0; i < 1500; ++i) longText += char('a' + i % 26);
  CString wide("x");
  wide += 0x20AC;  // low 8 bits: 0xAC
  wide += 0x141;   // low 8 bits: 0x41, the letter A
  // Four lines result: the long text, F( 1 ), the wide text and G( 2 ).
  const CErrorCode code = createErrorCode(createErrorCode({}, "F.cpp", 1, CString::EmptyString, longText), "G.cpp", 2,
                                          CString::EmptyString, wide);
  CConsoleCapture capture;
  code->echoLines();
  ASSERT_EQ(capture.getLineCount(), 4);
  const CString first = capture.getLine(0);
  ASSERT_EQ(first.getLength(), CErrorCodeInfo::MaxLogLineBytes);
  // The cut keeps the first 1023 characters. The last one is at index 1022, and 1022 % 26 = 8
  // gives 'i'.
  EXPECT_EQ(first[1022], unsigned('a' + 1022 % 26));
  EXPECT_EQ(code->lines[0].getLength(), 1500) << "the stored line is not cut";
  const CString cut = capture.getLine(2);
  // Each wide character is logged as its low 8 bits.
  ASSERT_EQ(cut.getLength(), 3);
  EXPECT_EQ(cut[0], unsigned('x'));
  EXPECT_EQ(cut[1], 0xACu);
  EXPECT_EQ(cut[2], unsigned('A'));
}

TEST(CErrorCode, PrintLinesWritesAnEmptyLineThenUtf8Lines) {
  CString wide("caf");
  wide += 0xE9;
  wide += 0x20AC;
  const CErrorCode code = createErrorCode({}, "F.cpp", 4, CString::EmptyString, wide);
  ::testing::internal::CaptureStdout();
  // The output starts with an empty line, then each line as UTF-8, where é becomes C3 A9.
  code->printLines();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "\ncaf\xC3\xA9\xE2\x82\xAC\nF( 4 )\n");
}

TEST(CErrorCode, FreeGetFullNameIsEmpty) { EXPECT_TRUE(getFullName().isEmpty()); }

}  // namespace
}  // namespace qen
