#pragma once
// The test-signal generator: idle periods, then events that fade a beep, smoothed noise or a
// level drop in and out over the input.
#include <cstdint>

#include "Audio/CAudioModule.h"
#include "Audio/CDSPModXFade.h"
#include "Audio/Processes/CModuleParamSlot.h"
#include "Core/CBuffer.h"
#include "Core/CUniversalRandom.h"

namespace qen {

/// The module of the test-signal terminal, one for all input channels. Between events it
/// passes the input blocks on by reference. An event fades in over 30 ms, holds, and fades out
/// over 30 ms; meanwhile every channel is mixed with one generated signal g by the event's
/// level L: in + (g - in)·L (for Mute g is 0 and L is 1 - gain·F). Period, hold, level and
/// frequency vary by a random factor F(r) = 1 + (r - 0.5)·variation drawn from the main
/// generator. All channels share one timeline. Used on the graph's thread only; allocates
/// nothing but pooled blocks, except for growing the fade oscillators beyond two channels.
class CModKadrinModule : public CAudioModule {
 public:
  /// Parameter slots.
  enum ParamIndex { Signal, Period, Duration, Freq, Gain, Variation, ParamCount };
  /// Signal types; any other value behaves as Mute.
  enum SignalType { Beep = 0, Noise = 1, Mute = 2 };
  /// States of the event timeline.
  enum State { Idle = 0, FadeIn = 1, Hold = 2, FadeOut = 3 };
  /// The value of each parameter when its storage holds none, in stored units (index, s, s, Hz,
  /// linear amplitude, fraction).
  static constexpr double Fallbacks[ParamCount] = {0.0, 20.0, 0.5, 440.0, 0.5, 0.05};
  /// Length of each fade.
  static constexpr double FadeSeconds = 0.03;

  /// Its idle blocks are skipped by the terminal (skipForwardedBlock); its other blocks only
  /// read the input samples into fresh output blocks.
  CModKadrinModule() noexcept {
    isAskedPerBlock = true;
    isReadingInputsOnly = true;
  }
  ~CModKadrinModule() override = default;

  /// Takes the definition's "use-clear", enters the fade-out state (the update that follows
  /// sets the countdown) and seeds the main generator from CAudioEnv::rndinit.
  void init() override;  // audio thread
  /// With "use-clear": idle again, with a freshly drawn period, waiting for the next start.
  /// Otherwise nothing.
  void clear() override;  // audio thread
  /// With "use-clear": a running event fades out from where it stands, within the fade's
  /// length, and its idle period follows; an idle module starts its period again. Otherwise
  /// nothing.
  void reset() override;  // audio thread
  /// Reads the parameters whose changed flags are set; a full update of a module that is not
  /// idle returns it to idle at once, with a freshly drawn period. An idle module keeps its
  /// countdown running, unless it still waits for the start after a clear: then the period
  /// is drawn again from the values and the rate in force at the start.
  void update() override;  // audio thread
  /// Binds the six parameter slots.
  void regParam0() override;

  /// True for an idle block that does not end the countdown: the countdown runs on over it
  /// and the block's inputs are only forwarded. Inline, so that the idle block, most blocks of
  /// the plug-in's life, costs the terminal one comparison and the hand-off of its inputs.
  bool skipForwardedBlock() noexcept {  // audio thread
    isAwaitingStart = false;
    if (!wouldSkipForwardedBlock()) return false;
    countdown -= blockLength;
    return true;
  }
  /// skipForwardedBlock's answer, changing nothing.
  bool wouldSkipForwardedBlock() const noexcept { return state == Idle && countdown > blockLength; }  // audio thread
  /// Processes blockLength samples (at least one): idle blocks that skipForwardedBlock takes
  /// are forwarded by reference; other blocks get fresh blocks, processed in segments at every
  /// change of state.
  void process() noexcept {  // audio thread
    if (skipForwardedBlock()) {
      for (int c = 0; c < outputCount; ++c) forwardBlock(c, *inputs[c]);
      return;
    }
    processEventBlock();
  }
  /// Enters the fade-in (true) or fade-out (false) state for R(0.03·fs) samples (at least one)
  /// and starts every channel's fade oscillator.
  void setStateFade(bool fadeIn) noexcept;  // audio thread

  /// countdown as R(samples), rounded half away from zero; at least 1, saturating at the
  /// largest int.
  static std::int32_t countdownOf(double samples) noexcept;
  /// F(r) for the current variation.
  double vary(double r) const noexcept { return 1.0 + (r - 0.5) * variation; }

  CModuleParamSlot params[ParamCount];
  std::int32_t signalType = Beep;
  bool useClear = false;
  double period = 0.0;
  double duration = 0.0;
  double frequency = 0.0;
  double gain = 0.0;
  double variation = 0.0;
  /// Samples left in the current state.
  std::int32_t countdown = 0;
  std::int32_t state = Idle;
  /// Set by a clear, until the first block after it: the countdown drawn then has not begun.
  bool isAwaitingStart = false;
  /// Draws the variations.
  CUniversalRandom mainGenerator;
  /// The mix factor L of the current event.
  double level = 0.0;
  /// The beep oscillator: y1 is the next sample, y2 the one before, k = 2 cos ω.
  double beepY1 = 0.0;
  double beepY2 = 0.0;
  double beepK = 0.0;
  /// Seed and white-noise source of the current noise event.
  std::int32_t noiseSeed = 0;
  CUniversalRandom noiseGenerator;
  double noiseAmplitude = 0.0;
  /// The one-pole smoother of the noise: y += a·(x - y).
  double smoothY = 0.0;
  double smoothA = 0.0;
  /// One fade oscillator per channel (two inside the module); fadeCount are started.
  CBuffer<CDSPModXFade, 2 * sizeof(CDSPModXFade)> fades;
  std::int32_t fadeCount = 0;

 private:
  // The end of the idle countdown: level, fade-in and the signal of the new event.
  void startEvent() noexcept;  // audio thread
  // R(period·F(r)·fs), with a fresh draw.
  std::int32_t idleCountdown() noexcept;  // audio thread
  // count samples of the test signal, two at a time into mix.
  template <class Mix>
  void generate(int count, Mix& mix) noexcept;  // audio thread
  // Generates count samples and mixes them into the channels of mixes (see mixEvent), with the
  // shared fade when Fading.
  template <bool Fading, class ChannelMix>
  void mixChannels(const ChannelMix* mixes, int mixCount, bool hasOwnFades, CDSPModXFade& fade,
                   int count) noexcept;  // audio thread
  // True when channel c has an input block and an output block.
  bool isChannelReady(int c) const noexcept;
  // A block that is not idle all through, or whose end ends the idle countdown.
  void processEventBlock() noexcept;  // audio thread
  // Generates count samples of the current state from sample at on and mixes every ready
  // channel with them.
  void mixEvent(int at, int count) noexcept;  // audio thread
  // mixEvent during the hold: no fade to step, share or hand back.
  void mixHold(int at, int count) noexcept;  // audio thread
};

}  // namespace qen
