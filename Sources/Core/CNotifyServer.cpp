#include "Core/CNotifyServer.h"

#include <pthread.h>

#include "Core/CObject.h"
#include "Core/CObjectEventBridge.h"
#include "Core/InitOrder.h"

namespace qen {

__attribute__((init_priority(InitOrder::ObjectModel))) CSyncObject CNotifyServer::IdSync;
int CNotifyServer::LastId = 0;
__attribute__((init_priority(InitOrder::ObjectModel))) CMap<int, CNotifyServer*> CNotifyServer::NotifyServers;

bool CNotifyServer::CCallList::add(CObject* listener, const CEventHandler& handler) {
  if (count == items.getCapacity() && !items.increaseCapacity(2 * count + 1)) return false;
  items[count++] = CCallListItem{listener, handler};
  return true;
}

CNotifyServer::CNotifyServer() {
  CSyncKeeper keeper(IdSync);
  id = ++LastId;
  NotifyServers[id] = this;
}

CNotifyServer::~CNotifyServer() {
  {
    CSyncKeeper keeper(IdSync);
    NotifyServers.erase(id);
  }
  for (auto it = events.begin(); it != events.end(); ++it) {
    CEventData* data = it.value();
    for (int i = data->callLists.getItemCount() - 1; i >= 0; --i) delete data->callLists[i];
    delete data;
  }
}

int CNotifyServer::drawListenerId() noexcept {
  CSyncKeeperSpin keeper(&lock);
  return nextListenerId++;
}

CNotifyServer::CEventData* CNotifyServer::findEvent(const CString& event) {
  CSyncKeeper keeper(mutex);
  auto it = events.find(event);
  return it == events.end() ? nullptr : it.value();
}

void CNotifyServer::registerListener(CObject* listener, const CEventHandler& handler, const CString& handlerName,
                                     const CString& sender, const CString& event) {
  CEventData* data;
  {
    CSyncKeeper keeper(mutex);
    CEventData*& entry = events[event];
    if (!entry) entry = new CEventData;
    data = entry;
  }
  CSyncKeeper keeper(data->mutex);
  CListenerData& record = data->senders[sender].listeners[cptr<CObject*>(listener)];
  record.handler = handler;
  record.handlerName = handlerName;
}

void CNotifyServer::unregisterListener(CObject* listener, const CString& sender, const CString& event) {
  CEventData* data = findEvent(event);
  if (!data) return;
  CSyncKeeper keeper(data->mutex);
  auto senderEntry = data->senders.find(sender);
  if (senderEntry == data->senders.end()) return;
  auto& listeners = senderEntry.value().listeners;
  auto listenerEntry = listeners.find(cptr<CObject*>(listener));
  if (listenerEntry == listeners.end()) return;
  const CEventHandler handler = listenerEntry.value().handler;

  // Calls of deliveries in progress that have not been made yet are withdrawn; a delivery of
  // the same event from another sender keeps its calls, since this subscription is not theirs.
  for (int l = 0; l < data->callLists.getItemCount(); ++l) {
    CCallList& list = *data->callLists[l];
    if (list.sender->compare(sender) != 0) continue;
    int kept = list.next;
    for (int i = list.next; i < list.count; ++i) {
      const CCallListItem& item = list.items[i];
      if (item.listener == listener && item.handler == handler) continue;
      list.items[kept++] = item;
    }
    list.count = kept;
  }

  listeners.erase(cptr<CObject*>(listener));
  if (listeners.count == 0) data->senders.erase(sender);
}

CErrorCode CNotifyServer::sendEvent(const CString& sender, const CString& event, CMap<CString, CAttribute>& params,
                                    bool force) {
  CEventData* data = findEvent(event);
  if (!data) return {};
  params["sender"].assignOptimal(sender);
  params["event-name"].assignOptimal(event);

  CSyncKeeper keeper(data->mutex);
  auto senderEntry = data->senders.find(sender);
  if (senderEntry == data->senders.end()) return {};

  auto outOfMemory = [&] {
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CNotifyServer_sendEvent_OutOfMemory Out of memory while delivering the event '%1'.",
                   event);
  };
  const pthread_t self = pthread_self();
  auto* list = new CCallList;
  if (!list) return outOfMemory();
  // The sender's name may live in an object that a handler releases; the delivery keeps its own.
  const CString senderName(sender);
  list->sender = &senderName;
  const int lists = data->callLists.getItemCount();
  data->callLists.add(list);
  if (data->callLists.getItemCount() == lists) {
    delete list;
    return outOfMemory();
  }
  auto finish = [&](CErrorCode err) {
    data->callLists.remove(list);
    delete list;
    if (err) return QEN_ERR(std::move(err), getFullName(), "");
    return CErrorCode();
  };

  auto& listeners = senderEntry.value().listeners;
  for (auto it = listeners.begin(); it != listeners.end(); ++it) {
    CObject* listener = it.key();
    pthread_t bridgeThread{};
    CObjectEventBridge* bridge = nullptr;
    if (!listener->locateEventBridge(bridgeThread, bridge)) continue;
    if (force || !pthread_equal(bridgeThread, self)) {
      if (!bridge) continue;  // an object that serves its thread directly can take no posts
      params["listener"].assignOptimal(listener->getFullName());
      params["listener-id"] = listener->getListenerId();
      params["listener-proc"].assignOptimal(it.value().handlerName);
      if (auto err = bridge->bridgeEvent(params)) return finish(std::move(err));
    } else if (!list->add(listener, it.value().handler)) {
      return finish(outOfMemory());
    }
  }
  // Handlers may withdraw pending calls, so the count is read again after every call.
  while (list->next < list->count) {
    const CCallListItem item = list->items[list->next++];
    if (auto err = item.handler.call(item.listener, params)) return finish(std::move(err));
  }
  return finish({});
}

}  // namespace qen
