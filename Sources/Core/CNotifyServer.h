#pragma once
// Routes the named events of one object tree from their senders to the objects listening to
// them: listeners on the sending thread are called at once, the others through their event
// bridge on their own thread. Each private root tree owns one; the shared tree has none.
#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "Core/CArray.h"
#include "Core/CBuffer.h"
#include "Core/CErrorCode.h"
#include "Core/CHostHeldCount.h"
#include "Core/CMap.h"
#include "Core/CObjectHandlers.h"
#include "Core/CSendRoute.h"
#include "Core/CString.h"
#include "Core/CStructArray.h"
#include "Core/CSyncObject.h"
#include "Core/cptr.h"
#include "Platform/SpinLock.h"

namespace qen {

class CLifeToken;
class CObject;
class CObjectEventBridge;

class CNotifyServer : public CCheckedObject {
 public:
  /// One listener: the handler it registered, the handler's name in its class, and the token
  /// that tells posted calls whether the subscription still stands (cleared when it ends).
  struct CListenerData {
    CEventHandler handler;
    CString handlerName;
    CLifeToken* subscription = nullptr;
    // The object whose event bridge serves the listener (CObject::locateEventBridge), as found
    // under the naming generation bridgeGeneration; 0: not found yet.
    CObject* bridgeOwner = nullptr;
    std::uint64_t bridgeGeneration = 0;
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
    // The pointers of a few nested deliveries are kept inside the record: a delivery takes no memory.
    CArray<CCallList*, 8 * int(sizeof(CCallList*))> callLists;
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
  /// Posted calls of the subscription that have not run when it ends are dropped.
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
  /// The same for an event without parameters of its own: the map that handlers and posts
  /// receive is made only for those that read it, and a handler without parameters is posted
  /// as a call where its bridge can take one (CObjectEventBridge::bridgeCall), so a delivery
  /// to such handlers takes no memory.
  CErrorCode sendEvent(const CString& sender, const CString& event, bool force);
  /// The same for the sender object's event along route, which it finds again (by the
  /// sender's full name) only when a subscription of this server was made or ended since it
  /// was found, or when it was found by another server. A sender without listeners then costs
  /// no lock. The route is the sender's, for this event only.
  CErrorCode sendEvent(const CObject& sender, const CString& event, bool force, CSendRoute& route);

  /// True when an object listens to the sender's event. Any thread.
  bool hasListeners(const CString& sender, const CString& event);
  /// The number of objects listening to the sender's event. Any thread.
  int countListeners(const CString& sender, const CString& event);
  /// A number that moves on with every subscription made or ended: an answer of hasListeners
  /// holds while it stays the same. Never 0. Any thread. Every move raises CTickWork too.
  std::uint64_t getSubscriptionGeneration() const noexcept {
    return subscriptionGeneration.load(std::memory_order_acquire);
  }

  /// Guards LastId and NotifyServers. Lock order: IdSync, the server mutex (released again),
  /// then an event's mutex; whoever holds it may deliver through a server found under it.
  static CStaticKeptWhileHostHeld<CSyncObject> IdSync;
  /// The last server id given; 0 at load.
  static int LastId;
  /// The live servers by id.
  static CStaticKeptWhileHostHeld<CMap<int, CNotifyServer*>> NotifyServers;

 private:
  CEventData* findEvent(const CString& event);
  /// The body of both sendEvent forms; callerParams null for an event without parameters.
  CErrorCode deliver(const CString& sender, const CString& event, CMap<CString, CAttribute>* callerParams,
                     bool force);
  using CSenderNode = CMap<CString, CNotifierData>::CNodeData;
  /// The delivery to the listeners of senderNode, a record of data. Under the event's mutex.
  CErrorCode deliverLocked(CEventData& data, CSenderNode* senderNode, const CString& event,
                           CMap<CString, CAttribute>* callerParams, bool force);
  /// listener->locateEventBridge, through what record keeps of the last walk. Under the
  /// event's mutex.
  static bool locateBridge(CObject* listener, CListenerData& record, pthread_t& thread,
                           CObjectEventBridge*& bridge) noexcept;
  /// Clears and lets go of the record's subscription token. Under the event's mutex.
  static void endSubscription(CListenerData& record) noexcept;
  /// True while a delivery of the sender's event is under way. Under the event's mutex.
  static bool isDelivering(const CEventData& data, const CString& sender) noexcept;

  int id = 0;
  std::atomic<std::uint64_t> subscriptionGeneration{1};
  OSSpinLock lock;
  int nextListenerId = 0;
  CSyncObject mutex;
  CMap<CString, CEventData*> events;
};

}  // namespace qen
