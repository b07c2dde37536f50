#pragma once
// The 32-bit channel buffers of a host that renders a source in blocks through a plug-in of float
// ports (LV2, CLAP): each block of the source converted into the inputs, and the outputs handed
// to the sink, a source or sink channel beyond the plug-in's taking its last one.
#include <algorithm>
#include <cstddef>
#include <vector>

#include "Core/CErrorCode.h"
#include "kadrin-host/CHostAudioStream.h"

namespace qen {

/// Buffers for blocks of at most block frames. Rendering thread only.
class CHostFloatBlocks {
 public:
  CHostFloatBlocks(int channelCount, int block, std::size_t inputs, std::size_t outputs)
      : channels(channelCount),
        block(block),
        ins(inputs, std::vector<float>(std::size_t(block))),
        outs(outputs, std::vector<float>(std::size_t(block))),
        sourceSamples(std::size_t(channelCount) * block),
        sinkSamples(std::size_t(channelCount) * block) {
    for (int c = 0; c < channels; ++c) {
      sourceChannels.push_back(sourceSamples.data() + std::size_t(c) * block);
      sinkChannels.push_back(sinkSamples.data() + std::size_t(c) * block);
    }
  }

  /// The next count frames of source into the inputs.
  CErrorCode read(CHostAudioSource& source, int count) {
    if (auto err = source.read(sourceChannels.data(), count)) return err;
    for (std::size_t port = 0; port < ins.size(); ++port) {
      const double* from = sourceChannels[std::min<std::size_t>(port, std::size_t(channels) - 1)];
      std::transform(from, from + count, ins[port].begin(), [](double x) { return float(x); });
    }
    return {};
  }
  /// count frames of the outputs into sink, one channel per source channel.
  CErrorCode write(CHostAudioSink& sink, int count) {
    for (int c = 0; c < channels; ++c) {
      const std::vector<float>& from = outs[std::min<std::size_t>(std::size_t(c), outs.size() - 1)];
      std::copy(from.begin(), from.begin() + count, sinkSamples.begin() + std::ptrdiff_t(c) * block);
    }
    return sink.write(sinkChannels.data(), count);
  }

  std::vector<std::vector<float>>& inputs() noexcept { return ins; }
  std::vector<std::vector<float>>& outputs() noexcept { return outs; }

 private:
  int channels;
  int block;
  std::vector<std::vector<float>> ins;
  std::vector<std::vector<float>> outs;
  std::vector<double> sourceSamples;
  std::vector<double*> sourceChannels;
  std::vector<double> sinkSamples;
  std::vector<const double*> sinkChannels;
};

}  // namespace qen
