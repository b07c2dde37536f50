// Taking over the format and metadata of another wave file, typically a loaded one, before
// writing a processed copy of it.
#include <cmath>

#include "Other/CWaveFile.h"

namespace qen {

namespace {

/// A frame position moved from one sample rate to another, halves away from zero. Without a
/// source rate, or with a target rate that gives no number, the position stays as it is.
long long rescale(long long value, double targetRate, double sourceRate) noexcept {
  if (!(sourceRate > 0.0) || targetRate == sourceRate) return value;
  const double scaled = std::round(double(value) * targetRate / sourceRate);
  if (std::isnan(scaled)) return value;
  // Far beyond any position a wave file can hold; keeps the conversion defined.
  constexpr double Limit = 9.0e18;
  return scaled >= Limit ? (long long)Limit : scaled <= -Limit ? -(long long)Limit : (long long)scaled;
}

}  // namespace

void CWaveFile::inheritFormat(const CWaveFile& source) {
  isFloat = source.isFloat;
  sampleRate = source.sampleRate;
  blockAlign = source.blockAlign;
  channelCount = source.channelCount;
  bitsPerSample = source.bitsPerSample;
  realBitsPerSample = source.realBitsPerSample;
  channelMask = source.channelMask;
}

void CWaveFile::inheritCuePoints(const CWaveFile& source) {
  if (&source == this) return;
  cuePoints.clear();
  for (int i = 0; i < source.cuePoints.getItemCount(); ++i) {
    const CCuePoint& from = source.cuePoints[i];
    CCuePoint& point = cuePoints.add();
    point.id = from.id;
    point.position = rescale(from.position, sampleRate, source.sampleRate);
    point.chunkId = from.chunkId;
    point.length = rescale(from.length, sampleRate, source.sampleRate);
    point.label = from.label;
  }

  if (!source.sampler) return;
  const CSamplerInfo& from = *source.sampler;
  CPtrKeeper<CSamplerInfo*> record(new CSamplerInfo);
  if (!record) return;  // a sampler record the heap refuses is not inherited
  record->manufacturer = from.manufacturer;
  record->product = from.product;
  record->samplePeriod = from.samplePeriod;
  record->midiUnityNote = from.midiUnityNote;
  record->midiPitchFraction = from.midiPitchFraction;
  record->smpteFormat = from.smpteFormat;
  record->smpteOffset = from.smpteOffset;
  record->loops = from.loops;
  for (int i = 0; i < record->loops.getItemCount(); ++i) {
    record->loops[i].start = rescale(record->loops[i].start, sampleRate, source.sampleRate);
    record->loops[i].end = rescale(record->loops[i].end, sampleRate, source.sampleRate);
  }
  if (!record->samplerData.copy(from.samplerData) || record->loops.getItemCount() != from.loops.getItemCount())
    return;
  sampler = record.detach();
}

void CWaveFile::inheritInfo(const CWaveFile& source) {
  infoName = source.infoName;
  infoCopyright = source.infoCopyright;
  infoComment = source.infoComment;
  infoItems = source.infoItems;
}

}  // namespace qen
