#include "Platform/CHostRunLoopLease.h"

#include <memory>

#include "Platform/CHostMainLoopDriver.h"
#include "Platform/CMainLoop.h"

namespace qen {

int CHostRunLoopLease::Count = 0;
CMainLoop* CHostRunLoopLease::Loop = nullptr;
CMainLoopDriver* CHostRunLoopLease::Previous = nullptr;

CHostRunLoopLease::CHostRunLoopLease(Steinberg::Linux::IRunLoop* runLoop) {
  if (Count++ > 0) return;
  Loop = &CMainLoop::getMain();
  Previous = Loop->setDriver(std::make_unique<CHostMainLoopDriver>(runLoop)).release();
}

CHostRunLoopLease::~CHostRunLoopLease() {
  if (--Count > 0) return;
  // The host driver unregisters its handlers and timer from the host's run loop as it goes.
  std::unique_ptr<CMainLoopDriver> host = Loop->setDriver(std::unique_ptr<CMainLoopDriver>(Previous));
  Previous = nullptr;
  host.reset();
  Loop = nullptr;
}

}  // namespace qen
