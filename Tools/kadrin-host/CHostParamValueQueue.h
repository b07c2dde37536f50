#pragma once
// The host's automation points of one parameter for one processing block
// (Steinberg::Vst::IParamValueQueue), with a capacity fixed when it is made.
#include <vector>

#include "kadrin-host/CHostOwnedInterface.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

namespace qen {

/// One parameter's points (sample offset, normalised value) of a block, kept in ascending
/// offset order. Owned by the host (usually inside CHostParameterChanges): reference counting
/// never deletes it. Nothing allocates after construction, so the audio thread may fill and
/// read it.
class CHostParamValueQueue final : public CHostOwnedInterface<Steinberg::Vst::IParamValueQueue> {
 public:
  /// An empty queue for parameter id with room for capacity points (at least one).
  explicit CHostParamValueQueue(Steinberg::int32 capacity, Steinberg::Vst::ParamID id = 0);
  CHostParamValueQueue(const CHostParamValueQueue&) = delete;
  CHostParamValueQueue& operator=(const CHostParamValueQueue&) = delete;

  /// Empties the queue and gives it to parameter id. // audio thread
  void reset(Steinberg::Vst::ParamID id) noexcept;
  /// The largest number of points the queue holds.
  Steinberg::int32 getCapacity() const noexcept { return static_cast<Steinberg::int32>(points.size()); }

  /// The parameter the points are for. // audio thread
  Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id; }
  /// The number of points. // audio thread
  Steinberg::int32 PLUGIN_API getPointCount() override { return count; }
  /// Point index (0 the earliest); kInvalidArgument for an index outside the queue. // audio thread
  Steinberg::tresult PLUGIN_API getPoint(Steinberg::int32 index, Steinberg::int32& sampleOffset,
                                         Steinberg::Vst::ParamValue& value) override;
  /// Adds a point, normally after the last one: a point at an offset already queued replaces
  /// that point's value, one before the last is inserted in order. index gives the point's
  /// place. kInvalidArgument for a negative offset, kResultFalse when the queue is full (the
  /// points stay as they were). // audio thread
  Steinberg::tresult PLUGIN_API addPoint(Steinberg::int32 sampleOffset, Steinberg::Vst::ParamValue value,
                                         Steinberg::int32& index) override;

 private:
  struct Point {
    Steinberg::int32 offset;
    Steinberg::Vst::ParamValue value;
  };
  std::vector<Point> points;
  Steinberg::int32 count = 0;
  Steinberg::Vst::ParamID id;
};

}  // namespace qen
