#pragma once
// A console that keeps every log line, for tests: while it lives it is the installed console
// (CConsole::Console), and when it goes the console installed before it comes back.
#include "Core/CStructArray.h"
#include "Core/CConsole.h"
#include "Core/CString.h"
#include "Core/CSyncObject.h"

namespace qen {

/// Captures log lines in memory. Install on one thread; echo may run on any.
class CConsoleCapture : public CConsole {
 public:
  /// Installs the capture in place of the current console.
  CConsoleCapture() noexcept;
  /// Puts the previous console back.
  ~CConsoleCapture() override;
  CConsoleCapture(const CConsoleCapture&) = delete;
  CConsoleCapture& operator=(const CConsoleCapture&) = delete;

  /// Keeps a copy of the line.
  void echo(char const* line) override;

  /// Number of lines received so far.
  int getLineCount() const;
  /// A copy of line i (0 is the oldest); i must be below getLineCount().
  CString getLine(int i) const;
  /// Forgets the lines received so far.
  void clear();

 private:
  CConsole* const previous;
  mutable CSyncObject sync;
  CStructArray<CString, 32> lines;
};

}  // namespace qen
