// The in-process connectors: connecting and disconnecting client connectors, broadcasting to
// them, and calling the audio side directly.
#include "Other/CParamInterfaceUni.h"

#include <utility>

#include "Core/CArray.h"
#include "Core/CConsole.h"
#include "Core/CMemoryReader.h"

namespace qen {

CObject* CParamInterfaceBaseConnectorUni::create() { return new CParamInterfaceBaseConnectorUni; }

// clientId -1 is the broadcast. A specific id not connected drops the data without notice.
// clientsSync is held for the whole delivery.
void CParamInterfaceBaseConnectorUni::sendDataToClient(int clientId, CByteBuffer& data) {
  CSyncKeeper keeper(clientsSync);
  if (clientId != -1) {
    auto* node = clients.findNode(clientId);
    if (node) node->value->processBaseData(data);
    return;
  }
  // A delivery run at once may connect or disconnect clients on this thread, so the ids are
  // taken first and each is looked up again when its turn comes.
  CArray<int, 32> ids;
  for (auto it = clients.begin(); it != clients.end(); ++it) ids.add(it.key());
  for (int i = 0; i < ids.getItemCount(); ++i) {
    auto* node = clients.findNode(ids[i]);
    if (!node) continue;
    // Only the last id gets the original buffer; the earlier ones get copies. With clients 1, 2
    // and 3, the first two get copies and 3 gets data. If the last id has disconnected, the
    // original is not delivered.
    if (i + 1 == ids.getItemCount()) {
      node->value->processBaseData(data);
      continue;
    }
    CByteBuffer copy;
    if (copy.copy(data))
      node->value->processBaseData(copy);
    else
      CConsole::writeToLog("Out of memory while copying a message for a client; that client misses it.");
  }
}

int CParamInterfaceBaseConnectorUni::connectClient(CParamInterfaceClientConnector* client) {
  CSyncKeeper keeper(clientsSync);
  // Ids start at 1 and are not reused by this connector, because lastClientId only grows.
  const int id = ++lastClientId;
  clients[id] = client;
  return id;
}

void CParamInterfaceBaseConnectorUni::disconnectClient(int clientId) {
  CSyncKeeper keeper(clientsSync);
  clients.erase(clientId);
}

int CParamInterfaceBaseConnectorUni::getClientCount() {
  CSyncKeeper keeper(clientsSync);
  return clients.count;
}

CObject* CParamInterfaceClientConnectorUni::create() { return new CParamInterfaceClientConnectorUni; }

CErrorCode CParamInterfaceClientConnectorUni::init() {
  if (auto err = CParamInterfaceClientConnector::init()) return QEN_ERR(std::move(err), getFullName(), "");
  // The search starts at the tree's root. If the root's "BaseConnectorRootPtr" attribute holds a
  // pointer, the search starts at that object instead. With no root, it starts at this object.
  CObject* searchRoot = getRoot();
  if (CAttribute* pointer = searchRoot ? searchRoot->findAttribute("BaseConnectorRootPtr") : nullptr)
    if (pointer->getPointer()) searchRoot = static_cast<CObject*>(pointer->getPointer());
  if (!searchRoot) searchRoot = this;
  cptr<CParamInterfaceBaseConnectorUni*> found;
  if (auto err = searchRoot->findObjectChecked(found, getStringAttribute("base-connector")))
    return QEN_ERR(std::move(err), getFullName(), "");
  // The client is registered with the base connector before baseConnector is set. A failed look-up
  // leaves it null, so sendDataToBase returns false.
  clientId = found->connectClient(this);
  baseConnector = found;
  return {};
}

void CParamInterfaceClientConnectorUni::performRelease() {
  // Disconnects from the base connector before the base release runs, so broadcasts no longer
  // reach this connector.
  if (baseConnector) baseConnector->disconnectClient(clientId);
  CParamInterfaceClientConnector::performRelease();
}

bool CParamInterfaceClientConnectorUni::sendDataToBase(CByteBuffer& data) {
  if (!baseConnector) return false;
  // The audio side reads data in place through this reader. Any error it returns becomes false.
  CMemoryReader reader(data);
  return !isError(baseConnector->processClientData(reader));
}

}  // namespace qen
