#pragma once
// A scrolling picture of time-stamped value ranges: time runs left to right, the right edge is
// "now", and the picture advances in whole steps. Drawn as a poly-line through one point per
// entry (line mode) or as one vertical bar per pixel column from the smallest to the largest
// value that falls into it (column mode, kept in a ring so that only new columns are computed),
// over vertical grid lines every half time unit.
#include "Core/CArray.h"
#include "Core/CBuffer.h"
#include "Core/CMap.h"
#include "Core/CMemoryBlockPoolAllocator.h"
#include "Core/CRectangle.h"

namespace qen {

class CBrush;
class CColor;
class CLinearBitmap;

/// One value range of an entry; drawing uses minimum and maximum (values from -1 to 1 span the
/// drawing rectangle).
struct CWaveformElement {
  double value = 0;
  double minimum = 0;
  double maximum = 0;
};

/// The waveform of one view. Fed and prepared on the interface thread; drawn afterwards by
/// drawing threads, several sectors at once, which only read it.
class CWaveform : public CCheckedObject {
 public:
  /// Values of one entry.
  using CElements = CArray<CWaveformElement, 32>;
  /// Extent of one stored column in pixels, relative to the drawing rectangle's window position.
  struct CColumn {
    int top = 0;
    int bottom = 0;
  };

  /// No width, no data, no columns; time span, delay, step rate and times 0.
  CWaveform() noexcept = default;
  CWaveform(const CWaveform&) = delete;
  CWaveform& operator=(const CWaveform&) = delete;

  /// Brings the waveform up to time for a drawing rectangle (window pixels): scrolls by whole
  /// steps, drops the data left of the picture, and rebuilds the points (line mode) or
  /// computes the columns that scrolled in (column mode). Nothing for a rectangle narrower than
  /// a pixel, a time span or step rate of 0 or below, or (column mode) a ring without slots.
  void prepareDraw(const CRectangle& rectangle, bool columnMode, double time);
  /// Draws into bitmap, (dx, dy) moving window pixels into it, within clip (bitmap pixels): the
  /// grid (with a grid colour), then the line (with a brush) or the columns, at opacity.
  void drawWaveform(const CRectangle& rectangle, CLinearBitmap& bitmap, int dx, int dy, const CRectangleInt& clip,
                    const CColor* color, int shade, double opacity, const CColor* gridColor, int gridShade,
                    const CBrush* brush, bool columnMode) const;

  /// Adds a value range to the entry of time (made when missing).
  void addElement(double time, const CWaveformElement& element);
  /// Forgets every entry.
  void clearData() noexcept { data.clear(); }

  void setTimeSpan(double value) noexcept { timeSpan = value; }
  void setDelay(double value) noexcept { delay = value; }
  void setStepRate(double value) noexcept { stepRate = value; }
  void setLastDataTime(double value) noexcept { lastDataTime = value; }
  void setRightEdgeTime(double value) noexcept { rightEdgeTime = value; }

  /// Pixel width of the drawing rectangle at the last prepareDraw.
  int getWidth() const noexcept { return width; }
  double getTimeSpan() const noexcept { return timeSpan; }
  double getDelay() const noexcept { return delay; }
  double getStepRate() const noexcept { return stepRate; }
  double getRightEdgeTime() const noexcept { return rightEdgeTime; }
  double getLastDataTime() const noexcept { return lastDataTime; }
  bool getIsResized() const noexcept { return isResized; }
  /// The ring: slots, the next slot to write (also the oldest column), and the run of empty
  /// columns after the last data that ends at the newest.
  int getColumnCapacity() const noexcept { return columnCapacity; }
  int getColumnPos() const noexcept { return columnPos; }
  int getEmptyColumns() const noexcept { return emptyColumns; }
  /// Column i of the picture, 0 the oldest shown; needs a ring with slots.
  const CColumn& getShownColumn(int i) const noexcept { return columnRing[(columnPos + i + 1) % columnCapacity]; }
  /// The entries by time.
  const CMap<double, CElements>& getData() const noexcept { return data; }
  /// The poly-line of line mode.
  int getPointCount() const noexcept { return pointCount; }
  const CPoint& getPoint(int i) const noexcept { return points[i]; }

 private:
  // True when the settings give a picture: a width, and positive time span and step rate.
  bool isDrawable() const noexcept;
  void preparePoints(const CRectangle& rectangle, double rightTime);
  void prepareColumns(const CRectangle& rectangle, double rightTime, double newColumns);
  void addPoint(const CPoint& point);
  void drawGrid(const CRectangle& rectangle, CLinearBitmap& bitmap, int dx, int dy, const CRectangleInt& clip,
                const CColor* gridColor, int gridShade) const;
  void drawColumns(const CRectangle& rectangle, CLinearBitmap& bitmap, int dx, int dy, const CRectangleInt& clip,
                   const CColor* color, int shade, double opacity) const;

  int width = 0;
  double timeSpan = 0;
  double delay = 0;
  double stepRate = 0;
  double rightEdgeTime = 0;
  double lastDataTime = 0;
  bool isResized = false;
  CArray<CColumn, 32> columnRing;
  int columnCapacity = 0;
  int columnPos = 0;
  int emptyColumns = 0;
  CMap<double, CElements> data;
  CBuffer<CPoint, 48 * sizeof(CPoint)> points;
  int pointCount = 0;
};

}  // namespace qen
