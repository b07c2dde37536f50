#include "Platform/X11/CX11ErrorTrap.h"

#include <map>
#include <mutex>

#include "Core/CHostHeldCount.h"
#include "Platform/X11/CX11Connection.h"

namespace qen {

namespace {

// Main thread only: the depth of nested traps and the handler the outermost one replaced.
int TrapDepth = 0;
XErrorHandler PreviousHandler = nullptr;
XIOErrorHandler PreviousBrokenHandler = nullptr;

// Our connections by display. The handler may be called on another thread for a foreign display
// while our trap is installed, so the table has a lock. An editor released after the module's
// static objects ended still traps its calls: the table stays while host-held objects live.
std::mutex ConnectionsMutex;
using CConnectionTable = std::map<Display*, CX11Connection*>;
std::map<Display*, CX11Connection*>& connections() {
  static CConnectionTable* table;
  static const CKeptWhileHostHeld<CConnectionTable> owner(table);
  return *table;
}

}  // namespace

CX11ErrorTrap::CX11ErrorTrap() noexcept {
  if (TrapDepth++ != 0) return;
  PreviousHandler = XSetErrorHandler(&handleError);
  PreviousBrokenHandler = XSetIOErrorHandler(&handleBrokenConnection);
  // A server that went away is found before our calls reach its connection.
  const std::lock_guard<std::mutex> lock(ConnectionsMutex);
  for (const auto& entry : connections()) entry.second->checkAlive();
}

CX11ErrorTrap::~CX11ErrorTrap() {
  if (--TrapDepth != 0) return;
  XSetErrorHandler(PreviousHandler);
  XSetIOErrorHandler(PreviousBrokenHandler);
  PreviousHandler = nullptr;
  PreviousBrokenHandler = nullptr;
}

void CX11ErrorTrap::registerConnection(Display* display, CX11Connection* connection) noexcept {
  const std::lock_guard<std::mutex> lock(ConnectionsMutex);
  if (connection)
    connections()[display] = connection;
  else
    connections().erase(display);
}

CX11Connection* CX11ErrorTrap::findConnection(Display* display) noexcept {
  const std::lock_guard<std::mutex> lock(ConnectionsMutex);
  const auto found = connections().find(display);
  return found != connections().end() ? found->second : nullptr;
}

int CX11ErrorTrap::handleError(Display* display, XErrorEvent* error) {
  if (CX11Connection* connection = findConnection(display)) {
    connection->noteError(*error);
    return 0;
  }
  const XErrorHandler previous = PreviousHandler;
  return previous && previous != &handleError ? previous(display, error) : 0;
}

int CX11ErrorTrap::handleBrokenConnection(Display* display) {
  // Ours: the connection's exit handler, which Xlib calls next, takes it without exiting.
  if (findConnection(display)) return 0;
  const XIOErrorHandler previous = PreviousBrokenHandler;
  return previous && previous != &handleBrokenConnection ? previous(display) : 0;
}

}  // namespace qen
