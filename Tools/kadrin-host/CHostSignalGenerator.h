#pragma once
// A generated input for renders: a sine, white noise or silence, the same on every channel.
#include "Core/CErrorCode.h"
#include "Core/CUniversalRandom.h"
#include "kadrin-host/CHostAudioStream.h"

namespace qen {

/// An endless generated signal. The sine starts at phase 0; the noise is uniform between
/// minus and plus the level and repeats from run to run. One thread.
class CHostSignalGenerator final : public CHostAudioSource {
 public:
  enum class Kind { Sine, Noise, Silence };

  /// channels channels at sampleRate; frequency (Hz) is the sine's, levelDb its peak level
  /// (and the noise's) in dB below full scale.
  CHostSignalGenerator(Kind kind, int channels, double sampleRate, double frequency, double levelDb);

  /// The kind named by text ("sine", "noise" or "silence", in any case); an error naming the
  /// text otherwise.
  static CErrorCode parseKind(const CString& text, Kind& kind);

  int getChannelCount() const override { return channels; }
  /// Fills the next count frames of every channel; never fails.
  CErrorCode read(double* const* out, int count) override;

 private:
  static constexpr std::int32_t NoiseSeed = 4711;

  Kind kind;
  int channels;
  double sampleRate;
  double frequency;
  double amplitude;
  long long position = 0;
  CUniversalRandom noise;
};

}  // namespace qen
