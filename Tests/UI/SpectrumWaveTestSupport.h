#pragma once
// Wave files for the spectrum analysis tests, written with the codec as 32-bit float files in
// a scratch folder and loaded again for reading, and a literal reference of the analysis: the
// frames, the window and a plain DFT per frame.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Core/StreamTestSupport.h"
#include "Core/ScratchFiles.h"
#include "Other/CWaveFile.h"
#include "UI/CSpectrumData.h"

namespace qen::test {

using Channels = std::vector<std::vector<double>>;

/// Writes the channels (of equal length) at rate as a 32-bit float wave file at path.
inline void writeWave(const std::string& path, const Channels& channels, double rate = 44100.0) {
  CWaveFile w;
  w.channelCount = int(channels.size());
  w.bitsPerSample = 32;
  w.realBitsPerSample = 32;
  w.isFloat = true;
  w.blockAlign = w.channelCount * 4;
  w.sampleRate = rate;
  CErrorCode err = w.saveFile(CString(path.c_str()));
  ASSERT_FALSE(err) << linesOf(std::move(err));
  std::vector<const double*> ptrs;
  for (const auto& c : channels) ptrs.push_back(c.data());
  if (!channels.empty() && !channels[0].empty()) {
    err = w.writeData(ptrs.data(), int(channels[0].size()));
    ASSERT_FALSE(err) << linesOf(std::move(err));
  }
  err = w.finalize();
  ASSERT_FALSE(err) << linesOf(std::move(err));
}

/// Writes the sample-rate field of a plain RIFF file written by writeWave.
inline void patchSampleRate(const std::string& path, std::uint32_t rate) {
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(24);
  for (int i = 0; i < 4; ++i) f.put(char((rate >> (8 * i)) & 0xFF));
}

/// The file loaded for reading, standing at its first frame.
inline std::unique_ptr<CWaveFile> loadWave(const std::string& path) {
  auto file = std::make_unique<CWaveFile>();
  CErrorCode err = file->loadFile(CString(path.c_str()));
  EXPECT_FALSE(err) << linesOf(std::move(err));
  return file;
}

/// count samples of noise in -amplitude .. amplitude from a fixed seed.
inline std::vector<double> noise(int count, std::uint32_t seed, double amplitude = 0.5) {
  std::vector<double> out(static_cast<std::size_t>(count));
  for (double& v : out) {
    seed = seed * 1664525u + 1013904223u;
    v = amplitude * (double(seed >> 8) / double(1u << 24) * 2.0 - 1.0);
  }
  return out;
}

/// The analysis as its description reads: frame j ends after j·hop frames (before the audio,
/// zeros); frames follow while they end within the file, then one more, completed with zeros;
/// each channel's frame is windowed with (sqrt(2)/N)(1 - cos(2 pi n/N)), transformed and folded
/// by maximum or sum (the sum divided by frames times channels).
inline std::vector<double> referenceSpectrum(const Channels& channels, int n, int hop, bool isMaxHold) {
  const long long frames = channels.empty() ? 0 : (long long)channels[0].size();
  const int bins = n / 2 + 1;
  std::vector<double> values(static_cast<std::size_t>(bins), 0.0);
  std::vector<double> window(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) window[std::size_t(k)] = std::sqrt(2.0) / n * (1 - std::cos(2 * M_PI * k / n));
  long long added = 0;
  for (long long end = hop;; end += hop) {
    for (const auto& channel : channels) {
      for (int bin = 0; bin < bins; ++bin) {
        std::complex<double> sum = 0;
        for (int k = 0; k < n; ++k) {
          const long long t = end - n + k;
          const double x = t >= 0 && t < frames ? channel[std::size_t(t)] : 0.0;
          sum += x * window[std::size_t(k)] * std::polar(1.0, -2 * M_PI * double(bin) * k / n);
        }
        double& v = values[std::size_t(bin)];
        v = isMaxHold ? std::max(v, std::abs(sum)) : v + std::abs(sum);
      }
      ++added;
    }
    if (end > frames) break;
  }
  if (!isMaxHold)
    for (double& v : values) v /= double(added);
  return values;
}

/// The spectrum stored in bytes, decoded, with its texts.
struct CDecodedSpectrum {
  CAudioVizDataSpectrum record;
  CString group;
  CString names;
};
inline std::unique_ptr<CDecodedSpectrum> decode(const CByteBuffer* bytes) {
  if (!bytes || bytes->getCapacity() == 0) return nullptr;
  CSpectrumData data;
  CErrorCode err = data.loadSet(*bytes);
  EXPECT_FALSE(err) << linesOf(std::move(err));
  auto out = std::make_unique<CDecodedSpectrum>();
  EXPECT_TRUE(data.get(out->record, out->group, out->names));
  return out;
}

/// A level in dB as the stored codes see it.
inline double levelOf(double magnitude) { return 20 * std::log10(std::fabs(magnitude) + 1e-20); }

/// One stored code step, in dB.
constexpr double CodeStep = 200.0 / 4095;

}  // namespace qen::test
