#pragma once
// The master registry's programs presented to the host as its "Program" parameter.
#include "public.sdk/source/vst/vstparameters.h"

namespace qen {

class CAudioParamRegistry;
class CAudioWrapperVST3;

/// A list parameter whose plain value is the program index of the master registry (borrowed,
/// like the wrapper; both outlive it). Selecting a program through it is the host's own change
/// (its preset menu): the wrapper switches the registry and tells the host the values moved,
/// and reports no edit.
class CAudioWrapperVST3ProgramParameter : public Steinberg::Vst::Parameter {
 public:
  /// Presents registry's programCount programs.
  CAudioWrapperVST3ProgramParameter(CAudioParamRegistry* registry, CAudioWrapperVST3* wrapper,
                                    int programCount) noexcept
      : programCount(programCount), registry(registry), wrapper(wrapper) {}

  /// Makes the program of the current normalised value the registry's current one.
  void changed(Steinberg::int32 message = kChanged) override;
  /// The name part of the program's full name (the text after its first colon, or all of it).
  void toString(Steinberg::Vst::ParamValue normalised, Steinberg::Vst::String128 text) const override;
  /// Program names are not parsed: always false.
  bool fromString(const Steinberg::Vst::TChar* text, Steinberg::Vst::ParamValue& normalised) const override;
  /// normalised x (n - 1); 0 with a single program.
  Steinberg::Vst::ParamValue toPlain(Steinberg::Vst::ParamValue normalised) const override;
  /// program / (n - 1); 0 with a single program.
  Steinberg::Vst::ParamValue toNormalized(Steinberg::Vst::ParamValue program) const override;

  /// Stores a program the registry already has without running changed.
  void setNormalizedQuietly(Steinberg::Vst::ParamValue normalised) noexcept { valueNormalized = normalised; }
  int getProgramCount() const noexcept { return programCount; }
  /// The program index of a normalised value, rounded half away from zero; values outside
  /// 0..1 are clamped to it, NaN gives program 0.
  int programOf(Steinberg::Vst::ParamValue normalised) const;

  OBJ_METHODS(CAudioWrapperVST3ProgramParameter, Steinberg::Vst::Parameter)

 private:
  int programCount;
  CAudioParamRegistry* registry;
  CAudioWrapperVST3* wrapper;
};

}  // namespace qen
