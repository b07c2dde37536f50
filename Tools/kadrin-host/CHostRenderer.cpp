/*
 * Runs a hosted plug-in over a whole render the way a host's engine would. render arranges the
 * buses, prepares a CHostProcessData, starts processing and then loops over blocks. Each block
 * reads the source into local double buffers and converts them into the holder's 32- or 64-bit
 * input channels. It fills a CHostParameterChanges with the pending values and the automation
 * points that fall in the block, calls process, and copies the main output back to doubles for the
 * sink. After the input length come the tail frames, fed with silence. The second render wraps
 * in-memory channel vectors in the buffer source and sink and calls the first.
 */
#include "kadrin-host/CHostRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "kadrin-host/CHostParameterChanges.h"
#include "kadrin-host/CHostProcessData.h"

namespace qen {

using Steinberg::int32;
using namespace Steinberg::Vst;

namespace {

// Channel buffers in memory as a source: frames past their end are silence.
class CBufferSource final : public CHostAudioSource {
 public:
  // Only a reference is kept, so the vectors must outlive the source.
  explicit CBufferSource(const std::vector<std::vector<double>>& channels) : channels(channels) {}
  int getChannelCount() const override { return static_cast<int>(channels.size()); }
  CErrorCode read(double* const* out, int count) override {
    for (std::size_t c = 0; c < channels.size(); ++c) {
      const std::vector<double>& channel = channels[c];
      for (int i = 0; i < count; ++i) {
        // Each read continues from position. A frame past the end of a channel reads as 0, so
        // channels of unequal length still fill whole blocks.
        const std::size_t at = position + static_cast<std::size_t>(i);
        out[c][i] = at < channel.size() ? channel[at] : 0.0;
      }
    }
    // Moves on by count even when every channel has already ended.
    position += static_cast<std::size_t>(count);
    return {};
  }

 private:
  const std::vector<std::vector<double>>& channels;
  std::size_t position = 0;
};

// Channel buffers in memory as a sink.
class CBufferSink final : public CHostAudioSink {
 public:
  // Replaces whatever the vector held with count empty channels; each write appends to them.
  CBufferSink(std::vector<std::vector<double>>& channels, int count) : channels(channels) {
    channels.assign(static_cast<std::size_t>(count), {});
  }
  CErrorCode write(const double* const* in, int count) override {
    // Takes from in only as many channels as the sink was made with.
    for (std::size_t c = 0; c < channels.size(); ++c) channels[c].insert(channels[c].end(), in[c], in[c] + count);
    return {};
  }

 private:
  std::vector<std::vector<double>>& channels;
};

// The room a block's parameter changes need: a queue per parameter the points or the values
// waiting for the processor name, and as many points per queue as one parameter has in all.
void changesCapacity(const std::vector<CHostAutomationPoint>& points, int32& queues, int32& pointsPerQueue) {
  // An ordered map counts the points of each parameter. For example, points for ids 5, 5 and 9
  // give 2 queues and at most 2 points in a queue.
  std::map<ParamID, int32> perParameter;
  for (const CHostAutomationPoint& point : points) ++perParameter[point.id];
  queues = static_cast<int32>(perParameter.size());
  pointsPerQueue = 0;
  for (const auto& entry : perParameter) pointsPerQueue = std::max(pointsPerQueue, entry.second);
}

}  // namespace

CErrorCode CHostRenderer::render(CHostedPlugin& plugin, const CHostRenderSettings& settings, CHostAudioSource& source,
                                 long long length, const std::vector<CHostAutomationPoint>& points,
                                 CHostAudioSink& sink) {
  // Reset first, so a render that fails early shows no latency or tail left over from an earlier
  // one.
  latencySamples = 0;
  tailSamples = 0;
  if (length < 0)
    return QEN_ERR({}, getFullName(), "@qenstr_CHostRenderer_render_Length The render length %1 is negative.",
                   CString::itos<long long>(length, 0, 10));
  const int32 inputChannels = source.getChannelCount();
  // The main buses are asked for the source's channel count in and the requested count out; a
  // refusal ends the render before processing starts.
  if (auto err = plugin.arrangeBuses(inputChannels, settings.outputChannels)) return QEN_ERR(std::move(err), getFullName(), "");

  // Buses after the main ones get their own channel counts, silent.
  std::vector<int32> inputBuses = plugin.getAudioBusChannels(kInput);
  std::vector<int32> outputBuses = plugin.getAudioBusChannels(kOutput);
  // At least one bus in each direction, so bus 0 exists for the main input and output even when
  // the plug-in reports none.
  inputBuses.resize(std::max<std::size_t>(inputBuses.size(), 1));
  outputBuses.resize(std::max<std::size_t>(outputBuses.size(), 1));
  // Bus 0 takes the counts asked for, whatever the plug-in reported for it.
  inputBuses[0] = inputChannels;
  outputBuses[0] = settings.outputChannels;
  CHostProcessData holder;
  // Aggregate initialisation in ProcessSetup's member order: mode, sample size, block size, rate.
  const ProcessSetup setup{settings.processMode, settings.sampleSize, settings.blockSize, settings.sampleRate};
  if (auto err = holder.prepare(setup, inputBuses, outputBuses)) return QEN_ERR(std::move(err), getFullName(), "");
  // Auxiliary inputs are never filled, so every bit of their silence flags is set.
  for (std::size_t bus = 1; bus < inputBuses.size(); ++bus) holder.getData().inputs[bus].silenceFlags = ~Steinberg::uint64(0);

  if (auto err = plugin.startProcessing(holder.getSetup())) return QEN_ERR(std::move(err), getFullName(), "");
  IAudioProcessor* const processor = plugin.getProcessor();
  // Read after startProcessing, once the plug-in has the setup.
  latencySamples = processor->getLatencySamples();
  const Steinberg::uint32 tail = processor->getTailSamples();
  // The tail is cut to MaxTailSeconds of frames. For example, at 48000 Hz it is at most 480000
  // frames, even when the plug-in reports the largest uint32.
  tailSamples = std::min<long long>(tail, std::llround(MaxTailSeconds * settings.sampleRate));

  std::vector<CHostAutomationPoint> timeline = points;
  // stable_sort keeps points at the same position in their given order, which is the order they
  // enter their queue.
  std::stable_sort(timeline.begin(), timeline.end(),
                   [](const CHostAutomationPoint& a, const CHostAutomationPoint& b) { return a.position < b.position; });
  int32 queues = 0, pointsPerQueue = 0;
  changesCapacity(timeline, queues, pointsPerQueue);
  // Room for the values waiting for the processor besides the points.
  constexpr int32 PendingRoom = 64;
  // One point per queue more than the busiest parameter needs, and 64 queues more than the points
  // use.
  CHostParameterChanges changes(queues + PendingRoom, pointsPerQueue + 1);
  holder.setParameterChanges(&changes, nullptr);

  // Local double buffers for one block of the source and one of the main output, one channel after
  // another.
  const int32 block = settings.blockSize;
  std::vector<double> inputSamples(static_cast<std::size_t>(inputChannels) * block);
  std::vector<double> outputSamples(static_cast<std::size_t>(settings.outputChannels) * block);
  std::vector<double*> inputs, outputs;
  for (int32 c = 0; c < inputChannels; ++c) inputs.push_back(inputSamples.data() + std::size_t(c) * block);
  for (int32 c = 0; c < settings.outputChannels; ++c) outputs.push_back(outputSamples.data() + std::size_t(c) * block);
  const bool wide = holder.is64Bit();

  // Index of the first point not yet handed to a block; the sorted points are used up block by
  // block.
  std::size_t nextPoint = 0;
  // length plus the tail frames are rendered. For example, length 1000, tail 300 and block 512
  // give blocks of 512, 512 and 276.
  const long long total = length + tailSamples;
  // The sink learns the total before it gets any frame.
  CErrorCode err = sink.begin(total);
  for (long long start = 0; start < total && !err; start += block) {
    const int32 count = static_cast<int32>(std::min<long long>(block, total - start));
    // The frames of this block still inside the source. For example, length 1000, start 512 and
    // count 512 give 488, and the last 24 frames are zeros. Once the source has ended this is 0
    // and the source is not read.
    const int32 fromSource = static_cast<int32>(std::clamp<long long>(length - start, 0, count));
    if (fromSource > 0) err = source.read(inputs.data(), fromSource);
    if (err) break;
    for (int32 c = 0; c < inputChannels; ++c) {
      // The frames not read are zeroed, so tail blocks feed silence.
      std::fill(inputs[c] + fromSource, inputs[c] + count, 0.0);
      if (wide)
        std::copy(inputs[c], inputs[c] + count, holder.getChannel64(kInput, 0, c));
      else
        std::transform(inputs[c], inputs[c] + count, holder.getChannel32(kInput, 0, c),
                       [](double x) { return static_cast<float>(x); });
    }
    // Emptied every block; the values waiting in the plug-in go only into the first block.
    changes.clear();
    if (start == 0) plugin.takePendingChanges(changes);
    // Every point before the end of this block goes in at its offset from the block's start; a
    // negative position lands at offset 0 of the first block.
    for (; nextPoint < timeline.size() && timeline[nextPoint].position < start + count; ++nextPoint) {
      const CHostAutomationPoint& point = timeline[nextPoint];
      changes.addPoint(point.id, static_cast<int32>(std::max<long long>(point.position - start, 0)), point.value);
    }
    // count never exceeds blockSize, so this cannot be refused.
    holder.setNumSamples(count);
    // Any result other than kResultOk ends the render, and the message names the block's first
    // frame.
    if (processor->process(holder.getData()) != Steinberg::kResultOk) {
      err = QEN_ERR({}, getFullName(), "@qenstr_CHostRenderer_render_Process The plug-in failed to process the block at frame %1.",
                    CString::itos<long long>(start, 0, 10));
      break;
    }
    // Only the main output bus is copied out; the channels of auxiliary outputs are dropped.
    for (int32 c = 0; c < settings.outputChannels; ++c) {
      if (wide) {
        const Sample64* const out = holder.getChannel64(kOutput, 0, c);
        std::copy(out, out + count, outputs[c]);
      } else {
        const Sample32* const out = holder.getChannel32(kOutput, 0, c);
        std::copy(out, out + count, outputs[c]);
      }
    }
    err = sink.write(outputs.data(), count);
    // Moved on after every block, the last one too, by that block's own length.
    holder.advance();
  }
  // Reached on every way out of the loop, whether with an error or not.
  plugin.stopProcessing();
  if (err) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CHostRenderer::render(CHostedPlugin& plugin, const CHostRenderSettings& settings,
                                 const std::vector<std::vector<double>>& input,
                                 const std::vector<CHostAutomationPoint>& points, std::vector<std::vector<double>>& output) {
  CBufferSource source(input);
  // Built before the render, so output is reset even when the render fails.
  CBufferSink sink(output, settings.outputChannels);
  // The first channel's length is the render length. Empty input gives 0 and no input channels, so
  // only the tail is rendered.
  const long long length = input.empty() ? 0 : static_cast<long long>(input[0].size());
  if (auto err = render(plugin, settings, source, length, points, sink)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

}  // namespace qen
