#pragma once
// A wave file as the output of a render, written with the framework's wave codec (integer
// formats with its triangular dither).
#include "Core/CErrorCode.h"
#include "Other/CWaveFile.h"
#include "kadrin-host/CHostAudioStream.h"

namespace qen {

/// One wave file being written. The file appears under its name only when finish succeeds;
/// a sink destroyed before that leaves nothing behind. One thread.
class CHostWaveSink final : public CHostAudioSink {
 public:
  /// The sample formats a render can be written in.
  enum class Format { Int16, Int24, Int32, Float32, Float64 };

  /// The format named by text: "16", "24", "32" (integer), "float" or "double"; an error
  /// naming the text otherwise.
  static CErrorCode parseFormat(const CString& text, Format& format);

  /// Starts the file path with channels channels at sampleRate in format.
  CErrorCode open(const CString& path, int channels, double sampleRate, Format format);
  /// Appends count frames.
  CErrorCode write(const double* const* channels, int count) override;
  /// Completes the file and gives it its name.
  CErrorCode finish();

  /// Frames written so far.
  long long getFrameCount() const noexcept { return frames; }
  /// Samples clipped so far and the largest magnitude among them.
  long long getClipCount() const noexcept { return file.clipCount; }
  double getClipPeak() const noexcept { return file.clipPeak; }

 private:
  CWaveFile file;
  CString name;
  long long frames = 0;
};

}  // namespace qen
