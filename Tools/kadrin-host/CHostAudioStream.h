#pragma once
// Where a render takes its input from and puts its output, block by block: one buffer of
// doubles (full scale +-1.0) per channel.
#include "Core/CErrorCode.h"

namespace qen {

/// The input of a render. Called on the rendering thread only.
class CHostAudioSource {
 public:
  virtual ~CHostAudioSource() = default;
  /// The number of channels every read fills.
  virtual int getChannelCount() const = 0;
  /// Fills count frames of every channel (count is at most the block size of the render);
  /// a source that has run out gives silence.
  virtual CErrorCode read(double* const* channels, int count) = 0;
};

/// The output of a render. Called on the rendering thread only.
class CHostAudioSink {
 public:
  virtual ~CHostAudioSink() = default;
  /// Told once, before the first write, how many frames the render writes in all.
  virtual CErrorCode begin(long long frames) {
    (void)frames;
    return {};
  }
  /// Takes count frames of every channel of the render's output.
  virtual CErrorCode write(const double* const* channels, int count) = 0;
};

}  // namespace qen
