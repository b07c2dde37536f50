#pragma once
// Everything a host hands to IAudioProcessor::process: the ProcessData record with its audio
// buses, the sample buffers behind them (32- or 64-bit), and the process context.
#include <vector>

#include "Core/CErrorCode.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"

namespace qen {

/// Owns the buffers of every input and output bus for blocks of up to the prepared maximum
/// size, and the ProcessData and ProcessContext that point to them. Prepared on the main
/// thread; per block, only what is marked audio thread is used, which allocates nothing.
/// Not copyable and not movable: the record points into the object.
class CHostProcessData {
 public:
  /// Nothing prepared: no buses, no samples.
  CHostProcessData();
  CHostProcessData(const CHostProcessData&) = delete;
  CHostProcessData& operator=(const CHostProcessData&) = delete;

  /// Largest sample storage prepare accepts, in bytes.
  static constexpr Steinberg::int64 MaxSampleBytes = Steinberg::int64(1) << 30;

  /// Makes buffers for setup (sample size kSample32 or kSample64, block size, sample rate,
  /// process mode): input bus b gets inputChannels[b] channels, output bus b outputChannels[b]
  /// channels, every sample 0. The block length starts at the maximum; the parameter changes,
  /// events and context position start empty. Refuses, changing nothing, another sample size,
  /// a block size below 1, a sample rate that is not a finite positive number, a negative
  /// channel count and storage above MaxSampleBytes.
  CErrorCode prepare(const Steinberg::Vst::ProcessSetup& setup, const std::vector<Steinberg::int32>& inputChannels,
                     const std::vector<Steinberg::int32>& outputChannels);

  /// The setup prepared, to hand to IAudioProcessor::setupProcessing.
  Steinberg::Vst::ProcessSetup& getSetup() noexcept { return setup; }
  /// The record to hand to IAudioProcessor::process. // audio thread
  Steinberg::Vst::ProcessData& getData() noexcept { return data; }
  /// The context the record points to; its position moves on with advance(). // audio thread
  Steinberg::Vst::ProcessContext& getContext() noexcept { return context; }

  /// True when the buffers hold 64-bit samples.
  bool is64Bit() const noexcept { return setup.symbolicSampleSize == Steinberg::Vst::kSample64; }
  /// The number of buses in direction (kInput or kOutput).
  Steinberg::int32 getBusCount(Steinberg::Vst::BusDirection direction) const noexcept;
  /// The channels of bus in direction; 0 for a bus that does not exist.
  Steinberg::int32 getChannelCount(Steinberg::Vst::BusDirection direction, Steinberg::int32 bus) const noexcept;
  /// The maximum block size's worth of samples of one channel; null when the channel does not
  /// exist or the buffers have the other sample size. // audio thread
  Steinberg::Vst::Sample32* getChannel32(Steinberg::Vst::BusDirection direction, Steinberg::int32 bus,
                                         Steinberg::int32 channel) noexcept;
  Steinberg::Vst::Sample64* getChannel64(Steinberg::Vst::BusDirection direction, Steinberg::int32 bus,
                                         Steinberg::int32 channel) noexcept;

  /// Sets the length of the next block (0 is a block that only carries parameter changes);
  /// false, changing nothing, outside 0 to the prepared maximum. // audio thread
  bool setNumSamples(Steinberg::int32 numSamples) noexcept;
  /// Zeroes every output sample and the output buses' silence flags. // audio thread
  void clearOutputs() noexcept;
  /// Lends the record the block's parameter changes (either may be null). // audio thread
  void setParameterChanges(Steinberg::Vst::IParameterChanges* input, Steinberg::Vst::IParameterChanges* output) noexcept;
  /// Lends the record the block's events (either may be null). // audio thread
  void setEvents(Steinberg::Vst::IEventList* input, Steinberg::Vst::IEventList* output) noexcept;
  /// Moves the context's position on by the current block length, for the next block. // audio thread
  void advance() noexcept;

 private:
  const Steinberg::Vst::AudioBusBuffers* findBus(Steinberg::Vst::BusDirection direction,
                                                 Steinberg::int32 bus) const noexcept;
  // Index into the channel pointers, or -1 when the channel does not exist.
  Steinberg::int32 findChannel(Steinberg::Vst::BusDirection direction, Steinberg::int32 bus,
                               Steinberg::int32 channel) const noexcept;

  Steinberg::Vst::ProcessSetup setup;
  Steinberg::Vst::ProcessData data;
  Steinberg::Vst::ProcessContext context;
  std::vector<Steinberg::Vst::AudioBusBuffers> inputs;
  std::vector<Steinberg::Vst::AudioBusBuffers> outputs;
  // Every input channel, then every output channel, each the maximum block size long; only
  // the storage and pointers of the prepared sample size are filled.
  std::vector<Steinberg::Vst::Sample32> samples32;
  std::vector<Steinberg::Vst::Sample64> samples64;
  std::vector<Steinberg::Vst::Sample32*> channels32;
  std::vector<Steinberg::Vst::Sample64*> channels64;
  Steinberg::int32 inputChannelCount = 0;
};

}  // namespace qen
