// Conversions between CStringBase text and numbers: the system's one rule for numbers in
// mark-up, settings and read-outs (no blanks, no locale).
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

#include "Core/CMemoryBlockPoolAllocator.h"
#include "Core/CString.h"
#include "Core/CStringBase.h"

namespace qen {

namespace {

// Each overload widens one code unit to an unsigned code without sign extension, so narrow and
// wide text compare against the same constants.
inline std::uint32_t codeOf(unsigned char c) noexcept { return c; }
inline std::uint32_t codeOf(wchar_t c) noexcept { return static_cast<std::uint32_t>(c); }
inline std::uint32_t codeOf(std::uint32_t c) noexcept { return c; }

template <class T>
T const* endOf(T const* text) noexcept {
  while (codeOf(*text)) ++text;
  return text;
}

// Any non-digit gives 99, which is at least every base used here, so the caller's single d >= base
// test rejects both foreign characters and letters too large for the base, such as A in decimal
// text.
int digitValue(std::uint32_t c) noexcept {
  if (c >= '0' && c <= '9') return int(c - '0');
  if (c >= 'A' && c <= 'F') return int(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return int(c - 'a' + 10);
  return 99;
}

// Accepts an optional minus, an optional hexadecimal prefix (# or $ or 0x) and then digits only,
// with no blanks and no plus; "#FF" gives 255, while "", "-" and "0x" fail with 0.
template <class T>
int parseInt(T const* p, T const* end, bool& ok) noexcept {
  ok = false;
  bool negative = false;
  if (p < end && codeOf(*p) == '-') negative = true, ++p;
  int base = 10;
  if (p < end && (codeOf(*p) == '#' || codeOf(*p) == '$')) {
    base = 16, ++p;
  } else if (end - p >= 2 && codeOf(p[0]) == '0' && (codeOf(p[1]) == 'x' || codeOf(p[1]) == 'X')) {
    base = 16, p += 2;
  }
  if (p >= end) return 0;
  // Hexadecimal texts are bit patterns (colours, masks) and may use all 32 bits; decimal ones
  // must name an int. Anything larger is rejected rather than wrapped.
  const std::uint64_t limit = base == 16 ? 0xFFFFFFFFull : negative ? 0x80000000ull : 0x7FFFFFFFull;
  std::uint64_t value = 0;
  for (; p < end; ++p) {
    const int d = digitValue(codeOf(*p));
    if (d >= base) return 0;
    value = value * std::uint64_t(base) + std::uint64_t(d);
    // Testing after each digit rejects as soon as the limit is passed and keeps value below 2^36:
    // "2147483648" fails while "-2147483648" passes.
    if (value > limit) return 0;
  }
  ok = true;
  if (base == 16) {
    // A negative hexadecimal text gives the two's complement of its pattern, so "-#1" and
    // "#FFFFFFFF" both give -1.
    const std::uint32_t bits = negative ? 0u - std::uint32_t(value) : std::uint32_t(value);
    return static_cast<int>(bits);
  }
  // Negating in 64 bits lets the magnitude 2^31 become INT_MIN without overflow.
  return negative ? static_cast<int>(-static_cast<std::int64_t>(value)) : static_cast<int>(value);
}

// Validates the real-number syntax with a state machine, then converts the digits with the
// correctly rounded, locale-free std::from_chars.
template <class T>
double parseDouble(T const* p, T const* end, bool& ok) noexcept {
  // A sign alone also enters Integer, so the digit counts, not the state, tell whether a part is
  // complete.
  enum EState { Start, Integer, Fraction, ExponentMarker, ExponentSign, Exponent };
  ok = false;
  EState state = Start;
  int intDigits = 0, fracDigits = 0, expDigits = 0;
  // These count integer digits from the first non-zero one and the zeros right after the point, to
  // estimate the decimal magnitude when from_chars reports out of range.
  int significantInt = 0, leadingFracZeros = 0;
  bool fracSignificant = false, expNegative = false;
  long long exponent = 0;
  const std::ptrdiff_t count = end - p;
  // Each input character adds at most one output character, so count + 1 bytes suffice; short
  // texts use the stack, longer ones the block pool, freed before return.
  char local[128];
  char* text = count < std::ptrdiff_t(sizeof local)
                   ? local
                   : static_cast<char*>(CMemoryBlockPoolAllocator::allocmem(std::uint64_t(count) + 1));
  if (!text) return 0.0;
  int n = 0;
  for (; p < end; ++p) {
    const std::uint32_t c = codeOf(*p);
    if (c >= '0' && c <= '9') {
      if (state == Start || state == Integer) {
        state = Integer, ++intDigits;
        if (significantInt || c != '0') ++significantInt;
      } else if (state == Fraction) {
        ++fracDigits;
        if (!fracSignificant && c == '0') ++leadingFracZeros;
        if (c != '0') fracSignificant = true;
      } else {
        state = Exponent, ++expDigits;
        // Accumulation stops past a billion, which keeps the long long exact and is far beyond any
        // double's exponent.
        if (exponent < 1000000000) exponent = exponent * 10 + (c - '0');
      }
      text[n++] = char(c);
    } else if (c == '+' || c == '-') {
      if (state == Start) {
        state = Integer;
        // A leading plus is accepted but not copied, since from_chars takes no plus sign.
        if (c == '-') text[n++] = '-';
      } else if (state == ExponentMarker) {
        state = ExponentSign, expNegative = c == '-';
        text[n++] = char(c);
      } else {
        break;
      }
    } else if (c == '.' || c == ',') {
      if (state != Start && state != Integer) break;
      state = Fraction;
      // A comma is read as the decimal point, so "1,5" gives 1.5; a second point, or one in the
      // exponent, ends the scan.
      text[n++] = '.';
    } else if (c == 'e' || c == 'E') {
      // The e must follow a digit of the current part: "1e5" and ".5e3" pass, while "e5" and
      // "1.e5" fail.
      if (!((state == Integer && intDigits) || (state == Fraction && fracDigits))) break;
      state = ExponentMarker;
      text[n++] = 'e';
    } else {
      // Any other character, a blank included, stops p short of end, so the text is rejected.
      break;
    }
  }
  // The text must end in a digit, so "1.", "1e" and "1e+" fail.
  const bool complete = p == end && ((state == Integer && intDigits) || (state == Fraction && fracDigits) ||
                                     (state == Exponent && expDigits));
  double value = 0.0;
  if (complete) {
    const std::from_chars_result r = std::from_chars(text, text + n, value);
    if (r.ec == std::errc()) {
      ok = true;
    } else if (r.ec == std::errc::result_out_of_range) {
      // Too small to represent is zero; too large is no number of ours.
      const long long magnitude = (significantInt ? significantInt : -leadingFracZeros) +
                                  (expNegative ? -exponent : exponent);
      // The estimate is the decimal exponent of the leading digit plus one: "0.0001e-400" gives -3
      // - 400 = -403 and becomes zero, while "1e400" gives 401 and fails.
      if (magnitude <= 0) {
        value = text[0] == '-' ? -0.0 : 0.0;
        ok = true;
      }
    }
  }
  if (text != local) CMemoryBlockPoolAllocator::freemem(text);
  return ok ? value : 0.0;
}

// Clamps before the cast, which is undefined outside the long long range: NaN gives 0, and values
// at or past plus or minus 2^63 give the nearest limit (the literal rounds to 2^63).
long long saturateToInt64(double v) noexcept {
  if (std::isnan(v)) return 0;
  if (v >= 9223372036854775807.0) return std::numeric_limits<long long>::max();
  if (v <= -9223372036854775808.0) return std::numeric_limits<long long>::min();
  return static_cast<long long>(v);
}

}  // namespace

template <class A, int S, class D>
template <class T>
int CStringBase<A, S, D>::stoiInner(T const* text, bool* ok) noexcept {
  bool valid = false;
  // Null text gives 0 with ok false; otherwise the text ends at its first zero character.
  const int value = text ? parseInt(text, endOf(text), valid) : 0;
  if (ok) *ok = valid;
  return value;
}

template <class A, int S, class D>
template <class T>
double CStringBase<A, S, D>::stofInner(T const* text, bool* ok) noexcept {
  bool valid = false;
  const double value = text ? parseDouble(text, endOf(text), valid) : 0.0;
  if (ok) *ok = valid;
  return value;
}

template <class A, int S, class D>
int CStringBase<A, S, D>::getInt(int def, bool* ok) const noexcept {
  // The whole length counts, so an embedded zero character makes the text no number.
  bool valid = false;
  const int value = wide ? parseInt(wideData(), wideData() + length, valid)
                         : parseInt(narrowData(), narrowData() + length, valid);
  if (ok) *ok = valid;
  // ok reports the outcome, while the default replaces only a failed value.
  return valid ? value : def;
}

template <class A, int S, class D>
double CStringBase<A, S, D>::getDouble(double def, bool* ok) const noexcept {
  bool valid = false;
  const double value = wide ? parseDouble(wideData(), wideData() + length, valid)
                            : parseDouble(narrowData(), narrowData() + length, valid);
  if (ok) *ok = valid;
  return valid ? value : def;
}

template <class A, int S, class D>
bool CStringBase<A, S, D>::getBool(bool def, bool* ok) const noexcept {
  // Only text comparing equal to 1, true, 0 or false counts; anything else, empty text included,
  // keeps def and sets ok false.
  bool value = def, valid = true;
  if (compare("1") == 0 || compare("true") == 0)
    value = true;
  else if (compare("0") == 0 || compare("false") == 0)
    value = false;
  else
    valid = false;
  if (ok) *ok = valid;
  return value;
}

template <class A, int S, class D>
template <class T>
D CStringBase<A, S, D>::itos(T value, int minWidth, int base) {
  static const char Digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  // Digits above 9 are upper-case letters; a base outside 2..36 falls back to 10.
  if (base < 2 || base > 36) base = 10;
  char buffer[72];
  int pos = int(sizeof buffer);
  // Unsigned negation yields the magnitude of the most negative value, which signed negation would
  // overflow.
  unsigned long long magnitude =
      value < 0 ? 0ull - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
  do {
    buffer[--pos] = Digits[magnitude % unsigned(base)];
    magnitude /= unsigned(base);
  } while (magnitude);
  // minWidth counts the minus: itos(-5, 3, 10) pads 5 to 05 and gives -05. The cap keeps the
  // padding, up to 64 base-2 digits and the sign within the buffer.
  int width = value < 0 ? minWidth - 1 : minWidth;
  if (width > (value < 0 ? 63 : 64)) width = value < 0 ? 63 : 64;
  while (int(sizeof buffer) - pos < width) buffer[--pos] = '0';
  if (value < 0) buffer[--pos] = '-';
  D result;
  result.setLengthInitASCII(int(sizeof buffer) - pos);
  std::memcpy(result.narrowData(), buffer + pos, sizeof buffer - std::size_t(pos));
  return result;
}

template <class A, int S, class D>
D CStringBase<A, S, D>::ftos(double value, int decimals) {
  static const double powtable[21] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9, 1e10,
                                      1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20};
  if (decimals < 0) decimals = 0;
  if (decimals > 20) decimals = 20;
  // ftos(3.14159, 2) rounds 314.159 to 314 and prints 3.14; decimals are clamped to 0..20 and the
  // scaled value saturates.
  const long long scaled = saturateToInt64(std::round(value * powtable[decimals]));
  if (decimals == 0) return itos<long long>(scaled, 0, 10);
  D result;
  result.convertIntToStringDec(scaled, decimals);
  return result;
}

template <class A, int S, class D>
void CStringBase<A, S, D>::convertIntToStringDec(long long value, int decimals) {
  if (decimals < 0) decimals = 0;
  if (decimals > 20) decimals = 20;
  char digits[24];  // least significant first
  int count = 0;
  unsigned long long magnitude =
      value < 0 ? 0ull - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
  do {
    digits[count++] = char('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude);
  char text[32];
  int n = 0;
  if (value < 0) text[n++] = '-';
  // Fewer digits than decimals means a value below one: (5, 3) writes 0., two padding zeros and 5,
  // giving 0.005.
  if (count <= decimals) {
    if (decimals) text[n++] = '0', text[n++] = '.';
    for (int i = decimals; i > count; --i) text[n++] = '0';
    for (int i = count - 1; i >= 0; --i) text[n++] = digits[i];
  } else {
    for (int i = count - 1; i >= 0; --i) {
      text[n++] = digits[i];
      // The point follows the digit whose index equals decimals, so (12345, 2) gives 123.45.
      if (i == decimals && decimals) text[n++] = '.';
    }
  }
  setLengthInitASCII(n);
  std::memcpy(narrowData(), text, std::size_t(n));
}

using CStringBaseInst = CStringBase<CQenMemAllocator, 27, CString>;
// The member templates are defined only here, so these explicit instantiations supply the one
// configuration and code units that other files link against.
template int CStringBaseInst::stoiInner<unsigned char>(unsigned char const*, bool*) noexcept;
template int CStringBaseInst::stoiInner<wchar_t>(wchar_t const*, bool*) noexcept;
template double CStringBaseInst::stofInner<unsigned char>(unsigned char const*, bool*) noexcept;
template double CStringBaseInst::stofInner<wchar_t>(wchar_t const*, bool*) noexcept;
template int CStringBaseInst::getInt(int, bool*) const noexcept;
template double CStringBaseInst::getDouble(double, bool*) const noexcept;
template bool CStringBaseInst::getBool(bool, bool*) const noexcept;
template CString CStringBaseInst::itos<int>(int, int, int);
template CString CStringBaseInst::itos<long long>(long long, int, int);
template CString CStringBaseInst::ftos(double, int);
template void CStringBaseInst::convertIntToStringDec(long long, int);

}  // namespace qen
