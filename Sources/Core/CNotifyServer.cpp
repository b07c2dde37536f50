#include "Core/CNotifyServer.h"

#include <pthread.h>

#include "Core/CLifeToken.h"
#include "Core/CObject.h"
#include "Core/CObjectEventBridge.h"
#include "Core/CTickWork.h"
#include "Core/InitOrder.h"

namespace qen {

__attribute__((init_priority(InitOrder::ObjectModel))) CStaticKeptWhileHostHeld<CSyncObject> CNotifyServer::IdSync;
int CNotifyServer::LastId = 0;
__attribute__((init_priority(InitOrder::ObjectModel))) CStaticKeptWhileHostHeld<CMap<int, CNotifyServer*>>
    CNotifyServer::NotifyServers;

bool CNotifyServer::CCallList::add(CObject* listener, const CEventHandler& handler) {
  if (count == items.getCapacity() && !items.increaseCapacity(2 * count + 1)) return false;
  items[count++] = CCallListItem{listener, handler};
  return true;
}

CNotifyServer::CNotifyServer() {
  CSyncKeeper keeper(*IdSync);
  id = ++LastId;
  (*NotifyServers)[id] = this;
}

CNotifyServer::~CNotifyServer() {
  {
    CSyncKeeper keeper(*IdSync);
    NotifyServers->erase(id);
  }
  for (auto it = events.begin(); it != events.end(); ++it) {
    CEventData* data = it.value();
    for (auto sender = data->senders.begin(); sender != data->senders.end(); ++sender)
      for (auto listener = sender.value().listeners.begin(); listener != sender.value().listeners.end(); ++listener)
        endSubscription(listener.value());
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
  subscriptionGeneration.fetch_add(1, std::memory_order_acq_rel);
  CTickWork::raise();
  CListenerData& record = data->senders[sender].listeners[cptr<CObject*>(listener)];
  record.handler = handler;
  record.handlerName = handlerName;
  if (!record.subscription) record.subscription = new CLifeToken(listener);
}

void CNotifyServer::endSubscription(CListenerData& record) noexcept {
  if (!record.subscription) return;
  record.subscription->clear();
  record.subscription->release();
  record.subscription = nullptr;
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

  subscriptionGeneration.fetch_add(1, std::memory_order_acq_rel);
  CTickWork::raise();
  endSubscription(listenerEntry.value());
  listeners.erase(cptr<CObject*>(listener));
  // A delivery in progress reads the record's key as the sender's name: it erases the record.
  if (listeners.count == 0 && !isDelivering(*data, sender)) data->senders.erase(sender);
}

bool CNotifyServer::hasListeners(const CString& sender, const CString& event) {
  return countListeners(sender, event) > 0;
}

int CNotifyServer::countListeners(const CString& sender, const CString& event) {
  CEventData* data = findEvent(event);
  if (!data) return 0;
  CSyncKeeper keeper(data->mutex);
  const auto* senderNode = data->senders.findNode(sender);
  return senderNode ? senderNode->value.listeners.count : 0;
}

CErrorCode CNotifyServer::sendEvent(const CString& sender, const CString& event, CMap<CString, CAttribute>& params,
                                    bool force) {
  return deliver(sender, event, &params, force);
}

CErrorCode CNotifyServer::sendEvent(const CString& sender, const CString& event, bool force) {
  return deliver(sender, event, nullptr, force);
}

bool CNotifyServer::isDelivering(const CEventData& data, const CString& sender) noexcept {
  for (int l = 0; l < data.callLists.getItemCount(); ++l)
    if (data.callLists[l]->sender->compare(sender) == 0) return true;
  return false;
}

CErrorCode CNotifyServer::deliver(const CString& sender, const CString& event, CMap<CString, CAttribute>* callerParams,
                                  bool force) {
  CEventData* data = findEvent(event);
  if (!data) return {};
  if (callerParams) {
    (*callerParams)["sender"].assignOptimal(sender);
    (*callerParams)["event-name"].assignOptimal(event);
  }

  CSyncKeeper keeper(data->mutex);
  auto* senderNode = data->senders.findNode(sender);
  if (!senderNode) return {};
  return deliverLocked(*data, senderNode, event, callerParams, force);
}

CErrorCode CNotifyServer::sendEvent(const CObject& sender, const CString& event, bool force, CSendRoute& route) {
  // A record of an event stays until the server goes, and a sender's record goes only after its
  // last listener left, which moved the generation on: while the generation is the one the
  // route was found under, the route's records are the ones a look-up would find.
  const std::uint64_t seen = getSubscriptionGeneration();
  const bool known = route.serverId == id && route.generation == seen;
  if (known && !route.senderRecord) return {};
  auto* data = known ? static_cast<CEventData*>(route.eventRecord) : findEvent(event);
  if (!data) {
    route.serverId = id;
    route.generation = seen;
    route.eventRecord = route.senderRecord = nullptr;
    return {};
  }
  CSyncKeeper keeper(data->mutex);
  // Subscriptions change under the event's mutex: read under it, the generation vouches for the
  // sender's record until the delivery ends.
  const std::uint64_t current = getSubscriptionGeneration();
  CSenderNode* senderNode;
  if (route.serverId == id && route.generation == current && route.eventRecord == data) {
    senderNode = static_cast<CSenderNode*>(route.senderRecord);
  } else {
    senderNode = data->senders.findNode(sender.getFullName());
    route.serverId = id;
    route.generation = current;
    route.eventRecord = data;
    route.senderRecord = senderNode;
  }
  if (!senderNode) return {};
  return deliverLocked(*data, senderNode, event, nullptr, force);
}

bool CNotifyServer::locateBridge(CObject* listener, CListenerData& record, pthread_t& thread,
                                 CObjectEventBridge*& bridge) noexcept {
  // The walk up to the serving object is kept: it changes only with the naming generation.
  const std::uint64_t generation = CObject::getNamingGeneration();
  if (record.bridgeGeneration != generation) {
    record.bridgeOwner = listener->locateEventBridge(thread, bridge);
    record.bridgeGeneration = generation;
  }
  if (!record.bridgeOwner) return false;
  record.bridgeOwner->readEventBridge(thread, bridge);
  return true;
}

CErrorCode CNotifyServer::deliverLocked(CEventData& eventData, CSenderNode* senderNode, const CString& event,
                                        CMap<CString, CAttribute>* callerParams, bool force) {
  CEventData* const data = &eventData;
  auto outOfMemory = [&] {
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CNotifyServer_sendEvent_OutOfMemory Out of memory while delivering the event '%1'.",
                   event);
  };
  const pthread_t self = pthread_self();
  CCallList list;
  // The sender's name may live in an object that a handler releases; the delivery reads the
  // key of the sender's record instead, which stays while a delivery of the sender is listed.
  list.sender = &senderNode->key;
  const int lists = data->callLists.getItemCount();
  data->callLists.add(&list);
  if (data->callLists.getItemCount() == lists) return outOfMemory();
  auto finish = [&](CErrorCode err) {
    data->callLists.remove(&list);
    // A sender whose last listener left during the delivery was kept until now.
    if (senderNode->value.listeners.count == 0 && !isDelivering(*data, senderNode->key))
      data->senders.eraseNode(senderNode);
    if (err) return QEN_ERR(std::move(err), getFullName(), "");
    return CErrorCode();
  };

  // A send without parameters of its own fills its map only for a handler that reads it.
  CMap<CString, CAttribute> ownParams;
  CMap<CString, CAttribute>& params = callerParams ? *callerParams : ownParams;
  bool filled = callerParams != nullptr;
  auto fill = [&] {
    if (filled) return;
    filled = true;
    params["sender"].assignOptimal(*list.sender);
    params["event-name"].assignOptimal(event);
  };

  auto& listeners = senderNode->value.listeners;
  for (auto it = listeners.begin(); it != listeners.end(); ++it) {
    CObject* listener = it.key();
    pthread_t bridgeThread{};
    CObjectEventBridge* bridge = nullptr;
    if (!locateBridge(listener, it.value(), bridgeThread, bridge)) continue;
    if (force || !pthread_equal(bridgeThread, self)) {
      if (!bridge) continue;  // an object that serves its thread directly can take no posts
      const CEventHandler& handler = it.value().handler;
      // A handler that reads no parameters needs no copy of them, where the bridge can do it.
      CLifeToken* subscription = it.value().subscription;
      if (!handler.takesParams && subscription &&
          bridge->bridgeCall(subscription, listener->getListenerId(), handler))
        continue;
      fill();
      params["listener"].assignOptimal(listener->getFullName());
      params["listener-id"] = listener->getListenerId();
      params["listener-proc"].assignOptimal(it.value().handlerName);
      if (auto err = bridge->bridgeEvent(params)) return finish(std::move(err));
    } else if (!list.add(listener, it.value().handler)) {
      return finish(outOfMemory());
    }
  }
  // Handlers may withdraw pending calls, so the count is read again after every call.
  while (list.next < list.count) {
    const CCallListItem item = list.items[list.next++];
    if (item.handler.takesParams) fill();
    if (auto err = item.handler.call(item.listener, params)) return finish(std::move(err));
  }
  return finish({});
}

}  // namespace qen
