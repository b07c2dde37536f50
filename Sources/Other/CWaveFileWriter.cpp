// Writing a RIFF WAVE file: the headers, the closing of the sample data, the metadata chunks and
// the final sizes. The file is written under a temporary name beside its own and renamed when
// complete, so a failed save never leaves a partial file where the caller asked for one; a
// device or pipe the caller asks to write into gets its sizes ahead, in its header.
#include <cmath>
#include <utility>

#include "Core/CWriteSeqBuffer.h"
#include "Other/CWaveFile.h"
#include "Other/CWaveFileIds.h"

namespace qen {

using namespace waveids;

namespace {

/// Little-endian header fields gathered for one write.
struct CHeaderBytes {
  // 64 bytes is enough for the largest use, an extensible fmt chunk of 48 bytes. put does no
  // bounds check, so every caller must stay within the 64.
  unsigned char bytes[64];
  int count = 0;
  // Writes the n low bytes of value, least significant first. For example, put(0x12345678, 4)
  // gives 78 56 34 12. Higher bytes are dropped.
  void put(long long value, int n) noexcept {
    for (int i = 0; i < n; ++i) bytes[count++] = (unsigned char)(value >> (8 * i));
  }
  void putGuid(const CWaveFile::CGUID& guid) noexcept {
    // data1, data2 and data3 are little-endian, while data4 is copied byte for byte as stored.
    put(guid.data1, 4);
    put(guid.data2, 2);
    put(guid.data3, 2);
    for (unsigned char b : guid.data4) bytes[count++] = b;
  }
};

/// The fmt chunk's sample rate: the nearest whole rate, halves away from zero.
long long roundedRate(double rate) noexcept { return std::isfinite(rate) ? std::llround(rate) : 0; }

/// Writes the characters of text one byte each (a character above 255 as '?', which this
/// format cannot carry), a zero byte, and a pad byte when the length is even, so that the
/// written size (length + 1) comes out even.
CErrorCode writeZeroTerminated(COutputStream& out, const CString& text) {
  // Characters are staged 256 at a time and flushed when the stage is full, so a long text costs
  // one write per 256 bytes.
  constexpr int Stage = 256;
  unsigned char stage[Stage];
  int fill = 0;
  const int length = text.getLength();
  for (int i = 0; i < length; ++i) {
    if (fill == Stage) {
      if (auto err = out.write(stage, fill)) return QEN_ERR(std::move(err), getFullName(), "");
      fill = 0;
    }
    const std::uint32_t c = text[i];
    stage[fill++] = c > 255 ? '?' : (unsigned char)c;
  }
  unsigned char tail[2] = {0, 0};
  if (fill > 0)
    if (auto err = out.write(stage, fill)) return QEN_ERR(std::move(err), getFullName(), "");
  // "abc" (length 3) gets only its zero byte: 4 bytes in all. "ab" gets a zero and a pad byte:
  // also 4 bytes.
  if (auto err = out.write(tail, length % 2 == 0 ? 2 : 1)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

/// A chunk whose payload is one 32-bit value (a count or a list type) followed by body.
CErrorCode writeChunkWithBody(COutputStream& out, long long id, long long first, const CWriteSeqBuffer& body) {
  // The size field counts the body plus the 4-byte leading value. A cue chunk for two points has
  // 48 body bytes, so its size field is 52.
  const long long header[] = {id, body.getWriteCount() + 4LL, first};
  for (long long value : header)
    if (auto err = out.writeDWord32LE(value)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = body.exportToStream(out)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// writeWAVEINFOString uses this to drop INFO text with a character above 255, where labels are
// written with '?' instead.
bool holdsWideCharacter(const CString& text) noexcept {
  for (int i = 0; i < text.getLength(); ++i)
    if (text[i] > 255) return true;
  return false;
}

}  // namespace

// An unfinished save is abandoned, so a half-written temporary file does not outlive the object.
CWaveFile::~CWaveFile() { abandonSave(); }

// ---------------------------------------------------------------------------------------------
// Starting a file

CErrorCode CWaveFile::checkWriteFormat() const {
  // The format is checked before anything is opened. A refused format therefore touches neither
  // the target nor a temporary file.
  if (channelCount < 1 || channelCount > 256)
    return QEN_ERR({}, getFullName(), "@qenstr_CWaveFile_saveFile_ChannelCountError Unsupported channel count '%1'.",
                   dec(channelCount));
  if (auto err = checkBitDepths()) return QEN_ERR(std::move(err), getFullName(), "");
  // Readers derive the container width from the block align, so any other value would be
  // read back as another format.
  if ((long long)blockAlign != (long long)channelCount * (bitsPerSample / 8))
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CWaveFile_saveFile_BlockAlignError Block align '%1' does not match %2 channels of %3 "
                   "bits.",
                   dec(blockAlign), dec(channelCount), dec(bitsPerSample));
  // 44099.5 rounds to 44100. NaN or infinity becomes 0, which the check below refuses.
  const long long rate = roundedRate(sampleRate);
  if (rate < 1 || rate > 0xFFFFFFFFLL)
    return QEN_ERR({}, getFullName(), "@qenstr_CWaveFile_saveFile_SampleRateError Unsupported sample rate '%1'.",
                   CString::ftos(sampleRate, 3));
  return {};
}

CErrorCode CWaveFile::saveFile(const CString& path, CReplaceFileWriter::NonRegularTarget nonRegular, long long frames) {
  abandonSave();
  if (auto err = checkWriteFormat()) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = outFile.open(path, nonRegular)) return QEN_ERR(std::move(err), getFullName(), "");

  // parsePos counts the bytes written since the start of the file. It gives dataOffset below.
  parsePos = 0;
  isWave64 = false;
  // A file replaced whole gets its sizes at the end; one written in place has no way back to them.
  long long riffField = 0, dataField = 0;
  // Only in-place output needs sizes up front. announceSizes fills both fields; otherwise they
  // stay 0 until completeFile patches them.
  CErrorCode err = outFile.isInPlace() ? announceSizes(frames, riffField, dataField) : CErrorCode();
  if (!err) {
    CHeaderBytes riffHeader;
    riffHeader.put(IdRIFF, 4);
    riffHeader.put(riffField, 4);
    riffHeader.put(IdWAVE, 4);
    err = outFile.write(riffHeader.bytes, riffHeader.count);
  }
  if (!err) {
    parsePos += 12;
    err = writeWAVEFormat(false);
  }
  if (!err) {
    // dataOffset is where the data chunk's header starts: 36 for plain fmt, 60 for extensible.
    // completeFile patches the size field at dataOffset + 4.
    dataOffset = parsePos;
    framesTransferred = 0;
    CHeaderBytes dataHeader;
    dataHeader.put(IdData, 4);
    dataHeader.put(dataField, 4);
    err = outFile.write(dataHeader.bytes, dataHeader.count);
  }
  // Any failure while writing the headers drops the partial output, so the caller's path is left
  // as it was.
  if (err) {
    abandonSave();
    return QEN_ERR(std::move(err), getFullName(), "");
  }

  clipCount = 0;
  clipPeak = 0.0;
  // The sample buffer holds BlockFrames frames and is reused when it is already large enough.
  const int bytes = blockAlign * BlockFrames;
  if (sampleBuffer.getCapacity() < bytes && !sampleBuffer.increaseCapacity(bytes)) {
    abandonSave();
    return QEN_ERR({}, getFullName(), "@qenstr_CWaveFile_OutOfMemory Unable to allocate a sample buffer of %1 bytes.",
                   CString::itos(bytes, 0, 10));
  }
  bufferPos = 0;
  if (!isFloat) initDither();
  return {};
}

// Builds the metadata into a buffer only to measure it. The same writeMetadata call in
// completeFile must produce the same byte count, or the announced size will not match.
CErrorCode CWaveFile::announceSizes(long long frames, long long& riffField, long long& dataField) {
  CWriteSeqBuffer metadata(256);
  if (auto err = writeMetadata(metadata)) return QEN_ERR(std::move(err), getFullName(), "");
  const long long trailing = metadata.getWriteCount() + samplerChunkBytes();
  // A negative frame count means the length is unknown. That is allowed only with no trailing
  // metadata; both fields get RF64Placeholder, and announcedFileSize of -1 marks it.
  if (frames < 0) {
    if (trailing > 0)
      return QEN_ERR({}, getFullName(),
                     "@qenstr_CWaveFile_announceSizes_NoRoomForMetadata The wave file '%1' is written as a stream of "
                     "unknown length, which leaves no room for its metadata.",
                     outFile.getName());
    riffField = dataField = RF64Placeholder;
    announcedFileSize = -1;
    return {};
  }
  // Beyond 32 bits of frames no format fits; the limit below says so without an overflow.
  dataField = frames > 0xFFFFFFFFLL ? 0x100000000LL : frames * blockAlign;
  // With 1000 stereo 16-bit frames and no metadata: dataField is 4000, fileSize is 12 + 24 + 8 +
  // 4000 = 4044, and riffField is 4036.
  const long long fileSize = 12 + (usesExtensibleFormat(false) ? 48 : 24) + 8 + dataField + (dataField & 1) + trailing;
  if (auto err = checkRiffLimit(fileSize)) return QEN_ERR(std::move(err), getFullName(), "");
  riffField = fileSize - 8;
  announcedFileSize = fileSize;
  return {};
}

bool CWaveFile::usesExtensibleFormat(bool extensible) const noexcept {
  // Other programs take wBitsPerSample for the container width, so fewer real bits than the
  // container holds can only be told in the extensible form's valid-bits field.
  const bool fewerRealBits = !isFloat && realBitsPerSample < bitsPerSample;
  // A channel mask, or a forced extensible form, also selects the 40-byte fmt.
  return extensible || channelMask != 0 || fewerRealBits;
}

CErrorCode CWaveFile::writeWAVEFormat(bool extensible) {
  const bool useExtensible = usesExtensibleFormat(extensible);
  const long long rate = roundedRate(sampleRate);
  CHeaderBytes fmt;
  fmt.put(IdFmt, 4);
  // The byte rate is rate * blockAlign, so 48000 Hz with a block align of 4 gives 192000.
  fmt.put(useExtensible ? 40 : 16, 4);
  fmt.put(useExtensible ? WAVEFormatTagEXTENSIBLE : isFloat ? WAVEFormatTagIEEE : WAVEFormatTagPCM, 2);
  fmt.put(channelCount, 2);
  fmt.put(rate, 4);
  fmt.put(rate * blockAlign, 4);
  fmt.put(blockAlign, 2);
  // The plain form's bits field carries realBitsPerSample. The extensible form carries the
  // container width here and the real bits in its valid-bits field.
  fmt.put(useExtensible ? bitsPerSample : realBitsPerSample, 2);
  if (useExtensible) {
    // 22 extension bytes: valid bits (2), channel mask (4) and the subtype GUID.
    fmt.put(22, 2);
    fmt.put(realBitsPerSample, 2);
    fmt.put(channelMask, 4);
    fmt.putGuid(isFloat ? KSDATAFORMAT_SUBTYPE_IEEE_FLOAT : KSDATAFORMAT_SUBTYPE_PCM);
  }
  if (auto err = outFile.write(fmt.bytes, fmt.count)) return QEN_ERR(std::move(err), getFullName(), "");
  // The fmt header plus its body: 8 + 16 or 8 + 40 bytes.
  parsePos += useExtensible ? 48 : 24;
  return {};
}

// ---------------------------------------------------------------------------------------------
// Completing a file

CErrorCode CWaveFile::checkRiffLimit(long long fileSize) const {
  // The RIFF size field counts the file minus its first 8 bytes, and that count must fit in 32
  // bits.
  if (fileSize - 8 > 0xFFFFFFFFLL)
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CWaveFile_checkRiffLimit_TooLarge The wave file would grow to %1 bytes, beyond the 4 GiB "
                   "that its sizes can describe.",
                   dec(fileSize));
  return {};
}

// Any failure in completeFile abandons the save, so finalize never leaves a pending file behind.
CErrorCode CWaveFile::finalize() {
  if (!outFile.isPending())
    return QEN_ERR({}, getFullName(), "@qenstr_CWaveFile_finalize_NotSaving No wave file is being written.");
  if (auto err = completeFile()) {
    abandonSave();
    return QEN_ERR(std::move(err), getFullName(), "");
  }
  return {};
}

CErrorCode CWaveFile::completeFile() {
  // Frames still in the sample buffer count too. An odd data size gets one pad byte, so the chunks
  // after it start on an even offset.
  const long long dataBytes = (framesTransferred + bufferPos) * blockAlign;
  const int pad = int(dataBytes & 1);
  CWriteSeqBuffer metadata(256);
  if (auto err = writeMetadata(metadata)) return QEN_ERR(std::move(err), getFullName(), "");
  const long long trailing = metadata.getWriteCount() + samplerChunkBytes();
  // For the 1000-frame example, 36 + 8 + 4000 = 4044, the same figure announceSizes gave.
  const long long fileSize = dataOffset + 8 + dataBytes + pad + trailing;
  // Everything is counted before anything is written: a file whose sizes would not fit is
  // refused whole rather than written with sizes that wrap.
  if (auto err = checkRiffLimit(fileSize)) return QEN_ERR(std::move(err), getFullName(), "");
  const bool inPlace = outFile.isInPlace();
  if (inPlace && announcedFileSize < 0 && trailing > 0)
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CWaveFile_completeFile_NoRoomForMetadata The wave file '%1' is written as a stream of "
                   "unknown length, which leaves no room for its metadata.",
                   outFile.getName());
  // Writing a different number of frames than saveFile was told gives this error, before anything
  // more is written.
  if (inPlace && announcedFileSize >= 0 && fileSize != announcedFileSize)
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CWaveFile_completeFile_NotAsAnnounced The wave file '%1' comes to %2 bytes, not the %3 "
                   "its header announced.",
                   outFile.getName(), dec(fileSize), dec(announcedFileSize));

  if (bufferPos > 0) {
    // A block that writeData failed to write may lie in the file in part; it goes over that.
    if (!inPlace)
      if (auto err = outFile.setPosition(nextFrameOffset())) return QEN_ERR(std::move(err), getFullName(), "");
    if (auto err = outFile.write(sampleBuffer.getData(), bufferPos * blockAlign))
      return QEN_ERR(std::move(err), getFullName(), "");
    // Buffered frames count as transferred only after their write succeeds.
    framesTransferred += bufferPos;
    bufferPos = 0;
  }
  if (pad)
    if (auto err = outFile.writeByte(0)) return QEN_ERR(std::move(err), getFullName(), "");
  // Cue, adtl list and INFO list go first, then the sampler chunk, in the order trailing measured
  // them.
  if (auto err = metadata.exportToStream(outFile)) return QEN_ERR(std::move(err), getFullName(), "");
  if (sampler)
    if (auto err = writeSamplerChunk(outFile)) return QEN_ERR(std::move(err), getFullName(), "");

  // A file that is replaced whole gets its two size fields patched: the RIFF size at offset 4 from
  // the real size, and the data size at dataOffset + 4.
  if (!inPlace) {
    long long size = 0;
    if (auto err = outFile.getSize(size)) return QEN_ERR(std::move(err), getFullName(), "");
    if (auto err = outFile.setPosition(4)) return QEN_ERR(std::move(err), getFullName(), "");
    if (auto err = outFile.writeDWord32LE(size - 8)) return QEN_ERR(std::move(err), getFullName(), "");
    if (auto err = outFile.setPosition(dataOffset + 4)) return QEN_ERR(std::move(err), getFullName(), "");
    if (auto err = outFile.writeDWord32LE(dataBytes)) return QEN_ERR(std::move(err), getFullName(), "");
  }
  // Nothing is placed at the caller's path until commit succeeds.
  if (auto err = outFile.commit()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

void CWaveFile::abandonSave() noexcept { outFile.abandon(); }

// ---------------------------------------------------------------------------------------------
// Metadata chunks

CErrorCode CWaveFile::writeMetadata(COutputStream& out) {
  // Writes 24 bytes per cue point: id, position, chunkId, two zero fields, and position again as
  // the sample offset.
  const int pointCount = cuePoints.getItemCount();
  CWriteSeqBuffer body(256);
  if (pointCount > 0) {
    for (int i = 0; i < pointCount; ++i) {
      const CCuePoint& point = cuePoints[i];
      const long long fields[] = {point.id, point.position, point.chunkId, 0, 0, point.position};
      for (long long value : fields)
        if (auto err = body.writeDWord32LE(value)) return QEN_ERR(std::move(err), getFullName(), "");
    }
    if (auto err = writeChunkWithBody(out, IdCue, pointCount, body)) return QEN_ERR(std::move(err), getFullName(), "");

    // The buffer is reused for the adtl list. Each region takes 28 bytes: an ltxt header and a
    // 20-byte body of id, length, region purpose and two zero dwords.
    if (auto err = body.clear()) return QEN_ERR(std::move(err), getFullName(), "");
    for (int i = 0; i < pointCount; ++i) {
      const CCuePoint& point = cuePoints[i];
      if (point.length == 0) continue;
      const long long fields[] = {IdLtxt, 20, point.id, point.length, IdRgn, 0, 0};
      for (long long value : fields)
        if (auto err = body.writeDWord32LE(value)) return QEN_ERR(std::move(err), getFullName(), "");
    }
    // Every point gets a labl, even an empty one. Its size field is the label length + 5 and
    // excludes the pad byte: an empty label gives size 5 and 6 written body bytes.
    for (int i = 0; i < pointCount; ++i) {
      const CCuePoint& point = cuePoints[i];
      if (auto err = body.writeDWord32LE(IdLabl)) return QEN_ERR(std::move(err), getFullName(), "");
      if (auto err = body.writeDWord32LE(point.label.getLength() + 5)) return QEN_ERR(std::move(err), getFullName(), "");
      if (auto err = body.writeDWord32LE(point.id)) return QEN_ERR(std::move(err), getFullName(), "");
      if (auto err = writeZeroTerminated(body, point.label)) return QEN_ERR(std::move(err), getFullName(), "");
    }
    if (auto err = writeChunkWithBody(out, IdLIST, IdAdtl, body)) return QEN_ERR(std::move(err), getFullName(), "");
  }

  // The three fixed keys are written first, then the map's items. The INFO list is written only
  // when at least one item went in.
  CWriteSeqBuffer items(256);
  if (auto err = writeWAVEINFOString(items, "INAM", infoName)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = writeWAVEINFOString(items, "ICOP", infoCopyright)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = writeWAVEINFOString(items, "ICMT", infoComment)) return QEN_ERR(std::move(err), getFullName(), "");
  for (auto it = infoItems.begin(); it != infoItems.end(); ++it)
    if (auto err = writeWAVEINFOString(items, it.key(), it.value())) return QEN_ERR(std::move(err), getFullName(), "");
  if (items.getWriteCount() > 0)
    if (auto err = writeChunkWithBody(out, IdLIST, IdINFO, items)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CWaveFile::writeWAVEINFOString(COutputStream& out, const CString& id, const CString& text) {
  // Empty text, or text with a character above 255, is left out whole rather than written with
  // '?'.
  if (text.isEmpty() || holdsWideCharacter(text)) return {};
  // The key is cut to four characters or padded with spaces: "ab" becomes "ab  ".
  unsigned char key[4] = {' ', ' ', ' ', ' '};
  for (int i = 0; i < 4 && i < id.getLength(); ++i) key[i] = (unsigned char)id[i];
  if (auto err = out.write(key, 4)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = out.writeDWord32LE(text.getLength() + 1)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = writeZeroTerminated(out, text)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// Must equal what writeSamplerChunk writes: 8 header + 36 fixed + 24 per loop + data + pad. One
// loop and no data gives 68.
long long CWaveFile::samplerChunkBytes() const {
  if (!sampler) return 0;
  const long long d = sampler->samplerData.getCapacity();
  return 8 + 36 + 24LL * sampler->loops.getItemCount() + d + (d & 1);
}

// Requires sampler to be set; completeFile checks this before calling.
CErrorCode CWaveFile::writeSamplerChunk(COutputStream& out) {
  const CSamplerInfo& record = *sampler;
  const int loopCount = record.loops.getItemCount();
  const int dataBytes = record.samplerData.getCapacity();
  CHeaderBytes header;
  header.put(IdSmpl, 4);
  // The size field leaves out the pad byte written at the end for odd data.
  header.put(36 + 24LL * loopCount + dataBytes, 4);
  for (long long value : {record.manufacturer, record.product, record.samplePeriod, record.midiUnityNote,
                          record.midiPitchFraction, record.smpteFormat, record.smpteOffset, (long long)loopCount,
                          (long long)dataBytes})
    header.put(value, 4);
  if (auto err = out.write(header.bytes, header.count)) return QEN_ERR(std::move(err), getFullName(), "");
  for (int i = 0; i < loopCount; ++i) {
    const CSampleLoop& loop = record.loops[i];
    CHeaderBytes fields;
    for (long long value : {loop.cuePointId, loop.type, loop.start, loop.end, loop.fraction, loop.playCount})
      fields.put(value, 4);
    if (auto err = out.write(fields.bytes, fields.count)) return QEN_ERR(std::move(err), getFullName(), "");
  }
  if (dataBytes > 0)
    if (auto err = out.write(record.samplerData.getData(), dataBytes)) return QEN_ERR(std::move(err), getFullName(), "");
  if (dataBytes & 1)
    if (auto err = out.writeByte(0)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

}  // namespace qen
