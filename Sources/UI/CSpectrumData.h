#pragma once
// The stored form of one spectrum (the 'aspc' data set): the values of a spectrum record as
// 12-bit level codes, with its sample rate, transform length, mode and duration and two texts
// that describe its channels. Spectrum files, analysed wave files, spectra kept in interface
// parameters and snapshots all use it.
#include <cstdint>

#include "Audio/CAudioVizData.h"
#include "Core/CBuffer.h"
#include "Core/CDataSet.h"
#include "Core/CErrorCode.h"
#include "Core/CString.h"

namespace qen {

/// One stored spectrum. Levels are kept as codes in steps of 200/4095 dB from -180 dB (code 0)
/// to +20 dB (code 4095), two codes packed into three bytes. Used on one thread at a time.
class CSpectrumData : public CDataSet {
 public:
  /// The version of the stored form this class reads and writes.
  static constexpr std::int32_t Version = 1;
  /// The highest level code (+20 dB).
  static constexpr int MaxCode = 4095;

  /// Every number 0, the texts empty, no codes.
  CSpectrumData() noexcept = default;
  ~CSpectrumData() override = default;

  /// Takes the record's sample rate, transform length, mode, duration and values, and the two
  /// texts. With valuesAreLinear the values are magnitudes (0, below or not a number give the
  /// lowest code), else levels in dB. False when the allocator refused the codes: the set then
  /// holds no values.
  bool set(const CAudioVizDataSpectrum& spectrum, const CString& groupName, const CString& channelNames,
           bool valuesAreLinear);
  /// Fills the record: header fields 0 and export slot -1, the numbers, and one magnitude per
  /// stored value; the record's type is left alone. Values whose codes are not all there (a
  /// load that failed on them) are not decoded: the record then gets none. False when the
  /// allocator refused room for the values.
  bool get(CAudioVizDataSpectrum& spectrum, CString& groupName, CString& channelNames) const;

  /// 'aspc'.
  std::int32_t getDataSetId() const override;
  /// Reads the stored form. Another version than 1 succeeds with nothing read. A failed read
  /// leaves the fields read before it with their new values. A value count that is negative
  /// or needs more bytes than the data holds fails before any storage is taken for the codes.
  CErrorCode loadSetFromStream(CInputStream* stream) override;
  /// Writes the stored form, version 1.
  CErrorCode storeSetToStream(COutputStream* stream) const override;

  /// True when the last load read a whole version-1 body; false before any load, after a load
  /// of another version and after a failed load. Only such a set is worth decoding.
  bool hasLoadedBody() const noexcept { return bodyLoaded; }

  /// The code of a level in dB: rounded to the nearest step, halves away from zero, within
  /// 0 .. MaxCode; a level that is not a number gives 0.
  static int levelToCode(double level) noexcept;
  /// The magnitude a code stands for (1e-9 for code 0, 10 for MaxCode).
  static double codeToMagnitude(int code) noexcept;
  /// Bytes of the packed codes of count values: three per pair, two for an odd last one.
  static long long packedBytes(long long count) noexcept { return (count & 1) + 3 * count / 2; }

  /// Sample rate of the analysed audio, Hz.
  double sampleRate = 0.0;
  /// Transform length in samples.
  std::int32_t fftSize = 0;
  /// The record's mode: 1 and 3 maximum-type, any other value average-type.
  std::int32_t spectrumMode = 0;
  /// Length of the analysed audio, seconds.
  double duration = 0.0;
  /// Name of the channel configuration ("Mono", "Stereo", "Multi", ...).
  CString groupName;
  /// Comma-separated channel names ("L,R").
  CString channelNames;
  /// The packed level codes.
  CByteBuffer codes;
  /// Number of values (bins).
  std::int32_t valueCount = 0;

 private:
  /// Reads valueCount's codes, after checking that the count can be true.
  CErrorCode loadCodes(CInputStream& stream);

  bool bodyLoaded = false;
};

}  // namespace qen
