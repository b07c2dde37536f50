#pragma once
// One feed into an input port of an audio process.
#include <cstdint>

#include "Audio/CAudioBlock.h"
#include "Audio/CAudioProcessPortDataDelayer.h"
#include "Core/CInitArray.h"
#include "Core/CMemoryBlockPoolAllocator.h"
#include "Core/CPtrKeeper.h"

namespace qen {

/// What one producer (a downlink, an input route or the host feed) hands to one input port of
/// a consuming process: the producer's channel layout of one page and, each block, one
/// reference per channel to that channel's sample block. Owned by the consuming process's
/// port, made and deleted by whoever wires the feed; used on the graph's thread only.
class CAudioProcessPortData : public CCheckedObject {
 public:
  /// Channel ids a port data object can hold: 0 to MaxChannels - 1, each at most once.
  static constexpr int MaxChannels = 32;

  /// A feed of page 0 with sample rate 1.0, no channels, no delayers and no counter yet.
  CAudioProcessPortData() noexcept = default;
  /// Releases the blocks its channels still hold, then frees its delayers, whose lines give
  /// their chunks back.
  ~CAudioProcessPortData();
  CAudioProcessPortData(const CAudioProcessPortData&) = delete;
  CAudioProcessPortData& operator=(const CAudioProcessPortData&) = delete;

  /// Takes the producer's layout: count channel records (channel id, group, latency). When
  /// sampleRate, count and every record's slot number, page, group and latency equal what is
  /// stored, nothing changes; otherwise the consumer's configuration counter is incremented and
  /// the layout stored, each channel reachable through byId under its full id. A channel whose
  /// id is outside 0 to 31 or repeats one already taken is left out, and so is every channel
  /// beyond 32, each time with a log line.
  void initConfig(double sampleRate, const CAudioBlock* layout, int count);
  /// Releases the block of every channel that holds one and clears its data. Inline: every
  /// process calls it for each of its feeds in every block. // audio thread
  void releaseChannelData() noexcept {
    for (int i = 0; i < channelCount; ++i) {
      CAudioBlock& channel = channels[i];
      if (channel.data) {
        CDSPBlockManager::release(channel.data);
        channel.data = nullptr;
      }
    }
  }
  /// The record of the channel with full id `id`, or null when the id is outside 0 to 31 or
  /// was never configured. A record of an id that left the layout stays reachable.
  CAudioBlock* findChannel(int id) const noexcept { return id >= 0 && id < MaxChannels ? byId[id] : nullptr; }

  /// Which page of the producer's channels this feed carries.
  std::int32_t page = 0;
  /// The consuming process's configuration counter.
  std::int32_t* configCounter = nullptr;
  double sampleRate = 1.0;
  std::int32_t channelCount = 0;
  /// One record per channel: slot number (id & 15) as channel id, group, latency, the page
  /// (id >> 4) in aux, and the channel's block of the current block.
  CAudioBlock channels[MaxChannels];
  /// Records by the producer's full channel id; producers write each block's data through it.
  CAudioBlock* byId[MaxChannels] = {};
  /// Samples in the current block, written by the producer.
  std::int32_t blockLength = 0;
  /// The latency delayers of this feed's delayed channels, in channel order.
  CInitArray<CPtrKeeper<CAudioProcessPortDataDelayer*>, 32> delayers;
};

}  // namespace qen
