// The interface-side audio client: counts, sample rate, group names and the visualisation
// subscriptions and polls.
#include "Audio/CAudioInterfaceClient.h"

#include <utility>

#include "Audio/CAudioParamChangeData.h"
#include "Audio/CAudioParamConverter.h"
#include "Other/CParamInterfaceMessage.h"

namespace qen {

namespace {

using C = CAudioInterfaceClient;

template <CErrorCode (C::*Handler)()>
CErrorCode callEvent(CObject* object) {
  // The static form regEvent takes. The unchecked cast needs a CAudioInterfaceClient, and any
  // error gets the object's full name.
  if (auto err = (static_cast<C*>(object)->*Handler)()) return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}

}  // namespace

CObject* C::create() { return new CAudioInterfaceClient; }

void C::registerHandlers(CObjectHandlers& handlers) {
  // The parameter client's handlers are registered before the ten audio messages.
  CParamInterfaceClient::registerHandlers(handlers);
  handlers.regEvent("start-viz", &_onStartViz);
  handlers.regEvent("stop-viz", &_onStopViz);
  handlers.regEvent("clear-client", &_onClearClient);
  handlers.regEvent("update-internal-channel-count", &_onUpdateInternalChannelCount);
  handlers.regEvent("update-group-count", &_onUpdateGroupCount);
  handlers.regEvent("update-io-channel-counts", &_onUpdateIOChannelCounts);
  handlers.regEvent("update-sample-rate", &_onUpdateSampleRate);
  handlers.regEvent("viz-data", &_onVizData);
  handlers.regEvent("export-slot-names", &_onExportSlotNames);
  handlers.regEvent("import-channel-labels", &_onImportChannelLabels);
}

CErrorCode C::_onClearClient(CObject* o) { return callEvent<&C::onClearClient>(o); }
CErrorCode C::_onStartViz(CObject* o) { return callEvent<&C::onStartViz>(o); }
CErrorCode C::_onStopViz(CObject* o) { return callEvent<&C::onStopViz>(o); }
CErrorCode C::_onUpdateInternalChannelCount(CObject* o) { return callEvent<&C::onUpdateInternalChannelCount>(o); }
CErrorCode C::_onUpdateGroupCount(CObject* o) { return callEvent<&C::onUpdateGroupCount>(o); }
CErrorCode C::_onUpdateIOChannelCounts(CObject* o) { return callEvent<&C::onUpdateIOChannelCounts>(o); }
CErrorCode C::_onUpdateSampleRate(CObject* o) { return callEvent<&C::onUpdateSampleRate>(o); }
CErrorCode C::_onVizData(CObject* o) { return callEvent<&C::onVizData>(o); }
CErrorCode C::_onExportSlotNames(CObject* o) { return callEvent<&C::onExportSlotNames>(o); }
CErrorCode C::_onImportChannelLabels(CObject* o) { return callEvent<&C::onImportChannelLabels>(o); }

// --- lifetime ---

CErrorCode C::init() {
  // On a base error the counts and the rate keep their zero values from construction.
  if (auto err = CParamInterfaceClient::init()) return QEN_ERR(std::move(err), getFullName(), "");
  // These defaults stay in use until the answers to the four requests below arrive.
  internalChannelCount = 2;
  groupCount = 2;
  inputChannelCount = 2;
  outputChannelCount = 2;
  sidechainChannelCount = 0;
  sampleRate = 44100.0;
  requestInternalChannelCount();
  requestGroupCount();
  requestIOChannelCounts();
  requestSampleRate();
  const CString& groupNamesParam = getStringAttribute("group-names-param");
  if (!groupNamesParam.isEmpty()) {
    // The owner is set before subscribing, so the listener's callbacks can reach this client.
    groupNamesListener.owner = this;
    listenParam(groupNamesParam, &groupNamesListener);
  }
  return {};
}

void C::releaseListeners() {
  // Only "unlisten-viz" is sent; the records stay in the table.
  for (auto it = vizListeners.begin(); it != vizListeners.end(); ++it) unregisterVizListener(it.key());
  CParamInterfaceClient::releaseListeners();
}

// --- requests ---

void C::sendClientId(const char* eventName) { sendInt(eventName, clientId); }

int C::listenViz(int slot, const CString& vizName) {
  // When not connected, nothing is recorded or sent.
  if (!connector) return -1;
  const int id = makeId(vizListenerCounter);
  CVizListener& record = vizListeners[id];
  record.slot = slot;
  record.vizName = vizName;
  // The audio side keys its own record by this same id.
  registerVizListener(record, id);
  return id;
}

void C::unlistenViz(int id) {
  if (!vizListeners.findNode(id)) return;
  unregisterVizListener(id);
  vizListeners.erase(id);
}

void C::registerVizListener(CVizListener& record, int id) {
  CParamInterfaceMessage message("listen-viz");
  // The field order matches the read order of the audio side's onListenViz.
  message.writeInt(record.slot);
  message.writeString(record.vizName);
  message.writeInt(id);
  send(message);
}

void C::unregisterVizListener(int id) { sendInt("unlisten-viz", id); }

void C::requestVizData(double rate) {
  CParamInterfaceMessage message("request-viz-data");
  // The client id comes first so the audio side can send "viz-data" back to this client only.
  message.writeInt(clientId);
  message.writeDouble(rate);
  send(message);
}

void C::requestExportSlotNames() { sendClientId("request-export-slot-names"); }
void C::requestInternalChannelCount() { sendClientId("request-internal-channel-count"); }
void C::requestGroupCount() { sendClientId("request-group-count"); }
void C::requestIOChannelCounts() { sendClientId("request-io-channel-counts"); }
void C::requestSampleRate() { sendClientId("request-sample-rate"); }

// --- messages of the audio side ---

CErrorCode C::raise(const char* eventName) {
  // Raised after the new value is stored, so handlers of the event read the updated getters.
  if (auto err = sendEvent(CString(eventName), false)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::onClearClient() {
  // Without a processor, the message is ignored.
  if (vizProcessor) vizProcessor->clearViz();
  return {};
}

CErrorCode C::onStartViz() {
  if (vizProcessor) vizProcessor->startViz();
  return {};
}

CErrorCode C::onStopViz() {
  if (vizProcessor) vizProcessor->stopViz();
  return {};
}

CErrorCode C::onUpdateInternalChannelCount() {
  // Reads straight into the member and raises only after a successful read.
  if (auto err = messageReader.readInt32(internalChannelCount)) return QEN_ERR(std::move(err), getFullName(), "");
  return raise("update-internal-channel-count");
}

CErrorCode C::onUpdateGroupCount() {
  if (auto err = messageReader.readInt32(groupCount)) return QEN_ERR(std::move(err), getFullName(), "");
  return raise("update-group-count");
}

CErrorCode C::onUpdateIOChannelCounts() {
  int input = 0, output = 0, sidechain = 0;
  // Reads into locals, so a failed read leaves all three stored counts unchanged.
  if (auto err = CParamInterfaceMessage::readInts(messageReader, {&input, &output, &sidechain}))
    return QEN_ERR(std::move(err), getFullName(), "");
  inputChannelCount = input;
  outputChannelCount = output;
  sidechainChannelCount = sidechain;
  return raise("update-io-channel-counts");
}

CErrorCode C::onUpdateSampleRate() {
  int sequence = 0;
  double rate = 0.0;
  CErrorCode err = messageReader.readInt32(sequence);
  if (!err) err = messageReader.readDouble(rate);
  if (err) return QEN_ERR(std::move(err), getFullName(), "");
  // An equal number is accepted. If the last accepted was 7, a 6 is ignored and a 7 or 8 is
  // stored.
  if (sequence < sampleRateSequence) return {};
  sampleRateSequence = sequence;
  sampleRate = rate;
  return raise("update-sample-rate");
}

CErrorCode C::onVizData() {
  if (!vizProcessor) return {};
  // The processor reads the rest of the message itself. Without one, the data is left unread.
  if (auto err = vizProcessor->onVizData(messageReader)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::onExportSlotNames() {
  if (!vizProcessor) return {};
  if (auto err = vizProcessor->onExportSlotNames(messageReader)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::onImportChannelLabels() {
  // The local "import-channel-labels" event is forwarded to the audio side, which passes it to its
  // data provider.
  CParamInterfaceMessage message("import-channel-labels");
  send(message);
  return {};
}

// --- group names ---

CString C::getGroupName(int group) const {
  const CAudioParamInfo* info = groupNamesInfo.get();
  // Without a description, the groups are numbered from 1, so group 0 gives "1".
  if (!info) return CString::itos(group + 1, 0, 10);
  // The names are the elements of group 0; a negative group is out of range like one past the
  // values and takes the first default.
  const double value = groupNamesValues.getElementValue(0, group, 0.0);
  // With no converter for element 0, the name is an empty string and not the number.
  const CAudioParamConverter* converter = info->getConverter(0);
  if (!converter) return CString();
  return converter->convertRealToString(*info, 0, value, &groupNamesValues.getData(), 0);
}

CErrorCode C::CGroupNamesParamListener::onParamInfoChange(CInputStream& stream) {
  int hasInfo = 0;
  if (auto err = stream.readInt32(hasInfo)) return QEN_ERR(std::move(err), "", "");
  if (!hasInfo) {
    // Dropping both makes getGroupName fall back to numbers.
    owner->groupNamesInfo.reset();
    owner->groupNamesValues.clear();
    return {};
  }
  // Replaces the held description. The values are kept until changes arrive.
  if (auto err = CAudioParamInfo::createAndLoad(owner->groupNamesInfo, stream)) return QEN_ERR(std::move(err), "", "");
  return {};
}

void C::CGroupNamesParamListener::onParamChange(const CAudioParamChangeData& change) {
  const CAudioParamInfo* info = owner->groupNamesInfo.get();
  // A change with another storage layout is skipped, so it is never written into storage that has
  // a different shape.
  if (!info || change.storageInfo != info->storageInfo) return;
  owner->groupNamesValues.setElements(change);
}

}  // namespace qen
