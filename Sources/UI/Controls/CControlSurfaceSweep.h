#pragma once
// The sweeping mode's state, embedded in a control surface: the temporary point the user drags
// over the surface, one per audio group that takes part, and what the sweep saved to give back
// when it ends. Starting and stopping a sweep belong to the surface's event handling.
#include "Core/CArray.h"
#include "Core/CErrorCode.h"
#include "Core/CMap.h"
#include "Core/CString.h"
#include "Core/CTarget.h"
#include "UI/Controls/CControlSurfaceStructs.h"

namespace qen {

class CControlSurfaceBase;
class CValueList;

/// See the file comment. A plain record of its surface; interface thread only.
class CControlSurfaceSweep {
 public:
  CControlSurfaceSweep() = default;
  CControlSurfaceSweep(const CControlSurfaceSweep&) = delete;
  CControlSurfaceSweep& operator=(const CControlSurfaceSweep&) = delete;

  /// Stores the surface and reads its "temp-point-filter-mode" (0 when absent or no number),
  /// "temp-point-audio-groups" (bound only when that mode is not -1) and
  /// "temp-point-layer-name" (the first layer of that name; unchanged when none). Never fails.
  CErrorCode setControlSurface(CControlSurfaceBase* owner);
  /// True while a sweep runs: its points by group are not empty.
  bool isRunning() const noexcept { return pointsByGroup.begin() != pointsByGroup.end(); }
  /// True when index is one of the running sweep's temporary points.
  bool isSweepPoint(const CCSPointIndex& index) const;

  // ---- starting and stopping a sweep ----
  /// Inserts a temporary point at (x, y), view pixels, into the current layer (in simple XY
  /// mode the temporary layer) for every taking part audio group, the surface's own group last;
  /// that point is selected, and the unit captions read "Hz" and "dB". The first failure is
  /// returned; points inserted before it stay.
  CErrorCode startSweepingMode(double x, double y);
  /// Removes every temporary point (the own group's bandwidth is kept for the next sweep) and
  /// gives the unit captions and, in simple XY mode, the current layer back.
  CErrorCode stopSweepingMode();
  /// The groups that take part: those of "temp-point-audio-groups" (each value's number after
  /// its last ":", counted from 1; a value without one or with a number below 1 adds none),
  /// then the current group of the current layer's count parameter.
  void updateAudioGroups();

  /// Bandwidth given to temporary points when they are inserted.
  double tempBandwidth = 0.5;
  /// Filter mode given to temporary points; -1 none.
  int tempFilterMode = -1;
  /// Layer the temporary points go to.
  int tempLayer = 0;
  /// The temporary points of the running sweep, by audio group.
  CMap<int, CCSPointIndex> pointsByGroup;
  /// The temporary point of the surface's own audio group.
  CCSPointIndex tempPoint;
  /// The audio groups that get a temporary point.
  CArray<int, 32> groups;
  /// The value list named by the surface's "temp-point-audio-groups".
  CTarget<CValueList*> groupList;
  int savedLayer = -1;
  CString savedUnitsX;
  CString savedUnitsY;
  CControlSurfaceBase* surface = nullptr;

 private:
  // Saves the unit captions and shows "Hz" and "dB" (isSweeping), or puts the saved ones back.
  CErrorCode setUnitCaptions(bool isSweeping);
};

}  // namespace qen
