#pragma once
// The host's events of one processing block (Steinberg::Vst::IEventList) with a capacity
// fixed when it is made.
#include <vector>

#include "kadrin-host/CHostOwnedInterface.h"
#include "pluginterfaces/vst/ivstevents.h"

namespace qen {

/// Events of one block in the order they were added (a host adds them by ascending sample
/// offset). Events are copied; what an event points to (data bytes, texts) stays the adder's
/// and must live until the block is processed. Owned by the host: reference counting never
/// deletes it. Nothing allocates after construction.
class CHostEventList final : public CHostOwnedInterface<Steinberg::Vst::IEventList> {
 public:
  /// An empty list with room for capacity events (at least one).
  explicit CHostEventList(Steinberg::int32 capacity);

  /// Removes every event. // audio thread
  void clear() noexcept { count = 0; }
  /// The largest number of events the list holds.
  Steinberg::int32 getCapacity() const noexcept { return static_cast<Steinberg::int32>(events.size()); }

  /// The number of events. // audio thread
  Steinberg::int32 PLUGIN_API getEventCount() override { return count; }
  /// A copy of event index; kInvalidArgument for an index outside the list. // audio thread
  Steinberg::tresult PLUGIN_API getEvent(Steinberg::int32 index, Steinberg::Vst::Event& event) override;
  /// Appends a copy of event; kResultFalse when the list is full. // audio thread
  Steinberg::tresult PLUGIN_API addEvent(Steinberg::Vst::Event& event) override;

 private:
  std::vector<Steinberg::Vst::Event> events;
  Steinberg::int32 count = 0;
};

}  // namespace qen
