/*
 * Packs a spectrum's values into level codes, two codes per three bytes, and writes or reads them
 * together with the spectrum's header fields. set turns each value into a code with levelToCode; a
 * linear value is taken to dB first. get turns the codes back into linear magnitudes with
 * codeToMagnitude. loadSetFromStream reads the fields in the order storeSetToStream writes them,
 * and sets bodyLoaded only after the codes are read.
 */
#include "UI/CSpectrumData.h"

#include <climits>
#include <cmath>
#include <utility>

#include "Core/CBoundedRead.h"
#include "Core/CPosStream.h"
#include "Other/CSetStream.h"

namespace qen {

namespace {

constexpr double LowestLevel = -180.0;
// Decibels per code step: code 0 stands for -180 dB and MaxCode for -180 + 200 = +20 dB.
constexpr double LevelStep = 200.0 / CSpectrumData::MaxCode;

// Reads a stored text. On a positioned stream a stored length beyond the bytes left fails
// before any storage is taken for the text.
CErrorCode readText(CInputStream& stream, CString& text) {
  if (auto* positioned = dynamic_cast<CPosStream*>(&stream)) {
    // The length is peeked and the position restored, so readString still reads the whole text.
    // The check of 4 + length covers the length field and the bytes. When the position cannot be
    // had, or the length is not in 1..MaxStringBytes, no check runs here.
    long long at = 0;
    if (!isError(positioned->getPosition(at))) {
      int length = 0;
      if (auto err = stream.readInt32(length)) return QEN_ERR(std::move(err), getFullName(), "");
      if (auto err = positioned->setPosition(at)) return QEN_ERR(std::move(err), getFullName(), "");
      bool confirmed = false;
      if (length > 0 && length <= CInputStream::MaxStringBytes)
        if (auto err = CSetStream::checkAvailable(stream, 4 + length, confirmed))
          return QEN_ERR(std::move(err), getFullName(), "");
    }
  }
  if (auto err = stream.readString(text)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

}  // namespace

int CSpectrumData::levelToCode(double level) noexcept {
  const double code = std::round((level - LowestLevel) / LevelStep);
  // The negated test also sends NaN to 0; a level of -180 dB or below gives code 0.
  if (!(code > 0.0)) return 0;  // a level that is not a number too
  return code >= MaxCode ? MaxCode : int(code);
}

double CSpectrumData::codeToMagnitude(int code) noexcept {
  // Inverse of levelToCode: the code goes to dB, then dB to amplitude as 10^(dB/20); code 0 gives
  // 10^-9.
  return std::pow(10.0, (code * 200.0 / MaxCode + LowestLevel) / 20.0);
}

std::int32_t CSpectrumData::getDataSetId() const { return makeId("aspc"); }

bool CSpectrumData::set(const CAudioVizDataSpectrum& spectrum, const CString& group, const CString& channels,
                        bool valuesAreLinear) {
  sampleRate = spectrum.sampleRate;
  fftSize = spectrum.fftSize;
  spectrumMode = spectrum.spectrumMode;
  duration = spectrum.duration;
  groupName = group;
  channelNames = channels;
  const int count = spectrum.getValueCount();
  codes.adopt(nullptr, 0);
  // On failure valueCount is 0, so get yields an empty spectrum.
  if (!codes.allocinit(int(packedBytes(count)))) {
    valueCount = 0;
    return false;
  }
  valueCount = count;

  auto codeOf = [&](int i) {
    const double v = spectrum.values[i];
    if (!valuesAreLinear) return levelToCode(v);
    // Zero, negative and NaN linear values all give code 0; v = 1 gives 0 dB.
    return v > 0.0 ? levelToCode(20.0 * std::log10(v)) : 0;
  };
  unsigned char* out = codes.getData();
  int i = 0;
  // Example: a = 0x123 and b = 0x456 give bytes 0x23, then 0x61 (a's top nibble low, b's bottom
  // nibble high), then 0x45.
  for (; i + 1 < count; i += 2) {
    const int a = codeOf(i), b = codeOf(i + 1);
    *out++ = static_cast<unsigned char>(a & 0xFF);
    *out++ = static_cast<unsigned char>((a >> 8) | ((b & 0x0F) << 4));
    *out++ = static_cast<unsigned char>(b >> 4);
  }
  // An odd last code takes two bytes, low byte first.
  if (i < count) {
    const int a = codeOf(i);
    *out++ = static_cast<unsigned char>(a & 0xFF);
    *out++ = static_cast<unsigned char>(a >> 8);
  }
  return true;
}

bool CSpectrumData::get(CAudioVizDataSpectrum& spectrum, CString& group, CString& channels) const {
  // Fields the stored data does not carry are reset: slot to -1, the others to 0.
  spectrum.channel = 0;
  spectrum.group = 0;
  spectrum.itemIndex = 0;
  spectrum.timeStamp = 0.0;
  spectrum.slot = -1;
  spectrum.sampleRate = sampleRate;
  spectrum.fftSize = fftSize;
  spectrum.spectrumMode = spectrumMode;
  spectrum.duration = duration;
  group = groupName;
  channels = channelNames;

  // Codes shorter than valueCount needs decode as no values, rather than being read past their
  // end.
  const int count = valueCount > 0 && packedBytes(valueCount) <= codes.getCapacity() ? valueCount : 0;
  if (!spectrum.setValueCount(count)) return false;
  // Only an odd last code can carry a high byte beyond the code range; it reads as the top code.
  auto magnitudeOf = [](int code) { return codeToMagnitude(code < MaxCode ? code : MaxCode); };
  const unsigned char* in = codes.getData();
  int i = 0;
  for (; i + 1 < count; i += 2, in += 3) {
    // Undoes set's packing: the bytes 0x23, 0x61, 0x45 give back 0x123 and 0x456.
    spectrum.values[i] = magnitudeOf(in[0] | ((in[1] & 0x0F) << 8));
    spectrum.values[i + 1] = magnitudeOf((in[1] >> 4) | (in[2] << 4));
  }
  if (i < count) spectrum.values[i] = magnitudeOf(in[0] | (in[1] << 8));
  return true;
}

CErrorCode CSpectrumData::loadSetFromStream(CInputStream* stream) {
  bodyLoaded = false;
  std::int32_t version = 0;
  if (auto err = stream->readInt32(version)) return QEN_ERR(std::move(err), getFullName(), "");
  // Another version returns success with bodyLoaded false and the rest of the stream unread.
  if (version != Version) return {};
  if (auto err = stream->readDouble(sampleRate)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = stream->readInt32(fftSize)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = stream->readInt32(spectrumMode)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = stream->readDouble(duration)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = readText(*stream, groupName)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = readText(*stream, channelNames)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = stream->readInt32(valueCount)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = loadCodes(*stream)) return QEN_ERR(std::move(err), getFullName(), "");
  bodyLoaded = true;
  return {};
}

CErrorCode CSpectrumData::loadCodes(CInputStream& stream) {
  // The count is a claim of the stored data: it is checked before any storage is taken, and
  // the codes are read in steps that follow the bytes that really arrive.
  if (valueCount < 0)
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CSpectrumData_loadSetFromStream_NegativeCount Stored value count %1 is negative.",
                   CString::itos(valueCount, 0, 10));
  const long long bytes = packedBytes(valueCount);
  bool confirmed = false;
  // A byte count beyond int is reported as running past the end, with no inner error.
  CErrorCode err = bytes > INT_MAX ? CErrorCode() : CSetStream::checkAvailable(stream, int(bytes), confirmed);
  if (err || bytes > INT_MAX)
    return QEN_ERR(std::move(err), getFullName(),
                   "@qenstr_CSpectrumData_loadSetFromStream_CodesPastEnd The codes of %1 stored values run past the "
                   "end of the data.",
                   CString::itos(valueCount, 0, 10));
  if (auto readErr = CBoundedRead::readBytes(stream, int(bytes), codes))
    return QEN_ERR(std::move(readErr), getFullName(), "");
  return {};
}

CErrorCode CSpectrumData::storeSetToStream(COutputStream* stream) const {
  if (auto err = stream->writeDWord32LE(Version)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = CSetStream::writeDouble(*stream, sampleRate)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = stream->writeDWord32LE(fftSize)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = stream->writeDWord32LE(spectrumMode)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = CSetStream::writeDouble(*stream, duration)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = stream->writeString(groupName)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = stream->writeString(channelNames)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = stream->writeDWord32LE(valueCount)) return QEN_ERR(std::move(err), getFullName(), "");
  // Writes codes.getCapacity() bytes; get checks that same capacity against
  // packedBytes(valueCount).
  if (auto err = stream->write(codes.getData(), codes.getCapacity()))
    return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

}  // namespace qen
