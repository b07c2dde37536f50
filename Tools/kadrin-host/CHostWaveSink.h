#pragma once
// A wave file as the output of a render, written with the framework's wave codec (integer
// formats with its triangular dither).
#include "Core/CErrorCode.h"
#include "Other/CWaveFile.h"
#include "kadrin-host/CHostAudioStream.h"

namespace qen {

/// One wave file being written. The file appears under its name only when finish succeeds;
/// a sink destroyed before that leaves nothing behind. A target that is no regular file (a
/// device, a pipe) is written into instead, from begin on, and never replaced; so is a
/// descriptor of the process (/dev/stdout, /dev/fd/N), through itself, whatever it leads to (a
/// socket, another user's pipe, a regular file). One thread.
class CHostWaveSink final : public CHostAudioSink {
 public:
  /// The sample formats a render can be written in.
  enum class Format { Int16, Int24, Int32, Float32, Float64 };

  /// The format named by text: "16", "24", "32" (integer), "float" or "double"; an error
  /// naming the text otherwise.
  static CErrorCode parseFormat(const CString& text, Format& format);

  /// Starts the file path with channels channels at sampleRate in format; a target written
  /// into waits for begin.
  CErrorCode open(const CString& path, int channels, double sampleRate, Format format);
  /// Starts a target written into with frames for the sizes in its header, which it cannot
  /// write again later.
  CErrorCode begin(long long frames) override;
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
  /// Starts the save; frames as for CWaveFile::saveFile.
  CErrorCode start(long long frames);

  CWaveFile file;
  CString name;
  long long frames = 0;
  bool started = false;
};

}  // namespace qen
