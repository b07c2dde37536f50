/*
 * Builds and keeps the VST3 ProcessData record that a host passes to process. prepare checks the
 * setup and the channel counts. It then lays every input channel, then every output channel, end
 * to end in one sample vector of the chosen width, points a channel-pointer vector into that
 * storage, and points each AudioBusBuffers at its run of those pointers. The record and the
 * context then point at members of this object, so the per-block calls only set the length, zero
 * the outputs, lend change and event lists, and move the position on. Channel lookups turn a bus
 * and channel into an index into the flat pointer array, with outputs after all inputs.
 */
#include "kadrin-host/CHostProcessData.h"

#include <algorithm>
#include <cmath>

namespace qen {

using Steinberg::int32;
using Steinberg::int64;
using namespace Steinberg::Vst;

namespace {

// Beats per minute that prepare puts into the context; advance uses it to move the musical
// position.
constexpr double DefaultTempo = 120.0;

}  // namespace

// maxSamplesPerBlock stays 0, so until prepare runs setNumSamples accepts only 0. The record
// points at the member context from the start.
CHostProcessData::CHostProcessData() {
  setup.processMode = kRealtime;
  setup.symbolicSampleSize = kSample32;
  setup.maxSamplesPerBlock = 0;
  setup.sampleRate = 44100.0;
  context = ProcessContext();
  data.processContext = &context;
}

CErrorCode CHostProcessData::prepare(const ProcessSetup& newSetup, const std::vector<int32>& inputChannels,
                                     const std::vector<int32>& outputChannels) {
  // Any symbolic size other than these two is refused before anything is changed.
  const bool wide = newSetup.symbolicSampleSize == kSample64;
  if (!wide && newSetup.symbolicSampleSize != kSample32)
    return QEN_ERR({}, getFullName(), "@qenstr_CHostProcessData_prepare_SampleSize Sample size %1 is neither 32-bit nor 64-bit.",
                   CString::itos(newSetup.symbolicSampleSize));
  if (newSetup.maxSamplesPerBlock < 1)
    return QEN_ERR({}, getFullName(), "@qenstr_CHostProcessData_prepare_BlockSize Block size %1 is below 1.",
                   CString::itos(newSetup.maxSamplesPerBlock));
  // The negated isfinite test also refuses NaN and infinity, which a plain comparison with 0 would
  // let through.
  if (!std::isfinite(newSetup.sampleRate) || newSetup.sampleRate <= 0.0)
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CHostProcessData_prepare_SampleRate The sample rate is not a finite positive number.");
  // Summed in 64 bits, so many large int32 counts cannot wrap around before the size check.
  int64 channelTotal = 0;
  for (const std::vector<int32>* counts : {&inputChannels, &outputChannels})
    for (const int32 count : *counts) {
      if (count < 0)
        return QEN_ERR({}, getFullName(), "@qenstr_CHostProcessData_prepare_ChannelCount Channel count %1 is negative.",
                       CString::itos(count));
      channelTotal += count;
    }
  const int64 stride = newSetup.maxSamplesPerBlock;
  const int64 sampleBytes = wide ? sizeof(Sample64) : sizeof(Sample32);
  // The limit is divided rather than the product multiplied, so nothing overflows. For example,
  // 1<<30 bytes at 4 bytes a sample and 512 frames allow 524288 channels in all; at 8 bytes a
  // sample they allow 262144.
  if (channelTotal > MaxSampleBytes / sampleBytes / stride)
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CHostProcessData_prepare_TooLarge %1 channels of %2 samples are more than the host can hold.",
                   CString::itos(channelTotal), CString::itos(stride));

  // The object is changed only from here on, so every refusal above leaves the previous
  // preparation as it was.
  setup = newSetup;
  const std::size_t sampleCount = static_cast<std::size_t>(channelTotal * stride);
  // The vector of the unused width is emptied, so only one storage holds samples; assign also sets
  // every sample to 0.
  samples32.assign(wide ? 0 : sampleCount, 0.0f);
  samples64.assign(wide ? sampleCount : 0, 0.0);
  channels32.assign(wide ? 0 : channelTotal, nullptr);
  channels64.assign(wide ? channelTotal : 0, nullptr);
  // Channel n starts n*stride samples into the storage. The pointers point into the vectors, so
  // anything that resizes them must also rewire the buses.
  for (int64 channel = 0; channel < channelTotal; ++channel) {
    if (wide)
      channels64[channel] = samples64.data() + channel * stride;
    else
      channels32[channel] = samples32.data() + channel * stride;
  }
  // Carried across both wire calls, so the output buses continue after the last input channel. For
  // example, inputs {2,1} and outputs {2} put the input buses at pointers 0 and 2 and the output
  // bus at 3.
  int64 firstChannel = 0;
  const auto wire = [&](std::vector<AudioBusBuffers>& buses, const std::vector<int32>& counts) {
    buses.assign(counts.size(), AudioBusBuffers());
    for (std::size_t bus = 0; bus < counts.size(); ++bus) {
      buses[bus].numChannels = counts[bus];
      if (wide)
        buses[bus].channelBuffers64 = channels64.data() + firstChannel;
      else
        buses[bus].channelBuffers32 = channels32.data() + firstChannel;
      firstChannel += counts[bus];
    }
  };
  wire(inputs, inputChannels);
  // Read between the two calls, when it equals the number of input channels. findChannel and
  // clearOutputs use it as the offset of the first output channel.
  inputChannelCount = static_cast<int32>(firstChannel);
  wire(outputs, outputChannels);

  // The record is rebuilt whole, which drops any parameter changes and events lent before;
  // numSamples starts at the maximum.
  data = ProcessData();
  data.processMode = setup.processMode;
  data.symbolicSampleSize = setup.symbolicSampleSize;
  data.numSamples = setup.maxSamplesPerBlock;
  data.numInputs = static_cast<int32>(inputs.size());
  data.numOutputs = static_cast<int32>(outputs.size());
  data.inputs = inputs.data();
  data.outputs = outputs.data();
  data.processContext = &context;

  // Reset after setup is copied, so the context takes the new sample rate and its positions start
  // at 0. It plays at 120 in 4/4, with continuous time, musical time, tempo and time signature
  // marked valid.
  context = ProcessContext();
  context.state = ProcessContext::kPlaying | ProcessContext::kContTimeValid | ProcessContext::kProjectTimeMusicValid |
                  ProcessContext::kTempoValid | ProcessContext::kTimeSigValid;
  context.sampleRate = setup.sampleRate;
  context.tempo = DefaultTempo;
  context.timeSigNumerator = 4;
  context.timeSigDenominator = 4;
  return {};
}

int32 CHostProcessData::getBusCount(BusDirection direction) const noexcept {
  return static_cast<int32>(direction == kInput ? inputs.size() : outputs.size());
}

const AudioBusBuffers* CHostProcessData::findBus(BusDirection direction, int32 bus) const noexcept {
  const std::vector<AudioBusBuffers>& buses = direction == kInput ? inputs : outputs;
  // Any bus number outside the vector, negative ones too, gives null instead of an index.
  return bus >= 0 && bus < static_cast<int32>(buses.size()) ? &buses[bus] : nullptr;
}

int32 CHostProcessData::getChannelCount(BusDirection direction, int32 bus) const noexcept {
  const AudioBusBuffers* const found = findBus(direction, bus);
  return found ? found->numChannels : 0;
}

int32 CHostProcessData::findChannel(BusDirection direction, int32 bus, int32 channel) const noexcept {
  const AudioBusBuffers* const found = findBus(direction, bus);
  if (!found || channel < 0 || channel >= found->numChannels) return -1;
  const std::vector<AudioBusBuffers>& buses = direction == kInput ? inputs : outputs;
  // Output indices start after all input channels and then skip the channels of every earlier bus
  // in the same direction. For example, with inputs {2} and outputs {2,2}, output bus 1 channel 0
  // is 2+2+0 = 4.
  int32 index = direction == kInput ? 0 : inputChannelCount;
  for (int32 before = 0; before < bus; ++before) index += buses[before].numChannels;
  return index + channel;
}

Sample32* CHostProcessData::getChannel32(BusDirection direction, int32 bus, int32 channel) noexcept {
  const int32 index = findChannel(direction, bus, channel);
  // Also null when the channel exists but the prepared width is 64-bit, because channels32 is
  // empty then.
  return index >= 0 && !is64Bit() ? channels32[index] : nullptr;
}

Sample64* CHostProcessData::getChannel64(BusDirection direction, int32 bus, int32 channel) noexcept {
  const int32 index = findChannel(direction, bus, channel);
  return index >= 0 && is64Bit() ? channels64[index] : nullptr;
}

bool CHostProcessData::setNumSamples(int32 numSamples) noexcept {
  // The upper bound keeps the plug-in inside the buffers that prepare sized.
  if (numSamples < 0 || numSamples > setup.maxSamplesPerBlock) return false;
  data.numSamples = numSamples;
  return true;
}

void CHostProcessData::clearOutputs() noexcept {
  // Outputs begin after inputChannelCount full-length channels, so only that tail of the storage
  // is zeroed: every frame up to the maximum, not just numSamples.
  const std::size_t first = static_cast<std::size_t>(inputChannelCount) * setup.maxSamplesPerBlock;
  if (is64Bit())
    std::fill(samples64.begin() + first, samples64.end(), 0.0);
  else
    std::fill(samples32.begin() + first, samples32.end(), 0.0f);
  // The silence flags are reset along with the samples, so they describe the zeroed buffers.
  for (AudioBusBuffers& bus : outputs) bus.silenceFlags = 0;
}

// The pointers are only stored; the lists must outlive every process call that uses the record.
void CHostProcessData::setParameterChanges(IParameterChanges* input, IParameterChanges* output) noexcept {
  data.inputParameterChanges = input;
  data.outputParameterChanges = output;
}

void CHostProcessData::setEvents(IEventList* input, IEventList* output) noexcept {
  data.inputEvents = input;
  data.outputEvents = output;
}

// The musical position grows by the block's seconds times beats per second. For example, 512
// frames at 44100 Hz and 120 BPM add 512/44100*2 ≈ 0.0232.
void CHostProcessData::advance() noexcept {
  context.projectTimeSamples += data.numSamples;
  context.continousTimeSamples += data.numSamples;
  context.projectTimeMusic += data.numSamples / context.sampleRate * context.tempo / 60.0;
}

}  // namespace qen
