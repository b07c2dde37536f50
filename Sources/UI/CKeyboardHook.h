#pragma once
// The one keyboard hook of the process, shared by every open editor: it names the window
// object whose views may receive key presses now (the window of the focused view). The content
// view of a window posts a key press only while the hook names its own window.
#include "Core/CHostHeldCount.h"
#include "Core/CSyncObject.h"

namespace qen {

class CKeyboardHook {
 public:
  CKeyboardHook() = default;
  CKeyboardHook(const CKeyboardHook&) = delete;
  CKeyboardHook& operator=(const CKeyboardHook&) = delete;

  /// Names window (a CWindowRenderer; null: none) as the one taking keys; a change is told to
  /// the platform (CPlatformWindow::keyboardWishesChanged), which moves the keyboard focus.
  /// Any thread.
  void setHook(void* window);
  /// Names no window. Any thread.
  void resetHook() { setHook(nullptr); }
  /// The window named now; null when none. Any thread.
  void* getHook();
  /// True when window is the one named now (and not null). Any thread.
  bool isHookedTo(const void* window);
  /// Takes and releases the lock and answers false: no system-wide hook is active.
  bool getIsHookActive();

 private:
  CSyncObject mutex;
  void* hook = nullptr;
};

/// The process-wide keyboard hook.
extern CStaticKeptWhileHostHeld<CKeyboardHook> KeyboardHook;

}  // namespace qen
