#pragma once
// The application and one processing Kadrin VST3 component, for the binding's benchmarks.
#include <memory>

#include "Formats/VST3/CAudioWrapperVST3.h"
#include "Core/CAppData.h"
#include "kadrin-host/CHostParameterChanges.h"
#include "kadrin-host/CHostProcessData.h"

namespace qen {

/// The application and one processing VST3 component over settings stores of its own, with
/// stereo 64-bit host buffers of frames samples (input channel 0 silent, so an event shows in
/// output channel 0; channel 1 a ramp) and room for one parameter queue of 16 points. The
/// stores' folders go with it. ready is false when something could not be built.
struct CVST3Instance {
  explicit CVST3Instance(Steinberg::int32 frames);
  ~CVST3Instance();
  CVST3Instance(const CVST3Instance&) = delete;
  CVST3Instance& operator=(const CVST3Instance&) = delete;

  /// Sets the Kadrin signal module's parameter name ("period", "signal", ...) to value.
  void set(const char* name, double value);

  std::unique_ptr<CAppData> local, global;
  CAudioWrapperVST3* wrapper = nullptr;
  CHostProcessData block;
  CHostParameterChanges changes;
  bool ready = false;
};

}  // namespace qen
