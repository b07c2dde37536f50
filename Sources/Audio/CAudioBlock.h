#pragma once
// The channel record of the processing graph.
#include <cstdint>

#include "Audio/CDSPBlockManager.h"

namespace qen {

/// One channel of a process output, a port data object or an input port's slot. A record whose
/// data is set holds one reference to that block; whoever replaces or clears the data releases
/// or hands on that reference.
struct CAudioBlock {
  /// Slot number in the low four bits (0 to 15), the producer's page above them; -1 marks an
  /// input-port slot that holds no channel.
  std::int32_t channelId = 0;
  /// The channel group (stereo group, stack instance) the channel belongs to.
  std::int32_t group = 0;
  /// Latency in samples, as accumulated along the graph.
  std::int32_t latency = 0;
  /// In a port data object's records the page split off the channel id; in a combined port
  /// slot the number of feeds combined; without meaning elsewhere.
  std::int32_t aux = 0;
  /// The next record in a process's chain of combined slots; null elsewhere.
  CAudioBlock* link = nullptr;
  /// The channel's current sample block, or null.
  dspblk data = nullptr;
};

}  // namespace qen
