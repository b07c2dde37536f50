#include "Core/CConsoleWindow.h"

#include <cstring>

namespace qen {

CConsoleWindow::CConsoleWindow(int setting) : CThread(CString("console")), setting(setting) {}

CConsoleWindow::~CConsoleWindow() { finishThread(); }

void CConsoleWindow::echo(char const* line) {
  CSyncKeeper keeper(linesSync);
  lines.add().assign(line, int(std::strlen(line)));
  if (lines.getItemCount() > MaxLines) lines.erase(0);
  // The display text: every line followed by a carriage return, and one more at the end.
  // There is no console display on this platform to hand it to.
  CString display;
  for (int i = 0; i < lines.getItemCount(); ++i) {
    display += lines[i];
    display += char(13);
  }
  display += char(13);
}

CErrorCode CConsoleWindow::execute() {
  { CSyncKeeper keeper(linesSync); }
  while (waitForUpdate()) {
  }
  return {};
}

int CConsoleWindow::getLineCount() const {
  CSyncKeeper keeper(linesSync);
  return lines.getItemCount();
}

CString CConsoleWindow::getLine(int i) const {
  CSyncKeeper keeper(linesSync);
  return lines[i];
}

}  // namespace qen
