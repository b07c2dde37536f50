// Assignment, UTF-8 encoding, splitting and joining of CString.
#include "Core/CString.h"

#include <algorithm>
#include <cstring>

namespace qen {

CString& CString::operator=(CString const& other) {
  // Without this check, the wide path would empty this string, and with it the source, before
  // copying.
  if (&other == this) return *this;
  if (!other.isWideChar()) {
    assign(reinterpret_cast<char const*>(other.narrowData()), other.getLength());
    return *this;
  }
  // Emptying first means forceWideCharNoCheck widens no characters. The setLength that follows
  // need not keep the old content, and the copy then moves 4 bytes per code point.
  setLength(0, false);
  if (!isWideChar()) forceWideCharNoCheck();
  setLength(other.getLength(), false);
  std::memcpy(wideData(), other.wideData(), std::size_t(other.getLength()) * 4);
  return *this;
}

CString& CString::operator=(CString&& other) noexcept {
  takeOver(other);
  return *this;
}

CString& CString::operator=(char const* text) {
  // A null text assigns the empty string.
  assign(text, text ? int(std::strlen(text)) : 0);
  return *this;
}

void CString::encodeUTF8(CByteBuffer& out, bool path) const {
  CByteBuffer buffer;
  int used = 0;
  // Room for bytes more and the terminator; false when the heap refuses it.
  auto reserve = [&](int bytes) {
    if (used + bytes + 1 <= buffer.getCapacity()) return true;
    int c = buffer.getCapacity();
    while (c < used + bytes + 1) c = c + c / 2 + 1;
    return buffer.increaseCapacity(c);
  };
  // A text cut short could name another file: a text the heap has no room for becomes empty.
  auto giveEmpty = [&] {
    CByteBuffer empty;
    empty.allocinit(1);
    empty[0] = 0;
    out.moveFrom(empty);
  };
  // length+1 bytes fit plain ASCII exactly. Narrow characters 128 to 255 take two bytes each, so
  // reserve grows the buffer for them.
  if (!buffer.increaseCapacity(getLength() + 1)) return giveEmpty();
  // Plain ASCII, what paths and settings keys nearly always are, is copied whole.
  if (!isWideChar()) {
    const int length = getLength();
    const unsigned char* text = narrowData();
    if (isPlainASCII(text, length)) {
      unsigned char* const bytes = buffer.getData();
      std::memcpy(bytes, text, std::size_t(length));
      if (path) std::replace(bytes, bytes + length, static_cast<unsigned char>('\\'), static_cast<unsigned char>('/'));
      buffer[length] = 0;
      out.moveFrom(buffer);
      return;
    }
  }
  for (int i = 0; i < getLength(); ++i) {
    std::uint32_t cp = (*this)[i];
    if (path && cp == '\\') cp = '/';
    unsigned char bytes[4];
    int n;
    if (cp < 0x80) {
      bytes[0] = static_cast<unsigned char>(cp), n = 1;
    } else if (cp < 0x800) {
      bytes[0] = static_cast<unsigned char>(192 | cp >> 6);
      bytes[1] = static_cast<unsigned char>(128 | (cp & 63)), n = 2;
    } else if (cp < 0x10000) {
      if (cp >= 0xD800 && cp <= 0xDFFF) continue;  // surrogates cannot be carried
      bytes[0] = static_cast<unsigned char>(224 | cp >> 12);
      bytes[1] = static_cast<unsigned char>(128 | ((cp >> 6) & 63));
      bytes[2] = static_cast<unsigned char>(128 | (cp & 63)), n = 3;
    } else if (cp <= 0x10FFFF) {
      bytes[0] = static_cast<unsigned char>(240 | cp >> 18);
      bytes[1] = static_cast<unsigned char>(128 | ((cp >> 12) & 63));
      bytes[2] = static_cast<unsigned char>(128 | ((cp >> 6) & 63));
      bytes[3] = static_cast<unsigned char>(128 | (cp & 63)), n = 4;
    } else {
      continue;
    }
    if (!reserve(n)) return giveEmpty();
    std::memcpy(buffer.getData() + used, bytes, std::size_t(n));
    used += n;
  }
  buffer[used] = 0;
  (void)buffer.increaseCapacity(used + 1);  // shrinking never fails
  out.moveFrom(buffer);
}

// Example with ',': "a,,b" gives "a", "" and "b"; "a," gives "a" and ""; with skipEmpty set, both
// give only the non-empty pieces.
void CString::split(CStructArray<CString, 32>& parts, int separator, bool skipEmpty) const {
  parts.clear();
  const int len = getLength();
  int g = 0;
  for (;;) {
    if (g >= len) {
      // The piece after a trailing separator.
      if (!skipEmpty && len > 0) parts.add(CString());
      return;
    }
    const int s = findCodePoint(static_cast<std::uint32_t>(separator), g);
    if (s < 0) {
      parts.add(substr(g, -1));
      return;
    }
    if (s > g)
      parts.add(substr(g, s - g));
    else if (!skipEmpty)
      parts.add(CString());
    g = s + 1;
  }
}

void CString::join(CStructArray<CString, 32> const& parts, int separator) {
  clear();
  const int n = parts.getItemCount();
  for (int i = 0; i < n; ++i) {
    // The separator is added as a code point, so one above 255 makes the result wide.
    if (i > 0) *this += separator;
    append(parts[i]);
  }
}

// The result starts narrow and becomes wide if s is wide.
CString operator+(char const* text, CString const& s) {
  CString result(text);
  result.append(s);
  return result;
}

}  // namespace qen
