#pragma once
// A delay line of whole samples whose delay changes with a crossfade.
#include <cstdint>

#include "Audio/CDSPBlockManager.h"
#include "Audio/CDSPModXFade.h"
#include "Core/CBuffer.h"

namespace qen {

/// Delays one channel by a whole number of samples. The history lives in a ring of pooled
/// sample blocks ("chunks"), so a long delay needs no contiguous memory and the ring grows or
/// shrinks without moving the history. A change of delay is crossfaded with a raised cosine
/// from the old delayed signal to the new one; a change asked for during a crossfade waits for
/// its end (only the last one is kept). An optional feedback tap adds a delayed copy of the
/// line, times a gain, to what is written. Used on the graph's thread only; once every chunk
/// of the ring exists, processing and crossfades that keep the ring's size allocate nothing.
class CDSPModDelay : public CCheckedObject {
 public:
  /// The most samples one inner step handles, and the history kept beyond the longest delay.
  static constexpr int MarginSampleCount = 256;

  /// Crossfade shape: at the i-th sample of a crossfade of length L, next() gives
  /// x = 0.5·cos(i·π/L).
  using COscillator = CDSPModXFade;

  /// A read position of the line and its value (the feedback tap's value is its gain; the
  /// output tap's value only takes part in queueing and crossfades).
  struct CTap {
    std::int32_t delay = 0;
    /// The delay faded from while crossfading.
    std::int32_t previousDelay = 0;
    /// The delay to fade to when the running crossfade ends; -1 for none.
    std::int32_t queuedDelay = -1;
    double value = 0.0;
    double previousValue = 0.0;
    /// The value to fade to when the running crossfade ends, while valueQueued is set.
    double queuedValue = 0.0;
    bool valueQueued = false;
    bool crossfading = false;
    COscillator oscillator;
    /// Crossfade samples still to go.
    std::int32_t samplesLeft = 0;
  };

  /// Which inner loop processes the next block.
  enum class Loop { Inner, InnerX, InnerFB, InnerFBX };

  /// An unconfigured line: no block manager, no ring. configure() before use.
  CDSPModDelay() noexcept;
  /// Gives every chunk still in the ring back to its block manager.
  virtual ~CDSPModDelay();
  CDSPModDelay(const CDSPModDelay&) = delete;
  CDSPModDelay& operator=(const CDSPModDelay&) = delete;

  /// Sets the line up (again): chunks of chunkLength samples from manager, crossfades of
  /// crossfadeLength samples (below 1: changes apply at once), reserve samples of history
  /// whatever the delays, the fill value of history before the first input. Feedback goes off,
  /// the output tap to delay 0 and value 0.5; the ring is released, then cleared and sized.
  void configure(CDSPBlockManager* manager, int chunkLength, int crossfadeLength, int reserve,
                 double fillValue, bool fillFromFirstInput) noexcept;

  /// Moves the output tap to delay samples (negative counts as 0) with value: at once while
  /// fresh, else by a crossfade; during a crossfade the change is queued. Same delay and value:
  /// nothing.
  void setOutputTap(int delay, double value) noexcept;  // audio thread
  /// As setOutputTap, for the feedback tap and its gain.
  void setFeedbackTap(int delay, double gain) noexcept;  // audio thread
  /// Turns the feedback tap on or off; the ring is sized for it.
  void setFeedbackEnabled(bool enabled) noexcept;

  /// Delays n samples of src into dst (they may be the same array); n <= 0 does nothing.
  void process(const double* src, double* dst, int n) noexcept;  // audio thread

  /// Forgets the history (every chunk goes back to the manager) and makes the line fresh;
  /// running crossfades end at once, their queued changes applied.
  void clear() noexcept;  // audio thread
  /// Sizes the ring for the reserve and every delay a tap reads: (need + 256) samples in
  /// whole chunks.
  void updateBlockCount() noexcept;  // audio thread
  /// Makes the ring count chunks long, keeping its most recent history in place (an older
  /// part is lost on shrinking; the released chunks are the oldest). False, with the ring
  /// unchanged, when the slot table cannot grow.
  bool setBlockCount(int count) noexcept;  // audio thread

  /// out[i] = delayed[i] × gain + in[i], in order of i, each value stored before the next is
  /// computed (out may overlap delayed).
  virtual void processFeedback(double gain, const double* in, const double* delayed, double* out,
                               int n) noexcept;
  /// out[i] += in[i].
  virtual void processFeedbackInline(const double* in, double* out, int n) noexcept;

  /// True from clear() until the owner ends it after its first processed block; while fresh a
  /// new delay applies without a crossfade.
  bool isFresh() const noexcept { return fresh; }
  void setFresh(bool isFresh) noexcept { fresh = isFresh; }
  double getFillValue() const noexcept { return fillValue; }
  /// The value history is filled with before the first input (the owner may take the first
  /// input sample while the line is fresh).
  void setFillValue(double value) noexcept { fillValue = value; }
  bool isFillFromFirstInput() const noexcept { return fillFromFirstInput; }
  bool isFeedbackEnabled() const noexcept { return feedbackEnabled; }
  const CTap& getOutputTap() const noexcept { return outputTap; }
  const CTap& getFeedbackTap() const noexcept { return feedbackTap; }
  int getChunkLength() const noexcept { return chunkLength; }
  int getCrossfadeLength() const noexcept { return crossfadeLength; }
  int getChunkCount() const noexcept { return chunkCount; }
  int getRingLength() const noexcept { return ringLength; }
  Loop getSelectedLoop() const noexcept;

 private:
  using LoopFunction = void (CDSPModDelay::*)(const double*, double*, int) noexcept;
  struct CReadPosition {
    int chunk;
    int offset;
  };

  void processInner(const double* src, double* dst, int n) noexcept;
  void processInnerX(const double* src, double* dst, int n) noexcept;
  void processInnerFB(const double* src, double* dst, int n) noexcept;
  void processInnerFBX(const double* src, double* dst, int n) noexcept;
  template <bool Feedback, bool Crossfade>
  void processSteps(const double* src, double* dst, int n) noexcept;

  void setTap(CTap& tap, int delay, double value) noexcept;
  void startCrossfade(CTap& tap) noexcept;
  bool endCrossfadeStep(CTap& tap, int step) noexcept;
  void selectLoop() noexcept;
  bool resizeRing() noexcept;
  void carryTailFrom(dspblk& writeChunk, dspblk& source) noexcept;
  void carryTailTo(dspblk& writeChunk, dspblk& destination) noexcept;
  void releaseRing() noexcept;
  CReadPosition locate(int delay) const noexcept;
  dspblk newChunk() noexcept;
  dspblk chunkAt(int index) noexcept;
  void fillSamples(double* dst, int n) const noexcept;

  CDSPBlockManager* blockManager = nullptr;
  std::int32_t chunkLength = 1;
  std::int32_t crossfadeLength = 0;
  double fillValue = 0.0;
  bool fillFromFirstInput = false;
  std::int32_t reserve = 0;
  bool feedbackEnabled = false;
  bool fresh = true;
  /// One slot per chunk, null until the chunk is first needed; room for chunkCount slots.
  CBuffer<dspblk, 48> ring;
  std::int32_t chunkCount = 0;
  /// The chunk count the taps need; differs from chunkCount only while the slot table could
  /// not grow.
  std::int64_t requiredChunkCount = 0;
  std::int32_t ringLength = 0;
  std::int32_t writeChunkIndex = 0;
  std::int32_t writeOffset = 0;
  /// writeChunkIndex × chunkLength + writeOffset + ringLength, so position − delay stays >= 0.
  std::int32_t writePosition = 0;
  LoopFunction loop = &CDSPModDelay::processInner;
  CTap outputTap;
  CTap feedbackTap;
};

}  // namespace qen
