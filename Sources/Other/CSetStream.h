#pragma once
// What the stored forms of the resource sets share: 16-bit and floating-point values on output,
// and stored blocks on input, which are taken in place from embedded resources and otherwise
// read into memory no larger than the data that really arrives.
#include "Core/CBuffer.h"
#include "Core/CErrorCode.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"

namespace qen {

/// Stream helpers of the resource sets (colours, image layers, brushes). Stateless.
class CSetStream {
 public:
  /// Writes the low 16 bits of value, least significant byte first.
  static CErrorCode writeInt16(COutputStream& stream, int value);
  /// Writes a 64-bit float, little-endian.
  static CErrorCode writeDouble(COutputStream& stream, double value);

  /// Reads count stored scales (64-bit floats) and sets chosen to the index of the one
  /// nearest the interface scale (LocalSettings), the first of equals; -1 when there is none
  /// (count below 1, or no scale is a number). chosenScale, when given, gets that scale (0 for none).
  static CErrorCode readScaleChoice(CInputStream& stream, int count, int& chosen, double* chosenScale = nullptr);
  /// Fails when the stream can tell how many bytes it still holds and count is more than that;
  /// confirmed is set when it told and count fits.
  static CErrorCode checkAvailable(CInputStream& stream, int count, bool& confirmed);
  /// When the stream reads an embedded resource in place: skips count bytes and, once all of
  /// them were there, points inPlace at the first. Otherwise inPlace is null and nothing is
  /// read. On failure inPlace is null.
  static CErrorCode skipInPlace(CInputStream& stream, int count, const unsigned char*& inPlace);
  /// Takes a stored block of count bytes: in place (inPlace points at it, block is emptied) or
  /// read into block (exactly count bytes, inPlace null). A negative count or one beyond the
  /// data fails before anything is allocated; on failure inPlace is null and block empty.
  static CErrorCode takeBlock(CInputStream& stream, int count, const unsigned char*& inPlace, CByteBuffer& block);
};

}  // namespace qen
