// The window closer: close queues, the consent question to each window and the answers.
#include "UI/CWindowCloser.h"

#include "UI/CView.h"
#include "UI/EventParams.h"

namespace qen {

CObject* CWindowCloser::create() { return new CWindowCloser; }

void CWindowCloser::registerHandlers(CObjectHandlers& handlers) {
  CObject::registerHandlers(handlers);
  handlers.regEvent("confirm-close-window", &_onConfirmCloseWindow);
  handlers.regEvent("deny-close-window", &_onDenyCloseWindow);
}

// The object is taken to be a CWindowCloser, and an error comes back wrapped with its full name.
CErrorCode CWindowCloser::_onConfirmCloseWindow(CObject* object, CEventParams& params) {
  if (auto err = static_cast<CWindowCloser*>(object)->onConfirmCloseWindow(params))
    return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}

CErrorCode CWindowCloser::_onDenyCloseWindow(CObject* object, CEventParams& params) {
  if (auto err = static_cast<CWindowCloser*>(object)->onDenyCloseWindow(params))
    return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}

CWindowCloser::CWindowCloser() = default;

CWindowCloser::~CWindowCloser() = default;

// --- queues -----------------------------------------------------------------------------------------------

int CWindowCloser::startNewQueue(const CString& targetName) {
  // The caller gets the current value and the next queue gets the one after.
  const int id = nextQueueId++;
  queues[id].targetName = targetName;
  return id;
}

void CWindowCloser::addWindow(int id, const CString& windowName) {
  // The three arrays grow together, so one index names a window, whether it answered and what it
  // said.
  CQueue& queue = queues[id];
  queue.windows.add(windowName);
  queue.answered.add(false);
  queue.positive.add(false);
}

CWindowCloser::CQueue* CWindowCloser::getQueue(int id) {
  auto found = queues.find(id);
  return found == queues.end() ? nullptr : &found.value();
}

const CWindowCloser::CQueue* CWindowCloser::findQueue(int id) const {
  auto found = queues.find(id);
  return found == queues.end() ? nullptr : &found.value();
}

CErrorCode CWindowCloser::runQueue(int id) {
  // The queue is looked up again after every question: an answer inside it may complete,
  // cancel or grow the queue.
  for (int i = 0;; ++i) {
    const CQueue* queue = findQueue(id);
    if (!queue) return {};
    if (i >= queue->windows.getItemCount()) break;
    // Copied because the question below may erase or grow the queue, leaving queue and its strings
    // invalid.
    const CString windowName(queue->windows[i]);
    cptr<CView*> view;
    if (auto err = findObjectChecked(view, windowName)) return QEN_ERR(std::move(err), getFullName(), "");
    CEventParams question;
    // The view gets the queue id and this closer's name, which it needs to send its confirmation
    // or denial.
    question["queue-id"] = id;
    question["window-closer"].assignOptimal(getFullName());
    if (isError(view->runEvent("pre-close-window", question))) {
      // A window that cannot be asked keeps the close from happening.
      queues.erase(id);
      return {};
    }
  }
  // When every window confirmed during its question the close runs now; otherwise it waits for
  // answers arriving later.
  if (auto err = checkAllPositiveReactions(id)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

void CWindowCloser::acceptReaction(int id, const CString& windowName, bool isPositive) {
  CQueue* queue = getQueue(id);
  if (!queue) return;
  const int index = queue->windows.find(windowName);
  if (index < 0) return;
  queue->answered[index] = true;
  queue->positive[index] = isPositive;
}

// Answers confirm, deny, pending give true; pending, deny give false, so a denial cancels only
// once all earlier windows have answered.
bool CWindowCloser::hasNegativeReaction(int id) const {
  const CQueue* queue = findQueue(id);
  if (!queue) return false;
  for (int i = 0; i < queue->windows.getItemCount(); ++i) {
    if (!queue->answered[i]) return false;
    if (!queue->positive[i]) return true;
  }
  return false;
}

CErrorCode CWindowCloser::checkAllPositiveReactions(int id) {
  const CQueue* queue = findQueue(id);
  if (!queue) return {};
  for (int i = 0; i < queue->windows.getItemCount(); ++i)
    if (!queue->answered[i] || !queue->positive[i]) return {};
  cptr<CObject*> target;
  if (auto err = findObjectChecked(target, queue->targetName)) return QEN_ERR(std::move(err), getFullName(), "");
  // Erased before the target runs, so an answer arriving inside that event cannot start the close
  // twice; queue is not read after this.
  queues.erase(id);
  if (auto err = target->runEvent("perform-close-window")) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// --- answers ----------------------------------------------------------------------------------------------

CErrorCode CWindowCloser::onConfirmCloseWindow(CEventParams& params) {
  // A missing queue-id reads as 0, an id startNewQueue never returns.
  const int id = getIntParam(params, "queue-id", 0);
  acceptReaction(id, getTextParam(params, "window"), true);
  if (auto err = checkAllPositiveReactions(id)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CWindowCloser::onDenyCloseWindow(CEventParams& params) {
  const int id = getIntParam(params, "queue-id", 0);
  acceptReaction(id, getTextParam(params, "window"), false);
  if (hasNegativeReaction(id)) {
    queues.erase(id);
    return {};
  }
  if (auto err = checkAllPositiveReactions(id)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

}  // namespace qen
