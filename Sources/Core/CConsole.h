#pragma once
// The framework's single log sink. Every diagnostic line goes through CConsole::writeToLog,
// which hands it to the installed console, if any, and appends it to the log file, if one is
// named. In the product neither is set, so log lines go nowhere; tests install a console
// (CConsoleCapture) to read what was logged.
#include <atomic>

#include "Core/CHostHeldCount.h"
#include "Core/CMemoryBlockPoolAllocator.h"
#include "Core/CSyncObject.h"

namespace qen {

/// A receiver of log lines. Installed by setting CConsole::Console.
class CConsole : public CCheckedObject {
 public:
  virtual ~CConsole() = default;

  /// Receives one log line (8-bit text without line feed). May run on several threads at
  /// once, the audio thread included; the console serialises itself.
  virtual void echo(char const* line) = 0;

  /// Writes one line to the installed console and to the log file. Any thread; reports
  /// nothing: a line that cannot be written is lost. With no console and no file it costs a
  /// pointer test and a length test and takes no lock.
  static void writeToLog(char const* line) noexcept;

  /// The installed console, or null (the product's setting). Not owned.
  static std::atomic<CConsole*> Console;
  /// Path of the log file; the empty string (the product's setting) switches the file off.
  static char const* LogFileName;
  /// True until the first line is written to the file, which truncates it.
  static bool NeedsClearLog;
  /// Serialises the writes to the log file.
  static CStaticKeptWhileHostHeld<CSyncObject> StateSync;
};

}  // namespace qen
