#include "UI/CKeyboardHook.h"

#include "Core/InitOrder.h"

namespace qen {

__attribute__((init_priority(InitOrder::Subsystems))) CKeyboardHook KeyboardHook;

void CKeyboardHook::setHook(void* window) {
  CSyncKeeper lock(mutex);
  hook = window;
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
