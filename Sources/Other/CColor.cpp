/*
 * Builds and stores a colour's shade table: three rows of 256 bytes (red, green, blue) giving the
 * shade for each level. assign derives the rows through CIE Lab, scaling the colour's lightness by
 * level under a contrast curve, while assignLinear scales each channel linearly. The table is
 * either owned, from the pool allocator, or referenced in stream memory after readFromStream.
 * Static helpers convert between sRGB, XYZ and Lab, hex text and a hue spectrum.
 */
#include "Other/CColor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "Core/CMemoryBlockPoolAllocator.h"
#include "Other/CSetStream.h"

namespace qen {

namespace {

// The sRGB and D65 constants as the colour model writes them (four-digit matrix entries).
constexpr double WhiteX = 95.047, WhiteY = 100.0, WhiteZ = 108.883;
constexpr double LabEpsilon = 0.008856, LabSlope = 7.787, LabOffset = 16.0 / 116.0;

double linearize(double c) { return c > 0.04045 ? std::pow((c + 0.055) / 1.055, 2.4) : c / 12.92; }

double gammaCurve(double v) { return v > 0.0031308 ? 1.055 * std::pow(v, 1.0 / 2.4) - 0.055 : 12.92 * v; }

// The CIE Lab f: cube root above the threshold, the linear segment at and below it.
double labF(double t) { return t > LabEpsilon ? std::cbrt(t) : LabSlope * t + LabOffset; }

double labFInverse(double u) {
  const double cube = u * u * u;
  return cube > LabEpsilon ? cube : (u - LabOffset) / LabSlope;
}

// Converts linear XYZ on a 0..1 scale (white Y = 1) to linear sRGB, unclamped.
void matrixToRGB(double x, double y, double z, double& r, double& g, double& b) {
  r = 3.2406 * x - 1.5372 * y - 0.4986 * z;
  g = -0.9689 * x + 1.8758 * y + 0.0415 * z;
  b = 0.0557 * x - 0.204 * y + 1.057 * z;
}

// Example: 0.5 after gamma gives 127.5 + 0.5, so byte 128; values at or above 1 give 255.
unsigned char shadeByte(double v) {
  v = gammaCurve(v) * 255.0 / 255.0;
  // A value that is no number (from an extreme brightness) counts as black.
  v = v > 0.0 ? (v > 1.0 ? 1.0 : v) : 0.0;
  return static_cast<unsigned char>(static_cast<int>(v * 255.0 + 0.5));
}

}  // namespace

CColor::CColor(const CColor& other) { *this = other; }

// Copies the reference and, when other owns a table, copies its bytes into this object's own
// table, allocated only if absent; when other owns none, this one's is freed.
CColor& CColor::operator=(const CColor& other) {
  if (this == &other) return *this;
  opacity = other.opacity;
  referencedTable = other.referencedTable;
  if (!other.ownTable) {
    freeOwnTable();
    return *this;
  }
  if (!ownTable) ownTable = static_cast<unsigned char*>(CMemoryBlockPoolAllocator::allocmem(TableBytes));
  if (ownTable) std::memcpy(ownTable, other.ownTable, TableBytes);
  return *this;
}

CColor::~CColor() { freeOwnTable(); }

void CColor::freeOwnTable() noexcept {
  CMemoryBlockPoolAllocator::freemem(ownTable);
  ownTable = nullptr;
}

// Reuses an existing allocation and drops any referenced table; null when allocation fails.
unsigned char* CColor::prepareOwnTable() {
  if (!ownTable) ownTable = static_cast<unsigned char*>(CMemoryBlockPoolAllocator::allocmem(TableBytes));
  referencedTable = nullptr;
  return ownTable;
}

void CColor::assign(int r, int g, int b, double contrast, double newOpacity, double brightness) {
  unsigned char* table = prepareOwnTable();
  opacity = newOpacity;
  // Opacity is kept even when the table cannot be allocated.
  if (!table) return;

  // The exponent is (2 − 2c)²: contrast 0.5 gives 1, a straight ramp; contrast 0 gives 4; contrast
  // 1 gives 0, so every level gets full lightness.
  const double exponent = ((2.0 - contrast) - contrast) * ((2.0 - contrast) - contrast);
  const double lr = linearize(r / 255.0), lg = linearize(g / 255.0), lb = linearize(b / 255.0);
  const double fx = labF((41.24 * lr + 35.76 * lg + 18.05 * lb) / WhiteX);
  const double fy = labF((21.26 * lr + 71.52 * lg + 7.22 * lb) / WhiteY);
  const double fz = labF((1.93 * lr + 11.92 * lg + 95.05 * lb) / WhiteZ);
  const double lightness = 116.0 * fy - 16.0 + brightness;
  // The chroma offsets a*/500 and b*/200, kept for every level.
  const double dx = (fx - fy) * 500.0 / 500.0;
  const double dz = (fy - fz) * 200.0 / 200.0;

  for (int i = 0; i < 256; ++i) {
    // Levels below 8 take the shade of level 8; level 255 gives t = 1 and the full lightness.
    const double t = std::pow(std::max(i, 8) / 255.0, exponent);
    const double fyLevel = (t * lightness + 16.0) / 116.0;
    const double x = labFInverse(fyLevel + dx) * WhiteX / 100.0;
    const double y = labFInverse(fyLevel) * WhiteY / 100.0;
    const double z = labFInverse(fyLevel - dz) * WhiteZ / 100.0;
    double red, green, blue;
    matrixToRGB(x, y, z, red, green, blue);
    table[i] = shadeByte(red);
    table[256 + i] = shadeByte(green);
    table[512 + i] = shadeByte(blue);
  }
}

void CColor::assignLinear(int r, int g, int b) {
  unsigned char* table = prepareOwnTable();
  if (!table) return;
  const int channels[3] = {r, g, b};
  for (int c = 0; c < 3; ++c) {
    for (int i = 0; i < 256; ++i) {
      // Example: r = 200 at level 128 gives 25600 / 255 = 100.39, so byte 100; level 255 gives r
      // itself.
      const double v = channels[c] * i / 255.0;
      table[256 * c + i] = static_cast<unsigned char>(static_cast<int>(v + (v < 0 ? -0.5 : 0.5)) & 0xFF);
    }
  }
}

void CColor::assignARGBIntLinear(int argb) { assignLinear((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF); }

void CColor::getRGB(int& r, int& g, int& b, int level) const {
  const unsigned char* table = getTable();
  // The unsigned cast turns a negative level into a huge value, so one test refuses both ends;
  // without a table or with a bad level the shade is white.
  if (!table || static_cast<unsigned>(level) > 255u) {
    r = g = b = 255;
    return;
  }
  r = table[level];
  g = table[256 + level];
  b = table[512 + level];
}

void CColor::getRGB(unsigned char& r, unsigned char& g, unsigned char& b, int level) const {
  int ri, gi, bi;
  getRGB(ri, gi, bi, level);
  r = static_cast<unsigned char>(ri);
  g = static_cast<unsigned char>(gi);
  b = static_cast<unsigned char>(bi);
}

CErrorCode CColor::readFromStream(CInputStream& stream) {
  if (auto err = stream.readDouble(opacity)) return QEN_ERR(std::move(err), getFullName(), "");
  const unsigned char* inPlace = nullptr;
  if (auto err = CSetStream::skipInPlace(stream, TableBytes, inPlace))
    return QEN_ERR(std::move(err), getFullName(), "");
  if (inPlace) {
    freeOwnTable();
    referencedTable = inPlace;
    return {};
  }
  // Reads into scratch before touching the own table, so a failed read leaves the table as it was,
  // though the opacity has already changed.
  unsigned char scratch[TableBytes];
  if (auto err = stream.read(scratch, TableBytes)) return QEN_ERR(std::move(err), getFullName(), "");
  unsigned char* table = prepareOwnTable();
  if (!table)
    return QEN_ERR({}, getFullName(), "@qenstr_CColor_readFromStream_OutOfMemory Unable to allocate a shade table.");
  std::memcpy(table, scratch, TableBytes);
  return {};
}

CErrorCode CColor::writeToStream(COutputStream& stream) const {
  // Writes the layout readFromStream reads: opacity, then the raw table; a colour without a table
  // is an error.
  const unsigned char* table = getTable();
  if (!table) return QEN_ERR({}, getFullName(), "@qenstr_CColor_writeToStream_NoTable The colour has no shade table.");
  if (auto err = CSetStream::writeDouble(stream, opacity)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = stream.write(table, TableBytes)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CString CColor::convertColorToHex(int color) {
  // -1 stands for no colour and gives the empty string; the top byte is dropped, so 0x123456 gives
  // "123456".
  if (color == -1) return CString();
  char text[16];
  std::snprintf(text, sizeof text, "%02x%02x%02x", (color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF);
  return CString(text);
}

int CColor::convertHexToColor(const CString& text) {
  if (text.isEmpty()) return -1;
  bool ok = false;
  // Empty text or a failed parse gives -1, the value convertColorToHex maps back to empty text.
  const int value = (CString("$") + text).getInt(-1, &ok);
  return ok ? value : -1;
}

void CColor::getSpectrumColor(double x, double& r, double& g, double& b) {
  constexpr double Segment = 1.0 / 6.0;
  // Six equal segments run red, yellow, green, cyan, blue, magenta and back to red; x = 0.25 gives
  // r = 0.5, g = 1, b = 0. Values below 0 or above 1 clamp to red.
  if (x < Segment) {
    r = 1, g = x / Segment, b = 0;
  } else if (x < 2 * Segment) {
    r = 1 - (x - Segment) / Segment, g = 1, b = 0;
  } else if (x < 3 * Segment) {
    r = 0, g = 1, b = (x - 2 * Segment) / Segment;
  } else if (x < 4 * Segment) {
    r = 0, g = 1 - (x - 3 * Segment) / Segment, b = 1;
  } else if (x < 5 * Segment) {
    r = (x - 4 * Segment) / Segment, g = 0, b = 1;
  } else {
    r = 1, g = 0, b = 1 - (x - 5 * Segment) / Segment;
  }
  auto clamp = [](double& v) { v = v < 0 ? 0 : v > 1 ? 1 : v; };
  clamp(r);
  clamp(g);
  clamp(b);
}

void CColor::convertRGBtoXYZ(const CColorRGB& rgb, CColorXYZ& xyz) {
  const double r = linearize(rgb.r / 255.0), g = linearize(rgb.g / 255.0), b = linearize(rgb.b / 255.0);
  xyz.x = 41.24 * r + 35.76 * g + 18.05 * b;
  xyz.y = 21.26 * r + 71.52 * g + 7.22 * b;
  xyz.z = 1.93 * r + 11.92 * g + 95.05 * b;
}

void CColor::convertXYZtoLAB(const CColorXYZ& xyz, CColorLAB& lab) {
  const double fx = labF(xyz.x / WhiteX), fy = labF(xyz.y / WhiteY), fz = labF(xyz.z / WhiteZ);
  lab.l = 116.0 * fy - 16.0;
  lab.a = 500.0 * (fx - fy);
  lab.b = 200.0 * (fy - fz);
}

void CColor::convertLABtoXYZ(const CColorLAB& lab, CColorXYZ& xyz) {
  const double fy = (lab.l + 16.0) / 116.0;
  const double fx = lab.a / 500.0 + fy;
  const double fz = fy - lab.b / 200.0;
  xyz.x = labFInverse(fx) * WhiteX;
  xyz.y = labFInverse(fy) * WhiteY;
  xyz.z = labFInverse(fz) * WhiteZ;
}

// The result is on a 0..255 scale and not clamped: out-of-gamut colours give values below 0 or
// above 255.
void CColor::convertXYZtoRGB(const CColorXYZ& xyz, CColorRGB& rgb) {
  matrixToRGB(xyz.x / 100.0, xyz.y / 100.0, xyz.z / 100.0, rgb.r, rgb.g, rgb.b);
  rgb.r = gammaCurve(rgb.r) * 255.0;
  rgb.g = gammaCurve(rgb.g) * 255.0;
  rgb.b = gammaCurve(rgb.b) * 255.0;
}

}  // namespace qen
