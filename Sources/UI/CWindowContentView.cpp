#include "UI/CWindowContentView.h"

#include <cstdlib>
#include <utility>
#include <vector>

#include "Core/CFPUState.h"
#include "Core/CObject.h"
#include "Platform/CDesktop.h"
#include "Platform/CMainLoop.h"
#include "UI/CKeyboardHook.h"
#include "UI/CWindowRenderer.h"
#include "UI/KeyCodes.h"

namespace qen {

namespace {

// The special keys, by X keysym (the values of X11's keysymdef.h), with their framework codes.
struct CKeyTranslation {
  std::uint32_t keysym;
  int code;
};
constexpr CKeyTranslation KeyTranslations[] = {
    {0xFF08, 0x7F04},  // BackSpace
    {0xFF09, 0x7F05},  // Tab
    {0xFE20, 0x7F05},  // ISO_Left_Tab (Shift+Tab)
    {0xFF89, 0x7F05},  // KP_Tab
    {0xFF0D, 0x7F06},  // Return
    {0xFF8D, 0x7F06},  // KP_Enter
    {0xFF1B, 0x7F01},  // Escape
    {0xFFFF, 0x7F03},  // Delete
    {0xFF9F, 0x7F03},  // KP_Delete
    {0xFF63, 0x7F02},  // Insert
    {0xFF9E, 0x7F02},  // KP_Insert
    {0xFF50, 0x7F07},  // Home
    {0xFF95, 0x7F07},  // KP_Home
    {0xFF57, 0x7F08},  // End
    {0xFF9C, 0x7F08},  // KP_End
    {0xFF55, 0x7F09},  // Prior (Page Up)
    {0xFF9A, 0x7F09},  // KP_Prior
    {0xFF56, 0x7F0A},  // Next (Page Down)
    {0xFF9B, 0x7F0A},  // KP_Next
    {0xFF51, 0x7F0B},  // Left
    {0xFF96, 0x7F0B},  // KP_Left
    {0xFF53, 0x7F0C},  // Right
    {0xFF98, 0x7F0C},  // KP_Right
    {0xFF52, 0x7F0D},  // Up
    {0xFF97, 0x7F0D},  // KP_Up
    {0xFF54, 0x7F0E},  // Down
    {0xFF99, 0x7F0E},  // KP_Down
};

// X button numbers.
constexpr unsigned XButtonLeft = 1, XButtonMiddle = 2, XButtonRight = 3, XWheelUp = 4, XWheelDown = 5,
                   XWheelRight = 7, XButtonBack = 8;

// The framework's number of an X button other than the left and right ones and the wheel: the
// middle one is 2, the extra ones count on from 3 (X's 8 and 9 are the framework's 3 and 4).
int frameworkButton(unsigned button) {
  return button == XButtonMiddle ? 2 : int(button) - int(XButtonBack) + 3;
}

void putModifiers(CEventParams& params, unsigned state) {
  params["is-alt"] = (state & PlatformMod1Mask) ? 1 : 0;
  params["is-ctrl"] = (state & PlatformControlMask) ? 1 : 0;
  params["is-shift"] = (state & PlatformShiftMask) ? 1 : 0;
}

}  // namespace

CWindowContentView::~CWindowContentView() { closeIfNeeded(); }

void CWindowContentView::initQenWindow(CObject* windowObject) noexcept {
  isButtonL = false;
  isButtonR = false;
  heldButtons = 0;
  needDestroyQenWindow = true;
  window = windowObject;
}

std::unique_ptr<CWindowContentView> CWindowContentView::create(CObject* window, void* parent, int x, int y, int width,
                                                               int height, CPlatformDisplay* display) {
  auto view = std::make_unique<CWindowContentView>();
  view->platformWindow = CPlatformWindow::create(display, *view, parent, x, y, width, height);
  if (!view->platformWindow) return nullptr;
  view->initQenWindow(window);
  return view;
}

void CWindowContentView::closeIfNeeded() {
  if (!needDestroyQenWindow) return;
  needDestroyQenWindow = false;
  runQenEvent("close-window");
}

void CWindowContentView::destroy(std::unique_ptr<CWindowContentView> view) {
  if (!view) return;
  view->closeIfNeeded();
  view->window = nullptr;
  if (view->dispatchDepth == 0) return;
  // The platform window's code that delivered the event still runs below us.
  destroyWhenIdle(std::shared_ptr<CWindowContentView>(view.release()));
}

void CWindowContentView::destroyWhenIdle(std::shared_ptr<CWindowContentView> view) {
  CMainLoop::getMain().post([view = std::move(view)]() mutable {
    // A nested pump inside the event may run this before the event has returned.
    if (view->dispatchDepth > 0) destroyWhenIdle(std::move(view));
  });
}

void CWindowContentView::runQenEvent(const char* name) {
  CEventParams params;
  runQenEvent(name, params);
}

void CWindowContentView::runQenEvent(const char* name, CEventParams& params) {
  if (!window) return;
  const CFPUState guard;
  ++dispatchDepth;
  CErrorCode err = window->runEvent(CString(name), params);
  --dispatchDepth;
  if (err) err->echoLines();
}

void CWindowContentView::paintPlatformWindow(double x, double y, double width, double height) {
  CEventParams params;
  params["x"] = x;
  params["y"] = y;
  params["width"] = width;
  params["height"] = height;
  runQenEvent("paint", params);
}

int CWindowContentView::countClick(const CPlatformPointerInput& input) {
  const bool again = lastClickCount > 0 && input.button == lastClickButton &&
                     std::uint32_t(input.time - lastClickTime) <= DoubleClickInterval &&
                     std::abs(input.x - lastClickX) <= DoubleClickDistance &&
                     std::abs(input.y - lastClickY) <= DoubleClickDistance;
  lastClickCount = again ? lastClickCount + 1 : 1;
  lastClickButton = input.button;
  lastClickTime = input.time;
  lastClickX = input.x;
  lastClickY = input.y;
  return lastClickCount;
}

void CWindowContentView::platformButtonPress(const CPlatformPointerInput& input) {
  if (input.button == XWheelUp || input.button == XWheelDown) {
    runQenMouseEvent(input, 0, false, false, true, 0);
    return;
  }
  if (input.button == 0 || (input.button > XWheelDown && input.button <= XWheelRight)) return;
  const int count = countClick(input);
  if (input.button < sizeof pressCounts / sizeof pressCounts[0]) pressCounts[input.button] = count;
  runButtonEvent(input, true, count);
}

void CWindowContentView::platformButtonRelease(const CPlatformPointerInput& input) {
  if (input.button == 0 || (input.button >= XWheelUp && input.button <= XWheelRight)) return;
  // A release whose press this view did not see counts as a single click.
  const int pressed = input.button < sizeof pressCounts / sizeof pressCounts[0] ? pressCounts[input.button] : 0;
  runButtonEvent(input, false, pressed > 0 ? pressed : 1);
}

void CWindowContentView::platformButtonsLost(std::uint32_t time) {
  for (unsigned button = 1; button < sizeof pressCounts / sizeof pressCounts[0]; ++button) {
    // The event may close the view: only what it still holds is ended.
    if (!(heldButtons >> button & 1)) continue;
    const CPlatformPointerInput input{button, 0, time, 0, 0};
    runButtonEvent(input, false, pressCounts[button] > 0 ? pressCounts[button] : 1, true);
  }
}

void CWindowContentView::runButtonEvent(const CPlatformPointerInput& input, bool isDown, int clickCount, bool isLost) {
  if (input.button < sizeof pressCounts / sizeof pressCounts[0]) {
    const std::uint32_t bit = std::uint32_t(1) << input.button;
    heldButtons = isDown ? heldButtons | bit : heldButtons & ~bit;
  }
  int button = frameworkButton(input.button);
  if (input.button == XButtonLeft) {
    isButtonL = isDown;
    button = ButtonLeft;
  } else if (input.button == XButtonRight) {
    isButtonR = isDown;
    button = ButtonRight;
  }
  runQenMouseEvent(input, button, isDown, false, false, clickCount, isLost);
}

void CWindowContentView::endReleasesNotSeen(const CPlatformPointerInput& input) {
  // The buttons whose state the input carries.
  struct CStatedButton {
    unsigned button;
    unsigned mask;
  };
  constexpr CStatedButton StatedButtons[] = {
      {XButtonLeft, PlatformButton1Mask}, {XButtonMiddle, PlatformButton2Mask}, {XButtonRight, PlatformButton3Mask}};
  for (const CStatedButton& stated : StatedButtons) {
    // The event may close the view: only what it still holds is ended.
    if (!(heldButtons >> stated.button & 1) || (input.state & stated.mask)) continue;
    const CPlatformPointerInput lost{stated.button, input.state, input.time, input.x, input.y};
    runButtonEvent(lost, false, pressCounts[stated.button] > 0 ? pressCounts[stated.button] : 1, true);
  }
}

void CWindowContentView::platformPointerMotion(const CPlatformPointerInput& input) {
  // A window hidden while the button was held, the release made meanwhile and the window shown
  // again: the window layer may learn of the lost release only from this move.
  endReleasesNotSeen(input);
  if (input.state & PlatformButton1Mask)
    runQenMouseEvent(input, ButtonLeft, true, true, false, 0);
  else if (input.state & PlatformButton3Mask)
    runQenMouseEvent(input, ButtonRight, true, true, false, 0);
  else if (!(input.state & PlatformButton2Mask))
    runQenMouseEvent(input, 0, false, true, false, 0);
}

void CWindowContentView::runQenMouseEvent(const CPlatformPointerInput& input, int button, bool isDown, bool isMove,
                                          bool isWheel, int clickCount, bool isLost) {
  if (!window) return;
  CEventParams params;
  if (isWheel) {
    params["delta"] = input.button == XWheelUp ? 1 : -1;
  } else if (!isMove) {
    params["button"] = button;
    params["is-button-down"] = isDown ? 1 : 0;
    params["is-double-click"] = clickCount % 2 == 0 ? 1 : 0;
    if (isLost) params["is-release-lost"] = 1;
  }
  // Where the pointer is now, as the desktop tells it, not where the event found it.
  const CDesktopPoint pointer = CDesktop::getPointerPosition();
  params["is-button-l"] = isButtonL ? 1 : 0;
  params["is-button-r"] = isButtonR ? 1 : 0;
  putModifiers(params, input.state);
  params["x"] = pointer.x;
  params["y"] = pointer.y;
  const char* name = isWheel ? "mouse-wheel" : isMove ? "mouse-move" : "mouse-button";
  if (!isWheel && !isMove && (button == 3 || button == 4)) {
    params["xbutton"] = button == 3 ? 2 : 1;
    name = "mouse-xbutton";
  }
  runQenEvent(name, params);
}

int CWindowContentView::translateKey(const CPlatformKeyInput& input) noexcept {
  for (const CKeyTranslation& entry : KeyTranslations)
    if (entry.keysym == input.keysym) return entry.code;
  char32_t character = input.character;
  // With Ctrl (the Command key) held, a letter may come as its control character: the key's
  // own Latin-1 keysym is the character meant.
  if ((character < 0x20 || character == 0x7F) &&
      ((input.keysym >= 0x20 && input.keysym <= 0x7E) || (input.keysym >= 0xA0 && input.keysym <= 0xFF)))
    character = input.keysym;
  // A key code holds 16 bits: a character beyond them is no key of ours.
  return character <= 0xFFFF ? int(character) : 0;
}

bool CWindowContentView::platformWantsKeyboard() {
  return window && KeyboardHook->isHookedTo(dynamic_cast<const void*>(window));
}

void CWindowContentView::platformKeyPress(const CPlatformKeyInput& input) {
  const int keycode = translateKey(input);
  if (!platformWantsKeyboard()) {
    const auto* renderer = dynamic_cast<const CWindowRenderer*>(window);
    const int code = CWindowRenderer::translateKeyCode(keycode, (input.state & PlatformControlMask) != 0,
                                                       (input.state & PlatformShiftMask) != 0);
    if (!renderer || !renderer->answersKey(code)) return;
  }
  CEventParams params;
  putModifiers(params, input.state);
  params["keycode"] = keycode;
  runQenEvent("key-press", params);
}

// Escape is asked for only while the window answers it (a popup is open): else it stays the
// host's.
void CWindowContentView::grabAnsweredShortcuts() {
  const auto* renderer = dynamic_cast<const CWindowRenderer*>(window);
  if (!renderer || !platformWindow) return;
  constexpr std::uint32_t KeysymY = 0x79, KeysymZ = 0x7A, KeysymEscape = 0xFF1B;
  std::vector<CPlatformKeyInput> keys;
  if (renderer->answersKey(KeyCode::Escape)) keys.push_back(CPlatformKeyInput{KeysymEscape, 0, 0, 0});
  if (renderer->answersKey(KeyCode::Undo)) keys.push_back(CPlatformKeyInput{KeysymZ, 0, PlatformControlMask, 0});
  if (renderer->answersKey(KeyCode::Redo)) {
    keys.push_back(CPlatformKeyInput{KeysymY, 0, PlatformControlMask, 0});
    keys.push_back(CPlatformKeyInput{KeysymZ, 0, PlatformControlMask | PlatformShiftMask, 0});
  }
  platformWindow->grabKeys(keys);
}

void CWindowContentView::platformPointerLeft(bool causedByGrab, std::uint32_t) {
  if (causedByGrab) return;
  runQenEvent("mouse-exit");
}

void CWindowContentView::platformParentDestroyed() { closeIfNeeded(); }

void CWindowContentView::platformFocusOut() { runQenEvent("focus-lost"); }

void CWindowContentView::platformCloseRequested() { runQenEvent("close-window"); }

void CWindowContentView::platformPressOutside() { runQenEvent("press-outside"); }

void CWindowContentView::platformActivation(bool isActive) {
  runQenEvent(isActive ? "activate-window" : "deactivate-window");
}

}  // namespace qen
