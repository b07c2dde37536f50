// The base process's per-block input acquisition: reconfiguration of the inputs, latency
// delayers, combining of slots fed several times, and forwarding along input routes.
#include <cmath>

#include "Audio/CAudioProcessBase.h"
#include "Audio/CAudioProcessDefBase.h"
#include "Audio/CAudioProcessEnv.h"
#include "Audio/CModUtilBuf.h"

namespace qen {

namespace {

// Chunk length of the latency delay lines, in samples.
constexpr int DelayChunkLength = 1024;
// Crossfade of a latency change, and the history every delay line keeps, in seconds.
constexpr double DelayCrossfadeSeconds = 0.015;

// True for a channel record of the page its port data object carries.
bool isSelected(const CAudioProcessPortData& feed, const CAudioBlock& channel) noexcept {
  return channel.aux == feed.page;
}

// Calls f with every selected channel record of slot number `number` of the port, in the
// order of the port's port data objects.
template <class F>
void forEachSlotRecord(CAudioProcessBase::CInputPort& port, int number, F f) {
  for (int i = 0; i < port.portData.getItemCount(); ++i) {
    CAudioProcessPortData& feed = port.portData[i];
    for (int c = 0; c < feed.channelCount; ++c)
      if (isSelected(feed, feed.channels[c]) && feed.channels[c].channelId == number) f(feed.channels[c]);
  }
}

// Feeds the records' blocks to the accumulator from the last record to the first.
template <class Op>
void accumulate(CModUtilBuf<Op>& accumulator, CAudioBlock* const* records, int count) noexcept {
  for (int i = count - 1; i >= 0; --i) accumulator.add(records[i]->data);
}

}  // namespace

void CAudioProcessBase::acquireInputWork() noexcept {  // audio thread
  const bool takesEvents = eventsPending && !areEventsTakenForSubBlock();
  // Internal events that only count down change nothing the graph pass depends on.
  if ((configCounter > 0 || (takesEvents && isChangedByEvents())) && env) ++env->stateChanges;
  if (configCounter > 0 && updateInputConfig()) {
    inputChanged = true;
    setParamFlags(AllGroupsChanged);
    paramsChanged = true;
    processEvents();
  } else if (takesEvents) {
    processEvents();
  }
  for (CAudioProcessPortDataDelayer** delayer = delayers.getData(); *delayer; ++delayer) processDelayer(**delayer);
  // Each combined slot's records end where those of the slot configured after it begin.
  CAudioBlock** end = combineInputs.getData() + combineInputCount;
  for (CAudioBlock* slot = combinedSlots; slot; slot = slot->link) {
    end -= slot->aux;
    slot->data = combineSlot(end, slot->aux);
  }
  // Every routed port's current blocks go on to the route targets, one reference each; the
  // port's own reference goes with the last route where the routes take the inputs.
  for (const CInputRouteDataObj* route = routeDataList.getData(); route->portData; ++route) {
    for (int j = 0; j < route->count; ++j) {
      CAudioBlock* record = route->blockPtrs[j];
      CAudioBlock* target = route->portData->findChannel(record->channelId);
      if (!record->data || !target) continue;
      target->data = record->data;
      if (route->takesReferences)
        record->data = nullptr;
      else
        CDSPBlockManager::addReferences(target->data, 1);
    }
    route->portData->blockLength = blockLength;
  }
}

CAudioProcessBase::InputComboMode CAudioProcessBase::inputComboMode() const noexcept {
  return def ? def->getInputComboMode() : InputComboMode::Sum;
}

dspblk CAudioProcessBase::combineSlot(CAudioBlock* const* records, int count) noexcept {  // audio thread
  const InputComboMode mode = inputComboMode();
  if (mode == InputComboMode::Maximum) {
    CModUtilBuf<CModUtilMaxOp> maximum(blockManager, blockLength);
    accumulate(maximum, records, count);
    return maximum.finalize();
  }
  CModUtilBuf<CModUtilAddOp> sum(blockManager, blockLength);
  accumulate(sum, records, count);
  return mode == InputComboMode::Average ? sum.finalizeScaled(1.0 / count) : sum.finalize();
}

bool CAudioProcessBase::updateInputConfig() {
  const double oldRate = inputSampleRate;
  const int oldLatency = inputLatency;
  configCounter = 0;
  inputLatency = 0;
  combinedSlots = nullptr;
  combineInputCount = 0;
  bool changed = false;
  bool rateTaken = false;

  int records = 0;
  for (CAudioProcessPortData** feed = portDataList.getData(); *feed; ++feed) records += (*feed)->channelCount;
  if (!combineInputs.updateCapacity(records))
    logLine("Unable to allocate memory for combining inputs; slots beyond the room take their first feed only.");

  for (int p = 0; p < inputPorts.getItemCount();) {
    CInputPort& port = inputPorts[p];
    if (&port != port0 && port.portData.getItemCount() == 0 && port.routes.getItemCount() == 0) {
      inputPorts.erase(p);
      changed = true;
      continue;
    }
    configurePort(port, rateTaken, changed);
    ++p;
  }

  const bool rateChanged = inputSampleRate != oldRate;
  const bool latencyChanged = inputLatency != oldLatency;
  bool routesConfigured = false;
  for (int p = 0; p < inputPorts.getItemCount(); ++p) {
    CInputPort& port = inputPorts[p];
    for (int j = 0; j < port.slotCount; ++j) port.slots[j].latency = inputLatency;
    if (port.layoutCounter == 0 && !rateChanged && !latencyChanged) continue;
    port.layoutCounter = 0;
    for (int r = 0; r < port.routes.getItemCount(); ++r)
      port.routes[r].portData->initConfig(inputSampleRate, port.slots, port.slotCount);
    routesConfigured = true;
  }
  if (routesConfigured) updateInputRouteDataObjs();

  updateDelayers(rateChanged);
  noteListedInputWork();
  return rateChanged || latencyChanged || changed;
}

void CAudioProcessBase::configurePort(CInputPort& port, bool& rateTaken, bool& changed) {
  for (int i = 0; i < port.portData.getItemCount(); ++i) {
    const CAudioProcessPortData& feed = port.portData[i];
    if (!rateTaken) {
      inputSampleRate = feed.sampleRate;
      rateTaken = true;
    }
    for (int c = 0; c < feed.channelCount; ++c)
      if (isSelected(feed, feed.channels[c]) && feed.channels[c].latency > inputLatency)
        inputLatency = feed.channels[c].latency;
  }

  int used = 0;
  for (int number = 0; number < PortSlotCount; ++number) {
    CAudioBlock* first = nullptr;
    int count = 0;
    forEachSlotRecord(port, number, [&](CAudioBlock& record) {
      if (!first) first = &record;
      ++count;
    });
    if (count == 0) continue;
    CAudioBlock& slot = port.slots[used];
    if (slot.channelId != number || slot.group != first->group) {
      ++port.layoutCounter;
      changed = true;
    }
    slot.channelId = number;
    slot.group = first->group;
    slot.link = nullptr;
    if (count > 1 && combineInputCount + count <= combineInputs.getCapacity()) {
      forEachSlotRecord(port, number, [&](CAudioBlock& record) { combineInputs[combineInputCount++] = &record; });
      slot.aux = count;
      slot.link = combinedSlots;
      combinedSlots = &slot;
      port.blockPtrs[used] = &slot;
    } else {
      slot.aux = 1;
      port.blockPtrs[used] = first;
    }
    ++used;
  }
  if (used != port.slotCount) {
    for (int j = used; j < PortSlotCount; ++j) port.slots[j].channelId = -1;
    ++port.layoutCounter;
    changed = true;
  }
  port.slotCount = used;
}

void CAudioProcessBase::updateDelayers(bool recreate) {
  int needed = 0;
  for (CAudioProcessPortData** feed = portDataList.getData(); *feed; ++feed)
    for (int c = 0; c < (*feed)->channelCount; ++c)
      if (isSelected(**feed, (*feed)->channels[c]) && (*feed)->channels[c].latency != inputLatency) ++needed;
  if (!delayers.updateCapacity(needed + 1)) {
    logLine("Unable to allocate memory for the list of latency delayers; some channels stay undelayed.");
    needed = delayers.getCapacity() - 1;
  }

  int listed = 0;
  for (CAudioProcessPortData** entry = portDataList.getData(); *entry; ++entry) {
    CAudioProcessPortData& feed = **entry;
    int used = 0;
    for (int c = 0; c < feed.channelCount && listed < needed; ++c) {
      CAudioBlock& channel = feed.channels[c];
      if (!isSelected(feed, channel) || channel.latency == inputLatency) continue;
      CAudioProcessPortDataDelayer* delayer = used < feed.delayers.getItemCount() ? feed.delayers[used].get() : nullptr;
      if (!delayer || recreate) {
        CAudioProcessPortDataDelayer* made = newDelayer();
        if (!made) continue;
        if (delayer) {
          feed.delayers[used] = made;
        } else {
          const int count = feed.delayers.getItemCount();
          feed.delayers.add(made);
          if (feed.delayers.getItemCount() == count) {
            logLine("Unable to allocate memory for a latency delayer; the channel stays undelayed.");
            delete made;
            continue;
          }
        }
        delayer = made;
      } else if (delayer->channelId != channel.channelId || delayer->group != channel.group) {
        delayer->line.clear();
      }
      delayer->channelId = channel.channelId;
      delayer->group = channel.group;
      delayer->channel = &channel;
      delayer->line.setOutputTap(inputLatency - channel.latency, 0.5);
      delayers[listed++] = delayer;
      ++used;
    }
    // The delayers no longer used go; their lines give their chunks back.
    feed.delayers.setItemCount(used);
  }
  delayers[listed] = nullptr;
  noteListedInputWork();
}

CAudioProcessPortDataDelayer* CAudioProcessBase::newDelayer() const {
  auto* delayer = new CAudioProcessPortDataDelayer();
  if (!delayer) {
    logLine("Unable to allocate memory for a latency delayer; the channel stays undelayed.");
    return nullptr;
  }
  const int crossfade = int(std::lround(DelayCrossfadeSeconds * inputSampleRate));
  delayer->line.configure(blockManager, DelayChunkLength, crossfade, crossfade, 0.0, def && def->getIsCompInput());
  return delayer;
}

void CAudioProcessBase::processDelayer(CAudioProcessPortDataDelayer& delayer) noexcept {  // audio thread
  CAudioBlock& record = *delayer.channel;
  const dspblk source = record.data;
  if (!source) return;
  CDSPModDelay& line = delayer.line;
  if (line.isFresh()) {
    if (line.isFillFromFirstInput()) line.setFillValue(source[0]);
    line.setFresh(false);
  }
  if (CDSPBlockManager::getRefCount(source) == 1) {
    line.process(source, source, blockLength);
    return;
  }
  // The block is shared: the delayed samples go to a block of this record's own.
  const dspblk delayed = blockManager->alloc(blockLength * int(sizeof(double)));
  if (!delayed) return;
  line.process(source, delayed, blockLength);
  CDSPBlockManager::release(source);
  record.data = delayed;
}

}  // namespace qen
