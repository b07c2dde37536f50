/*
 * Answers desktop queries from fields that tests can set and read: one 1920×1080 screen, recorded
 * warps, and counts of cursor hides and shows.
 */
#include "Platform/CHeadlessDesktop.h"

#include "Platform/CHeadlessWindow.h"

namespace qen {

CHeadlessDesktop::CHeadlessDesktop() { reset(); }

void CHeadlessDesktop::reset() {
  const CDesktopRect full{0, 0, 1920, 1080};
  // visibleFrame equals frame: no area is reserved for panels.
  screens = {CDesktopScreen{full, full}};
  warps.clear();
  pointer = {};
  modifiers = {};
  buttons = {};
  hideCount = 0;
  showCount = 0;
  cursorHidden = false;
}

void CHeadlessDesktop::warpPointer(double x, double y) {
  pointer = {x, y};
  warps.push_back(pointer);
}

void CHeadlessDesktop::hideCursor() {
  ++hideCount;
  // The counts grow on every call, while cursorHidden reflects only the last call, as hides do not
  // nest.
  cursorHidden = true;
}

void CHeadlessDesktop::showCursor() {
  ++showCount;
  cursorHidden = false;
}

std::vector<const CPlatformWindow*> CHeadlessDesktop::getOrderedWindows() {
  // Stacking comes from the headless windows' own list.
  return CHeadlessWindow::getTopLevelWindows();
}

}  // namespace qen
