#pragma once
// A wave file as the input of a render, read with the framework's wave codec.
#include "Core/CErrorCode.h"
#include "Other/CWaveFile.h"
#include "kadrin-host/CHostAudioStream.h"

namespace qen {

/// The frames of one wave file, then silence. One thread.
class CHostWaveSource final : public CHostAudioSource {
 public:
  /// Opens and reads the header of the file path; the error names the file when it cannot be
  /// read as a wave file.
  CErrorCode open(const CString& path);

  int getChannelCount() const override { return file.channelCount; }
  /// The file's sample rate.
  double getSampleRate() const noexcept { return file.sampleRate; }
  /// The frames the file holds.
  long long getFrameCount() const noexcept { return file.sampleCount; }
  /// The next count frames; after the file's last frame, silence. A read failure of the file
  /// is returned.
  CErrorCode read(double* const* channels, int count) override;

 private:
  CWaveFile file;
  CString name;
  bool exhausted = false;
};

}  // namespace qen
