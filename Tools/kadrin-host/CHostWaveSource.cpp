/*
 * Reads a wave file through CWaveFile as the input of a render. open loads the file and clears
 * exhausted. Each read fills the caller's channel buffers, looping over readData. Once the data
 * run out, the exhausted flag makes this and every later read return zeros.
 */
#include "kadrin-host/CHostWaveSource.h"

#include <algorithm>
#include <vector>

namespace qen {

CErrorCode CHostWaveSource::open(const CString& path) {
  name = path;
  exhausted = false;
  if (auto err = file.loadFile(path))
    return QEN_ERR(std::move(err), getFullName(), "@qenstr_CHostWaveSource_open_Unreadable Unable to read the wave file '%1'.",
                   path);
  return {};
}

CErrorCode CHostWaveSource::read(double* const* channels, int count) {
  // channels must hold at least file.channelCount pointers.
  std::vector<double*> at(channels, channels + file.channelCount);
  int done = 0;
  // readData may deliver fewer frames than asked, so the loop asks again for the rest at offset
  // done.
  while (done < count && !exhausted) {
    for (int c = 0; c < file.channelCount; ++c) at[c] = channels[c] + done;
    int delivered = 0;
    if (auto err = file.readData(at.data(), count - done, delivered))
      return QEN_ERR(std::move(err), getFullName(), "@qenstr_CHostWaveSource_read_Failed Unable to read the wave file '%1'.",
                     name);
    // A delivery of zero frames marks the end of the data for this and all later reads.
    if (delivered <= 0)
      exhausted = true;
    else
      done += delivered;
  }
  // Pads the unfilled tail; e.g. count 512 with 300 frames delivered zeroes frames 300 to 511.
  for (int c = 0; c < file.channelCount; ++c) std::fill(channels[c] + done, channels[c] + count, 0.0);
  return {};
}

}  // namespace qen
