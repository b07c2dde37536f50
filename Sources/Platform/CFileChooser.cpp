/*
 * Keeps the factory used by create in an atomic function pointer, so tests may swap in a scripted
 * chooser from any thread.
 */
#include "Platform/CFileChooser.h"

#include <atomic>

#include "Platform/CDesktopFileChooser.h"

namespace qen {

namespace {

std::atomic<CFileChooser::CFactory> InstalledFactory{nullptr};

std::unique_ptr<CFileChooser> makeDesktopChooser() { return std::make_unique<CDesktopFileChooser>(); }

}  // namespace

std::unique_ptr<CFileChooser> CFileChooser::create() {
  const CFactory factory = InstalledFactory.load(std::memory_order_acquire);
  // A null factory falls back to the desktop chooser.
  return (factory ? factory : &makeDesktopChooser)();
}

CFileChooser::CFactory CFileChooser::setFactory(CFactory factory) noexcept {
  return InstalledFactory.exchange(factory, std::memory_order_acq_rel);
}

}  // namespace qen
