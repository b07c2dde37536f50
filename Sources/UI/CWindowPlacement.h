#pragma once
// Where an own window of the interface opens on the screen: inside the work area of the screen
// it belongs to, beside what it must leave visible (the editor, or the field and the dialog an
// on-screen keyboard types into).
#include <vector>

#include "Core/CRectangle.h"

namespace qen {

/// Placement of a window inside a work area; screen pixels, top-down. Pure functions.
class CWindowPlacement {
 public:
  /// The top-left corner that keeps a window of size inside area, as near to wanted as it can;
  /// a window wider or taller than area is aligned to area's left or top edge.
  static CPoint fitInto(const CRectangle& area, const CPoint& wanted, double width, double height) noexcept;
  /// True when a window of size fits inside area beside the rectangles of keep without covering
  /// any of them: below the first, else to its right, its left or above it, then the same
  /// around the next; corner is then where it goes, lined up with that rectangle's left or top
  /// edge as far as area allows, else moved along that side to the area's edges or against
  /// another rectangle. False leaves corner alone.
  static bool findBeside(const std::vector<CRectangle>& keep, const CRectangle& area, double width, double height,
                         CPoint& corner);
  /// The top-left corner inside area (as fitInto gives it) for a window of size that covers
  /// least of keep: wanted moved to one of area's four edges, the first of the least covering.
  static CPoint coverLeast(const CRectangle& keep, const CRectangle& area, const CPoint& wanted, double width,
                           double height) noexcept;
  /// The top-left corner inside area for a window of size that covers the least of keep's
  /// rectangles together: wanted as fitInto gives it, unless a place beside one of them (as
  /// findBeside tries them) covers less.
  static CPoint coverLeast(const std::vector<CRectangle>& keep, const CRectangle& area, const CPoint& wanted,
                           double width, double height);
  /// True when the two rectangles share more than an edge.
  static bool overlaps(const CRectangle& a, const CRectangle& b) noexcept;
};

}  // namespace qen
