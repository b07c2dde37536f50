#pragma once
// Geometry value types of layout, clipping and drawing. A rectangle narrower or lower than
// 1e-5 is empty; clipping and union treat empty rectangles so that an empty area never grows
// a result or survives a clip.
#include <cstdint>

namespace qen {

class CString;

/// Rectangle in double-precision coordinates: the unit of layout and dirty-area arithmetic.
class CRectangle {
 public:
  static constexpr double EmptyLimit = 1e-5;

  CRectangle() noexcept = default;
  CRectangle(double x, double y, double width, double height) noexcept
      : x(x), y(y), width(width), height(height) {}

  void setOrigin(double newX, double newY) noexcept { x = newX, y = newY; }
  void setSize(double newWidth, double newHeight) noexcept { width = newWidth, height = newHeight; }
  double right() const noexcept { return x + width; }
  double bottom() const noexcept { return y + height; }
  bool isEmpty() const noexcept { return width < EmptyLimit || height < EmptyLimit; }

  /// Intersects in place; disjoint rectangles end empty on other's nearest edge, an empty
  /// other zeroes this one, an empty rectangle stays as it is.
  void clipBy(const CRectangle& other) noexcept;
  /// Grows in place to the bounding box; an empty rectangle becomes a copy of other.
  void expandBy(const CRectangle& other) noexcept;
  /// True when any field differs by more than 2^-52.
  bool operator!=(const CRectangle& other) const noexcept;
  bool operator==(const CRectangle& other) const noexcept { return !(*this != other); }
  /// "(x y; width x height)" with two decimals each.
  operator CString() const;

  double x = 0, y = 0, width = 0, height = 0;
};

/// Rectangle in 16-bit pixels, for pixel areas such as sector tiles. Empty when a side is 0.
class CRectangleShort {
 public:
  CRectangleShort() noexcept = default;
  CRectangleShort(std::int16_t x, std::int16_t y, std::int16_t width, std::int16_t height) noexcept
      : x(x), y(y), width(width), height(height) {}

  bool isEmpty() const noexcept { return width == 0 || height == 0; }
  /// Converts to pixels: each edge rounded to one decimal, then to the nearest integer, and
  /// held within the 16-bit range (an edge that is no number counts as 0). The size is never
  /// negative; a side too long for 16 bits keeps its right or bottom edge and is cut on the left
  /// or top.
  void importRound(const CRectangle& r) noexcept;
  /// Intersects in place, as CRectangle::clipBy does.
  void clipBy(const CRectangleShort& other) noexcept;

  std::int16_t x = 0, y = 0, width = 0, height = 0;
};

/// Rectangle in 32-bit pixels: covers columns x … x + width − 1 and rows y … y + height − 1.
/// Empty when a side is 0 or negative. The unit of the software renderer's areas and clips.
class CRectangleInt {
 public:
  CRectangleInt() noexcept = default;
  CRectangleInt(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) noexcept
      : x(x), y(y), width(width), height(height) {}

  bool isEmpty() const noexcept { return width <= 0 || height <= 0; }
  /// Intersects in place, without overflow for any field values; an empty result, from
  /// disjoint or empty rectangles, is (0, 0, 0, 0).
  void clipBy(const CRectangleInt& other) noexcept;
  bool operator==(const CRectangleInt& other) const noexcept {
    return x == other.x && y == other.y && width == other.width && height == other.height;
  }
  bool operator!=(const CRectangleInt& other) const noexcept { return !(*this == other); }

  std::int32_t x = 0, y = 0, width = 0, height = 0;
};

/// A point in double-precision coordinates.
class CPoint {
 public:
  CPoint() noexcept = default;
  CPoint(double x, double y) noexcept : x(x), y(y) {}
  /// The value rounded to one decimal, done before a coordinate is rounded to whole pixels.
  static double preroundCoord(double v) noexcept;

  double x = 0, y = 0;
};

/// A point in 32-bit integer coordinates (pixels, or the column and row of a sector tile).
class CPointInt {
 public:
  CPointInt() noexcept = default;
  CPointInt(std::int32_t x, std::int32_t y) noexcept : x(x), y(y) {}
  bool operator==(const CPointInt& other) const noexcept { return x == other.x && y == other.y; }
  bool operator!=(const CPointInt& other) const noexcept { return !(*this == other); }

  std::int32_t x = 0, y = 0;
};

/// A parameter value with up to three sub-values (zero unless a multi-part parameter uses them).
class CSubDouble {
 public:
  CSubDouble() noexcept = default;
  CSubDouble(double v) noexcept : values{v, 0, 0, 0} {}
  operator double&() noexcept { return values[0]; }
  operator double() const noexcept { return values[0]; }
  double& operator[](int i) noexcept { return values[i]; }
  double operator[](int i) const noexcept { return values[i]; }

 private:
  double values[4] = {0, 0, 0, 0};
};

}  // namespace qen
