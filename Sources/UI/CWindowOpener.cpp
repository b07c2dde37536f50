// The window opener: the request queue, its passes, the timer that drives them and the making
// of one window.
#include "UI/CWindowOpener.h"

#include "Platform/CMainLoop.h"
#include "UI/CIntervalTimer.h"
#include "UI/CView.h"
#include "UI/CWindowRenderer.h"

namespace qen {

CObject* CWindowOpener::create() { return new CWindowOpener; }

void CWindowOpener::registerHandlers(CObjectHandlers& handlers) {
  CObject::registerHandlers(handlers);
  handlers.regEvent("update-timer", &_onUpdateTimer);
}

CErrorCode CWindowOpener::_onUpdateTimer(CObject* object) {
  auto* self = static_cast<CWindowOpener*>(object);
  const bool wasInTick = self->isInTimerTick;
  self->isInTimerTick = true;
  CErrorCode err = self->onUpdateTimer();
  self->isInTimerTick = wasInTick;
  if (err) return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}

CWindowOpener::CWindowOpener() = default;

CWindowOpener::~CWindowOpener() = default;

double CWindowOpener::now() { return CMainLoop::getMain().now(); }

// --- the queue --------------------------------------------------------------------------------------------

CErrorCode CWindowOpener::openWindowDelayed(const CString& parentName, const CString& templateTag,
                                            const CString& childName, const CEventParams& params,
                                            const CString& waitForName, bool isShowError) {
  CQueueItem* item = nullptr;
  for (int i = 0; i < queue.getItemCount() && !item; ++i)
    if (queue[i]->parentName == parentName && queue[i]->templateTag == templateTag) item = queue[i];
  if (!item) {
    CPtrKeeper<CQueueItem*> made(new CQueueItem);
    const int before = queue.getItemCount();
    CPtrKeeper<CQueueItem*>& slot = queue.add();
    if (!made || queue.getItemCount() == before)
      return QEN_ERR({}, getFullName(), "@qenstr_CWindowOpener_openWindowDelayed_OutOfMemory Out of memory for a window request.");
    item = made;
    slot = made.detach();
  }
  item->parentName = parentName;
  item->templateTag = templateTag;
  item->childName = childName;
  item->params = params;
  item->isShowError = isShowError;
  item->waitForName = waitForName;
  item->queuedTime = now();
  item->waitTimeout = getDoubleAttribute("wait-timeout");
  if (auto err = onUpdateTimer()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CWindowOpener::onUpdateTimer() {
  const double time = now();
  CErrorCode failure;
  for (int i = 0; i < queue.getItemCount();) {
    const CQueueItem& item = *queue[i];
    const bool isAwaited = !item.waitForName.isEmpty() && findObjectInternal(item.waitForName);
    if (!isAwaited) {
      // The request leaves the queue before its window is made, whatever comes of it: a request
      // that failed once would otherwise make another window on every pass, or hold up every
      // request behind it. Making the window may also queue requests (a popup opening another,
      // an error shown): the queue is consistent meanwhile.
      CPtrKeeper<CQueueItem*> taken(queue[i].detach());
      queue.erase(i);
      if (auto err = doOpenWindow(*taken)) {
        failure = QEN_ERR(std::move(err), getFullName(), "");
        break;
      }
      continue;
    }
    if (item.waitTimeout < time - item.queuedTime) {
      queue.erase(i);  // waited too long: nothing is made
      continue;
    }
    ++i;
  }
  // The timer follows the queue even after a failure, so the requests behind it are served.
  CErrorCode timerError = checkTimerObject();
  if (failure) {
    if (timerError) timerError->echoLines();
    return failure;
  }
  if (timerError) return QEN_ERR(std::move(timerError), getFullName(), "");
  return {};
}

CErrorCode CWindowOpener::checkTimerObject() {
  const bool isWaiting = queue.getItemCount() > 0;
  if (!isWaiting && timer) {
    CIntervalTimer* old = timer;
    timer = nullptr;
    unlistenObject(old->getFullName(), "tick");
    // Inside its own tick the timer still runs: it goes once the tick has returned.
    if (isInTimerTick)
      old->releaseBridged();
    else
      old->release();
    return {};
  }
  if (!isWaiting || timer) return {};
  CEventParams attributes;
  attributes["interval"] = getIntAttribute("update-interval");
  CIntervalTimer* made = nullptr;
  if (auto err = createChild(made, getStringAttribute("interval-timer-tag"), CString("update-timer"), true, &attributes)) {
    // A timer that failed to build is no timer: nothing of it stays.
    if (made) made->release();
    return QEN_ERR(std::move(err), getFullName(), "");
  }
  timer = made;
  listenObject(timer->getFullName(), "tick", "update-timer");
  return {};
}

// --- one window -------------------------------------------------------------------------------------------

CErrorCode CWindowOpener::doOpenWindow(const CQueueItem& item) {
  auto* parent = dynamic_cast<CView*>(findObjectInternal(item.parentName));
  if (!parent) return {};
  CObject* child = nullptr;
  if (auto err = parent->createChild(child, item.templateTag, item.childName, true, &item.params)) {
    // A window that failed to build is no window: nothing of it stays registered, blocking or
    // drawn.
    if (child) child->release();
    if (item.isShowError) {
      parent->showError(std::move(err), CString(), true);
      return {};
    }
    return QEN_ERR(std::move(err), getFullName(), "");
  }
  const bool isLocalPopup = child->getBoolAttribute("is-local-popup");
  const bool isPopupWindow = child->getBoolAttribute("is-popup-window");
  const CString childName(child->getFullName());
  const CString windowName(child->getStringAttribute("window"));
  const CString parentName(parent->getFullName());

  if (isPopupWindow) {
    if (CWindowRenderer* window = parent->getWindow()) {
      CEventParams changed;
      changed["opener"].assignOptimal(parentName);
      changed["popup"].assignOptimal(childName);
      if (auto err = window->runEvent("popup-changed", changed)) return QEN_ERR(std::move(err), getFullName(), "");
    }
  }
  CEventParams created;
  created["is-local-popup"] = isLocalPopup || isPopupWindow ? 1 : 0;
  created["window"].assignOptimal(windowName);
  created["window-tag"].assignOptimal(item.templateTag);
  // The parent is looked up again: "popup-changed" may have changed the tree.
  auto* opener = dynamic_cast<CView*>(findObjectInternal(parentName));
  if (!opener) return {};
  if (auto err = opener->runEvent("popup-created", created)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

}  // namespace qen
