#pragma once
// The benchmarks' reference for the cost of a block: the least a VST3 effect does on its audio
// thread, a sample-accurate gain, in three forms: one that steps to each change at its offset,
// one that follows the queue's points as the line they describe, a gain per sample, and one
// that follows that line a slice of a few samples at a time.
#include "kadrin-host/CHostOwnedInterface.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"

namespace qen {

/// A gain processor written straight from the VST3 audio-processor interface: per block it
/// reads its gain parameter's queue, then multiplies every channel of the main input bus,
/// sample by sample, into the main output bus, in the sample size the setup named. Stepped,
/// each point applies from its offset on and a run of samples shares one gain. Ramped, the
/// points are the corners of a line the gain follows from the block's first sample (the
/// queue's meaning in VST3): the parameter advances one sample at a time, and each frame's
/// channels take the gain it gives. Sliced, the block is processed in slices of SliceSamples,
/// as an effect built on the SDK's slicing helper does: before each slice the parameter
/// advances along the same line by the slice's length and the whole slice takes the gain it
/// reaches; after it, every channel pointer of every bus moves on by the slice, and all are put
/// back after the block. Owned by the benchmark that makes it (reference counting
/// never deletes it); process allocates nothing.
class CReferenceGainProcessor final : public CHostOwnedInterface<Steinberg::Vst::IAudioProcessor> {
 public:
  enum class CForm { Stepped, Ramped, Sliced };

  explicit CReferenceGainProcessor(CForm form = CForm::Stepped) noexcept : form(form) {}

  /// The identifier of the gain parameter (normalized 0 to 1 is the gain).
  static constexpr Steinberg::Vst::ParamID GainParameter = 0;

  /// The samples of a slice in the sliced form.
  static constexpr Steinberg::int32 SliceSamples = 8;

  /// The gain the next block starts with.
  Steinberg::Vst::ParamValue getGain() const noexcept { return gain; }

  Steinberg::tresult PLUGIN_API setBusArrangements(Steinberg::Vst::SpeakerArrangement* inputs, Steinberg::int32 numIns,
                                                   Steinberg::Vst::SpeakerArrangement* outputs,
                                                   Steinberg::int32 numOuts) override;
  Steinberg::tresult PLUGIN_API getBusArrangement(Steinberg::Vst::BusDirection dir, Steinberg::int32 index,
                                                  Steinberg::Vst::SpeakerArrangement& arr) override;
  Steinberg::tresult PLUGIN_API canProcessSampleSize(Steinberg::int32 symbolicSampleSize) override;
  Steinberg::uint32 PLUGIN_API getLatencySamples() override { return 0; }
  Steinberg::tresult PLUGIN_API setupProcessing(Steinberg::Vst::ProcessSetup& setup) override;
  Steinberg::tresult PLUGIN_API setProcessing(Steinberg::TBool) override { return Steinberg::kResultOk; }
  /// One block. // audio thread
  Steinberg::tresult PLUGIN_API process(Steinberg::Vst::ProcessData& data) override;
  Steinberg::uint32 PLUGIN_API getTailSamples() override { return Steinberg::Vst::kNoTail; }

 private:
  // The gain changes of the block, in order of offset: the gain from each change's offset on.
  static constexpr int MaxChanges = 64;
  struct CChange {
    Steinberg::int32 offset;
    Steinberg::Vst::ParamValue gain;
  };
  int readChanges(Steinberg::Vst::IParameterChanges* changes, Steinberg::int32 numSamples) noexcept;
  template <class Sample>
  void processChannels(Steinberg::Vst::ProcessData& data, Sample** in, Sample** out, int channels, int changeCount) noexcept;
  template <class Sample>
  void processSlices(Steinberg::Vst::ProcessData& data, int changeCount) noexcept;
  template <class Sample>
  void processSlice(Steinberg::Vst::ProcessData& data, Sample gain) noexcept;
  template <class Sample>
  static void moveChannels(Steinberg::Vst::ProcessData& data, Steinberg::int32 samples) noexcept;
  template <class Sample>
  void processFrames(Steinberg::Vst::ProcessData& data, Sample** in, Sample** out, int channels, int changeCount) noexcept;

  // The ramped form's parameter: its value at the current sample, the step to the next, and
  // the sample where the line reaches the next point.
  void beginRamp(int changeCount) noexcept;
  void aimAtNextPoint() noexcept;
  Steinberg::Vst::ParamValue advanceRamp() noexcept;
  /// Moves the line on by samples; the value it reaches.
  Steinberg::Vst::ParamValue advanceRampBy(Steinberg::int32 samples) noexcept;
  Steinberg::Vst::ParamValue rampValue = 0.0, rampStep = 0.0;
  Steinberg::int32 rampPosition = 0, rampEnd = 0;
  int rampNext = 0, rampCount = 0;

  CForm form;
  Steinberg::Vst::ParamValue gain = 0.5;
  Steinberg::int32 sampleSize = Steinberg::Vst::kSample32;
  CChange changes[MaxChanges];
};

}  // namespace qen
