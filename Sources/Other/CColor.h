#pragma once
// The drawing colour of the software renderer: an opacity and a planar table of 256 shades per
// channel (bytes 0..255 red, 256..511 green, 512..767 blue; level 255 is the full colour), built
// perceptually through CIELAB, linearly, or read from a stored colour.
#include "Core/CErrorCode.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"
#include "Core/CString.h"

namespace qen {

/// A colour with its shade table. The table is either the colour's own (pool block) or one
/// inside an embedded resource that the colour was read from in place. Built by its owner,
/// then read by the drawing threads; nothing guards a rebuild against a concurrent draw.
class CColor {
 public:
  /// Bytes of a shade table: 256 levels of red, then of green, then of blue.
  static constexpr int TableBytes = 768;
  /// Bytes of the stored form: the 64-bit opacity and the shade table.
  static constexpr int StoredBytes = 8 + TableBytes;

  /// Red, green and blue on the scale 0..255.
  struct CColorRGB {
    double r = 0, g = 0, b = 0;
  };
  /// CIE XYZ on the scale 0..100.
  struct CColorXYZ {
    double x = 0, y = 0, z = 0;
  };
  /// CIELAB: lightness and the two chroma axes.
  struct CColorLAB {
    double l = 0, a = 0, b = 0;
  };

  /// Opacity 1.0 and no shade table.
  CColor() noexcept = default;
  /// Copies the opacity and the table: a referenced table is shared, an own table copied.
  CColor(const CColor& other);
  /// As the copy constructor; the own table is kept for reuse when the source has one too,
  /// and freed when the source has none or uses a referenced table.
  CColor& operator=(const CColor& other);
  /// Frees the own table (never a referenced one).
  ~CColor();

  /// Sets the opacity and builds the own table perceptually from the base colour (0..255 per
  /// channel), a contrast (0.5 linear in lightness, 1 flat), and a brightness in L* units.
  void assign(int r, int g, int b, double contrast, double opacity, double brightness);
  /// Builds the own table as linear ramps from black to the colour; the opacity is unchanged.
  void assignLinear(int r, int g, int b);
  /// assignLinear of the colour packed as 0xAARRGGBB; the alpha byte is ignored.
  void assignARGBIntLinear(int argb);

  /// The table entries of level; a level outside 0..255, or a colour without table, gives white.
  void getRGB(int& r, int& g, int& b, int level) const;
  void getRGB(unsigned char& r, unsigned char& g, unsigned char& b, int level) const;

  /// Reads the stored form. From an embedded resource read in place the colour uses the
  /// resource's bytes (its own table is freed) once all 768 were there; from any other stream
  /// they are copied into the own table. On failure the opacity already read stays and the
  /// table is the one held before.
  CErrorCode readFromStream(CInputStream& stream);
  /// Writes the opacity and the table in use; a colour without table fails.
  CErrorCode writeToStream(COutputStream& stream) const;

  /// The opacity, 0..1, the drawing code's overall alpha of the colour.
  double getOpacity() const noexcept { return opacity; }
  void setOpacity(double value) noexcept { opacity = value; }
  /// The table in use (the own one when present, else the referenced one); null when none.
  const unsigned char* getTable() const noexcept { return ownTable ? ownTable : referencedTable; }
  /// True when the table in use lies in an embedded resource.
  bool isTableReferenced() const noexcept { return !ownTable && referencedTable; }

  /// Six lower-case hexadecimal digits of 0xRRGGBB; -1 gives the empty string.
  static CString convertColorToHex(int color);
  /// The hexadecimal text (any case, any number of digits) as an int; -1 for an empty text or
  /// one holding any other character.
  static int convertHexToColor(const CString& text);
  /// The fully saturated hue at position x (0 and 1 red, 0.5 cyan), each channel 0..1.
  static void getSpectrumColor(double x, double& r, double& g, double& b);

  /// sRGB 0..255 to XYZ 0..100 (D65).
  static void convertRGBtoXYZ(const CColorRGB& rgb, CColorXYZ& xyz);
  /// XYZ 0..100 to CIELAB (D65 white point).
  static void convertXYZtoLAB(const CColorXYZ& xyz, CColorLAB& lab);
  /// CIELAB to XYZ 0..100.
  static void convertLABtoXYZ(const CColorLAB& lab, CColorXYZ& xyz);
  /// XYZ 0..100 to sRGB 0..255, without clamping.
  static void convertXYZtoRGB(const CColorXYZ& xyz, CColorRGB& rgb);

 private:
  /// The own table, allocated when absent; the referenced table is cleared. Null when the pool
  /// is exhausted (the colour then has no table).
  unsigned char* prepareOwnTable();
  void freeOwnTable() noexcept;

  double opacity = 1.0;
  const unsigned char* referencedTable = nullptr;
  unsigned char* ownTable = nullptr;
};

}  // namespace qen
