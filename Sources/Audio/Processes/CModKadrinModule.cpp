// The test-signal generator module: parameters, the event timeline, the generated signals and
// the mix.
#include "Audio/Processes/CModKadrinModule.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <emmintrin.h>

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioProcessTerminalBase.h"
#include "Audio/DSPVec.h"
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

// count samples of a signal into g and, with s, of the fade into s, in one loop: the signal's
// recursion and the fade's are independent, so their latencies overlap.
template <class Next>
inline void generateWith(Next next, double* g, CDSPModXFade* fade, double* s, int count) noexcept {
  if (fade) {
    // A local copy: stores into g and s could alias the oscillator's fields and keep it in memory.
    CDSPModXFade local = *fade;
    for (int i = 0; i < count; ++i) {
      g[i] = next(i);
      s[i] = local.next();
    }
    *fade = local;
  } else {
    for (int i = 0; i < count; ++i) g[i] = next(i);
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

void CModKadrinModule::generate(double* g, CDSPModXFade* fade, double* s, int count) noexcept {  // audio thread
  if (signalType == Beep) {
    double y1 = beepY1, y2 = beepY2;
    const double k = beepK;
    generateWith(
        [&](int) {
          const double out = y1;
          const double next = k * y1 - y2;
          y2 = y1;
          y1 = next;
          return out;
        },
        g, fade, s, count);
    beepY1 = y1;
    beepY2 = y2;
  } else if (signalType == Noise) {
    double y = smoothY;
    const double a = smoothA, amplitude = noiseAmplitude;
    const auto smooth = [&](double r) {
      y += a * ((r - 0.5) * amplitude - y);
      return y;
    };
    if (fade) {
      CDSPModXFade local = *fade;
      noiseGenerator.run(count, [&](int i, double r) {
        g[i] = smooth(r);
        s[i] = local.next();
      });
      *fade = local;
    } else {
      noiseGenerator.run(count, [&](int i, double r) { g[i] = smooth(r); });
    }
    smoothY = y;
  } else {
    generateWith([](int) { return 0.0; }, g, fade, s, count);
  }
}

bool CModKadrinModule::isChannelReady(int c) const noexcept {
  const CAudioBlock* record = *inputs[c];
  return record && record->data && outputs[c].data;
}

void CModKadrinModule::mixChannel(int c, int at, const double* g, int count, const double* s,
                                  const CDSPModXFade& fadeAtStart, const CDSPModXFade& fadeAtEnd) noexcept {  // audio thread
  if (!isChannelReady(c)) return;
  const double* in = (*inputs[c])->data + at;
  double* out = outputs[c].data + at;
  const double l = level;
  if (state == Hold) {
    CDSPVecSchedule mix;
    mix.n = count;
    mix.c = l;
    mix.r = out;
    mix.a = g;
    mix.b = in;
    DSPVec_mix(mix);
    return;
  }
  CDSPModXFade shared = fadeAtStart;
  CDSPModXFade& fade = c < fadeCount ? fades[c] : shared;
  if (isSameFade(fade, fadeAtStart)) {
    mixFading(out, in, g, s, l, count);
    fade = fadeAtEnd;
    return;
  }
  // An oscillator out of step with the first (its channel had no block) runs on its own.
  double own[ChunkSamples];
  for (int i = 0; i < count; ++i) own[i] = fade.next();
  mixFading(out, in, g, own, l, count);
}

void CModKadrinModule::process() noexcept {  // audio thread
  const int length = blockLength;
  const int channels = outputCount;
  isAwaitingStart = false;
  if (state == Idle && countdown > length) {
    for (int c = 0; c < channels; ++c) forwardBlock(c, *inputs[c]);
    countdown -= length;
    return;
  }
  for (int c = 0; c < channels; ++c) outputs[c].data = blockManager->alloc(length * int(sizeof(double)));

  double g[ChunkSamples];
  double s[ChunkSamples];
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
      for (int done = 0; done < segment;) {
        const int count = std::min(ChunkSamples, segment - done);
        // The fade is stepped once for every channel whose oscillator is in step with the first.
        const CDSPModXFade fadeAtStart = fadeCount > 0 ? fades[0] : CDSPModXFade{};
        CDSPModXFade fadeAtEnd = fadeAtStart;
        generate(g, state == Hold ? nullptr : &fadeAtEnd, s, count);
        for (int c = 0; c < channels; ++c) mixChannel(c, offset + done, g, count, s, fadeAtStart, fadeAtEnd);
        done += count;
      }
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
