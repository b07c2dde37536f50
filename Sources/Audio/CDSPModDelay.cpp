#include "Audio/CDSPModDelay.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <utility>

namespace qen {

namespace {

// The write position runs up to twice the ring length and must stay an int.
constexpr std::int64_t MaxRingLength = INT32_MAX / 2;
// A chunk's bytes must stay an int.
constexpr int MaxChunkLength = INT32_MAX / int(sizeof(double));

}  // namespace

CDSPModDelay::CDSPModDelay() noexcept { outputTap.value = 0.5; }

CDSPModDelay::~CDSPModDelay() { releaseRing(); }

void CDSPModDelay::configure(CDSPBlockManager* manager, int chunkLength, int crossfadeLength,
                             int reserve, double fillValue, bool fillFromFirstInput) noexcept {
  releaseRing();
  blockManager = manager;
  this->chunkLength = std::clamp(chunkLength, 1, MaxChunkLength);
  this->crossfadeLength = crossfadeLength;
  this->reserve = reserve;
  this->fillValue = fillValue;
  this->fillFromFirstInput = fillFromFirstInput;
  feedbackEnabled = false;
  outputTap = CTap{};
  outputTap.value = 0.5;
  feedbackTap = CTap{};
  selectLoop();
  clear();
  updateBlockCount();
}

void CDSPModDelay::setOutputTap(int delay, double value) noexcept { setTap(outputTap, delay, value); }

void CDSPModDelay::setFeedbackTap(int delay, double gain) noexcept { setTap(feedbackTap, delay, gain); }

void CDSPModDelay::setFeedbackEnabled(bool enabled) noexcept {
  feedbackEnabled = enabled;
  selectLoop();
  updateBlockCount();
}

void CDSPModDelay::setTap(CTap& tap, int delay, double value) noexcept {  // audio thread
  delay = std::max(delay, 0);
  if (tap.crossfading) {
    tap.queuedDelay = delay == tap.delay ? -1 : delay;
    tap.valueQueued = value != tap.value;
    tap.queuedValue = value;
    return;
  }
  if (delay == tap.delay && value == tap.value) return;
  if (fresh || crossfadeLength < 1) {
    tap.delay = delay;
    tap.value = value;
    updateBlockCount();
    return;
  }
  tap.previousDelay = tap.delay;
  tap.delay = delay;
  tap.queuedDelay = -1;
  tap.previousValue = tap.value;
  tap.value = value;
  tap.valueQueued = false;
  startCrossfade(tap);
  selectLoop();
  updateBlockCount();
}

void CDSPModDelay::startCrossfade(CTap& tap) noexcept {
  tap.samplesLeft = crossfadeLength;
  tap.oscillator.start(crossfadeLength);
  tap.crossfading = true;
}

// True when the crossfade ended with this step; the caller then sizes the ring (the previous
// delay needs no history any more, a queued one may need more) once the step is complete.
bool CDSPModDelay::endCrossfadeStep(CTap& tap, int step) noexcept {  // audio thread
  if (tap.samplesLeft != step) {
    tap.samplesLeft -= step;
    return false;
  }
  if (tap.queuedDelay < 0 && !tap.valueQueued) {
    tap.crossfading = false;
    selectLoop();
    return true;
  }
  tap.previousDelay = tap.delay;
  if (tap.queuedDelay >= 0) {
    tap.delay = tap.queuedDelay;
    tap.queuedDelay = -1;
  }
  tap.previousValue = tap.value;
  if (tap.valueQueued) {
    tap.value = tap.queuedValue;
    tap.valueQueued = false;
  }
  startCrossfade(tap);
  return true;
}

void CDSPModDelay::selectLoop() noexcept {
  if (feedbackEnabled)
    loop = outputTap.crossfading || feedbackTap.crossfading ? &CDSPModDelay::processInnerFBX
                                                            : &CDSPModDelay::processInnerFB;
  else
    loop = outputTap.crossfading ? &CDSPModDelay::processInnerX : &CDSPModDelay::processInner;
}

CDSPModDelay::Loop CDSPModDelay::getSelectedLoop() const noexcept {
  if (loop == &CDSPModDelay::processInnerX) return Loop::InnerX;
  if (loop == &CDSPModDelay::processInnerFB) return Loop::InnerFB;
  if (loop == &CDSPModDelay::processInnerFBX) return Loop::InnerFBX;
  return Loop::Inner;
}

void CDSPModDelay::clear() noexcept {  // audio thread
  for (int k = 0; k < chunkCount; ++k) {
    if (ring[k]) CDSPBlockManager::release(ring[k]);
    ring[k] = nullptr;
  }
  writeChunkIndex = 0;
  writeOffset = 0;
  writePosition = ringLength;
  fresh = true;
  bool ended = false;
  for (CTap* tap : {&outputTap, feedbackEnabled ? &feedbackTap : nullptr}) {
    if (!tap || !tap->crossfading) continue;
    if (tap->queuedDelay >= 0) tap->delay = tap->queuedDelay;
    if (tap->valueQueued) tap->value = tap->queuedValue;
    tap->queuedDelay = -1;
    tap->valueQueued = false;
    tap->crossfading = false;
    ended = true;
  }
  if (ended) {
    selectLoop();
    updateBlockCount();
  }
}

void CDSPModDelay::updateBlockCount() noexcept {  // audio thread
  std::int64_t need = std::max(reserve, outputTap.delay);
  if (outputTap.crossfading) need = std::max<std::int64_t>(need, outputTap.previousDelay);
  if (feedbackEnabled) {
    need = std::max<std::int64_t>(need, feedbackTap.delay);
    if (feedbackTap.crossfading) need = std::max<std::int64_t>(need, feedbackTap.previousDelay);
  }
  requiredChunkCount = (need + chunkLength + MarginSampleCount - 1) / chunkLength;
  resizeRing();
}

bool CDSPModDelay::resizeRing() noexcept {  // audio thread
  if (chunkCount == requiredChunkCount) return true;
  if (requiredChunkCount * chunkLength > MaxRingLength) return false;
  return setBlockCount(int(requiredChunkCount));
}

bool CDSPModDelay::setBlockCount(int count) noexcept {  // audio thread
  if (count < 0 || std::int64_t(count) * chunkLength > MaxRingLength) return false;
  const int oldCount = chunkCount;
  if (count > ring.getCapacity()) {
    CBuffer<dspblk, 48> larger;
    larger.allocinit(count);
    if (!larger.getData()) return false;
    if (oldCount > 0) std::memcpy(larger.getData(), ring.getData(), std::size_t(oldCount) * sizeof(dspblk));
    ring.moveFrom(larger);
  }
  dspblk* const slots = ring.getData();
  // Oldest chunk first: the write chunk comes last, the chunk j places before it lies j
  // chunks behind it.
  if (oldCount > 0) std::rotate(slots, slots + (writeChunkIndex + 1) % oldCount, slots + oldCount);
  if (count < oldCount) {
    if (count > 0) carryTailFrom(slots[oldCount - 1], slots[oldCount - 1 - count]);
    for (int k = 0; k < oldCount - count; ++k)
      if (slots[k]) CDSPBlockManager::release(slots[k]);
    std::memmove(slots, slots + oldCount - count, std::size_t(count) * sizeof(dspblk));
  } else if (count > oldCount) {
    std::memmove(slots + count - oldCount, slots, std::size_t(oldCount) * sizeof(dspblk));
    std::fill(slots, slots + count - oldCount, nullptr);
    if (oldCount > 0) carryTailTo(slots[count - 1], slots[count - 1 - oldCount]);
  }
  chunkCount = count;
  ringLength = count * chunkLength;
  writeChunkIndex = count > 0 ? count - 1 : 0;
  if (count == 0) writeOffset = 0;
  writePosition = writeChunkIndex * chunkLength + writeOffset + ringLength;
  return true;
}

// The samples of the write chunk from the write offset on are the oldest of the ring: as old as
// the ring is long. When the length changes they move to the chunk that lies as far behind.

void CDSPModDelay::carryTailFrom(dspblk& writeChunk, dspblk& source) noexcept {
  if (writeOffset == 0) {
    std::swap(writeChunk, source);  // the whole chunk: the source chunk takes its place
    return;
  }
  if (!writeChunk) return;
  double* const tail = writeChunk + writeOffset;
  const int tailLength = chunkLength - writeOffset;
  if (source)
    std::memcpy(tail, source + writeOffset, std::size_t(tailLength) * sizeof(double));
  else
    fillSamples(tail, tailLength);
}

void CDSPModDelay::carryTailTo(dspblk& writeChunk, dspblk& destination) noexcept {
  if (writeOffset == 0) {
    std::swap(writeChunk, destination);  // the whole chunk moves back; a new one is made for writing
    return;
  }
  if (!writeChunk) return;
  double* const tail = writeChunk + writeOffset;
  const int tailLength = chunkLength - writeOffset;
  destination = newChunk();
  if (destination) std::memcpy(destination + writeOffset, tail, std::size_t(tailLength) * sizeof(double));
  fillSamples(tail, tailLength);  // older than any history kept
}

void CDSPModDelay::releaseRing() noexcept {
  for (int k = 0; k < chunkCount; ++k) {
    if (ring[k]) CDSPBlockManager::release(ring[k]);
    ring[k] = nullptr;
  }
  chunkCount = 0;
  ringLength = 0;
}

dspblk CDSPModDelay::newChunk() noexcept {  // audio thread
  const dspblk chunk = blockManager ? blockManager->alloc(chunkLength * int(sizeof(double))) : nullptr;
  if (chunk) fillSamples(chunk, chunkLength);
  return chunk;
}

dspblk CDSPModDelay::chunkAt(int index) noexcept {  // audio thread
  dspblk& slot = ring[index];
  if (!slot) slot = newChunk();
  return slot;
}

CDSPModDelay::CReadPosition CDSPModDelay::locate(int delay) const noexcept {
  const int position = writePosition - delay;
  return {(position / chunkLength) % chunkCount, position % chunkLength};
}

void CDSPModDelay::fillSamples(double* dst, int n) const noexcept { std::fill(dst, dst + n, fillValue); }

void CDSPModDelay::process(const double* src, double* dst, int n) noexcept {  // audio thread
  if (n <= 0) return;
  // A ring that could not grow to the taps' delays is tried again every block.
  if (!resizeRing() || chunkCount == 0) {
    fillSamples(dst, n);
    return;
  }
  (this->*loop)(src, dst, n);
}

void CDSPModDelay::processInner(const double* src, double* dst, int n) noexcept {
  processSteps<false, false>(src, dst, n);
}
void CDSPModDelay::processInnerX(const double* src, double* dst, int n) noexcept {
  processSteps<false, true>(src, dst, n);
}
void CDSPModDelay::processInnerFB(const double* src, double* dst, int n) noexcept {
  processSteps<true, false>(src, dst, n);
}
void CDSPModDelay::processInnerFBX(const double* src, double* dst, int n) noexcept {
  processSteps<true, true>(src, dst, n);
}

template <bool Feedback, bool Crossfade>
void CDSPModDelay::processSteps(const double* src, double* dst, int n) noexcept {  // audio thread
  while (n > 0) {
    if (chunkCount != requiredChunkCount) break;  // a crossfade's end could not grow the ring
    const bool outputX = Crossfade && outputTap.crossfading;
    const bool feedbackX = Feedback && Crossfade && feedbackTap.crossfading;
    // Every limit is taken before anything is written: no read or write crosses a chunk end
    // and a crossfade ends exactly at a step's end.
    const CReadPosition out = locate(outputTap.delay);
    int step = std::min({n, MarginSampleCount, chunkLength - writeOffset, chunkLength - out.offset});
    CReadPosition outPrevious{}, feedback{}, feedbackPrevious{};
    if (Feedback) {
      feedback = locate(feedbackTap.delay);
      step = std::min(step, chunkLength - feedback.offset);
    }
    if (feedbackX) {
      feedbackPrevious = locate(feedbackTap.previousDelay);
      step = std::min({step, feedbackTap.samplesLeft, chunkLength - feedbackPrevious.offset});
    }
    if (outputX) {
      outPrevious = locate(outputTap.previousDelay);
      step = std::min({step, outputTap.samplesLeft, chunkLength - outPrevious.offset});
    }

    bool resize = false;
    const dspblk writeChunk = chunkAt(writeChunkIndex);
    if (!writeChunk) break;
    double* const written = writeChunk + writeOffset;
    if (!Feedback) {
      std::memcpy(written, src, std::size_t(step) * sizeof(double));
    } else {
      const dspblk feedbackChunk = chunkAt(feedback.chunk);
      const dspblk feedbackPreviousChunk = feedbackX ? chunkAt(feedbackPrevious.chunk) : feedbackChunk;
      if (!feedbackChunk || !feedbackPreviousChunk) break;
      if (!feedbackX) {
        processFeedback(feedbackTap.value, src, feedbackChunk + feedback.offset, written, step);
      } else {
        double current[MarginSampleCount];
        double previous[MarginSampleCount];
        const double* const c = feedbackChunk + feedback.offset;
        const double* const p = feedbackPreviousChunk + feedbackPrevious.offset;
        for (int i = 0; i < step; ++i) {
          current[i] = c[i] * feedbackTap.value;
          previous[i] = p[i] * feedbackTap.previousValue;
        }
        COscillator& oscillator = feedbackTap.oscillator;
        for (int i = 0; i < step; ++i) {
          const double x = oscillator.next();
          written[i] = (0.5 - x) * current[i] + (0.5 + x) * previous[i];
        }
        processFeedbackInline(src, written, step);
        resize = endCrossfadeStep(feedbackTap, step);
      }
    }

    // Read after the write, so a delay shorter than the step reads what was just written.
    const dspblk outChunk = chunkAt(out.chunk);
    if (!outChunk) break;
    const double* const current = outChunk + out.offset;
    if (!outputX) {
      std::memcpy(dst, current, std::size_t(step) * sizeof(double));
    } else {
      const dspblk previousChunk = chunkAt(outPrevious.chunk);
      if (!previousChunk) break;
      const double* const previous = previousChunk + outPrevious.offset;
      COscillator& oscillator = outputTap.oscillator;
      for (int i = 0; i < step; ++i) {
        const double x = oscillator.next();
        dst[i] = (0.5 - x) * current[i] + (0.5 + x) * previous[i];
      }
      if (endCrossfadeStep(outputTap, step)) resize = true;
    }

    writePosition += step;
    writeOffset += step;
    if (writeOffset == chunkLength) {
      writeOffset = 0;
      if (++writeChunkIndex == chunkCount) {
        writeChunkIndex = 0;
        writePosition = ringLength;
      }
    }
    src += step;
    dst += step;
    n -= step;
    // Sized only now, when every sample before the write position is written.
    if (resize) updateBlockCount();
  }
  fillSamples(dst, n);  // what a step left undone when the heap was exhausted
}

void CDSPModDelay::processFeedback(double gain, const double* in, const double* delayed, double* out,
                                   int n) noexcept {
  for (int i = 0; i < n; ++i) out[i] = delayed[i] * gain + in[i];
}

void CDSPModDelay::processFeedbackInline(const double* in, double* out, int n) noexcept {
  for (int i = 0; i < n; ++i) out[i] += in[i];
}

}  // namespace qen
