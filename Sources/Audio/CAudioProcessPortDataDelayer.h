#pragma once
// The latency delayer of one channel of a port data object.
#include <cstdint>

#include "Audio/CAudioBlock.h"
#include "Audio/CDSPModDelay.h"
#include "Core/CMemoryBlockPoolAllocator.h"

namespace qen {

/// Delays one channel of a port data object so that it lines up with the consuming process's
/// largest input latency. Owned by the port data object; listed by the consuming process, which
/// runs it once per block on the graph's thread.
class CAudioProcessPortDataDelayer : public CCheckedObject {
 public:
  CAudioProcessPortDataDelayer() noexcept = default;
  CAudioProcessPortDataDelayer(const CAudioProcessPortDataDelayer&) = delete;
  CAudioProcessPortDataDelayer& operator=(const CAudioProcessPortDataDelayer&) = delete;

  /// Slot number (channel id & 15) of the delayed channel.
  std::int32_t channelId = 0;
  /// Group of the delayed channel.
  std::int32_t group = 0;
  /// The port data object's record of the channel; its data is replaced by the delayed block.
  CAudioBlock* channel = nullptr;
  /// The delay line; releases the chunks it holds when the delayer goes.
  CDSPModDelay line;
};

}  // namespace qen
