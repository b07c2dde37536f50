// Sample writing: conversion of doubles to the file's sample format with triangular dither,
// clipping and clip counting, and the 8192-frame output buffer.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "Core/CLoadSeed.h"
#include "Other/CWaveFile.h"

namespace qen {

namespace {

constexpr double TwoPow24 = 16777216.0;

/// Samples clipped during one conversion, and the largest magnitude among them.
struct CClipTally {
  long long count;
  double peak;
};

/// Converts count samples of one channel to a Bits-wide integer container with triangular
/// dither: one loop per container width. Rounding and clipping are done in double, so that no
/// value, however large, can overflow an integer type: a value beyond the range counts as
/// beyond the limit of its sign.
template <int Bits>
void quantiseChannel(CWaveFile::CDitherState& dither, const double* source, unsigned char* p, int stride, int count,
                     double scale, double shiftFactor, CClipTally& clips) noexcept {
  constexpr int Bytes = Bits / 8;
  constexpr long long High = (1LL << (Bits - 1)) - 1;
  constexpr long long Low = -High - 1;
  for (int n = 0; n < count; ++n, p += stride) {
    const double x = source[n];
    const double u1 = dither.next();
    const double u2 = dither.next();
    long long value = 0;
    // A NaN has no level to dither; it is written as silence.
    if (!std::isnan(x)) {
      const double v = (((u1 + u2) * TwoPow24) / 16777215.0 - 1.0) + x * scale;
      double r;
      if constexpr (Bits <= 16)
        r = std::trunc(v >= 0 ? v + 0.5 : v - 0.5);
      else
        r = std::round(v);
      r *= shiftFactor;
      if (r > double(High)) {
        value = High;
        ++clips.count;
        if (x > clips.peak) clips.peak = x;
      } else if (r < double(Low)) {
        value = Low;
        ++clips.count;
        if (-x > clips.peak) clips.peak = -x;
      } else {
        value = (long long)r;
      }
    }
    if constexpr (Bytes == 1) {
      p[0] = (unsigned char)(value + 128);
    } else {
      const std::uint32_t b = std::uint32_t(value);
      for (int i = 0; i < Bytes; ++i) p[i] = (unsigned char)(b >> (8 * i));
    }
  }
}

}  // namespace

std::atomic<std::int32_t> CWaveFile::rndinit{makeLoadSeed()};

void CWaveFile::initDither() {
  if (isFloat) return;
  ditherShift = bitsPerSample - realBitsPerSample;
  ditherScale = realBitsPerSample >= 1 && realBitsPerSample <= 32 ? 1LL << (realBitsPerSample - 1) : 0;
  ditherStates.setItemCount(channelCount > 0 ? channelCount : 0);
  for (int ch = 0; ch < ditherStates.getItemCount(); ++ch) ditherStates[ch].init(rndinit.fetch_add(1));
}

// ---------------------------------------------------------------------------------------------
// Conversion

void CWaveFile::writeDataToBufInterleaved(int channel, const double* source, unsigned char* frames, int count) {
  const int stride = blockAlign;
  unsigned char* p = frames + std::size_t(channel) * (bitsPerSample / 8);

  if (isFloat) {
    if (bitsPerSample == 32) {
      for (int n = 0; n < count; ++n, p += stride) {
        const float f = float(source[n]);
        std::uint32_t b;
        std::memcpy(&b, &f, 4);
        for (int i = 0; i < 4; ++i) p[i] = (unsigned char)(b >> (8 * i));
      }
    } else {
      for (int n = 0; n < count; ++n, p += stride) {
        std::uint64_t b;
        std::memcpy(&b, &source[n], 8);
        for (int i = 0; i < 8; ++i) p[i] = (unsigned char)(b >> (8 * i));
      }
    }
    return;
  }

  // A channel without a generator has not been through initDither; it has nothing to write.
  if (channel < 0 || channel >= ditherStates.getItemCount()) return;
  CDitherState& dither = ditherStates[channel];
  const double shiftFactor = std::ldexp(1.0, ditherShift);
  const double scale = double(ditherScale);
  CClipTally clips{clipCount, clipPeak};
  switch (bitsPerSample) {
    case 8:
      quantiseChannel<8>(dither, source, p, stride, count, scale, shiftFactor, clips);
      break;
    case 16:
      quantiseChannel<16>(dither, source, p, stride, count, scale, shiftFactor, clips);
      break;
    case 24:
      quantiseChannel<24>(dither, source, p, stride, count, scale, shiftFactor, clips);
      break;
    default:
      quantiseChannel<32>(dither, source, p, stride, count, scale, shiftFactor, clips);
      break;
  }
  clipCount = clips.count;
  clipPeak = clips.peak;
}

// ---------------------------------------------------------------------------------------------
// Buffering

CErrorCode CWaveFile::writeData(const double* const* data, int count) {
  if (count <= 0) return {};
  // Only a save sizes the buffer for the format being written.
  if (!outFile.isPending())
    return QEN_ERR({}, getFullName(), "@qenstr_CWaveFile_writeData_NotSaving No wave file is being written.");
  // The format members are public; frames laid out by a format changed since saveFile must
  // still land inside the buffer that saveFile sized.
  if ((long long)channelCount * (bitsPerSample / 8) > blockAlign ||
      (long long)blockAlign * BlockFrames > sampleBuffer.getCapacity())
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CWaveFile_writeData_FormatChanged The format changed after the wave file was started.");
  int done = 0;
  while (done < count) {
    const int n = BlockFrames - bufferPos < count - done ? BlockFrames - bufferPos : count - done;
    unsigned char* frames = sampleBuffer.getData() + std::size_t(bufferPos) * blockAlign;
    for (int ch = 0; ch < channelCount; ++ch) writeDataToBufInterleaved(ch, data[ch] + done, frames, n);
    bufferPos += n;
    if (bufferPos == BlockFrames) {
      const long long bytes = (long long)blockAlign * BlockFrames;
      if (auto err = checkRiffLimit(nextFrameOffset() + bytes)) return QEN_ERR(std::move(err), getFullName(), "");
      if (outFile.isInPlace()) {
        if (auto err = outFile.write(sampleBuffer.getData(), int(bytes))) {
          abandonSave();
          return QEN_ERR(std::move(err), getFullName(), "");
        }
      } else {
        // A failed write may have left part of this block in the file; a repeat goes over it.
        if (auto err = outFile.setPosition(nextFrameOffset())) return QEN_ERR(std::move(err), getFullName(), "");
        if (auto err = outFile.write(sampleBuffer.getData(), int(bytes))) return QEN_ERR(std::move(err), getFullName(), "");
      }
      framesTransferred += BlockFrames;
      bufferPos = 0;
    }
    done += n;
  }
  return {};
}

}  // namespace qen
