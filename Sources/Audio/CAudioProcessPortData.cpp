// The port data object: the channel layout a producer hands to one input port.
#include "Audio/CAudioProcessPortData.h"

#include <cstdio>

#include "Core/CConsole.h"

namespace qen {

CAudioProcessPortData::~CAudioProcessPortData() { releaseChannelData(); }

void CAudioProcessPortData::initConfig(double rate, const CAudioBlock* layout, int count) {
  // The records that fit the tables: ids 0 to 31, each once, at most 32 of them.
  const CAudioBlock* accepted[MaxChannels];
  int acceptedCount = 0;
  std::uint32_t idsTaken = 0;
  int refused = 0;
  for (int i = 0; i < count; ++i) {
    const int id = layout[i].channelId;
    // Each id owns one bit of idsTaken. With ids {3, 3, 40}, only the first 3 is accepted: the
    // second finds bit 3 already set and 40 is out of range, so refused is 2.
    if (id < 0 || id >= MaxChannels || (idsTaken & (1u << id)) != 0 || acceptedCount == MaxChannels) {
      ++refused;
      continue;
    }
    idsTaken |= 1u << id;
    accepted[acceptedCount++] = &layout[i];
  }
  if (refused > 0) {
    char line[1024];
    std::snprintf(line, sizeof line,
                  "Port data object left out %d of %d channels: channel ids run from 0 to 31, each once.", refused,
                  count);
    CConsole::writeToLog(line);
  }

  // Given ids are compared against the stored split form, so id 21 matches a record with slot 5
  // and aux 1.
  bool same = rate == sampleRate && acceptedCount == channelCount;
  for (int i = 0; same && i < acceptedCount; ++i) {
    const CAudioBlock& given = *accepted[i];
    const CAudioBlock& stored = channels[i];
    same = stored.channelId == (given.channelId & 15) && stored.aux == (given.channelId >> 4) &&
           stored.group == given.group && stored.latency == given.latency;
  }
  if (same) return;

  // Only a real change to the layout increments the consumer's counter.
  if (configCounter) ++*configCounter;
  channelCount = acceptedCount;
  sampleRate = rate;
  for (int i = 0; i < acceptedCount; ++i) {
    const CAudioBlock& given = *accepted[i];
    CAudioBlock& stored = channels[i];
    stored.channelId = given.channelId & 15;
    stored.group = given.group;
    stored.latency = given.latency;
    stored.aux = given.channelId >> 4;
    // byId is keyed by the full id, so ids 5 and 21 keep separate entries even though both have
    // slot 5.
    byId[given.channelId] = &stored;
  }
}

}  // namespace qen
