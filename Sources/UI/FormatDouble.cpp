/*
 * Checks a printf-style format taken from the mark-up before any number is written through it.
 * isOneDoubleFormat walks the bytes, skipping plain text and "%%", and demands exactly one
 * conversion of a double. formatDouble narrows the text to bytes, checks it, and only then hands
 * it to snprintf.
 */
#include "UI/FormatDouble.h"

#include <cstdio>
#include <cstring>

namespace qen {

namespace {

bool isDigit(unsigned char c) noexcept { return c >= '0' && c <= '9'; }

}  // namespace

bool isOneDoubleFormat(const CString& format) noexcept {
  if (format.isWideChar()) return false;
  const auto* text = reinterpret_cast<const unsigned char*>(format.narrowData());
  const int length = format.getLength();
  int conversions = 0;
  for (int i = 0; i < length; ++i) {
    if (text[i] != '%') continue;
    // The byte after a '%' decides the case: a second '%' is a literal and counts as no
    // conversion, so "%5.1f%%" holds one conversion.
    ++i;
    if (i < length && text[i] == '%') continue;
    while (i < length && std::strchr("-+ #0", text[i]) && text[i]) ++i;
    while (i < length && isDigit(text[i])) ++i;
    if (i < length && text[i] == '.') {
      ++i;
      while (i < length && isDigit(text[i])) ++i;
    }
    // For printf, "%lf" means the same as "%f", so the length letter is let through for the
    // double.
    if (i < length && text[i] == 'l') ++i;
    // Any other conversion letter fails at once, e.g. "%d" or "%s", since it would read an
    // argument that is not the one double passed.
    if (i >= length || !text[i] || !std::strchr("aAeEfFgG", text[i])) return false;
    ++conversions;
  }
  // No conversion ("dB") fails as well, so snprintf always gets a format that consumes exactly its
  // one value.
  return conversions == 1;
}

CString formatDouble(const CString& format, double value) {
  // The standard formatter reads bytes: wide code points are cut to 8 bits before the check.
  const CString bytes = format.convertToASCII();
  if (!isOneDoubleFormat(bytes)) return CString();
  char line[128];
  std::snprintf(line, sizeof line, reinterpret_cast<const char*>(bytes.narrowData()), value);
  return CString(line);
}

}  // namespace qen
