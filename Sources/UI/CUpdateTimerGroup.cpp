#include "UI/CUpdateTimerGroup.h"

#include "Core/CNotifyServer.h"
#include "UI/CIdleTickListener.h"
#include "UI/CTickWork.h"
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
  timer->setTickFilter([](void* group) { return static_cast<CUpdateTimerGroup*>(group)->mayPassTick(); }, this);
  return {};
}

void CUpdateTimerGroup::releaseListeners() {
  if (CTimer* timer = systemTimer.get()) timer->setTickFilter(nullptr, nullptr);
  isIdle = isIdleKnown = false;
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
  ++tickDepth;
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
  --tickDepth;
  if (tickDepth == 0) findWhetherIdle(work);
  if (first) return QEN_ERR(std::move(first), getFullName(), "");
  return {};
}

bool CUpdateTimerGroup::mayPassTick() {
  if (!isIdle || tickDepth > 0) return false;
  const CNotifyServer* server = getNotifyServer();
  if (!server || server->getSubscriptionGeneration() != idleGeneration) {
    isIdle = isIdleKnown = false;
    return false;
  }
  if (CTickWork::read() != idleWork) {
    isIdle = false;
    return false;
  }
  for (int i = 0; i < idleListeners.getItemCount(); ++i) idleListeners[i]->passTick();
  ++passedTicks;
  return true;
}

void CUpdateTimerGroup::findWhetherIdle(std::uint64_t workAtStart) {
  isIdle = false;
  if (!isIdleKnown) learnIdleListeners();
  if (!isIdleKnown) return;
  for (int i = 0; i < idleListeners.getItemCount(); ++i)
    if (idleListeners[i]->hasTickWork()) return;
  idleWork = workAtStart;
  isIdle = true;
}

void CUpdateTimerGroup::learnIdleListeners() {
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
  idleGeneration = generation;
  isIdleKnown = true;
}

CErrorCode CUpdateTimerGroup::addUpdateTimer(CUpdateTimer* timer) {
  int index = 0;
  while (index < timers.getItemCount() && timers[index]->getOrder() < timer->getOrder()) ++index;
  const int count = timers.getItemCount();
  timers.insert(index) = timer;
  isIdle = isIdleKnown = false;
  if (timers.getItemCount() == count)
    return QEN_ERR({}, getFullName(), "@qenstr_CUpdateTimerGroup_addUpdateTimer_OutOfMemory Out of memory while adding an update timer.");
  return {};
}

void CUpdateTimerGroup::removeUpdateTimer(CUpdateTimer* timer) {
  timers.remove(timer);
  isIdle = isIdleKnown = false;
}

}  // namespace qen
