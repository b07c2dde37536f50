#pragma once
// Renders audio through a hosted plug-in the way a host's engine does: blocks of a fixed size
// (the last one shorter), 32- or 64-bit samples, a process context that moves on, and timed
// automation handed to each block at its offsets.
#include <vector>

#include "Core/CErrorCode.h"
#include "kadrin-host/CHostAudioStream.h"
#include "kadrin-host/CHostedPlugin.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"

namespace qen {

/// One automation point: parameter id takes the normalised value at the absolute sample
/// position of the render (from 0).
struct CHostAutomationPoint {
  long long position = 0;
  Steinberg::Vst::ParamID id = 0;
  Steinberg::Vst::ParamValue value = 0.0;
};

/// How a render runs.
struct CHostRenderSettings {
  Steinberg::int32 sampleSize = Steinberg::Vst::kSample32;  ///< kSample32 or kSample64
  Steinberg::int32 blockSize = 512;                         ///< the largest block, at least 1
  double sampleRate = 44100.0;
  Steinberg::int32 processMode = Steinberg::Vst::kRealtime;
  Steinberg::int32 outputChannels = 2;  ///< the main output's channels; the input's come from the source
};

/// Renders through one open CHostedPlugin. Main thread; the plug-in must not be processing.
class CHostRenderer {
 public:
  /// Tails longer than this many seconds are cut to it (a plug-in may report an endless one).
  static constexpr double MaxTailSeconds = 10.0;

  /// Arranges the buses (the source's channels in, settings.outputChannels out), starts
  /// processing, renders length frames of the source followed by the plug-in's tail with
  /// silent input into sink (told their number first), with the points (in any order; points at the same position take
  /// effect in their order) and the values waiting for the processor, and stops processing
  /// again. A failure of the plug-in's set-up, the source or the sink ends the render with
  /// that error; what the sink took until then stays there.
  CErrorCode render(CHostedPlugin& plugin, const CHostRenderSettings& settings, CHostAudioSource& source,
                    long long length, const std::vector<CHostAutomationPoint>& points, CHostAudioSink& sink);
  /// The same from channel buffers of equal length to output, which gets settings.outputChannels
  /// buffers of the rendered length.
  CErrorCode render(CHostedPlugin& plugin, const CHostRenderSettings& settings,
                    const std::vector<std::vector<double>>& input, const std::vector<CHostAutomationPoint>& points,
                    std::vector<std::vector<double>>& output);

  /// The plug-in's latency in samples, read after its set-up by the last render.
  Steinberg::uint32 getLatencySamples() const noexcept { return latencySamples; }
  /// The tail rendered after the input by the last render, in samples.
  long long getTailSamples() const noexcept { return tailSamples; }

 private:
  Steinberg::uint32 latencySamples = 0;
  long long tailSamples = 0;
};

}  // namespace qen
