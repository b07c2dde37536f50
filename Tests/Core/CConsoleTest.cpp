/*
 * Tests of CConsole::writeToLog, which sends each line to the console installed in
 * CConsole::Console and to the file named by CConsole::LogFileName. While NeedsClearLog is set,
 * the next write replaces the file's contents and clears the flag. Later writes append.
 * CConsoleCapture installs itself as the console for its lifetime, collects the lines it receives
 * and puts the previous console back when it is destroyed.
 */
#include "Core/CConsole.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "Core/CConsoleCapture.h"

namespace qen {
namespace {

// Keeps the low 8 bits of each character, which is enough for the ASCII lines used here.
std::string narrow(CString const& s) {
  std::string out;
  for (int i = 0; i < s.getLength(); ++i) out += char(s[i]);
  return out;
}

TEST(CConsole, WithoutConsoleOrFileWritesNothingAndTakesNoLock) {
  ASSERT_EQ(CConsole::Console.load(), nullptr);
  ASSERT_STREQ(CConsole::LogFileName, "");
  std::atomic<bool> held{false}, done{false};
  // This thread holds StateSync until told to stop. If writeToLog took that lock with no console
  // and no file, the call below would never return.
  std::thread holder([&] {
    CSyncKeeper keeper(*CConsole::StateSync);
    held = true;
    while (!done) std::this_thread::yield();
  });
  while (!held) std::this_thread::yield();
  CConsole::writeToLog("goes nowhere");  // would block if it took the lock
  done = true;
  holder.join();
  EXPECT_TRUE(CConsole::NeedsClearLog) << "no file was touched";
}

TEST(CConsole, CaptureReceivesEveryLineInOrder) {
  CConsoleCapture capture;
  CConsole::writeToLog("first");
  CConsole::writeToLog("");
  CConsole::writeToLog("third // ui.main");
  ASSERT_EQ(capture.getLineCount(), 3);
  EXPECT_EQ(narrow(capture.getLine(0)), "first");
  EXPECT_EQ(narrow(capture.getLine(1)), "");
  EXPECT_EQ(narrow(capture.getLine(2)), "third // ui.main");
  capture.clear();
  EXPECT_EQ(capture.getLineCount(), 0);
}

TEST(CConsole, CaptureRestoresThePreviousConsole) {
  CConsoleCapture outer;
  {
    CConsoleCapture inner;
    EXPECT_EQ(CConsole::Console.load(), &inner);
    CConsole::writeToLog("inner");
    EXPECT_EQ(inner.getLineCount(), 1);
  }
  EXPECT_EQ(CConsole::Console.load(), &outer);
  CConsole::writeToLog("outer");
  ASSERT_EQ(outer.getLineCount(), 1);
  EXPECT_EQ(narrow(outer.getLine(0)), "outer");
}

// Two threads write 200 lines each. All 400 must arrive.
TEST(CConsole, CaptureTakesLinesFromSeveralThreads) {
  CConsoleCapture capture;
  std::thread a([] {
    for (int i = 0; i < 200; ++i) CConsole::writeToLog("a");
  });
  std::thread b([] {
    for (int i = 0; i < 200; ++i) CConsole::writeToLog("b");
  });
  a.join();
  b.join();
  EXPECT_EQ(capture.getLineCount(), 400);
}

// The log file takes over standard error; the fixture gives it back afterwards.
class CConsoleLogFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // ctest runs each test in its own process, side by side: one file per test.
    path = ::testing::TempDir() + "kadrin-console-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".log";
    // Old content is written first, so the tests can see that the first log write replaces it.
    std::ofstream(path) << "old content\n";
    // Standard error is saved here and put back in TearDown.
    savedStderr = dup(2);
    CConsole::NeedsClearLog = true;
    // LogFileName points into path, which lives until TearDown has reset the name.
    CConsole::LogFileName = path.c_str();
  }
  void TearDown() override {
    CConsole::LogFileName = "";
    // Flushes before descriptor 2 is restored, so buffered output goes to the log file and not the
    // real stderr.
    std::fflush(stderr);
    dup2(savedStderr, 2);
    close(savedStderr);
    std::remove(path.c_str());
  }
  std::string content() const {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string path;
  int savedStderr = -1;
};

TEST_F(CConsoleLogFile, FirstLineReplacesTheFileLaterLinesAppend) {
  CConsole::writeToLog("first");
  EXPECT_FALSE(CConsole::NeedsClearLog);
  EXPECT_EQ(content(), "first\n");
  CConsole::writeToLog("second");
  CConsole::writeToLog("");
  EXPECT_EQ(content(), "first\nsecond\n\n");
}

TEST_F(CConsoleLogFile, ReachesConsoleAndFile) {
  CConsoleCapture capture;
  CConsole::writeToLog("both");
  EXPECT_EQ(capture.getLineCount(), 1);
  EXPECT_EQ(content(), "both\n");
}

TEST_F(CConsoleLogFile, UnopenableFileLosesTheLineSilently) {
  // The folder does not exist, so the file cannot be opened.
  CConsole::LogFileName = "/nonexistent-folder/kadrin.log";
  CConsoleCapture capture;
  CConsole::writeToLog("lost");
  EXPECT_EQ(capture.getLineCount(), 1) << "the console still gets it";
  // The flag is cleared even though the file was never opened.
  EXPECT_FALSE(CConsole::NeedsClearLog);
}

}  // namespace
}  // namespace qen
