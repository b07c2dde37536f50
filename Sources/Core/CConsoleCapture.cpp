/*
 * The captured lines sit in one array behind one lock, shared by echo on any thread and by the
 * readers; construction swaps the capture in atomically and destruction stores the remembered
 * console back.
 */
#include "Core/CConsoleCapture.h"

namespace qen {

CConsoleCapture::CConsoleCapture() noexcept : previous(Console.exchange(this)) {}

CConsoleCapture::~CConsoleCapture() { Console.store(previous); }

void CConsoleCapture::echo(char const* line) {
  CSyncKeeper keeper(sync);
  lines.add(CString(line));
}

int CConsoleCapture::getLineCount() const {
  CSyncKeeper keeper(sync);
  return lines.getItemCount();
}

CString CConsoleCapture::getLine(int i) const {
  CSyncKeeper keeper(sync);
  return lines[i];
}

void CConsoleCapture::clear() {
  CSyncKeeper keeper(sync);
  lines.clear();
}

}  // namespace qen
