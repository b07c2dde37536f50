#pragma once
// What every audio process of an instance receives from its creator and keeps.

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
};

}  // namespace qen
