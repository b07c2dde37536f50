#include "Core/CTextReaderLine.h"

#include <cstring>
#include <utility>

#include "Core/CInputStream.h"

namespace qen {

CErrorCode CTextReaderLine::CCharReader::fillBuffer() {
  unsigned char* const start = buffer->getData();
  if (remaining > 0 && readPos != start) std::memmove(start, readPos, std::size_t(remaining));
  readPos = start;
  int count = buffer->getCapacity() - remaining;
  if (auto err = stream->readStreamed(start + remaining, count)) return QEN_ERR(std::move(err), getFullName(), "");
  remaining += count;
  return {};
}

CErrorCode CTextReaderLine::CCharReaderUTF8::decodeNextChar(int& code) {
  for (;;) {
    unsigned char const* const before = readPos;
    code = int(readCharUTF8(readPos, remaining));
    if (code != 0) return {};
    // A zero byte is consumed like a character but is none; skipped bytes are never zero.
    if (readPos > before && readPos[-1] == 0) continue;
    // The buffer is used up or ends inside a sequence. A refill may bring only part of what is
    // missing (a pipe delivers what it has) or only more malformed bytes, so only a stream
    // that has nothing more marks the end.
    const int held = remaining;
    if (auto err = fillBuffer()) return QEN_ERR(std::move(err), getFullName(), "");
    if (remaining == held) return {};
  }
}

template <typename Unit>
CErrorCode CTextReaderLine::CCharReader::readUnit(Unit& unit, bool& got) {
  got = false;
  // A refill may bring fewer bytes than a unit needs (a pipe delivers what it has); only a
  // stream that has nothing more ends the text, and a last incomplete unit is ignored.
  while (remaining < int(sizeof(Unit))) {
    const int held = remaining;
    if (auto err = fillBuffer()) return QEN_ERR(std::move(err), getFullName(), "");
    if (remaining == held) return {};
  }
  std::memcpy(&unit, readPos, sizeof(Unit));
  readPos += sizeof(Unit);
  remaining -= int(sizeof(Unit));
  got = true;
  return {};
}

CErrorCode CTextReaderLine::CCharReaderASCII::decodeNextChar(int& code) {
  std::uint8_t unit = 0;
  bool got = false;
  if (auto err = readUnit(unit, got)) return QEN_ERR(std::move(err), getFullName(), "");
  code = got ? int(unit) : 0;
  return {};
}

CErrorCode CTextReaderLine::CCharReader16::decodeNextChar(int& code) {
  std::uint16_t unit = 0;
  bool got = false;
  if (auto err = readUnit(unit, got)) return QEN_ERR(std::move(err), getFullName(), "");
  code = got ? int(unit) : 0;
  return {};
}

CErrorCode CTextReaderLine::CCharReader32::decodeNextChar(int& code) {
  std::uint32_t unit = 0;
  bool got = false;
  if (auto err = readUnit(unit, got)) return QEN_ERR(std::move(err), getFullName(), "");
  // Units beyond the int range cannot be characters; they read as the replacement character.
  code = !got ? 0 : unit > 0x7FFFFFFFu ? 0xFFFD : int(unit);
  return {};
}

template <class Decoder>
void CTextReaderLine::CLineReader<Decoder>::setStream(CInputStream* stream, CByteBuffer* buffer) {
  this->stream = stream;
  this->buffer = buffer;
  this->readPos = buffer->getData();
  this->remaining = 0;
}

template <class Decoder>
CErrorCode CTextReaderLine::CLineReader<Decoder>::readLine(CString& line, int& terminator) {
  line.assign("", 0);
  // Room is reserved ahead and grown by half, so long lines cost few reallocations.
  int room = 80;
  line.setLength(room, false);
  int count = 0;
  for (;;) {
    int code = 0;
    if (auto err = this->decodeNextChar(code)) {
      line.setLength(count, true);
      return QEN_ERR(std::move(err), getFullName(), "");
    }
    if (code == 0 || code == 10) {
      terminator = code;
      line.setLength(count, true);
      return {};
    }
    if (code == 13) continue;
    if (count == room) {
      room = room * 3 / 2;
      line.setLength(room, true);
    }
    if (code > 255 && !line.isWideChar()) line.forceWideCharNoCheck();
    if (line.isWideChar())
      line.wideData()[count++] = std::uint32_t(code);
    else
      line.narrowData()[count++] = static_cast<unsigned char>(code);
  }
}

CTextReaderLine::~CTextReaderLine() {
  lineReader.reset();
  if (auto err = file.close()) {
    err->echoLines();
  }
}

CErrorCode CTextReaderLine::open(CString const& fileName, int newEncoding) {
  auto outOfMemory = [&] {
    return QEN_ERR({}, getFullName(), "@qenstr_CTextReaderLine_open_OutOfMemory Out of memory opening '%1'.",
                   fileName);
  };
  if (newEncoding != encoding) {
    CLineReaderBase* reader = nullptr;
    switch (newEncoding) {
      case TextEncodingUTF8: reader = new CLineReaderUTF8; break;
      case TextEncoding16: reader = new CLineReader16; break;
      case TextEncoding32: reader = new CLineReader32; break;
      case TextEncoding8: reader = new CLineReaderASCII; break;
      default:
        return QEN_ERR({}, getFullName(), "@qenstr_CTextReaderLine_open_UnknownEncoding Unknown text encoding %1.",
                       CString::itos(newEncoding, 0, 10));
    }
    if (!reader) return outOfMemory();
    encoding = newEncoding;
    lineReader = reader;
  }
  if (buffer.getCapacity() < BufferSize && !buffer.increaseCapacity(BufferSize)) return outOfMemory();
  if (auto err = file.open(fileName, false)) {
    // The line reader must not go on with what was left of an earlier file.
    lineReader->setStream(&file, &buffer);
    return QEN_ERR(std::move(err), getFullName(), "");
  }
  lineReader->setStream(&file, &buffer);
  return {};
}

CErrorCode CTextReaderLine::readLine(CString& line, int& terminator) {
  if (!lineReader) {
    line.assign("", 0);
    terminator = 0;
    return QEN_ERR({}, getFullName(), "@qenstr_CTextReaderLine_readLine_NotOpen No file is open for reading lines.");
  }
  return lineReader->readLine(line, terminator);
}

}  // namespace qen
