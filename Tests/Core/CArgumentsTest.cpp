/*
 * Tests CArguments, the command-line parser. Arguments are declared first: required ones in order,
 * and options under a one-character name with optional long names and starting texts. Words are
 * then added one at a time or from argv, and checkArgs parses them, converting each value by its
 * type and recording its 1-based word position, or -1 when the option is not given. Usage and
 * hints go to the stream given to setOutput. Lower-level tests drive parseArgValue, printWord and
 * printParagraph directly, checking wrapping before column 80 and the negative column that marks a
 * sentence end.
 */
#include "Core/CArguments.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Core/CSystem.h"
#include "FileCapture.h"
#include "ScratchFiles.h"

namespace qen {
namespace {

using testfiles::toUTF8;

// Collects what the parser prints.
using Output = test::CFileCapture;

// A tool with the required arguments "in" and "out", the switch -v (--verbose), the integer
// -k (--count), the real -g, the folder -d and the C identifier -i.
class CArgumentsTest : public ::testing::Test {
 protected:
  // setOutput comes first, so anything checkArgs prints, help included, lands in the capture. The
  // starting texts "3", "tmp" and "name" give the values used when an option is not given.
  CArgumentsTest() : args("Copies a file.", "v1.00, 2014") {
    args.setOutput(output.file());
    EXPECT_FALSE(isError(args.addRequired("in", ArgTypeFileName, "<in>: the file to read.")));
    EXPECT_FALSE(isError(args.addRequired("out", ArgTypeOptFileName, "<out>: the file to write.")));
    EXPECT_FALSE(isError(args.addOption("v", ArgTypeSwitch, "-v, --verbose: tells more.")));
    EXPECT_FALSE(isError(args.addOptionName("v", "verbose")));
    EXPECT_FALSE(isError(args.addOption("k", ArgTypeInt, "-k, --count: how many.", "3")));
    EXPECT_FALSE(isError(args.addOptionName("k", "count")));
    EXPECT_FALSE(isError(args.addOption("g", ArgTypeDouble, "-g: gain.")));
    EXPECT_FALSE(isError(args.addOption("d", ArgTypeFolderName, "-d: folder.", "tmp")));
    EXPECT_FALSE(isError(args.addOption("i", ArgTypeCIdent, "-i: identifier.", "name")));
  }

  // Checks the words; returns "" on success, else the error's first line.
  std::string check(std::vector<const char*> words) {
    // A false third argument to isError puts only the message text into message. An error whose
    // message is empty, such as the one help returns, also comes back as "".
    for (const char* w : words) args.addArgument(w);
    CString message;
    if (!isError(args.checkArgs(), message, false)) return "";
    return toUTF8(message.trim());
  }

  Output output;
  CArguments args;
};

// Positions count the words from 1 in the order given. The switch in the middle does not shift the
// required arguments, and getArguments holds only the required values.
TEST_F(CArgumentsTest, RequiredArgumentsAndSwitchAnywhere) {
  ASSERT_EQ(check({"in", "-v", "out"}), "");
  const auto* in = args.getRequired("in");
  const auto* out = args.getRequired("out");
  const auto* v = args.getOption("v");
  ASSERT_TRUE(in && out && v);
  EXPECT_EQ(in->position, 1);
  EXPECT_EQ(out->position, 3);
  EXPECT_EQ(v->position, 2);
  EXPECT_TRUE(v->value.b);
  ASSERT_EQ(args.getArguments().getItemCount(), 2);
  EXPECT_EQ(toUTF8(args.getArguments()[0]), "in");
  EXPECT_EQ(toUTF8(args.getArguments()[1]), "out");
}

// Options that are not given keep position -1 and take their starting texts. "-g" has no starting
// text and reads 0.0, and the folder text "tmp" is stored with a closing slash.
TEST_F(CArgumentsTest, OptionsNotGivenTakeTheirStartingTexts) {
  ASSERT_EQ(check({"a", "b"}), "");
  EXPECT_FALSE(args.getOption("v")->value.b);
  EXPECT_EQ(args.getOption("k")->value.i, 3);
  EXPECT_EQ(args.getOption("k")->position, -1);
  EXPECT_EQ(args.getOption("g")->value.d, 0.0);
  EXPECT_EQ(toUTF8(args.getOption("d")->valueText), "tmp/");
}

// Each row gives the words, the expected integer, the 1-based position of the word that named the
// option, and the name the option was given by.
struct ValueCase {
  std::vector<const char*> words;
  int expected;
  int position;
  const char* givenName;
};

// Covers an attached value, a value in the next word, "--count=7", blanks around "=" with hex text
// (0x10 gives 16), and "-5", which is taken as the value of "-k" rather than as an option.
TEST_F(CArgumentsTest, IntegerOptionForms) {
  const ValueCase cases[] = {
      {{"-k7", "a", "b"}, 7, 1, "k"},
      {{"a", "-k", "7", "b"}, 7, 2, "k"},
      {{"a", "b", "--count=7"}, 7, 3, "count"},
      {{"a", "b", "--count = 0x10 "}, 16, 3, "count"},
      {{"-k", "-5", "a", "b"}, -5, 1, "k"},
  };
  for (const ValueCase& c : cases) {
    // Each case gets a fresh parser, because giving a value to an option a second time is an
    // error.
    CArguments fresh("d", "v");
    ASSERT_FALSE(isError(fresh.addRequired("in", ArgTypeText, "")));
    ASSERT_FALSE(isError(fresh.addRequired("out", ArgTypeText, "")));
    ASSERT_FALSE(isError(fresh.addOption("k", ArgTypeInt, "")));
    ASSERT_FALSE(isError(fresh.addOptionName("k", "count")));
    for (const char* w : c.words) fresh.addArgument(w);
    CString message;
    // A true third argument makes the failure message include its location lines.
    ASSERT_FALSE(isError(fresh.checkArgs(), message, true)) << toUTF8(message);
    const auto* k = fresh.getOption("count");
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->value.i, c.expected) << c.words[0];
    EXPECT_EQ(k->position, c.position) << c.words[0];
    EXPECT_EQ(toUTF8(*k->givenName), c.givenName) << c.words[0];
    // The option and its value word are consumed, so the second required argument is still "b" in
    // every form.
    EXPECT_EQ(toUTF8(fresh.getArguments()[1]), "b") << c.words[0];
  }
}

struct ErrorCase {
  std::vector<const char*> words;
  const char* message;
};

// The messages are compared exactly. "--count=7=8" counts as having no value, "--k=1" fails
// because the long form needs a long name, "--in=x" fails because required arguments are not
// options, "-vx" fails because a switch takes no attached value, and a closing backslash on a file
// name counts as a slash.
TEST_F(CArgumentsTest, Errors) {
  const ErrorCase cases[] = {
      {{"a", "b", "-k"}, "No argument value specified in \"-k\" at command line position 3."},
      {{"a", "b", "--count=7=8"}, "No argument value specified in \"--count=7=8\" at command line position 3."},
      {{"a", "b", "--count"}, "No argument value specified in \"--count\" at command line position 3."},
      {{"a", "b", "--count=x"}, "Invalid argument \"count\"'s integer value \"x\" specified at the command line position 3."},
      {{"-k1", "a", "--count=2", "b"}, "Redefining argument \"k\"'s value at command line position 3 is not allowed."},
      {{"a", "b", "c"}, "Too many arguments specified in the command line at position 3."},
      {{"a"}, "Not enough required arguments specified in the command line."},
      {{"a", "b", "-vx"}, "Unexpected argument value specified in \"-vx\" at command line position 3."},
      {{"a", "b", "-"}, "Invalid argument \"-\" specified at command line position 3."},
      {{"a", "-z", "b"}, "Invalid argument name in \"-z\" specified at command line position 2."},
      {{"a", "--k=1", "b"}, "Invalid argument name in \"--k=1\" specified at command line position 2."},
      {{"a", "--in=x", "b"}, "Invalid argument name in \"--in=x\" specified at command line position 2."},
      {{"a", "--", "b"}, "Invalid argument name in \"--\" specified at command line position 2."},
      {{"a", "b", "--verbose=maybe"}, "Invalid argument \"verbose\"'s boolean value \"maybe\" specified at the command line position 3."},
      {{"a", "b", "-g", "1."}, "Invalid argument \"g\"'s floating point value \"1.\" specified at the command line position 3."},
      {{"dir\\", "b"}, "File name argument \"in\" specified at the command line position 1 cannot end with a slash."},
      {{"", "b"}, "File name argument \"in\" specified at the command line position 1 cannot be empty."},
      {{"a\tb", "c"}, "Argument \"in\" specified at the command line position 1 contains unallowed characters."},
      {{"a", "b/"}, "File name argument \"out\" specified at the command line position 2 cannot end with a slash."},
      {{"a", "b", "-i", "9x"}, "C identifier \"9x\" specified in the \"i\" argument at the command line position 3 cannot begin with a non-alpha character."},
      {{"a", "b", "-i", "x-y"}, "C identifier \"x-y\" specified in the \"i\" argument at the command line position 3 contains unallowed character(s)."},
  };
  for (const ErrorCase& c : cases) {
    // Each case declares the same set as the fixture on a fresh parser, but with empty help texts
    // and "x" as the identifier's starting text.
    CArguments fresh("Copies a file.", "v1.00, 2014");
    fresh.setOutput(output.file());
    ASSERT_FALSE(isError(fresh.addRequired("in", ArgTypeFileName, "")));
    ASSERT_FALSE(isError(fresh.addRequired("out", ArgTypeOptFileName, "")));
    ASSERT_FALSE(isError(fresh.addOption("v", ArgTypeSwitch, "")));
    ASSERT_FALSE(isError(fresh.addOptionName("v", "verbose")));
    ASSERT_FALSE(isError(fresh.addOption("k", ArgTypeInt, "")));
    ASSERT_FALSE(isError(fresh.addOptionName("k", "count")));
    ASSERT_FALSE(isError(fresh.addOption("g", ArgTypeDouble, "")));
    ASSERT_FALSE(isError(fresh.addOption("i", ArgTypeCIdent, "", "x")));
    for (const char* w : c.words) fresh.addArgument(w);
    CString message;
    ASSERT_TRUE(isError(fresh.checkArgs(), message, false)) << c.message;
    EXPECT_EQ(toUTF8(message.trim()), c.message);
  }
}

// A single word leaves a required argument missing. With location lines requested, the text names
// the parser's source file and has no "//" object context.
TEST_F(CArgumentsTest, ErrorsCarryTheParsersLocationWithoutContext) {
  args.addArgument("a");
  CString lines;
  ASSERT_TRUE(isError(args.checkArgs(), lines, true));
  EXPECT_NE(toUTF8(lines).find("Sources/Core/CArguments( "), std::string::npos) << toUTF8(lines);
  EXPECT_EQ(toUTF8(lines).find("//"), std::string::npos) << toUTF8(lines);
}

TEST_F(CArgumentsTest, SwitchGivenByLongNameWithValue) {
  // A switch given by its long name accepts a value, and "TRUE" counts as true regardless of case.
  // givenName records the long name that was used.
  ASSERT_EQ(check({"a", "--verbose=TRUE", "b"}), "");
  EXPECT_TRUE(args.getOption("verbose")->value.b);
  EXPECT_EQ(toUTF8(*args.getOption("v")->givenName), "verbose");
}

TEST_F(CArgumentsTest, WordsAreTrimmed) {
  // Words are trimmed of blanks and tabs before parsing, so " -v " is still recognized as the
  // switch.
  ASSERT_EQ(check({"  a ", " -v ", "b\t"}), "");
  EXPECT_EQ(toUTF8(args.getArguments()[0]), "a");
  EXPECT_EQ(toUTF8(args.getArguments()[1]), "b");
}

TEST(CArguments, SetArgumentsDecodesUtf8AndMarksBytesThatAreNone) {
  // A name in another encoding must not turn into another, valid name by losing its bytes.
  const char* const argv[] = {"/bin/tool", "caf\xC3\xA9", "caf\xE9.txt", "x\xE2\x82", "\xFF\xC3\xA9"};
  CArguments args("Copies a file.", "v1.00, 2014");
  // argv[0] is skipped, so five entries give four arguments. Each byte that cannot be decoded
  // becomes U+FFFD, written in UTF-8 as EF BF BD: a lone E9 gives one replacement, and the cut-off
  // sequence E2 82 gives two, one per byte, while valid sequences are kept.
  args.setArguments(5, argv);
  ASSERT_EQ(args.getArguments().getItemCount(), 4);
  EXPECT_EQ(toUTF8(args.getArguments()[0]), "caf\xC3\xA9");
  EXPECT_EQ(toUTF8(args.getArguments()[1]), "caf\xEF\xBF\xBD.txt");
  EXPECT_EQ(toUTF8(args.getArguments()[2]), "x\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(toUTF8(args.getArguments()[3]), "\xEF\xBF\xBD\xC3\xA9");
}

TEST_F(CArgumentsTest, FileAndFolderNamesGetSlashes) {
  // Backslashes in file and folder names become slashes, and a folder name gains a closing slash.
  ASSERT_EQ(check({"c:\\in\\x.txt", "", "-d", "c:\\tmp"}), "");
  EXPECT_EQ(toUTF8(args.getArguments()[0]), "c:/in/x.txt");
  EXPECT_EQ(toUTF8(args.getArguments()[1]), "") << "the optional file name may be empty";
  EXPECT_EQ(toUTF8(args.getOption("d")->valueText), "c:/tmp/");
}

TEST(CArguments, ParseArgValueConvertsByType) {
  // Each row gives the type, the input text, whether conversion must succeed, and the text
  // afterwards; only the folder type rewrites it here.
  struct Case {
    CArgType type;
    const char* text;
    bool ok;
    const char* converted;
  };
  const Case cases[] = {
      {ArgTypeText, "any \x01 thing", true, "any \x01 thing"},
      {CArgType(9), "x", true, "x"},
      {ArgTypeFolderName, "", true, ""},
      {ArgTypeFolderName, "a/", true, "a/"},
      {ArgTypeFolderName, "a\\b", true, "a/b/"},
      {ArgTypeOptFileName, "", true, ""},
      {ArgTypeCIdent, "_a9", true, "_a9"},
      {ArgTypeCIdent, "", false, ""},
      {ArgTypeSwitch, "FaLsE", true, "FaLsE"},
      {ArgTypeSwitch, "yes", false, "yes"},
      {ArgTypeInt, "#ff", true, "#ff"},
      {ArgTypeInt, "+1", false, "+1"},
      {ArgTypeDouble, "1,5", true, "1,5"},
  };
  CArguments args("d", "v");
  for (const Case& c : cases) {
    CString text(c.text);
    CArgValueUnion value;
    // The union is preset to -1 so the test can see that a failed conversion writes zero.
    value.raw = -1;
    const bool failed = isError(args.parseArgValue(value, text, c.type, "n", 4));
    EXPECT_EQ(!failed, c.ok) << c.text;
    EXPECT_EQ(toUTF8(text), c.converted) << c.text;
    if (failed) {
      EXPECT_EQ(value.raw, 0) << "a failed conversion leaves zero: " << c.text;
    }
  }
  // Checks the converted values themselves: "255" gives 255, "2.5e1" gives 25.0, and "1" as a
  // switch gives true.
  CString text("255");
  CArgValueUnion value;
  ASSERT_FALSE(isError(args.parseArgValue(value, text, ArgTypeInt, "n", 1)));
  EXPECT_EQ(value.i, 255);
  text = "2.5e1";
  ASSERT_FALSE(isError(args.parseArgValue(value, text, ArgTypeDouble, "n", 1)));
  EXPECT_EQ(value.d, 25.0);
  text = "1";
  ASSERT_FALSE(isError(args.parseArgValue(value, text, ArgTypeSwitch, "n", 1)));
  EXPECT_TRUE(value.b);
}

// Declarations reject repeated, empty or dash-led names, the predeclared "h", option names longer
// than one character, a starting text that does not parse for its type, and an empty starting file
// name. Long names are rejected when they contain "=", are one character, clash with "help" or
// with the required "in", or are added to an undeclared or multi-character option.
TEST(CArguments, DeclarationsRejectBadOrRepeatedNames) {
  CArguments args("d", "v");
  EXPECT_FALSE(isError(args.addRequired("in", ArgTypeText, "")));
  EXPECT_TRUE(isError(args.addRequired("in", ArgTypeText, "")));
  EXPECT_TRUE(isError(args.addRequired("", ArgTypeText, "")));
  EXPECT_TRUE(isError(args.addRequired("-x", ArgTypeText, "")));
  EXPECT_TRUE(isError(args.addOption("h", ArgTypeSwitch, ""))) << "help is declared from the start";
  EXPECT_TRUE(isError(args.addOption("long", ArgTypeSwitch, "")));
  EXPECT_TRUE(isError(args.addOption("k", ArgTypeInt, "", "seven")));
  EXPECT_TRUE(isError(args.addOption("f", ArgTypeFileName, ""))) << "an empty file name cannot start it";
  EXPECT_FALSE(isError(args.addOption("k", ArgTypeInt, "")));
  EXPECT_TRUE(isError(args.addOptionName("k", "k2=")));
  EXPECT_TRUE(isError(args.addOptionName("k", "x")));
  EXPECT_TRUE(isError(args.addOptionName("k", "help")));
  EXPECT_TRUE(isError(args.addOptionName("k", "in")));
  EXPECT_TRUE(isError(args.addOptionName("q", "quiet")));
  EXPECT_TRUE(isError(args.addOptionName("help", "assist"))) << "only a one-character name owns an option";
  EXPECT_FALSE(isError(args.addOptionName("k", "count")));
}

// Sets the module name and author for one test.
class ModuleIdentity {
 public:
  ModuleIdentity(const char* module, const char* author)
      : oldModule(CSystem::AppModuleName), oldAuthor(CSystem::AppAuthor) {
    CSystem::AppModuleName = module;
    CSystem::AppAuthor = author;
  }
  ~ModuleIdentity() {
    CSystem::AppModuleName = oldModule;
    CSystem::AppAuthor = oldAuthor;
  }

 private:
  CString oldModule, oldAuthor;
};

TEST_F(CArgumentsTest, HelpPrintsTheFullUsage) {
  // The usage line names the program by the last part of the module path. Required arguments are
  // listed first, then options with "-h, --help" ahead of those in declared order.
  ModuleIdentity identity("/opt/tools/copytool", "Somebody");
  EXPECT_EQ(check({"a", "--help"}), "");  // an error with an empty message
  EXPECT_EQ(output.text(),
            "copytool (v1.00, 2014) Copyright (c) 2014 Somebody\n"
            "\n"
            "Usage: copytool <in> <out> [options]\n"
            "\n"
            "Copies a file.\n"
            "\n"
            "* Required arguments (should be defined in a strict left-to-right order):\n"
            "<in>: the file to read.\n"
            "<out>: the file to write.\n"
            "\n"
            "* Optional arguments (can be defined anywhere in the command line):\n"
            "-h, --help: Prints this usage information.\n"
            "-v, --verbose: tells more.\n"
            "-k, --count: how many.\n"
            "-g: gain.\n"
            "-d: folder.\n"
            "-i: identifier.\n");
}

TEST_F(CArgumentsTest, NoWordsPrintTheShortUsageAndAHint) {
  // With no words, only the heading, the usage line, the description and a hint are printed, and
  // check still sees no message.
  ModuleIdentity identity("copytool", "");
  EXPECT_EQ(check({}), "");
  EXPECT_EQ(output.text(),
            "copytool (v1.00, 2014) Copyright (c) 2014\n"
            "\n"
            "Usage: copytool <in> <out> [options]\n"
            "\n"
            "Copies a file.\n"
            "\n"
            "Please specify --help or -h to get the command line information.\n");
}

TEST(CArguments, UsageWithOneRequiredArgumentAndNoOptions) {
  // With an empty module name, the heading starts at the version and the usage line shows only
  // "<x>". With a single required argument, the heading is singular and the order remark is left
  // out.
  ModuleIdentity identity("", "Me");
  Output output;
  CArguments args("Tool.", "1.0");
  args.setOutput(output.file());
  ASSERT_FALSE(isError(args.addRequired("x", ArgTypeText, "x: the input.")));
  args.addArgument("-h");
  CString message;
  ASSERT_TRUE(isError(args.checkArgs(), message, false));
  EXPECT_EQ(output.text(),
            "(1.0) Copyright (c) Me\n"
            "\n"
            "Usage: <x>\n"
            "\n"
            "Tool.\n"
            "\n"
            "* Required argument:\n"
            "x: the input.\n"
            "\n"
            "* Optional arguments (can be defined anywhere in the command line):\n"
            "-h, --help: Prints this usage information.\n");
}

TEST(CArguments, PrintWordWrapsBeforeColumnEighty) {
  // Each row gives the start column, the word length, the indent flag, the expected text before
  // the word, and the column afterwards.
  struct Case {
    int column;
    int length;
    bool indented;
    const char* prefix;  // what comes before the word
    int columnAfter;
  };
  // Worked example: from column 10, a blank plus 68 characters ends at 79 and fits; 69 characters
  // would reach 80, so the word goes on a new line, and an indented new line adds two blanks
  // (2+69=71). Column -10 means a sentence ended at 10, so two blanks come first (10+2+67=79).
  const Case cases[] = {
      {0, 79, false, "", 79},
      {0, 80, false, "\n", 0},
      {10, 68, false, " ", 79},
      {10, 69, false, "\n", 69},
      {10, 69, true, "\n  ", 71},
      {10, 79, true, "\n  ", 1},
      {-10, 67, false, "  ", 79},
      {-10, 68, false, "\n", 68},
  };
  for (const Case& c : cases) {
    Output output;
    CArguments args("d", "v");
    args.setOutput(output.file());
    const std::string word(std::size_t(c.length), 'w');
    int column = c.column;
    args.printWord(word.c_str(), column, c.indented);
    EXPECT_EQ(output.text(), c.prefix + word) << c.column << "+" << c.length;
    EXPECT_EQ(column, c.columnAfter) << c.column << "+" << c.length;
  }
}

TEST(CArguments, SentenceEndsAreFollowedByTwoBlanks) {
  Output output;
  CArguments args("d", "v");
  args.setOutput(output.file());
  int column = 0;
  // An empty word prints nothing and leaves the column as it is.
  args.printWord("", column, false);
  EXPECT_EQ(column, 0) << "an empty word prints nothing";
  args.printWord("End.", column, false);
  // A word ending in a period leaves its column negated, so "End." from 0 gives -4.
  EXPECT_EQ(column, -4);
  args.printWord("Next", column, false);
  // The negative column draws two blanks before the next word: 4+2+4=10.
  EXPECT_EQ(column, 10);
  EXPECT_EQ(output.text(), "End.  Next");
}

TEST(CArguments, PrintParagraphWrapsAndIndentsContinuationLines) {
  Output output;
  CArguments args("d", "v");
  args.setOutput(output.file());
  std::string text;
  // Every word is followed by two blanks, but the printed text separates the words with one.
  for (int i = 0; i < 20; ++i) text += "word" + std::to_string(i % 10) + "  ";
  args.printParagraph(text.c_str(), true, true);
  // Thirteen five-letter words with twelve blanks make 77 characters, and another " word3" would
  // pass column 79, so the line wraps there. The continuation line is indented by two blanks, and
  // the paragraph ends with an empty line.
  const std::string line1 = "word0 word1 word2 word3 word4 word5 word6 word7 word8 word9 word0 word1 word2";
  const std::string line2 = "  word3 word4 word5 word6 word7 word8 word9";
  EXPECT_EQ(output.text(), line1 + "\n" + line2 + "\n\n");
}

}  // namespace
}  // namespace qen
