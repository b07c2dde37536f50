// The type-independent part of the late-bound reference: naming, equality, change
// notification and the diagnostic lines.
#include "Core/CTarget.h"

#include <cstdio>

#include "Core/CConsole.h"
#include "Core/CErrorCode.h"
#include "Core/CErrorCodeInfo.h"

namespace qen {

namespace {

/// A string as the log prints it: one byte per character, wide characters cut to 8 bits.
CString narrowed(const CString& text) { return text.isWideChar() ? text.convertToASCII() : text; }

const char* chars(const CString& narrow) { return reinterpret_cast<const char*>(narrow.narrowData()); }

/// Writes a formatted line (already cut to 1023 characters) with the context's name appended
/// when it has one; a reference's context is the free getFullName(), which is empty.
void writeLine(const char* line) {
  const CString& context = getFullName();
  if (context.isEmpty()) {
    CConsole::writeToLog(line);
    return;
  }
  char buffer[1024];
  // Cut at 1023 characters like every log line; only a formatting failure drops the line.
  if (std::snprintf(buffer, sizeof buffer, "%s // %s", line, chars(narrowed(context))) < 0) return;
  CConsole::writeToLog(buffer);
}

void writeLine(const char* format, const CString& a) {
  char buffer[1024];
  std::snprintf(buffer, sizeof buffer, format, chars(narrowed(a)));
  writeLine(buffer);
}

void writeLine(const char* format, const CString& a, const CString& b) {
  char buffer[1024];
  std::snprintf(buffer, sizeof buffer, format, chars(narrowed(a)), chars(narrowed(b)));
  writeLine(buffer);
}

}  // namespace

CTargetBase::CTargetBase(const CTargetBase& other)
    : attrName(other.attrName),
      changeEvent(other.changeEvent),
      handler(other.handler),
      isRequired(other.isRequired),
      isViewAreaListener(other.isViewAreaListener),
      defaultName(other.defaultName),
      owner(other.owner) {
  // The source's subscriptions stay the source's: the copy only knows what to listen to.
  for (auto it = other.listenTable.begin(); it != other.listenTable.end(); ++it)
    listenTable[it.key()].handlerName = it.value().handlerName;
}

const CString& CTargetBase::objectName() const {
  if (owner && !attrName.isEmpty()) return owner->getStringAttribute(attrName);
  return defaultName;
}

bool CTargetBase::isBoundAlike(const CTargetBase& other) const {
  return attrName == other.attrName && changeEvent == other.changeEvent && handler == other.handler &&
         isRequired == other.isRequired && defaultName == other.defaultName && owner == other.owner;
}

void CTargetBase::notifyChange(CObject* newObject) {
  // Without a handler (bound with neither owner nor handler object) the event has no receiver.
  if (!changeEvent.isEmpty() && handler) {
    if (CErrorCode err = handler->runEvent(changeEvent)) err->echoLines();
  }
  if (isViewAreaListener && newObject) {
    if (CErrorCode err = newObject->runEvent("request-view-area-updates")) err->echoLines();
  }
}

void CTargetBase::logNotFound() const {
  writeLine("Target object not found: %s (attr: %s)", objectName(), attrName);
  if (owner) writeLine("Owner: %s", owner->getFullName());
}

void CTargetBase::logNullUsage() const {
  writeLine("NULL pointer usage detected!");
  if (owner) writeLine("Owner: %s", owner->getFullName());
  writeLine("ObjectName: %s", objectName());
}

void CTargetBase::clearBinding() {
  attrName.clear();
  changeEvent.clear();
  handler = nullptr;
  isRequired = false;
  listenTable.clear();
  isViewAreaListener = false;
  defaultName.clear();
  owner = nullptr;
}

}  // namespace qen
