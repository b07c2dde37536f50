/*
 * Builds the VST3 editor's main-loop lease from a factory that makes a CHostMainLoopDriver over
 * the host's run loop.
 */
#include "Platform/CHostRunLoopLease.h"

#include <memory>

#include "Platform/CHostMainLoopDriver.h"

namespace qen {

// Captures only the pointer; each call makes a new driver.
CHostRunLoopLease::CHostRunLoopLease(Steinberg::Linux::IRunLoop* runLoop)
    : CMainLoopLease([runLoop] { return std::make_unique<CHostMainLoopDriver>(runLoop); }) {}

}  // namespace qen
