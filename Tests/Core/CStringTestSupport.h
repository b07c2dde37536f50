#pragma once
// Helpers shared by the CString tests: code-point views, wide strings and a stand-in array with
// the interface split, join and substArgs use.
#include <string>
#include <vector>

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

/// The members of the growable arrays that split, join and substArgs use.
template <class T>
class CTestArray {
 public:
  void clear() { items.clear(); }
  T& add(T const& value) {
    items.push_back(value);
    return items.back();
  }
  int getItemCount() const { return int(items.size()); }
  T const& operator[](int i) const { return items[std::size_t(i)]; }

  std::vector<T> items;
};

}  // namespace qen::test
