/*
 * Holds one parameter's points in a vector sized once at construction, with count marking the
 * points in use, sorted by offset. reset empties it by zeroing count without touching storage, and
 * addPoint inserts by shifting later points up, so neither allocates.
 */
#include "kadrin-host/CHostParamValueQueue.h"

namespace qen {

using Steinberg::int32;

CHostParamValueQueue::CHostParamValueQueue(int32 capacity, Steinberg::Vst::ParamID id)
    : points(capacity > 0 ? capacity : 1), id(id) {}

void CHostParamValueQueue::reset(Steinberg::Vst::ParamID newId) noexcept {
  id = newId;
  count = 0;
}

Steinberg::tresult PLUGIN_API CHostParamValueQueue::getPoint(int32 index, int32& sampleOffset,
                                                             Steinberg::Vst::ParamValue& value) {
  if (index < 0 || index >= count) return Steinberg::kInvalidArgument;
  sampleOffset = points[index].offset;
  value = points[index].value;
  return Steinberg::kResultOk;
}

Steinberg::tresult PLUGIN_API CHostParamValueQueue::addPoint(int32 sampleOffset, Steinberg::Vst::ParamValue value,
                                                             int32& index) {
  if (sampleOffset < 0) return Steinberg::kInvalidArgument;
  // The scan runs back from the end, so appending in offset order costs one comparison.
  int32 place = count;
  while (place > 0 && points[place - 1].offset > sampleOffset) --place;
  // An equal offset replaces the value even when the queue is full: with offsets 0, 64, 128,
  // adding 64 stops at place 2 and overwrites point 1, while adding 32 stops at place 1 and shifts
  // 64 and 128 up.
  if (place > 0 && points[place - 1].offset == sampleOffset) {
    points[place - 1].value = value;
    index = place - 1;
    return Steinberg::kResultOk;
  }
  // The full check comes after the replacement check, so only a new offset is refused.
  if (count == getCapacity()) return Steinberg::kResultFalse;
  for (int32 later = count; later > place; --later) points[later] = points[later - 1];
  points[place] = {sampleOffset, value};
  ++count;
  index = place;
  return Steinberg::kResultOk;
}

}  // namespace qen
