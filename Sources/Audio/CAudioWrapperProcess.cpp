// The plug-in wrapper's audio road: host blocks cut into sub-blocks at the host's event times,
// the parameter changes handed to the processes, the host input fed into the graph and its
// output copied back, and the host notifications that change how blocks are processed.
#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioEventList.h"
#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioExtParamList.h"
#include "Audio/CAudioInterfaceBase.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamSync.h"
#include "Audio/CAudioProcessBase.h"
#include "Audio/CAudioProcessPortData.h"
#include "Audio/CAudioProcessTerminalBase.h"
#include "Audio/CAudioWrapper.h"
#include "Audio/CDSPBlockManager.h"
#include "Audio/Processes/CModOutput.h"
#include "Core/CMemoryBlockPoolAllocator.h"

namespace qen {

namespace {

// Sample i of a host buffer of 64-bit or 32-bit samples.
inline double readSample(const void* buffer, std::int64_t i, bool is64) noexcept {
  return is64 ? static_cast<const double*>(buffer)[i] : double(static_cast<const float*>(buffer)[i]);
}

// Writes sample i of a host buffer of 64-bit or 32-bit samples.
inline void writeSample(void* buffer, std::int64_t i, bool is64, double value) noexcept {
  if (is64)
    static_cast<double*>(buffer)[i] = value;
  else
    static_cast<float*>(buffer)[i] = float(value);
}

// Writes n samples from index start of a host channel buffer of 64-bit or 32-bit samples: the
// whole run at once, so that a small block pays no test of the format per sample.
inline void writeSamples(void* buffer, std::int64_t start, bool is64, const double* data, int n) noexcept {
  if (n <= 0) return;
  if (is64) {
    std::memcpy(static_cast<double*>(buffer) + start, data, std::size_t(n) * sizeof(double));
    return;
  }
  float* out = static_cast<float*>(buffer) + start;
  for (int k = 0; k < n; ++k) out[k] = float(data[k]);
}

// Writes n silent samples from index start of a host channel buffer (0.0 and 0.0f are all zero bits).
inline void writeSilence(void* buffer, std::int64_t start, bool is64, int n) noexcept {
  if (n <= 0) return;
  const std::size_t size = is64 ? sizeof(double) : sizeof(float);
  std::memset(static_cast<char*>(buffer) + std::size_t(start) * size, 0, std::size_t(n) * size);
}

// Fills block with length samples of one host channel from sample offset on, in any format
// but non-interleaved 64-bit samples (which the caller copies itself): silence without a
// buffer, else channel `channel` of `interleavedChannels` interleaved channels, or, with
// interleavedChannels 0, the channel's own buffer of 32-bit samples. Kept out of line, so that
// the common copy pays nothing for the other formats.
[[gnu::noinline]] void readHostChannel(double* block, const void* source, int length, int offset, int interleavedChannels,
                                       int channel, bool is64) noexcept {
  if (!source) {
    std::memset(block, 0, std::size_t(length) * sizeof(double));
  } else if (interleavedChannels > 0) {
    for (int j = 0; j < length; ++j)
      block[j] = readSample(source, std::int64_t(offset + j) * interleavedChannels + channel, is64);
  } else if (is64) {
    std::memcpy(block, static_cast<const double*>(source) + offset, std::size_t(length) * sizeof(double));
  } else {
    const float* samples = static_cast<const float*>(source) + offset;
    for (int j = 0; j < length; ++j) block[j] = samples[j];
  }
}

// Calls f(c, data) for every slot of port that holds a block of an output channel c below m,
// and gives the mask of those channels. The slots of a port have distinct channel ids, so each
// channel gets at most one block.
template <class F>
std::uint32_t forEachDeliveredChannel(const CAudioProcessBase::CInputPort* port, int m, F f) noexcept {
  std::uint32_t delivered = 0;
  for (int j = 0; port && j < port->slotCount; ++j) {
    const int c = port->slots[j].channelId;
    const double* data = port->blockPtrs[j]->data;
    if (c < 0 || c >= m || !data) continue;
    delivered |= std::uint32_t(1) << c;
    f(c, data);
  }
  return delivered;
}

// Writes what port delivered (at most `available` samples a channel) into length frames of
// an interleaved host buffer of m channels from frame offset on; the rest is silence. Kept out
// of line, like readHostChannel.
[[gnu::noinline]] void writeInterleavedOutput(const CAudioProcessBase::CInputPort* port, int available, void* buffer,
                                              int m, bool is64, int offset, int length) noexcept {
  const int n = std::min(available, length);
  const std::uint32_t delivered = forEachDeliveredChannel(port, m, [&](int c, const double* data) {
    for (int k = 0; k < n; ++k) writeSample(buffer, std::int64_t(offset + k) * m + c, is64, data[k]);
    for (int k = std::max(n, 0); k < length; ++k) writeSample(buffer, std::int64_t(offset + k) * m + c, is64, 0.0);
  });
  for (int c = 0; c < m; ++c) {
    if ((delivered >> c) & 1) continue;
    for (int k = 0; k < length; ++k) writeSample(buffer, std::int64_t(offset + k) * m + c, is64, 0.0);
  }
}

}  // namespace

// Inline: each sub-block asks it twice, for the same length and rate as the last one mostly,
// and a division would hold up its end.
[[gnu::always_inline]] inline double CAudioWrapper::secondsOf(int length) noexcept {  // audio thread
  const double rate = audioEnv->sampleRate.load(std::memory_order_relaxed);
  if (length != timeStep.length || rate != timeStep.rate) timeStep = CTimeStep{rate, length, length / rate};
  return timeStep.seconds;
}

// Inline, as routeOf.
[[gnu::always_inline]] inline CAudioWrapper::CGraphRoute CAudioWrapper::hostRouteOf(void** inputs,
                                                                                    void** outputs) const noexcept {  // audio thread
  const int n = inputChannelCount;
  const int m = std::min(std::max(outputModule->channelCount, 0), int(MaxOutputChannels));
  // The graph takes every input before it writes an output: a channel's output may not be the
  // buffer of an input copied after it.
  for (int c = 0; inputs && outputs && c < m; ++c)
    for (int j = c + 1; outputs[c] && j < n; ++j)
      if (outputs[c] == inputs[j]) return CGraphRoute::Run;
  if (!graphPass.isIdentity || graphPass.inputs != n || graphPass.outputs != m) return CGraphRoute::Watch;
  return CGraphRoute::Pass;
}

// Inline: every sub-block asks it, most of them during an event, where it answers after a
// few comparisons and the asked terminal's no.
[[gnu::always_inline]] inline CAudioWrapper::CGraphRoute CAudioWrapper::routeOf(void** inputs, void** outputs,
                                                                                int length,
                                                                                bool distributed) noexcept {  // audio thread
  if (!graphPass.isPassing || graphPass.stateChanges != processEnv.stateChanges || distributed) return CGraphRoute::Run;
  // Asked first: during an event the answer is no, and nothing else need be looked at unless
  // the asked terminal's module may run on the host's samples. The identity of the channels
  // is watched in a passing sub-block only.
  const CAudioProcessBase::CAskedStages& asked = graphPass.asked;
  for (int i = 0; i < asked.count; ++i)
    if (!asked.stages[i]->isSkippingBlock(length))
      return graphPass.isDirect && hostRouteOf(inputs, outputs) == CGraphRoute::Pass ? CGraphRoute::Direct
                                                                                     : CGraphRoute::Run;
  const CGraphRoute route = hostRouteOf(inputs, outputs);
  if (route == CGraphRoute::Pass)
    for (int i = 0; i < asked.count; ++i) asked.stages[i]->skipBlock(length);
  return route;
}

void CAudioWrapper::performProcess(void** inputs, void** outputs, int frames) noexcept {  // audio thread
  blockCounter.blockStarted();
  if (!mainProcess || !outputModule) {
    extEventCount = 0;
    blockCounter.blockFinished();
    return;
  }
  audioEnv->blockThread.store(pthread_self(), std::memory_order_relaxed);
  const std::int32_t latency = audioEnv->latency.load(std::memory_order_relaxed);
  // Host values that found their parameters busy come before this block's own.
  applyParkedHostValues();
  prepareExtEvents();
  const int mainChannels = inputChannelCount - sidechainChannelCount;
  bool first = true;
  int offset = 0;
  while (frames > 0) {
    int length = std::min(frames, MaxSubBlockLength);
    beginSubBlock();
    const bool applied = handleExtEvents(length);
    bool distributed = false;
    if (applied || first) {
      bool onlyEvents = false;
      distributed = distributeEvents(first, length, &onlyEvents);
      first = false;
      // Parameter changes alone need not wake the graph: where it passes, its processes take
      // them now, as the sub-block's start would, and whether it still passes is asked anew.
      if (distributed && onlyEvents) distributed = !takeEventsBeforePass(length);
    }
    const CGraphRoute route = routeOf(inputs, outputs, length, distributed);
    if (route == CGraphRoute::Pass) {
      passHostInput(inputs, outputs, offset, length);
      ++passedSubBlocks;
    } else if (route == CGraphRoute::Direct) {
      runDirect(inputs, outputs, offset, length);
      ++directSubBlocks;
    } else {
      addInPortData(inputs, length, offset, mainInterleaved, mainIs64, 0, mainChannels);
      if (sidechainChannelCount > 0)
        addInPortData(sidechainBuffers, length, offset, sidechainInterleaved, sidechainIs64, mainChannels,
                      sidechainChannelCount);
      if (route == CGraphRoute::Watch)
        runWatchedGraph(outputs, offset, length);
      else
        runGraph(outputs, offset, length);
      if (graphPass.stateChanges != processEnv.stateChanges) renewGraphPass();
    }
    advanceTime(length);
    samplePosition += length;
    frames -= length;
    offset += length;
  }
  if (audioEnv->latency.load(std::memory_order_relaxed) != latency) setLatencyChange();
  // Events at or after the block's end are dropped unapplied.
  extEventCount = 0;
  audioEnv->blockThread.store(pthread_t(), std::memory_order_relaxed);
  blockCounter.blockFinished();
}

void CAudioWrapper::beginSubBlock() noexcept {  // audio thread
  if (++processEnv.subBlockSerial == 0) processEnv.subBlockSerial = 1;
}

bool CAudioWrapper::takeEventsBeforePass(int length) noexcept {  // audio thread
  if (!graphPass.isPassing || graphPass.stateChanges != processEnv.stateChanges) return false;
  if (!mainProcess->takeEventsBeforePass(length) || !outputModule->takeEventsBeforePass(length)) return false;
  if (graphPass.stateChanges == processEnv.stateChanges) return true;
  // Taking events reconfigures nothing (a process whose inputs it would reconfigure stops
  // passing): where the graph still passes, host channel c still reaches output c as watched.
  const bool identity = graphPass.isIdentity;
  renewGraphPass();
  graphPass.isIdentity = identity && graphPass.isPassing;
  return true;
}

CAudioWrapper::CAudioCall::CAudioCall(CAudioWrapper& wrapper) noexcept  // audio thread
    : blocks(wrapper.processingBlocks), call(wrapper.audioEnv) {
  if (wrapper.audioEnv) wrapper.audioEnv->processingThread.store(pthread_self(), std::memory_order_relaxed);
}

void CAudioWrapper::addExtEventAutomation(int time, int index, double value) noexcept {  // audio thread
  // A negative offset would make a sub-block length negative: such an event counts from the
  // block's start.
  if (time < 0) time = 0;
  // When the heap refuses to grow the buffer the event is lost, the block still processed.
  if (!extEvents.updateCapacity(extEventCount + 1)) return;
  extEvents[extEventCount++] = CExtEvent{time, CExtEvent::Automation, index, value};
}

void CAudioWrapper::dropExtEventAutomationUpTo(int time, int keep) noexcept {  // audio thread
  CExtEvent* events = extEvents.getData();
  int kept = 0;
  for (int i = 0; i < extEventCount; ++i) {
    const CExtEvent& event = events[i];
    if (event.type == CExtEvent::Automation && event.time <= time && event.index != keep) continue;
    events[kept++] = event;
  }
  extEventCount = kept;
}

void CAudioWrapper::prepareExtEvents() noexcept {  // audio thread
  // Insertion sort: events arrive nearly in order (each host queue ascends), it allocates
  // nothing, and events of one time keep the order in which they came.
  CExtEvent* events = extEvents.getData();
  for (int i = 1; i < extEventCount; ++i) {
    const CExtEvent event = events[i];
    int j = i;
    for (; j > 0 && events[j - 1].time > event.time; --j) events[j] = events[j - 1];
    events[j] = event;
  }
  extEventCursor = 0;
  samplePosition = 0;
}

bool CAudioWrapper::handleExtEvents(int& length) noexcept {  // audio thread
  bool consumed = false;
  while (extEventCursor < extEventCount) {
    const CExtEvent& event = extEvents[extEventCursor];
    if (event.time != samplePosition) {
      length = std::min(length, event.time - samplePosition);
      break;
    }
    dispatchExtEvent(event);
    ++extEventCursor;
    consumed = true;
  }
  return consumed;
}

void CAudioWrapper::flushExtEvents() noexcept {  // audio thread
  prepareExtEvents();
  for (; extEventCursor < extEventCount; ++extEventCursor) dispatchExtEvent(extEvents[extEventCursor]);
  extEventCount = 0;
}

void CAudioWrapper::dispatchExtEvent(const CExtEvent& event) noexcept {  // audio thread
  if (event.type == CExtEvent::MIDI)
    handleExtEventMIDI(event);
  else if (event.type == CExtEvent::Automation)
    handleExtEventAutomation(event);
}

void CAudioWrapper::handleExtEventMIDI(const CExtEvent&) {}

int CAudioWrapper::maxExtEventsPerBlock() const noexcept { return 0; }

void CAudioWrapper::handleExtEventAutomation(const CExtEvent& event) {  // audio thread
  if (!extParamList || event.index < 0 || event.index >= extParamList->getCount()) return;
  (*extParamList)[event.index]->setAutomationValueFromHost(event.value);
}

bool CAudioWrapper::distributeEvents(bool first, int length, bool* onlyEvents) noexcept {  // audio thread
  if (first)
    audioEnv->blockEndTime.store(audioEnv->timePosition.load(std::memory_order_relaxed) + secondsOf(length),
                                 std::memory_order_relaxed);
  // Nothing was left under the lock since the last look, and no visualisation slots or
  // viewer changes wait: no pending events to take, the visualisation rate unchanged.
  const bool vizSlotWork = first && vizCollector && (vizCollector->getSlotManager() || vizAttachments);
  if (onlyEvents) *onlyEvents = !vizSlotWork;
  const bool lockedWork =
      vizSlotWork || audioEnv->lockedChanges.load(std::memory_order_acquire) != lockedChangesSeen;
  const std::uint32_t ownChanges = collector->getOwnChangeCount();
  const bool ownWork = ownChanges != ownChangesSeen;
  if (!lockedWork && !ownWork) return false;
  // A later sub-block leaves the count for the next block's first.
  if (first) ownChangesSeen = ownChanges;
  CPtrKeeper<CAudioEventList*> list;
  bool slotsChanged = false;
  bool vizWork = false;
  // Another thread holding the lock may be preempted or in the heap: what it guards then
  // waits for a later sub-block or block, and the count seen stays, so that the next block
  // looks again.
  const bool locked = lockedWork && OSSpinLockTry(&audioEnv->lock);
  if (locked) {
    if (first) {
      // A later sub-block leaves the count for the next block's first, which takes the rate.
      lockedChangesSeen = audioEnv->lockedChanges.load(std::memory_order_relaxed);
      audioEnv->vizRate = audioEnv->vizRateRequested;
      vizWork = vizCollector && vizCollector->hasAttachmentWork(vizAttachments);
      if (vizWork) vizCollector->acquireLatestAttachments(vizAttachments, slotsChanged);
    }
    list = collector->detachPendingList();
    collector->keepSpareList(spentEvents);
    OSSpinLockUnlock(&audioEnv->lock);
  }
  // This thread's own changes come after those it waited for.
  collector->takeOwnEvents(list);
  if (vizWork) vizCollector->updateAttachments(vizAttachments, slotsChanged);
  collector->distributeEvents(list, true);
  if (!list) return locked || ownWork;
  // The list lets its references to the events go and waits, empty, for the next look: first
  // for this thread's own changes, else for the next pending list.
  list->clear();
  collector->keepOwnSpareList(list);
  if (list && !spentEvents) spentEvents = list.detach();
  return true;
}

CAudioBlock* CAudioWrapper::hostInputChannel(int channel) const noexcept {  // audio thread
  if (!hostInputPortData) return nullptr;
  CAudioBlock* record = hostInputPortData->findChannel(channel);
  // A channel the host input is not configured with (yet) has no consumer to release its blocks.
  if (!record || record - hostInputPortData->channels >= hostInputPortData->channelCount) return nullptr;
  return record;
}

void CAudioWrapper::addInPortData(void** buffers, int length, int offset, bool interleaved, bool is64,
                                  int firstChannel, int channelCount) noexcept {  // audio thread
  for (int i = 0; i < channelCount; ++i) {
    CAudioBlock* record = hostInputChannel(firstChannel + i);
    if (!record) continue;
    const dspblk block = blockManager->alloc(length * int(sizeof(double)));
    if (!block) continue;
    const void* source = buffers ? buffers[interleaved ? 0 : i] : nullptr;
    if (source && is64 && !interleaved)
      std::memcpy(block, static_cast<const double*>(source) + offset, std::size_t(length) * sizeof(double));
    else
      readHostChannel(block, source, length, offset, interleaved ? channelCount : 0, i, is64);
    if (record->data) CDSPBlockManager::release(record->data);
    record->data = block;
  }
  if (hostInputPortData) hostInputPortData->blockLength = length;
}

void CAudioWrapper::runGraph(void** outputs, int offset, int length, const dspblk* watched) noexcept {  // audio thread
  mainProcess->process();
  CModOutput& output = *outputModule;
  output.acquireInputData();
  const CAudioProcessBase::CInputPort* port = output.getPort0();
  const int m = std::min(std::max(output.channelCount, 0), int(MaxOutputChannels));
  if (watched) watchGraphPass(port, watched, m, length);
  if (outputs && output.isInterleaved) {
    if (outputs[0]) writeInterleavedOutput(port, output.getBlockLength(), outputs[0], m, output.isDoubleSamples, offset, length);
  } else if (outputs) {
    const bool is64 = output.isDoubleSamples;
    // What a block does not cover, and every channel without one, is silence.
    const int n = std::min(output.getBlockLength(), length);
    const std::uint32_t everyChannel = m == 32 ? ~std::uint32_t(0) : (std::uint32_t(1) << m) - 1;
    const std::uint32_t delivered = forEachDeliveredChannel(port, m, [&](int c, const double* data) {
      if (!outputs[c]) return;
      writeSamples(outputs[c], offset, is64, data, n);
      if (n < length) writeSilence(outputs[c], offset + std::max(n, 0), is64, length - std::max(n, 0));
    });
    for (int c = 0; delivered != everyChannel && c < m; ++c)
      if (!((delivered >> c) & 1) && outputs[c]) writeSilence(outputs[c], offset, is64, length);
  }
  output.closeInputData();
}

void CAudioWrapper::runWatchedGraph(void** outputs, int offset, int length) noexcept {  // audio thread
  dspblk watched[MaxOutputChannels] = {};
  for (int c = 0; c < std::min(inputChannelCount, int(MaxOutputChannels)); ++c)
    if (const CAudioBlock* record = hostInputChannel(c)) watched[c] = record->data;
  runGraph(outputs, offset, length, watched);
}

void CAudioWrapper::watchGraphPass(const CAudioProcessBase::CInputPort* port, const dspblk* watched, int m,
                                   int length) noexcept {  // audio thread
  const int passed = std::min(inputChannelCount, m);
  bool identity = outputModule->getBlockLength() == length;
  const std::uint32_t delivered = forEachDeliveredChannel(port, m, [&](int c, const double* data) {
    if (c >= passed || data != watched[c]) identity = false;
  });
  graphPass.isIdentity = identity && delivered == (std::uint32_t(1) << passed) - 1;
  graphPass.inputs = inputChannelCount;
  graphPass.outputs = m;
}

void CAudioWrapper::renewGraphPass() noexcept {  // audio thread
  graphPass.stateChanges = processEnv.stateChanges;
  graphPass.isIdentity = false;
  graphPass.asked.count = 0;
  graphPass.isPassing = isGraphPassAllowed && sidechainChannelCount == 0 && !mainInterleaved &&
                        !outputModule->isInterleaved && mainProcess->isOnlyPassingInputs(graphPass.asked) &&
                        outputModule->isInputAtRest() && !outputModule->hasInputRoutes();
  graphPass.isDirect = graphPass.isPassing && graphPass.asked.count == 1 && inputChannelCount <= MaxDirectChannels &&
                       graphPass.asked.stages[0]->canProcessDirect(inputChannelCount);
}

void CAudioWrapper::passHostInput(void** inputs, void** outputs, int offset, int length) noexcept {  // audio thread
  if (hostInputPortData) hostInputPortData->blockLength = length;
  if (!outputs) return;
  const int n = graphPass.inputs;
  const int m = graphPass.outputs;
  const bool outIs64 = outputModule->isDoubleSamples;
  for (int c = 0; c < std::min(n, m); ++c) {
    if (!outputs[c]) continue;
    const void* source = inputs ? inputs[c] : nullptr;
    if (source && mainIs64 == outIs64) {
      // A sample in the host's own format comes out as it went in (a 32-bit sample is exact
      // as a double): copied as it is, not through the graph's conversions.
      const std::size_t size = outIs64 ? sizeof(double) : sizeof(float);
      if (source != outputs[c])
        std::memcpy(static_cast<char*>(outputs[c]) + std::size_t(offset) * size,
                    static_cast<const char*>(source) + std::size_t(offset) * size, std::size_t(length) * size);
      continue;
    }
    // Through the conversions of the graph's input and output, which a change of the format or
    // a missing input takes.
    double samples[MaxSubBlockLength];
    readHostChannel(samples, source, length, offset, 0, c, mainIs64);
    writeSamples(outputs[c], offset, outIs64, samples, length);
  }
  for (int c = n; c < m; ++c)
    if (outputs[c]) writeSilence(outputs[c], offset, outIs64, length);
}

void CAudioWrapper::runDirect(void** inputs, void** outputs, int offset, int length) noexcept {  // audio thread
  if (hostInputPortData) hostInputPortData->blockLength = length;
  const int n = graphPass.inputs;
  const int m = graphPass.outputs;
  const bool outIs64 = outputModule->isDoubleSamples;
  const double* in[MaxDirectChannels];
  double* out[MaxDirectChannels];
  // Channels in other formats, without a buffer or beyond the output go through the
  // conversions of the graph's input and output, in one buffer each.
  double converted[MaxDirectChannels][MaxSubBlockLength];
  for (int c = 0; c < n; ++c) {
    const void* source = inputs ? inputs[c] : nullptr;
    void* target = outputs && c < m ? outputs[c] : nullptr;
    if (source && target && mainIs64 && outIs64) {
      in[c] = static_cast<const double*>(source) + offset;
      out[c] = static_cast<double*>(target) + offset;
      continue;
    }
    readHostChannel(converted[c], source, length, offset, 0, c, mainIs64);
    in[c] = out[c] = converted[c];
  }
  graphPass.asked.stages[0]->processDirect(in, out, length);
  for (int c = 0; c < std::min(n, m); ++c)
    if (out[c] == converted[c] && outputs && outputs[c]) writeSamples(outputs[c], offset, outIs64, converted[c], length);
  for (int c = n; outputs && c < m; ++c)
    if (outputs[c]) writeSilence(outputs[c], offset, outIs64, length);
}

void CAudioWrapper::advanceTime(int length) noexcept {  // audio thread
  audioEnv->timePosition.store(audioEnv->timePosition.load(std::memory_order_relaxed) + secondsOf(length),
                               std::memory_order_relaxed);
}

void CAudioWrapper::setInputFormat(int mainChannels, bool is64, bool interleaved, int sidechainChannels,
                                   bool sidechainIs64Format, bool sidechainInterleavedFormat) noexcept {
  // Whether a block can pass the graph is renewed with it.
  if (interleaved != mainInterleaved) ++processEnv.stateChanges;
  mainIs64 = is64;
  mainInterleaved = interleaved;
  sidechainIs64 = sidechainIs64Format;
  sidechainInterleaved = sidechainInterleavedFormat;
  mainChannels = std::max(mainChannels, 0);
  sidechainChannels = std::max(sidechainChannels, 0);
  const int total = mainChannels + sidechainChannels;
  if (total == inputChannelCount && sidechainChannels == sidechainChannelCount) return;
  ++processEnv.stateChanges;
  // This thread is the only writer; the interface's readers on other threads load the counts
  // atomically, so the audio thread takes no lock for them.
  __atomic_store_n(&inputChannelCount, total, __ATOMIC_RELAXED);
  __atomic_store_n(&sidechainChannelCount, sidechainChannels, __ATOMIC_RELAXED);
  channelCountsChanged.store(true, std::memory_order_release);
}

void CAudioWrapper::setOutputFormat(int channels, bool is64, bool interleaved) noexcept {
  channels = std::max(channels, 0);
  if (outputModule) {
    if (interleaved != outputModule->isInterleaved || channels != outputModule->channelCount) ++processEnv.stateChanges;
    outputModule->isDoubleSamples = is64;
    outputModule->isInterleaved = interleaved;
    outputModule->channelCount = channels;
  }
  if (channels == outputChannelCount) return;
  __atomic_store_n(&outputChannelCount, channels, __ATOMIC_RELAXED);
  channelCountsChanged.store(true, std::memory_order_release);
}

bool CAudioWrapper::updateChannelConfig() noexcept {
  if (!hostInputPortData || !channelCountsChanged.load(std::memory_order_relaxed)) return false;
  // The flag's exchange makes a new sample rate stored before it visible.
  if (!channelCountsChanged.exchange(false, std::memory_order_acquire)) return false;
  const int count = std::min(inputChannelCount, int(CAudioProcessPortData::MaxChannels));
  if (interfaceObject) interfaceObject->updateIOChannelCounts(-1);
  CAudioBlock layout[CAudioProcessPortData::MaxChannels];
  for (int c = 0; c < count; ++c) layout[c].channelId = c;
  hostInputPortData->initConfig(audioEnv->sampleRate.load(std::memory_order_relaxed), layout, count);
  ++processEnv.stateChanges;
  return true;
}

void CAudioWrapper::processSingleSample() noexcept {
  if (!mainProcess || !outputModule) return;
  ++processEnv.stateChanges;
  beginSubBlock();
  updateChannelConfig();
  int length = 1;
  prepareExtEvents();
  handleExtEvents(length);
  distributeEvents(true, 1);
  for (int c = 0; c < inputChannelCount; ++c) {
    CAudioBlock* record = hostInputChannel(c);
    const dspblk block = record ? blockManager->alloc(int(sizeof(double))) : nullptr;
    if (!block) continue;
    block[0] = 0.0;
    if (record->data) CDSPBlockManager::release(record->data);
    record->data = block;
  }
  if (hostInputPortData) hostInputPortData->blockLength = 1;
  const std::int32_t latency = audioEnv->latency.load(std::memory_order_relaxed);
  runGraph(nullptr, 0, 1);
  advanceTime(1);
  if (audioEnv->latency.load(std::memory_order_relaxed) != latency) setLatencyChange();
  extEventCount = 0;
}

void CAudioWrapper::startProcessing() {
  if (!audioEnv || audioEnv->isProcessing.exchange(true, std::memory_order_acq_rel)) return;
  const CAudioEnv::CCallScope call(audioEnv);
  if (!processingBlocks) processingBlocks = CMemoryBlockPoolAllocator::makeBlockCache();
  // What the start takes and gives back stays in the instance's cache, where every audio call
  // works, whichever thread the host runs it on; a host may also activate on its processing
  // thread (Ardour does when it changes an instance's buses), so a start that needs no more
  // than the last one finds everything there.
  const CBlockCacheScope blocks(processingBlocks);
  if (interfaceObject) {
    interfaceObject->startViz(-1);
    if (!isVizAlwaysActive) interfaceObject->clearClient();
  }
  processSingleSample();
  const CReservedSetUp setUp{audioEnv->sampleRate.load(std::memory_order_relaxed), inputChannelCount,
                             sidechainChannelCount, outputChannelCount};
  if (reservedSetUp.covers(setUp)) return;
  const bool blocksReserved = reserveSampleBlocks();
  if (reserveProcessingMemory() && blocksReserved) reservedSetUp = setUp;
}

bool CAudioWrapper::isReservedFor(int inputs, int sidechains, int outputs) const noexcept {
  if (!audioEnv) return false;
  return reservedSetUp.covers(
      CReservedSetUp{audioEnv->sampleRate.load(std::memory_order_relaxed), inputs, sidechains, outputs});
}

bool CAudioWrapper::isProcessingStarted() const noexcept {
  return audioEnv && audioEnv->isProcessing.load(std::memory_order_acquire);
}

bool CAudioWrapper::reserveProcessingMemory() noexcept {
  bool reserved = extEvents.updateCapacity(maxExtEventsPerBlock());
  // Host automation makes a new pending list on the audio thread in every block.
  if (collector) reserved = collector->reserveEventMemory(maxExtEventsPerBlock()) && reserved;
  if (mainProcess) reserved = mainProcess->reserveForProcessing() && reserved;
  if (outputProcess) reserved = outputProcess->reserveForProcessing() && reserved;
  if (!reserved) reportProcessingMemoryShort();
  return reserved;
}

void CAudioWrapper::reportProcessingMemoryShort() noexcept {
  // Processing still runs; it then takes what is missing from the heap.
  CErrorCode err = QEN_ERR({}, getFullName(),
                           "@qenstr_CAudioWrapper_reserveProcessingMemory_OutOfMemory Unable to prepare the "
                           "processing memory.");
  err->echoLines();
}

bool CAudioWrapper::reserveSampleBlocks() noexcept {
  if (!blockManager || !mainProcess) return true;
  // The host input keeps one block per channel and takes the next before it lets it go.
  int count = 2 * inputChannelCount + mainProcess->countPeakBlocks();
  if (outputProcess) count += outputProcess->countPeakBlocks();
  // Sub-blocks of any length up to MaxSubBlockLength: blocks of the longest also serve the
  // shorter ones, so one class is filled rather than each of the eight below it.
  if (!blockManager->reserveCovering(MaxSubBlockLength * int(sizeof(double)), count)) {
    // Processing still runs; it then takes the missing blocks from the heap.
    CErrorCode err = QEN_ERR({}, getFullName(),
                             "@qenstr_CAudioWrapper_reserveSampleBlocks_OutOfMemory Unable to fill the block pool.");
    err->echoLines();
    return false;
  }
  return true;
}

void CAudioWrapper::finishProcessing() {
  if (!audioEnv || !audioEnv->isProcessing.exchange(false, std::memory_order_acq_rel)) return;
  const CAudioEnv::CCallScope call(audioEnv);
  // A value told to the host is no longer waited for from it (see CAudioExtParamEchoes).
  blockCounter.processingStopped();
  // The instance keeps what it reserved, in its cache and its sample blocks, for the next
  // start, which may come on the host's processing thread.
  const CBlockCacheScope blocks(processingBlocks);
  // No block may follow: the host's last values that waited for their parameters are the
  // instance's now where they can be had without waiting (else at the next block, or when the
  // main thread settles them).
  applyParkedHostValues();
  processSingleSample();
  if (mainProcess) mainProcess->clear();
  if (outputProcess) outputProcess->clear();
  ++processEnv.stateChanges;
  if (interfaceObject && !isVizAlwaysActive) interfaceObject->stopViz(-1);
  if (vizCollector) vizCollector->clear();
  if (interfaceObject && isVizAlwaysActive) interfaceObject->clearClient();
}

void CAudioWrapper::resetProcessing() noexcept {  // audio thread
  processEnv.isHostReset = true;
  if (mainProcess) mainProcess->clear();
  if (outputProcess) outputProcess->clear();
  processEnv.isHostReset = false;
  // What the graph passes or runs is asked anew.
  ++processEnv.stateChanges;
}

void CAudioWrapper::updateSampleRate(double rate) {
  // The clock, the block end time and every process divide by the rate.
  if (!audioEnv || !std::isfinite(rate) || rate <= 0.0) return;
  if (rate == audioEnv->sampleRate.load(std::memory_order_relaxed)) return;
  {
    CSyncKeeperSpin lock(&audioEnv->lock);
    audioEnv->sampleRate.store(rate, std::memory_order_relaxed);
    channelCountsChanged = true;
  }
  if (interfaceObject) interfaceObject->updateSampleRate(-1);
}

void CAudioWrapper::updateHostOversamplingMode(bool isOffline) {
  if (isOffline != offline) {
    offline = isOffline;
    setHostParam(hostOfflineParam, offline ? 1.0 : 0.0);
  }
  int mode;
  if (offline) {
    const double rate = audioEnv ? audioEnv->sampleRate.load(std::memory_order_relaxed) : CAudioEnv::DefaultSampleRate;
    const std::int64_t level = std::int64_t(oversamplingLevel) + (rate < 72000.0 ? 1 : (rate < 144000.0 ? 0 : -1));
    mode = int(std::clamp<std::int64_t>(level, 0, 3));
  } else {
    mode = rtOversamplingMode - 1;
  }
  if (mode == currentOversamplingMode) return;
  currentOversamplingMode = mode;
  setHostParam(hostOversamplingModeParam, mode);
}

void CAudioWrapper::updateHostBPM(double bpm) {
  if (!useHostTempo || bpm == hostTempo) return;
  hostTempo = bpm;
  setHostParam(hostBpmParam, bpm);
}

void CAudioWrapper::updateIsHostRecording(bool recording) {
  if (!useHostRecording || recording == hostRecording) return;
  hostRecording = recording;
  setHostParam(hostRecParam, recording ? 1.0 : 0.0);
}

void CAudioWrapper::enableBypass() {
  if (!bypassEnableParam) return;
  CAudioParamSync sync(bypassEnableParam, nullptr);
  bypassEnableParam->setSingleElement(1.0, nullptr, &sync);
  bypassEnableParam->setLocked(true, &sync);
}

void CAudioWrapper::disableBypass() {
  if (!bypassEnableParam) return;
  CAudioParamSync sync(bypassEnableParam, nullptr);
  bypassEnableParam->setLocked(false, &sync);
  bypassEnableParam->setSingleElement(0.0, nullptr, &sync);
}

void CAudioWrapper::setLatencyChange() {
  latencyReported.store(false, std::memory_order_relaxed);
  setHostParam(hostLatencyChangeParam, 1.0);
}

void CAudioWrapper::markLatencyChange() {
  if (latencyReported.exchange(true, std::memory_order_relaxed)) return;
  setHostParam(hostLatencyChangeParam, 0.0);
}

void CAudioWrapper::setHostParam(CAudioParam* param, double value) {
  if (!param) return;
  CStatusHandOff* handOff = nullptr;
  for (CStatusHandOff& entry : statusHandOffs)
    if (*entry.param == param) handOff = &entry;
  if (handOff && audioEnv && audioEnv->isAudioThread()) {
    // Waiting here for an interface edit or a delivery to the interface is a dropout.
    if (!handOff->slot.hand(value, param, collector, nullptr, applyStatusValue, param))
      audioEnv->handOffsWaiting.store(true, std::memory_order_relaxed);
    return;
  }
  // A value the processing thread could not apply yet came before this one.
  if (handOff) handOff->slot.drop();
  param->setSingleElement(value, nullptr, nullptr);
}

void CAudioWrapper::applyStatusValue(void* param, double value, CAudioParamSync& sync) {  // audio thread
  static_cast<CAudioParam*>(param)->setSingleElement(value, nullptr, &sync);
}

bool CAudioWrapper::applyHandedOffStatus() noexcept {  // audio thread
  bool applied = true;
  for (CStatusHandOff& entry : statusHandOffs)
    if (entry.slot.isWaiting())
      applied = entry.slot.apply(*entry.param, collector, nullptr, applyStatusValue, *entry.param) && applied;
  return applied;
}

}  // namespace qen
