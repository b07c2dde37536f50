#include "Core/CConsole.h"

#include <cstdio>

#include "Core/InitOrder.h"

namespace qen {

std::atomic<CConsole*> CConsole::Console{nullptr};
char const* CConsole::LogFileName = "";
bool CConsole::NeedsClearLog = true;
__attribute__((init_priority(InitOrder::System))) CStaticKeptWhileHostHeld<CSyncObject> CConsole::StateSync;

void CConsole::writeToLog(char const* line) noexcept {
  if (!line) return;
  if (CConsole* const console = Console.load(std::memory_order_acquire)) console->echo(line);
  if (!LogFileName || !LogFileName[0]) return;

  CSyncKeeper keeper(*StateSync);
  // Standard error stays attached to the log file between lines; the file is reopened for
  // every line so that each line is on disk even if the process dies right after.
  const bool truncate = NeedsClearLog;
  NeedsClearLog = false;
  if (!std::freopen(LogFileName, truncate ? "wb" : "ab", stderr)) return;  // the line is lost
  std::fputs(line, stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

}  // namespace qen
