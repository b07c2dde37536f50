/*
 * Tests of CConsoleWindow. It keeps the most recent lines it receives, runs a thread until
 * finishThread is called, and works as a CConsole sink for writeToLog.
 */
#include "Core/CConsoleWindow.h"

#include <gtest/gtest.h>

#include <string>

namespace qen {
namespace {

TEST(CConsoleWindow, KeepsTheMostRecentLines) {
  CConsoleWindow console(0);
  // 251 lines go in. Only 250 are kept, so the first line is dropped.
  for (int i = 1; i <= 251; ++i) console.echo(("line " + std::to_string(i)).c_str());
  ASSERT_EQ(console.getLineCount(), 250);
  EXPECT_TRUE(console.getLine(0) == "line 2");
  EXPECT_TRUE(console.getLine(249) == "line 251");
}

TEST(CConsoleWindow, ThreadWaitsUntilFinished) {
  CConsoleWindow console(1);
  ASSERT_FALSE(console.runThread(false));
  EXPECT_TRUE(console.isRunning());
  console.finishThread();
  EXPECT_FALSE(console.isRunning());
}

TEST(CConsoleWindow, ReceivesLogLinesWhenInstalled) {
  CConsoleWindow console(0);
  // Installed by exchange and removed by store before any assertion, so a failed check cannot
  // leave the window installed.
  CConsole* previous = CConsole::Console.exchange(&console);
  CConsole::writeToLog("through the sink");
  CConsole::Console.store(previous);
  ASSERT_EQ(console.getLineCount(), 1);
  EXPECT_TRUE(console.getLine(0) == "through the sink");
}

}  // namespace
}  // namespace qen
