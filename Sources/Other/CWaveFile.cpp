#include "Other/CWaveFile.h"

#include "Other/CWaveFileIds.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

#include "Core/CConsole.h"

namespace qen {

using namespace waveids;

namespace {

/// The largest RF64 container size taken as it stands; no real file comes near it, and the
/// bound keeps every offset computed from it inside 64 bits.
constexpr long long MaxRF64Size = 1LL << 62;

/// Writes one line about a file read in part to the log.
template <typename... Args>
void logCut(const char* format, Args... args) noexcept {
  char line[256];
  std::snprintf(line, sizeof line, format, args...);
  CConsole::writeToLog(line);
}

}  // namespace

const CWaveFile::CGUID CWaveFile::KSDATAFORMAT_SUBTYPE_PCM = {
    0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
const CWaveFile::CGUID CWaveFile::KSDATAFORMAT_SUBTYPE_IEEE_FLOAT = {
    0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
const CWaveFile::CGUID CWaveFile::W64CHUNKID_RIFF = {
    0x66666972, 0x912E, 0x11CF, {0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00}};
const CWaveFile::CGUID CWaveFile::W64CHUNKID_LIST = {
    0x7473696C, 0x912F, 0x11CF, {0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00}};
const CWaveFile::CGUID CWaveFile::W64CHUNKID_WAVE = {
    0x65766177, 0xACF3, 0x11D3, {0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A}};
const CWaveFile::CGUID CWaveFile::W64CHUNKID_FMT = {
    0x20746D66, 0xACF3, 0x11D3, {0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A}};
const CWaveFile::CGUID CWaveFile::W64CHUNKID_DATA = {
    0x61746164, 0xACF3, 0x11D3, {0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A}};
const CWaveFile::CGUID CWaveFile::W64CHUNKID_BEXT = {
    0x74786562, 0xACF3, 0x11D3, {0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A}};

bool CWaveFile::CGUID::operator==(const CGUID& other) const noexcept {
  return data1 == other.data1 && data2 == other.data2 && data3 == other.data3 &&
         std::memcmp(data4, other.data4, sizeof(data4)) == 0;
}

// ---------------------------------------------------------------------------------------------
// Loading

CErrorCode CWaveFile::loadFile(const CString& name) {
  resetReading();
  if (auto err = inFile.open(name, false)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = loadFile(&inFile)) {
    // A file that cannot be read is of no use to the caller; keep no descriptor open for it.
    if (auto closeErr = inFile.close()) {
      closeErr->echoLines();
    }
    return QEN_ERR(std::move(err), getFullName(), "");
  }
  return {};
}

CErrorCode CWaveFile::loadFile(CPosInputStream* stream) {
  if (auto err = loadStream(stream)) {
    abandonSamples();
    return err;
  }
  return {};
}

CErrorCode CWaveFile::loadStream(CPosInputStream* stream) {
  resetReading();
  // Reading from a caller's stream leaves the object's own file unused.
  if (stream != &inFile) {
    if (auto err = inFile.close()) return QEN_ERR(std::move(err), getFullName(), "");
  }
  inStream = stream;
  if (auto err = inStream->getSize(streamEnd)) return QEN_ERR(std::move(err), getFullName(), "");

  long long magic = 0;
  if (auto err = inStream->readDWord32LE(magic)) return QEN_ERR(std::move(err), getFullName(), "");

  if (magic == IdRIFF || magic == IdRF64) {
    long long left = 0;
    if (auto err = inStream->readDWord32LE(left)) return QEN_ERR(std::move(err), getFullName(), "");
    isRF64 = magic == IdRF64;
    isWave64 = false;
    parsePos = 8;
    // A file written as a stream never got its size: it runs to the end of the file, which
    // may lie beyond what 32 bits can count.
    if (!isRF64 && left == RF64Placeholder && streamEnd - 8 > left) left = streamEnd - 8;
    if (auto err = readWAVE(left)) return QEN_ERR(std::move(err), getFullName(), "");
  } else if (magic == IdW64) {
    if (auto err = inStream->setPosition(0)) return QEN_ERR(std::move(err), getFullName(), "");
    CGUID guid;
    if (auto err = readGUID(guid)) return QEN_ERR(std::move(err), getFullName(), "");
    if (guid == W64CHUNKID_RIFF) {
      long long size = 0;
      if (auto err = readInt64LE(size)) return QEN_ERR(std::move(err), getFullName(), "");
      // The stored size counts its own GUID and size field.
      long long left = size >= std::numeric_limits<long long>::min() + 24 ? size - 24
                                                                           : std::numeric_limits<long long>::min();
      parsePos = 24;
      isRF64 = false;
      isWave64 = true;
      if (auto err = readWAVE(left)) return QEN_ERR(std::move(err), getFullName(), "");
    }
  } else {
    return QEN_ERR({}, getFullName(), "@qenstr_CWaveFile_openFile_UnrecognizedFileType Unrecognized file type '%1'.",
                   dec(magic));
  }

  if (!hasFormat || !hasData)
    return QEN_ERR({}, getFullName(), "@qenstr_CWaveFile_openFile_InvalidFile File lacks recognized PCM sound data.");

  // A format that passed the checks has at least one byte per frame.
  sampleCount = dataSize / blockAlign;
  if (dataSizeUnset || dataClaimed >= 0) {
    dataSize = sampleCount * blockAlign;
    if (dataSizeUnset)
      logCut("Wave file without a data size (written as a stream): its %lld whole frames are read.", sampleCount);
    else
      logCut("Wave file cut: its data chunk claims %lld bytes, the file holds %lld whole frames of them.",
             dataClaimed, sampleCount);
  }
  samplesReady = true;
  if (auto err = setSamplePos(0)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CWaveFile::closeInFile() {
  if (inStream != &inFile) return {};
  if (auto err = inFile.close()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

void CWaveFile::resetReading() {
  isFloat = false;
  sampleRate = 0.0;
  blockAlign = 0;
  channelCount = 0;
  bitsPerSample = 0;
  realBitsPerSample = 0;
  channelMask = 0;
  infoName.clear();
  infoCopyright.clear();
  infoComment.clear();
  infoItems.clear();
  cuePoints.clear();
  sampler.reset();
  dataOffset = 0;
  dataSize = 0;
  hasFormat = false;
  hasData = false;
  isRF64 = false;
  isWave64 = false;
  inStream = nullptr;
  parsePos = 0;
  ds64Read = false;
  ds64DataSizeUnset = false;
  dataSizeUnset = false;
  dataClaimed = -1;
  streamEnd = 0;
  abandonSamples();
}

void CWaveFile::abandonSamples() noexcept {
  pendingReadError.reset();
  samplesReady = false;
  streamPositioned = false;
  sampleCount = 0;
  framesTransferred = 0;
  bufferFrames = 0;
  bufferPos = 0;
  blockFrames = 0;
}

CErrorCode CWaveFile::readWAVE(long long& left) {
  const bool rf64Sized = isRF64 && left == RF64Placeholder;
  ds64Read = false;

  if (isWave64) {
    if (auto err = checkDataLeft(left, 16)) return QEN_ERR(std::move(err), getFullName(), "");
    CGUID form;
    if (auto err = readGUID(form)) return QEN_ERR(std::move(err), getFullName(), "");
    if (form != W64CHUNKID_WAVE)
      return QEN_ERR({}, getFullName(), "@qenstr_CWaveFile_readWAVE_InvalidHeader Invalid WAVE64 header.");
    parsePos += 16;
  } else {
    if (auto err = checkDataLeft(left, 4)) return QEN_ERR(std::move(err), getFullName(), "");
    long long form = 0;
    if (auto err = inStream->readDWord32LE(form)) return QEN_ERR(std::move(err), getFullName(), "");
    if (form != IdWAVE)
      return QEN_ERR({}, getFullName(), "@qenstr_CWaveFile_readWAVE_InvalidHeader Invalid WAVE header ('%1').",
                     dec(form));
    parsePos += 4;
  }

  const long long headerBytes = isWave64 ? 24 : 8;
  while (left > 0) {
    if (streamEnd - parsePos < headerBytes) {
      // A recording cut short: the container promises chunks the file does not hold.
      logCut("Wave file cut: it ends %lld bytes before the end of its container.", left);
      break;
    }
    long long id = 0, size = 0, chunkEnd = 0;
    if (auto err = readDataHeader(left, id, size, chunkEnd)) return QEN_ERR(std::move(err), getFullName(), "");
    if (rf64Sized && !ds64Read && id != IdDS64) {
      // The sizes of this file live in a ds64 chunk that must come first; without it the
      // budget is a placeholder, and walking on would only run off the end of the stream.
      break;
    }
    const long long held = streamEnd > parsePos ? streamEnd - parsePos : 0;
    if (size > held) {
      // The file ends inside this chunk, so nothing follows it. The samples that are there
      // are read; any other chunk is left out whole rather than read in part.
      if (id == IdData) {
        dataOffset = parsePos;
        dataSize = held;
        dataClaimed = size;
        dataSizeUnset = headerSizeUnset;
        hasData = true;
      } else {
        char name[5] = {};
        for (int i = 0; i < 4; ++i) {
          const int c = int((id >> (8 * i)) & 0xFF);
          name[i] = c >= 32 && c < 127 ? char(c) : '?';
        }
        logCut("Wave file cut: its chunk '%s' of %lld bytes runs past the end of the file and is left out.",
               id != 0 ? name : "(Wave64)", size);
      }
      parsePos = chunkEnd;
      break;
    }
    if (id == IdFmt) {
      if (auto err = readWAVEFormat(size)) return QEN_ERR(std::move(err), getFullName(), "");
    } else if (id == IdData) {
      dataOffset = parsePos;
      dataSize = size;
      dataClaimed = -1;
      dataSizeUnset = headerSizeUnset;
      hasData = true;
    } else if (id == IdDS64 && rf64Sized && !ds64Read) {
      // Only the first ds64 chunk sets the budget; another could otherwise grow it without end.
      long long riffSize = 0;
      if (auto err = readWAVEDS64(size, riffSize)) return QEN_ERR(std::move(err), getFullName(), "");
      ds64Read = true;
      if (riffSize == 0) {
        // Never filled in: the file was written as a stream and runs to its end, and so does
        // its data unless the chunk gives its size after all.
        ds64DataSizeUnset = dataSize == 0;
        riffSize = streamEnd - 8;
      }
      if (riffSize < 0) riffSize = 0;
      if (riffSize > MaxRF64Size) riffSize = MaxRF64Size;
      left += riffSize - RF64Placeholder;
    } else if (id == IdCue) {
      if (auto err = readWAVECuePoints(size)) return QEN_ERR(std::move(err), getFullName(), "");
    } else if (id == IdLIST) {
      if (auto err = readWAVELIST(size)) return QEN_ERR(std::move(err), getFullName(), "");
    } else if (id == IdSmpl) {
      if (auto err = readWAVEsmpl(size)) return QEN_ERR(std::move(err), getFullName(), "");
    }
    // Whatever a chunk reader left unread, and every unknown chunk, is passed over here. A pad
    // byte the file lacks may put the end beyond the stream, where some streams cannot go;
    // the walk then finds the end of the file at once.
    if (chunkEnd <= streamEnd)
      if (auto err = inStream->setPosition(chunkEnd)) return QEN_ERR(std::move(err), getFullName(), "");
    parsePos = chunkEnd;
  }

  if (rf64Sized && !ds64Read) hasFormat = false;
  return {};
}

CErrorCode CWaveFile::checkFormat() {
  if (auto err = checkBitDepths()) return QEN_ERR(std::move(err), getFullName(), "");
  hasFormat = true;
  return {};
}

CErrorCode CWaveFile::checkBitDepths() const {
  if (!isFloat) {
    if (bitsPerSample != 8 && bitsPerSample != 16 && bitsPerSample != 24 && bitsPerSample != 32)
      return QEN_ERR({}, getFullName(), "@qenstr_CWaveFile_checkFormat_BitDepthError Unsupported physical bit depth '%1'.",
                     dec(bitsPerSample));
    if (realBitsPerSample < 1 || realBitsPerSample > 32)
      return QEN_ERR({}, getFullName(), "@qenstr_CWaveFile_checkFormat_RealBitDepthError Unsupported real bit depth '%1'.",
                     dec(realBitsPerSample));
    if (realBitsPerSample > bitsPerSample)
      return QEN_ERR({}, getFullName(),
                     "@qenstr_CWaveFile_checkFormat_RealBitDepthError Real bit depth '%1' cannot be higher than "
                     "physical bit depth '%2'.",
                     dec(realBitsPerSample), dec(bitsPerSample));
  } else {
    if (realBitsPerSample != 32 && realBitsPerSample != 64)
      return QEN_ERR({}, getFullName(),
                     "@qenstr_CWaveFile_checkFormat_BitDepthIEEEError Unsupported IEEE floating point bit depth '%1'.",
                     dec(realBitsPerSample));
    if (realBitsPerSample != bitsPerSample)
      return QEN_ERR({}, getFullName(),
                     "@qenstr_CWaveFile_checkFormat_BitDepthMismatch Real bit depth '%1' is not equal to physical "
                     "bit depth '%2'.",
                     dec(realBitsPerSample), dec(bitsPerSample));
  }
  return {};
}

// ---------------------------------------------------------------------------------------------
// Container pieces and the format chunk

CErrorCode CWaveFile::readWAVEFormat(long long size) {
  long long left = size;
  int tag = 0, channels = 0, align = 0, bits = 0;
  long long rate = 0, bytesPerSecond = 0;

  if (auto err = checkDataLeft(left, 14)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = inStream->readWord16LE(tag)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = inStream->readWord16LE(channels)) return QEN_ERR(std::move(err), getFullName(), "");
  channelCount = channels;
  if (unsigned(channelCount - 1) >= 256u)
    return QEN_ERR({}, getFullName(), "@qenstr_CWaveFile_readWAVEFormat_ChannelCountError Unsupported channel count '%1'.",
                   dec(channelCount));

  if (auto err = inStream->readDWord32LE(rate)) return QEN_ERR(std::move(err), getFullName(), "");
  sampleRate = double(rate);
  // Every consumer divides by the rate (durations, spectra); a file without one is unusable.
  if (rate == 0)
    return QEN_ERR({}, getFullName(), "@qenstr_CWaveFile_readWAVEFormat_SampleRateError Unsupported sample rate '%1'.",
                   dec(rate));
  if (auto err = inStream->readDWord32LE(bytesPerSecond)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = inStream->readWord16LE(align)) return QEN_ERR(std::move(err), getFullName(), "");
  blockAlign = align;
  bitsPerSample = blockAlign * 8 / channelCount;

  if (tag == WAVEFormatTagPCM || tag == WAVEFormatTagIEEE) {
    if (auto err = checkDataLeft(left, 2)) return QEN_ERR(std::move(err), getFullName(), "");
    isFloat = tag == WAVEFormatTagIEEE;
    channelMask = 0;
    if (auto err = inStream->readWord16LE(bits)) return QEN_ERR(std::move(err), getFullName(), "");
    realBitsPerSample = bits;
  } else if (tag == WAVEFormatTagEXTENSIBLE) {
    if (auto err = checkDataLeft(left, 2)) return QEN_ERR(std::move(err), getFullName(), "");
    if (auto err = inStream->readWord16LE(bits)) return QEN_ERR(std::move(err), getFullName(), "");
    realBitsPerSample = bits;
    if (realBitsPerSample == 0)
      return QEN_ERR({}, getFullName(), "@qenstr_CWaveFile_readWAVEFormat_WaveExtError Unsupported extensible WAVE format.");
    int extSize = 0;
    if (auto err = checkDataLeft(left, 2)) return QEN_ERR(std::move(err), getFullName(), "");
    if (auto err = inStream->readWord16LE(extSize)) return QEN_ERR(std::move(err), getFullName(), "");
    if (extSize < 22)
      return QEN_ERR({}, getFullName(),
                     "@qenstr_CWaveFile_readWAVEFormat_WaveExtErrorSize Unsupported extensible WAVE format (block "
                     "size '%1').",
                     dec(extSize));
    if (auto err = checkDataLeft(left, 22)) return QEN_ERR(std::move(err), getFullName(), "");
    int validBits = 0;
    long long mask = 0;
    CGUID subFormat;
    if (auto err = inStream->readWord16LE(validBits)) return QEN_ERR(std::move(err), getFullName(), "");
    realBitsPerSample = validBits;
    if (auto err = inStream->readDWord32LE(mask)) return QEN_ERR(std::move(err), getFullName(), "");
    channelMask = mask;
    if (auto err = readGUID(subFormat)) return QEN_ERR(std::move(err), getFullName(), "");
    if (subFormat == KSDATAFORMAT_SUBTYPE_PCM)
      isFloat = false;
    else if (subFormat == KSDATAFORMAT_SUBTYPE_IEEE_FLOAT)
      isFloat = true;
    else
      return QEN_ERR({}, getFullName(), "@qenstr_CWaveFile_readWAVEFormat_WaveExtFmtError Unsupported extensible WAVE format.");
  } else {
    return QEN_ERR({}, getFullName(), "@qenstr_CWaveFile_readWAVEFormat_TagError Unsupported format tag '%1'.", dec(tag));
  }

  if (auto err = checkFormat()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CWaveFile::readWAVEDS64(long long size, long long& riffSize) {
  long long left = size;
  if (auto err = checkDataLeft(left, 16)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = readInt64LE(riffSize)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = readInt64LE(dataSize)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CWaveFile::readGUID(CGUID& guid) {
  long long data1 = 0;
  int data2 = 0, data3 = 0;
  if (auto err = inStream->readDWord32LE(data1)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = inStream->readWord16LE(data2)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = inStream->readWord16LE(data3)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = inStream->read(guid.data4, 8)) return QEN_ERR(std::move(err), getFullName(), "");
  guid.data1 = std::uint32_t(data1);
  guid.data2 = std::uint16_t(data2);
  guid.data3 = std::uint16_t(data3);
  return {};
}

CErrorCode CWaveFile::readInt64LE(long long& value) {
  unsigned char bytes[8];
  if (auto err = inStream->read(bytes, 8)) return QEN_ERR(std::move(err), getFullName(), "");
  unsigned long long v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | bytes[i];
  value = (long long)v;
  return {};
}

// ---------------------------------------------------------------------------------------------
// Chunk headers

CErrorCode CWaveFile::checkDataLeft(long long& left, long long required) const {
  if (required > left)
    return QEN_ERR({}, getFullName(), "@qenstr_CWaveFile_checkDataLeft_DataError Data composition error (left %1, required %2).",
                   dec(left), dec(required));
  left -= required;
  return {};
}

CErrorCode CWaveFile::readDataHeader(long long& left, long long& chunkId, long long& chunkSize,
                                     long long& chunkEnd) {
  headerSizeUnset = false;
  if (isWave64) {
    if (auto err = checkDataLeft(left, 24)) return QEN_ERR(std::move(err), getFullName(), "");
    CGUID guid;
    long long size = 0;
    if (auto err = readGUID(guid)) return QEN_ERR(std::move(err), getFullName(), "");
    if (auto err = readInt64LE(size)) return QEN_ERR(std::move(err), getFullName(), "");
    // A size below the header's own 24 bytes would point back into (or at) the header and
    // make the walk go backwards or round for ever.
    if (size < 24)
      return QEN_ERR({}, getFullName(),
                     "@qenstr_CWaveFile_readDataHeader_ChunkSizeError Data composition error (chunk size %1 is "
                     "smaller than its header).",
                     dec(size));
    parsePos += 24;
    size -= 24;
    // Charged before the end is computed: a size the budget refuses could overflow the sum.
    if (auto err = checkDataLeft(left, size)) return QEN_ERR(std::move(err), getFullName(), "");
    chunkEnd = parsePos + size;
    if (size % 8 != 0)
      if (auto err = chargePadding(left, 8 - size % 8, chunkEnd)) return QEN_ERR(std::move(err), getFullName(), "");
    chunkId = guid == W64CHUNKID_FMT ? IdFmt : guid == W64CHUNKID_DATA ? IdData : 0;
    chunkSize = size;
    return {};
  }

  if (auto err = checkDataLeft(left, 8)) return QEN_ERR(std::move(err), getFullName(), "");
  long long id = 0, size = 0;
  if (auto err = inStream->readDWord32LE(id)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = inStream->readDWord32LE(size)) return QEN_ERR(std::move(err), getFullName(), "");
  if (id == IdData && size == RF64Placeholder) {
    if (ds64Read && !ds64DataSizeUnset) {
      size = dataSize;
    } else {
      // Never filled in (no RIFF file can hold 4 GiB of data): the data takes the rest of its
      // container, and no pad byte is due after it.
      size = left;
      headerSizeUnset = true;
    }
  }
  // Only a ds64 data size can be negative; taken as it stands it would move the walk backwards.
  if (size < 0)
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CWaveFile_readDataHeader_ChunkSizeError Data composition error (chunk size %1 is "
                   "smaller than its header).",
                   dec(size));
  parsePos += 8;
  if (auto err = checkDataLeft(left, size)) return QEN_ERR(std::move(err), getFullName(), "");
  chunkEnd = parsePos + size;
  if ((size & 1) && !headerSizeUnset)
    if (auto err = chargePadding(left, 1, chunkEnd)) return QEN_ERR(std::move(err), getFullName(), "");
  chunkId = id;
  chunkSize = size;
  return {};
}

CErrorCode CWaveFile::chargePadding(long long& left, long long pad, long long& chunkEnd) const {
  // Writers leave out the padding after the last chunk of a file; what the file does not hold
  // is not asked of the container either, which then ends with that chunk.
  if (pad > left) {
    long long end = 0;
    if (auto err = inStream->getSize(end)) return QEN_ERR(std::move(err), getFullName(), "");
    if (end < chunkEnd + pad) {
      left = 0;
      return {};
    }
  }
  if (auto err = checkDataLeft(left, pad)) return QEN_ERR(std::move(err), getFullName(), "");
  chunkEnd += pad;
  return {};
}

// ---------------------------------------------------------------------------------------------
// Sample reading

CErrorCode CWaveFile::setSamplePos(long long pos) {
  if (pos < 0 || pos > sampleCount)
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CWaveFile_setSamplePos_BeyondEndError Changing read position (%1) beyond available "
                   "sample data (%2) is not allowed.",
                   dec(pos), dec(sampleCount));
  if (!samplesReady) {
    // Nothing loaded: the only position is 0 of no frames, and nothing is read.
    bufferFrames = 0;
    bufferPos = 0;
    framesTransferred = 0;
    return {};
  }

  // The block buffer is bounded by the frames the stream really holds, so a header claiming
  // gigabytes of data in a small file costs no more memory than the file's size.
  long long streamSize = 0;
  if (auto err = inStream->getSize(streamSize)) return QEN_ERR(std::move(err), getFullName(), "");
  const long long framesHeld = streamSize > dataOffset ? (streamSize - dataOffset) / blockAlign : 0;
  long long frames = framesHeld < BlockFrames ? framesHeld : BlockFrames;
  if (frames < 1) frames = 1;
  blockFrames = std::int32_t(frames);
  const int bytes = blockFrames * blockAlign;
  if (sampleBuffer.getCapacity() < bytes && !sampleBuffer.increaseCapacity(bytes))
    return QEN_ERR({}, getFullName(), "@qenstr_CWaveFile_OutOfMemory Unable to allocate a sample buffer of %1 bytes.",
                   CString::itos(bytes, 0, 10));

  bufferFrames = 0;
  bufferPos = 0;
  framesTransferred = pos;
  // A failure met before this move concerned frames the caller has now left behind.
  if (pendingReadError) pendingReadError->echoLines();
  pendingReadError.reset();
  streamPositioned = false;
  if (auto err = inStream->setPosition(dataOffset + pos * blockAlign)) return QEN_ERR(std::move(err), getFullName(), "");
  streamPositioned = true;
  return {};
}

CErrorCode CWaveFile::fetchBlock() {
  // The block is empty from here on, so a failure below leaves no stale frames behind.
  bufferPos = 0;
  bufferFrames = 0;
  long long n = sampleCount - framesTransferred;
  if (n > blockFrames) n = blockFrames;
  if (n <= 0) return {};
  if (!streamPositioned) {
    if (auto err = inStream->setPosition(dataOffset + framesTransferred * blockAlign))
      return QEN_ERR(std::move(err), getFullName(), "");
    streamPositioned = true;
  }
  // The stream may end early (a file cut after it was loaded): the whole frames it still
  // holds are delivered, and only a fetch that finds none of them fails.
  const int wanted = int(n) * blockAlign;
  int got = 0;
  while (got < wanted) {
    int count = wanted - got;
    if (auto err = inStream->readStreamed(sampleBuffer.getData() + got, count)) {
      // Part of the block may have been consumed; the next fetch finds its place again.
      streamPositioned = false;
      return QEN_ERR(std::move(err), getFullName(), "");
    }
    if (count <= 0) break;
    got += count;
  }
  const int frames = got / blockAlign;
  if (got != wanted) streamPositioned = false;
  if (frames == 0)
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CWaveFile_readData_EndOfFile The file ends before frame %1 of its %2 frames.",
                   dec(framesTransferred), dec(sampleCount));
  bufferFrames = frames;
  framesTransferred += frames;
  return {};
}

void CWaveFile::convertFrames(int c, int m, double* dest) const noexcept {
  const int stride = blockAlign;
  const unsigned char* p = sampleBuffer.getData() + std::size_t(bufferPos) * stride + std::size_t(c) * (bitsPerSample / 8);
  if (isFloat) {
    if (bitsPerSample == 32) {
      for (int i = 0; i < m; ++i, p += stride) {
        float v;
        std::memcpy(&v, p, 4);
        dest[i] = double(v);
      }
    } else {
      for (int i = 0; i < m; ++i, p += stride) std::memcpy(&dest[i], p, 8);
    }
    return;
  }
  switch (bitsPerSample) {
    case 8:
      for (int i = 0; i < m; ++i, p += stride) dest[i] = double(int(p[0]) - 128) * 0.0078125;
      break;
    case 16:
      for (int i = 0; i < m; ++i, p += stride)
        dest[i] = double(std::int16_t(std::uint16_t(p[0] | (p[1] << 8)))) * 3.0517578125e-05;
      break;
    case 24:
      for (int i = 0; i < m; ++i, p += stride) {
        const std::int32_t s = std::int32_t(std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) |
                                            (std::uint32_t(std::int32_t(std::int8_t(p[2]))) << 16));
        dest[i] = double(s) * 1.1920928955078125e-07;
      }
      break;
    default:
      for (int i = 0; i < m; ++i, p += stride) {
        const std::int32_t s = std::int32_t(std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) |
                                            (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24));
        dest[i] = double(s) * 4.656612873077392578125e-10;
      }
      break;
  }
}

CErrorCode CWaveFile::readData(double* const* channels, int frames, int& count) {
  if (pendingReadError) return QEN_ERR(std::move(pendingReadError), getFullName(), "");
  int delivered = 0;
  int remaining = frames > 0 ? frames : 0;
  for (;;) {
    if (bufferPos == bufferFrames) {
      if (auto err = fetchBlock()) {
        if (delivered == 0) return QEN_ERR(std::move(err), getFullName(), "");
        // The frames already converted are the caller's; the failure waits for the next call.
        pendingReadError = std::move(err);
        count = delivered;
        return {};
      }
      if (bufferFrames == 0) {
        count = delivered > 0 ? delivered : -1;
        return {};
      }
    }
    if (remaining == 0) {
      count = delivered;
      return {};
    }
    const int m = bufferFrames - bufferPos < remaining ? bufferFrames - bufferPos : remaining;
    for (int c = 0; c < channelCount; ++c) convertFrames(c, m, channels[c] + delivered);
    bufferPos += m;
    delivered += m;
    remaining -= m;
  }
}

CErrorCode CWaveFile::readData(CStructArray<CBuffer<double, 48>, 32>& channels, int& count) {
  if (channels.getItemCount() < channelCount)
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CWaveFile_readData_ChannelBuffers Too few channel buffers (%1) for %2 channels.",
                   dec(channels.getItemCount()), dec(channelCount));
  double* pointers[256];
  int frames = channelCount > 0 ? channels[0].getCapacity() : 0;
  for (int c = 0; c < channelCount; ++c) {
    pointers[c] = channels[c].getData();
    if (channels[c].getCapacity() < frames) frames = channels[c].getCapacity();
  }
  if (auto err = readData(pointers, frames, count)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CWaveFile::skipData(int frames, int& count) {
  if (pendingReadError) return QEN_ERR(std::move(pendingReadError), getFullName(), "");
  int skipped = 0;
  int remaining = frames > 0 ? frames : 0;
  if (bufferPos < bufferFrames) {
    if (remaining == 0) {
      count = 0;
      return {};
    }
    const int m = bufferFrames - bufferPos < remaining ? bufferFrames - bufferPos : remaining;
    bufferPos += m;
    skipped += m;
    remaining -= m;
    if (bufferPos < bufferFrames || remaining == 0) {
      count = skipped;
      return {};
    }
  }
  if (framesTransferred == sampleCount) {
    count = skipped > 0 ? skipped : -1;
    return {};
  }
  long long m = sampleCount - framesTransferred;
  if (m > remaining) m = remaining;
  // An absolute position: the frames to pass over may span more than 2^31 bytes.
  streamPositioned = false;
  if (auto err = inStream->setPosition(dataOffset + (framesTransferred + m) * blockAlign))
    return QEN_ERR(std::move(err), getFullName(), "");
  streamPositioned = true;
  framesTransferred += m;
  count = skipped + int(m);
  return {};
}

}  // namespace qen
