// The test-signal generator module: parameters, the event timeline, the generated signals and
// the mix.
#include "Audio/Processes/CModKadrinModule.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include <emmintrin.h>

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioProcessTerminalBase.h"
#include "Audio/Processes/CModKadrinDef.h"
#include "Core/CNumeric.h"

namespace qen {

namespace {

constexpr double Pi = 3.14159265358979323846;

}  // namespace

std::int32_t CModKadrinModule::countdownOf(double samples) noexcept {
  // A NaN, a sample rate near 0 or a tiny value would give a countdown of 0 or below, which
  // would never end a segment.
  return std::max<std::int32_t>(1, roundSaturated<std::int32_t>(samples));
}

void CModKadrinModule::regParam0() { CModuleParamSlot::bindAll(*this, params, ParamCount); }

void CModKadrinModule::init() {  // audio thread
  const auto* def = terminal ? dynamic_cast<const CModKadrinDef*>(terminal->def) : nullptr;
  useClear = def && def->getUseClear();
  state = FadeOut;
  // A fresh module draws a period and little more before it is replaced or its event comes:
  // the table values are made as the draws reach them.
  mainGenerator.initOnDemand(CAudioEnv::takeSeed());
}

void CModKadrinModule::clear() {  // audio thread
  if (!useClear) return;
  state = Idle;
  countdown = idleCountdown();
  isAwaitingStart = true;
}

void CModKadrinModule::reset() {  // audio thread
  if (!useClear) return;
  if (state == Idle) {
    clear();
    return;
  }
  if (state == FadeOut) return;
  if (state == Hold) {
    setStateFade(false);
    return;
  }
  // Half-way into the fade-in: the fade turns back from the weight it reached, so the way
  // out takes as many samples as the way in took so far.
  const std::int32_t length = countdownOf(FadeSeconds * sampleRate);
  const std::int32_t done = std::max<std::int32_t>(1, length - countdown);
  const double phase = 5 * Pi / 2 - done * Pi / length;
  state = FadeOut;
  countdown = done;
  for (int c = 0; c < fadeCount; ++c) fades[c].startAt(phase, length);
}

void CModKadrinModule::update() {  // audio thread
  if (params[Signal].changed) signalType = roundSaturated<std::int32_t>(params[Signal].read(*this, Fallbacks[Signal]));
  double* const fields[ParamCount] = {nullptr, &period, &duration, &frequency, &gain, &variation};
  for (int i = Period; i < ParamCount; ++i)
    if (params[i].changed) *fields[i] = params[i].read(*this, Fallbacks[i]);
  // The graph rebuilt for a start (a new rate) updates the module in place, together with
  // the values set while it was stopped: the period drawn at the clear must not stand.
  if (isFullUpdate && (state != Idle || isAwaitingStart)) {
    state = Idle;
    countdown = idleCountdown();
  }
}

std::int32_t CModKadrinModule::idleCountdown() noexcept {  // audio thread
  return countdownOf(period * vary(mainGenerator.next()) * sampleRate);
}

void CModKadrinModule::setStateFade(bool fadeIn) noexcept {  // audio thread
  state = fadeIn ? FadeIn : FadeOut;
  const std::int32_t length = countdownOf(FadeSeconds * sampleRate);
  countdown = length;
  const int channels = inputCount;
  // A refused growth keeps the two oscillators inside the module; the channels beyond them
  // follow a copy of the first one, which runs in step with every other.
  if (!fades.updateCapacity(channels))
    (void)fades.updateCapacity(std::min<int>(channels, decltype(fades)::InlineCount));
  fadeCount = std::min(channels, fades.getCapacity());
  const double phase = fadeIn ? Pi / 2 : 3 * Pi / 2;
  for (int c = 0; c < fadeCount; ++c) fades[c].startAt(phase, length);
}

void CModKadrinModule::startEvent() noexcept {  // audio thread
  level = gain * vary(mainGenerator.next());
  setStateFade(true);
  if (signalType == Beep) {
    const double w = 2 * Pi * frequency * vary(mainGenerator.next()) / sampleRate;
    beepY1 = 0.0;
    beepY2 = std::sin(-w);
    beepK = 2 * std::cos(w);
  } else if (signalType == Noise) {
    noiseSeed = CAudioEnv::takeSeed();
    const double f = frequency * vary(mainGenerator.next());
    const double z = 2 - std::cos(2 * Pi * f / sampleRate);
    smoothA = 1 - z + std::sqrt(z * z - 1);
    noiseGenerator.init(noiseSeed);
    noiseAmplitude = 2.0;
    smoothY = 0.0;
  } else {
    level = 1 - level;
  }
}

namespace {

// Bitwise equal states step through bitwise equal values.
bool isSameFade(const CDSPModXFade& a, const CDSPModXFade& b) noexcept {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// The beep, one sample per call, with its recursion in its own fields.
struct CBeepSignal {
  double y1, y2, k;  // the next sample, the one before, 2 cos ω

  double operator()() noexcept {
    const double out = y1;
    const double next = k * y1 - y2;
    y2 = y1;
    y1 = next;
    return out;
  }
};

// The one-pole smoother of the noise: y += a·((r - 0.5)·amplitude - y) for each draw r.
struct CNoiseSmoother {
  double y, a, amplitude;

  // The next sample, for the white value x = (r - 0.5)·amplitude.
  double smoothWhite(double x) noexcept {
    y += a * (x - y);
    return y;
  }
};

// The signal of a level drop.
struct CSilentSignal {
  double operator()() noexcept { return 0.0; }
};

// One channel of a segment: its input and output from the segment's start, and its own fade
// oscillator when that does not run in step with the shared one (its channel had no block).
struct CChannelMix {
  const double* in;
  double* out;
  CDSPModXFade* ownFade;
  int channel;
};

// Two samples (Lanes 2) or one (in the low lane) of a channel's input or output.
template <int Lanes>
__m128d loadLanes(const double* p) noexcept {
  return Lanes == 2 ? _mm_loadu_pd(p) : _mm_load_sd(p);
}
template <int Lanes>
void storeLanes(double* p, __m128d x) noexcept {
  if constexpr (Lanes == 2)
    _mm_storeu_pd(p, x);
  else
    _mm_store_sd(p, x);
}
template <int Lanes>
__m128d nextLanes(CDSPModXFade& fade) noexcept {
  const double first = fade.next();
  return Lanes == 2 ? _mm_set_pd(fade.next(), first) : _mm_set_sd(first);
}

// Mixes the generated samples into the ready channels as they come, in the loop of the signal's
// recursion, so that the mix runs while the recursion waits on its latency: two samples at a
// time (pair, sample n in the low lane) or one (single). Held: out = in + (g - in)·l. Fading:
// out = (0.5 - s)·(in + (g - in)·l) + (0.5 + s)·in, with s from the shared fade or the
// channel's own. Channels is the count of ready channels when it is 1 or 2 and none has its
// own fade, else 0: any count, read from mixCount.
template <bool Fading, int Channels>
struct CMixInLoop {
  static constexpr bool IsFading = Fading;
  static constexpr int Inline = Channels > 0 ? Channels : 1;
  CChannelMix mixes[Inline];  // those of a known count, kept in registers
  const CChannelMix* allMixes;
  int mixCount;
  __m128d level;
  CDSPModXFade fade;

  CMixInLoop(const CChannelMix* all, int count, double l, const CDSPModXFade& shared) noexcept
      : mixes(), allMixes(all), mixCount(count), level(_mm_set1_pd(l)), fade(shared) {
    if constexpr (Channels > 0)
      for (int k = 0; k < Channels; ++k) mixes[k] = all[k];
  }

  [[gnu::always_inline]] void pair(int n, __m128d g) noexcept { mix<2>(n, g); }
  [[gnu::always_inline]] void single(int n, double g) noexcept { mix<1>(n, _mm_set_sd(g)); }

 private:
  template <int Lanes>
  [[gnu::always_inline]] void mix(int n, __m128d g) noexcept {
    const __m128d half = _mm_set1_pd(0.5);
    __m128d s = _mm_setzero_pd();
    if constexpr (Fading) s = nextLanes<Lanes>(fade);
    const auto mixChannel = [&](const CChannelMix& channel) __attribute__((always_inline)) {
      const __m128d x = loadLanes<Lanes>(channel.in + n);
      __m128d out = _mm_add_pd(x, _mm_mul_pd(_mm_sub_pd(g, x), level));
      if constexpr (Fading) {
        const __m128d w = Channels == 0 && channel.ownFade ? nextLanes<Lanes>(*channel.ownFade) : s;
        out = _mm_add_pd(_mm_mul_pd(_mm_sub_pd(half, w), out), _mm_mul_pd(_mm_add_pd(half, w), x));
      }
      storeLanes<Lanes>(channel.out + n, out);
    };
    if constexpr (Channels > 0) {
      for (int k = 0; k < Channels; ++k) mixChannel(mixes[k]);
    } else {
      for (int k = 0; k < mixCount; ++k) mixChannel(allMixes[k]);
    }
  }
};

// Runs count samples of a signal made one sample per call, two at a time into mix. OneAhead
// makes each pair one step before its mix, which then takes a pair that is ready by then: the
// better order for the held beep, whose mix is light beside its recursion.
template <bool OneAhead, class Signal, class Mix>
[[gnu::always_inline]] inline void runSignal(Signal& signal, int count, Mix& mix) noexcept {
  const auto nextPair = [&signal]() __attribute__((always_inline)) {
    const double first = signal();
    return _mm_set_pd(signal(), first);
  };
  int n = 0;
  if constexpr (OneAhead) {
    if (count >= 2) {
      __m128d made = nextPair();
      for (n = 2; n + 2 <= count; n += 2) {
        const __m128d next = nextPair();
        mix.pair(n - 2, made);
        made = next;
      }
      mix.pair(n - 2, made);
    }
  } else {
    for (; n + 2 <= count; n += 2) mix.pair(n, nextPair());
  }
  if (n < count) mix.single(n, signal());
}

}  // namespace

template <class Mix>
void CModKadrinModule::generate(int count, Mix& mixOut) noexcept {  // audio thread
  // A local copy, whose fade the stores into the channels cannot alias, stays in registers.
  Mix mix = mixOut;
  if (signalType == Beep) {
    CBeepSignal beep{beepY1, beepY2, beepK};
    runSignal<!Mix::IsFading>(beep, count, mix);
    beepY1 = beep.y1;
    beepY2 = beep.y2;
  } else if (signalType == Noise) {
    CUniversalRandom::CDraws draws(noiseGenerator);
    CNoiseSmoother noise{smoothY, smoothA, noiseAmplitude};
    const __m128d half = _mm_set1_pd(0.5), amplitude = _mm_set1_pd(noise.amplitude);
    draws.runPairs(
        count,
        [&](int n, __m128d r) __attribute__((always_inline)) {
          const __m128d x = _mm_mul_pd(_mm_sub_pd(r, half), amplitude);
          const __m128d first = _mm_castsi128_pd(_mm_shuffle_epi32(_mm_castpd_si128(x), 0xee));
          const double y = noise.smoothWhite(_mm_cvtsd_f64(first));
          mix.pair(n, _mm_set_pd(noise.smoothWhite(_mm_cvtsd_f64(x)), y));
        },
        [&](int n, __m128d r) __attribute__((always_inline)) {
          mix.single(n, noise.smoothWhite((_mm_cvtsd_f64(r) - 0.5) * noise.amplitude));
        });
    draws.finish();
    smoothY = noise.y;
  } else {
    CSilentSignal silence;
    runSignal<false>(silence, count, mix);
  }
  mixOut = mix;
}

bool CModKadrinModule::isChannelReady(int c) const noexcept {
  const CAudioBlock* record = *inputs[c];
  return record && record->data && outputs[c].data;
}

template <bool Fading, class ChannelMix>
void CModKadrinModule::mixChannels(const ChannelMix* mixes, int mixCount, bool hasOwnFades, CDSPModXFade& fade,
                                   int count) noexcept {  // audio thread
  const auto run = [&](auto mix) __attribute__((always_inline)) {
    generate(count, mix);
    fade = mix.fade;
  };
  if (!hasOwnFades && mixCount == 2)
    run(CMixInLoop<Fading, 2>(mixes, mixCount, level, fade));
  else if (!hasOwnFades && mixCount == 1)
    run(CMixInLoop<Fading, 1>(mixes, mixCount, level, fade));
  else
    run(CMixInLoop<Fading, 0>(mixes, mixCount, level, fade));
}

void CModKadrinModule::mixHold(int at, int count) noexcept {  // audio thread
  CChannelMix mixes[MaxOutputs];
  int mixCount = 0;
  for (int c = 0; c < outputCount; ++c)
    if (isChannelReady(c)) mixes[mixCount++] = {(*inputs[c])->data + at, outputs[c].data + at, nullptr, c};
  CDSPModXFade none;
  mixChannels<false>(mixes, mixCount, false, none, count);
}

void CModKadrinModule::mixEvent(int at, int count) noexcept {  // audio thread
  if (state == Hold) {
    mixHold(at, count);
    return;
  }
  // The fade is stepped once for every channel whose oscillator is in step with the first; an
  // oscillator out of step (its channel had no block) runs on its own.
  CDSPModXFade shared = fadeCount > 0 ? fades[0] : CDSPModXFade{};
  CChannelMix mixes[MaxOutputs];
  int mixCount = 0;
  bool hasOwnFades = false;
  for (int c = 0; c < outputCount; ++c) {
    if (!isChannelReady(c)) continue;
    const bool ownFade = c < fadeCount && !isSameFade(fades[c], shared);
    hasOwnFades = hasOwnFades || ownFade;
    mixes[mixCount++] = {(*inputs[c])->data + at, outputs[c].data + at, ownFade ? &fades[c] : nullptr, c};
  }
  mixChannels<true>(mixes, mixCount, hasOwnFades, shared, count);
  for (int k = 0; k < mixCount; ++k)
    if (!mixes[k].ownFade && mixes[k].channel < fadeCount) fades[mixes[k].channel] = shared;
}

void CModKadrinModule::processEventBlock() noexcept {  // audio thread
  const int length = blockLength;
  const int channels = outputCount;
  for (int c = 0; c < channels; ++c) outputs[c].data = blockManager->alloc(length * int(sizeof(double)));
  // Most event blocks lie within the hold: one segment, straight to its mix, which starts the
  // signal's recursion, the block's critical path, as early as it can.
  if (state == Hold && countdown > length) {
    countdown -= length;
    mixHold(0, length);
    return;
  }

  int offset = 0;
  int remaining = length;
  while (remaining > 0) {
    if (countdown < 1) countdown = 1;
    const int segment = std::min(countdown, remaining);
    remaining -= segment;
    countdown -= segment;
    if (state == Idle) {
      for (int c = 0; c < channels; ++c) {
        const CAudioBlock* record = *inputs[c];
        if (record && record->data && outputs[c].data)
          std::memcpy(outputs[c].data + offset, record->data + offset, std::size_t(segment) * sizeof(double));
      }
      if (countdown == 0) startEvent();
    } else {
      mixEvent(offset, segment);
      if (countdown == 0) {
        if (state == FadeIn) {
          state = Hold;
          countdown = countdownOf(duration * vary(mainGenerator.next()) * sampleRate);
        } else if (state == Hold) {
          setStateFade(false);
        } else {
          state = Idle;
          countdown = idleCountdown();
        }
      }
    }
    offset += segment;
  }
}

}  // namespace qen
