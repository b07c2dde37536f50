// Reading the metadata chunks of a wave file: cue points with their labels and regions, the
// INFO texts and the sampler chunk. Values are kept exactly as stored; text is taken byte for
// byte as characters 0 to 255.
#include <utility>

#include "Other/CWaveFile.h"
#include "Other/CWaveFileIds.h"

namespace qen {

using namespace waveids;

// Measures the bytes between the current read position and the stream's end. A count above those
// bytes, or above 0x7FFFFFF0, gives an error. Callers can then cast the count to int and size
// buffers from it.
CErrorCode CWaveFile::checkStreamHolds(long long count) {
  long long position = 0, size = 0;
  if (auto err = inStream->getPosition(position)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = inStream->getSize(size)) return QEN_ERR(std::move(err), getFullName(), "");
  const long long held = size > position ? size - position : 0;
  // A size field is checked against the bytes really there before memory is set aside for
  // it, so a damaged header cannot ask for gigabytes.
  if (count > held)
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CWaveFile_readChunk_BeyondEnd Chunk data of %1 bytes runs past the end of the file "
                   "(%2 bytes left).",
                   dec(count), dec(held));
  // Chunk sizes are 32-bit: a real file may hold a piece too big for one buffer.
  if (count > 0x7FFFFFF0LL)
    return QEN_ERR({}, getFullName(), "@qenstr_CWaveFile_readChunk_TooLarge Chunk data of %1 bytes is too large.",
                   dec(count));
  return {};
}

CErrorCode CWaveFile::readChunkText(long long count, CString& text) {
  // The check runs before the string is sized. A damaged size fails here, before it can reach
  // setLengthInitASCII, and int(count) cannot overflow.
  if (auto err = checkStreamHolds(count)) return QEN_ERR(std::move(err), getFullName(), "");
  CString read;
  read.setLengthInitASCII(int(count));
  if (auto err = inStream->read(read.narrowData(), int(count))) return QEN_ERR(std::move(err), getFullName(), "");
  read.findZeroAndShrink();
  // text is assigned only after the whole read succeeds, so a failed read leaves the caller's
  // string as it was.
  text = std::move(read);
  return {};
}

// ---------------------------------------------------------------------------------------------
// Cue points, labels and regions

CErrorCode CWaveFile::readWAVECuePoints(long long size) {
  // Each cue record takes 24 bytes: three dwords are read and 12 are skipped. Every record is
  // checked against left before it is read, so a count larger than the chunk stops with an error
  // rather than reading into the next chunk.
  long long left = size;
  long long count = 0;
  if (auto err = checkDataLeft(left, 4)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = inStream->readDWord32LE(count)) return QEN_ERR(std::move(err), getFullName(), "");
  for (long long i = 0; i < count; ++i) {
    if (auto err = checkDataLeft(left, 24)) return QEN_ERR(std::move(err), getFullName(), "");
    long long name = 0, position = 0, chunkId = 0;
    if (auto err = inStream->readDWord32LE(name)) return QEN_ERR(std::move(err), getFullName(), "");
    if (auto err = inStream->readDWord32LE(position)) return QEN_ERR(std::move(err), getFullName(), "");
    if (auto err = inStream->readDWord32LE(chunkId)) return QEN_ERR(std::move(err), getFullName(), "");
    // Chunk start, block start and sample offset only matter for wave-list files.
    if (auto err = inStream->skip(12)) return QEN_ERR(std::move(err), getFullName(), "");
    // Points that lie in another chunk are dropped only after all 24 bytes are consumed, so the
    // stream stays on the next record. A later labl or ltxt for such an id finds no point.
    if (chunkId != IdData) continue;
    CCuePoint& point = cuePoints.add();
    point.id = name;
    point.position = position;
    point.chunkId = chunkId;
  }
  return {};
}

// Only INFO and adtl lists are walked. Any other list type returns right after its type word.
// Sub-chunks are read until left runs out.
CErrorCode CWaveFile::readWAVELIST(long long size) {
  long long left = size;
  long long type = 0;
  if (auto err = checkDataLeft(left, 4)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = inStream->readDWord32LE(type)) return QEN_ERR(std::move(err), getFullName(), "");
  if (type != IdINFO && type != IdAdtl) return {};
  // parsePos counts the type word only for lists that are walked further.
  parsePos += 4;
  while (left > 0) {
    long long id = 0, chunkSize = 0, chunkEnd = 0;
    if (auto err = readDataHeader(left, id, chunkSize, chunkEnd)) return QEN_ERR(std::move(err), getFullName(), "");
    if (type == IdAdtl) {
      if (id == IdLabl) {
        if (auto err = readWAVEListADTLlabl(chunkSize)) return QEN_ERR(std::move(err), getFullName(), "");
      } else if (id == IdLtxt) {
        if (auto err = readWAVEListADTLltxt(chunkSize)) return QEN_ERR(std::move(err), getFullName(), "");
      }
    } else {
      // The id's low byte comes first, as in the file, so keyText holds the four characters in
      // file order and compares directly with "INAM".
      const unsigned char key[4] = {(unsigned char)id, (unsigned char)(id >> 8), (unsigned char)(id >> 16),
                                    (unsigned char)(id >> 24)};
      CString keyText;
      keyText.assign(reinterpret_cast<const char*>(key), 4);
      CString text;
      if (auto err = readChunkText(chunkSize, text)) return QEN_ERR(std::move(err), getFullName(), "");
      // Three keys fill their own fields, and every other key goes into infoItems. A key that
      // appears twice keeps its last text.
      if (keyText == "INAM")
        infoName = std::move(text);
      else if (keyText == "ICMT")
        infoComment = std::move(text);
      else if (keyText == "ICOP")
        infoCopyright = std::move(text);
      else
        infoItems[keyText] = std::move(text);
    }
    // Seeking to chunkEnd after every sub-chunk keeps the walk aligned. This matters when a
    // handler read less than the sub-chunk held, or when the id was not one handled here.
    if (auto err = inStream->setPosition(chunkEnd)) return QEN_ERR(std::move(err), getFullName(), "");
    parsePos = chunkEnd;
  }
  return {};
}

// Reads a cue id followed by label text. The text goes to the first cue point with that id; an id
// with no point is ignored. The stream is left wherever reading stopped, for the caller's seek.
CErrorCode CWaveFile::readWAVEListADTLlabl(long long size) {
  long long left = size;
  if (auto err = checkDataLeft(left, 4)) return QEN_ERR(std::move(err), getFullName(), "");
  // No text, or a single byte that can only be its terminator.
  if (left <= 1) return {};
  long long id = 0;
  if (auto err = inStream->readDWord32LE(id)) return QEN_ERR(std::move(err), getFullName(), "");
  for (int i = 0; i < cuePoints.getItemCount(); ++i) {
    if (cuePoints[i].id != id) continue;
    // All bytes still left in the chunk are read as the label, so a terminator and pad byte can be
    // part of the read.
    if (auto err = readChunkText(left, cuePoints[i].label)) return QEN_ERR(std::move(err), getFullName(), "");
    return {};
  }
  return {};
}

// Reads the id, length and purpose dwords. Only a region purpose sets a length, and only on the
// first point with a matching id. Any text after the three dwords is not read.
CErrorCode CWaveFile::readWAVEListADTLltxt(long long size) {
  long long left = size;
  if (auto err = checkDataLeft(left, 12)) return QEN_ERR(std::move(err), getFullName(), "");
  if (left <= 1) return {};
  long long id = 0, length = 0, purpose = 0;
  if (auto err = inStream->readDWord32LE(id)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = inStream->readDWord32LE(length)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = inStream->readDWord32LE(purpose)) return QEN_ERR(std::move(err), getFullName(), "");
  if (purpose != IdRgn) return {};
  for (int i = 0; i < cuePoints.getItemCount(); ++i) {
    if (cuePoints[i].id == id) {
      cuePoints[i].length = length;
      break;
    }
  }
  return {};
}

// ---------------------------------------------------------------------------------------------
// Sampler chunk

CErrorCode CWaveFile::readWAVEsmpl(long long size) {
  long long left = size;
  if (auto err = checkDataLeft(left, 36)) return QEN_ERR(std::move(err), getFullName(), "");
  // The record is attached to sampler before its body is read, and readSamplerBody fills it in
  // place.
  sampler = new CSamplerInfo;
  if (!sampler)
    return QEN_ERR({}, getFullName(), "@qenstr_CWaveFile_readWAVEsmpl_OutOfMemory Out of memory reading the sampler chunk.");
  if (auto err = readSamplerBody(*sampler, left)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// Reads seven header dwords into the record in field order, then the loop count and the byte count
// of the data that follows the loops. Each loop is six dwords, or 24 bytes.
CErrorCode CWaveFile::readSamplerBody(CSamplerInfo& record, long long& left) {
  auto outOfMemory = [] {
    return QEN_ERR({}, getFullName(), "@qenstr_CWaveFile_readWAVEsmpl_OutOfMemory Out of memory reading the sampler chunk.");
  };
  long long* const header[] = {&record.manufacturer,      &record.product,     &record.samplePeriod,
                               &record.midiUnityNote,     &record.midiPitchFraction,
                               &record.smpteFormat,       &record.smpteOffset};
  for (long long* value : header)
    if (auto err = inStream->readDWord32LE(*value)) return QEN_ERR(std::move(err), getFullName(), "");
  long long loopCount = 0, dataBytes = 0;
  if (auto err = inStream->readDWord32LE(loopCount)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = inStream->readDWord32LE(dataBytes)) return QEN_ERR(std::move(err), getFullName(), "");

  // The loop bytes are checked before setItemCount allocates. A damaged count of 0xFFFFFFFF asks
  // for about 103 GB; it fails here instead of at allocation, and the stream limit keeps
  // int(loopCount) in range.
  if (auto err = checkDataLeft(left, 24 * loopCount)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = checkStreamHolds(24 * loopCount)) return QEN_ERR(std::move(err), getFullName(), "");
  if (!record.loops.setItemCount(int(loopCount))) return outOfMemory();
  for (int i = 0; i < int(loopCount); ++i) {
    CSampleLoop& loop = record.loops[i];
    long long* const fields[] = {&loop.cuePointId, &loop.type, &loop.start, &loop.end, &loop.fraction, &loop.playCount};
    for (long long* value : fields)
      if (auto err = inStream->readDWord32LE(*value)) return QEN_ERR(std::move(err), getFullName(), "");
  }

  // The trailing data is checked the same way. The writer treats the buffer's capacity as the data
  // length, in samplerChunkBytes and writeSamplerChunk, so only increaseCapacity sets that length.
  if (dataBytes > 0) {
    if (auto err = checkDataLeft(left, dataBytes)) return QEN_ERR(std::move(err), getFullName(), "");
    if (auto err = checkStreamHolds(dataBytes)) return QEN_ERR(std::move(err), getFullName(), "");
    if (!record.samplerData.increaseCapacity(int(dataBytes))) return outOfMemory();
    if (auto err = inStream->read(record.samplerData.getData(), int(dataBytes)))
      return QEN_ERR(std::move(err), getFullName(), "");
  }
  return {};
}

}  // namespace qen
