#pragma once
// Helpers shared by the CString tests: code-point views and wide strings.
#include <string>

#include "Core/CString.h"

namespace qen::test {

inline std::u32string codes(CString const& s) {
  std::u32string r;
  for (int i = 0; i < s.getLength(); ++i) r += char32_t(s[i]);
  return r;
}

inline CString wideOf(char const* text) {
  CString s;
  s.forceWideCharNoCheck();
  s.append(text);
  return s;
}

inline CString fromCodes(std::u32string const& cps) {
  CString s;
  for (char32_t c : cps) s += int(c);
  return s;
}

}  // namespace qen::test
