#pragma once
// The colour-scheme record: the raw value of the interface's palette parameter, held by the
// colour-scheme presets and files and by the "uicolor-palette" setting. Little-endian: the
// version 1, then per editable colour its name, brightness, contrast and opacity (doubles) and
// its three tones (0xRRGGBB or -1), ended by an empty name.
#include "Core/CBuffer.h"
#include "Core/CErrorCode.h"
#include "Core/CInputStream.h"
#include "Core/CString.h"

namespace qen {

/// The settings of one colour as a scheme record holds them.
struct CColorSchemeEntry {
  CString name;
  double brightness = 0;
  double contrast = 0;
  double opacity = 0;
  int tone = -1;
  int tone2 = -1;
  int tone3 = -1;
};

/// Reading and checking scheme records; any thread.
class CColorSchemeRecord {
 public:
  /// The version this program reads and writes.
  static constexpr int Version = 1;
  /// The ranges a colour's settings must keep: brightness is an offset to the CIELAB lightness
  /// (0 to 100), contrast and opacity are fractions, a tone is 0xRRGGBB or -1 for none.
  static constexpr double MinBrightness = -100.0, MaxBrightness = 100.0;
  static constexpr double MinFraction = 0.0, MaxFraction = 1.0;
  static constexpr int NoTone = -1, MaxTone = 0xFFFFFF;

  /// Reads the next entry of a record after its version; isEnd is set, and entry left alone,
  /// at the empty name that ends the record.
  static CErrorCode readEntry(CInputStream& stream, CColorSchemeEntry& entry, bool& isEnd);
  /// An error naming the first setting of entry outside its range (values that are no
  /// numbers included); none when every setting fits.
  static CErrorCode checkEntry(const CColorSchemeEntry& entry);
  /// Reads a whole record and checks every entry: an error for a record cut short or holding a
  /// setting outside its range. An empty record and one of another version set no colour and
  /// pass.
  static CErrorCode check(const CByteBuffer& record);
};

}  // namespace qen
