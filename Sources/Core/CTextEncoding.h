#pragma once
// The character encodings of the text readers.

namespace qen {

/// How the bytes of a text file become characters. Units of 16 and 32 bits are read in the
/// machine's byte order; no byte-order mark is recognised.
enum ETextEncoding : int {
  TextEncodingUTF8 = 0,  ///< UTF-8, malformed bytes repaired silently
  TextEncoding16 = 1,    ///< one character per 16-bit unit, surrogates not combined
  TextEncoding32 = 2,    ///< one character per 32-bit unit
  TextEncoding8 = 3,     ///< one character per byte (Latin-1)
};

}  // namespace qen
