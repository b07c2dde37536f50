/*
 * Tests CSystem: path normalisation, existence checks, folder creation and deletion, renaming,
 * file-age comparison, mask matching, folder listing, UUID parsing, the clock, product texts,
 * module and preferences folders, user notifications and error reports. The CSystemTest fixture
 * supplies a temporary folder through folder, pathOf and writeFile. Cases that use relative names
 * switch the process working folder with CWorkingFolder. Tests that change process-wide state,
 * such as environment variables, AppModuleName, AppModulePath or the notifier, set it back before
 * they end so later tests see the defaults.
 */
#include "Core/CSystem.h"

#include <gtest/gtest.h>
#include <vector>
#include <thread>
#include <atomic>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <utime.h>

#include "Core/CConsoleCapture.h"
#include "Core/ProductInfo.h"
#include "FileTestSupport.h"
#include "StreamTestSupport.h"

namespace qen {
namespace {

using test::narrow;

/// Changes the working folder for the life of the object.
class CWorkingFolder {
 public:
  explicit CWorkingFolder(const std::string& folder) {
    // The allocating form of getcwd returns a malloc'd buffer, which is copied and then freed.
    char* cwd = ::getcwd(nullptr, 0);
    previous = cwd;
    std::free(cwd);
    EXPECT_EQ(::chdir(folder.c_str()), 0);
  }
  // Restores the earlier working folder so later tests resolve relative names as before.
  ~CWorkingFolder() { EXPECT_EQ(::chdir(previous.c_str()), 0); }

 private:
  std::string previous;
};

class CSystemTest : public test::CTempFolderTest {};

struct FullNameCase {
  const char* name;
  const char* expected;  // "@" stands for the working folder
};

TEST_F(CSystemTest, FullFileNames) {
  CWorkingFolder cwd(folder);
  // Reads the folder back after chdir, because getcwd gives the resolved path, which can differ
  // from the text of folder.
  char* real = ::getcwd(nullptr, 0);
  const std::string w = std::string(real) + "/";
  std::free(real);
  // Backslashes become slashes, "." and "name/.." steps fold away, ".." at the root is dropped,
  // and a trailing "/.." or "/." is kept. A relative name gets the working folder in front, and an
  // empty name stays empty.
  const FullNameCase cases[] = {
      {"", ""},
      {"a\\b", "@a/b"},
      {"/x/./y/../z", "/x/z"},
      {"/a/b/../c", "/a/c"},
      {"/../c", "/c"},
      {"\\a\\.\\b", "/a/b"},
      {"/a/b/c/../../d", "/a/d"},
      {"/a/./././b", "/a/b"},
      {"/a/b/..", "/a/b/.."},
      {"/a/.", "/a/."},
      {"sub/../file", "@file"},
  };
  for (const auto& c : cases) {
    std::string expected = c.expected;
    if (!expected.empty() && expected[0] == '@') expected = w + expected.substr(1);
    EXPECT_EQ(narrow(CSystem::getFullFileName(CString(c.name))), expected) << c.name;
  }
}

TEST_F(CSystemTest, CurrentFolderEndsInASlash) {
  CWorkingFolder cwd(folder);
  const std::string current = narrow(CSystem::getCurrentFolder());
  ASSERT_FALSE(current.empty());
  EXPECT_EQ(current.back(), '/');
  // Compares inode numbers instead of path texts, because the two texts can name the same folder
  // differently.
  struct stat a, b;
  ASSERT_EQ(::stat(current.c_str(), &a), 0);
  ASSERT_EQ(::stat(folder.c_str(), &b), 0);
  EXPECT_EQ(a.st_ino, b.st_ino);
}

struct ExistsCase {
  const char* name;  // relative to the temporary folder; "" is the empty name itself
  bool file;
  bool folder;
};

TEST_F(CSystemTest, ExistenceTests) {
  writeFile("a.txt", "x");
  ASSERT_EQ(::mkdir(pathOf("dir").c_str(), 0755), 0);
  // The empty name counts as both an existing file and an existing folder, and a folder also
  // counts as an existing file name.
  const ExistsCase cases[] = {
      {"", true, true},
      {"a.txt", true, false},
      {"dir", true, true},
      {"missing", false, false},
  };
  for (const auto& c : cases) {
    const CString name(*c.name ? pathOf(c.name).c_str() : "");
    EXPECT_EQ(CSystem::isFileNameExists(name), c.file) << c.name;
    EXPECT_EQ(CSystem::isFolderExists(name), c.folder) << c.name;
  }
}

TEST_F(CSystemTest, CreateFolderMakesEveryMissingParent) {
  EXPECT_FALSE(CSystem::createFolder(CString("")));
  // A doubled slash and a trailing slash inside the name are accepted, and all three missing
  // levels are made.
  const CString deep((folder + "one/two//three/").c_str());
  EXPECT_TRUE(CSystem::createFolder(deep));
  EXPECT_TRUE(CSystem::isFolderExists(CString(pathOf("one/two/three").c_str())));
  EXPECT_TRUE(CSystem::createFolder(CString(pathOf("one/two").c_str()))) << "existing folders are fine";
  EXPECT_TRUE(CSystem::createFolder(CString(pathOf("one\\two\\four").c_str()))) << "backslashes separate too";
  EXPECT_TRUE(CSystem::isFolderExists(CString(pathOf("one/two/four").c_str())));
  writeFile("plain", "x");
  // Fails because "plain" is a file, so no folder can be made below it.
  EXPECT_FALSE(CSystem::createFolder(CString(pathOf("plain/sub").c_str()))) << "a file is in the way";
}

// Threads stand in for processes that make the same folders at the same moment.
TEST_F(CSystemTest, CreateFolderSucceedsWhenAnotherMadeItFirst) {
  // Each round uses a new folder name, so in every round all eight threads race to create the same
  // missing chain.
  for (int round = 0; round < 20; ++round) {
    const CString deep((folder + "race" + std::to_string(round) + "/a/b/c").c_str());
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
      threads.emplace_back([&] {
        if (!CSystem::createFolder(deep)) failures++;
      });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0) << "round " << round;
  }
}

TEST_F(CSystemTest, CreateFolderOfARelativePath) {
  CWorkingFolder cwd(folder);
  EXPECT_TRUE(CSystem::createFolder(CString("rel/inner")));
  EXPECT_TRUE(CSystem::isFolderExists(CString(pathOf("rel/inner").c_str())));
}

TEST_F(CSystemTest, DeleteAndRename) {
  writeFile("a.txt", "x");
  ASSERT_EQ(::mkdir(pathOf("full").c_str(), 0755), 0);
  writeFile("full/inside", "x");
  ASSERT_EQ(::mkdir(pathOf("empty").c_str(), 0755), 0);
  EXPECT_TRUE(CSystem::renameFile(CString(pathOf("a.txt").c_str()), CString(pathOf("b.txt").c_str())));
  EXPECT_FALSE(CSystem::isFileNameExists(CString(pathOf("a.txt").c_str())));
  // Renaming a name that no longer exists fails.
  EXPECT_FALSE(CSystem::renameFile(CString(pathOf("a.txt").c_str()), CString(pathOf("c.txt").c_str())));
  EXPECT_TRUE(CSystem::deleteFile(CString(pathOf("b.txt").c_str())));
  EXPECT_FALSE(CSystem::deleteFile(CString(pathOf("b.txt").c_str())));
  EXPECT_FALSE(CSystem::deleteFolder(CString(pathOf("full").c_str()))) << "only empty folders go";
  EXPECT_TRUE(CSystem::deleteFolder(CString(pathOf("empty").c_str())));
}

TEST_F(CSystemTest, OlderFileComparison) {
  writeFile("old", "x");
  writeFile("new", "x");
  writeFile("same", "x");
  const auto setTime = [&](const char* name, time_t t) {
    // utime sets both access and modification time; the values are seconds since the epoch,
    // 1000000 and 2000000.
    utimbuf times{t, t};
    ASSERT_EQ(::utime(pathOf(name).c_str(), &times), 0);
  };
  setTime("old", 1000000);
  setTime("new", 2000000);
  setTime("same", 1000000);
  const auto older = [&](const char* a, const char* b) {
    return CSystem::isFile1OlderThanFile2(CString(pathOf(a).c_str()), CString(pathOf(b).c_str()));
  };
  EXPECT_TRUE(older("old", "new"));
  EXPECT_FALSE(older("new", "old"));
  EXPECT_FALSE(older("old", "same")) << "equal seconds are not older";
  // A missing file on either side makes the comparison return true.
  EXPECT_TRUE(older("missing", "new"));
  EXPECT_TRUE(older("new", "missing"));
}

// An empty list gives an empty array, which the matching tests treat as no masks.
CStructArray<CString, 32> masksOf(std::initializer_list<const char*> texts) {
  CStructArray<CString, 32> masks;
  for (const char* t : texts) masks.add(CString(t));
  return masks;
}

struct MatchCase {
  const char* name;
  std::initializer_list<const char*> masks;
  std::initializer_list<const char*> excludes;
  bool expected;
};

TEST(CSystem, FileNameMatching) {
  // No masks matches everything, and matching is case-sensitive. One matching mask is enough, "?"
  // stands for exactly one character, and a matching exclude wins over a matching mask.
  const MatchCase cases[] = {
      {"a.txt", {}, {}, true},
      {"a.txt", {"*.txt"}, {}, true},
      {"a.TXT", {"*.txt"}, {}, false},
      {"a.txt", {"*.cpf", "?.txt"}, {}, true},
      {"ab.txt", {"?.txt"}, {}, false},
      {"a.txt", {"*.txt"}, {"a*"}, false},
      {"b.txt", {}, {"a*"}, true},
      {"a.txt", {}, {"a.txt"}, false},
  };
  for (const auto& c : cases) {
    const auto masks = masksOf(c.masks);
    const auto excludes = masksOf(c.excludes);
    EXPECT_EQ(CSystem::isFileNameMatching(CString(c.name), masks, excludes), c.expected) << c.name;
  }
}

// Turns each element into "path|name", adding "|dir" for folders, inside a set so listing order
// does not matter; the order is checked separately.
std::set<std::string> listOf(const CStructArray<CSystem::CFolderElement, 32>& elements) {
  std::set<std::string> result;
  for (int i = 0; i < elements.getItemCount(); ++i)
    result.insert(narrow(elements[i].path) + "|" + narrow(elements[i].name) + (elements[i].isFolder ? "|dir" : ""));
  return result;
}

TEST_F(CSystemTest, CollectFilesWalksDepthFirst) {
  writeFile("a.txt", "x");
  writeFile(".hidden", "x");
  writeFile("c.bin", "x");
  ASSERT_EQ(::mkdir(pathOf("sub").c_str(), 0755), 0);
  writeFile("sub/b.txt", "x");
  const auto masks = masksOf({"*.txt"});
  const auto none = masksOf({});
  const std::string base = folder;  // ends in a slash

  CStructArray<CSystem::CFolderElement, 32> elements;
  // Arguments after the folder are recurse and list folders; a false result is success. The
  // "*.txt" mask filters files but not the folder "sub", and ".hidden" and "c.bin" are left out.
  ASSERT_FALSE(CSystem::collectFiles(CString(folder.c_str()), true, true, elements, masks, none));
  EXPECT_EQ(listOf(elements), (std::set<std::string>{base + "a.txt|a.txt", base + "sub|sub|dir",
                                                      base + "sub/b.txt|b.txt"}));
  for (int i = 0; i < elements.getItemCount(); ++i)
    if (narrow(elements[i].name) == "b.txt") {
      ASSERT_GT(i, 0);
      EXPECT_EQ(narrow(elements[i - 1].name), "sub") << "a folder comes before its content";
    }

  CStructArray<CSystem::CFolderElement, 32> flat;
  // A folder given without its trailing slash still yields paths that carry the slash.
  const std::string noSlash = folder.substr(0, folder.size() - 1);
  ASSERT_FALSE(CSystem::collectFiles(CString(noSlash.c_str()), false, true, flat, masks, none));
  EXPECT_EQ(listOf(flat), (std::set<std::string>{base + "a.txt|a.txt"}));

  CStructArray<CSystem::CFolderElement, 32> filesOnly;
  // With no masks, ".hidden" is still absent, so names starting with a dot are skipped; the
  // exclude "c*" drops "c.bin", and with folders off "sub" is not listed although its content is.
  ASSERT_FALSE(CSystem::collectFiles(CString(folder.c_str()), true, false, filesOnly, none, masksOf({"c*"})));
  EXPECT_EQ(listOf(filesOnly), (std::set<std::string>{base + "a.txt|a.txt", base + "sub/b.txt|b.txt"}));
}

TEST_F(CSystemTest, CollectFilesLeavesOutNamesThatAreNoUTF8) {
  // A name such as "a\xE9.txt" (Latin-1) cannot be decoded: its decoded form would name
  // another entry ("a.txt"), and a folder of such a name could not be entered.
  writeFile("a.txt", "x");
  // A name that is not valid UTF-8 is left out, and so is a folder with such a name, together with
  // everything inside it.
  writeFile("a\xE9.txt", "x");
  ASSERT_EQ(::mkdir(pathOf("sub\xE9").c_str(), 0755), 0);
  writeFile("sub\xE9/b.txt", "x");
  writeFile("caf\xC3\xA9.txt", "x");
  const auto none = masksOf({});
  const std::string base = folder;

  CStructArray<CSystem::CFolderElement, 32> elements;
  ASSERT_FALSE(CSystem::collectFiles(CString(folder.c_str()), true, true, elements, none, none));
  // A name in UTF-8 is listed with its decoded characters (listOf shows them as 8-bit text).
  EXPECT_EQ(listOf(elements), (std::set<std::string>{base + "a.txt|a.txt", base + "caf\xE9.txt|caf\xE9.txt"}));
}

TEST_F(CSystemTest, CollectFilesOfAMissingFolderFails) {
  CStructArray<CSystem::CFolderElement, 32> elements;
  const auto none = masksOf({});
  const std::string missing = pathOf("missing");
  // Failure gives a message naming the folder and adds no elements.
  EXPECT_EQ(test::messageOf(CSystem::collectFiles(CString(missing.c_str()), true, true, elements, none, none)),
            "Folder '" + missing + "' cannot be opened");
  EXPECT_EQ(elements.getItemCount(), 0);
}

TEST_F(CSystemTest, CollectFilesOfTheEmptyFolderListsTheWorkingFolder) {
  writeFile("here.txt", "x");
  CWorkingFolder cwd(folder);
  CStructArray<CSystem::CFolderElement, 32> elements;
  const auto none = masksOf({});
  ASSERT_FALSE(CSystem::collectFiles(CString(""), false, false, elements, none, none));
  // The empty folder name lists the working folder, with "./" as the path prefix.
  EXPECT_EQ(listOf(elements), (std::set<std::string>{"./here.txt|here.txt"}));
}

struct UUIDCase {
  const char* text;
  bool ok;
  unsigned char first;
  unsigned char last;
};

TEST(CSystem, ConvertStringToUUID) {
  // Separators of any character are accepted and trailing text is ignored, but a short text or a
  // leading brace fails. In the last case parsing stops at "g" after the first digit of the final
  // pair was written as the high nibble, so that byte is 0x70.
  const UUIDCase cases[] = {
      {"0123abcd-4567-89EF-0011-223344556677", true, 0x01, 0x77},
      {"0123abcd-4567-89EF-0011-223344556677 and more", true, 0x01, 0x77},
      {"0123abcd+4567+89EF+0011+2233445566ff", true, 0x01, 0xFF},
      {"0123abcd-4567-89EF-0011-22334455667", false, 0, 0},
      {"{123abcd-4567-89EF-0011-223344556677}", false, 0, 0},
      {"0123abcd-4567-89EF-0011-22334455667g", false, 0x01, 0x70},  // the first digit of the pair stays
  };
  for (const auto& c : cases) {
    unsigned char out[16];
    // Filling with 0xAA shows which bytes the parser wrote: the failing short and brace cases
    // leave both checked bytes at zero.
    std::memset(out, 0xAA, sizeof out);
    EXPECT_EQ(CSystem::convertStringToUUID(CString(c.text), out), c.ok) << c.text;
    EXPECT_EQ(out[0], c.first) << c.text;
    EXPECT_EQ(out[15], c.last) << c.text;
  }
  unsigned char out[16];
  ASSERT_TRUE(CSystem::convertStringToUUID(CString("00112233-4455-6677-8899-aabbccddeeff"), out));
  // Byte i is the pair of equal hex digits i, so byte 10 is 0xAA.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i], (i << 4) | i) << "bytes in the order of the text";
}

TEST(CSystem, ClockCountsSeconds) {
  const TClock start = CSystem::getClock();
  EXPECT_GE(CSystem::getClockDiffSec(start), 0.0);
  EXPECT_GE(CSystem::getClock().ticks, CSystem::AppInitClock.ticks);
  // The performance-counter ratio is 1:1, so ticks need no scaling.
  EXPECT_EQ(CSystem::PerfCounter.numerator, 1.0);
  EXPECT_EQ(CSystem::PerfCounter.denominator, 1.0);
  EXPECT_GE(CSystem::getProcessorCount(), 1);
}

TEST(CSystem, ProductTexts) {
  EXPECT_EQ(narrow(CSystem::AppVendor), "Quenvar");
  EXPECT_EQ(narrow(CSystem::AppGroup), "Audio Plug-Ins");
  EXPECT_EQ(narrow(CSystem::AppFormat), "VST3");
  EXPECT_EQ(narrow(CSystem::AppName), "Kadrin");
  EXPECT_EQ(narrow(CSystem::AppAuthor), ProductInfo::Author);
}

struct ModuleCase {
  const char* name;
  const char* path;
};

TEST(CSystem, InitModuleNameTakesTheFolder) {
  const ModuleCase cases[] = {
      {"/usr/lib/vst3/Kadrin.vst3", "/usr/lib/vst3/"},
      {"Kadrin.vst3", ""},
      {"/Kadrin.vst3", "/"},
  };
  for (const auto& c : cases) {
    // initModuleName sets AppModulePath to AppModuleName up to and including the last slash, or
    // empty when the name has no slash. It does this only while AppModulePath is empty.
    CSystem::AppModuleName = CString(c.name);
    CSystem::AppModulePath = CString();
    CSystem::initModuleName();
    EXPECT_EQ(narrow(CSystem::AppModulePath), c.path) << c.name;
  }
  CSystem::AppModuleName = CString("/other/X.vst3");
  CSystem::AppModulePath = CString("/kept/");
  CSystem::initModuleName();
  EXPECT_EQ(narrow(CSystem::AppModulePath), "/kept/") << "a set path is kept";
  // Clears both statics so later tests start from empty values.
  CSystem::AppModuleName = CString();
  CSystem::AppModulePath = CString();
}

TEST(CSystem, PreferencesFolders) {
  // Keeps the caller's XDG_CONFIG_HOME so it can be restored once the cases have run.
  const char* savedConfig = std::getenv("XDG_CONFIG_HOME");
  const std::string config = savedConfig ? savedConfig : "";
  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  CString path;
  ::setenv("XDG_CONFIG_HOME", "/tmp/cfg/", 1);
  EXPECT_TRUE(CSystem::getUserPreferencesFolder(path));
  // The trailing slash of the setting is dropped.
  EXPECT_EQ(narrow(path), "/tmp/cfg");
  ::setenv("XDG_CONFIG_HOME", "relative", 1);
  EXPECT_TRUE(CSystem::getUserPreferencesFolder(path));
  // A relative setting falls back to HOME followed by "/.config".
  EXPECT_EQ(narrow(path), home + "/.config") << "a relative setting is ignored";
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_TRUE(CSystem::getUserPreferencesFolder(path));
  EXPECT_EQ(narrow(path), home + "/.config");
  if (savedConfig) ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);

  // The computer-wide folder is reported only when it exists; otherwise the result is false and
  // the path is empty.
  const bool computer = CSystem::getComputerPreferencesFolder(path);
  EXPECT_EQ(computer, CSystem::isFolderExists(CString("/etc/xdg")));
  EXPECT_EQ(narrow(path), computer ? "/etc/xdg" : "");
}

// A notifier that records the last message or question in seen and always answers yes.
class CAnswering : public CSystem::CNotifier {
 public:
  void showMessage(const CString& title, const CString& text, bool isWarning) override {
    seen = narrow(title) + ":" + narrow(text) + (isWarning ? ":warning" : "");
  }
  bool showConfirmation(const CString& title, const CString& text, const CString& yes, const CString& no) override {
    seen = narrow(title) + ":" + narrow(yes) + "/" + narrow(no);
    return true;
  }
  std::string seen;
};

TEST(CSystem, MessagesGoToTheNotifier) {
  CConsoleCapture log;
  CSystem::showMessage(CString("Title"), CString("Text"), true);
  // With no notifier set, output goes to the console: a warning's title gets a "Warning: " prefix
  // and the text follows on the next line, and a confirmation returns false.
  EXPECT_FALSE(CSystem::showConfirmation(CString("Ask"), CString("Sure?"), CString("Yes"), CString("No")))
      << "with nobody to ask the answer is no";
  ASSERT_GE(log.getLineCount(), 4);
  EXPECT_EQ(narrow(log.getLine(0)), "Warning: Title");
  EXPECT_EQ(narrow(log.getLine(1)), "Text");

  CAnswering answering;
  CSystem::CNotifier* previous = CSystem::setNotifier(&answering);
  CSystem::showMessage(CString("T"), CString("M"), false);
  EXPECT_EQ(answering.seen, "T:M");
  EXPECT_TRUE(CSystem::showConfirmation(CString("Q"), CString("?"), CString("Yes"), CString("No")));
  EXPECT_EQ(answering.seen, "Q:Yes/No");
  // setNotifier returns the notifier it replaces, so passing the earlier one back restores the
  // original and hands back the test's notifier.
  EXPECT_EQ(CSystem::setNotifier(previous), &answering);
}

TEST(CSystem, EchoErrorCodeInfoLogsEveryLine) {
  CConsoleCapture log;
  // A default CErrorCode is success and logs no lines.
  CSystem::echoErrorCodeInfo(CErrorCode());
  EXPECT_EQ(log.getLineCount(), 0) << "success writes nothing";
  CErrorCode err = QEN_ERR({}, getFullName(), "@qenstr_Test_echo_Fail Failed with %1.", CString("x"));
  // Wraps the first error with a second entry whose source is "plugin.obj", so the log has three
  // lines.
  err = QEN_ERR(std::move(err), CString("plugin.obj"), "");
  CSystem::echoErrorCodeInfo(std::move(err));
  ASSERT_EQ(log.getLineCount(), 3);
  EXPECT_EQ(narrow(log.getLine(0)), "Failed with x.");
  // The third line begins with the test file's location and ends with the wrapping entry's source.
  EXPECT_EQ(narrow(log.getLine(2)).find("Tests/Core/CSystemTest( "), 0u);
  EXPECT_NE(narrow(log.getLine(2)).find(" ) // plugin.obj"), std::string::npos);
}

TEST(CSystem, ErrorTextsAndAdvice) {
  CErrorCode err = QEN_ERR({}, getFullName(), "Plain message");
  const std::string text = narrow(CSystem::getErrorCodeInfo(std::move(err)));
  // The report starts with the message and then the location, and it ends in a newline.
  EXPECT_EQ(text.find("Plain message\nTests/Core/CSystemTest( "), 0u);
  EXPECT_EQ(text.back(), '\n');
  EXPECT_TRUE(CSystem::getErrorCodeInfo(CErrorCode()).isEmpty());
  const std::string advice = narrow(CSystem::getErrorAdvice());
  EXPECT_EQ(advice.find("An issue has happened when executing Quenvar application.\n\nIf this issue persists"), 0u);
  EXPECT_NE(advice.find(std::string("send it via e-mail to ") + ProductInfo::SupportEmail +
                        ". Use Shift+Insert to insert information from the clipboard into your e-mail message."),
            std::string::npos);
}

}  // namespace
}  // namespace qen

namespace qen {
namespace {

TEST(CSystem, ModuleBundleIsThreeLevelsAboveTheModule) {
  char self[4096];
  // readlink does not end the text with a null byte, so one byte of the buffer is kept back and
  // the byte at n is set to zero.
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = 0;
  std::string expected = self;
  // Each pass cuts the path at its last slash, so "/opt/x/bin/tests/run" becomes
  // "/opt/x/bin/tests", then "/opt/x/bin", then "/opt/x".
  for (int i = 0; i < 3; ++i) expected.resize(expected.rfind('/'));
  EXPECT_EQ(narrow(CSystem::getModuleBundlePath()), expected);
}

}  // namespace
}  // namespace qen
