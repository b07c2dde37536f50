// Object events: running an object's own handlers, announcing events through the tree's notify
// server, subscriptions, and posting events to the thread of the tree's event bridge.
#include <cstdio>

#include "Core/CNotifyServer.h"
#include "Core/CObject.h"
#include "Core/CObjectEventBridge.h"

namespace qen {

CErrorCode CObject::runEvent(const CString& name) {
  CEventParams params;
  return runEvent(name, params);
}

CErrorCode CObject::runEvent(const CString& name, CEventParams& params) {
  // Without a handler table the default iterator is never compared. An unknown event is an error
  // here, unlike sendEvent without a server.
  auto it = eventHandlers ? eventHandlers->find(name) : CMap<CString, CEventHandler>::iterator();
  if (!eventHandlers || it == eventHandlers->end())
    return QEN_ERR({}, getFullName(), "@qenstr_CObject_runEvent_UnknownEvent Unknown event '%1'.", name);
  if (auto err = it.value().call(this, params)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CObject::sendEvent(const CString& name, bool force) {
  // Without a notify server, sending does nothing and succeeds.
  if (!notifyServer) return {};
  if (auto err = notifyServer->sendEvent(getFullName(), name, force)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CObject::sendEvent(const CString& name, bool force, CSendRoute& route) {
  if (!notifyServer) return {};
  // This form passes the object itself rather than its full name, together with the caller's
  // route.
  if (auto err = notifyServer->sendEvent(*this, name, force, route)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CObject::sendEvent(const CString& name, CEventParams& params, bool force) {
  if (!notifyServer) return {};
  if (auto err = notifyServer->sendEvent(getFullName(), name, params, force))
    return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

void CObject::listenObject(const CString& sender, const CString& event, const CString& handlerName) {
  auto handler = eventHandlers ? eventHandlers->find(handlerName) : CMap<CString, CEventHandler>::iterator();
  // A missing handler is only logged; nothing is registered.
  if (!eventHandlers || handler == eventHandlers->end()) {
    char buffer[1024];
    std::snprintf(buffer, sizeof buffer, "Event handler '%s' not found in listenObject().",
                  reinterpret_cast<const char*>(handlerName.convertToASCII().narrowData()));
    logLine(buffer);
    return;
  }
  CMap<CString, CEventHandler>& events = listenedEvents[sender];
  // An already listened sender and event pair keeps its first handler. A repeat call changes
  // nothing and does not register with the server again.
  if (events.find(event) != events.end()) return;
  events[event] = handler.value();
  if (notifyServer) notifyServer->registerListener(this, handler.value(), handlerName, sender, event);
}

void CObject::unlistenObject(const CString& sender, const CString& event) {
  auto entry = listenedEvents.find(sender);
  if (entry == listenedEvents.end()) return;
  if (entry.value().find(event) == entry.value().end()) return;
  entry.value().erase(event);
  // A sender whose last event is removed is dropped, so listenedEvents holds only senders that
  // still have events.
  if (entry.value().count == 0) listenedEvents.erase(sender);
  if (notifyServer) notifyServer->unregisterListener(this, sender, event);
}

void CObject::unlistenAll() {
  for (auto sender = listenedEvents.begin(); sender != listenedEvents.end(); ++sender) {
    if (notifyServer) {
      for (auto event = sender.value().begin(); event != sender.value().end(); ++event)
        notifyServer->unregisterListener(this, sender.key(), event.key());
    }
  }
  // The map is cleared even without a server, when nothing was unregistered.
  listenedEvents.clear();
}

void CObject::setNotifyServer(CNotifyServer* server) {
  notifyServer = server;
  // Each new server draws a fresh id, so posted events carrying the old id are ignored by
  // processBridgeEvent. The id is -1 without a server.
  listenerId = server ? server->drawListenerId() : -1;
}

CObject* CObject::locateEventBridge(pthread_t& thread, CObjectEventBridge*& bridge) const {
  const CObject* o = this;
  while (o && o->inheritsBridge) o = o->parent;
  if (!o) return nullptr;
  thread = o->bridgeThread;
  bridge = o->ownEventBridge;
  return const_cast<CObject*>(o);
}

void CObject::setOwnEventBridge(CObjectEventBridge* bridge) {
  ownEventBridge = bridge;
  // The bridge's thread is taken to be the thread making this call.
  bridgeThread = pthread_self();
  inheritsBridge = false;
  // The objects below no longer find the bridge of an ancestor further up.
  namingChanged();
}

void CObject::runEventBridged(const CString& sender, const CString& event, CEventParams& params) {
  pthread_t thread;
  CObjectEventBridge* bridge = nullptr;
  // Without an owning object or with a null bridge, the event is dropped.
  if (!locateEventBridge(thread, bridge) || !bridge) return;
  // These four entries are written into the caller's map, replacing any entries of the same names.
  // They let processBridgeEvent find the listener, check its id and pick the handler.
  params["sender"].assignOptimal(sender);
  params["listener"].assignOptimal(getFullName());
  params["listener-id"] = listenerId;
  params["listener-proc"].assignOptimal(event);
  // Errors are only echoed, because this function returns nothing.
  if (auto err = bridge->bridgeEvent(params)) {
    err->echoLines();
  }
}

CErrorCode CObjectEventBridgeHandler::processBridgeEvent(CEventParams& params) {
  auto listener = params.find("listener");
  // A missing listener entry, or a listener no longer found, drops the event silently.
  if (listener == params.end()) return {};
  CObject* target = findObjectInternal(listener.value().getString());
  if (!target) return {};
  auto id = params.find("listener-id");
  // A missing id counts as 0.
  const int listenerId = id == params.end() ? 0 : id.value().getInt(0);
  // A different id means the object's listener id changed since the post, for example through
  // setNotifyServer.
  if (listenerId != target->getListenerId()) return {};
  auto proc = params.find("listener-proc");
  static const CString NoProc;
  // A static empty string keeps the reference valid. runEvent then reports an unknown event unless
  // a handler is registered under the empty name.
  const CString& procName = proc == params.end() ? NoProc : proc.value().getString();
  if (auto err = target->runEvent(procName, params)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

}  // namespace qen
