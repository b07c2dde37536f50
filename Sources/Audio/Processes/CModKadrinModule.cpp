// The test-signal generator module: parameters, the event timeline, the generated signals and
// the mix.
#include "Audio/Processes/CModKadrinModule.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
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
  mainGenerator.init(CAudioEnv::takeSeed());
}

void CModKadrinModule::clear() {  // audio thread
  if (!useClear) return;
  state = Idle;
  countdown = idleCountdown();
  isAwaitingStart = true;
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

// The signals, one sample per call, each with its recursion in its own fields.
struct CBeepSignal {
  static constexpr bool IsSilent = false;
  double y1, y2, k;  // the next sample, the one before, 2 cos ω

  double operator()() noexcept {
    const double out = y1;
    const double next = k * y1 - y2;
    y2 = y1;
    y1 = next;
    return out;
  }
};

// White noise from Draw through the one-pole smoother: y += a·((r - 0.5)·amplitude - y).
template <class Draw>
struct CNoiseSignal {
  static constexpr bool IsSilent = false;
  Draw draw;
  double y, a, amplitude;

  double smooth(double r) noexcept {
    y += a * ((r - 0.5) * amplitude - y);
    return y;
  }
  double operator()() noexcept { return smooth(draw.next()); }
};

// The noise of an exact generator, whose strips run through the draws' own loop (run).
using CExactNoiseSignal = CNoiseSignal<CUniversalRandom::CDraws>;

// True for a signal whose strips run through its draws' loop (CExactNoiseSignal).
template <class Signal>
constexpr bool RunsItsDraws = std::is_same_v<Signal, CExactNoiseSignal>;

// Generates nothing: its strips are the zeros of SilentStrip, so that no store of zeros (which
// the compiler makes a string store, slow to start) comes before each strip's mix.
struct CSilentSignal {
  static constexpr bool IsSilent = true;
  double operator()() noexcept { return 0.0; }
};

constexpr double SilentStrip[CModKadrinModule::SilentStripSamples] = {};

// The fade during the fade states: its values go to s beside the signal's.
struct CFadeSteps {
  CDSPModXFade fade;

  void step(double* s, int i) noexcept { s[i] = fade.next(); }
};

// No fade during the hold.
struct CNoFade {
  void step(double*, int) noexcept {}
};

// Runs count samples of signal, and of fade beside it, in strips of Strip samples: each strip's
// samples go to g and s, then mixStrip(done, g, s, n) mixes them into the channels. The
// recursions wait on their latency most of the time; the vector mix of a short strip runs in
// that time instead of after the whole segment. Works on local copies, which the stores into g
// and s cannot alias.
template <int Strip, class Signal, class Fade, class MixStrip>
inline void runStrips(Signal& signalState, Fade& fadeState, int count, MixStrip& mixStrip) noexcept {
  Signal signal = signalState;
  Fade fade = fadeState;
  double g[Strip];
  double s[Strip];
  const double* strip = g;
  if constexpr (Signal::IsSilent) {
    static_assert(Strip <= CModKadrinModule::SilentStripSamples);
    strip = SilentStrip;
  }
  for (int done = 0; done < count;) {
    const int n = std::min(Strip, count - done);
    if constexpr (RunsItsDraws<Signal>) {
      signal.draw.run(n, [&](int i, double r) {
        g[i] = signal.smooth(r);
        fade.step(s, i);
      });
    } else {
      for (int i = 0; i < n; ++i) {
        if constexpr (!Signal::IsSilent) g[i] = signal();
        fade.step(s, i);
      }
    }
    mixStrip(done, strip, static_cast<const double*>(s), n);
    done += n;
  }
  signalState = signal;
  fadeState = fade;
}

// out = in + (g - in)·l, two samples at a time in the same operations: the vector kernel's mix
// without its checks of overlap and alignment, which cost more than the mix of a strip.
void mixHolding(double* out, const double* in, const double* g, double l, int count) noexcept {
  const __m128d level = _mm_set1_pd(l);
  int i = 0;
  for (; i + 2 <= count; i += 2) {
    const __m128d x = _mm_loadu_pd(in + i);
    _mm_storeu_pd(out + i, _mm_add_pd(x, _mm_mul_pd(_mm_sub_pd(_mm_loadu_pd(g + i), x), level)));
  }
  for (; i < count; ++i) out[i] = in[i] + (g[i] - in[i]) * l;
}

// mixHolding of two channels in one pass, which loads g once for both.
[[gnu::always_inline]] inline void mixHoldingTwo(double* out0, const double* in0, double* out1, const double* in1,
                                                 const double* g, double l, int count) noexcept {
  const __m128d level = _mm_set1_pd(l);
  int i = 0;
  for (; i + 2 <= count; i += 2) {
    const __m128d v = _mm_loadu_pd(g + i), x0 = _mm_loadu_pd(in0 + i), x1 = _mm_loadu_pd(in1 + i);
    _mm_storeu_pd(out0 + i, _mm_add_pd(x0, _mm_mul_pd(_mm_sub_pd(v, x0), level)));
    _mm_storeu_pd(out1 + i, _mm_add_pd(x1, _mm_mul_pd(_mm_sub_pd(v, x1), level)));
  }
  for (; i < count; ++i) {
    out0[i] = in0[i] + (g[i] - in0[i]) * l;
    out1[i] = in1[i] + (g[i] - in1[i]) * l;
  }
}

// out = (0.5 - s)·(in + (g - in)·l) + (0.5 + s)·in, two samples at a time in the same operations.
void mixFading(double* out, const double* in, const double* g, const double* s, double l, int count) noexcept {
  const __m128d level = _mm_set1_pd(l), half = _mm_set1_pd(0.5);
  int i = 0;
  for (; i + 2 <= count; i += 2) {
    const __m128d x = _mm_loadu_pd(in + i), w = _mm_loadu_pd(s + i);
    const __m128d m = _mm_add_pd(x, _mm_mul_pd(_mm_sub_pd(_mm_loadu_pd(g + i), x), level));
    _mm_storeu_pd(out + i, _mm_add_pd(_mm_mul_pd(_mm_sub_pd(half, w), m), _mm_mul_pd(_mm_add_pd(half, w), x)));
  }
  for (; i < count; ++i) {
    const double m = in[i] + (g[i] - in[i]) * l;
    out[i] = (0.5 - s[i]) * m + (0.5 + s[i]) * in[i];
  }
}

}  // namespace

template <class Fade, class MixStrip>
void CModKadrinModule::generate(Fade& fade, int count, MixStrip& mixStrip) noexcept {  // audio thread
  if (signalType == Beep) {
    CBeepSignal beep{beepY1, beepY2, beepK};
    runStrips<StripSamples>(beep, fade, count, mixStrip);
    beepY1 = beep.y1;
    beepY2 = beep.y2;
  } else if (signalType == Noise) {
    const CUniversalRandom::CDraws draws(noiseGenerator);
    if (draws.isExact()) {
      CExactNoiseSignal noise{draws, smoothY, smoothA, noiseAmplitude};
      runStrips<StripSamples>(noise, fade, count, mixStrip);
      noise.draw.finish();
      smoothY = noise.y;
    } else {
      // A state set by hand draws one by one.
      struct CNextDraw {
        CUniversalRandom* generator;
        double next() noexcept { return generator->next(); }
      };
      CNoiseSignal<CNextDraw> noise{{&noiseGenerator}, smoothY, smoothA, noiseAmplitude};
      runStrips<StripSamples>(noise, fade, count, mixStrip);
      smoothY = noise.y;
    }
  } else {
    CSilentSignal silence;
    runStrips<SilentStripSamples>(silence, fade, count, mixStrip);
  }
}

bool CModKadrinModule::isChannelReady(int c) const noexcept {
  const CAudioBlock* record = *inputs[c];
  return record && record->data && outputs[c].data;
}

void CModKadrinModule::mixHold(int at, int count) noexcept {  // audio thread
  struct CChannelMix {
    const double* in;
    double* out;
  };
  CChannelMix mixes[MaxOutputs];
  int mixCount = 0;
  for (int c = 0; c < outputCount; ++c)
    if (isChannelReady(c)) mixes[mixCount++] = {(*inputs[c])->data + at, outputs[c].data + at};
  const double l = level;
  // Inline in the strips' loop: called, the mix of a strip costs more than the pairs save.
  const auto mixStrip = [&](int done, const double* g, const double*, int n) __attribute__((always_inline)) {
    int k = 0;
    for (; k + 2 <= mixCount; k += 2)
      mixHoldingTwo(mixes[k].out + done, mixes[k].in + done, mixes[k + 1].out + done, mixes[k + 1].in + done, g, l, n);
    if (k < mixCount) mixHolding(mixes[k].out + done, mixes[k].in + done, g, l, n);
  };
  CNoFade none;
  generate(none, count, mixStrip);
}

void CModKadrinModule::mixEvent(int at, int count) noexcept {  // audio thread
  if (state == Hold) {
    mixHold(at, count);
    return;
  }
  // The fade is stepped once for every channel whose oscillator is in step with the first; an
  // oscillator out of step (its channel had no block) runs on its own.
  const CDSPModXFade fadeAtStart = fadeCount > 0 ? fades[0] : CDSPModXFade{};
  struct CChannelMix {
    const double* in;
    double* out;
    CDSPModXFade* ownFade;
    int channel;
  };
  CChannelMix mixes[MaxOutputs];
  int mixCount = 0;
  for (int c = 0; c < outputCount; ++c) {
    if (!isChannelReady(c)) continue;
    const bool ownFade = c < fadeCount && !isSameFade(fades[c], fadeAtStart);
    mixes[mixCount++] = {(*inputs[c])->data + at, outputs[c].data + at, ownFade ? &fades[c] : nullptr, c};
  }
  const double l = level;
  const auto mixStrip = [&](int done, const double* g, const double* s, int n) {
    for (int k = 0; k < mixCount; ++k) {
      const CChannelMix& mix = mixes[k];
      double* out = mix.out + done;
      const double* in = mix.in + done;
      if (!mix.ownFade) {
        mixFading(out, in, g, s, l, n);
      } else {
        double own[std::max(StripSamples, SilentStripSamples)];
        for (int i = 0; i < n; ++i) own[i] = mix.ownFade->next();
        mixFading(out, in, g, own, l, n);
      }
    }
  };
  CFadeSteps shared{fadeAtStart};
  generate(shared, count, mixStrip);
  for (int k = 0; k < mixCount; ++k)
    if (!mixes[k].ownFade && mixes[k].channel < fadeCount) fades[mixes[k].channel] = shared.fade;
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
