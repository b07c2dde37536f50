#pragma once
// Routes the named events of one object tree from their senders to the objects listening to
// them: listeners on the sending thread are called at once, the others through their event
// bridge on their own thread. Each private root tree owns one; the shared tree has none.
#include "Core/CBuffer.h"
#include "Core/CErrorCode.h"
#include "Core/CMap.h"
#include "Core/CObjectHandlers.h"
#include "Core/CString.h"
#include "Core/CStructArray.h"
#include "Core/CSyncObject.h"
#include "Core/cptr.h"
#include "Platform/SpinLock.h"

namespace qen {

class CObject;

class CNotifyServer : public CCheckedObject {
 public:
  /// One listener: the handler it registered and the handler's name in its class.
  struct CListenerData {
    CEventHandler handler;
    CString handlerName;
  };
  /// The listeners of one sender, ordered by the listening object's address.
  struct CNotifierData {
    CMap<cptr<CObject*>, CListenerData> listeners;
  };
  /// One direct call of a delivery in progress.
  struct CCallListItem {
    CObject* listener;
    CEventHandler handler;
  };
  /// The direct calls of one delivery in progress, and the sender whose event it delivers
  /// (the deliveries of one event from several senders share the event's stack).
  struct CCallList : CCheckedObject {
    int count = 0;
    CBuffer<CCallListItem, 512> items;
    int next = 0;
    const CString* sender = nullptr;
    /// Appends a call, growing the items to 2n+1 when they are full; false when the heap
    /// refuses to grow them (the list is then unchanged).
    bool add(CObject* listener, const CEventHandler& handler);
  };
  /// The record of one event name; its mutex is held for a whole delivery of the event.
  struct CEventData : CCheckedObject {
    CSyncObject mutex;
    CMap<CString, CNotifierData> senders;
    CStructArray<CCallList*, 32> callLists;
  };

  /// Numbers the server (1, 2, 3, … in the process) and enters it in the registry.
  CNotifyServer();
  /// Leaves the registry, then frees every record. No delivery may be in progress.
  ~CNotifyServer();
  CNotifyServer(const CNotifyServer&) = delete;
  CNotifyServer& operator=(const CNotifyServer&) = delete;

  /// The server's number, unique in the process and never reused.
  int getId() const noexcept { return id; }
  /// The next listener id (0, 1, 2, … in order of joining). Any thread.
  int drawListenerId() noexcept;
  /// Subscribes the listener to the sender's event (replacing an earlier registration of the
  /// same three); a delivery of the event already under way does not reach it. Any thread.
  void registerListener(CObject* listener, const CEventHandler& handler, const CString& handlerName,
                        const CString& sender, const CString& event);
  /// Ends the subscription; calls of deliveries in progress that have not been made yet are
  /// withdrawn. Unknown subscriptions are ignored. Any thread.
  void unregisterListener(CObject* listener, const CString& sender, const CString& event);
  /// Delivers an event of the sender to its listeners: those on the calling thread at once in
  /// address order, the others (all of them when forced) through their event bridge. Writes
  /// "sender" and "event-name" (and, for bridged posts, "listener", "listener-id",
  /// "listener-proc") into params. The first error ends the delivery and is returned.
  CErrorCode sendEvent(const CString& sender, const CString& event, CMap<CString, CAttribute>& params, bool force);

  /// Guards LastId and NotifyServers. Lock order: IdSync, the server mutex (released again),
  /// then an event's mutex; whoever holds it may deliver through a server found under it.
  static CSyncObject IdSync;
  /// The last server id given; 0 at load.
  static int LastId;
  /// The live servers by id.
  static CMap<int, CNotifyServer*> NotifyServers;

 private:
  CEventData* findEvent(const CString& event);

  int id = 0;
  OSSpinLock lock;
  int nextListenerId = 0;
  CSyncObject mutex;
  CMap<CString, CEventData*> events;
};

}  // namespace qen
