#pragma once
// The surface of one window of the interface: the raw input its platform window reads (X11
// shaped: button numbers, keysyms and characters, modifier state, server time) becomes the
// framework's window events with their parameter maps ("mouse-button", "mouse-move",
// "mouse-wheel", "mouse-xbutton", "mouse-exit", "key-press"), and its redisplay becomes
// "paint", each run on the window object. It stands either inside the host's window (the
// editor) or as the content of an own top-level window (CWindowTopLevel).
#include <cstdint>
#include <memory>

#include "Core/CObjectHandlers.h"
#include "Platform/CPlatformWindow.h"

namespace qen {

class CObject;
class CPlatformDisplay;

/// The content view of one window. Main thread only.
class CWindowContentView final : public CPlatformWindowClient {
 public:
  /// Framework button codes: 'L' the left button, 'R' the right one; other buttons are their
  /// number as the framework counts them (2 the middle one, 3 and 4 the extra ones).
  static constexpr int ButtonLeft = 'L';
  static constexpr int ButtonRight = 'R';
  /// The longest pause, in milliseconds of server time, between two presses of one button that
  /// still count as one multiple click.
  static constexpr std::uint32_t DoubleClickInterval = 500;
  /// How far, in pixels along either axis, the pointer may move between the presses of a
  /// multiple click.
  static constexpr int DoubleClickDistance = 4;

  /// A view without window object or platform window.
  CWindowContentView() noexcept = default;
  /// Runs "close-window" on the window object when the renderer did not call
  /// setDontNeedDestroyQenWindow (somebody else ended the view); then the platform window goes.
  ~CWindowContentView() override;
  CWindowContentView(const CWindowContentView&) = delete;
  CWindowContentView& operator=(const CWindowContentView&) = delete;

  /// Binds the window object (not owned) on which every event runs; clears the button flags
  /// and makes the view owe the window a "close-window" until setDontNeedDestroyQenWindow.
  void initQenWindow(CObject* window) noexcept;
  /// A view bound to window (initQenWindow) over a new platform window whose client it is:
  /// with parent null an own top-level window at (x, y) of the screen, else a child at (x, y)
  /// of the native parent window; width × height pixels; on display, or from the installed
  /// window factory when display is null. Null when the platform cannot make the window (the
  /// window object is then owed nothing).
  static std::unique_ptr<CWindowContentView> create(CObject* window, void* parent, int x, int y, int width, int height,
                                                    CPlatformDisplay* display = nullptr);
  /// The platform window; null for a view not made by create.
  CPlatformWindow* getPlatformWindow() const noexcept { return platformWindow.get(); }
  /// The renderer ends the view itself: no "close-window" is owed any more.
  void setDontNeedDestroyQenWindow() noexcept { needDestroyQenWindow = false; }
  bool getNeedDestroyQenWindow() const noexcept { return needDestroyQenWindow; }
  /// The buttons this view saw go down and not up yet.
  bool getIsButtonL() const noexcept { return isButtonL; }
  bool getIsButtonR() const noexcept { return isButtonR; }

  /// Ends a view: "close-window" first when it is still owed, then no event runs any more. The
  /// view and its platform window are freed at once, or, when the call comes from inside one of
  /// the view's own events (a close button), from the main loop once that event has returned
  /// through the platform window's code.
  static void destroy(std::unique_ptr<CWindowContentView> view);

  /// Runs the event on the window object under the floating-point guard; an error is written
  /// to the log. Nothing without window object.
  void runQenEvent(const char* name);
  void runQenEvent(const char* name, CEventParams& params);

  // ---- what the platform window hands over ----

  /// "paint" with the rectangle (window pixels, top-down).
  void paintPlatformWindow(double x, double y, double width, double height) override;
  /// 1, 3 and 2 are the left, right and middle buttons ("mouse-button"), 8 and 9 the extra
  /// buttons 3 and 4 ("mouse-xbutton"), 4 and 5 a wheel step up and down ("mouse-wheel");
  /// 6 and 7 raise nothing.
  void platformButtonPress(const CPlatformPointerInput& input) override;
  void platformButtonRelease(const CPlatformPointerInput& input) override;
  /// A move with the left button held is a left drag, with the right one alone a right drag,
  /// with the middle one alone nothing; without buttons a plain move ("mouse-move"). A button
  /// this view saw go down that the move finds up was released where the view could not see it:
  /// its release, marked lost as in platformButtonsLost, comes first, so the move drags nothing.
  void platformPointerMotion(const CPlatformPointerInput& input) override;
  /// "key-press" while the keyboard hook names this view's window object; else only a key the
  /// window's root answers itself (CWindowRenderer::answersKey), which reaches the view through
  /// grabAnsweredShortcuts.
  void platformKeyPress(const CPlatformKeyInput& input) override;
  /// "mouse-exit", unless the crossing came from a grab.
  void platformPointerLeft(bool causedByGrab, std::uint32_t time) override;
  /// The release of each button this view saw go down and not up yet, as "mouse-button" (or
  /// "mouse-xbutton") with "is-release-lost" set: the window ends it where the pointer last was
  /// and, the release's place being unknown, clicks nothing (see CWindowRenderer::onMouseButton).
  void platformButtonsLost(std::uint32_t time) override;
  /// The host's window went with the view in it: "close-window" when still owed.
  void platformParentDestroyed() override;
  /// True while the keyboard hook names this view's window object.
  bool platformWantsKeyboard() override;
  /// "focus-lost": the focused view lets go of the keys.
  void platformFocusOut() override;
  /// "activate-window" or "deactivate-window".
  void platformActivation(bool isActive) override;
  /// "close-window", as the window's own Close button runs it.
  void platformCloseRequested() override;
  /// "press-outside": the open popups close.
  void platformPressOutside() override;

  /// Asks the platform window for the Ctrl combinations whose editing codes the window's root
  /// answers (undo: Ctrl+Z; redo: Ctrl+Y and Ctrl+Shift+Z), so that they reach the editor
  /// inside the host's window while the host keeps the keyboard.
  void grabAnsweredShortcuts();

  /// The framework key code of a key: the special keys' codes 0x7F01 to 0x7F0E (Insert
  /// 0x7F02), else the character; 0 for a key without character or with one above U+FFFF.
  static int translateKey(const CPlatformKeyInput& input) noexcept;

 private:
  // The number of the press, counting the presses of one button in quick succession nearby.
  int countClick(const CPlatformPointerInput& input);
  // A press or release of a button other than the wheel's: the left and right buttons' flags
  // change first. isLost: a release the window was never told of.
  void runButtonEvent(const CPlatformPointerInput& input, bool isDown, int clickCount, bool isLost = false);
  // Builds the parameter map of a mouse event and runs it (button: a framework code, 0 none).
  void runQenMouseEvent(const CPlatformPointerInput& input, int button, bool isDown, bool isMove, bool isWheel,
                        int clickCount, bool isLost = false);
  // Ends as lost the press of each held button that the input's state says is up.
  void endReleasesNotSeen(const CPlatformPointerInput& input);
  // "close-window" when still owed.
  void closeIfNeeded();
  // Frees the view from the main loop once it is inside none of its events.
  static void destroyWhenIdle(std::shared_ptr<CWindowContentView> view);

  std::unique_ptr<CPlatformWindow> platformWindow;
  CObject* window = nullptr;
  // Events of this view under way (nested when an event pumps the loop).
  int dispatchDepth = 0;
  // The last press, for counting multiple clicks.
  unsigned lastClickButton = 0;
  std::uint32_t lastClickTime = 0;
  int lastClickX = 0;
  int lastClickY = 0;
  int lastClickCount = 0;
  // The count of each button's last press, which its release repeats (0: no press seen).
  int pressCounts[16] = {};
  // The X buttons (bit n for button n, below 16) that went down here and not up yet.
  std::uint32_t heldButtons = 0;
  bool isButtonL = false;
  bool isButtonR = false;
  bool needDestroyQenWindow = false;
};

}  // namespace qen
