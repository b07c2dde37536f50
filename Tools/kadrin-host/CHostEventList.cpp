/*
 * Fixed-capacity event storage: addEvent copies into slots made by the constructor, getEvent
 * copies one back out, and count alone marks how many are in use.
 */
#include "kadrin-host/CHostEventList.h"

namespace qen {

using Steinberg::int32;

CHostEventList::CHostEventList(int32 capacity) : events(capacity > 0 ? capacity : 1) {}

Steinberg::tresult PLUGIN_API CHostEventList::getEvent(int32 index, Steinberg::Vst::Event& event) {
  if (index < 0 || index >= count) return Steinberg::kInvalidArgument;
  event = events[index];
  return Steinberg::kResultOk;
}

Steinberg::tresult PLUGIN_API CHostEventList::addEvent(Steinberg::Vst::Event& event) {
  // A full list refuses the event instead of growing, so adding never allocates.
  if (count == getCapacity()) return Steinberg::kResultFalse;
  events[count++] = event;
  return Steinberg::kResultOk;
}

}  // namespace qen
