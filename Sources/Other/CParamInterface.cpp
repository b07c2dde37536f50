// The connector base classes: running a client message on the audio side, and queueing and
// delivering the audio side's messages on an interface side.
#include "Other/CParamInterface.h"

#include <new>
#include <utility>

#include "Core/CConsole.h"
#include "Other/CParamInterfaceBase.h"
#include "Other/CParamInterfaceClient.h"

namespace qen {

namespace {

// Points reader at a message for as long as it lives, then back where it pointed before, so
// that a message run from inside another one on the same thread leaves the outer one's
// arguments readable.
class CReaderScope {
 public:
  CReaderScope(CMemoryReader& reader, const CMemoryReader& message) : reader(reader), outer(reader) {
    reader = message;
  }
  ~CReaderScope() { reader = outer; }
  CReaderScope(const CReaderScope&) = delete;
  CReaderScope& operator=(const CReaderScope&) = delete;

 private:
  CMemoryReader& reader;
  const CMemoryReader outer;
};

// Reads the event name from reader and runs that event on target.
CErrorCode runMessage(CObject* target, CMemoryReader& reader) {
  CString name;
  if (auto err = reader.readString(name)) return err;
  return target->runEvent(name);
}

}  // namespace

void CParamInterfaceBaseConnector::setBaseObject(CParamInterfaceBase* object) {
  CSyncKeeper keeper(baseSync);
  baseObject = object;
}

CParamInterfaceBase* CParamInterfaceBaseConnector::getBaseObject() {
  CSyncKeeper keeper(baseSync);
  return baseObject;
}

CErrorCode CParamInterfaceBaseConnector::processClientData(CMemoryReader& reader) {
  CSyncKeeper keeper(baseSync);
  if (!baseObject)
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CParamInterfaceBaseConnector_processClientData_NoBaseObject No base object defined.");
  CSyncKeeper objectKeeper(baseObject->getObjectSync());
  CReaderScope scope(baseObject->getMessageReader(), reader);
  if (auto err = runMessage(baseObject, baseObject->getMessageReader()))
    return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

void CParamInterfaceClientConnector::registerHandlers(CObjectHandlers& handlers) {
  CObject::registerHandlers(handlers);
  handlers.regEvent("process-base-data", &_onProcessBaseData);
}

CErrorCode CParamInterfaceClientConnector::_onProcessBaseData(CObject* object) {
  if (auto err = static_cast<CParamInterfaceClientConnector*>(object)->onProcessBaseData())
    return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}

CErrorCode CParamInterfaceClientConnector::init() {
  if (auto err = CObject::init()) return QEN_ERR(std::move(err), getFullName(), "");
  listenObject(getFullName(), "process-base-data-proxy", "process-base-data");
  return {};
}

void CParamInterfaceClientConnector::processBaseData(CByteBuffer& data) {
  {
    CSyncKeeper keeper(queueSync);
    if (!queue) queue = new (std::nothrow) CMessageQueue;
    const int count = queue ? queue->getItemCount() : 0;
    if (queue) queue->add().moveFrom(data);
    if (!queue || queue->getItemCount() == count) {
      CConsole::writeToLog("Out of memory while queueing a message of the audio side; the message is dropped.");
      CByteBuffer dropped;
      dropped.moveFrom(data);
    }
  }
  if (auto err = sendEvent("process-base-data-proxy", false)) err->echoLines();
}

int CParamInterfaceClientConnector::getQueuedCount() {
  CSyncKeeper keeper(queueSync);
  return queue ? queue->getItemCount() : 0;
}

CErrorCode CParamInterfaceClientConnector::onProcessBaseData() {
  CPtrKeeper<CMessageQueue*> batch;
  {
    CSyncKeeper keeper(queueSync);
    batch = queue.detach();
  }
  if (!batch) return {};
  CSyncKeeper clientKeeper(clientSync);
  if (!clientObject)
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CParamInterfaceClientConnector_onProcessBaseData_NoClientObject No client object defined.");
  CParamInterfaceClient* const client = clientObject;
  CSyncKeeper objectKeeper(client->getDeliverySync());
  // A client that detaches itself while a message runs gets none of the rest.
  for (int i = 0; i < batch->getItemCount() && clientObject == client; ++i) {
    CReaderScope scope(client->getMessageReader(), CMemoryReader((*batch)[i]));
    if (auto err = runMessage(client, client->getMessageReader())) return QEN_ERR(std::move(err), getFullName(), "");
  }
  return {};
}

}  // namespace qen
