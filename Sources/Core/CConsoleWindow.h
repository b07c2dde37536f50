#pragma once
// A console that keeps the most recent log lines, with a thread of its own that only waits
// until it is finished. This platform has no console display, so the text it builds is
// dropped; nothing in the product installs one.
#include "Core/CConsole.h"
#include "Core/CString.h"
#include "Core/CStructArray.h"
#include "Core/CSyncObject.h"
#include "Core/CThread.h"

namespace qen {

class CConsoleWindow : public CConsole, public CThread {
 public:
  static constexpr int MaxLines = 250;

  /// A console with no lines; its thread "console" is not started.
  explicit CConsoleWindow(int setting);
  /// Finishes the thread when it runs, then drops the lines.
  ~CConsoleWindow() override;

  /// Keeps the line (as 8-bit characters), dropping the oldest beyond MaxLines. Any thread.
  void echo(char const* line) override;
  /// Waits until the thread is asked to stop.
  CErrorCode execute() override;

  int getLineCount() const;
  CString getLine(int i) const;
  /// The setting the console was made with; it changes nothing of its behaviour here.
  int getSetting() const noexcept { return setting; }

 private:
  int setting;
  mutable CSyncObject linesSync;
  CStructArray<CString, 32> lines;
};

}  // namespace qen
