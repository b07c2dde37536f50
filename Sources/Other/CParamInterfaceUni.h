#pragma once
// The in-process transport of the parameter interface: a client connector holds a direct
// pointer to its base connector, a message to the audio side is a direct call, and the base
// connector keeps a table of the connected client connectors.
#include "Core/CBuffer.h"
#include "Core/CMap.h"
#include "Core/CSyncObject.h"
#include "Other/CParamInterface.h"

namespace qen {

/// The audio side's in-process connector ("other:param-interface-base-connector-uni"). Gives
/// client ids 0, 1, 2, ... in connection order, never reused during its life. It must outlive
/// every client connector connected to it.
class CParamInterfaceBaseConnectorUni : public CParamInterfaceBaseConnector {
 public:
  static CObject* create();

  CParamInterfaceBaseConnectorUni() = default;
  /// Frees the table; the client connectors are not owned.
  ~CParamInterfaceBaseConnectorUni() override = default;

  /// With -1 every connected client gets the message, in ascending id: each but the last a
  /// copy, the last the buffer's contents themselves. Another id: that client gets the
  /// contents; an id that is not connected drops the message. Runs under the clients mutex.
  void sendDataToClient(int clientId, CByteBuffer& data) override;

  /// Enters a client connector under a new id and returns the id.
  int connectClient(CParamInterfaceClientConnector* client);
  /// Removes the table entry of clientId, if any; its messages are dropped from then on.
  void disconnectClient(int clientId);
  /// Number of connected clients.
  int getClientCount();

 private:
  CSyncObject clientsSync;
  int lastClientId = -1;
  CMap<int, CParamInterfaceClientConnector*> clients;
};

/// An interface side's in-process connector ("other:param-interface-client-connector-uni").
/// Its attribute "base-connector" names the base connector, looked up from the object that
/// the root's attribute "BaseConnectorRootPtr" points to, else from its own root.
class CParamInterfaceClientConnectorUni : public CParamInterfaceClientConnector {
 public:
  static CObject* create();

  CParamInterfaceClientConnectorUni() = default;
  ~CParamInterfaceClientConnectorUni() override = default;

  /// Listens to its delivery event, finds the base connector and connects, taking a client id.
  /// A look-up error is returned and the connector stays unconnected.
  CErrorCode init() override;
  /// Disconnects (the base connector pointer stays), then CObject::performRelease.
  void performRelease() override;
  /// Runs the message on the audio side at once, on this thread; an error is freed unlogged
  /// and gives false, as does a connector that never connected (nothing is sent then).
  bool sendDataToBase(CByteBuffer& data) override;

  /// The base connector found in init, or null.
  CParamInterfaceBaseConnectorUni* getBaseConnector() const noexcept { return baseConnector; }

 private:
  CParamInterfaceBaseConnectorUni* baseConnector = nullptr;
};

}  // namespace qen
