#pragma once
// The fan-out node process.
#include "Audio/CAudioProcessBase.h"

namespace qen {

/// Hands every block of its input port 0 on, by reference and without copying, to every
/// process that consumes its output: each consumer holds one reference to each block. Its
/// output layout is its input's. Inside a container a node gets no process (the container
/// wires its sources to its consumers); this process serves a node made on its own.
class CModNode : public CAudioProcessBase {
 public:
  CModNode() = default;
  ~CModNode() override = default;

  /// After a reconfiguration of the input: the output layout becomes port 0's channels (ids,
  /// groups, latencies) at the input rate, handed to every consumer. Otherwise nothing.
  void update() override;  // audio thread
  /// One block: each input block gets one reference per consumer and the node's own goes.
  void process() override;  // audio thread
};

}  // namespace qen
