// Terminal processes: rebuilding a module into a new instance and the raised-cosine crossfade
// from the old instance's output to the new one's.
#include <algorithm>
#include <cstring>

#include "Audio/CAudioProcessDefBase.h"
#include "Audio/CAudioProcessTerminalBase.h"

namespace qen {

bool CAudioProcessTerminalBase::startCrossfade(CModule& entry) noexcept {  // audio thread
  entry.isRebuildAgain = false;
  if (entry.outgoing) pushSpare(entry.outgoing.detach());
  entry.outgoing = entry.current.detach();
  constructModule(entry.current);
  if (!entry.current) {
    // Nothing to rebuild into: the module in service takes the changes in place.
    logLine("Unable to allocate memory for a module; the module was updated in place.");
    entry.current = entry.outgoing.detach();
    entry.isCrossfading = false;
    entry.oscillatorCount = 0;
    isProcessSeqChanged = true;
    updateFully(*entry.current);
    return false;
  }
  isOutputTableChanged = true;
  isProcessSeqChanged = true;

  CAudioModule& old = *entry.outgoing;
  CAudioModule& fresh = *entry.current;
  fresh.inputCount = old.inputCount;
  std::copy(old.inputs, old.inputs + old.inputCount, fresh.inputs);
  fresh.groupIndex = old.groupIndex;
  fresh.channelKey = old.channelKey;
  fresh.sampleRate = old.sampleRate;
  fresh.latency = old.latency;
  configureOutputs(fresh, old.latency);
  fresh.init();
  updateFully(fresh);

  bool layoutChanged = fresh.outputCount != old.outputCount;
  for (int k = 0; k < fresh.outputCount && !layoutChanged; ++k) {
    const CAudioBlock& a = fresh.outputs[k];
    const CAudioBlock& b = old.outputs[k];
    if (a.channelId != b.channelId || a.group != b.group) layoutChanged = true;
    if (a.latency != b.latency) isOutputConfigChanged = true;
  }
  entry.oscillatorCount = 0;
  if (layoutChanged) {
    // The downlinks must learn the new channels as well.
    isOutputConfigChanged = true;
    dropOutgoing(entry);
    return false;
  }
  if (!entry.oscillators.updateCapacity(fresh.outputCount)) {
    logLine("Unable to allocate memory for a module crossfade; the new module takes over at once.");
    dropOutgoing(entry);
    return false;
  }

  int largestLatency = 0;
  for (int k = 0; k < fresh.outputCount; ++k) {
    entry.oscillators[k].start(crossfadeSamples);
    largestLatency = std::max(largestLatency, fresh.outputs[k].latency);
  }
  entry.oscillatorCount = fresh.outputCount;
  entry.oscillatorLag = 0;
  // A new module with less latency than the input has no hold: the mix starts at once.
  entry.holdLeft = std::max(0, largestLatency - inputLatency);
  entry.crossfadeLeft = crossfadeSamples;
  entry.isCrossfading = true;
  entry.isCrossfadeDone = false;
  const double due = (double(crossfadeSamples) + double(entry.holdLeft)) / inputSampleRate;
  if (!addIntEvent(due, &entry.isCrossfadeDone)) {
    dropOutgoing(entry);
    return false;
  }
  return true;
}

void CAudioProcessTerminalBase::dropOutgoing(CModule& entry) noexcept {  // audio thread
  pushSpare(entry.outgoing.detach());
  entry.isCrossfading = false;
  entry.oscillatorCount = 0;
}

void CAudioProcessTerminalBase::stopCrossfade(CModule& entry) noexcept {  // audio thread
  dropOutgoing(entry);
  isProcessSeqChanged = true;
}

void CAudioProcessTerminalBase::stopCrossfades() noexcept {  // audio thread
  for (int i = 0; i < crossfades.getItemCount(); ++i) stopCrossfade(*crossfades[i]);
  crossfades.clear();
}

void CAudioProcessTerminalBase::processCrossfade(CModule& entry) noexcept {  // audio thread
  CAudioModule* fresh = entry.current;
  CAudioModule* old = entry.outgoing;
  if (!fresh || !old) return;
  const int length = blockLength;
  const int count = std::min({fresh->outputCount, old->outputCount, entry.oscillatorCount});
  if (isSameOutputs(*fresh, *old, count)) {
    passSameOutputs(entry, length);
    return;
  }
  for (; entry.oscillatorLag > 0; --entry.oscillatorLag)
    for (int k = 0; k < count; ++k) entry.oscillators[k].next();
  dspblk results[MaxOutputs];
  bool mixed[MaxOutputs];
  for (int k = 0; k < count; ++k) {
    results[k] = blockManager->alloc(length * int(sizeof(double)));
    // A channel without both outputs or a result block keeps the new output as it is.
    mixed[k] = results[k] && fresh->outputs[k].data && old->outputs[k].data;
  }

  for (int p = 0; p < length;) {
    const int remaining = length - p;
    if (entry.holdLeft > 0) {
      const int m = std::min(remaining, entry.holdLeft);
      for (int k = 0; k < count; ++k)
        if (mixed[k]) std::memcpy(results[k] + p, old->outputs[k].data + p, std::size_t(m) * sizeof(double));
      entry.holdLeft -= m;
      p += m;
    } else if (entry.crossfadeLeft > 0) {
      const int m = std::min(remaining, entry.crossfadeLeft);
      for (int k = 0; k < count; ++k) {
        CDSPModXFade& oscillator = entry.oscillators[k];
        if (!mixed[k]) {
          for (int i = 0; i < m; ++i) oscillator.next();
          continue;
        }
        const double* a = fresh->outputs[k].data + p;
        const double* b = old->outputs[k].data + p;
        double* r = results[k] + p;
        for (int i = 0; i < m; ++i) {
          const double x = oscillator.next();
          r[i] = (0.5 - x) * a[i] + (0.5 + x) * b[i];
        }
      }
      entry.crossfadeLeft -= m;
      p += m;
    } else {
      for (int k = 0; k < count; ++k)
        if (mixed[k]) std::memcpy(results[k] + p, fresh->outputs[k].data + p, std::size_t(remaining) * sizeof(double));
      p = length;
    }
  }

  for (int k = 0; k < count; ++k) {
    if (mixed[k]) {
      CDSPBlockManager::release(fresh->outputs[k].data);
      fresh->outputs[k].data = results[k];
    } else if (results[k]) {
      CDSPBlockManager::release(results[k]);
    }
  }
  for (int k = 0; k < old->outputCount; ++k) {
    if (!old->outputs[k].data) continue;
    CDSPBlockManager::release(old->outputs[k].data);
    old->outputs[k].data = nullptr;
  }
}

bool CAudioProcessTerminalBase::isSameOutputs(const CAudioModule& fresh, const CAudioModule& old,
                                              int count) noexcept {  // audio thread
  if (count <= 0 || count != fresh.outputCount || count != old.outputCount) return false;
  for (int k = 0; k < count; ++k)
    if (!fresh.outputs[k].data || fresh.outputs[k].data != old.outputs[k].data) return false;
  return true;
}

void CAudioProcessTerminalBase::countSameOutputs(CModule& entry, int length) noexcept {  // audio thread
  const int held = std::min(length, entry.holdLeft);
  entry.holdLeft -= held;
  const int faded = std::min(length - held, entry.crossfadeLeft);
  entry.crossfadeLeft -= faded;
  entry.oscillatorLag += faded;
}

void CAudioProcessTerminalBase::passSameOutputs(CModule& entry, int length) noexcept {  // audio thread
  countSameOutputs(entry, length);
  // The new module's records keep their references; the old module's go.
  CAudioModule& old = *entry.outgoing;
  for (int k = 0; k < old.outputCount; ++k) {
    CDSPBlockManager::release(old.outputs[k].data);
    old.outputs[k].data = nullptr;
  }
}

int CAudioProcessTerminalBase::countPeakBlocks() const noexcept {
  int outputs = 0;
  for (int i = 0; i < modules.getItemCount(); ++i) outputs += modules[i].current->outputCount;
  return CAudioProcessBase::countPeakBlocks() + 3 * outputs;
}

bool CAudioProcessTerminalBase::reserveForProcessing() noexcept {
  isReservedForProcessing = true;
  const int entries = modules.getItemCount();
  const int most = def && def->getIsTerminalWhole() ? 1 : entries + std::max(entries, 1);
  if (!CAudioProcessBase::reserveForProcessing() || !reserveForCrossfades(most)) return false;
  return stockModuleMemory(2 * std::max(entries, 1));
}

bool CAudioProcessTerminalBase::reserveForCrossfades(int entries) noexcept {
  if (!reserveIntEvents(entries)) return false;
  while (spareModules.getItemCount() + modules.getItemCount() < 2 * entries) {
    const int count = spareModules.getItemCount();
    pushSpare(makeModule());
    if (spareModules.getItemCount() == count) return false;
  }
  // The list keeps its capacity when it shrinks back to the entries it lists.
  const int listed = crossfades.getItemCount();
  if (listed < entries && !crossfades.setItemCount(entries)) return false;
  crossfades.setItemCount(listed);
  if (!processSeq.updateCapacity(2 * entries + 1)) return false;
  for (int i = 0; i < modules.getItemCount(); ++i)
    if (!modules[i].oscillators.updateCapacity(modules[i].current->outputCount)) return false;
  return true;
}

bool CAudioProcessTerminalBase::stockModuleMemory(int count) noexcept {
  // Blocks of the sizes a new entry and its module take, taken and given back at once: they
  // stay in the block pool's stock for the audio thread. Modules themselves are not made, so
  // the module count stays what the reservation says.
  const CAudioModule* model = modules.getItemCount() > 0 ? modules[0].current.get() : peekSpareModule();
  // The changed flags outgrow their inline room of 48 bytes only for many parameters.
  const std::uint64_t flagBytes = model ? std::uint64_t(model->getChangedFlagCount()) * sizeof(bool*) : 0;
  const std::uint64_t sizes[] = {sizeof(CModule), model ? CMemoryBlockPoolAllocator::blockSize(model) : 0,
                                 flagBytes > 48 ? flagBytes : 0};
  bool stocked = true;
  for (std::uint64_t size : sizes) {
    if (size == 0) continue;
    CInitArray<void*, 32> blocks;
    if (!blocks.setItemCount(count)) return false;
    for (int i = 0; i < count; ++i) {
      blocks[i] = CMemoryBlockPoolAllocator::allocmem(size);
      stocked = stocked && blocks[i];
    }
    for (int i = 0; i < count; ++i) CMemoryBlockPoolAllocator::freemem(blocks[i]);
  }
  return stocked;
}

}  // namespace qen
