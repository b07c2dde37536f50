#pragma once
// Storage and operations of the system's string: one byte per character (code points 0 to
// 255) until a code point above 255 arrives, then one 32-bit code point per character.
// Short texts live in an inline buffer; longer ones in a block from the allocator.
// A string is not safe for concurrent change; different threads use different strings.
#include <cstdint>

#include "Core/CArray.h"

namespace qen {

/// Decodes one code point from a counted UTF-8 range, advancing cursor and lowering remaining.
/// Bytes that start no valid sequence (stray continuation bytes, overlong forms, surrogates,
/// values above U+10FFFF) are skipped. Returns 0 at the end of the range, and also when the range
/// ends inside a sequence (cursor and remaining then stay at its first byte). Never reads past
/// the range.
std::uint32_t readCharUTF8(unsigned char const*& cursor, int& remaining) noexcept;
/// The same for zero-terminated text: returns 0 at the terminator (the cursor stays on it);
/// a sequence cut short by the terminator ends the text. Never reads past the terminator.
std::uint32_t readCharUTF8(unsigned char const*& cursor) noexcept;
/// True when the count bytes are well-formed UTF-8 throughout (the forms readCharUTF8 decodes,
/// nothing skipped, no sequence cut off) and hold no zero byte. An empty range is valid.
bool isValidUTF8(unsigned char const* text, int count) noexcept;

/// A string of code points held narrow (bytes) or wide (32-bit). Allocator supplies
/// allocmem/freemem/reallocmem; InlineSize bytes of text live inside the object; Derived is the
/// string class the operations return. Positions are character indices; -1 means "not found"
/// as a result and "to the end" or "from the end" as an argument. No operation reports errors.
template <class Allocator, int InlineSize, class Derived>
class CStringBase {
 public:
  /// An empty, narrow string; stands wherever an empty text is needed. Only read after start-up.
  static const Derived EmptyString;

  /// Empty narrow string on the inline buffer; needs no allocation.
  constexpr CStringBase() noexcept : data(inlineBuffer) {}
  /// Copies zero-terminated bytes, each byte one code point 0 to 255 (no UTF-8 decoding).
  CStringBase(char const* text);
  /// Same form, length and characters as other, in exact-size storage.
  CStringBase(CStringBase const& other);
  /// Takes over other's heap block (or copies its inline text); other is left empty and narrow.
  CStringBase(CStringBase&& other) noexcept;
  ~CStringBase() { releaseStorage(); }
  CStringBase& operator=(CStringBase const&) = delete;

  // ---- storage ----

  /// Number of characters, without the terminator.
  int getLength() const noexcept { return length; }
  /// True while the string holds one 32-bit code point per character.
  bool isWideChar() const noexcept { return wide; }
  /// True when the length is 0.
  bool isEmpty() const noexcept { return length == 0; }
  /// The code point at i, unsigned; no bounds check (i = length gives the terminator 0).
  std::uint32_t operator[](int i) const noexcept {
    return wide ? wideData()[i] : narrowData()[i];
  }
  /// The characters of a narrow string (zero-terminated bytes); meaningless when wide.
  unsigned char* narrowData() noexcept { return static_cast<unsigned char*>(data); }
  unsigned char const* narrowData() const noexcept { return static_cast<unsigned char const*>(data); }
  /// The characters of a wide string (zero-terminated code points); meaningless when narrow.
  std::uint32_t* wideData() noexcept { return static_cast<std::uint32_t*>(data); }
  std::uint32_t const* wideData() const noexcept { return static_cast<std::uint32_t const*>(data); }
  /// Bytes the current storage offers: the inline size, or the heap block's size.
  int getStorageSize() const noexcept { return isInlineStorage() ? InlineSize : capacity; }
  /// True while the text lives in the inline buffer.
  bool isInlineStorage() const noexcept { return data == inlineBuffer; }

  /// Replaces the content with len bytes of text as code points 0 to 255; the string becomes
  /// narrow. Storage is replaced (exact size) only when it cannot hold len + 1 bytes.
  void assign(char const* text, int len);
  /// For a string being constructed: length n, narrow, exact-size storage; the caller writes the
  /// characters (the terminator is written here).
  void setLengthInitASCII(int n);
  /// For a string being constructed: length n, wide, exact-size storage; the caller writes the
  /// code points (the terminator is written here).
  void setLengthInitWideChar(int n);
  /// Sets the length to n and writes the terminator; grows by a fixed margin when needed, keeping
  /// the old characters only when keep is set. Storage never shrinks.
  void setLength(int n, bool keep);
  /// Length 0; storage and form kept.
  void clear() { setLength(0, false); }
  /// After the storage was filled directly, cuts the length at the first zero character.
  void findZeroAndShrink() noexcept;
  /// Converts a narrow string in place to the wide form; the caller knows it is narrow.
  void forceWideCharNoCheck();

  // ---- UTF-8 and 8-bit conversion ----

  /// Replaces the content with the decoded zero-terminated UTF-8 text (invalid bytes skipped).
  /// The string ends narrow when every code point is at most 255, wide otherwise.
  void assignUTF8(unsigned char const* text);
  /// The same for len bytes of UTF-8 (a zero byte ends the text); never reads past text + len.
  void assignUTF8(unsigned char const* text, int len);
  /// A narrow copy; code points of a wide string are cut to their low 8 bits.
  Derived convertToASCII() const;

  // ---- comparison ----

  /// Three-way comparison by unsigned code point (only the sign counts); independent of form.
  int compare(CStringBase const& other) const noexcept;
  /// The same against zero-terminated bytes taken as code points 0 to 255.
  int compare(char const* text) const noexcept;
  /// The same against count bytes (taken as code points 0 to 255) of a text of known length.
  int compare(char const* text, int count) const noexcept;
  bool operator==(char const* text) const noexcept { return compare(text) == 0; }
  bool operator!=(char const* text) const noexcept { return compare(text) != 0; }
  bool operator==(CStringBase const& other) const noexcept { return compare(other) == 0; }
  bool operator!=(CStringBase const& other) const noexcept { return compare(other) != 0; }
  /// True when the string starts with prefix (bytes); an empty prefix always matches.
  bool isBeginningEqual(char const* prefix) const noexcept;
  /// True when the string starts with prefix (code points); an empty prefix always matches.
  bool isBeginningEqual(wchar_t const* prefix) const noexcept;
  /// The same for a prefix of either form; makes no copy.
  bool isBeginningEqual(CStringBase const& prefix) const noexcept;
  /// True when every byte of [text, text + length) is below 0x80 (plain ASCII).
  static bool isPlainASCII(unsigned char const* text, int length) noexcept;

  // ---- concatenation and case ----

  /// Appends other's characters; a narrow string becomes wide first when other is wide.
  void append(CStringBase const& other);
  /// Appends zero-terminated bytes as code points 0 to 255.
  void append(char const* text);
  Derived& operator+=(CStringBase const& other) { append(other); return self(); }
  Derived& operator+=(char const* text) { append(text); return self(); }
  /// Appends one byte (code point 0 to 255) in either form.
  Derived& operator+=(char ch);
  /// Appends one code point; a narrow string becomes wide when it is above 255.
  Derived& operator+=(int codePoint);
  /// A new string: this one followed by other (wide when either is wide).
  Derived operator+(CStringBase const& other) const;
  /// A new string: this one followed by the bytes of text.
  Derived operator+(char const* text) const;
  /// A copy in the same form with code points 0 to 127 lower-cased by the C library's tolower;
  /// all other code points are kept.
  Derived tolower() const;
  /// A copy without leading and trailing blanks, tabs, carriage returns and line feeds.
  Derived trim() const;

  // ---- search (the text is never changed; no allocation) ----

  /// First position at or after first where needle starts; -1 for an empty needle.
  int find(char const* needle, int first = 0) const noexcept;
  /// As find, for a needle of len bytes (code points 0 to 255).
  int findInner(char const* needle, int len, int first) const noexcept;
  /// As find, for a needle of len 32-bit code points.
  int findInner(wchar_t const* needle, int len, int first) const noexcept;
  /// First position at or after first where other starts; -1 for an empty needle.
  int find(CStringBase const& needle, int first = 0) const noexcept;
  /// Last position at or before start where needle starts; start -1 (or too late) means the
  /// last possible position; a start below -1 finds nothing.
  int rfind(CStringBase const& needle, int start = -1) const noexcept;
  /// As rfind, for a needle of len bytes (T = unsigned char) or code points (T = wchar_t).
  template <class T>
  int rfindInner(T const* needle, int len, int start) const noexcept;
  /// First position at or after start holding the byte value ch.
  int findChar(char ch, int start = 0) const noexcept;
  /// Last position at or before start holding ch; start -1 or past the end means the last one.
  int rfindChar(char ch, int start = -1) const noexcept;
  /// First position at or after start holding the code point cp.
  int findCodePoint(std::uint32_t cp, int start = 0) const noexcept;

  // ---- cutting and editing ----

  /// count characters from start (-1 or too many: to the end), in the source's form; a count
  /// below 1 gives an empty narrow string. start is clamped to 0 .. length.
  Derived substr(int start, int count = -1) const;
  /// Replaces count characters at pos (count -1: to the end) by text; pos at or past the end
  /// appends text.
  void replace(int pos, int count, CStringBase const& text);
  void replace(int pos, int count, char const* text);
  /// Replaces every occurrence of from by to, left to right; inserted text is not searched again.
  void replace(CStringBase const& from, CStringBase const& to);
  void replace(char const* from, char const* to);

  /// A copy in which %1 to %9 become the arguments of that number (removed when absent or null),
  /// %% becomes %, and % with any other character (or at the end) is removed.
  Derived substArgs(CArray<Derived const*, 32> const& args) const;

  /// True when the text from textPos on matches pattern from patternPos on, as a whole:
  /// '*' matches any run (also empty), '?' exactly one character, others themselves.
  bool doPatternMatch(CStringBase const& pattern, int textPos = 0, int patternPos = 0) const noexcept;

  // ---- numbers ----

  /// Integer from zero-terminated text (T = unsigned char or wchar_t): optional '-', then
  /// hexadecimal after '#', '$' or "0x"/"0X", else decimal; the whole text must be the number.
  /// Decimal values must lie in the int range; hexadecimal ones may use all 32 bits (taken as the
  /// int of that bit pattern). Anything else gives 0 with *ok false. ok may be null.
  template <class T>
  static int stoiInner(T const* text, bool* ok) noexcept;
  /// Real from zero-terminated text: optional sign, digits, '.' or ',' as decimal separator,
  /// optional exponent; correctly rounded. Invalid text or overflow gives 0 with *ok false.
  template <class T>
  static double stofInner(T const* text, bool* ok) noexcept;
  /// The whole string as an integer (stoiInner rules); def with *ok false when it is none.
  int getInt(int def, bool* ok = nullptr) const noexcept;
  /// The whole string as a real (stofInner rules); def with *ok false when it is none.
  double getDouble(double def, bool* ok = nullptr) const noexcept;
  /// "0"/"false" give false, "1"/"true" true; any other text gives def with *ok false.
  bool getBool(bool def, bool* ok = nullptr) const noexcept;

  /// value in base (2 to 36; others are taken as 10), zero-padded to minWidth characters
  /// (at most 64; a minus sign counts); upper-case letters above 9. A narrow string.
  template <class T>
  static Derived itos(T value, int minWidth = 0, int base = 10);
  /// value in fixed-point form with decimals (0 to 20) digits after the point, halves rounded
  /// away from zero. Values beyond the 64-bit range saturate; NaN is written as 0.
  static Derived ftos(double value, int decimals);
  /// Makes this string value / 10^decimals in fixed-point form (decimals clamped to 0 .. 20).
  void convertIntToStringDec(long long value, int decimals);

 protected:
  Derived& self() noexcept { return static_cast<Derived&>(*this); }
  /// Replaces this string's storage and content by other's; other is left empty and narrow.
  void takeOver(CStringBase& other) noexcept;

 private:
  void releaseStorage() noexcept;
  void resetToInline() noexcept;
  void setLengthInit(int n, bool asWide);
  /// Sets the length and writes the terminator behind it; the storage must have room.
  void setLengthTerminated(int n) noexcept;
  void appendBytes(unsigned char const* bytes, int n);
  /// Appends n characters of src from start (src must be another string).
  void appendRange(CStringBase const& src, int start, int n);
  void assignUTF8Range(unsigned char const* text, unsigned char const* end);
  template <class T>
  int findRange(T const* needle, int len, int first) const noexcept;

  void* data;
  std::int32_t capacity = 0;
  std::int32_t length = 0;
  alignas(4) unsigned char inlineBuffer[InlineSize] = {};
  bool wide = false;
};

}  // namespace qen
