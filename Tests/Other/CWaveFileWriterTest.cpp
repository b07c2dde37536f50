// Writing wave files: the dither generator, sample conversion and clipping, the file layout,
// the metadata chunks, failure handling and reading back what was written.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "FifoReader.h"
#include "Other/CWaveFile.h"
#include "WaveTestData.h"

namespace qen {
namespace {

using namespace wavetest;

// Sets the format fields directly, with no checks. blockAlign is derived as channels × bits / 8,
// so 2 channels of 24 bits give 6 bytes per frame. channelMask is reset to 0, so the plain format
// chunk is chosen unless a test sets a mask afterwards. Tests that need an inconsistent blockAlign
// overwrite it after this call.
void setFormat(CWaveFile& w, int channels, int bits, int realBits, bool isFloat = false, double rate = 44100.0) {
  w.channelCount = channels;
  w.bitsPerSample = bits;
  w.realBitsPerSample = realBits;
  w.isFloat = isFloat;
  w.blockAlign = channels * bits / 8;
  w.sampleRate = rate;
  w.channelMask = 0;
}

/// Makes every draw of every channel's generator give the same value, so that the two draws
/// of a sample add up to no dither at all and conversions become exact.
void silenceDither(CWaveFile& w) {
  // The loop runs over the states that already exist, so it must follow initDither or saveFile,
  // which create them. Called earlier, it touches nothing and dither stays active.
  for (int ch = 0; ch < w.ditherStates.getItemCount(); ++ch) {
    CWaveFile::CDitherState& s = w.ditherStates[ch];
    for (double& u : s.u) u = 0.0;
    s.cd = 0.0;
    // ldexp(1.0, -25) is 2^-25, so c is set just above one half for every channel.
    s.c = 0.5 + std::ldexp(1.0, -25);
  }
}

/// Converts samples of channel 0 into frames and gives the frames' bytes.
Bytes convert(CWaveFile& w, const std::vector<double>& samples) {
  // The buffer is prefilled with 0xAA, so any byte the conversion fails to write shows up in the
  // comparison instead of passing as zero. Callers use only mono formats, so the buffer holds
  // exactly the converted samples.
  Bytes frames(samples.size() * std::size_t(w.blockAlign), 0xAA);
  // Conversion also updates clipCount and clipPeak on w, which the callers read afterwards.
  w.writeDataToBufInterleaved(0, samples.data(), frames.data(), int(samples.size()));
  return frames;
}

/// Writes the frames of channel buffers and finalizes; gives the first error line.
std::string writeFile(CWaveFile& w, const std::string& path, const std::vector<std::vector<double>>& channels) {
  // An empty first line means success. Returning early keeps writeData and finalize from running
  // after a failed save.
  std::string error = firstLine(w.saveFile(CString(path.c_str())));
  if (!error.empty()) return error;
  std::vector<const double*> ptrs;
  for (const auto& c : channels) ptrs.push_back(c.data());
  // An empty channel list means a file with no frames. writeData is skipped because there is no
  // channels[0] to count. The header-only file is still finalized.
  if (!channels.empty()) {
    error = firstLine(w.writeData(ptrs.data(), int(channels[0].size())));
    if (!error.empty()) return error;
  }
  return firstLine(w.finalize());
}

// ---------------------------------------------------------------------------------------------
// The dither generator

TEST(CWaveFileDither, GeneratorGivesThePublishedCheckValues) {
  // A state that is only initialized, with no CWaveFile around it, so the shared seed counter is
  // not involved.
  CWaveFile::CDitherState s;
  s.init(-1);  // out of range: the generator's fixed fall-back seed
  // Discards the first 20000 draws, so the check covers the generator well past its starting
  // point.
  for (int i = 0; i < 20000; ++i) s.next();
  const double expected[] = {6533892, 14220222, 7275067, 6172232, 8354498, 10633180};
  // Each draw times 2^24 must equal the integer exactly. This shows that these draws are exact
  // multiples of 2^-24 below 1.
  for (double e : expected) EXPECT_EQ(s.next() * 16777216.0, e);
}

TEST(CWaveFileDither, ChannelsGetConsecutiveSeeds) {
  CWaveFile w;
  setFormat(w, 3, 16, 16);
  // rndinit is a static counter shared by all CWaveFile objects. It is read first, so the check
  // does not depend on how many seeds earlier tests used.
  const std::int32_t before = CWaveFile::rndinit.load();
  w.initDither();
  // One seed is taken per channel: 3 channels advance the counter by 3, and channel ch gets seed
  // before + ch.
  EXPECT_EQ(CWaveFile::rndinit.load(), before + 3);
  // For 16 bits the scale is 2^15 = 32768. The shift is 0 because the real bits fill the whole
  // container.
  EXPECT_EQ(w.ditherScale, 32768);
  EXPECT_EQ(w.ditherShift, 0);
  ASSERT_EQ(w.ditherStates.getItemCount(), 3);
  for (int ch = 0; ch < 3; ++ch) {
    CWaveFile::CDitherState expected;
    expected.init(before + ch);
    // The same seed must give the same sequence, which shows each channel's state was initialized
    // from exactly that seed.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(w.ditherStates[ch].next(), expected.next());
  }
  setFormat(w, 1, 32, 32, true);
  w.initDither();  // float output needs no dither
  // The counter is unchanged, so a float format consumes no seeds.
  EXPECT_EQ(CWaveFile::rndinit.load(), before + 3);
}

// ---------------------------------------------------------------------------------------------
// Conversion

TEST(CWaveFileDither, IntegerConversionRoundsShiftsAndClips) {
  // Worked values: 16-bit 0.5 × 32768 = 16384 = 0x4000, stored little-endian as {0x00, 0x40}. 8
  // bits is offset by 128, so 0.0 gives 0x80 and -1.0 gives 0. 24-bit 1.0 gives 8388608, one above
  // 0x7FFFFF, so it clips. With 12 real bits, 0.25 × 2048 = 512, shifted left by 4 to 0x2000.
  // Clipping goes to the container's maximum 0x7FFF, not to the 12-bit grid. NaN writes silence
  // and is not counted as a clip.
  const struct {
    const char* name;
    int bits, realBits;
    double x;
    Bytes bytes;
    int clips;
  } cases[] = {
      {"16 bits, above full scale", 16, 16, 2.0, {0xFF, 0x7F}, 1},
      {"16 bits, below full scale", 16, 16, -2.0, {0x00, 0x80}, 1},
      {"16 bits, far outside the range", 16, 16, 1e12, {0xFF, 0x7F}, 1},
      {"16 bits, far below the range", 16, 16, -1e300, {0x00, 0x80}, 1},
      {"16 bits, infinity", 16, 16, HUGE_VAL, {0xFF, 0x7F}, 1},
      {"16 bits, half", 16, 16, 0.5, {0x00, 0x40}, 0},
      {"8 bits, lowest value", 8, 8, -1.0, {0x00}, 0},
      {"8 bits, one below the lowest", 8, 8, -129.0 / 128.0, {0x00}, 1},
      {"8 bits, zero", 8, 8, 0.0, {0x80}, 0},
      {"24 bits, one above the highest", 24, 24, 1.0, {0xFF, 0xFF, 0x7F}, 1},
      {"24 bits, lowest value", 24, 24, -1.0, {0x00, 0x00, 0x80}, 0},
      {"32 bits, half", 32, 32, 0.5, {0x00, 0x00, 0x00, 0x40}, 0},
      {"12 real bits keep their low bits zero", 16, 12, 0.25, {0x00, 0x20}, 0},
      {"12 real bits clip at the container limit", 16, 12, 1.0, {0xFF, 0x7F}, 1},
      {"NaN is silence", 16, 16, std::numeric_limits<double>::quiet_NaN(), {0x00, 0x00}, 0},
      {"NaN is silence in 8 bits", 8, 8, std::numeric_limits<double>::quiet_NaN(), {0x80}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case uses a fresh object, so clipCount counts only this one conversion.
    CWaveFile w;
    setFormat(w, 1, c.bits, c.realBits);
    w.initDither();
    // Dither is silenced after initDither has created the states, so the expected bytes are exact.
    silenceDither(w);
    EXPECT_EQ(convert(w, {c.x}), c.bytes);
    EXPECT_EQ(w.clipCount, c.clips);
  }
}

TEST(CWaveFileDither, ClipPeakIsTheLargestClippedMagnitude) {
  // Dither stays active here. The clipped inputs are far enough beyond ±1 that they clip whatever
  // the dither adds, and 0.5 never clips.
  CWaveFile w;
  setFormat(w, 1, 16, 16);
  w.initDither();
  convert(w, {2.0, 0.5, -3.0, 1.5});
  EXPECT_EQ(w.clipCount, 3);
  // The peak records the input magnitude 3.0, not the clipped value that was written.
  EXPECT_EQ(w.clipPeak, 3.0);
}

TEST(CWaveFileDither, DitheredSamplesStayWithinOneStep) {
  CWaveFile w;
  // 12 real bits in a 16-bit container. Each written value must be a multiple of 16, because the
  // low 4 bits stay zero.
  setFormat(w, 1, 16, 12);
  w.initDither();
  std::vector<double> samples;
  // The amplitude 0.9 keeps every sample clear of clipping, so only rounding and dither move the
  // values.
  for (int i = 0; i < 2000; ++i) samples.push_back(std::sin(i * 0.01) * 0.9);
  const Bytes frames = convert(w, samples);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const int value = std::int16_t(get(frames, 2 * i, 2));
    EXPECT_EQ(value % 16, 0);
    // value / 16 is the 12-bit code. It may differ from sample × 2048 by at most 1.5 steps of
    // dithered rounding.
    EXPECT_LE(std::abs(value / 16 - samples[i] * 2048), 1.5);
  }

  setFormat(w, 1, 32, 32);
  // initDither is called again for the new format, giving fresh states with live dither.
  w.initDither();
  // 0.5 at 32 bits is 2^30 = 1073741824. With dither the result may be off by at most one code.
  const long long half = std::int32_t(get(convert(w, {0.5}), 0, 4));
  EXPECT_LE(std::llabs(half - 1073741824LL), 1);
}

TEST(CWaveFileDither, FloatFormatsAreWrittenWithoutDitherOrClipping) {
  CWaveFile w;
  // No initDither is called: float output is converted without any dither state.
  setFormat(w, 1, 32, 32, true);
  float single = 0;
  const Bytes f32 = convert(w, {1.5});
  std::memcpy(&single, f32.data(), 4);
  // 1.5 lies above full scale but comes back unchanged, because float formats do not clip.
  EXPECT_EQ(single, 1.5f);
  setFormat(w, 1, 64, 64, true);
  const double odd = 1.0 / 3.0;
  const Bytes f64 = convert(w, {odd, 7.5});
  double back[2];
  std::memcpy(back, f64.data(), 16);
  // 1/3 survives bit for bit, so the 64-bit path does not round through single precision.
  EXPECT_EQ(back[0], odd);
  EXPECT_EQ(back[1], 7.5);
  // The float conversions above, with inputs up to 7.5, leave the clip count at 0.
  EXPECT_EQ(w.clipCount, 0);
}

TEST(CWaveFileDither, WriteDataMatchesTheInterleavedConversion) {
  TempFolder folder;
  CWaveFile w;
  setFormat(w, 2, 24, 20);
  ASSERT_EQ(firstLine(w.saveFile(CString(folder.file("a.wav").c_str()))), "");
  CWaveFile twin;
  setFormat(twin, 2, 24, 20);
  // initDither is called first so that the twin has two states to overwrite with copies of w's.
  twin.initDither();
  // The states are copied right after saveFile has seeded w's generators, so both objects draw
  // identical dither from here on.
  for (int ch = 0; ch < 2; ++ch) twin.ditherStates[ch] = w.ditherStates[ch];

  std::vector<double> left(300), right(300);
  for (int i = 0; i < 300; ++i) {
    left[std::size_t(i)] = std::sin(i * 0.1);
    right[std::size_t(i)] = -std::cos(i * 0.07) * 1.2;  // some of it clips
  }
  const double* channels[] = {left.data(), right.data()};
  // w converts 120 frames and then 180, while the twin converts all 300 at once. Equal bytes show
  // that splitting the calls changes neither the dither sequence nor the clipping.
  ASSERT_EQ(firstLine(w.writeData(channels, 120)), "");
  const double* rest[] = {left.data() + 120, right.data() + 120};
  ASSERT_EQ(firstLine(w.writeData(rest, 180)), "");
  ASSERT_EQ(firstLine(w.finalize()), "");

  // 300 frames × 6 bytes (2 channels of 3 bytes).
  Bytes expected(300 * 6);
  // Each call fills one channel's slots in the same interleaved buffer.
  twin.writeDataToBufInterleaved(0, left.data(), expected.data(), 300);
  twin.writeDataToBufInterleaved(1, right.data(), expected.data(), 300);
  const Bytes file = readFileBytes(folder.file("a.wav"));
  // 68 = 12 bytes of RIFF header + 8 + 40 bytes of format chunk + 8 bytes of data header.
  const std::size_t header = 68;  // 20 real bits in 24 take the extensible format chunk
  ASSERT_EQ(file.size(), header + expected.size());
  EXPECT_EQ(Bytes(file.begin() + std::ptrdiff_t(header), file.end()), expected);
  EXPECT_EQ(w.clipCount, twin.clipCount);
  // The right channel reaches 1.2, so clipping definitely happens and the clip counts are compared
  // on a nonzero value.
  EXPECT_GT(w.clipCount, 0);
}

// ---------------------------------------------------------------------------------------------
// Buffering

TEST(CWaveFileWriter, WriteDataFillsBuffersOf8192Frames) {
  TempFolder folder;
  const std::string path = folder.file("b.wav");
  CWaveFile w;
  setFormat(w, 1, 16, 16);
  ASSERT_EQ(firstLine(w.saveFile(CString(path.c_str()))), "");
  // Right after saveFile, the only entry in the folder is the temporary file being written. The
  // target name does not exist yet.
  const std::string temp = folder.path + "/" + folder.entries().at(0);
  std::vector<double> samples(8193, 0.0);
  const double* channels[] = {samples.data()};

  EXPECT_EQ(firstLine(w.writeData(channels, 0)), "");
  EXPECT_EQ(firstLine(w.writeData(channels, -5)), "");
  EXPECT_EQ(w.bufferPos, 0);
  // Zero and negative counts are accepted and do nothing. The temporary file holds just the
  // 44-byte header that saveFile wrote.
  EXPECT_EQ(readFileBytes(temp).size(), 44u);

  ASSERT_EQ(firstLine(w.writeData(channels, 8192)), "");
  // Exactly 8192 frames fill one buffer, which is flushed at once: 16384 bytes, with bufferPos
  // back at 0.
  EXPECT_EQ(w.bufferPos, 0);
  EXPECT_EQ(w.framesTransferred, 8192);
  EXPECT_EQ(readFileBytes(temp).size(), 44u + 16384u);

  ASSERT_EQ(firstLine(w.writeData(channels, 8193)), "");
  EXPECT_EQ(w.bufferPos, 1);
  // Of the 8193 frames, 8192 are flushed and 1 stays buffered. framesTransferred counts only
  // flushed frames.
  EXPECT_EQ(w.framesTransferred, 16384);
  ASSERT_EQ(firstLine(w.finalize()), "");
  const Bytes file = readFileBytes(path);
  // finalize writes the one pending frame, so the data size is 2 × 16385 = 32770.
  EXPECT_EQ(file.size(), 44u + 2u * 16385u);
  EXPECT_EQ(get(file, 40, 4), 2u * 16385u);
}

// ---------------------------------------------------------------------------------------------
// File layout

TEST(CWaveFileWriter, EmptyMono16BitFile) {
  TempFolder folder;
  CWaveFile w;
  setFormat(w, 1, 16, 16);
  ASSERT_EQ(writeFile(w, folder.file("e.wav"), {}), "");
  Bytes expected;
  putId(expected, "RIFF");
  // The RIFF size is 36 = 4 bytes of form type + 8 + 16 bytes of format chunk + 8 bytes of empty
  // data header.
  put(expected, 36, 4);
  putId(expected, "WAVE");
  putId(expected, "fmt ");
  put(expected, 16, 4);
  append(expected, fmtPayload(1, 1, 44100, 2, 16));
  putId(expected, "data");
  put(expected, 0, 4);
  EXPECT_EQ(readFileBytes(folder.file("e.wav")), expected);
  // The finished file has taken over the target name.
  EXPECT_EQ(folder.entries().size(), 1u);  // no temporary file is left
}

TEST(CWaveFileWriter, ChannelMaskSelectsTheExtensibleFormat) {
  TempFolder folder;
  CWaveFile w;
  setFormat(w, 1, 16, 16);
  // Any nonzero mask selects the extensible format chunk, even at 16 of 16 bits.
  w.channelMask = 4;
  ASSERT_EQ(writeFile(w, folder.file("m.wav"), {}), "");
  const Bytes file = readFileBytes(folder.file("m.wav"));
  ASSERT_EQ(file.size(), 68u);
  // The RIFF size is the file size minus 8: 68 - 8 = 60. The format chunk grows to 40 bytes.
  EXPECT_EQ(get(file, 4, 4), 60u);
  EXPECT_EQ(get(file, 16, 4), 40u);
  // The extensible chunk carries 22 extra bytes, with 16 valid bits, mask 4 and the PCM subtype.
  EXPECT_EQ(Bytes(file.begin() + 20, file.begin() + 60),
            fmtExtensible(1, 44100, 2, 16, 22, 16, 4, subtypePCM()));
  EXPECT_EQ(idAt(file, 60), "data");

  CWaveFile back;
  ASSERT_EQ(firstLine(back.loadFile(CString(folder.file("m.wav").c_str()))), "");
  // Loading the file back restores the mask.
  EXPECT_EQ(back.channelMask, 4);
}

TEST(CWaveFileWriter, FormatFields) {
  const struct {
    const char* name;
    int channels, bits, realBits;
    bool isFloat;
    double rate;
    long long writtenRate;
    int tag;
  } cases[] = {
      {"half a hertz rounds up", 1, 16, 16, false, 44100.5, 44101, 1},
      {"less than half rounds down", 1, 16, 16, false, 22050.4, 22050, 1},
      {"float", 2, 32, 32, true, 96000, 96000, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    CWaveFile w;
    setFormat(w, c.channels, c.bits, c.realBits, c.isFloat, c.rate);
    ASSERT_EQ(writeFile(w, folder.file("f.wav"), {}), "");
    const Bytes file = readFileBytes(folder.file("f.wav"));
    // For example, 2 channels of 32 bits give 8 bytes per frame.
    const int align = c.channels * c.bits / 8;
    // Bytes 20 to 36 are the 16-byte format payload that follows the chunk header.
    EXPECT_EQ(Bytes(file.begin() + 20, file.begin() + 36),
              fmtPayload(c.tag, c.channels, std::uint32_t(c.writtenRate), align, c.realBits));
  }
}

TEST(CWaveFileWriter, FewerRealBitsThanTheContainerTakeTheExtensibleForm) {
  const struct {
    const char* name;
    int channels, bits, realBits;
    long long mask;
  } cases[] = {
      {"12 real bits in 16", 1, 16, 12, 0},
      {"20 real bits in 24", 2, 24, 20, 0},
      {"24 real bits in 32", 2, 32, 24, 0},
      {"4 real bits in 8", 1, 8, 4, 0},
      {"20 real bits in 24 with a channel mask", 2, 24, 20, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const std::string path = folder.file("x.wav");
    CWaveFile w;
    setFormat(w, c.channels, c.bits, c.realBits, false, 48000);
    w.channelMask = c.mask;
    // saveFile creates the dither states, so silenceDither can only come after it.
    ASSERT_EQ(firstLine(w.saveFile(CString(path.c_str()))), "");
    silenceDither(w);
    // Values on the grid of the real bits come back exactly.
    const double step = std::ldexp(1.0, 1 - c.realBits);
    // Every value lies on the real-bit grid, from -1.0 up to the largest code, 1 - step. With
    // dither silenced, each round-trips exactly and none clips.
    const std::vector<double> values = {0.0, 0.5, -0.5, -1.0, 1.0 - step, 3 * step, -7 * step};
    std::vector<std::vector<double>> channels(std::size_t(c.channels), values);
    std::vector<const double*> ptrs;
    for (const auto& ch : channels) ptrs.push_back(ch.data());
    ASSERT_EQ(firstLine(w.writeData(ptrs.data(), int(values.size()))), "");
    ASSERT_EQ(firstLine(w.finalize()), "");

    const Bytes file = readFileBytes(path);
    const int align = c.channels * c.bits / 8;
    EXPECT_EQ(get(file, 16, 4), 40u);
    EXPECT_EQ(Bytes(file.begin() + 20, file.begin() + 60),
              fmtExtensible(c.channels, 48000, align, c.bits, 22, c.realBits, std::uint32_t(c.mask), subtypePCM()));
    EXPECT_EQ(idAt(file, 60), "data");

    CWaveFile back;
    ASSERT_EQ(firstLine(back.loadFile(CString(path.c_str()))), "");
    EXPECT_FALSE(back.isFloat);
    EXPECT_EQ(back.bitsPerSample, c.bits);
    EXPECT_EQ(back.realBitsPerSample, c.realBits);
    EXPECT_EQ(back.channelMask, c.mask);
    // sampleCount counts frames, one per value.
    ASSERT_EQ(back.sampleCount, (long long)values.size());
    std::vector<std::vector<double>> read(std::size_t(c.channels), std::vector<double>(values.size()));
    std::vector<double*> readPtrs;
    for (auto& ch : read) readPtrs.push_back(ch.data());
    int count = 0;
    ASSERT_EQ(firstLine(back.readData(readPtrs.data(), int(values.size()), count)), "");
    ASSERT_EQ(count, int(values.size()));
    for (const auto& ch : read) EXPECT_EQ(ch, values);

    // The plain form other writers use, with the real bits in wBitsPerSample, reads the same.
    const Bytes samples(file.begin() + 68, file.begin() + 68 + std::ptrdiff_t(values.size()) * align);
    // This plain chunk states only the real depth, yet the reader is expected to report the
    // container width as well, which the block align implies.
    CTestStream plain(riff(concat({chunk("fmt ", fmtPayload(1, c.channels, 48000, align, c.realBits)),
                                   chunk("data", samples)})));
    CWaveFile old;
    ASSERT_EQ(firstLine(old.loadFile(&plain)), "");
    EXPECT_EQ(old.bitsPerSample, c.bits);
    EXPECT_EQ(old.realBitsPerSample, c.realBits);
    std::vector<std::vector<double>> oldRead(std::size_t(c.channels), std::vector<double>(values.size()));
    std::vector<double*> oldPtrs;
    for (auto& ch : oldRead) oldPtrs.push_back(ch.data());
    ASSERT_EQ(firstLine(old.readData(oldPtrs.data(), int(values.size()), count)), "");
    // Both forms must decode to identical samples.
    EXPECT_EQ(oldRead, read);
  }
}

TEST(CWaveFileWriter, OddSampleDataGetsAPadByte) {
  TempFolder folder;
  CWaveFile w;
  setFormat(w, 1, 8, 8);
  // A name is set so that a chunk follows the data and the pad byte's effect on the next offset
  // can be seen.
  w.infoName = "x";
  // Three 8-bit mono frames make 3 data bytes. That is odd, so a pad byte follows at offset 44 + 3
  // = 47.
  ASSERT_EQ(writeFile(w, folder.file("p.wav"), {{0.0, 0.5, -0.5}}), "");
  const Bytes file = readFileBytes(folder.file("p.wav"));
  EXPECT_EQ(get(file, 40, 4), 3u);
  EXPECT_EQ(file.at(47), 0);         // the pad byte
  EXPECT_EQ(idAt(file, 48), "LIST");  // the next chunk starts on an even offset
  // The RIFF size includes the pad byte and everything after it.
  EXPECT_EQ(get(file, 4, 4), file.size() - 8);
}

/// The chunks after the data chunk: id, size and payload.
struct Chunk {
  std::string id;
  std::uint64_t size;
  Bytes payload;
};
// Walks the chunks after the 12-byte RIFF header. Each step skips 8 header bytes plus the size,
// plus one pad byte when the size is odd. Only chunks that come after the data chunk are
// collected.
std::vector<Chunk> chunksAfterData(const Bytes& file) {
  std::size_t pos = 12;
  std::vector<Chunk> chunks;
  bool afterData = false;
  while (pos + 8 <= file.size()) {
    const std::string id = idAt(file, pos);
    const std::uint64_t size = get(file, pos + 4, 4);
    if (afterData)
      chunks.push_back({id, size, Bytes(file.begin() + std::ptrdiff_t(pos + 8),
                                        file.begin() + std::ptrdiff_t(pos + 8 + size))});
    afterData = afterData || id == "data";
    pos += 8 + size + (size & 1);
  }
  // The walk must end exactly at the file end. A wrong size or a missing pad makes it overshoot or
  // stop short.
  EXPECT_EQ(pos, file.size());
  return chunks;
}

TEST(CWaveFileWriter, CueChunkAndAssociatedDataList) {
  TempFolder folder;
  CWaveFile w;
  setFormat(w, 1, 16, 16);
  // The first point's length is left at its default, so no ltxt entry is expected for it.
  CWaveFile::CCuePoint& a = w.cuePoints.add();
  a.id = 1;
  a.position = 100;
  a.chunkId = 0x61746164;
  a.label = "intro";
  CWaveFile::CCuePoint& b = w.cuePoints.add();
  b.id = 2 + (1LL << 32);  // written as its low 32 bits
  b.position = 500;
  b.chunkId = 0x61746164;
  b.length = 250;
  ASSERT_EQ(writeFile(w, folder.file("c.wav"), {}), "");

  const std::vector<Chunk> chunks = chunksAfterData(readFileBytes(folder.file("c.wav")));
  ASSERT_EQ(chunks.size(), 2u);
  EXPECT_EQ(chunks[0].id, "cue ");
  // Two points of 24 bytes each, after the 4-byte count: 4 + 2 × 24 = 52.
  EXPECT_EQ(chunks[0].size, 52u);
  Bytes cue;
  put(cue, 2, 4);
  // The fields for each point are id, position, chunkId, two zeros, and the position again.
  for (std::uint32_t v : {1u, 100u, 0x61746164u, 0u, 0u, 100u, 2u, 500u, 0x61746164u, 0u, 0u, 500u}) put(cue, v, 4);
  EXPECT_EQ(chunks[0].payload, cue);

  EXPECT_EQ(chunks[1].id, "LIST");
  // 64 = 4 ("adtl") + 28 (ltxt) + 18 ("intro" label) + 14 (empty label with its pad).
  EXPECT_EQ(chunks[1].size, 64u);
  Bytes adtl;
  putId(adtl, "adtl");
  putId(adtl, "ltxt");
  // The ltxt size is 20, then cue id 2 and length 250. The id appears as 2, the low 32 bits of 2 +
  // 2^32.
  for (std::uint32_t v : {20u, 2u, 250u}) put(adtl, v, 4);
  putId(adtl, "rgn ");
  put(adtl, 0, 8);
  putId(adtl, "labl");
  // The label size is 10: the 4-byte cue id plus "intro" and its NUL.
  put(adtl, 10, 4);
  put(adtl, 1, 4);
  append(adtl, {'i', 'n', 't', 'r', 'o', 0});
  putId(adtl, "labl");
  // An empty label is still written. Its size is 5, the id plus the NUL.
  put(adtl, 5, 4);
  put(adtl, 2, 4);
  append(adtl, {0, 0});  // the terminator and the pad byte
  EXPECT_EQ(chunks[1].payload, Bytes(adtl.begin(), adtl.begin() + 64));
}

TEST(CWaveFileWriter, InfoListOrderAndTextForms) {
  TempFolder folder;
  CWaveFile w;
  setFormat(w, 1, 16, 16);
  w.infoName = "Title";     // five letters: size 6, no pad
  w.infoComment = "Note";   // four letters: size 5 and a pad byte
  w.infoCopyright = "";     // empty: left out
  // The items are inserted in one order but expected in the other below, so the list is written in
  // order of item id.
  w.infoItems[CString("ISFT")] = "kadrin";
  w.infoItems[CString("ICRD")] = "2026";
  CString wide = "caf";
  wide += int(0x263A);
  w.infoItems[CString("IART")] = wide;  // not writable in this format: left out
  ASSERT_EQ(writeFile(w, folder.file("i.wav"), {}), "");

  const std::vector<Chunk> chunks = chunksAfterData(readFileBytes(folder.file("i.wav")));
  ASSERT_EQ(chunks.size(), 1u);
  Bytes info;
  putId(info, "INFO");
  const auto item = [&info](const char* id, const std::string& text) {
    putId(info, id);
    // Each size counts the text plus its NUL. A text of even length gives an odd size, which takes
    // a pad byte.
    put(info, text.size() + 1, 4);
    append(info, Bytes(text.begin(), text.end()));
    info.push_back(0);
    if (text.size() % 2 == 0) info.push_back(0);
  };
  item("INAM", "Title");
  item("ICMT", "Note");
  item("ICRD", "2026");
  item("ISFT", "kadrin");
  EXPECT_EQ(chunks[0].id, "LIST");
  EXPECT_EQ(chunks[0].payload, info);
  EXPECT_EQ(get(info, 8, 4), 6u);
  // The comment's size field sits at 22: 4 ("INFO") + 8 + 6 ("Title" with NUL) brings the ICMT
  // header to 18, and its size follows 4 bytes later.
  EXPECT_EQ(get(info, 22, 4), 5u);
}

TEST(CWaveFileWriter, NoInfoListWithoutAWritableText) {
  TempFolder folder;
  CWaveFile w;
  setFormat(w, 1, 16, 16);
  w.infoComment = "x";
  // Appends character 0x100, which this format cannot hold, so the only text given cannot be
  // written.
  w.infoComment += int(0x100);
  ASSERT_EQ(writeFile(w, folder.file("n.wav"), {}), "");
  // With no writable text left, no LIST INFO chunk is written at all, not even an empty one.
  EXPECT_TRUE(chunksAfterData(readFileBytes(folder.file("n.wav"))).empty());
}

TEST(CWaveFileWriter, SamplerChunkAndChunkOrder) {
  TempFolder folder;
  CWaveFile w;
  setFormat(w, 1, 16, 16);
  // sampler is set to a plain new object, so the default header values apply except for those set
  // below.
  w.sampler = new CWaveFile::CSamplerInfo;
  w.sampler->midiUnityNote = 60;
  w.sampler->loops.setItemCount(2);
  w.sampler->loops[1].end = 4000;
  ASSERT_TRUE(w.sampler->samplerData.increaseCapacity(3));
  std::memcpy(w.sampler->samplerData.getData(), "abc", 3);
  w.infoName = "n";
  CWaveFile::CCuePoint& p = w.cuePoints.add();
  p.id = 1;
  p.chunkId = 0x61746164;
  ASSERT_EQ(writeFile(w, folder.file("s.wav"), {{0.1, 0.2}}), "");

  const std::vector<Chunk> chunks = chunksAfterData(readFileBytes(folder.file("s.wav")));
  // The expected order is cue, associated-data list, info list, then the sampler chunk.
  ASSERT_EQ(chunks.size(), 4u);
  EXPECT_EQ(chunks[0].id, "cue ");
  EXPECT_EQ(idAt(chunks[1].payload, 0), "adtl");
  EXPECT_EQ(idAt(chunks[2].payload, 0), "INFO");
  EXPECT_EQ(chunks[3].id, "smpl");
  // 87 = 36 header bytes + 2 loops × 24 + 3 bytes of sampler data. The size is odd, so
  // chunksAfterData's walk only lines up if a pad byte follows.
  EXPECT_EQ(chunks[3].size, 87u);
  EXPECT_EQ(get(chunks[3].payload, 12, 4), 60u);
  EXPECT_EQ(get(chunks[3].payload, 28, 4), 2u);
  EXPECT_EQ(get(chunks[3].payload, 32, 4), 3u);
  // The second loop's record starts at 36 + 24, and its end field sits 12 bytes into it.
  EXPECT_EQ(get(chunks[3].payload, 36 + 24 + 12, 4), 4000u);
  // The sampler data follows the loops at 36 + 48 = 84.
  EXPECT_EQ(Bytes(chunks[3].payload.begin() + 84, chunks[3].payload.end()), Bytes({'a', 'b', 'c'}));
}

// ---------------------------------------------------------------------------------------------
// Failures

TEST(CWaveFileWriter, FormatIsCheckedBeforeAnythingIsWritten) {
  const struct {
    const char* name;
    int channels, bits, realBits, blockAlign;
    bool isFloat;
    double rate;
    std::string message;
  } cases[] = {
      {"no channels", 0, 16, 16, 0, false, 44100, "Unsupported channel count '0'."},
      {"too many channels", 300, 16, 16, 600, false, 44100, "Unsupported channel count '300'."},
      {"block align too small", 2, 16, 16, 2, false, 44100, "Block align '2' does not match 2 channels of 16 bits."},
      {"block align too large", 1, 16, 16, 4, false, 44100, "Block align '4' does not match 1 channels of 16 bits."},
      {"container width", 1, 12, 12, 1, false, 44100, "Unsupported physical bit depth '12'."},
      {"real bits above the container", 1, 16, 20, 2, false, 44100,
       "Real bit depth '20' cannot be higher than physical bit depth '16'."},
      {"float width", 1, 16, 16, 2, true, 44100, "Unsupported IEEE floating point bit depth '16'."},
      {"no sample rate", 1, 16, 16, 2, false, 0.4, "Unsupported sample rate '0.400'."},
      {"negative sample rate", 1, 16, 16, 2, false, -44100, "Unsupported sample rate '-44100.000'."},
      {"sample rate beyond 32 bits", 1, 16, 16, 2, false, 5e9, "Unsupported sample rate '5000000000.000'."},
      {"sample rate not a number", 1, 16, 16, 2, false, std::nan(""), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    CWaveFile w;
    setFormat(w, c.channels, c.bits, c.realBits, c.isFloat, c.rate);
    // blockAlign is overwritten after setFormat so that inconsistent aligns can be tested.
    w.blockAlign = c.blockAlign;
    const std::string error = firstLine(w.saveFile(CString(folder.file("x.wav").c_str())));
    if (c.message.empty())
      EXPECT_FALSE(error.empty());
    else
      EXPECT_EQ(error, c.message);
    // No temporary file may be created for a rejected format.
    EXPECT_TRUE(folder.entries().empty());
  }
}

TEST(CWaveFileWriter, CallsOutOfOrderFailCleanly) {
  CWaveFile w;
  setFormat(w, 1, 16, 16);
  std::vector<double> samples(10, 0.0);
  const double* channels[] = {samples.data()};
  // writeData and finalize both refuse to run before saveFile.
  EXPECT_EQ(firstLine(w.writeData(channels, 10)), "No wave file is being written.");
  EXPECT_EQ(firstLine(w.finalize()), "No wave file is being written.");

  TempFolder folder;
  ASSERT_EQ(writeFile(w, folder.file("o.wav"), {samples}), "");
  EXPECT_EQ(firstLine(w.finalize()), "No wave file is being written.");  // already finished

  // A wider format set after the start would not fit the buffer the save made.
  ASSERT_EQ(firstLine(w.saveFile(CString(folder.file("o.wav").c_str()))), "");
  setFormat(w, 2, 32, 32, true);
  const double* two[] = {samples.data(), samples.data()};
  // Going to stereo 32-bit float doubles the frame width that the save set up, so writeData
  // refuses.
  EXPECT_EQ(firstLine(w.writeData(two, 10)), "The format changed after the wave file was started.");
  w.channelCount = 3;
  w.blockAlign = 8;
  // 3 channels with an align of 8 is flagged too, before the two channel pointers could be read as
  // three.
  EXPECT_EQ(firstLine(w.writeData(two, 10)), "The format changed after the wave file was started.");
}

TEST(CWaveFileWriter, FailedOrAbandonedSavesLeaveNothingBehind) {
  TempFolder folder;
  const std::string path = folder.file("keep.wav");
  {
    // The target already exists with known content, so the test can show that it survives.
    std::ofstream(path) << "earlier";
  }
  std::vector<double> samples(100, 0.25);
  const double* channels[] = {samples.data()};
  {
    CWaveFile w;
    setFormat(w, 1, 16, 16);
    ASSERT_EQ(firstLine(w.saveFile(CString(path.c_str()))), "");
    ASSERT_EQ(firstLine(w.writeData(channels, 100)), "");
    // The folder now holds the old file and the temporary file.
    EXPECT_EQ(folder.entries().size(), 2u);  // the file being written has a name of its own
  }  // never finalized
  // Destroying an unfinished writer removes its temporary file and leaves the old target
  // untouched.
  EXPECT_EQ(folder.entries(), std::vector<std::string>({"keep.wav"}));
  EXPECT_EQ(readFileBytes(path), Bytes({'e', 'a', 'r', 'l', 'i', 'e', 'r'}));

  CWaveFile w;
  setFormat(w, 1, 16, 16);
  ASSERT_EQ(firstLine(w.saveFile(CString(path.c_str()))), "");
  ASSERT_EQ(firstLine(w.saveFile(CString(path.c_str()))), "");  // a new save abandons the first
  // Still two entries: the second save's temporary file replaced the first one.
  EXPECT_EQ(folder.entries().size(), 2u);

  const std::string missing = firstLine(w.saveFile(CString(folder.file("no/such/folder.wav").c_str())));
  EXPECT_FALSE(missing.empty());
  // A save that fails to open also drops the pending one, leaving only the original.
  EXPECT_EQ(folder.entries(), std::vector<std::string>({"keep.wav"}));
}

TEST(CWaveFileWriter, FilesBeyond4GiBAreRefused) {
  TempFolder folder;
  const std::string path = folder.file("big.wav");
  std::vector<double> samples(8192, 0.0);
  const double* channels[] = {samples.data()};
  // The RIFF size 36 + 2 × frames must fit in 32 bits. (4294967295 - 36) / 2 rounds down to
  // 2147483629 frames.
  const long long limitFrames = (0xFFFFFFFFLL - 36) / 2;  // 16-bit mono after a 44-byte header

  CWaveFile w;
  setFormat(w, 1, 16, 16);
  ASSERT_EQ(firstLine(w.saveFile(CString(path.c_str()))), "");
  // As if nearly 4 GiB of frames had been written already.
  w.framesTransferred = limitFrames - 8191;
  const std::string error = firstLine(w.writeData(channels, 8192));
  EXPECT_NE(error.find("beyond the 4 GiB"), std::string::npos) << error;
  EXPECT_EQ(w.bufferPos, 8192);  // the frames are kept, as for any failed write

  CWaveFile v;
  setFormat(v, 1, 16, 16);
  ASSERT_EQ(firstLine(v.saveFile(CString(path.c_str()))), "");
  v.framesTransferred = limitFrames - 100;
  // 100 frames bring the total exactly to the limit. They stay buffered because 100 is below 8192.
  ASSERT_EQ(firstLine(v.writeData(channels, 100)), "");  // fits exactly, still buffered
  // A name adds a LIST chunk after the data, which pushes the RIFF size past 32 bits only when
  // finalize writes it.
  v.infoName = "one chunk too many";
  const std::string final = firstLine(v.finalize());
  EXPECT_NE(final.find("beyond the 4 GiB"), std::string::npos) << final;
  // w is still alive and its temporary file may remain. v's must be gone.
  EXPECT_TRUE(folder.entries().size() <= 1u);  // only w's unfinished file
  // The target was never put in place.
  EXPECT_TRUE(readFileBytes(path).empty());
}

TEST(CWaveFileWriter, ABlockWrittenAgainAfterAShortWriteGoesInItsPlace) {
  // The kept block is written again by the next writeData, or by finalize.
  for (const bool byFinalize : {false, true}) {
    SCOPED_TRACE(byFinalize ? "finalize" : "writeData");
    TempFolder folder;
    const std::string path = folder.file("s.wav");
    // The writeData case gets one extra frame for its final call.
    std::vector<double> samples(2 * 8192 + (byFinalize ? 0 : 1));
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = double(i % 1000) / 1000.0 - 0.5;
    CWaveFile w;
    setFormat(w, 1, 16, 16);
    ASSERT_EQ(firstLine(w.saveFile(CString(path.c_str()))), "");
    const double* first[] = {samples.data()};
    ASSERT_EQ(firstLine(w.writeData(first, 8192)), "");

    // The file may grow by only 100 bytes: the second block is written in part, and fails.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // The file may reach the header plus the first block plus 100 bytes, so the second 16384-byte
    // block is written only in part.
    small.rlim_cur = 44 + 2 * 8192 + 100;
    // SIGXFSZ is ignored so that going past the limit makes the write come back short instead of
    // ending the process.
    const auto savedHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const double* second[] = {samples.data() + 8192};
    const std::string error = firstLine(w.writeData(second, 8192));
    // The limit and the handler are restored right away, before any assertion can leave the test
    // early.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedHandler);
    EXPECT_NE(error.find("written 100 bytes"), std::string::npos) << error;

    // With room again, the kept block goes where it belongs, over its first 100 bytes.
    if (!byFinalize) {
      const double* last[] = {samples.data() + 2 * 8192};
      ASSERT_EQ(firstLine(w.writeData(last, 1)), "");
    }
    ASSERT_EQ(firstLine(w.finalize()), "");
    // The size shows the kept block was not appended after its partial 100 bytes.
    EXPECT_EQ(readFileBytes(path).size(), 44u + 2u * samples.size());

    CWaveFile r;
    ASSERT_EQ(firstLine(r.loadFile(CString(path.c_str()))), "");
    ASSERT_EQ(r.sampleCount, (long long)samples.size());
    std::vector<double> back(samples.size());
    double* channels[] = {back.data()};
    int count = 0;
    ASSERT_EQ(firstLine(r.readData(channels, int(back.size()), count)), "");
    ASSERT_EQ(count, int(back.size()));
    // Reading back within 1.5 steps everywhere shows that each block sits at its own offset.
    for (std::size_t i = 0; i < back.size(); ++i) ASSERT_LE(std::fabs(back[i] - samples[i]), 1.5 / 32768) << i;
  }
}

// ---------------------------------------------------------------------------------------------
// Writing into a device or a pipe

using Into = CReplaceFileWriter::NonRegularTarget;

/// Saves the channel buffers (dither made exact) to path as nonRegular and frames ask; gives
/// the first error line.
std::string saveAll(CWaveFile& w, const std::string& path, const std::vector<std::vector<double>>& channels,
                    Into nonRegular, long long frames) {
  // frames announces the length in advance. -1 leaves it unknown.
  std::string error = firstLine(w.saveFile(CString(path.c_str()), nonRegular, frames));
  if (!error.empty()) return error;
  // Each CWaveFile draws its own seeds from the shared counter. Silencing the dither makes two
  // writers of the same samples produce identical bytes.
  silenceDither(w);
  std::vector<const double*> at;
  for (const auto& c : channels) at.push_back(c.data());
  // Callers always pass at least one channel, since channels[0] gives the frame count.
  error = firstLine(w.writeData(at.data(), int(channels[0].size())));
  if (!error.empty()) return error;
  return firstLine(w.finalize());
}

/// count frames of a ramp in each of channels channels.
std::vector<std::vector<double>> ramp(int channels, int count) {
  std::vector<std::vector<double>> buffers(std::size_t(channels), std::vector<double>(std::size_t(count), 0.0));
  for (int c = 0; c < channels; ++c)
    for (int i = 0; i < count; ++i) buffers[std::size_t(c)][std::size_t(i)] = double((i * 7 + c * 13) % 2000) / 2000.0 - 0.5;
  return buffers;
}

/// Gives w the metadata of a named take with one cue point.
void addMetadata(CWaveFile& w) {
  // Together these add a cue chunk, an associated-data list and an info list after the samples.
  w.infoName = "take";
  CWaveFile::CCuePoint& point = w.cuePoints.add();
  point.id = 1;
  point.position = 10;
  point.chunkId = 0x61746164;
  point.label = "here";
}

// Written into a pipe, whose start cannot be written again, a file of known length is the same,
// byte for byte, as the file written in its place; the pipe stays a pipe.
TEST(CWaveFileWriter, IntoAPipeAFileOfKnownLengthIsTheFileThatReplacesOne) {
  const struct {
    const char* name;
    int channels, bits, realBits;
    bool isFloat, metadata;
    int frames;
  } cases[] = {
      {"float, more than a pipe holds", 2, 32, 32, true, false, 20000},
      {"24-bit, odd data with its pad byte", 1, 24, 24, false, false, 8193},
      {"extensible format chunk", 2, 24, 20, false, false, 300},
      {"metadata after the samples", 1, 16, 16, false, true, 50},
      {"no frames", 2, 64, 64, true, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const std::vector<std::vector<double>> channels = ramp(c.channels, c.frames);
    CWaveFile file;
    setFormat(file, c.channels, c.bits, c.realBits, c.isFloat);
    if (c.metadata) addMetadata(file);
    // Written to a regular file, the target is replaced as usual. This file is the reference for
    // the piped bytes.
    ASSERT_EQ(saveAll(file, folder.file("file.wav"), channels, Into::Replace, -1), "");

    test::CFifoReader fifo(folder.file("pipe"));
    ASSERT_TRUE(fifo.isReady());
    CWaveFile piped;
    setFormat(piped, c.channels, c.bits, c.realBits, c.isFloat);
    if (c.metadata) addMetadata(piped);
    // The pipe is announced with the exact frame count, so the header can carry the final sizes
    // from the start.
    EXPECT_EQ(saveAll(piped, folder.file("pipe"), channels, Into::WriteInto, c.frames), "");
    const std::string bytes = fifo.finish();
    EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), readFileBytes(folder.file("file.wav")));
    EXPECT_TRUE(std::filesystem::is_fifo(folder.file("pipe")));
    // Only the reference file and the pipe remain, with no temporary file.
    EXPECT_EQ(folder.entries().size(), 2u);
  }
}

// Without a length, the sizes say unknown; the file reads back as written. Such a file has no
// room for metadata after its samples.
TEST(CWaveFileWriter, IntoAPipeAFileOfUnknownLengthHasTheSizesOfAStream) {
  TempFolder folder;
  const std::vector<std::vector<double>> channels = ramp(2, 9000);
  CWaveFile file;
  setFormat(file, 2, 32, 32, true);
  ASSERT_EQ(saveAll(file, folder.file("file.wav"), channels, Into::Replace, -1), "");
  {
    test::CFifoReader fifo(folder.file("pipe"));
    ASSERT_TRUE(fifo.isReady());
    CWaveFile piped;
    setFormat(piped, 2, 32, 32, true);
    EXPECT_EQ(saveAll(piped, folder.file("pipe"), channels, Into::WriteInto, -1), "");
    const std::string got = fifo.finish();
    Bytes bytes(got.begin(), got.end()), expected = readFileBytes(folder.file("file.wav"));
    ASSERT_EQ(bytes.size(), expected.size());
    EXPECT_EQ(get(bytes, 4, 4), 0xFFFFFFFFu);
    // With the length unknown, both the RIFF size and the data size read 0xFFFFFFFF.
    EXPECT_EQ(get(bytes, 40, 4), 0xFFFFFFFFu);
    for (std::size_t at : {4u, 40u})
      for (std::size_t i = at; i < at + 4; ++i) bytes[i] = expected[i];
    EXPECT_EQ(bytes, expected) << "all else is the file's";

    std::ofstream(folder.file("streamed.wav"), std::ios::binary).write(got.data(), std::streamsize(got.size()));
    CWaveFile r;
    ASSERT_EQ(firstLine(r.loadFile(CString(folder.file("streamed.wav").c_str()))), "");
    // The reader still finds 9000 frames in a file whose size fields are 0xFFFFFFFF.
    EXPECT_EQ(r.sampleCount, 9000);
    EXPECT_EQ(firstLine(r.closeInFile()), "");
  }
  // The previous reader has finished, so a fresh pipe is made for the next write.
  std::remove(folder.file("pipe").c_str());
  test::CFifoReader fifo(folder.file("pipe"));
  ASSERT_TRUE(fifo.isReady());
  CWaveFile piped;
  setFormat(piped, 1, 16, 16);
  addMetadata(piped);
  // Metadata with an unknown length is refused by saveFile itself, before anything reaches the
  // pipe.
  EXPECT_EQ(firstLine(piped.saveFile(CString(folder.file("pipe").c_str()), Into::WriteInto, -1)),
            "The wave file '" + folder.file("pipe") + "' is written as a stream of unknown length, which leaves no "
            "room for its metadata.");
  EXPECT_EQ(fifo.finish(), "");
}

// A file that comes out other than its header announced, and a write the target refuses, fail;
// the target stays what it was. A regular file is replaced whatever length was announced.
TEST(CWaveFileWriter, IntoAPipeWhatDiffersFromTheAnnouncementOrIsRefusedFails) {
  TempFolder folder;
  const std::string pipe = folder.file("pipe");
  for (const int frames : {99, 101}) {
    SCOPED_TRACE(frames);
    std::remove(pipe.c_str());
    test::CFifoReader fifo(pipe);
    ASSERT_TRUE(fifo.isReady());
    CWaveFile w;
    setFormat(w, 1, 16, 16);
    // 100 frames announce 44 + 200 = 244 bytes. Writing 99 or 101 frames gives 242 or 246 bytes,
    // which finalize reports.
    EXPECT_EQ(saveAll(w, pipe, ramp(1, frames), Into::WriteInto, 100),
              "The wave file '" + pipe + "' comes to " + std::to_string(44 + 2 * frames) +
                  " bytes, not the 244 its header announced.");
    // After the failure nothing is left pending on the output.
    EXPECT_FALSE(w.outFile.isPending());
    fifo.finish();
    EXPECT_TRUE(std::filesystem::is_fifo(pipe));
  }

  {
    const test::CIgnoredBrokenPipe ignored;
    std::remove(pipe.c_str());
    // The reader takes only 10 bytes, as finish() shows, so the writer later gets EPIPE.
    test::CFifoReader fifo(pipe, 10);
    ASSERT_TRUE(fifo.isReady());
    CWaveFile w;
    setFormat(w, 2, 32, 32, true);
    const std::vector<std::vector<double>> channels = ramp(2, 3 * CWaveFile::BlockFrames);
    // The reader may go away while the header is still being written, or only during the samples.
    std::string error = firstLine(w.saveFile(CString(pipe.c_str()), Into::WriteInto, 3 * CWaveFile::BlockFrames));
    const double* at[] = {channels[0].data(), channels[1].data()};
    if (error.empty()) error = firstLine(w.writeData(at, 3 * CWaveFile::BlockFrames));
    EXPECT_NE(error.find("Unable to write to file '" + pipe + "' (error " + std::to_string(EPIPE) + ")."), std::string::npos)
        << error;
    // After a refused write, the save is over and finalize has nothing left to finish.
    EXPECT_EQ(firstLine(w.finalize()), "No wave file is being written.") << "a failed write ends the save";
    EXPECT_EQ(fifo.finish().size(), 10u);
    EXPECT_TRUE(std::filesystem::is_fifo(pipe));
  }

  // Runs only when makeDeviceNode succeeds. Writing the header into the node must then fail with
  // ENOSPC.
  if (test::makeDeviceNode(folder.file("full"), 1, 7)) {
    const unsigned long long node = test::nodeOf(folder.file("full"));
    CWaveFile w;
    setFormat(w, 1, 16, 16);
    const std::string error = firstLine(w.saveFile(CString(folder.file("full").c_str()), Into::WriteInto, 100));
    EXPECT_NE(error.find("(error " + std::to_string(ENOSPC) + ")"), std::string::npos) << error;
    // The node is left in place, not replaced by a regular file.
    EXPECT_EQ(test::nodeOf(folder.file("full")), node);
  }

  CWaveFile w;
  setFormat(w, 1, 16, 16);
  ASSERT_EQ(saveAll(w, folder.file("regular.wav"), ramp(1, 100), Into::WriteInto, 5), "");
  // For a regular target the announced 5 frames are ignored, and all 100 frames are written.
  EXPECT_EQ(readFileBytes(folder.file("regular.wav")).size(), 44u + 200u);
}

// ---------------------------------------------------------------------------------------------
// Reading back what was written

TEST(CWaveFileWriter, ReaderReadsBackWhatWasWritten) {
  const struct {
    const char* name;
    int bits, realBits;
    bool isFloat;
    // 1.5 integer steps allow for dither plus rounding. Float 32 allows for single-precision
    // rounding of values within ±1. Float 64 must be exact.
    double step;  // largest difference a sample may show
  } formats[] = {
      {"8 bits", 8, 8, false, 1.5 / 128},
      {"16 bits", 16, 16, false, 1.5 / 32768},
      {"24 bits with 20 real", 24, 20, false, 1.5 / 524288},
      {"32 bits", 32, 32, false, 1.5 / 2147483648.0},
      {"float 32", 32, 32, true, 1e-7},
      {"float 64", 64, 64, true, 0.0},
  };
  for (const auto& f : formats) {
    SCOPED_TRACE(f.name);
    TempFolder folder;
    const std::string path = folder.file("r.wav");
    CWaveFile w;
    setFormat(w, 2, f.bits, f.realBits, f.isFloat, 48000);
    // The mask is set only where real bits differ, so both chunk forms are read back.
    w.channelMask = f.realBits != f.bits ? 3 : 0;
    for (int i = 0; i < 3; ++i) {
      CWaveFile::CCuePoint& p = w.cuePoints.add();
      p.id = 10 + i;
      p.position = 1000 * i;
      p.chunkId = 0x61746164;
      p.length = i == 1 ? 480 : 0;
      p.label = i == 2 ? CString("") : CString("mark");
      // Appends character 0xE9, which must survive the round trip in a label.
      if (i == 0) p.label += int(0xE9);
    }
    w.infoName = "name";
    w.infoCopyright = "copy";
    w.infoComment = "comment";
    w.infoItems[CString("ISFT")] = "kadrin";
    w.sampler = new CWaveFile::CSamplerInfo;
    // All 32 bits set, to check the full unsigned range.
    w.sampler->smpteOffset = 0xFFFFFFFFLL;
    w.sampler->loops.setItemCount(1);
    w.sampler->loops[0].start = 5;
    w.sampler->loops[0].end = 9000;

    std::vector<std::vector<double>> channels(2, std::vector<double>(10000));
    for (int i = 0; i < 10000; ++i) {
      channels[0][std::size_t(i)] = std::sin(i * 0.01) * 0.7;
      // A sawtooth from -1.0 up to 0.99, so the lowest value is hit exactly.
      channels[1][std::size_t(i)] = (i % 200) / 100.0 - 1.0;
    }
    ASSERT_EQ(writeFile(w, path, channels), "");

    CWaveFile r;
    ASSERT_EQ(firstLine(r.loadFile(CString(path.c_str()))), "");
    EXPECT_EQ(r.isFloat, f.isFloat);
    EXPECT_EQ(r.sampleRate, 48000.0);
    EXPECT_EQ(r.channelCount, 2);
    EXPECT_EQ(r.bitsPerSample, f.bits);
    EXPECT_EQ(r.realBitsPerSample, f.realBits);
    // The mask must come back as written, 0 or 3.
    EXPECT_EQ(r.channelMask, w.channelMask);
    ASSERT_EQ(r.sampleCount, 10000);
    ASSERT_EQ(r.cuePoints.getItemCount(), 3);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(r.cuePoints[i].id, w.cuePoints[i].id);
      EXPECT_EQ(r.cuePoints[i].position, w.cuePoints[i].position);
      EXPECT_EQ(r.cuePoints[i].length, w.cuePoints[i].length);
      EXPECT_EQ(r.cuePoints[i].label, w.cuePoints[i].label);
    }
    EXPECT_EQ(r.infoName, w.infoName);
    EXPECT_EQ(r.infoCopyright, w.infoCopyright);
    EXPECT_EQ(r.infoComment, w.infoComment);
    EXPECT_EQ(text(r.infoItems[CString("ISFT")]), "kadrin");
    ASSERT_TRUE(r.sampler);
    EXPECT_EQ(r.sampler->smpteOffset, 0xFFFFFFFFLL);
    ASSERT_EQ(r.sampler->loops.getItemCount(), 1);
    // Loop end 9000 lies within the 10000 written frames.
    EXPECT_EQ(r.sampler->loops[0].end, 9000);

    std::vector<std::vector<double>> back(2, std::vector<double>(10000));
    double* ptrs[] = {back[0].data(), back[1].data()};
    int count = 0;
    ASSERT_EQ(firstLine(r.readData(ptrs, 10000, count)), "");
    ASSERT_EQ(count, 10000);
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < 10000; ++i)
        ASSERT_LE(std::fabs(back[std::size_t(c)][std::size_t(i)] - channels[std::size_t(c)][std::size_t(i)]), f.step)
            << c << " " << i;
  }
}

// ---------------------------------------------------------------------------------------------
// Copying format and metadata

TEST(CWaveFileInherit, CuePointsMoveToTheTargetsRate) {
  const struct {
    double sourceRate, targetRate;
    long long value, expected;
  } cases[] = {
      {44100, 48000, 44100, 48000}, {44100, 48000, 22050, 24000}, {48000, 44100, 1, 1},
      {48000, 44100, 3, 3},         {2, 1, 5, 3},                 {44100, 44100, 123457, 123457},
      {0, 44100, 77, 77},  // no source rate: nothing to scale by
      {44100, std::nan(""), 77, 77},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    CWaveFile source, target;
    source.sampleRate = c.sourceRate;
    target.sampleRate = c.targetRate;
    CWaveFile::CCuePoint& p = source.cuePoints.add();
    p.id = 4;
    p.position = c.value;
    p.length = c.value;
    p.chunkId = 0x61746164;
    p.label = "l";
    source.sampler = new CWaveFile::CSamplerInfo;
    source.sampler->samplePeriod = 22675;
    source.sampler->loops.setItemCount(1);
    source.sampler->loops[0].start = c.value;
    source.sampler->loops[0].end = c.value;
    ASSERT_TRUE(source.sampler->samplerData.increaseCapacity(2));
    source.sampler->samplerData[0] = 7;
    source.sampler->samplerData[1] = 8;
    // The target's own point is there to show that the source's list replaces it.
    target.cuePoints.add().id = 99;

    target.inheritCuePoints(source);
    ASSERT_EQ(target.cuePoints.getItemCount(), 1);
    EXPECT_EQ(target.cuePoints[0].id, 4);
    EXPECT_EQ(target.cuePoints[0].position, c.expected);
    EXPECT_EQ(target.cuePoints[0].length, c.expected);
    EXPECT_EQ(text(target.cuePoints[0].label), "l");
    ASSERT_TRUE(target.sampler);
    EXPECT_EQ(target.sampler->samplePeriod, 22675);  // header values are copied unchanged
    EXPECT_EQ(target.sampler->loops[0].start, c.expected);
    EXPECT_EQ(target.sampler->loops[0].end, c.expected);
    // The sampler data is copied whole, 2 bytes.
    ASSERT_EQ(target.sampler->samplerData.getCapacity(), 2);
    EXPECT_EQ(target.sampler->samplerData[1], 8);
    EXPECT_EQ(source.cuePoints[0].position, c.value);  // the source is left alone
  }
}

TEST(CWaveFileInherit, EmptySourceListsAndMissingSampler) {
  CWaveFile source, target;
  target.cuePoints.add().id = 1;
  target.sampler = new CWaveFile::CSamplerInfo;
  target.sampler->product = 12;
  // An empty source list clears the target's points. A source with no sampler leaves the target's
  // sampler in place.
  target.inheritCuePoints(source);
  EXPECT_EQ(target.cuePoints.getItemCount(), 0);
  ASSERT_TRUE(target.sampler);
  EXPECT_EQ(target.sampler->product, 12);
}

TEST(CWaveFileInherit, FormatAndInfoOfALoadedFile) {
  // An RF64 source: the copy is written as plain RIFF WAVE with the same format.
  Bytes rf64 = riff(concat({chunk("ds64", ds64Payload(0, 8)), chunk("fmt ", fmtPayload(1, 2, 32000, 4, 16)),
                            chunk("data", pcm16Frames(2, 2), 0xFFFFFFFFLL)}),
                    0xFFFFFFFFLL, "RF64");
  const std::uint64_t riffSize = rf64.size() - 8;
  // Writes the real RIFF size as a 64-bit little-endian value at offset 20, the first field of the
  // ds64 payload.
  for (int i = 0; i < 8; ++i) rf64[20 + std::size_t(i)] = (unsigned char)(riffSize >> (8 * i));
  CTestStream stream(rf64);
  CWaveFile source;
  ASSERT_EQ(firstLine(source.loadFile(&stream)), "");
  source.infoName = "n";
  source.infoItems[CString("ISFT")] = "s";

  TempFolder folder;
  CWaveFile target;
  target.infoComment = "replaced";
  target.inheritFormat(source);
  target.inheritInfo(source);
  // inheritInfo replaces the target's info texts, so a comment the source lacks is cleared.
  EXPECT_TRUE(target.infoComment.isEmpty());
  EXPECT_EQ(text(target.infoItems[CString("ISFT")]), "s");
  ASSERT_EQ(writeFile(target, folder.file("copy.wav"), {}), "");
  const Bytes file = readFileBytes(folder.file("copy.wav"));
  EXPECT_EQ(idAt(file, 0), "RIFF");
  // The format payload comes out unchanged from the source's.
  EXPECT_EQ(Bytes(file.begin() + 20, file.begin() + 36), fmtPayload(1, 2, 32000, 4, 16));
}

}  // namespace
}  // namespace qen
