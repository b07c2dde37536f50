#pragma once
// The output process at the end of the graph.
#include <cstdint>

#include "Audio/CAudioProcessBase.h"

namespace qen {

/// The end of the graph: its producers leave their blocks in its input port, where the host
/// integration acquires and copies them into the host's buffers; it processes nothing itself.
/// It reports the latency of the signal reaching it to the audio environment. The host
/// component writes the three format fields before every processing call; the block
/// processing reads them when it copies the output.
class CModOutput : public CAudioProcessBase {
 public:
  CModOutput() = default;
  ~CModOutput() override = default;

  /// After a reconfiguration of the input: the input latency becomes the audio environment's
  /// latency. Otherwise nothing.
  void update() override;  // audio thread

  /// The host's buffers hold 64-bit samples (else 32-bit).
  bool isDoubleSamples = false;
  /// The host's output is one interleaved buffer with channelCount as stride (else one buffer
  /// per channel).
  bool isInterleaved = false;
  /// Host output channels.
  std::int32_t channelCount = 0;
};

}  // namespace qen
