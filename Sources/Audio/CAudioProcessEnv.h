#pragma once
// What every audio process of an instance receives from its creator and keeps.
#include <cstdint>

namespace qen {

class CAudioEnv;
class CAudioParamCollector;
class CDSPContext;

/// The environment, block context and parameter collector of one plug-in instance. The host
/// wrapper owns the record, fills it once before the first process is created and keeps it
/// beyond the last; processes keep its address. Owns none of the three.
struct CAudioProcessEnv {
  /// The instance's audio environment.
  CAudioEnv* audioEnv = nullptr;
  /// The instance's block context, copied into each process.
  CDSPContext* dspContext = nullptr;
  /// The instance's parameter collector.
  CAudioParamCollector* collector = nullptr;
  /// Counts the blocks in which a process of the instance reconfigured its inputs or took
  /// events, and the wrapper's reconfigurations and clears of the graph: what a block does in
  /// the graph changes only where it moves (audio thread).
  std::uint32_t stateChanges = 0;
  /// Counts the sub-blocks the wrapper began, skipping 0 (audio thread): events a process took
  /// before a sub-block (CAudioProcessBase::takeEventsBeforePass) belong to that sub-block's
  /// start. Stays 0 where no wrapper counts.
  std::uint32_t subBlockSerial = 0;
  /// Set while the wrapper clears the graph for the host's reset (CAudioWrapper::resetProcessing):
  /// the modules end what they sound with their own fade instead of at once (audio thread).
  bool isHostReset = false;
};

}  // namespace qen
