/*
 * Keeps one hold per parameter id, each holding the block count at its last change and an earliest
 * and a latest end on the main loop's clock. change and hold add or refresh a hold. closeDue
 * removes the holds that are over and calls end for each; it runs from a 10 ms timer while any
 * hold exists, and again before every change. A hold is over once its earliest time has passed and
 * a block has been processed since its mark, or once its deadline has passed. The timer is
 * installed with the first hold and removed when the list empties.
 */
#include "Audio/CHeldEditGestures.h"

#include <utility>

#include "Audio/CAudioBlockCounter.h"
#include "Core/CFPUState.h"

namespace qen {

CHeldEditGestures::CHeldEditGestures(const CAudioBlockCounter& blocks, GestureCall begin, GestureCall end)
    : blocks(blocks), begin(std::move(begin)), end(std::move(end)) {}

CHeldEditGestures::~CHeldEditGestures() { stopTimer(); }

void CHeldEditGestures::change(int id) {
  // begin is called only for an id that was not held, so repeated changes during one hold share a
  // single open gesture.
  if (holdFromNow(id)) begin(id);
}

void CHeldEditGestures::hold(int id) { (void)holdFromNow(id); }

bool CHeldEditGestures::holdFromNow(int id) {
  // Closing due holds first lets an id whose hold is already over get a fresh begin, instead of
  // stretching a gesture the host should have seen end.
  closeDue();
  const double now = CMainLoop::getMain().now();
  const CHold hold{id, blocks.mark(), now + MinHoldSeconds, now + MaxHoldSeconds};
  for (CHold& held : holds)
    if (held.id == id) {
      // An id that is already held is refreshed in place, with a new mark, earliest time and
      // deadline, so its hold is measured from this change.
      held = hold;
      return false;
    }
  holds.push_back(hold);
  startTimer();
  return true;
}

bool CHeldEditGestures::isHeld(int id) const noexcept {
  for (const CHold& held : holds)
    if (held.id == id) return true;
  return false;
}

void CHeldEditGestures::release(int id) {
  for (std::size_t i = 0; i < holds.size(); ++i)
    if (holds[i].id == id) {
      close(i);
      return;
    }
}

void CHeldEditGestures::releaseAll() {
  while (!holds.empty()) close(0);
}

void CHeldEditGestures::closeDue() {
  const double now = CMainLoop::getMain().now();
  // i advances only when nothing was erased, because close moves the later holds down one place.
  for (std::size_t i = 0; i < holds.size();) {
    // Example: a change at 1.0 s gives earliest 1.1 and deadline 1.25. At 1.12, with a block
    // finished since the mark, the hold closes; with no blocks it lasts until 1.25.
    if ((now >= holds[i].earliest && blocks.processedSince(holds[i].mark)) || now >= holds[i].deadline)
      close(i);
    else
      ++i;
  }
}

void CHeldEditGestures::close(std::size_t i) {
  const int id = holds[i].id;
  // The hold is erased and the timer stopped before end runs, so that callback already finds the
  // id no longer held.
  holds.erase(holds.begin() + std::ptrdiff_t(i));
  if (holds.empty()) stopTimer();
  end(id);
}

void CHeldEditGestures::onTimer(CMainLoop::TimerId, void* self) {
  CFPUState guard;
  static_cast<CHeldEditGestures*>(self)->closeDue();
}

void CHeldEditGestures::startTimer() {
  // A non-null timerLoop means a timer is installed, so a second install is skipped.
  if (timerLoop) return;
  CMainLoop& loop = CMainLoop::getMain();
  // A loop that refuses the timer leaves the holds to end at the next change.
  if (loop.installTimer(CheckSeconds, CheckSeconds, &CHeldEditGestures::onTimer, this, &timer) == 0) timerLoop = &loop;
}

void CHeldEditGestures::stopTimer() {
  if (!timerLoop) return;
  (void)timerLoop->removeTimer(timer);
  timerLoop = nullptr;
  timer = 0;
}

}  // namespace qen
