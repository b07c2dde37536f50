// Storage, UTF-8 decoding, comparison, concatenation and case of CStringBase.
#include "Core/CStringBase.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "Core/CString.h"
#include "Core/InitOrder.h"

namespace qen {

namespace {

constexpr int NarrowMargin = 8;   // characters an exact-size or grown narrow block has to spare
constexpr int WideMargin = 32;    // bytes (8 code points) the same for a wide block
constexpr int UTF8Reservation = 32;

enum class EDecode { Decoded, End, Incomplete };

// The first 8 (4) bytes at p as a number that orders as the bytes do.
std::uint64_t orderedWord64(unsigned char const* p) noexcept {
  std::uint64_t word;
  std::memcpy(&word, p, 8);
  return __builtin_bswap64(word);
}
std::uint32_t orderedWord32(unsigned char const* p) noexcept {
  std::uint32_t word;
  std::memcpy(&word, p, 4);
  return __builtin_bswap32(word);
}

// memcmp's order of n bytes (only the sign counts). Keys of a map are short and mostly differ
// in their first character or share a prefix: compared in place, a word at a time (the last
// word overlaps the one before), without the library call.
int compareBytes(unsigned char const* a, unsigned char const* b, int n) noexcept {
  if (n <= 0) return 0;
  if (a[0] != b[0]) return a[0] < b[0] ? -1 : 1;
  if (n < 8) {
    if (n < 4) {
      for (int i = 1; i < n; ++i)
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
      return 0;
    }
    for (const int i : {0, n - 4}) {
      const std::uint32_t x = orderedWord32(a + i), y = orderedWord32(b + i);
      if (x != y) return x < y ? -1 : 1;
    }
    return 0;
  }
  for (int i = 0;; i += 8) {
    if (i > n - 8) i = n - 8;
    const std::uint64_t x = orderedWord64(a + i), y = orderedWord64(b + i);
    if (x != y) return x < y ? -1 : 1;
    if (i == n - 8) return 0;
  }
}

// The size of the exact-size block for needed bytes (terminator included) of a narrow or wide text.
std::int32_t blockSizeFor(std::int64_t needed, bool wide) noexcept {
  return std::int32_t(needed + (wide ? WideMargin : NarrowMargin));
}

// Decodes the sequence at cur, skipping bytes that start none. end null: zero-terminated text.
// Only well-formed UTF-8 is accepted: shortest form, no surrogates, at most U+10FFFF. A bad lead
// byte is dropped alone, so the bytes after it are read again (a stray continuation byte is then
// skipped, any other byte kept).
EDecode decodeUTF8(unsigned char const*& cur, unsigned char const* end, std::uint32_t& cp) noexcept {
  for (;;) {
    if (end ? cur >= end : *cur == 0) return EDecode::End;
    const unsigned b = *cur;
    if (b < 0x80) {
      cp = b;
      ++cur;
      return EDecode::Decoded;
    }
    int more;
    std::uint32_t value, minimum;
    if (b >= 0xC2 && b <= 0xDF) {
      more = 1, value = b & 31, minimum = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
      more = 2, value = b & 15, minimum = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
      more = 3, value = b & 7, minimum = 0x10000;
    } else {
      ++cur;
      continue;
    }
    bool valid = true;
    for (int i = 1; i <= more; ++i) {
      if (end && cur + i >= end) return EDecode::Incomplete;
      // A terminator is no continuation byte, so reading stops at it.
      const unsigned c = cur[i];
      if ((c & 0xC0) != 0x80) {
        valid = false;
        break;
      }
      value = (value << 6) | (c & 63);
    }
    if (valid && value >= minimum && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF)) {
      cp = value;
      cur += more + 1;
      return EDecode::Decoded;
    }
    ++cur;
  }
}

// The end of the plain ASCII run at text: the first byte that is zero or 128 and above, else
// end (null: the run ends at the terminator). Known ends are scanned eight bytes at a time.
unsigned char const* endOfPlain(unsigned char const* text, unsigned char const* end) noexcept {
  constexpr std::uint64_t Ones = 0x0101010101010101ull, Highs = 0x8080808080808080ull;
  if (end)
    while (end - text >= 8) {
      std::uint64_t word;
      std::memcpy(&word, text, sizeof word);
      // A zero byte or a byte with its top bit set leaves a top bit here.
      if (((word - Ones) | word) & Highs) break;
      text += 8;
    }
  while ((!end || text < end) && *text != 0 && *text < 0x80) ++text;
  return text;
}

bool isTrimmed(std::uint32_t c) noexcept { return c == 32 || c == 9 || c == 13 || c == 10; }

std::uint32_t lowerCodePoint(std::uint32_t c) noexcept {
  // The C library's tolower is defined only for unsigned-char values; above ASCII its result
  // would depend on the locale's 8-bit encoding, which says nothing about these code points.
  return c < 128 ? static_cast<std::uint32_t>(std::tolower(static_cast<unsigned char>(c))) : c;
}

}  // namespace

std::uint32_t readCharUTF8(unsigned char const*& cursor, int& remaining) noexcept {
  if (remaining <= 0) return 0;
  unsigned char const* cur = cursor;
  std::uint32_t cp = 0;
  // Bytes skipped before a cut-off sequence are consumed; the sequence itself is left.
  const EDecode r = decodeUTF8(cur, cursor + remaining, cp);
  remaining -= int(cur - cursor);
  cursor = cur;
  return r == EDecode::Decoded ? cp : 0;
}

std::uint32_t readCharUTF8(unsigned char const*& cursor) noexcept {
  std::uint32_t cp = 0;
  return decodeUTF8(cursor, nullptr, cp) == EDecode::Decoded ? cp : 0;
}

bool isValidUTF8(unsigned char const* text, int count) noexcept {
  if (count <= 0) return true;
  unsigned char const* cur = text;
  unsigned char const* const end = text + count;
  while (cur < end) {
    unsigned char const* const start = cur;
    std::uint32_t cp = 0;
    if (decodeUTF8(cur, end, cp) != EDecode::Decoded || cp == 0) return false;
    // A sequence that decoded after skipped bytes is longer than its own form.
    const long length = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
    if (cur - start != length) return false;
  }
  return true;
}

// ---- construction and storage ----

// A new string starts empty on its inline buffer, so its constructors fill the storage directly
// rather than through setLengthInit: strings are copied more than anything else.
template <class A, int S, class D>
CStringBase<A, S, D>::CStringBase(char const* text) : data(inlineBuffer) {
  if (!text) return;
  const int n = int(std::strlen(text));
  if (n + 1 > S) {
    capacity = blockSizeFor(n + 1, false);
    data = A::allocmem(std::uint64_t(capacity));
  }
  std::memcpy(data, text, std::size_t(n) + 1);
  length = n;
}

template <class A, int S, class D>
CStringBase<A, S, D>::CStringBase(CStringBase const& other) : data(inlineBuffer) {
  const std::int64_t bytes = (std::int64_t(other.length) + 1) * (other.wide ? 4 : 1);
  length = other.length;
  wide = other.wide;
  if (bytes <= S) {
    // Every storage of a string holds at least S bytes: one copy of fixed size, no library call.
    if (other.data) std::memcpy(inlineBuffer, other.data, std::size_t(S));
    return;
  }
  capacity = blockSizeFor(bytes, other.wide);
  data = A::allocmem(std::uint64_t(capacity));
  std::memcpy(data, other.data, std::size_t(bytes));
}

template <class A, int S, class D>
CStringBase<A, S, D>::CStringBase(CStringBase&& other) noexcept : data(inlineBuffer) {
  takeOver(other);
}

template <class A, int S, class D>
void CStringBase<A, S, D>::releaseStorage() noexcept {
  if (data && data != inlineBuffer) A::freemem(data);
}

template <class A, int S, class D>
void CStringBase<A, S, D>::resetToInline() noexcept {
  releaseStorage();
  data = inlineBuffer;
  capacity = 0;
  length = 0;
  wide = false;
  inlineBuffer[0] = 0;
}

template <class A, int S, class D>
void CStringBase<A, S, D>::takeOver(CStringBase& other) noexcept {
  if (&other == this) return;
  releaseStorage();
  if (other.isInlineStorage()) {
    data = inlineBuffer;
    std::memcpy(inlineBuffer, other.inlineBuffer, std::size_t(S));
  } else {
    data = other.data;
  }
  capacity = other.capacity;
  length = other.length;
  wide = other.wide;
  other.data = other.inlineBuffer;
  other.capacity = 0;
  other.length = 0;
  other.wide = false;
  other.inlineBuffer[0] = 0;
}

template <class A, int S, class D>
void CStringBase<A, S, D>::setLengthInit(int n, bool asWide) {
  if (n < 0) n = 0;
  resetToInline();
  const std::int64_t needed = asWide ? 4 * std::int64_t(n) + 4 : std::int64_t(n) + 1;
  if (needed > S) {
    capacity = blockSizeFor(needed, asWide);
    data = A::allocmem(std::uint64_t(capacity));
  }
  wide = asWide;
  setLengthTerminated(n);
}

template <class A, int S, class D>
void CStringBase<A, S, D>::setLengthTerminated(int n) noexcept {
  length = n;
  if (wide)
    wideData()[n] = 0;
  else
    narrowData()[n] = 0;
}

template <class A, int S, class D>
void CStringBase<A, S, D>::setLengthInitASCII(int n) {
  setLengthInit(n, false);
}

template <class A, int S, class D>
void CStringBase<A, S, D>::setLengthInitWideChar(int n) {
  setLengthInit(n, true);
}

template <class A, int S, class D>
void CStringBase<A, S, D>::setLength(int n, bool keep) {
  if (n < 0) n = 0;
  if (!data) resetToInline();
  const int charSize = wide ? 4 : 1;
  const std::int64_t needed = std::int64_t(n + 1) * charSize;
  if (needed > getStorageSize()) {
    const std::int32_t size = blockSizeFor(needed, wide);
    if (keep) {
      if (isInlineStorage()) {
        void* block = A::allocmem(std::uint64_t(size));
        std::memcpy(block, inlineBuffer, std::size_t(length + 1) * charSize);
        data = block;
      } else {
        data = A::reallocmem(data, std::uint64_t(size));
      }
    } else {
      releaseStorage();
      data = A::allocmem(std::uint64_t(size));
    }
    capacity = size;
  }
  setLengthTerminated(n);
}

template <class A, int S, class D>
void CStringBase<A, S, D>::findZeroAndShrink() noexcept {
  for (int i = 0; i < length; ++i) {
    if ((*this)[i] == 0) {
      length = i;
      return;
    }
  }
}

template <class A, int S, class D>
void CStringBase<A, S, D>::forceWideCharNoCheck() {
  const std::int64_t needed = 4 * std::int64_t(length) + 4;
  unsigned char const* source = narrowData();
  if (isInlineStorage()) {
    if (needed > S) {
      data = A::allocmem(std::uint64_t(needed));
      capacity = std::int32_t(needed);
    }
  } else if (capacity < needed) {
    data = A::reallocmem(data, std::uint64_t(needed));
    capacity = std::int32_t(needed);
    source = narrowData();
  }
  // From the terminator down, so that the widening can run in place.
  std::uint32_t* target = wideData();
  for (int i = length; i >= 0; --i) target[i] = source[i];
  wide = true;
}

template <class A, int S, class D>
void CStringBase<A, S, D>::assign(char const* text, int len) {
  if (len < 0) len = 0;
  if (wide) {
    setLength(0, false);
    wide = false;
  }
  if (len + 1 > getStorageSize()) {
    // The new block is filled before the old one goes, in case text lies inside it.
    const std::int32_t size = len + 1 + NarrowMargin;
    void* block = A::allocmem(std::uint64_t(size));
    std::memcpy(block, text, std::size_t(len));
    releaseStorage();
    data = block;
    capacity = size;
  } else if (len) {
    std::memmove(data, text, std::size_t(len));
  }
  length = len;
  narrowData()[len] = 0;
}

// ---- UTF-8 ----

template <class A, int S, class D>
void CStringBase<A, S, D>::assignUTF8Range(unsigned char const* text, unsigned char const* end) {
  setLength(0, false);
  wide = false;
  narrowData()[0] = 0;
  if (!text) return;
  // Plain ASCII, what mark-up and settings mostly hold, is copied whole instead of decoded and
  // grown character by character.
  const unsigned char* plain = endOfPlain(text, end);
  if ((end && plain == end) || *plain == 0) {
    const int plainLength = int(plain - text);
    if (plainLength == 0) return;
    // The same block the loop below would reserve for this many characters, in one step.
    int reserved = UTF8Reservation;
    while (reserved < plainLength) reserved += std::max(UTF8Reservation, reserved);
    setLength(reserved, false);
    std::memcpy(narrowData(), text, std::size_t(plainLength));
    setLength(plainLength, true);
    return;
  }
  int count = 0;
  std::uint32_t cp = 0;
  while (decodeUTF8(text, end, cp) == EDecode::Decoded) {
    if (cp == 0) break;
    // 32 characters at first, then as many as the text has, so that long texts are not
    // copied once per 32 characters.
    if (count == length) setLength(length + std::max(UTF8Reservation, length), true);
    if (!wide && cp > 255) forceWideCharNoCheck();
    if (wide)
      wideData()[count++] = cp;
    else
      narrowData()[count++] = static_cast<unsigned char>(cp);
  }
  setLength(count, true);
}

template <class A, int S, class D>
void CStringBase<A, S, D>::assignUTF8(unsigned char const* text) {
  assignUTF8Range(text, nullptr);
}

template <class A, int S, class D>
void CStringBase<A, S, D>::assignUTF8(unsigned char const* text, int len) {
  assignUTF8Range(text, text + (len > 0 ? len : 0));
}

template <class A, int S, class D>
D CStringBase<A, S, D>::convertToASCII() const {
  D result;
  result.setLengthInitASCII(length);
  if (wide) {
    for (int i = 0; i < length; ++i) result.narrowData()[i] = static_cast<unsigned char>(wideData()[i]);
  } else {
    std::memcpy(result.narrowData(), data, std::size_t(length));
  }
  return result;
}

// ---- comparison ----

template <class A, int S, class D>
int CStringBase<A, S, D>::compare(CStringBase const& other) const noexcept {
  const int n = length < other.length ? length : other.length;
  if (!wide && !other.wide) {
    const int r = compareBytes(narrowData(), other.narrowData(), n);
    if (r) return r;
  } else {
    for (int i = 0; i < n; ++i) {
      const std::uint32_t a = (*this)[i], b = other[i];
      if (a != b) return a < b ? -1 : 1;
    }
  }
  return length < other.length ? -1 : length > other.length ? 1 : 0;
}

template <class A, int S, class D>
int CStringBase<A, S, D>::compare(char const* text, int count) const noexcept {
  auto const* t = reinterpret_cast<unsigned char const*>(text);
  const int n = length < count ? length : count;
  if (!wide) {
    if (const int r = compareBytes(narrowData(), t, n)) return r;
  } else {
    for (int i = 0; i < n; ++i) {
      const std::uint32_t a = (*this)[i], b = t[i];
      if (a != b) return a < b ? -1 : 1;
    }
  }
  return length < count ? -1 : length > count ? 1 : 0;
}

template <class A, int S, class D>
int CStringBase<A, S, D>::compare(char const* text) const noexcept {
  auto const* t = reinterpret_cast<unsigned char const*>(text ? text : "");
  if (length == 0) return t[0] ? -1 : 0;
  // Both texts end in a zero, so the loop needs no length test: it stops at the first
  // difference or at a zero in both, which is the end of text and, unless the string holds a
  // zero character there, of this string too.
  int i = 0;
  if (!wide) {
    unsigned char const* own = narrowData();
    for (;; ++i) {
      const unsigned a = own[i], b = t[i];
      if (a != b) return a < b ? -1 : 1;
      if (a == 0) break;
    }
  } else {
    std::uint32_t const* own = wideData();
    for (;; ++i) {
      const std::uint32_t a = own[i], b = t[i];
      if (a != b) return a < b ? -1 : 1;
      if (a == 0) break;
    }
  }
  return i < length ? 1 : 0;
}

template <class A, int S, class D>
bool CStringBase<A, S, D>::isBeginningEqual(char const* prefix) const noexcept {
  if (!prefix) return true;
  auto const* p = reinterpret_cast<unsigned char const*>(prefix);
  for (int i = 0; p[i]; ++i)
    if (i >= length || (*this)[i] != p[i]) return false;
  return true;
}

template <class A, int S, class D>
bool CStringBase<A, S, D>::isBeginningEqual(CStringBase const& prefix) const noexcept {
  if (length < prefix.length) return false;
  if (!wide && !prefix.wide) return std::memcmp(narrowData(), prefix.narrowData(), std::size_t(prefix.length)) == 0;
  for (int i = 0; i < prefix.length; ++i)
    if ((*this)[i] != prefix[i]) return false;
  return true;
}

template <class A, int S, class D>
bool CStringBase<A, S, D>::isPlainASCII(unsigned char const* text, int length) noexcept {
  // Eight bytes at a time: names, keys and paths are nearly always plain.
  constexpr std::uint64_t HighBits = 0x8080808080808080ull;
  std::uint64_t seen = 0;
  int i = 0;
  for (; i + 8 <= length; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text + i, 8);
    seen |= word;
  }
  for (; i < length; ++i) seen |= text[i];
  return (seen & HighBits) == 0;
}

template <class A, int S, class D>
bool CStringBase<A, S, D>::isBeginningEqual(wchar_t const* prefix) const noexcept {
  if (!prefix) return true;
  for (int i = 0; prefix[i]; ++i)
    if (i >= length || (*this)[i] != static_cast<std::uint32_t>(prefix[i])) return false;
  return true;
}

// ---- concatenation ----

template <class A, int S, class D>
void CStringBase<A, S, D>::append(CStringBase const& other) {
  appendRange(other, 0, other.length);
}

template <class A, int S, class D>
void CStringBase<A, S, D>::appendRange(CStringBase const& src, int start, int n) {
  if (n <= 0) return;
  if (!wide && src.wide) forceWideCharNoCheck();
  const int old = length;
  setLength(old + n, true);
  // When src is this string, its characters are read after the growth has moved them.
  if (!wide) {
    std::memcpy(narrowData() + old, src.narrowData() + start, std::size_t(n));
  } else if (src.wide) {
    std::memcpy(wideData() + old, src.wideData() + start, std::size_t(n) * 4);
  } else {
    for (int i = 0; i < n; ++i) wideData()[old + i] = src.narrowData()[start + i];
  }
}

template <class A, int S, class D>
void CStringBase<A, S, D>::appendBytes(unsigned char const* bytes, int n) {
  if (n <= 0) return;
  const int old = length;
  // The bytes may lie inside this string's own storage, which the growth can move.
  const auto at = reinterpret_cast<std::uintptr_t>(bytes), base = reinterpret_cast<std::uintptr_t>(data);
  const bool inside = at >= base && at < base + std::uintptr_t(getStorageSize());
  setLength(old + n, true);
  if (inside) bytes = narrowData() + (at - base);
  if (!wide) {
    std::memmove(narrowData() + old, bytes, std::size_t(n));
  } else {
    for (int i = 0; i < n; ++i) wideData()[old + i] = bytes[i];
  }
}

template <class A, int S, class D>
void CStringBase<A, S, D>::append(char const* text) {
  if (text) appendBytes(reinterpret_cast<unsigned char const*>(text), int(std::strlen(text)));
}

template <class A, int S, class D>
D& CStringBase<A, S, D>::operator+=(char ch) {
  const unsigned char b = static_cast<unsigned char>(ch);
  const int old = length;
  setLength(old + 1, true);
  if (wide)
    wideData()[old] = b;
  else
    narrowData()[old] = b;
  return self();
}

template <class A, int S, class D>
D& CStringBase<A, S, D>::operator+=(int codePoint) {
  const std::uint32_t cp = static_cast<std::uint32_t>(codePoint);
  if (!wide && cp > 255) forceWideCharNoCheck();
  const int old = length;
  setLength(old + 1, true);
  if (wide)
    wideData()[old] = cp;
  else
    narrowData()[old] = static_cast<unsigned char>(cp);
  return self();
}

template <class A, int S, class D>
D CStringBase<A, S, D>::operator+(CStringBase const& other) const {
  D result;
  const bool w = wide || other.wide;
  result.setLengthInit(length + other.length, w);
  // Names joined into paths are narrow on both sides: copied whole.
  if (!w) {
    std::memcpy(result.narrowData(), narrowData(), std::size_t(length));
    std::memcpy(result.narrowData() + length, other.narrowData(), std::size_t(other.length));
    return result;
  }
  for (int i = 0; i < length; ++i) result.wideData()[i] = (*this)[i];
  for (int i = 0; i < other.length; ++i) result.wideData()[length + i] = other[i];
  return result;
}

template <class A, int S, class D>
D CStringBase<A, S, D>::operator+(char const* text) const {
  const int n = text ? int(std::strlen(text)) : 0;
  D result;
  result.setLengthInit(length + n, wide);
  auto const* t = reinterpret_cast<unsigned char const*>(text);
  if (wide) {
    std::memcpy(result.wideData(), data, std::size_t(length) * 4);
    for (int i = 0; i < n; ++i) result.wideData()[length + i] = t[i];
  } else {
    std::memcpy(result.narrowData(), data, std::size_t(length));
    if (n) std::memcpy(result.narrowData() + length, t, std::size_t(n));
  }
  return result;
}

// ---- case and trimming ----

template <class A, int S, class D>
D CStringBase<A, S, D>::tolower() const {
  D result;
  result.setLengthInit(length, wide);
  for (int i = 0; i < length; ++i) {
    if (wide)
      result.wideData()[i] = lowerCodePoint(wideData()[i]);
    else
      result.narrowData()[i] = static_cast<unsigned char>(lowerCodePoint(narrowData()[i]));
  }
  return result;
}

template <class A, int S, class D>
D CStringBase<A, S, D>::trim() const {
  int first = 0, last = length - 1;
  while (first <= last && isTrimmed((*this)[first])) ++first;
  while (last >= first && isTrimmed((*this)[last])) --last;
  if (first > last) return D();
  return substr(first, last - first + 1);
}

template <>
__attribute__((init_priority(InitOrder::System))) const CString CStringBase<CQenMemAllocator, 27, CString>::EmptyString{};

template class CStringBase<CQenMemAllocator, 27, CString>;

}  // namespace qen
