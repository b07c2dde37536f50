// The base process: construction and destruction, input ports and their port data objects,
// downlinks, child outputs, input routes, the flat lists, the end of a block, and the
// parameter filters and name remaps a process makes for its definition.
#include "Audio/CAudioProcessBase.h"

#include <cstdio>

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamFilter.h"
#include "Audio/CAudioParamFilterDef.h"
#include "Audio/CAudioParamSubscriber.h"
#include "Audio/CAudioProcessDefBase.h"
#include "Audio/CAudioProcessEnv.h"
#include "Core/CConsole.h"
#include "Core/CString.h"

namespace qen {

namespace {

// Rebuilds a flat list: entryOf(port, i) for every i below countOf(port) of every port in
// order, then the terminator. The storage grows by half its capacity plus one until all fits;
// when memory is exhausted the list is cut short to what fits (false).
template <class Entry, class Ports, class CountOf, class EntryOf>
bool rebuildFlatList(CBuffer<Entry, 48>& list, Ports& ports, CountOf countOf, EntryOf entryOf, Entry terminator) {
  // Sums the entry count over all ports; for example, ports holding 2 and 3 entries give count 5,
  // and with the terminator the list needs room for 6.
  int count = 0;
  for (int p = 0; p < ports.getItemCount(); ++p) count += countOf(ports[p]);
  // One slot beyond count is asked for, so the terminator always has a place when the storage can
  // grow.
  const bool fits = list.updateCapacity(count + 1);
  // When growth fails, count shrinks to what the current capacity leaves beside the terminator;
  // the constructors give each list a capacity of at least 1, so this is never negative.
  if (!fits) count = list.getCapacity() - 1;
  int n = 0;
  for (int p = 0; p < ports.getItemCount(); ++p)
    for (int i = 0; i < countOf(ports[p]) && n < count; ++i) list[n++] = entryOf(ports[p], i);
  // The terminator lands right after the last copied entry; readers walk each list until they meet
  // it.
  list[n] = terminator;
  return fits;
}

}  // namespace

// Every slot starts with channelId -1, so findDataPtr matches an unused slot only when asked for
// channel -1.
CAudioProcessBase::CInputPort::CInputPort() noexcept {
  for (CAudioBlock& slot : slots) slot.channelId = -1;
}

CAudioProcessBase::CInputPort::~CInputPort() {
  // A slot still holding block data at destruction gives it back to the block manager.
  for (CAudioBlock& slot : slots)
    if (slot.data) CDSPBlockManager::release(slot.data);
}

CAudioProcessBase::CAudioProcessBase() {
  // The inline storage of the flat lists always holds at least their terminators.
  (void)portDataList.allocinit(1);
  portDataList[0] = nullptr;
  (void)routeDataList.allocinit(1);
  routeDataList[0] = CInputRouteDataObj{nullptr, nullptr, 0, false};
  (void)delayers.allocinit(1);
  delayers[0] = nullptr;
  // Port 0 is made here and cached as port0; it is null only when the port array could not grow.
  port0 = getInputPort(0);
  // The first configuration then always configures the routes and builds their list.
  if (port0) port0->layoutCounter = 1;
}

CAudioProcessBase::~CAudioProcessBase() {
  // The next subscriber is read before the current one is unregistered, so the walk does not use
  // the subscriber after handing it back.
  while (subscribers) {
    CAudioParamSubscriber* const subscriber = subscribers;
    subscribers = subscriber->nextInProcess;
    subscriber->param->unregisterSubscriber(subscriber);
  }
  // Every name entered through addParamNameRemapping is removed from the collector, but only while
  // an environment with a collector is still present.
  CAudioParamCollector* const collector = env ? env->collector : nullptr;
  if (collector)
    for (int i = 0; i < remapNames.getItemCount(); ++i) collector->removeParamNameRemap(remapNames[i]);
  (void)localKeys.resize(0);
  intEvents.clear();
  regParams.clear();
  filters.clear();
  remapNames.clear();
}

CErrorCode CAudioProcessBase::init() { return {}; }

void CAudioProcessBase::clear() noexcept {  // audio thread
  // Walks the null-terminated delayer list and empties each delay line.
  for (CAudioProcessPortDataDelayer** d = delayers.getData(); *d; ++d) (*d)->line.clear();
}

void CAudioProcessBase::update() {}

void CAudioProcessBase::process() {}

bool CAudioProcessBase::isOnlyPassingInputs(CAskedStages&) noexcept { return false; }

void CAudioProcessBase::regParam0() {}

CErrorCode CAudioProcessBase::createParamFilter(const CAudioParamFilterDef* filterDef, const CString& suffix) {
  // A process without a name expands the filter's parameter names against the empty text.
  const CString& processName = name ? *name : CString::EmptyString;
  CAudioParamCollector* const collector = env ? env->collector : nullptr;
  // The keeper deletes the new filter on every early return below.
  CPtrKeeper<CAudioParamFilter*> filter(filterDef->createParamFilter());
  if (!filter || !collector)
    return QEN_ERR({}, processName,
                   "@qenstr_CAudioProcessBase_createParamFilter_NoFilter Unable to create a parameter filter.");
  // With suffix ".x" and process name "p", names are expanded against "p.x"; an empty suffix uses
  // the process name alone.
  const CString base = suffix.isEmpty() ? processName : processName + suffix;
  CStructArray<CString, 32> sourceNames, destinationNames;
  const CStructArray<CString, 32>& sources = filterDef->getSourceNames();
  const CStructArray<CString, 32>& destinations = filterDef->getDestinationNames();
  for (int i = 0; i < sources.getItemCount(); ++i)
    sourceNames.add(CAudioProcessDefBase::expandParamName(sources[i], base));
  for (int i = 0; i < destinations.getItemCount(); ++i)
    destinationNames.add(CAudioProcessDefBase::expandParamName(destinations[i], base));
  // A failing filter init is passed on wrapped with the process name.
  if (auto err = filter->init(filterDef, collector, sourceNames, destinationNames))
    return QEN_ERR(std::move(err), processName, "");
  const int count = filters.getItemCount();
  filters.add(filter.get());
  // The list's add reports failure only through an unchanged item count.
  if (filters.getItemCount() == count)
    return QEN_ERR({}, processName,
                   "@qenstr_CAudioProcessBase_createParamFilter_NoFilter Unable to create a parameter filter.");
  // The keeper lets go only after the list holds the filter, so a failed add above still deletes
  // it; attach is then called on the listed filter.
  filter.detach()->attach();
  return {};
}

void CAudioProcessBase::addParamNameRemapping(const CString& from, const CString& to) {
  if (!env || !env->collector) return;
  // The name is recorded first, and the collector gets the remap only when recording succeeded, so
  // the destructor removes exactly the remaps that were entered.
  const int count = remapNames.getItemCount();
  remapNames.add(from);
  if (remapNames.getItemCount() == count) {
    logLine("Unable to allocate memory for a parameter name remap; the remap was not entered.");
    return;
  }
  env->collector->addParamNameRemap(from, to);
}

void CAudioProcessBase::logLine(const char* text) const {
  if (!name || name->isEmpty()) {
    CConsole::writeToLog(text);
    return;
  }
  char line[1024];
  // The process name is appended after " // ", and snprintf cuts the whole line to at most 1023
  // characters.
  std::snprintf(line, sizeof line, "%s // %s", text,
                reinterpret_cast<const char*>(name->convertToASCII().narrowData()));
  CConsole::writeToLog(line);
}

CAudioProcessBase::CInputPort* CAudioProcessBase::findInputPort(int n) noexcept {
  // Ports are kept in creation order, not by number, so lookup is a linear search on the number
  // field.
  for (int i = 0; i < inputPorts.getItemCount(); ++i)
    if (inputPorts[i].number == n) return &inputPorts[i];
  return nullptr;
}

// Returns the port numbered n, making it when absent; null only when the array could not grow.
CAudioProcessBase::CInputPort* CAudioProcessBase::getInputPort(int n) {
  if (CInputPort* port = findInputPort(n)) return port;
  const int count = inputPorts.getItemCount();
  CInputPort& port = inputPorts.add();
  if (inputPorts.getItemCount() == count) {
    logLine("Unable to allocate memory for an input port.");
    return nullptr;
  }
  port.number = n;
  return &port;
}

// The port data points at this process's configCounter and is added to the flat list at once; null
// when the port or the entry could not be made.
CAudioProcessPortData* CAudioProcessBase::createPortData(int port, int page) {
  CInputPort* target = getInputPort(port);
  if (!target) return nullptr;
  const int count = target->portData.getItemCount();
  CAudioProcessPortData& portData = target->portData.add();
  if (target->portData.getItemCount() == count) {
    logLine("Unable to allocate memory for a port data object.");
    return nullptr;
  }
  portData.page = page;
  portData.configCounter = &configCounter;
  updatePortDataObjsList();
  return &portData;
}

void CAudioProcessBase::deletePortData(int port, CAudioProcessPortData* portData) {
  CInputPort* target = findInputPort(port);
  if (!target) return;
  // Port data is matched by address; an unknown pointer or port leaves everything as it was.
  for (int i = 0; i < target->portData.getItemCount(); ++i) {
    if (&target->portData[i] != portData) continue;
    // Delayers owned by the port data leave the delayer list before the port data is erased, so
    // the list keeps no pointer to them.
    forgetDelayersOf(*portData);
    target->portData.erase(i);
    // Bumping configCounter makes the next configuration account for the removed port data.
    ++configCounter;
    updatePortDataObjsList();
    return;
  }
}

void CAudioProcessBase::forgetDelayersOf(const CAudioProcessPortData& portData) noexcept {
  // Compacts the null-terminated list in place: with [A, B, C] and B owned by portData, A and C
  // move down and the terminator follows C.
  CAudioProcessPortDataDelayer** kept = delayers.getData();
  for (CAudioProcessPortDataDelayer** d = delayers.getData(); *d; ++d) {
    bool owned = false;
    for (int i = 0; i < portData.delayers.getItemCount() && !owned; ++i) owned = portData.delayers[i].get() == *d;
    if (!owned) *kept++ = *d;
  }
  *kept = nullptr;
  noteListedInputWork();
}

void CAudioProcessBase::attachDownlink(CAudioProcessBase* target, int port, int page) {
  // Refused downlinks leave no trace, not even on the target.
  if (downlinkCount >= MaxDownlinks) {
    logLine("A process has at most 16 downlinks; the downlink was refused.");
    return;
  }
  CAudioProcessPortData* portData = nullptr;
  // A process with its own output feeds the target through port data on the target; otherwise it
  // forwards from its input port 0 when it has no child outputs, or hands the downlink to every
  // child output.
  if (hasOwnOutput) {
    portData = target->createPortData(port, page);
    if (!portData) return;
  }
  const int count = downlinks.getItemCount();
  downlinks.add(COutProcess{target, port, page});
  if (downlinks.getItemCount() == count) {
    logLine("Unable to allocate memory for a downlink.");
    // Undoes the target's port data so a failed downlink leaves the target unchanged.
    if (portData) target->deletePortData(port, portData);
    return;
  }
  downlinkCount = downlinks.getItemCount();
  lastDownlinkIndex = downlinkCount - 1;
  if (hasOwnOutput) {
    // downlinkPortData runs parallel to downlinks, and count is the index of the entry just added.
    downlinkPortData[count] = portData;
    portData->initConfig(outputSampleRate, outputBlocks, outputLayoutCount());
  } else if (childOutputs.getItemCount() == 0) {
    addInputRoute(0, target, port);
  } else {
    for (int i = 0; i < childOutputs.getItemCount(); ++i) childOutputs[i]->attachDownlink(target, port, page);
  }
}

void CAudioProcessBase::detachDownlink(CAudioProcessBase* target, int port, int page) {
  int index = 0;
  while (index < downlinkCount) {
    const COutProcess& downlink = downlinks[index];
    // Only the first downlink matching target, port and page is removed.
    if (downlink.process == target && downlink.port == port && downlink.page == page) break;
    ++index;
  }
  if (index == downlinkCount) return;
  downlinks.erase(index);
  downlinkCount = downlinks.getItemCount();
  lastDownlinkIndex = downlinkCount - 1;
  if (hasOwnOutput) {
    // The target's port data is deleted before the array shifts; with 3 downlinks and index 1,
    // entry 2 moves to 1 and slot 2 becomes null.
    target->deletePortData(port, downlinkPortData[index]);
    for (int i = index; i < downlinkCount; ++i) downlinkPortData[i] = downlinkPortData[i + 1];
    downlinkPortData[downlinkCount] = nullptr;
  } else if (childOutputs.getItemCount() == 0) {
    removeInputRoute(0, target, port);
  } else {
    for (int i = 0; i < childOutputs.getItemCount(); ++i) childOutputs[i]->detachDownlink(target, port, page);
  }
}

void CAudioProcessBase::attachChildOutput(CAudioProcessBase* child) {
  const int count = childOutputs.getItemCount();
  childOutputs.add(child);
  if (childOutputs.getItemCount() == count) {
    logLine("Unable to allocate memory for a child output.");
    return;
  }
  for (int i = 0; i < downlinkCount; ++i) {
    const COutProcess downlink = downlinks[i];
    // Only the first child output replaces the forwarding routes from input port 0; later children
    // just add their own downlinks.
    if (count == 0) removeInputRoute(0, downlink.process, downlink.port);
    child->attachDownlink(downlink.process, downlink.port, downlink.page);
  }
}

void CAudioProcessBase::detachChildOutput(CAudioProcessBase* child) {
  const int index = childOutputs.find(child);
  if (index < 0) return;
  for (int i = 0; i < downlinkCount; ++i) {
    const COutProcess downlink = downlinks[i];
    // The child drops every downlink it was handed before it leaves the list.
    child->detachDownlink(downlink.process, downlink.port, downlink.page);
  }
  childOutputs.erase(index);
  // When the last child output leaves, each downlink is fed again by a forwarding route from input
  // port 0.
  if (childOutputs.getItemCount() > 0) return;
  for (int i = 0; i < downlinkCount; ++i) {
    const COutProcess downlink = downlinks[i];
    addInputRoute(0, downlink.process, downlink.port);
  }
}

void CAudioProcessBase::addInputRoute(int port, CAudioProcessBase* target, int targetPort) {
  CInputPort* source = getInputPort(port);
  if (!source) return;
  // Routes always feed page 0 of the target port; a failed add below deletes this port data again.
  CAudioProcessPortData* portData = target->createPortData(targetPort, 0);
  if (!portData) return;
  const int count = source->routes.getItemCount();
  source->routes.add(CInputRoute{target, targetPort, portData});
  if (source->routes.getItemCount() == count) {
    logLine("Unable to allocate memory for an input route.");
    target->deletePortData(targetPort, portData);
    return;
  }
  // The new port data takes the source port's current sample rate and slots.
  portData->initConfig(inputSampleRate, source->slots, source->slotCount);
  updateInputRouteDataObjs();
}

void CAudioProcessBase::removeInputRoute(int port, CAudioProcessBase* target, int targetPort) {
  CInputPort* source = findInputPort(port);
  if (!source) return;
  for (int i = 0; i < source->routes.getItemCount(); ++i) {
    const CInputRoute route = source->routes[i];
    // Routes are matched by target and target port; only the first match goes.
    if (route.target != target || route.port != targetPort) continue;
    target->deletePortData(targetPort, route.portData);
    source->routes.erase(i);
    // The next configuration removes a port left with nothing to do.
    if (source != port0 && source->portData.getItemCount() == 0 && source->routes.getItemCount() == 0) ++configCounter;
    updateInputRouteDataObjs();
    return;
  }
}

void CAudioProcessBase::disconnect() {
  // Always detaches the first downlink, since each detach erases it and shifts the rest down.
  while (downlinkCount > 0) {
    const COutProcess first = downlinks[0];
    detachDownlink(first.process, first.port, first.page);
  }
  childOutputs.clear();
  for (int p = 0; p < inputPorts.getItemCount(); ++p) {
    CInputPort& port = inputPorts[p];
    for (int i = 0; i < port.routes.getItemCount(); ++i)
      port.routes[i].target->deletePortData(port.routes[i].port, port.routes[i].portData);
    port.routes.clear();
  }
  // A disconnected process keeps no pointer into its former targets.
  updateInputRouteDataObjs();
}

void CAudioProcessBase::updatePortDataObjsList() {
  const bool complete = rebuildFlatList(
      portDataList, inputPorts, [](CInputPort& port) { return port.portData.getItemCount(); },
      [](CInputPort& port, int i) { return &port.portData[i]; }, static_cast<CAudioProcessPortData*>(nullptr));
  if (!complete) logLine("Unable to allocate memory for the list of port data objects; the list is cut short.");
}

void CAudioProcessBase::updateInputRouteDataObjs() {
  const bool complete = rebuildFlatList(
      routeDataList, inputPorts, [](CInputPort& port) { return port.routes.getItemCount(); },
      [this](CInputPort& port, int i) {
        const bool last = i == port.routes.getItemCount() - 1;
        // Only the last route of each port carries the take-inputs flag, and only while
        // routesTakeInputs is set.
        return CInputRouteDataObj{port.routes[i].portData, port.blockPtrs, port.slotCount, routesTakeInputs && last};
      },
      CInputRouteDataObj{nullptr, nullptr, 0, false});
  if (!complete) logLine("Unable to allocate memory for the list of input routes; the list is cut short.");
  noteListedInputWork();
}

void CAudioProcessBase::findDataPtr(CAudioBlock**& out, int port, int channelId, int group) noexcept {
  out = nullptr;
  CInputPort* input = findInputPort(port);
  if (!input) return;
  // out gets the address of the block pointer of the first slot matching both channel id and
  // group, so the caller sees later changes of that pointer.
  for (int j = 0; j < input->slotCount; ++j) {
    if (input->slots[j].channelId == channelId && input->slots[j].group == group) {
      out = &input->blockPtrs[j];
      return;
    }
  }
}

void CAudioProcessBase::configureDownlinks() {
  const int count = outputLayoutCount();
  for (int i = 0; i < downlinkCount; ++i)
    if (downlinkPortData[i]) downlinkPortData[i]->initConfig(outputSampleRate, outputBlocks, count);
}

int CAudioProcessBase::outputLayoutCount() const {
  // A negative count gives 0; for example, 40 channels give 32 and a log line.
  if (outputChannelCount <= MaxOutputChannels) return outputChannelCount < 0 ? 0 : outputChannelCount;
  logLine("A process has at most 32 output channels; the channels beyond them were left out.");
  return MaxOutputChannels;
}

bool CAudioProcessBase::reserveForProcessing() noexcept { return true; }

int CAudioProcessBase::countPeakBlocks() const noexcept {
  int count = outputChannelCount;
  // Counts the output channels plus two blocks per input slot: 2 outputs and one port of 3 slots
  // give 8.
  for (int i = 0; i < inputPorts.getItemCount(); ++i) count += 2 * inputPorts[i].slotCount;
  return count;
}

int CAudioProcessBase::countPeakBlocksWith(CAudioProcessBase* const* processes) const noexcept {
  // The qualified call takes the base count even when a derived class overrides countPeakBlocks,
  // then adds each process of the null-terminated array.
  int count = CAudioProcessBase::countPeakBlocks();
  for (; *processes; ++processes) count += (*processes)->countPeakBlocks();
  return count;
}

bool CAudioProcessBase::reserveForProcessingWith(CAudioProcessBase* const* processes) noexcept {
  bool reserved = CAudioProcessBase::reserveForProcessing();
  // The call comes before &&, so every process still reserves after an earlier one failed; the
  // result is true only when all succeeded.
  for (; *processes; ++processes) reserved = (*processes)->reserveForProcessing() && reserved;
  return reserved;
}

}  // namespace qen
