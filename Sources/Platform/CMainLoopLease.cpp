#include "Platform/CMainLoopLease.h"

#include "Platform/CMainLoop.h"
#include "Platform/CMainLoopDriver.h"

namespace qen {

int CMainLoopLease::Count = 0;
CMainLoop* CMainLoopLease::Loop = nullptr;
CMainLoopDriver* CMainLoopLease::Previous = nullptr;

CMainLoopLease::CMainLoopLease(const DriverMaker& makeDriver) {
  if (Count++ > 0) return;
  Loop = &CMainLoop::getMain();
  Previous = Loop->setDriver(makeDriver()).release();
}

CMainLoopLease::~CMainLoopLease() {
  if (--Count > 0) return;
  // A host's driver takes back what it registered with the host as it goes.
  std::unique_ptr<CMainLoopDriver> host = Loop->setDriver(std::unique_ptr<CMainLoopDriver>(Previous));
  Previous = nullptr;
  host.reset();
  Loop = nullptr;
}

}  // namespace qen
