/*
 * Keeps every queue allocated from construction and hands them out in order: used counts the
 * queues at the front that belong to a parameter, clear sets it back to zero, and addParameterData
 * returns the queue already holding an id or resets the next free one for it. addPoint combines
 * that lookup with the queue's own addPoint.
 */
#include "kadrin-host/CHostParameterChanges.h"

namespace qen {

using Steinberg::int32;

CHostParameterChanges::CHostParameterChanges(int32 queueCapacity, int32 pointCapacity) {
  // A queue capacity of zero or less becomes one queue.
  const int32 count = queueCapacity > 0 ? queueCapacity : 1;
  queues.reserve(count);
  for (int32 index = 0; index < count; ++index) queues.push_back(std::make_unique<CHostParamValueQueue>(pointCapacity));
}

int32 CHostParameterChanges::indexOf(Steinberg::Vst::ParamID id) const noexcept {
  // Only the used queues are searched, so ids left in queues from an earlier block never match.
  for (int32 index = 0; index < used; ++index)
    if (queues[index]->getParameterId() == id) return index;
  return -1;
}

CHostParamValueQueue* CHostParameterChanges::findQueue(Steinberg::Vst::ParamID id) const noexcept {
  const int32 index = indexOf(id);
  return index >= 0 ? queues[index].get() : nullptr;
}

bool CHostParameterChanges::addPoint(Steinberg::Vst::ParamID id, int32 sampleOffset,
                                     Steinberg::Vst::ParamValue value) noexcept {
  int32 index = -1;
  Steinberg::Vst::IParamValueQueue* const queue = addParameterData(id, index);
  int32 pointIndex = -1;
  // Fails when no queue is left or the queue refuses the point; a point at an offset already
  // present replaces its value.
  return queue && queue->addPoint(sampleOffset, value, pointIndex) == Steinberg::kResultOk;
}

Steinberg::Vst::IParamValueQueue* PLUGIN_API CHostParameterChanges::getParameterData(int32 index) {
  return index >= 0 && index < used ? queues[index].get() : nullptr;
}

Steinberg::Vst::IParamValueQueue* PLUGIN_API CHostParameterChanges::addParameterData(const Steinberg::Vst::ParamID& id,
                                                                                    int32& index) {
  index = indexOf(id);
  if (index >= 0) return queues[index].get();
  // Every queue is in use; index keeps the -1 from indexOf.
  if (used == getQueueCapacity()) return nullptr;
  index = used++;
  // reset drops any points left from an earlier block and gives the queue its new id.
  queues[index]->reset(id);
  return queues[index].get();
}

}  // namespace qen
