// The test-signal generator module: parameters, the event timeline, the generated signals and
// the mix.
#include "Audio/Processes/CModKadrinModule.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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

void CModKadrinModule::generate(double* g, int count) noexcept {  // audio thread
  if (signalType == Beep) {
    for (int i = 0; i < count; ++i) {
      g[i] = beepY1;
      const double next = beepK * beepY1 - beepY2;
      beepY2 = beepY1;
      beepY1 = next;
    }
  } else if (signalType == Noise) {
    for (int i = 0; i < count; ++i) {
      const double x = (noiseGenerator.next() - 0.5) * noiseAmplitude;
      smoothY += smoothA * (x - smoothY);
      g[i] = smoothY;
    }
  } else {
    std::fill(g, g + count, 0.0);
  }
}

void CModKadrinModule::mixChannel(int c, int at, const double* g, int count,
                                  const CDSPModXFade& fadeAtStart) noexcept {  // audio thread
  const CAudioBlock* record = *inputs[c];
  dspblk out = outputs[c].data;
  if (!record || !record->data || !out) return;
  const double* in = record->data + at;
  out += at;
  const double l = level;
  if (state == Hold) {
    for (int i = 0; i < count; ++i) out[i] = in[i] + (g[i] - in[i]) * l;
    return;
  }
  CDSPModXFade shared = fadeAtStart;
  CDSPModXFade& fade = c < fadeCount ? fades[c] : shared;
  for (int i = 0; i < count; ++i) {
    const double m = in[i] + (g[i] - in[i]) * l;
    const double s = fade.next();
    out[i] = (0.5 - s) * m + (0.5 + s) * in[i];
  }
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
        generate(g, count);
        const CDSPModXFade fadeAtStart = fadeCount > 0 ? fades[0] : CDSPModXFade{};
        for (int c = 0; c < channels; ++c) mixChannel(c, offset + done, g, count, fadeAtStart);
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
