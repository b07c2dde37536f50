#pragma once
// The two ends of the message transport between a plug-in instance's audio side and its
// interface sides: the base connector beside the audio-side interface object, and one client
// connector beside each interface-side client. A message is one byte buffer: the event name as
// a stream string, then the event's arguments. These base classes fix how a received message
// is run; the in-process transport is CParamInterfaceUni.h.
#include "Core/CBuffer.h"
#include "Core/CErrorCode.h"
#include "Core/CMemoryReader.h"
#include "Core/CObject.h"
#include "Core/CPtrKeeper.h"
#include "Core/CStructArray.h"
#include "Core/CSyncObject.h"

namespace qen {

class CParamInterfaceBase;
class CParamInterfaceClient;

/// The audio side's connector. Runs each client message on its base object at once, on the
/// sender's thread, under its base mutex and the base object's own mutex, and carries the
/// base object's answers to the clients. Client messages fail until a base object is set.
class CParamInterfaceBaseConnector : public CObject {
 public:
  CParamInterfaceBaseConnector() = default;
  ~CParamInterfaceBaseConnector() override = default;

  /// Queues a message for client clientId, or for every connected client with -1; takes the
  /// buffer's contents over (see the transport). Any thread.
  virtual void sendDataToClient(int clientId, CByteBuffer& data) = 0;
  /// Runs one client message, read from the reader's position on (name first), on the base
  /// object. Fails without a base object, on an unreadable name and with the handler's error;
  /// what the handler changed before it failed stays changed.
  virtual CErrorCode processClientData(CMemoryReader& reader);

  /// Sets the object that runs client messages (null removes it), under the base mutex.
  void setBaseObject(CParamInterfaceBase* object);
  /// The object that runs client messages, or null.
  CParamInterfaceBase* getBaseObject();

 protected:
  CSyncObject baseSync;
  CParamInterfaceBase* baseObject = nullptr;
};

/// An interface side's connector. Messages from the audio side are queued on it and run on the
/// interface-side client on the thread of the client's tree: through the notify server, at
/// once when they are queued on that thread, else through the tree's event bridge.
class CParamInterfaceClientConnector : public CObject {
 public:
  /// The queued messages, oldest first.
  using CMessageQueue = CStructArray<CByteBuffer, 32>;

  /// CObject's handlers and the event "process-base-data" (runs the queued messages).
  static void registerHandlers(CObjectHandlers& handlers);
  static CErrorCode _onProcessBaseData(CObject* object);

  CParamInterfaceClientConnector() = default;
  /// Frees messages that were never delivered.
  ~CParamInterfaceClientConnector() override = default;

  /// CObject::init, then listens to its own "process-base-data-proxy" with "process-base-data".
  CErrorCode init() override;
  /// Runs one message on the audio side at once; true when it ran without an error. False
  /// when the connector is not connected.
  virtual bool sendDataToBase(CByteBuffer& data) = 0;
  /// Runs every queued message on the client object, in order; the first failure ends the
  /// batch (the rest is discarded) and is returned. Nothing queued: success.
  virtual CErrorCode onProcessBaseData();

  /// Queues a message (its contents are moved out of data) and raises the delivery event;
  /// an error of a delivery run at once is written to the log. Called by the base connector.
  void processBaseData(CByteBuffer& data);

  /// The id the base connector gave; 0 before the connector connected.
  int getClientId() const noexcept { return clientId; }
  /// Guards the client object; the client takes it to attach and detach itself.
  CSyncObject& getClientSync() noexcept { return clientSync; }
  /// Sets the object that runs the audio side's messages (null: none; they are then
  /// discarded). The caller holds the client mutex.
  void setClientObject(CParamInterfaceClient* client) noexcept { clientObject = client; }
  /// Number of messages waiting for delivery.
  int getQueuedCount();

 protected:
  int clientId = 0;
  CSyncObject clientSync;
  CParamInterfaceClient* clientObject = nullptr;
  CSyncObject queueSync;
  CPtrKeeper<CMessageQueue*> queue;
};

}  // namespace qen
