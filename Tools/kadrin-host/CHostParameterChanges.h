#pragma once
// The host's parameter changes of one processing block (Steinberg::Vst::IParameterChanges):
// a fixed number of queues, each with a fixed number of points.
#include <memory>
#include <vector>

#include "kadrin-host/CHostOwnedInterface.h"
#include "kadrin-host/CHostParamValueQueue.h"

namespace qen {

/// Queues of parameter changes for one block, at most one per parameter, in the order they
/// were added. Owned by the host (it goes into ProcessData's inputParameterChanges or
/// outputParameterChanges): reference counting never deletes it. Every queue is made with the
/// object, so clearing and filling it on the audio thread allocates nothing.
class CHostParameterChanges final : public CHostOwnedInterface<Steinberg::Vst::IParameterChanges> {
 public:
  /// Room for queueCapacity parameters (at least one) of pointCapacity points each.
  CHostParameterChanges(Steinberg::int32 queueCapacity, Steinberg::int32 pointCapacity);

  /// Removes every queue, so the next block starts with no changes. // audio thread
  void clear() noexcept { used = 0; }
  /// The largest number of parameters the object holds queues for.
  Steinberg::int32 getQueueCapacity() const noexcept { return static_cast<Steinberg::int32>(queues.size()); }
  /// Adds the point (sampleOffset, value) to the queue of parameter id, making the queue when
  /// it is new; false when no queue is left or the queue is full or refuses the point. // audio thread
  bool addPoint(Steinberg::Vst::ParamID id, Steinberg::int32 sampleOffset, Steinberg::Vst::ParamValue value) noexcept;
  /// The queue of parameter id, or null when it has none. // audio thread
  CHostParamValueQueue* findQueue(Steinberg::Vst::ParamID id) const noexcept;

  /// The number of parameters with a queue. // audio thread
  Steinberg::int32 PLUGIN_API getParameterCount() override { return used; }
  /// Queue index, or null for an index outside 0 to getParameterCount() - 1. // audio thread
  Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData(Steinberg::int32 index) override;
  /// The queue of parameter id and its index: the existing one, else a new empty one; null
  /// (index -1) when every queue is in use. // audio thread
  Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData(const Steinberg::Vst::ParamID& id,
                                                                 Steinberg::int32& index) override;

 private:
  Steinberg::int32 indexOf(Steinberg::Vst::ParamID id) const noexcept;

  std::vector<std::unique_ptr<CHostParamValueQueue>> queues;
  Steinberg::int32 used = 0;
};

}  // namespace qen
