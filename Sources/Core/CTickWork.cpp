// The timers that sleep until the word of frame work moves.
#include "Core/CTickWork.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "Core/CHostHeldCount.h"
#include "Platform/CMainLoop.h"

namespace qen {

namespace {

struct CSleeper {
  CMainLoop* loop;
  CMainLoop::TimerId timer;
};

// Guards the list; taken before a loop's own lock, never after it.
std::mutex& sleepersMutex() {
  static std::mutex mutex;
  return mutex;
}

// Kept while the host holds an editor: its release after the module's static objects ended
// still wakes and forgets its sleeping timers here.
std::vector<CSleeper>& sleepers() {
  static CStaticKeptWhileHostHeld<std::vector<CSleeper>> list;
  return *list;
}

}  // namespace

bool CTickWork::sleepUntilRaised(CMainLoop& loop, std::uint64_t timer, std::uint64_t word) {
  std::lock_guard<std::mutex> lock(sleepersMutex());
  std::vector<CSleeper>& list = sleepers();
  for (const CSleeper& sleeper : list)
    if (sleeper.loop == &loop && sleeper.timer == timer) return true;
  if (list.capacity() == list.size()) list.reserve(list.size() + 8);
  // Counted before the word is read again: a raise either sees the count or moved the word
  // before this read, and then nothing sleeps.
  SleeperCount.fetch_add(1, std::memory_order_seq_cst);
  if (Raises.load(std::memory_order_seq_cst) != word || loop.suspendTimer(timer) != 0) {
    SleeperCount.fetch_sub(1, std::memory_order_seq_cst);
    return false;
  }
  list.push_back(CSleeper{&loop, timer});
  return true;
}

void CTickWork::forgetSleeper(CMainLoop& loop, std::uint64_t timer) noexcept {
  if (SleeperCount.load(std::memory_order_seq_cst) == 0) return;
  std::lock_guard<std::mutex> lock(sleepersMutex());
  std::vector<CSleeper>& list = sleepers();
  const auto found = std::find_if(list.begin(), list.end(), [&](const CSleeper& sleeper) {
    return sleeper.loop == &loop && sleeper.timer == timer;
  });
  if (found == list.end()) return;
  list.erase(found);
  SleeperCount.fetch_sub(1, std::memory_order_seq_cst);
}

bool CTickWork::isSleeping(const CMainLoop& loop, std::uint64_t timer) noexcept {
  if (SleeperCount.load(std::memory_order_seq_cst) == 0) return false;
  std::lock_guard<std::mutex> lock(sleepersMutex());
  for (const CSleeper& sleeper : sleepers())
    if (sleeper.loop == &loop && sleeper.timer == timer) return true;
  return false;
}

void CTickWork::wakeSleepers() noexcept {
  std::lock_guard<std::mutex> lock(sleepersMutex());
  std::vector<CSleeper>& list = sleepers();
  // The status only says whether the loop still knew the timer; either way it sleeps no more.
  for (const CSleeper& sleeper : list) (void)sleeper.loop->resumeTimer(sleeper.timer);
  SleeperCount.fetch_sub(int(list.size()), std::memory_order_seq_cst);
  list.clear();
}

}  // namespace qen
