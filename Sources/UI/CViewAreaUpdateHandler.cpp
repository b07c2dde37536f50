/*
 * Logs a view area's new whole and visible rectangles when debugging is on, and otherwise does
 * nothing; both handlers always succeed.
 */
#include "UI/CViewAreaUpdateHandler.h"

#include <cstdio>

#include "Core/CConsole.h"

namespace qen {

namespace {
// Reads the bytes of a narrow string as a C string for printf.
const char* chars(const CString& narrow) { return reinterpret_cast<const char*>(narrow.narrowData()); }
}  // namespace

CErrorCode CViewAreaUpdateHandler::handleViewAreaUpdate(const CRectangle& total, const CRectangle& clip) {
  if (!debug) return {};
  const CString totalText = CString(total).convertToASCII();
  // A clip equal to the whole rectangle is shown as "no" instead of being printed twice.
  const CString clipText = clip == total ? CString("no") : CString(clip).convertToASCII();
  char line[1024];
  std::snprintf(line, sizeof line, "handleViewAreaUpdate \"%s\" Total=%s Clip=%s", chars(name.convertToASCII()),
                chars(totalText), chars(clipText));
  CConsole::writeToLog(line);
  return {};
}

CErrorCode CViewAreaUpdateHandler::updateCompactSize() { return {}; }

}  // namespace qen
