#pragma once
// The fixture of the tests that drive Kadrin's windows through their own pointer and key input:
// the interface opened headless without user banks, a click or wheel step on a view in its
// window, and a key press on a window as the window system reports it.
#include <cstdint>

#include "KadrinWindowsSupport.h"
#include "Platform/CHeadlessWindow.h"
#include "UI/CView.h"
#include "UI/CWindowRenderer.h"

namespace qen::test {

class KadrinWindowInputFixture : public KadrinWindowsFixture {
 protected:
  void SetUp() override {
    KadrinWindowsFixture::SetUp();
    storeSharedBanks({});
  }
  void TearDown() override {
    KadrinWindowsFixture::TearDown();
    storeSharedBanks({});
  }
  /// A press and release of X button (1 left, 4 and 5 a wheel step up and down) on the middle
  /// of a view, in its window, then a pause longer than a double click.
  void buttonOn(CView* view, unsigned button = 1) {
    ASSERT_TRUE(view);
    const CRectangle area = view->getLastTotalArea();
    const int x = int(area.x + area.width / 2), y = int(area.y + area.height / 2);
    pointerAt(x, y, 0, false, 0, view->getWindow());
    pointerAt(x, y, button, true, 0, view->getWindow());
    pointerAt(x, y, button, false, 0, view->getWindow());
    pointerTime += 2000;
    settle();
  }
  /// The headless window of a window's root view; null without one.
  static CHeadlessWindow* platformOf(CView* root) {
    CWindowRenderer* renderer = root ? root->getWindow() : nullptr;
    return renderer ? dynamic_cast<CHeadlessWindow*>(renderer->getPlatformWindow()) : nullptr;
  }
  /// A key press on the window of root, as the window system reports it.
  void keyOn(CView* root, std::uint32_t keysym, unsigned state = 0) {
    CHeadlessWindow* window = platformOf(root);
    ASSERT_TRUE(window);
    const char32_t character = keysym < 0x100 ? char32_t(keysym) : 0;
    window->injectKeyPress(CPlatformKeyInput{keysym, character, state, pointerTime += 40});
    settle();
  }
};

}  // namespace qen::test
