// The audio-side audio interface: visualisation subscriptions and polls, export slot names,
// channel counts, sample rate, edit gestures and the channel-label import.
#include "Audio/CAudioInterfaceBase.h"

#include <utility>

#include "Audio/CAudioVizCollector.h"
#include "Core/cptr.h"
#include "Other/CParamInterface.h"
#include "Other/CParamInterfaceMessage.h"

namespace qen {

namespace {

using A = CAudioInterfaceBase;

// Turns a member handler into the static form regEvent takes. The static_cast does not check the
// type, so the object must be a CAudioInterfaceBase. Any error gets the object's full name as its
// location.
template <CErrorCode (A::*Handler)()>
CErrorCode callEvent(CObject* object) {
  if (auto err = (static_cast<A*>(object)->*Handler)()) return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}

}  // namespace

CObject* A::create() { return new CAudioInterfaceBase; }

void A::registerHandlers(CObjectHandlers& handlers) {
  // The parameter interface's handlers are registered before the nine audio events.
  CParamInterfaceBase::registerHandlers(handlers);
  handlers.regEvent("listen-viz", &_onListenViz);
  handlers.regEvent("unlisten-viz", &_onUnlistenViz);
  handlers.regEvent("request-viz-data", &_onRequestVizData);
  handlers.regEvent("request-export-slot-names", &_onRequestExportSlotNames);
  handlers.regEvent("request-internal-channel-count", &_onRequestInternalChannelCount);
  handlers.regEvent("request-group-count", &_onRequestGroupCount);
  handlers.regEvent("request-io-channel-counts", &_onRequestIOChannelCounts);
  handlers.regEvent("request-sample-rate", &_onRequestSampleRate);
  handlers.regEvent("import-channel-labels", &_onImportChannelLabels);
}

CErrorCode A::_onListenViz(CObject* o) { return callEvent<&A::onListenViz>(o); }
CErrorCode A::_onUnlistenViz(CObject* o) { return callEvent<&A::onUnlistenViz>(o); }
CErrorCode A::_onRequestVizData(CObject* o) { return callEvent<&A::onRequestVizData>(o); }
CErrorCode A::_onRequestExportSlotNames(CObject* o) { return callEvent<&A::onRequestExportSlotNames>(o); }
CErrorCode A::_onRequestInternalChannelCount(CObject* o) { return callEvent<&A::onRequestInternalChannelCount>(o); }
CErrorCode A::_onRequestGroupCount(CObject* o) { return callEvent<&A::onRequestGroupCount>(o); }
CErrorCode A::_onRequestIOChannelCounts(CObject* o) { return callEvent<&A::onRequestIOChannelCounts>(o); }
CErrorCode A::_onRequestSampleRate(CObject* o) { return callEvent<&A::onRequestSampleRate>(o); }
CErrorCode A::_onImportChannelLabels(CObject* o) { return callEvent<&A::onImportChannelLabels>(o); }

// --- set-up and release ---

A::~CAudioInterfaceBase() {
  // The listener's destructor detaches it from the collector. The table's records are then dropped
  // without detaching their viewers.
  exportSlotNameListener.reset();
  vizListeners.clear();
}

CErrorCode A::init() {
  // A base error returns before the collector lookup, so neither the collector nor the listener is
  // set then.
  if (auto err = CParamInterfaceBase::init()) return QEN_ERR(std::move(err), getFullName(), "");
  cptr<CAudioVizCollector*> found;
  if (auto err = findObjectByAttr(found, "viz-collector", true)) return QEN_ERR(std::move(err), getFullName(), "");
  // The collector is not owned; detach, the senders and the handlers each check it for null.
  vizCollector = found;
  exportSlotNameListener = new CExportSlotNameListener(this);
  // From here on, each collector update reaches onUpdate, which broadcasts the export slot names.
  exportSlotNameListener->setUpdateNotifier(vizCollector, nullptr);
  return {};
}

void A::releaseListeners() {
  // The listener object stays alive and is only unhooked; the destructor destroys it.
  if (exportSlotNameListener) exportSlotNameListener->setUpdateNotifier(nullptr, nullptr);
  // Every viewer is detached from the collector, but the records stay in the table until
  // destruction.
  for (auto it = vizListeners.begin(); it != vizListeners.end(); ++it) detach(it.value());
  CParamInterfaceBase::releaseListeners();
}

void A::beginParamEdit(CAudioParam* param, int group, int element) {
  if (dataProvider) dataProvider->beginParamEdit(param, group, element);
}

void A::endParamEdit(CAudioParam* param, int group, int element) {
  if (dataProvider) dataProvider->endParamEdit(param, group, element);
}

void A::setDataProvider(CAudioInterfaceDataProvider* provider) {
  dataProvider = provider;
  // Makes the connector run client messages on this object. A null provider is allowed because
  // every use checks dataProvider.
  if (connector) connector->setBaseObject(this);
}

A::CExportSlotNameListener::~CExportSlotNameListener() { setUpdateNotifier(nullptr, nullptr); }

void A::CExportSlotNameListener::onUpdate(const CUpdateData*) {
  // The update data is ignored; the names are always rebuilt from the collector and sent to all
  // clients.
  if (owner) owner->updateExportSlotNames(-1);
}

// --- sending ---

void A::sendEmpty(int clientId, const char* eventName) {
  CParamInterfaceMessage message(eventName);
  sendToClient(clientId, message);
}

void A::sendInts(int clientId, const char* eventName, std::initializer_list<int> values) {
  CParamInterfaceMessage message(eventName);
  // Values are written in list order, so {2, 2, 0} gives three ints after the event name.
  for (int value : values) message.writeInt(value);
  sendToClient(clientId, message);
}

bool A::handOffBroadcast(std::atomic<int>& mark, int value) noexcept {
  // The release store pairs with the acq_rel exchange in sendHandedOffExtras, so the interface
  // thread sees the mark.
  mark.store(value, std::memory_order_release);
  if (handOffToInterfaceThread()) return true;
  // When the hand-off is refused, the mark is cleared so sendHandedOffExtras will not send it a
  // second time; the caller sends it instead.
  mark.store(0, std::memory_order_relaxed);
  return false;
}

void A::clearClient() {
  if (!handOffBroadcast(clearClientHandedOff, 1)) sendEmpty(-1, "clear-client");
}

void A::startViz(int clientId) {
  // Only a broadcast (-1) can be handed off; a single client is sent to directly. The mark keeps
  // only the latest state: startViz then stopViz before the interface thread runs leaves 2, so
  // only "stop-viz" goes out.
  if (clientId != -1 || !handOffBroadcast(vizStateHandedOff, 1)) sendEmpty(clientId, "start-viz");
}

void A::stopViz(int clientId) {
  if (clientId != -1 || !handOffBroadcast(vizStateHandedOff, 2)) sendEmpty(clientId, "stop-viz");
}

void A::updateInternalChannelCount(int clientId) {
  sendInts(clientId, "update-internal-channel-count", {dataProvider ? dataProvider->getInternalChannelCount() : 0});
}

void A::updateGroupCount(int clientId) {
  sendInts(clientId, "update-group-count", {dataProvider ? dataProvider->getGroupCount() : 0});
}

void A::updateIOChannelCounts(int clientId) {
  // On hand-off the counts are read later, when the interface thread sends the message, not at the
  // time of this call.
  if (clientId == -1 && handOffBroadcast(ioChannelCountsHandedOff, 1)) return;
  if (!dataProvider) {
    // Without a provider the message still carries three ints, so its layout stays the same.
    sendInts(clientId, "update-io-channel-counts", {0, 0, 0});
    return;
  }
  sendInts(clientId, "update-io-channel-counts",
           {dataProvider->getInputChannelCount(), dataProvider->getOutputChannelCount(),
            dataProvider->getSidechainChannelCount()});
}

void A::sendHandedOffExtras() {
  // In the order the processing's start and end send them.
  const int vizState = vizStateHandedOff.exchange(0, std::memory_order_acq_rel);
  if (vizState != 0) sendEmpty(-1, vizState == 1 ? "start-viz" : "stop-viz");
  if (clearClientHandedOff.exchange(0, std::memory_order_acq_rel) != 0) sendEmpty(-1, "clear-client");
  if (ioChannelCountsHandedOff.exchange(0, std::memory_order_acq_rel) != 0) updateIOChannelCounts(-1);
}

void A::updateSampleRate(int clientId) {
  // Holding the object mutex keeps each report number with its own message. The client ignores a
  // number below the last it accepted, so after 6 a late 5 is dropped.
  CSyncKeeper keeper(objectSync);
  CParamInterfaceMessage message("update-sample-rate");
  message.writeInt(++sampleRateReportCount);
  message.writeDouble(dataProvider ? dataProvider->getSampleRate() : 0.0);
  sendToClient(clientId, message);
}

void A::updateExportSlotNames(int clientId) {
  CParamInterfaceMessage message("export-slot-names");
  if (vizCollector)
    CParamInterfaceMessage::check(vizCollector->requestExportSlotNames(message.getStream()));
  else
    message.writeInt(0);
  sendToClient(clientId, message);
}

// --- client messages ---

CErrorCode A::readClientId(int& clientId) {
  if (auto err = messageReader.readInt32(clientId)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

void A::detach(const CVizListener& listener) {
  if (!vizCollector) return;
  // Detaches the same way onListenViz attached: by pointer for slot -1, by slot and name
  // otherwise.
  if (listener.slot == -1)
    vizCollector->detachViz(listener.viz);
  else
    vizCollector->detachExportViz(listener.slot, listener.vizName);
}

CErrorCode A::onListenViz() {
  int slot = 0, id = 0;
  CString name;
  // The fields are read in the order the client writes them: slot, name, id. Reading stops at the
  // first failure.
  CErrorCode err = messageReader.readInt32(slot);
  if (!err) err = messageReader.readString(name);
  if (!err) err = messageReader.readInt32(id);
  if (err) return QEN_ERR(std::move(err), getFullName(), "");
  // Without a collector, the message is read but nothing is recorded.
  if (!vizCollector) return {};
  CSyncKeeper keeper(getUndoSync());
  // A repeated id is ignored, so one record never attaches its viewer twice.
  if (vizListeners.findNode(id)) return {};
  // operator[] creates the record that the steps below fill in.
  CVizListener& listener = vizListeners[id];
  listener.owner = this;
  listener.slot = slot;
  listener.vizListenerId = id;
  if (slot == -1) {
    listener.viz = vizCollector->getViz(name);
    vizCollector->attachViz(listener.viz);
  } else {
    listener.vizName = name;
    vizCollector->attachExportViz(slot, name);
  }
  return {};
}

CErrorCode A::onUnlistenViz() {
  int id = 0;
  if (auto err = messageReader.readInt32(id)) return QEN_ERR(std::move(err), getFullName(), "");
  CSyncKeeper keeper(getUndoSync());
  auto* node = vizListeners.findNode(id);
  // An unknown id is ignored.
  if (!node) return {};
  // Detaching comes before the erase because detach reads the record's slot and viewer.
  detach(node->value);
  vizListeners.eraseNode(node);
  return {};
}

CErrorCode A::onRequestVizData() {
  int clientId = 0;
  double rate = 0.0;
  CErrorCode err = messageReader.readInt32(clientId);
  if (!err) err = messageReader.readDouble(rate);
  if (err) return QEN_ERR(std::move(err), getFullName(), "");
  CParamInterfaceMessage message("viz-data");
  // Without a collector, an empty "viz-data" holding only the event name is still sent, so the
  // poll gets an answer.
  if (vizCollector) CParamInterfaceMessage::check(vizCollector->requestVizData(message.getStream(), rate));
  sendToClient(clientId, message);
  return {};
}

CErrorCode A::onRequestExportSlotNames() {
  int clientId = 0;
  if (auto err = readClientId(clientId)) return err;
  updateExportSlotNames(clientId);
  return {};
}

CErrorCode A::onRequestInternalChannelCount() {
  int clientId = 0;
  if (auto err = readClientId(clientId)) return err;
  updateInternalChannelCount(clientId);
  return {};
}

CErrorCode A::onRequestGroupCount() {
  int clientId = 0;
  if (auto err = readClientId(clientId)) return err;
  updateGroupCount(clientId);
  return {};
}

CErrorCode A::onRequestIOChannelCounts() {
  int clientId = 0;
  if (auto err = readClientId(clientId)) return err;
  updateIOChannelCounts(clientId);
  return {};
}

CErrorCode A::onRequestSampleRate() {
  int clientId = 0;
  if (auto err = readClientId(clientId)) return err;
  updateSampleRate(clientId);
  return {};
}

CErrorCode A::onImportChannelLabels() {
  // Nothing is read from the message; without a provider the request is dropped.
  if (dataProvider) dataProvider->importChannelLabels();
  return {};
}

}  // namespace qen
