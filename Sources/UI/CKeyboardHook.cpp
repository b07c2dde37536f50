#include "UI/CKeyboardHook.h"

#include "Core/InitOrder.h"
#include "Platform/CPlatformWindow.h"

namespace qen {

__attribute__((init_priority(InitOrder::Subsystems))) CStaticKeptWhileHostHeld<CKeyboardHook> KeyboardHook;

void CKeyboardHook::setHook(void* window) {
  bool changed = false;
  {
    CSyncKeeper lock(mutex);
    changed = hook != window;
    hook = window;
  }
  // Outside the lock: the platform asks the windows' wishes, which reads the hook.
  if (changed) CPlatformWindow::keyboardWishesChanged();
}

void* CKeyboardHook::getHook() {
  CSyncKeeper lock(mutex);
  return hook;
}

bool CKeyboardHook::isHookedTo(const void* window) {
  CSyncKeeper lock(mutex);
  return window && hook == window;
}

bool CKeyboardHook::getIsHookActive() {
  CSyncKeeper lock(mutex);
  return false;
}

}  // namespace qen
