/*
 * Implements the shared encoders of COutputStream, each built only on the derived class's write.
 * encodeUTF8 turns one code point into 1 to 4 bytes, and writeTextInner stages its output with it.
 * writeString encodes into a memory buffer first so that the length prefix can go before the
 * bytes. The remaining writers emit a four-byte count followed by raw bytes.
 */
#include "Core/COutputStream.h"

#include <utility>

#include "Core/CWriteSeqBuffer.h"

namespace qen {

int COutputStream::encodeUTF8(std::uint32_t cp, unsigned char* out) noexcept {
  // Zero produces no bytes; a caller that needs a zero byte writes it itself.
  if (cp == 0) return 0;
  if (cp < 0x80) {
    out[0] = static_cast<unsigned char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    // Example: U+00E9 gives 0xC3 0xA9, with the top 5 of its 11 bits in the first byte and the low
    // 6 bits in the second.
    out[0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
    out[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    // UTF-16 surrogate halves are not characters, so they produce no bytes.
    if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
    // Example: U+20AC gives 0xE2 0x82 0xAC.
    out[0] = static_cast<unsigned char>(0xE0 | (cp >> 12));
    out[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    return 3;
  }
  if (cp <= 0x10FFFF) {
    out[0] = static_cast<unsigned char>(0xF0 | (cp >> 18));
    out[1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    return 4;
  }
  return 0;
}

CErrorCode COutputStream::writeByte(int value) {
  const unsigned char b = static_cast<unsigned char>(value);
  return write(&b, 1);
}

CErrorCode COutputStream::writeDWord32LE(long long value) {
  const unsigned long long v = static_cast<unsigned long long>(value);
  // Example: -1 gives FF FF FF FF; bits above bit 31 are discarded.
  const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                              static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
  return write(b, 4);
}

CErrorCode COutputStream::writeString(const CString& text) {
  // Encoding first tells the byte count that goes before the bytes.
  CWriteSeqBuffer encoded(256);
  CErrorCode err = text.isWideChar() ? encoded.writeTextInner(reinterpret_cast<const wchar_t*>(text.wideData()), false)
                                 : encoded.writeTextInner(text.narrowData(), false);
  if (err) return QEN_ERR(std::move(err), getFullName(), "");
  // This is the encoded byte count, not the character count, so dropped code points are already
  // excluded from it.
  const int count = encoded.getWriteCount();
  if (auto e = write(&count, 4)) return QEN_ERR(std::move(e), getFullName(), "");
  // The buffered bytes are copied to this stream only after the prefix has been written.
  return encoded.exportToStream(*this);
}

CErrorCode COutputStream::writeASCIIString(const CString& text) {
  // A wide text fails before the count is written, so nothing reaches the stream.
  if (text.isWideChar())
    return QEN_ERR({}, getFullName(),
                   "@qenstr_COutputStream_writeASCIIString_NotASCIIString Not an ASCII string supplied: %1.", text);
  const int count = text.getLength();
  if (auto err = write(&count, 4)) return QEN_ERR(std::move(err), getFullName(), "");
  return write(text.narrowData(), count);
}

CErrorCode COutputStream::writeDataField(const CByteBuffer& data) {
  // The capacity is written, not a fill count, so any unused bytes at the end of the buffer are
  // written as well.
  const int count = data.getCapacity();
  if (auto err = write(&count, 4)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = write(data.getData(), count)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

}  // namespace qen
