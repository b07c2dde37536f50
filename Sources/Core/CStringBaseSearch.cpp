// Search, cutting, replacing, argument substitution and wildcard matching of CStringBase.
#include <cstring>

#include "Core/CString.h"
#include "Core/CStringBase.h"

namespace qen {

namespace {

// Unsigned widening, so a narrow needle compares with wide text code by code.
inline std::uint32_t codeOf(unsigned char c) noexcept { return c; }
inline std::uint32_t codeOf(wchar_t c) noexcept { return static_cast<std::uint32_t>(c); }
inline std::uint32_t codeOf(std::uint32_t c) noexcept { return c; }

}  // namespace

// ---- search ----

template <class A, int S, class D>
template <class T>
int CStringBase<A, S, D>::findRange(T const* needle, int len, int first) const noexcept {
  // A null or empty needle, a start outside the text, or a needle longer than what remains gives
  // -1, so the loop's bounds never read past the text.
  if (!needle || len <= 0 || first < 0 || first >= length || len > length - first) return -1;
  // Only a narrow needle in narrow text can use the byte search memmem; every other mix compares
  // code by code below.
  if constexpr (sizeof(T) == 1) {
    if (!wide) {
      void const* hit = ::memmem(narrowData() + first, std::size_t(length - first), needle, std::size_t(len));
      return hit ? int(static_cast<unsigned char const*>(hit) - narrowData()) : -1;
    }
  }
  const std::uint32_t head = codeOf(needle[0]);
  for (int i = first; i <= length - len; ++i) {
    if ((*this)[i] != head) continue;
    int k = 1;
    while (k < len && (*this)[i + k] == codeOf(needle[k])) ++k;
    if (k == len) return i;
  }
  return -1;
}

template <class A, int S, class D>
int CStringBase<A, S, D>::find(char const* needle, int first) const noexcept {
  // A null needle gives -1; the length comes from strlen, so the needle must be zero-terminated.
  return needle ? findInner(needle, int(std::strlen(needle)), first) : -1;
}

template <class A, int S, class D>
int CStringBase<A, S, D>::findInner(char const* needle, int len, int first) const noexcept {
  return findRange(reinterpret_cast<unsigned char const*>(needle), len, first);
}

template <class A, int S, class D>
int CStringBase<A, S, D>::findInner(wchar_t const* needle, int len, int first) const noexcept {
  return findRange(needle, len, first);
}

template <class A, int S, class D>
int CStringBase<A, S, D>::find(CStringBase const& needle, int first) const noexcept {
  // Dispatches on the needle's own width; the searched text's width is handled inside findRange.
  return needle.wide ? findRange(needle.wideData(), needle.length, first)
                     : findRange(needle.narrowData(), needle.length, first);
}

template <class A, int S, class D>
template <class T>
int CStringBase<A, S, D>::rfindInner(T const* needle, int len, int start) const noexcept {
  // start is the last position a match may begin at: with length 10 and a needle of 3, start -1
  // and start 9 both begin at 7, and a match may run past start.
  if (!needle || len <= 0 || start < -1) return -1;
  const int last = length - len;
  if (last < 0) return -1;
  if (start == -1 || start > last) start = last;
  for (int i = start; i >= 0; --i) {
    int k = 0;
    while (k < len && (*this)[i + k] == codeOf(needle[k])) ++k;
    if (k == len) return i;
  }
  return -1;
}

template <class A, int S, class D>
int CStringBase<A, S, D>::rfind(CStringBase const& needle, int start) const noexcept {
  return needle.wide ? rfindInner(needle.wideData(), needle.length, start)
                     : rfindInner(needle.narrowData(), needle.length, start);
}

template <class A, int S, class D>
int CStringBase<A, S, D>::findCodePoint(std::uint32_t cp, int start) const noexcept {
  if (start < 0 || start >= length) return -1;
  if (!wide) {
    // Narrow text holds no code above 255, so such a code cannot be found.
    if (cp > 255) return -1;
    void const* hit = std::memchr(narrowData() + start, int(cp), std::size_t(length - start));
    return hit ? int(static_cast<unsigned char const*>(hit) - narrowData()) : -1;
  }
  for (int i = start; i < length; ++i)
    if (wideData()[i] == cp) return i;
  return -1;
}

template <class A, int S, class D>
int CStringBase<A, S, D>::findChar(char ch, int start) const noexcept {
  return findCodePoint(static_cast<unsigned char>(ch), start);
}

template <class A, int S, class D>
int CStringBase<A, S, D>::rfindChar(char ch, int start) const noexcept {
  if (length == 0 || start < -1) return -1;
  // start -1, or a start past the end, searches from the last character; memrchr then scans bytes
  // 0..start inclusive.
  if (start == -1 || start >= length) start = length - 1;
  const std::uint32_t cp = static_cast<unsigned char>(ch);
  if (!wide) {
    unsigned char const* bytes = narrowData();
    const void* found = memrchr(bytes, int(cp), std::size_t(start) + 1);
    return found ? int(static_cast<unsigned char const*>(found) - bytes) : -1;
  }
  for (int i = start; i >= 0; --i)
    if (wideData()[i] == cp) return i;
  return -1;
}

// ---- cutting and editing ----

template <class A, int S, class D>
D CStringBase<A, S, D>::substr(int start, int count) const {
  if (start < 0) start = 0;
  if (start > length) start = length;
  const int available = length - start;
  // count -1, or a count that is too large, takes the rest, and a start outside the text is
  // clamped, so substr never fails; a count below 1 gives empty text. Wide text is copied four
  // bytes per character.
  if (count == -1 || count > available) count = available;
  D result;
  if (count < 1) return result;
  result.setLengthInit(count, wide);
  std::memcpy(result.data, static_cast<unsigned char const*>(data) + std::size_t(start) * (wide ? 4 : 1),
              std::size_t(count) * (wide ? 4 : 1));
  return result;
}

template <class A, int S, class D>
void CStringBase<A, S, D>::replace(int pos, int count, CStringBase const& text) {
  // This string is truncated before text is appended, so replacing a string with itself goes
  // through a copy.
  if (&text == this) {
    const D copy(self());
    replace(pos, count, copy);
    return;
  }
  if (pos < 0) pos = 0;
  // A position at or past the end appends.
  if (pos >= length) {
    append(text);
    return;
  }
  // A negative or too large count removes to the end: replace(1, 2, "-") on abcdef keeps def,
  // truncates to a and gives a-def.
  const int tail = (count < 0 || count >= length - pos) ? length : pos + count;
  const D kept = substr(tail, -1);
  setLength(pos, true);
  append(text);
  append(kept);
}

template <class A, int S, class D>
void CStringBase<A, S, D>::replace(int pos, int count, char const* text) {
  const D copy(text);
  replace(pos, count, copy);
}

template <class A, int S, class D>
void CStringBase<A, S, D>::replace(CStringBase const& from, CStringBase const& to) {
  if (from.length == 0) return;
  int hit = find(from, 0);
  if (hit < 0) return;
  // Built in a new string from the pieces between the hits, so inserted text is never searched.
  D result;
  // The result takes this string's width from the start.
  if (wide) result.forceWideCharNoCheck();
  int pos = 0;
  while (hit >= 0) {
    result.appendRange(*this, pos, hit - pos);
    result.append(to);
    // Searching resumes after the whole match, so occurrences never overlap: in aaa, replacing aa
    // with b gives ba.
    pos = hit + from.length;
    hit = find(from, pos);
  }
  result.appendRange(*this, pos, length - pos);
  takeOver(result);
}

template <class A, int S, class D>
void CStringBase<A, S, D>::replace(char const* from, char const* to) {
  const D f(from), t(to);
  replace(f, t);
}

template <class A, int S, class D>
D CStringBase<A, S, D>::substArgs(CArray<D const*, 32> const& args) const {
  // %1 to %9 insert args[0] to args[8], %% gives one percent sign, and a percent before any other
  // character drops both; a missing or null argument inserts nothing. With args 3 and 5, "%1 of
  // %2" gives "3 of 5".
  const int count = args.getItemCount();
  D result;
  if (wide) result.forceWideCharNoCheck();
  int i = 0;
  while (i < length) {
    int next = findCodePoint('%', i);
    if (next < 0) next = length;
    result.appendRange(*this, i, next - i);
    if (next >= length) break;
    if (next + 1 >= length) break;  // a percent sign at the very end disappears
    const std::uint32_t c = (*this)[next + 1];
    if (c == '%') {
      result += '%';
    } else if (c >= '1' && c <= '9') {
      const int k = int(c - '1');
      if (k < count && args[k]) result.append(*args[k]);
    }
    i = next + 2;
  }
  return result;
}

// ---- wildcards ----

template <class A, int S, class D>
bool CStringBase<A, S, D>::doPatternMatch(CStringBase const& pattern, int textPos, int patternPos) const noexcept {
  // Greedy matching with one back-tracking point (the latest asterisk): the same answers as the
  // recursive definition, without its deep recursion and exponential worst case.
  const int n = length, m = pattern.length;
  // Positions are clamped into the text and the pattern, so any start is accepted.
  int t = textPos < 0 ? 0 : textPos > n ? n : textPos;
  int p = patternPos < 0 ? 0 : patternPos > m ? m : patternPos;
  int starP = -1, starT = 0;
  while (t < n) {
    // An asterisk first matches nothing; starP and starT record where to retry.
    if (p < m && pattern[p] == '*') {
      starP = ++p;
      starT = t;
    } else if (p < m && (pattern[p] == '?' || pattern[p] == (*this)[t])) {
      ++p;
      ++t;
    } else if (starP >= 0) {
      p = starP;
      t = ++starT;
    } else {
      return false;
    }
  }
  while (p < m && pattern[p] == '*') ++p;
  return p == m;
}

using CStringBaseInst = CStringBase<CQenMemAllocator, 27, CString>;
// These explicit instantiations supply the CString configuration to other files, since the
// definitions live only here.
template int CStringBaseInst::find(char const*, int) const noexcept;
template int CStringBaseInst::findInner(char const*, int, int) const noexcept;
template int CStringBaseInst::findInner(wchar_t const*, int, int) const noexcept;
template int CStringBaseInst::find(CStringBaseInst const&, int) const noexcept;
template int CStringBaseInst::rfind(CStringBaseInst const&, int) const noexcept;
template int CStringBaseInst::rfindInner<unsigned char>(unsigned char const*, int, int) const noexcept;
template int CStringBaseInst::rfindInner<wchar_t>(wchar_t const*, int, int) const noexcept;
template int CStringBaseInst::findChar(char, int) const noexcept;
template int CStringBaseInst::rfindChar(char, int) const noexcept;
template int CStringBaseInst::findCodePoint(std::uint32_t, int) const noexcept;
template CString CStringBaseInst::substr(int, int) const;
template void CStringBaseInst::replace(int, int, CStringBaseInst const&);
template void CStringBaseInst::replace(int, int, char const*);
template void CStringBaseInst::replace(CStringBaseInst const&, CStringBaseInst const&);
template void CStringBaseInst::replace(char const*, char const*);
template CString CStringBaseInst::substArgs(CArray<CString const*, 32> const&) const;
template bool CStringBaseInst::doPatternMatch(CStringBaseInst const&, int, int) const noexcept;

}  // namespace qen
