/*
 * Converts between the framework's CString, the plug-in's zero-terminated UTF-16 and std::string
 * in UTF-8. fromHost joins surrogate pairs and replaces lone surrogates; toHost writes code points
 * above U+FFFF as pairs and stops where the buffer ends. The UTF-8 functions use the framework's
 * own conversions.
 */
#include "kadrin-host/CHostText.h"

#include <algorithm>
#include <cctype>

#include "Core/CBuffer.h"

namespace qen {

namespace {

constexpr int Replacement = 0xFFFD;

bool isHighSurrogate(unsigned unit) noexcept { return unit >= 0xD800 && unit < 0xDC00; }
bool isLowSurrogate(unsigned unit) noexcept { return unit >= 0xDC00 && unit < 0xE000; }

}  // namespace

CString CHostText::fromHost(const Steinberg::Vst::TChar* text) {
  CString result;
  for (const Steinberg::Vst::TChar* unit = text; unit && *unit; ++unit) {
    const unsigned first = static_cast<char16_t>(*unit);
    // unit[1] is read only when first is a high surrogate; the terminator is 0, so a pair cut off
    // by the end fails the low test. For example, D83D DE00 gives 0x10000 + (0x3D<<10) + 0x200 =
    // 0x1F600.
    if (isHighSurrogate(first) && isLowSurrogate(static_cast<char16_t>(unit[1]))) {
      const unsigned second = static_cast<char16_t>(*++unit);
      result += static_cast<int>(0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00));
    } else {
      result += static_cast<int>(isHighSurrogate(first) || isLowSurrogate(first) ? Replacement : first);
    }
  }
  return result;
}

void CHostText::toHost(const CString& text, Steinberg::Vst::TChar* buffer, int size) {
  if (!buffer || size <= 0) return;
  int used = 0;
  for (int i = 0; i < text.getLength(); ++i) {
    const std::uint32_t code = text[i];
    if (code > 0xFFFF) {
      // size − 1 units are usable, one being kept for the terminator; a pair that does not fit
      // whole stops the copy.
      if (used + 2 > size - 1) break;
      buffer[used++] = static_cast<Steinberg::Vst::TChar>(0xD800 + ((code - 0x10000) >> 10));
      buffer[used++] = static_cast<Steinberg::Vst::TChar>(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      if (used + 1 > size - 1) break;
      buffer[used++] = static_cast<Steinberg::Vst::TChar>(code);
    }
  }
  // Written even for empty text, so the buffer always ends in 0.
  buffer[used] = 0;
}

std::string CHostText::utf8(const CString& text) {
  CByteBuffer bytes;
  text.convertToUTF8(bytes);
  // The string ends at the first zero byte of the converted buffer.
  return reinterpret_cast<const char*>(bytes.getData());
}

CString CHostText::fromUTF8(const std::string& text) {
  CString result;
  result.assignUTF8(reinterpret_cast<const unsigned char*>(text.c_str()));
  return result;
}

std::string CHostText::lowered(std::string text) {
  // Goes through unsigned char, so bytes above 127 are valid arguments to tolower.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

}  // namespace qen
