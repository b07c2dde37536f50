#include "UI/CUpdateTimerGroup.h"

#include "Core/CNotifyServer.h"
#include "Core/CTickWork.h"
#include "Platform/IdleTickPath.h"
#include "UI/CIdleTickListener.h"
#include "UI/CUpdateTimer.h"
#include "UI/CWindowSharedData.h"

namespace qen {

CObject* CUpdateTimerGroup::create() { return new CUpdateTimerGroup; }

void CUpdateTimerGroup::registerHandlers(CObjectHandlers& handlers) {
  CObject::registerHandlers(handlers);
  handlers.regEvent("system-timer-tick", &CUpdateTimerGroup::_onSystemTimerTick);
}

CErrorCode CUpdateTimerGroup::_onSystemTimerTick(CObject* object) {
  if (auto err = static_cast<CUpdateTimerGroup*>(object)->onSystemTimerTick())
    return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}

CErrorCode CUpdateTimerGroup::init() {
  if (auto err = CObject::init()) return QEN_ERR(std::move(err), getFullName(), "");
  CEventParams attributes;
  attributes["interval"] = getIntAttribute("interval") * 0.001;
  CTimer* timer = nullptr;
  // From a run-time template of that name when there is one, else by the tag itself.
  if (auto err = createChild(timer, getStringAttribute("timer-tag"), CString("system-timer"), false, &attributes))
    return QEN_ERR(std::move(err), getFullName(), "");
  systemTimer.bind(this, ".system-timer", CString(), nullptr, CString());
  systemTimer.listen("tick", "system-timer-tick");
  timer->setTickFilter(&CUpdateTimerGroup::MayPassTick, this);
  return {};
}

void CUpdateTimerGroup::releaseListeners() {
  if (CTimer* timer = systemTimer.get()) timer->setTickFilter(nullptr, nullptr);
  forgetIdleState();
  systemTimer.reset();
  CObject::releaseListeners();
}

void CUpdateTimerGroup::performRelease() {
  // Released with the shared data's tree, the group goes before timers of older children of
  // the shared data (the window opener's), which then look for their group.
  if (auto* shared = dynamic_cast<CWindowSharedData*>(getParent())) shared->forgetUpdateTimerGroup(this);
  CObject::performRelease();
}

CErrorCode CUpdateTimerGroup::onSystemTimerTick() {
  // Ticks may add and remove members, this group's last one included: the walk goes over a
  // copy, and the shared data leaves an emptied group alone until the tick has returned. The
  // copy holds the members of a window inside itself, so an idle tick takes no memory.
  CArray<CUpdateTimer*, 64 * int(sizeof(CUpdateTimer*))> members;
  for (int i = 0; i < timers.getItemCount(); ++i) members.add(timers[i]);
  // Work made while the tick runs moves the word on past this, and the next tick is full too.
  const std::uint64_t work = CTickWork::read();
  ++idle.tickDepth;
  CErrorCode first;
  for (int i = 0; i < members.getItemCount(); ++i) {
    if (timers.find(members[i]) < 0) continue;
    CErrorCode err = members[i]->tick();
    if (!err) continue;
    if (!first)
      first = std::move(err);
    else
      err->echoLines();
  }
  --idle.tickDepth;
  if (idle.tickDepth == 0) findWhetherIdle(work);
  if (first) return QEN_ERR(std::move(first), getFullName(), "");
  return {};
}

QEN_IDLE_TICK_PATH bool CUpdateTimerGroup::MayPassTick(void* group, double now) {
  return static_cast<CUpdateTimerGroup*>(group)->mayPassTick(now);
}

QEN_IDLE_TICK_PATH bool CUpdateTimerGroup::mayPassTick(double now) {
  if (!idle.isIdle || idle.tickDepth > 0) return false;
  if (CTickWork::read() != idle.work) {
    idle.isIdle = false;
    return false;
  }
  const int count = idle.listenerCount;
  CIdleTickListener* const* listeners = count <= CIdleState::InlineListeners ? idle.listeners : &idleListeners[0];
  for (int i = 0; i < count; ++i) listeners[i]->passTick(now);
  ++idle.passedTicks;
  if (++idle.passedInRow >= TicksBeforeSleep) fallAsleep();
  return true;
}

void CUpdateTimerGroup::fallAsleep() {
  CTimer* timer = systemTimer.get();
  if (!timer) return;
  const int count = idle.listenerCount;
  CIdleTickListener* const* listeners = count <= CIdleState::InlineListeners ? idle.listeners : &idleListeners[0];
  // Told first: a listener's answer may not raise the word, but if the sleep is refused the
  // next frame makes them current again anyway.
  for (int i = 0; i < count; ++i) listeners[i]->fallAsleep();
  if (timer->sleepUntilTickWork(idle.work)) ++sleeps;
  // Awake or woken, the next tick is full: the word has moved by then.
  idle.passedInRow = 0;
}

void CUpdateTimerGroup::findWhetherIdle(std::uint64_t workAtStart) {
  idle.isIdle = false;
  idle.passedInRow = 0;
  const CNotifyServer* server = getNotifyServer();
  if (!server) return;
  if (!isIdleKnown || server->getSubscriptionGeneration() != idleGeneration) learnIdleListeners();
  if (!isIdleKnown) return;
  for (int i = 0; i < idleListeners.getItemCount(); ++i)
    if (idleListeners[i]->hasTickWork()) return;
  idle.work = workAtStart;
  idle.isIdle = true;
}

void CUpdateTimerGroup::learnIdleListeners() {
  isIdleKnown = false;
  CNotifyServer* server = getNotifyServer();
  if (!server) return;
  // Read before the counts: a subscription made meanwhile moves it on, and the next tick is full.
  const std::uint64_t generation = server->getSubscriptionGeneration();
  static const CString Tick("tick");
  idleListeners.clear();
  for (int i = 0; i < timers.getItemCount(); ++i) {
    const auto& named = timers[i]->getIdleTickListeners();
    if (server->countListeners(timers[i]->getFullName(), Tick) != named.getItemCount()) return;
    for (int k = 0; k < named.getItemCount(); ++k) idleListeners.add(named[k]);
  }
  const int count = idleListeners.getItemCount();
  idle.listenerCount = count;
  for (int i = 0; i < count && i < CIdleState::InlineListeners; ++i) idle.listeners[i] = idleListeners[i];
  idleGeneration = generation;
  isIdleKnown = true;
}

CErrorCode CUpdateTimerGroup::addUpdateTimer(CUpdateTimer* timer) {
  int index = 0;
  while (index < timers.getItemCount() && timers[index]->getOrder() < timer->getOrder()) ++index;
  const int count = timers.getItemCount();
  timers.insert(index) = timer;
  forgetIdleState();
  if (timers.getItemCount() == count)
    return QEN_ERR({}, getFullName(), "@qenstr_CUpdateTimerGroup_addUpdateTimer_OutOfMemory Out of memory while adding an update timer.");
  return {};
}

void CUpdateTimerGroup::removeUpdateTimer(CUpdateTimer* timer) {
  timers.remove(timer);
  forgetIdleState();
}

}  // namespace qen
