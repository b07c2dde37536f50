// The control surface's point records and geometry: valid indices, drawing order, counts and
// labels, and the hit tests of points, segments and the selection area.
#include <cfloat>
#include <cmath>

#include "Core/CNumeric.h"
#include "UI/CParamBridge.h"
#include "UI/CUIParam.h"
#include "UI/Controls/CControlSurfaceBase.h"

namespace qen {

using C = CControlSurfaceBase;

namespace {

// Stands for "no candidate": getNearestDrawPoint starts from it, and getDistancePointToSegment
// returns it for rejected cases, so such a case never wins a strict less-than comparison.
constexpr double Far = 1e10;

// Rounds half away from zero, so 2.5 gives 3 and -2.5 gives -3.
int nearest(double v) { return static_cast<int>(std::lround(v)); }
double distance(const CPoint& a, const CPoint& b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace

CCSLayerStruct::~CCSLayerStruct() = default;

// Grows points with copies of defaultPoint until index i exists, so a layer's records can lag
// behind pointCount and are filled in on first access; with 2 records, i = 4 adds three. Returns
// null for a negative index, or when an add leaves the count unchanged, which also ends the loop.
CCSPointStruct* CCSLayerStruct::getPoint(int i) {
  if (i < 0) return nullptr;
  while (points.getItemCount() <= i) {
    const int before = points.getItemCount();
    points.add(defaultPoint);
    if (points.getItemCount() == before) return nullptr;
  }
  return &points[i];
}

// Valid means a layer inside layers and a point below that layer's pointCount; the length of the
// points array is not consulted, since getPoint creates missing records.
bool C::checkPointIndex(const CCSPointIndex& index) const {
  if (index.layer < 0 || index.point < 0 || index.layer >= layers.getItemCount()) return false;
  return index.point < layers[index.layer].pointCount;
}

CCSPointStruct* C::getPointStruct(const CCSPointIndex& index) {
  if (!checkPointIndex(index)) return nullptr;
  return layers[index.layer].getPoint(index.point);
}

// Rebuilds order as 0..pointCount-1 on every call and sorts it only for sorted layers, by y when
// vertical and by x otherwise; for x = 0.5, 0.2, 0.5 the order becomes 1, 0, 2.
void C::reorderLayerPoints(int layer) {
  if (!isLayerIndex(layer)) return;
  CCSLayerStruct& record = layers[layer];
  record.order.clear();
  for (int i = 0; i < record.pointCount; ++i) record.order.add(i);
  if (!record.isSorted) return;
  auto key = [&](int i) {
    const CCSPointStruct* point = record.getPoint(i);
    return record.isVertical ? point->y : point->x;
  };
  // Insertion sort: stable, so equal keys keep ascending index order.
  for (int i = 1; i < record.order.getItemCount(); ++i) {
    const int moving = record.order[i];
    const double k = key(moving);
    int j = i - 1;
    while (j >= 0 && key(record.order[j]) > k) {
      record.order[j + 1] = record.order[j];
      --j;
    }
    record.order[j + 1] = moving;
  }
}

// Both outputs are zeroed first, so an invalid layer yields 0 and 0 with no error. A count
// parameter wins: its element 0 in the given group, rounded, is the count, and its rounded maximum
// is the limit. Otherwise only simple XY mode can answer, taking the element count of the first
// present XY, X or Y parameter with a fixed limit of 999; with none of them the count stays 0.
CErrorCode C::getPointCount(int layer, int& count, int& maximum, int group) {
  count = maximum = 0;
  if (!isLayerIndex(layer)) return {};
  CCSLayerStruct& record = layers[layer];
  if (record.paramCount) {
    count = nearest(record.paramCount->getRealValue(0, group));
    maximum = nearest(record.paramCount->getMaxValue(0));
    return {};
  }
  if (!isSimpleXYParamMode)
    return QEN_ERR({}, getFullName(), "@qenstr_CControlSurfaceBase_getPointCount_NoUIParamCount UIParamCount not defined.");
  for (CUIParam* param : {record.paramXY, record.paramX, record.paramY}) {
    if (!param) continue;
    count = param->getElementCount(group);
    maximum = 999;
    break;
  }
  return {};
}

// Empty for sweep points, invalid indices, groups outside 0 to maxPointNumberShownGroups-1 and
// point indices from maxPointNumberShown on; otherwise the label is built from the point's
// baseChar offset by its index.
CString C::getPointNumber(const CCSPointIndex& index) {
  if (sweep.isSweepPoint(index)) return CString();
  const CCSPointStruct* point = getPointStruct(index);
  if (!point) return CString();
  const int group = getAudioGroup(index.layer);
  if (group < 0 || group >= maxPointNumberShownGroups || index.point >= maxPointNumberShown) return CString();
  CString label;
  label += int(point->baseChar + index.point);
  return label;
}

// Scans from the last draw point down and replaces only on a strictly smaller distance, so among
// equal distances the highest index wins. With byXOnly only the horizontal gap counts and hits is
// not asked; otherwise the point must report a hit and the Euclidean distance decides. Returns -1
// when nothing qualifies.
int C::getNearestDrawPoint(double x, double y, bool onlyEditable, bool byXOnly) const {
  int best = -1;
  double bestDistance = Far;
  for (int i = drawPoints.getItemCount() - 1; i >= 0; --i) {
    const CCSDrawPoint& point = drawPoints[i];
    if (onlyEditable) {
      if (!isLayerIndex(point.index.layer)) continue;
      const CCSLayerStruct& layer = layers[point.index.layer];
      if (!layer.isEditable || layer.isInactive || layer.arePointsHidden) continue;
    }
    double d;
    if (byXOnly) {
      d = std::fabs(x - point.x);
    } else {
      if (!point.hits(x, y)) continue;
      d = distance(CPoint(x, y), CPoint(point.x, point.y));
    }
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

int C::getNearestSegment(double x, double y, bool onlyEditable) const {
  // The pointer is shifted by the draw origin into the segments' coordinates. Only segments closer
  // than MaxDistToSegment count, positions near either end are rejected through avoidEnds, ties go
  // to the lowest index, and editability is judged by the start point's layer alone.
  const CPoint p(x + getDrawOriginX(), y + getDrawOriginY());
  int best = -1;
  double bestDistance = MaxDistToSegment;
  for (int i = 0; i < segments.getItemCount(); ++i) {
    const CCSSegmentStruct& segment = segments[i];
    if (onlyEditable) {
      if (!isLayerIndex(segment.start.layer)) continue;
      const CCSLayerStruct& layer = layers[segment.start.layer];
      if (!layer.isEditable || layer.isInactive || layer.arePointsHidden) continue;
    }
    const double d = getDistancePointToSegment(p, segment.points[0], segment.points[1], nullptr, true);
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

double C::getDistancePointToLine(const CPoint& p, const CPoint& a, const CPoint& b) {
  const double vx = b.x - a.x, vy = b.y - a.y;
  // Cross product of the direction and the offset to p; its magnitude over the length is the
  // perpendicular distance. For a = (0,0), b = (2,0), p = (1,3): cross = 2·(0−3) = −6, giving 6/2
  // = 3.
  const double cross = vx * (a.y - p.y) - vy * (a.x - p.x);
  return std::fabs(cross) / std::hypot(vx, vy);
}

double C::getDistancePointToSegment(const CPoint& p, const CPoint& a, const CPoint& b, CPoint* nearestPoint,
                                    bool avoidEnds) {
  if (avoidEnds && (distance(p, a) < MinDistToSegmentVertex || distance(p, b) < MinDistToSegmentVertex)) return Far;
  const double vx = b.x - a.x, vy = b.y - a.y;
  // r is the dot product of p−a with b−a, and r over the squared length is the projection's
  // fraction, clamped to the ends. For a = (0,0), b = (4,0), p = (2,3): r = 8 of 16, nearest
  // (2,0), distance 3; p = (6,1) gives r = 24, so b is used and the distance is √5.
  const double r = (p.x - a.x) * vx + (p.y - a.y) * vy;
  const double lengthSquared = vx * vx + vy * vy;
  CPoint on;
  if (r <= 0) {
    on = a;
  } else if (r >= lengthSquared) {
    on = b;
  } else {
    // Reached only with 0 < r < lengthSquared; this tiny-length case returns Far and leaves
    // nearestPoint untouched.
    if (lengthSquared <= DBL_EPSILON) return Far;
    on = CPoint(a.x + vx * (r / lengthSquared), a.y + vy * (r / lengthSquared));
  }
  if (nearestPoint) *nearestPoint = on;
  return distance(p, on);
}

double C::getPositionOnSegment(double x, double y, const CCSSegmentStruct& segment, CPoint& nearestPoint) const {
  // Subtracts the draw origin, the reverse of the shift in getNearestSegment, so x and y stay in
  // the caller's coordinates.
  const CPoint a(segment.points[0].x - getDrawOriginX(), segment.points[0].y - getDrawOriginY());
  const CPoint b(segment.points[1].x - getDrawOriginX(), segment.points[1].y - getDrawOriginY());
  getDistancePointToSegment(CPoint(x, y), a, b, &nearestPoint, false);
  const double length = distance(a, b);
  // Fraction of the way from points[0]: with ends (0,0) and (10,0) and x = 3 the result is 0.3. A
  // segment shorter than 0.001 gives 0, though nearestPoint has still been set.
  if (length < 0.001) return 0;
  return distance(nearestPoint, a) / length;
}

bool C::isInsideSelectionArea(double x, double y) const {
  CRectangle area = selectionArea;
  // A non-empty area gets a 7-unit margin on every side, e.g. (10,10,20,20) becomes (3,3,34,34);
  // the test is half-open, so x = 3 is inside and x = 37 is not.
  if (area.width >= 0.00001 && area.height >= 0.00001) {
    area.x -= 7;
    area.y -= 7;
    area.width += 14;
    area.height += 14;
  }
  return x >= area.x && y >= area.y && x < area.x + area.width && y < area.y + area.height;
}

bool C::getDragElementCoords(CPoint& out) {
  CPoint position;
  bool found = false;
  // Segment mode needs a dragged segment and exactly two segment points; otherwise the drag
  // point's own position is used.
  const bool isSegment = dragSegment > -1 && selection && selection->segmentPoints.getItemCount() == 2;
  if (!isSegment) {
    if (const CCSPointStruct* point = getPointStruct(dragPoint)) {
      position = CPoint(point->x, point->y);
      found = true;
    }
  } else {
    const CCSPointStruct* first = getPointStruct(selection->segmentPoints[0]);
    const CCSPointStruct* second = getPointStruct(selection->segmentPoints[1]);
    if (first && second) {
      double t = dragSegmentPosition;
      // The fraction is mirrored to 1 − t only when the segment's start differs from the first
      // segment point and its end also differs from the second.
      if (dragSegment < segments.getItemCount() && segments[dragSegment].start != selection->segmentPoints[0] &&
          segments[dragSegment].end != selection->segmentPoints[1])
        t = 1 - t;
      position = CPoint(first->x + (second->x - first->x) * t, first->y + (second->y - first->y) * t);
      found = true;
    }
  }
  if (!found) {
    out = CPoint();
    return false;
  }
  // Normalized values are clamped to 0..1 and mapped into plotArea with y flipped: in
  // (0,0,200,100), (0.25, 0.75) maps to (50, 25).
  out.x = plotArea.x + clamp01(position.x) * plotArea.width;
  out.y = plotArea.y + (1 - clamp01(position.y)) * plotArea.height;
  return true;
}

double C::getFilterAutoType(int layer, double xAutomation) {
  if (!isLayerIndex(layer)) return 0;
  CCSLayerStruct& record = layers[layer];
  CUIParam* param = isSimpleXYParamMode ? record.paramXY : record.paramX;
  const CParamBridge* bridge = param ? param->getBridge() : nullptr;
  // The x automation value becomes a real value through the X (or XY) parameter's bridge when
  // there is one, and is rounded. The first rule whose inclusive range holds it gives the type,
  // e.g. a rule 20..99 → 3 answers 3 for 50; no match gives 0.
  const int v = nearest(bridge ? bridge->convertAutomationToRealValue(xAutomation, 0) : xAutomation);
  for (int i = 0; i < addBandAutoTypes.getItemCount(); ++i) {
    const CAddBandAutoTypeStruct& rule = addBandAutoTypes[i];
    if (rule.rangeLow <= v && v <= rule.rangeHigh) return rule.filterType;
  }
  return 0;
}

}  // namespace qen
