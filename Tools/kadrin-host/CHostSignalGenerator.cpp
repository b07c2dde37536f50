/*
 * Produces an endless test signal for renders. The constructor turns the dB level into a linear
 * amplitude and seeds the noise generator with a fixed seed. parseKind maps a name to a kind. read
 * computes each frame into the first channel, copies it to the others, and keeps a frame position
 * across calls.
 */
#include "kadrin-host/CHostSignalGenerator.h"

#include <algorithm>
#include <cmath>

namespace qen {

CHostSignalGenerator::CHostSignalGenerator(Kind kind, int channels, double sampleRate, double frequency,
                                           double levelDb)
    : kind(kind), channels(channels), sampleRate(sampleRate), frequency(frequency),
      amplitude(std::pow(10.0, levelDb / 20.0)) {
  noise.init(NoiseSeed);
}

CErrorCode CHostSignalGenerator::parseKind(const CString& text, Kind& kind) {
  const CString name = text.trim().tolower();
  if (name == "sine")
    kind = Kind::Sine;
  else if (name == "noise")
    kind = Kind::Noise;
  else if (name == "silence")
    kind = Kind::Silence;
  else
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CHostSignalGenerator_parseKind_Unknown Unknown signal '%1': sine, noise or silence.", text);
  return {};
}

CErrorCode CHostSignalGenerator::read(double* const* out, int count) {
  // No channels or a count below 1 writes nothing and leaves the position where it is.
  if (channels < 1 || count < 1) return {};
  double* const first = out[0];
  for (int i = 0; i < count; ++i) {
    switch (kind) {
      case Kind::Sine:
        // From the frame number, so the phase never drifts however long the render.
        first[i] = amplitude * std::sin(2.0 * M_PI * frequency * double(position + i) / sampleRate);
        break;
      case Kind::Noise:
        first[i] = amplitude * (2.0 * noise.next() - 1.0);
        break;
      case Kind::Silence:
        first[i] = 0.0;
        break;
    }
  }
  // Copied, so every channel gets the same samples, noise included.
  for (int c = 1; c < channels; ++c) std::copy(first, first + count, out[c]);
  position += count;
  return {};
}

}  // namespace qen
