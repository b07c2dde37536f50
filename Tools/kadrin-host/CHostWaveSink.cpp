/*
 * Writes a render's output to a wave file through CWaveFile. open records the name and the sample
 * layout and, for a regular file, starts the save at once with -1 in place of a frame count. A
 * target that CReplaceFileWriter writes into is started later, by the first of begin (with the
 * total), write or finish. The started flag makes that start happen once per open. write appends
 * frames and counts them, and finish finalises the file.
 */
#include "kadrin-host/CHostWaveSink.h"

namespace qen {

CErrorCode CHostWaveSink::parseFormat(const CString& text, Format& format) {
  // Trimmed and lower-cased, so " Float " matches "float"; the error still quotes text as given.
  const CString name = text.trim().tolower();
  if (name == "16")
    format = Format::Int16;
  else if (name == "24")
    format = Format::Int24;
  else if (name == "32")
    format = Format::Int32;
  else if (name == "float")
    format = Format::Float32;
  else if (name == "double")
    format = Format::Float64;
  else
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CHostWaveSink_parseFormat_Unknown Unknown wave format '%1': 16, 24, 32, float or double.",
                   text);
  return {};
}

CErrorCode CHostWaveSink::open(const CString& path, int channels, double sampleRate, Format format) {
  name = path;
  frames = 0;
  started = false;
  const bool isFloat = format == Format::Float32 || format == Format::Float64;
  // Int16 gives 16, Int24 gives 24, Float64 gives 64; Int32 and Float32 both fall through to 32.
  const int bits = format == Format::Int16 ? 16 : format == Format::Int24 ? 24 : format == Format::Float64 ? 64 : 32;
  file.isFloat = isFloat;
  file.bitsPerSample = bits;
  file.realBitsPerSample = bits;
  file.channelCount = channels;
  // Bytes per frame, e.g. 2 channels at 24 bits give 2 * 3 = 6.
  file.blockAlign = channels * (bits / 8);
  file.sampleRate = sampleRate;
  file.channelMask = 0;
  // A device, a pipe or a descriptor of ours gets its header, which it cannot take again, once
  // begin gives the length.
  if (CReplaceFileWriter::isWrittenInto(path)) return {};
  // A regular file has no header to fix first, so it is started here, before any total is known.
  return start(-1);
}

CErrorCode CHostWaveSink::start(long long total) {
  if (auto err = file.saveFile(name, CReplaceFileWriter::NonRegularTarget::WriteInto, total))
    return QEN_ERR(std::move(err), getFullName(), "@qenstr_CHostWaveSink_start_Failed Unable to write the wave file '%1'.",
                   name);
  started = true;
  return {};
}

CErrorCode CHostWaveSink::begin(long long total) {
  // Once started (a regular file from open, or after a write), the total is ignored.
  if (started) return {};
  if (auto err = start(total)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CHostWaveSink::write(const double* const* channels, int count) {
  // A target written into that gets no begin is started on the first write, with -1 instead of a
  // total.
  if (!started)
    if (auto err = start(-1)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = file.writeData(channels, count))
    return QEN_ERR(std::move(err), getFullName(), "@qenstr_CHostWaveSink_write_Failed Unable to write the wave file '%1'.", name);
  // Counted only after writeData succeeds.
  frames += count;
  return {};
}

CErrorCode CHostWaveSink::finish() {
  if (!started)
    if (auto err = start(frames)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = file.finalize())
    return QEN_ERR(std::move(err), getFullName(), "@qenstr_CHostWaveSink_finish_Failed Unable to complete the wave file '%1'.",
                   name);
  return {};
}

}  // namespace qen
