#pragma once
// The system's string: every text (tags, names, attribute values, paths, messages, map keys).
// A value type; short texts need no allocation, longer ones come from the block-pool allocator.
#include "Core/CBuffer.h"
#include "Core/CMemoryBlockPoolAllocator.h"
#include "Core/CStringBase.h"
#include "Core/CStructArray.h"

namespace qen {

/// Text held narrow (Latin-1 bytes) or wide (32-bit code points) with a 27-byte inline buffer;
/// converts to and from UTF-8 and compares by code point. Not safe for concurrent change.
class CString : public CStringBase<CQenMemAllocator, 27, CString> {
 public:
  using Base = CStringBase<CQenMemAllocator, 27, CString>;

  /// Empty narrow string; needs no allocation.
  constexpr CString() noexcept = default;
  /// Copies zero-terminated bytes, each one code point 0 to 255 (no UTF-8 decoding).
  CString(char const* text) : Base(text) {}
  CString(CString const& other) = default;
  CString(CString&& other) noexcept = default;

  /// Copies other's text: a narrow source by assign, a wide one makes this string wide.
  CString& operator=(CString const& other);
  /// Takes over other's storage; other is left empty and narrow.
  CString& operator=(CString&& other) noexcept;
  /// Replaces the content with the zero-terminated bytes of text (code points 0 to 255).
  CString& operator=(char const* text);

  /// Writes the text as zero-terminated UTF-8 into out (its old content is released); the
  /// buffer's capacity on return is the byte count including the terminator. Code points that
  /// UTF-8 cannot carry (surrogates, above U+10FFFF) are dropped.
  void convertToUTF8(CByteBuffer& out) const { encodeUTF8(out, false); }
  /// As convertToUTF8, with every backslash written as a slash (paths for the file system).
  void convertToUTF8Path(CByteBuffer& out) const { encodeUTF8(out, true); }

  /// Fills parts (emptied first) with the pieces between occurrences of the separator code
  /// point; empty pieces are left out when skipEmpty is set. An empty string gives no pieces.
  void split(CStructArray<CString, 32>& parts, int separator, bool skipEmpty) const;
  /// Makes this string the pieces joined by the separator code point (emptied first; a wide
  /// string stays wide); an empty array leaves it empty.
  void join(CStructArray<CString, 32> const& parts, int separator);

 private:
  void encodeUTF8(CByteBuffer& out, bool path) const;
};

/// A new string: the bytes of text (code points 0 to 255) followed by s.
CString operator+(char const* text, CString const& s);

template <>
const CString CStringBase<CQenMemAllocator, 27, CString>::EmptyString;
extern template class CStringBase<CQenMemAllocator, 27, CString>;

}  // namespace qen
