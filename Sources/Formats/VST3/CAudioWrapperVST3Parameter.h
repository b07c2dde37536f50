#pragma once
// One host-automation parameter of the plug-in presented to the host as a VST3 parameter.
#include <atomic>

#include "Core/CString.h"
#include "public.sdk/source/vst/vstparameters.h"

namespace qen {

class CAudioExtParam;

/// Writes text into a host text buffer of size units: code points above 255 are first turned
/// into ASCII, each 8-bit character becomes one UTF-16 unit; longer texts are cut, the buffer
/// always ends with a terminator.
void copyToHostText(const CString& text, Steinberg::Vst::TChar* buffer, int size);

/// A host parameter whose normalised value is the automation value of one CAudioExtParam
/// (borrowed; the wrapper's instance outlives it). Host edits (main thread) and timed
/// automation (audio thread) both reach the framework through changed. The value is the
/// host-automation parameter's copy (setHostCopy), written under its lock by whichever thread
/// changes it, so it is held in an atomic of its own: the SDK's plain field stays unused, and
/// the value is read through getNormalized of this class (the controller's getParamNormalized
/// does so).
class CAudioWrapperVST3Parameter : public Steinberg::Vst::Parameter {
 public:
  /// Presents extParam; the component fills the parameter information.
  explicit CAudioWrapperVST3Parameter(CAudioExtParam* extParam) noexcept : extParam(extParam) {}

  /// Hands the current normalised value to the host-automation parameter, then notifies the
  /// SDK's dependents.
  void changed(Steinberg::int32 message = kChanged) override;
  /// The parameter's display text for the automation value normalised.
  void toString(Steinberg::Vst::ParamValue normalised, Steinberg::Vst::String128 text) const override;
  /// The automation value of a text the first converter parses; false, normalised untouched,
  /// for text it cannot parse, so the host keeps its value.
  bool fromString(const Steinberg::Vst::TChar* text, Steinberg::Vst::ParamValue& normalised) const override;

  /// Clamps normalised into 0..1, stores it and hands it on when it differs from the value held
  /// or the instance holds another; true then. A NaN is ignored (false). Any thread.
  bool setNormalized(Steinberg::Vst::ParamValue normalised) override;
  /// setNormalized on the processing thread, inside a block, which already computes in
  /// round-to-nearest; the value held follows once the instance took it. A value that is no
  /// news still reaches the host-automation parameter while it waits for a value told to the
  /// host to come back (isEchoAwaited), which it may be. // audio thread
  bool setNormalizedWhileProcessing(Steinberg::Vst::ParamValue normalised);
  /// The normalised value held. Any thread.
  Steinberg::Vst::ParamValue getNormalized() const noexcept { return value.load(std::memory_order_relaxed); }
  /// Stores a value the framework reported without running changed (so it is not echoed back).
  /// Any thread.
  void setNormalizedQuietly(Steinberg::Vst::ParamValue normalised) noexcept {
    value.store(normalised, std::memory_order_relaxed);
  }
  /// The value held, as the host-automation parameter's copy.
  std::atomic<Steinberg::Vst::ParamValue>* getValueCell() noexcept { return &value; }
  CAudioExtParam* getExtParam() const noexcept { return extParam; }

  OBJ_METHODS(CAudioWrapperVST3Parameter, Steinberg::Vst::Parameter)

 private:
  // True when normalised, clamped into 0..1, differs from the value held or from the
  // instance's automation value; false for a NaN.
  bool isNews(Steinberg::Vst::ParamValue normalised) const noexcept;
  // Hands normalised to the host-automation parameter and notifies the SDK's dependents,
  // without the rounding guard.
  void announce(Steinberg::Vst::ParamValue normalised, Steinberg::int32 message);
  static Steinberg::Vst::ParamValue clamped(Steinberg::Vst::ParamValue normalised) noexcept {
    return normalised > 1.0 ? 1.0 : (normalised < 0.0 ? 0.0 : normalised);
  }

  CAudioExtParam* extParam;
  std::atomic<Steinberg::Vst::ParamValue> value{0.0};
};

}  // namespace qen
