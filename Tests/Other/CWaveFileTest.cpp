/*
 * Tests how CWaveFile loads and reads RIFF, RF64 and Wave64 files built byte by byte with the
 * wavetest helpers. Each test wraps the bytes in a CTestStream or a temporary file and calls
 * loadFile. It then checks the parsed format fields, the offsets and the stream position, or pulls
 * samples with readData, skipData and setSamplePos. Errors are compared by the first line of their
 * message. Reading needs a successful load first; after a failed load, readData and skipData
 * report count -1. Reads are served in blocks tracked by framesTransferred, bufferFrames and
 * bufferPos, which several tests inspect directly.
 */
#include "Other/CWaveFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "WaveTestData.h"

namespace qen {
namespace {

using namespace wavetest;

/// A loaded object together with the stream it reads.
struct Loaded {
  // Unlike the metadata tests, loading waits for load(), so a test can change the stream first;
  // SkipDataSpansMoreThan2GiB sets declaredSize this way.
  explicit Loaded(Bytes bytes) : stream(std::move(bytes)) {}
  std::string load() { return firstLine(wave.loadFile(&stream)); }
  CTestStream stream;
  CWaveFile wave;
};

// Mono 16-bit at 44100 Hz, two bytes per frame, with sample values given by pcm16Value(frame,
// channel).
Bytes monoPCM16(int frames) {
  return riff(concat({chunk("fmt ", fmtPayload(1, 1, 44100, 2, 16)), chunk("data", pcm16Frames(frames, 1))}));
}

/// Reads a whole file in requests of n frames; gives the counts returned and the samples.
struct ReadAll {
  // Records every count readData returned, including the final negative one.
  std::vector<int> counts;
  std::vector<std::vector<double>> samples;
  std::string error;
};
ReadAll readAll(CWaveFile& wave, int n) {
  ReadAll r;
  // One output vector and one n-frame buffer per channel; ptrs is the array of channel pointers
  // that readData fills.
  r.samples.resize(std::size_t(wave.channelCount));
  std::vector<std::vector<double>> buf(std::size_t(wave.channelCount), std::vector<double>(std::size_t(n)));
  std::vector<double*> ptrs;
  for (auto& b : buf) ptrs.push_back(b.data());
  for (;;) {
    // Starts at -2, so a call that never sets count ends the loop and shows -2 in counts instead
    // of -1.
    int count = -2;
    r.error = firstLine(wave.readData(ptrs.data(), n, count));
    if (!r.error.empty()) return r;
    r.counts.push_back(count);
    // A negative count marks the end of the data. It is recorded, but no samples are appended.
    if (count < 0) return r;
    // Only the first count frames of each buffer are new; the rest may hold values from an earlier
    // request.
    for (int c = 0; c < wave.channelCount; ++c)
      r.samples[std::size_t(c)].insert(r.samples[std::size_t(c)].end(), buf[std::size_t(c)].begin(),
                                       buf[std::size_t(c)].begin() + count);
  }
}

// ---------------------------------------------------------------------------------------------
// Loading: containers and format chunk

TEST(CWaveFile, LoadsPlainPCMFormat) {
  // Stereo 16-bit, so frames are 4 bytes, with 10 frames of data.
  Loaded f(riff(concat({chunk("fmt ", fmtPayload(1, 2, 44100, 4, 16)), chunk("data", pcm16Frames(10, 2))})));
  ASSERT_EQ(f.load(), "");
  EXPECT_EQ(f.wave.sampleRate, 44100.0);
  EXPECT_EQ(f.wave.channelCount, 2);
  EXPECT_EQ(f.wave.blockAlign, 4);
  EXPECT_EQ(f.wave.bitsPerSample, 16);
  EXPECT_EQ(f.wave.realBitsPerSample, 16);
  EXPECT_EQ(f.wave.channelMask, 0);
  EXPECT_FALSE(f.wave.isFloat);
  EXPECT_TRUE(f.wave.hasFormat);
  EXPECT_TRUE(f.wave.hasData);
  EXPECT_FALSE(f.wave.isRF64);
  EXPECT_FALSE(f.wave.isWave64);
  EXPECT_EQ(f.wave.sampleCount, 10);
  // 12-byte RIFF header, then the 24-byte fmt chunk (8-byte header plus 16-byte payload), then the
  // 8-byte data header.
  EXPECT_EQ(f.wave.dataOffset, 12 + 24 + 8);
  // 10 frames times 4 bytes.
  EXPECT_EQ(f.wave.dataSize, 40);
  EXPECT_EQ(f.wave.framesTransferred, 0);
  EXPECT_EQ(f.wave.bufferFrames, 0);
  EXPECT_EQ(f.wave.bufferPos, 0);
  // After loading, the stream stands at the first sample byte.
  EXPECT_EQ(f.stream.pos, f.wave.dataOffset);
}

struct FormatCase {
  const char* name;
  Bytes fmt;
  bool isFloat;
  int channels, blockAlign, bits, realBits;
  long long mask;
};

TEST(CWaveFile, AcceptsFormatVariants) {
  Bytes fmt18 = fmtPayload(1, 1, 8000, 1, 8);
  // Two more bytes give the 18-byte form of the format chunk.
  put(fmt18, 0, 2);  // cbSize, not looked at
  // Each case lists name, format payload, isFloat, channels, block align, physical bits, real bits
  // and channel mask. fmtExtensible takes channels, rate, block align, bits, cbSize, valid bits,
  // mask and sub-format.
  const FormatCase cases[] = {
      {"18-byte PCM", fmt18, false, 1, 1, 8, 8, 0},
      {"20 bits in 24", fmtPayload(1, 2, 48000, 6, 20), false, 2, 6, 24, 20, 0},
      {"12 bits in 16", fmtPayload(1, 1, 48000, 2, 12), false, 1, 2, 16, 12, 0},
      {"float 32", fmtPayload(3, 2, 96000, 8, 32), true, 2, 8, 32, 32, 0},
      {"float 64", fmtPayload(3, 1, 96000, 8, 64), true, 1, 8, 64, 64, 0},
      {"256 channels", fmtPayload(1, 256, 44100, 512, 16), false, 256, 512, 16, 16, 0},
      {"extensible PCM 24 in 32", fmtExtensible(2, 44100, 8, 32, 22, 24, 3, subtypePCM()), false, 2, 8, 32, 24, 3},
      {"extensible float", fmtExtensible(1, 44100, 4, 32, 22, 32, 4, subtypeFloat()), true, 1, 4, 32, 32, 4},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The data holds exactly three frames at each block align, so sampleCount must be 3.
    Loaded f(riff(concat({chunk("fmt ", c.fmt), chunk("data", Bytes(std::size_t(c.blockAlign) * 3, 0))})));
    ASSERT_EQ(f.load(), "");
    EXPECT_EQ(f.wave.isFloat, c.isFloat);
    EXPECT_EQ(f.wave.channelCount, c.channels);
    EXPECT_EQ(f.wave.blockAlign, c.blockAlign);
    EXPECT_EQ(f.wave.bitsPerSample, c.bits);
    EXPECT_EQ(f.wave.realBitsPerSample, c.realBits);
    EXPECT_EQ(f.wave.channelMask, c.mask);
    EXPECT_EQ(f.wave.sampleCount, 3);
  }
}

TEST(CWaveFile, AcceptsLargestSampleRate) {
  // 4294967295 is the largest unsigned 32-bit rate; it must be accepted and kept exactly as a
  // double.
  Loaded f(riff(concat({chunk("fmt ", fmtPayload(1, 1, 4294967295u, 2, 16)), chunk("data", Bytes(2, 0))})));
  ASSERT_EQ(f.load(), "");
  EXPECT_EQ(f.wave.sampleRate, 4294967295.0);
}

struct ErrorCase {
  const char* name;
  Bytes file;
  std::string message;
};

TEST(CWaveFile, RejectsDamagedFilesWithTheirMessages) {
  // Well-formed chunks that the cases combine with one damaged part.
  const Bytes data = chunk("data", Bytes(8, 0));
  const Bytes fmt = chunk("fmt ", fmtPayload(1, 1, 44100, 2, 16));
  Bytes fmt14 = fmtPayload(1, 1, 44100, 2, 16);
  // Cut to 14 bytes, the payload ends before the 2-byte bits-per-sample field, hence "required 2".
  fmt14.resize(14);
  Bytes w64BadForm = w64(concat({w64Chunk("fmt ", fmtPayload(1, 1, 44100, 2, 16))}));
  // Byte 24 lies in the form GUID that follows the 16-byte leading GUID and the 8-byte size of the
  // Wave64 header.
  w64BadForm[24] = 'x';
  Bytes notW64 = w64(Bytes());
  // Alters the leading 16-byte GUID after its first four bytes.
  notW64[5] = 0;
  Bytes padUncounted = riff(concat({fmt, chunk("data", Bytes(5, 0))}));
  // Offset 4 holds the low byte of the RIFF size. One less leaves the data chunk's pad byte
  // outside the container, so charging that byte fails with 0 left.
  padUncounted[4] -= 1;  // the container leaves out the pad byte the file holds
  // In "RIFF size 0", the form type alone needs four bytes. In "chunk beyond container", the size
  // 4 + 24 + 8 + 8 covers the form, the fmt chunk, the data header and 8 bytes, so 8 are left when
  // the data chunk asks for 100.
  const ErrorCase cases[] = {
      {"OggS", {'O', 'g', 'g', 'S', 0, 0, 0, 0}, "Unrecognized file type '1399285583'."},
      {"AVI form", riff(concat({fmt, data}), -1, "RIFF", "AVI "), "Invalid WAVE header ('541677121')."},
      {"RIFF size 0", riff(concat({fmt, data}), 0), "Data composition error (left 0, required 4)."},
      {"riff without its GUID", notW64, "File lacks recognized PCM sound data."},
      {"format without data", riff(fmt), "File lacks recognized PCM sound data."},
      {"data without format", riff(data), "File lacks recognized PCM sound data."},
      {"RF64 placeholder without ds64", riff(concat({fmt, data}), 0xFFFFFFFF, "RF64"),
       "File lacks recognized PCM sound data."},
      {"257 channels", riff(concat({chunk("fmt ", fmtPayload(1, 257, 44100, 514, 16)), data})),
       "Unsupported channel count '257'."},
      {"0 channels", riff(concat({chunk("fmt ", fmtPayload(1, 0, 44100, 2, 16)), data})),
       "Unsupported channel count '0'."},
      {"sample rate 0", riff(concat({chunk("fmt ", fmtPayload(1, 1, 0, 2, 16)), data})),
       "Unsupported sample rate '0'."},
      {"14-byte format", riff(concat({chunk("fmt ", fmt14), data})), "Data composition error (left 0, required 2)."},
      {"physical depth 40", riff(concat({chunk("fmt ", fmtPayload(1, 1, 44100, 5, 40)), data})),
       "Unsupported physical bit depth '40'."},
      {"real depth 0", riff(concat({chunk("fmt ", fmtPayload(1, 1, 44100, 2, 0)), data})),
       "Unsupported real bit depth '0'."},
      {"real above physical", riff(concat({chunk("fmt ", fmtPayload(1, 1, 44100, 2, 20)), data})),
       "Real bit depth '20' cannot be higher than physical bit depth '16'."},
      {"float 16", riff(concat({chunk("fmt ", fmtPayload(3, 1, 44100, 2, 16)), data})),
       "Unsupported IEEE floating point bit depth '16'."},
      {"float 32 in 64", riff(concat({chunk("fmt ", fmtPayload(3, 1, 44100, 8, 32)), data})),
       "Real bit depth '32' is not equal to physical bit depth '64'."},
      {"tag 2", riff(concat({chunk("fmt ", fmtPayload(2, 1, 44100, 2, 16)), data})), "Unsupported format tag '2'."},
      {"extensible 0 bits", riff(concat({chunk("fmt ", fmtExtensible(1, 44100, 2, 0, 22, 16, 0, subtypePCM())), data})),
       "Unsupported extensible WAVE format."},
      {"extensible cbSize 20",
       riff(concat({chunk("fmt ", fmtExtensible(1, 44100, 2, 16, 20, 16, 0, subtypePCM())), data})),
       "Unsupported extensible WAVE format (block size '20')."},
      {"extensible other sub-format",
       riff(concat({chunk("fmt ", fmtExtensible(1, 44100, 2, 16, 22, 16, 0, w64Guid("data"))), data})),
       "Unsupported extensible WAVE format."},
      {"odd chunk pad in the file but not in the container", padUncounted, "Data composition error (left 0, required 1)."},
      {"Wave64 form", w64BadForm, "Invalid WAVE64 header."},
      {"Wave64 chunk size 0", w64(concat({w64Chunk("fmt ", fmtPayload(1, 1, 44100, 2, 16), 0)})),
       "Data composition error (chunk size 0 is smaller than its header)."},
      {"Wave64 chunk size 10", w64(concat({w64Chunk("fmt ", fmtPayload(1, 1, 44100, 2, 16), 10)})),
       "Data composition error (chunk size 10 is smaller than its header)."},
      {"chunk beyond container", riff(concat({fmt, chunk("data", Bytes(8, 0), 100)}), 4 + 24 + 8 + 8),
       "Data composition error (left 8, required 100)."},
      {"empty stream", {}, "Unable to read (required 4 bytes, read 0 bytes)."},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    Loaded f(c.file);
    // Only the first line of the error record is compared.
    EXPECT_EQ(f.load(), c.message);
  }
}

TEST(CWaveFile, ErrorRecordNamesTheCodecAtEveryLevel) {
  // 257 channels fails inside the format reader, with no data chunk needed.
  Loaded f(riff(concat({chunk("fmt ", fmtPayload(1, 257, 44100, 514, 16))})));
  CString lines;
  // With true, isError collects every line of the error record into lines.
  ASSERT_TRUE(isError(f.wave.loadFile(&f.stream), lines, true));
  const std::string all = text(lines);
  EXPECT_EQ(all.rfind("Unsupported channel count '257'.\nSources/Other/CWaveFile( ", 0), 0u) << all;
  // The message, then the format reader, the walk and the loader.
  int locations = 0;
  // Counts the location lines that name CWaveFile's source as the error passes up; at least three
  // are expected.
  for (std::size_t p = all.find("Sources/Other/CWaveFile( "); p != std::string::npos;
       p = all.find("Sources/Other/CWaveFile( ", p + 1))
    ++locations;
  EXPECT_GE(locations, 3) << all;
}

TEST(CWaveFile, PassesOverUnknownChunksAndTakesTheLastDataChunk) {
  Bytes first = pcm16Frames(3, 1);
  Bytes second = pcm16Frames(5, 1);
  second[0] = 0x34;
  Loaded f(riff(concat({chunk("data", first), chunk("junk", Bytes(7, 0xAB)), chunk("fmt ", fmtPayload(1, 1, 44100, 2, 16)),
                        chunk("LIST", Bytes(9, 1)), chunk("data", second)})));
  // Data before the format chunk is accepted, and a later data chunk replaces an earlier one.
  ASSERT_EQ(f.load(), "");
  EXPECT_EQ(f.wave.sampleCount, 5);
  // The offset adds the 12-byte header, then the first data chunk (8 + 6), then junk (8 + 7 plus a
  // pad byte). It continues with fmt (8 + 16), LIST (8 + 9 plus a pad byte) and the second data
  // chunk's 8-byte header.
  const long long expectedOffset = 12 + (8 + 6) + (8 + 8) + (8 + 16) + (8 + 10) + 8;
  EXPECT_EQ(f.wave.dataOffset, expectedOffset);
}

TEST(CWaveFile, PartialFrameAtTheEndIsNeverRead) {
  Loaded f(riff(concat({chunk("fmt ", fmtPayload(1, 2, 44100, 4, 16)), chunk("data", Bytes(1001, 0))})));
  ASSERT_EQ(f.load(), "");
  // 1001 bytes at 4 per frame give 250 frames; the leftover byte is ignored.
  EXPECT_EQ(f.wave.sampleCount, 250);
}

TEST(CWaveFile, ReadsRF64SizesFromTheDs64Chunk) {
  const Bytes fmt = chunk("fmt ", fmtPayload(1, 1, 44100, 2, 16));
  const Bytes samples = pcm16Frames(21, 1);  // 42 bytes
  // The data chunk carries the 0xFFFFFFFF placeholder, so its real size must come from ds64.
  Bytes body = concat({chunk("ds64", ds64Payload(0, samples.size())), fmt, chunk("data", samples, 0xFFFFFFFF)});
  Bytes file = riff(body, 0xFFFFFFFF, "RF64");
  // Patch the ds64 container size: everything after the size field.
  const std::uint64_t riffSize = file.size() - 8;
  // Bytes 20 to 27 are the first ds64 field, right after the 12-byte RIFF header and the 8-byte
  // ds64 header, written little-endian.
  for (int i = 0; i < 8; ++i) file[20 + i] = (unsigned char)(riffSize >> (8 * i));
  Loaded f(file);
  ASSERT_EQ(f.load(), "");
  EXPECT_TRUE(f.wave.isRF64);
  EXPECT_EQ(f.wave.sampleCount, 21);
  ReadAll r = readAll(f.wave, 100);
  ASSERT_EQ(r.error, "");
  ASSERT_EQ(r.samples[0].size(), 21u);
  for (int i = 0; i < 21; ++i) EXPECT_EQ(r.samples[0][std::size_t(i)], pcm16Value(i, 0));
}

TEST(CWaveFile, RF64WithARealSizeIgnoresDs64) {
  const Bytes fmt = chunk("fmt ", fmtPayload(1, 1, 44100, 2, 16));
  // The container and data sizes are real 32-bit values here, so the 1 GiB claims in ds64 are not
  // used.
  Loaded f(riff(concat({chunk("ds64", ds64Payload(1u << 30, 1u << 30)), fmt, chunk("data", pcm16Frames(4, 1))}), -1,
                "RF64"));
  ASSERT_EQ(f.load(), "");
  EXPECT_TRUE(f.wave.isRF64);
  EXPECT_EQ(f.wave.sampleCount, 4);
}

TEST(CWaveFile, RF64HugeDataSizeInATinyFileCostsNoHugeBuffer) {
  // The ds64 chunk claims 5 000 000 001 bytes of 64-bit float samples over 256 channels.
  const long long claimed = 5000000001LL;
  // 256 channels of 64-bit float give 2048-byte frames.
  const Bytes fmt = chunk("fmt ", fmtPayload(3, 256, 44100, 2048, 64));
  Bytes body = concat({chunk("ds64", ds64Payload(0, std::uint64_t(claimed))), fmt});
  // A data header with the placeholder size; the bytes appended after it are the only samples.
  append(body, unsizedDataHeader());
  append(body, Bytes(2048 * 2 + 100, 0));  // two frames and a bit are really there
  Bytes file = riff(body, 0xFFFFFFFF, "RF64");
  // The container size adds the 4-byte form, the 36-byte ds64 chunk, the 24-byte fmt chunk and the
  // 8-byte data header. It then adds the claimed data and one pad byte, since the claim is odd.
  const std::uint64_t riffSize = 4 + 36 + 24 + 8 + std::uint64_t(claimed) + 1;
  for (int i = 0; i < 8; ++i) file[20 + i] = (unsigned char)(riffSize >> (8 * i));
  Loaded f(file);
  ASSERT_EQ(f.load(), "");
  // The data is cut to the two whole frames the file holds.
  EXPECT_EQ(f.wave.dataSize, 2 * 2048);
  EXPECT_EQ(f.wave.sampleCount, 2);
  // The sample buffer must not grow past the file size, despite the claim.
  EXPECT_LE(f.wave.sampleBuffer.getCapacity(), (int)file.size());
  ReadAll r = readAll(f.wave, 1);
  // Two frames, one per request, then the end.
  EXPECT_EQ(r.counts, std::vector<int>({1, 1, -1}));
  EXPECT_EQ(r.error, "");
}

TEST(CWaveFile, Ds64DataSizeReplacesThePlaceholderWithItsPad) {
  const long long claimed = 5000000001LL;
  Bytes file =
      riff(concat({chunk("ds64", ds64Payload(0, std::uint64_t(claimed))), unsizedDataHeader()}), 0xFFFFFFFF, "RF64");
  // The same sum without a fmt chunk.
  const std::uint64_t riffSize = 4 + 36 + 8 + std::uint64_t(claimed) + 1;
  for (int i = 0; i < 8; ++i) file[20 + i] = (unsigned char)(riffSize >> (8 * i));
  Loaded f(file);
  // The header is charged with the big size and its pad byte; only the format is missing.
  EXPECT_EQ(f.load(), "File lacks recognized PCM sound data.");
  EXPECT_TRUE(f.wave.hasData);
  EXPECT_EQ(f.wave.dataSize, 0);  // the file holds none of the claimed bytes
  EXPECT_EQ(f.wave.dataOffset, 12 + 36 + 8);
  // parsePos lies past the claimed data and its pad byte: 56 + 5000000001 + 1.
  EXPECT_EQ(f.wave.parsePos, f.wave.dataOffset + claimed + 1);
}

TEST(CWaveFile, RejectsNegativeDs64DataSize) {
  const Bytes fmt = chunk("fmt ", fmtPayload(1, 1, 44100, 2, 16));
  // 0xFFFFFFFFFFFFFFF0 read as a signed 64-bit size is -16.
  Bytes file = riff(concat({chunk("ds64", ds64Payload(1000, 0xFFFFFFFFFFFFFFF0ULL)), fmt, chunk("data", Bytes(4, 0), 0xFFFFFFFF)}),
                    0xFFFFFFFF, "RF64");
  Loaded f(file);
  EXPECT_EQ(f.load(), "Data composition error (chunk size -16 is smaller than its header).");
}

TEST(CWaveFile, LargestSixtyFourBitSizesFailAsBudgetErrors) {
  const Bytes fmt = chunk("fmt ", fmtPayload(1, 1, 44100, 2, 16));
  // 2^63 - 1, the largest signed 64-bit value.
  const std::uint64_t largest = 0x7FFFFFFFFFFFFFFFULL;
  Bytes rf64 = riff(concat({chunk("ds64", ds64Payload(largest, largest)), fmt, chunk("data", Bytes(4, 0), 0xFFFFFFFF)}),
                    0xFFFFFFFF, "RF64");
  // For Wave64, "left" is 2^63 - 1 less 64 (the 40-byte file header and the 24-byte chunk header),
  // and "required" is the chunk size less its 24-byte header.
  const ErrorCase cases[] = {
      {"Wave64 chunk", w64(w64Chunk("fmt ", fmtPayload(1, 1, 44100, 2, 16), (long long)largest), (long long)largest),
       "Data composition error (left 9223372036854775743, required 9223372036854775783)."},
      {"RF64 data", rf64, "Data composition error (left 4611686018427387832, required 9223372036854775807)."},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    Loaded f(c.file);
    EXPECT_EQ(f.load(), c.message);
  }
}

TEST(CWaveFile, ReadsWave64AndPassesOverOtherGuids) {
  // Wave64 chunks are padded to 8 bytes, so the 13-byte list takes 16 and the 3-byte bext takes 8.
  Loaded f(w64(concat({w64Chunk("fmt ", fmtPayload(1, 2, 48000, 4, 16)), w64Chunk("list", Bytes(13, 7)),
                       w64Chunk("bext", Bytes(3, 1)), w64Chunk("data", pcm16Frames(9, 2))})));
  ASSERT_EQ(f.load(), "");
  EXPECT_TRUE(f.wave.isWave64);
  EXPECT_EQ(f.wave.channelCount, 2);
  EXPECT_EQ(f.wave.sampleCount, 9);
  // 40-byte file header, then fmt (24 + 16), list (24 + 16), bext (24 + 8), then the 24-byte data
  // header.
  EXPECT_EQ(f.wave.dataOffset, 40 + 40 + (24 + 16) + (24 + 8) + 24);
  ReadAll r = readAll(f.wave, 4);
  ASSERT_EQ(r.error, "");
  // Nine frames read in requests of four.
  EXPECT_EQ(r.counts, std::vector<int>({4, 4, 1, -1}));
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(r.samples[0][std::size_t(i)], pcm16Value(i, 0));
    EXPECT_EQ(r.samples[1][std::size_t(i)], pcm16Value(i, 1));
  }
}

TEST(CWaveFile, Wave64ChunkPaddingIsChargedToTheBudget) {
  CWaveFile wave;
  // readDataHeader reads one chunk header from inStream, with isWave64 choosing the layout; no
  // load is needed first.
  wave.isWave64 = true;
  CTestStream stream(w64Chunk("list", Bytes(13, 0)));
  wave.inStream = &stream;
  // left starts at exactly the 24-byte chunk header plus 13 bytes padded to 16.
  long long left = 24 + 16, id = -1, size = 0, end = 0;
  ASSERT_EQ(firstLine(wave.readDataHeader(left, id, size, end)), "");
  EXPECT_EQ(id, 0);
  EXPECT_EQ(size, 13);
  EXPECT_EQ(end, 24 + 16);
  // The whole padded chunk is charged to left, while size keeps the unpadded 13.
  EXPECT_EQ(left, 0);
}

TEST(CWaveFile, RiffOddChunkEndsAfterItsPadByte) {
  CWaveFile wave;
  CTestStream stream(chunk("junk", Bytes(5, 0)));
  wave.inStream = &stream;
  // The 8-byte header, 5 bytes and one pad byte make 14.
  long long left = 14, id = 0, size = 0, end = 0;
  ASSERT_EQ(firstLine(wave.readDataHeader(left, id, size, end)), "");
  EXPECT_EQ(size, 5);
  EXPECT_EQ(end, 14);
  EXPECT_EQ(left, 0);
  EXPECT_EQ(id, 0x6B6E756ALL);
}

TEST(CWaveFile, CheckDataLeftChargesOrFailsUnchanged) {
  CWaveFile wave;
  long long left = 10;
  EXPECT_EQ(firstLine(wave.checkDataLeft(left, 4)), "");
  // Success subtracts the request from left.
  EXPECT_EQ(left, 6);
  EXPECT_EQ(firstLine(wave.checkDataLeft(left, 7)), "Data composition error (left 6, required 7).");
  // Failure leaves left unchanged.
  EXPECT_EQ(left, 6);
}

// ---------------------------------------------------------------------------------------------
// Sample reading

TEST(CWaveFile, ReadsTenThousandFramesInBlocksOf8192) {
  Loaded f(monoPCM16(10000));
  ASSERT_EQ(f.load(), "");
  ReadAll r = readAll(f.wave, 8192);
  ASSERT_EQ(r.error, "");
  // 8192 + 1808 = 10000.
  EXPECT_EQ(r.counts, std::vector<int>({8192, 1808, -1}));
  ASSERT_EQ(r.samples[0].size(), 10000u);
  for (int i = 0; i < 10000; ++i) ASSERT_EQ(r.samples[0][std::size_t(i)], pcm16Value(i, 0)) << i;
}

TEST(CWaveFile, FirstRequestFetchesTheNextBlockWhenItUsesOneUp) {
  Loaded f(monoPCM16(10000));
  ASSERT_EQ(f.load(), "");
  std::vector<double> buf(8192);
  double* p = buf.data();
  int count = 0;
  // The request uses up the first block exactly, so readData has already fetched the next one.
  // framesTransferred then counts all 10000 frames, and the remaining 1808 wait in the buffer.
  ASSERT_EQ(firstLine(f.wave.readData(&p, 8192, count)), "");
  EXPECT_EQ(count, 8192);
  EXPECT_EQ(f.wave.framesTransferred, 10000);
  EXPECT_EQ(f.wave.bufferFrames, 1808);
  EXPECT_EQ(f.wave.bufferPos, 0);
}

TEST(CWaveFile, ZeroFrameRequests) {
  Loaded f(monoPCM16(10));
  ASSERT_EQ(f.load(), "");
  double d[10];
  double* p = d;
  // -5 shows that a zero-frame request still writes count.
  int count = -5;
  // Block used up (just loaded): the next block is fetched first.
  ASSERT_EQ(firstLine(f.wave.readData(&p, 0, count)), "");
  EXPECT_EQ(count, 0);
  EXPECT_EQ(f.wave.bufferFrames, 10);
  // Frames left in the block: nothing moves.
  ASSERT_EQ(firstLine(f.wave.readData(&p, 0, count)), "");
  EXPECT_EQ(count, 0);
  EXPECT_EQ(f.wave.bufferPos, 0);
  ASSERT_EQ(firstLine(f.wave.readData(&p, 10, count)), "");
  EXPECT_EQ(count, 10);
  // With the data used up, even a zero-frame request gives -1.
  ASSERT_EQ(firstLine(f.wave.readData(&p, 0, count)), "");
  EXPECT_EQ(count, -1);
}

struct ConversionCase {
  const char* name;
  Bytes fmt;
  Bytes sample;
  double expected;
};

TEST(CWaveFile, ConvertsSamplesToDoubles) {
  auto f32 = [](float v) {
    Bytes b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
  };
  auto f64 = [](double v) {
    Bytes b(8);
    std::memcpy(b.data(), &v, 8);
    return b;
  };
  const Bytes fmt8 = fmtPayload(1, 1, 8000, 1, 8), fmt16 = fmtPayload(1, 1, 8000, 2, 16),
              fmt24 = fmtPayload(1, 1, 8000, 3, 24), fmt32 = fmtPayload(1, 1, 8000, 4, 32),
              fmt20in24 = fmtPayload(1, 1, 8000, 3, 20);
  // 8-bit samples are unsigned around 128 and scaled by 1/128, so 255 gives 127/128 = 0.9921875.
  // Signed formats divide by 2^(physical bits - 1), so 0x400000 at 20-in-24 gives 4194304 /
  // 8388608 = 0.5. Floats pass through unchanged.
  const ConversionCase cases[] = {
      {"8-bit 0", fmt8, {0}, -1.0},
      {"8-bit 128", fmt8, {128}, 0.0},
      {"8-bit 255", fmt8, {255}, 0.9921875},
      {"16-bit -32768", fmt16, {0x00, 0x80}, -1.0},
      {"16-bit 32767", fmt16, {0xFF, 0x7F}, 32767.0 / 32768.0},
      {"16-bit -1", fmt16, {0xFF, 0xFF}, -1.0 / 32768.0},
      {"24-bit 00 00 80", fmt24, {0x00, 0x00, 0x80}, -1.0},
      {"24-bit FF FF 7F", fmt24, {0xFF, 0xFF, 0x7F}, 8388607.0 / 8388608.0},
      {"24-bit FF FF FF", fmt24, {0xFF, 0xFF, 0xFF}, -1.0 / 8388608.0},
      {"20 bits on the 24-bit scale", fmt20in24, {0x00, 0x00, 0x40}, 0.5},
      {"32-bit min", fmt32, {0x00, 0x00, 0x00, 0x80}, -1.0},
      {"32-bit max", fmt32, {0xFF, 0xFF, 0xFF, 0x7F}, 2147483647.0 / 2147483648.0},
      {"float 32", fmtPayload(3, 1, 8000, 4, 32), f32(1.5f), 1.5},
      {"float 64", fmtPayload(3, 1, 8000, 8, 64), f64(-3.25), -3.25},
  };
  for (const ConversionCase& c : cases) {
    SCOPED_TRACE(c.name);
    Loaded f(riff(concat({chunk("fmt ", c.fmt), chunk("data", c.sample)})));
    ASSERT_EQ(f.load(), "");
    double v = 99;
    double* p = &v;
    int count = 0;
    ASSERT_EQ(firstLine(f.wave.readData(&p, 1, count)), "");
    EXPECT_EQ(count, 1);
    EXPECT_EQ(v, c.expected);
  }
}

TEST(CWaveFile, SplitsStereo24BitFramesByChannel) {
  Loaded f(riff(concat({chunk("fmt ", fmtPayload(1, 2, 44100, 6, 24)),
                        chunk("data", {0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x40, 0x00, 0x00, 0xC0})})));
  ASSERT_EQ(f.load(), "");
  ReadAll r = readAll(f.wave, 8);
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.samples[0], std::vector<double>({-1.0, 0.5}));
  EXPECT_EQ(r.samples[1], std::vector<double>({8388607.0 / 8388608.0, -0.5}));
}

TEST(CWaveFile, ReadsIntoAnArrayOfChannelBuffers) {
  Loaded f(riff(concat({chunk("fmt ", fmtPayload(1, 2, 44100, 4, 16)), chunk("data", pcm16Frames(5, 2))})));
  ASSERT_EQ(f.load(), "");
  CStructArray<CBuffer<double, 48>, 32> channels;
  // One buffer per channel, holding 3 and 4 elements.
  channels.add().allocinit(3);
  channels.add().allocinit(4);
  int count = 0;
  ASSERT_EQ(firstLine(f.wave.readData(channels, count)), "");
  // Reading stops at 3 frames with buffers of 3 and 4 elements.
  EXPECT_EQ(count, 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(channels[0][i], pcm16Value(i, 0));
    EXPECT_EQ(channels[1][i], pcm16Value(i, 1));
  }
  CStructArray<CBuffer<double, 48>, 32> tooFew;
  tooFew.add().allocinit(3);
  // A single buffer for two channels is rejected.
  EXPECT_EQ(firstLine(f.wave.readData(tooFew, count)), "Too few channel buffers (1) for 2 channels.");
}

TEST(CWaveFile, SetSamplePosBounds) {
  Loaded f(monoPCM16(100));
  ASSERT_EQ(f.load(), "");
  // Valid positions run from 0 to sampleCount inclusive. Position 100 is the end, where a read
  // gives -1.
  EXPECT_EQ(firstLine(f.wave.setSamplePos(-1)),
            "Changing read position (-1) beyond available sample data (100) is not allowed.");
  EXPECT_EQ(firstLine(f.wave.setSamplePos(101)),
            "Changing read position (101) beyond available sample data (100) is not allowed.");
  ASSERT_EQ(firstLine(f.wave.setSamplePos(100)), "");
  double v;
  double* p = &v;
  int count = 0;
  ASSERT_EQ(firstLine(f.wave.readData(&p, 1, count)), "");
  EXPECT_EQ(count, -1);
  ASSERT_EQ(firstLine(f.wave.setSamplePos(42)), "");
  ASSERT_EQ(firstLine(f.wave.readData(&p, 1, count)), "");
  EXPECT_EQ(count, 1);
  EXPECT_EQ(v, pcm16Value(42, 0));
}

TEST(CWaveFile, SkipDataWithinAndBeyondTheBlock) {
  Loaded f(monoPCM16(10000));
  ASSERT_EQ(f.load(), "");
  double v;
  double* p = &v;
  int count = 0;
  ASSERT_EQ(firstLine(f.wave.readData(&p, 1, count)), "");
  const long long streamPos = f.stream.pos;
  ASSERT_EQ(firstLine(f.wave.skipData(100, count)), "");
  EXPECT_EQ(count, 100);
  EXPECT_EQ(f.wave.bufferPos, 101);
  // Skipping inside the block only moves bufferPos and does not touch the stream.
  EXPECT_EQ(f.stream.pos, streamPos);
  ASSERT_EQ(firstLine(f.wave.readData(&p, 1, count)), "");
  EXPECT_EQ(v, pcm16Value(101, 0));
  // Beyond the block: 8090 frames left in it, then 1808 frames in the stream.
  ASSERT_EQ(firstLine(f.wave.skipData(9000, count)), "");
  EXPECT_EQ(count, 9000);
  ASSERT_EQ(firstLine(f.wave.readData(&p, 1, count)), "");
  // After frame 101, the position is 102, so 8090 frames remain in the 8192-frame block. The skip
  // takes those and 910 more from the stream, and the next frame read is 102 + 9000 = 9102.
  EXPECT_EQ(v, pcm16Value(9102, 0));
  ASSERT_EQ(firstLine(f.wave.skipData(5000, count)), "");
  // Only 10000 - 9103 = 897 frames remain, so the skip returns that many.
  EXPECT_EQ(count, 10000 - 9103);
  ASSERT_EQ(firstLine(f.wave.skipData(5, count)), "");
  EXPECT_EQ(count, -1);
  ASSERT_EQ(firstLine(f.wave.readData(&p, 1, count)), "");
  EXPECT_EQ(count, -1);
}

TEST(CWaveFile, SkipDataSpansMoreThan2GiB) {
  const long long claimed = 5000000000LL;
  // Stereo 32-bit PCM has 8-byte frames, so the 5000000000 claimed bytes give 625000000 frames.
  Bytes body = concat({chunk("ds64", ds64Payload(0, std::uint64_t(claimed))), chunk("fmt ", fmtPayload(1, 2, 44100, 8, 32))});
  append(body, unsizedDataHeader());
  append(body, Bytes(64, 0));
  Bytes file = riff(body, 0xFFFFFFFF, "RF64");
  const std::uint64_t riffSize = 4 + 36 + 24 + 8 + std::uint64_t(claimed);
  for (int i = 0; i < 8; ++i) file[20 + i] = (unsigned char)(riffSize >> (8 * i));
  Loaded f(file);
  // The stream reports the claimed size, so the load keeps the whole claim instead of cutting the
  // data to the 64 bytes present.
  f.stream.declaredSize = (long long)riffSize + 8;
  ASSERT_EQ(f.load(), "");
  ASSERT_EQ(f.wave.sampleCount, claimed / 8);
  int count = 0;
  // 300000000 frames of 8 bytes is 2400000000 bytes, beyond the signed 32-bit range.
  ASSERT_EQ(firstLine(f.wave.skipData(300000000, count)), "");
  EXPECT_EQ(count, 300000000);
  // The skip moves the stream straight to the data offset plus the skipped bytes.
  EXPECT_EQ(f.stream.pos, f.wave.dataOffset + 300000000LL * 8);
}

TEST(CWaveFile, FailedBlockFetchLeavesNoStaleFrames) {
  Loaded f(monoPCM16(10000));
  ASSERT_EQ(f.load(), "");
  std::vector<double> buf(8192);
  double* p = buf.data();
  int count = 0;
  ASSERT_EQ(firstLine(f.wave.readData(&p, 100, count)), "");
  // The first 100 frames are read; the next request of 8092 uses up the rest of the 8192-frame
  // block.
  f.stream.failNextRead = true;
  // Uses up the block and fails to fetch the next one: the frames of the request are
  // delivered, and the next request reports the failure.
  ASSERT_EQ(firstLine(f.wave.readData(&p, 8092, count)), "");
  EXPECT_EQ(count, 8092);
  EXPECT_EQ(buf[8091], pcm16Value(8191, 0));
  // After the failed fetch, the block is empty, so no stale frames can be served.
  EXPECT_EQ(f.wave.bufferFrames, 0);
  EXPECT_EQ(f.wave.bufferPos, 0);
  EXPECT_EQ(firstLine(f.wave.readData(&p, 8192, count)), "Injected read failure.");
  // The next read fetches the block again from its own place.
  ASSERT_EQ(firstLine(f.wave.readData(&p, 8192, count)), "");
  // The retry reads the last 1808 frames, starting at frame 8192.
  EXPECT_EQ(count, 1808);
  for (int i = 0; i < 1808; ++i) ASSERT_EQ(buf[std::size_t(i)], pcm16Value(8192 + i, 0)) << i;
}

// ---------------------------------------------------------------------------------------------
// Object state across loads and files

TEST(CWaveFile, SecondLoadStartsFromCleanState) {
  CWaveFile wave;
  CTestStream first(riff(concat({chunk("fmt ", fmtExtensible(2, 44100, 8, 32, 22, 24, 3, subtypePCM())),
                                 chunk("data", Bytes(80, 1))})));
  ASSERT_EQ(firstLine(wave.loadFile(&first)), "");
  EXPECT_EQ(wave.channelMask, 3);
  // Data but no format chunk.
  CTestStream second(riff(chunk("data", Bytes(8, 0))));
  EXPECT_EQ(firstLine(wave.loadFile(&second)), "File lacks recognized PCM sound data.");
  EXPECT_FALSE(wave.hasFormat);
  EXPECT_EQ(wave.channelCount, 0);
  EXPECT_EQ(wave.channelMask, 0);
  EXPECT_EQ(wave.sampleCount, 0);
  // Nothing of the first file can be read after the failed load.
  double v;
  double* p = &v;
  int count = 0;
  ASSERT_EQ(firstLine(wave.readData(&p, 1, count)), "");
  EXPECT_EQ(count, -1);
  ASSERT_EQ(firstLine(wave.skipData(1, count)), "");
  EXPECT_EQ(count, -1);
}

TEST(CWaveFile, CloseInFileLeavesACallersStreamAlone) {
  Loaded f(monoPCM16(4));
  ASSERT_EQ(f.load(), "");
  // The stream belongs to the test, so closing leaves it readable, and the next read still returns
  // one frame.
  EXPECT_EQ(firstLine(f.wave.closeInFile()), "");
  double v;
  double* p = &v;
  int count = 0;
  ASSERT_EQ(firstLine(f.wave.readData(&p, 1, count)), "");
  EXPECT_EQ(count, 1);
}

/// A temporary file holding bytes; removed when the object goes.
struct TempFile {
  explicit TempFile(const Bytes& bytes) {
    char pattern[] = "/tmp/kadrin-wave-XXXXXX";
    // mkstemp replaces the X characters with a unique name and creates the file. The bytes are
    // written once and the descriptor is closed before any load.
    const int fd = mkstemp(pattern);
    path = pattern;
    if (fd >= 0) {
      if (!bytes.empty()) {
        EXPECT_EQ(write(fd, bytes.data(), bytes.size()), (ssize_t)bytes.size());
      }
      close(fd);
    }
  }
  // Removes the file whatever the outcome of the test.
  ~TempFile() { std::remove(path.c_str()); }
  std::string path;
};

TEST(CWaveFile, LoadsAndClosesAFileByName) {
  TempFile file(monoPCM16(10));
  CWaveFile wave;
  ASSERT_EQ(firstLine(wave.loadFile(CString(file.path.c_str()))), "");
  // Loading by name reads through the object's own inFile.
  EXPECT_EQ(wave.inStream, static_cast<CPosInputStream*>(&wave.inFile));
  ReadAll r = readAll(wave, 4);
  ASSERT_EQ(r.error, "");
  // Ten frames read in requests of four.
  EXPECT_EQ(r.counts, std::vector<int>({4, 4, 2, -1}));
  EXPECT_EQ(firstLine(wave.closeInFile()), "");
  long long size = 0;
  // After closeInFile the file is closed, so getSize fails and setSamplePos reports an error.
  EXPECT_TRUE(isError(wave.inFile.getSize(size)));
  EXPECT_FALSE(firstLine(wave.setSamplePos(0)).empty());
}

TEST(CWaveFile, FailedLoadByNameClosesTheFile) {
  TempFile file(riff(chunk("fmt ", fmtPayload(1, 1, 44100, 2, 16))));
  CWaveFile wave;
  EXPECT_EQ(firstLine(wave.loadFile(CString(file.path.c_str()))), "File lacks recognized PCM sound data.");
  long long size = 0;
  // A failed load by name closes the file too.
  EXPECT_TRUE(isError(wave.inFile.getSize(size)));
}

TEST(CWaveFile, MissingFileGivesTheOpenError) {
  CWaveFile wave;
  const std::string message = firstLine(wave.loadFile(CString("/nonexistent/kadrin/a.wav")));
  // Only the start of the message is compared.
  EXPECT_EQ(message.rfind("Unable to open file '/nonexistent/kadrin/a.wav' for reading", 0), 0u) << message;
}

// ---------------------------------------------------------------------------------------------
// Truncated files: every cut fails cleanly or delivers only frames that are really there.

void checkEveryCut(const Bytes& whole, int frames, int channels) {
  // Every prefix length from 0 to the whole file, including the empty file.
  for (std::size_t len = 0; len <= whole.size(); ++len) {
    SCOPED_TRACE(len);
    Loaded f(Bytes(whole.begin(), whole.begin() + long(len)));
    // A cut file may fail to load; only loads that succeed are checked further.
    if (!f.load().empty()) continue;
    ASSERT_EQ(f.wave.channelCount, channels);
    ReadAll r = readAll(f.wave, 7);
    for (int c = 0; c < channels; ++c) {
      // The frames read must be a prefix of the original samples, and never more than the file
      // had.
      ASSERT_LE(r.samples[std::size_t(c)].size(), std::size_t(frames));
      for (std::size_t i = 0; i < r.samples[std::size_t(c)].size(); ++i)
        ASSERT_EQ(r.samples[std::size_t(c)][i], pcm16Value(int(i), c));
    }
    // Without a read error, the reads must end at -1.
    if (r.error.empty()) {
      EXPECT_EQ(r.counts.back(), -1);
    }
    // The buffer must not exceed the bytes present, or one frame when fewer bytes than that exist.
    EXPECT_LE(f.wave.sampleBuffer.getCapacity(), std::max<int>(int(len), f.wave.blockAlign));
  }
}

TEST(CWaveFile, EveryCutOfARiffFileFailsCleanlyOrReadsWhatIsThere) {
  // The 11-byte LIST and the trailing 3-byte junk chunk add pad bytes around the data.
  const Bytes whole = riff(concat({chunk("fmt ", fmtPayload(1, 2, 44100, 4, 16)), chunk("LIST", Bytes(11, 'x')),
                                   chunk("data", pcm16Frames(40, 2)), chunk("junk", Bytes(3, 0))}));
  checkEveryCut(whole, 40, 2);
}

TEST(CWaveFile, EveryCutOfAnRF64FileFailsCleanlyOrReadsWhatIsThere) {
  const Bytes samples = pcm16Frames(30, 1);
  Bytes whole = riff(concat({chunk("ds64", ds64Payload(0, samples.size())), chunk("fmt ", fmtPayload(1, 1, 44100, 2, 16)),
                             chunk("data", samples, 0xFFFFFFFF)}),
                     0xFFFFFFFF, "RF64");
  const std::uint64_t riffSize = whole.size() - 8;
  // Patches the ds64 container size, as in ReadsRF64SizesFromTheDs64Chunk.
  for (int i = 0; i < 8; ++i) whole[20 + i] = (unsigned char)(riffSize >> (8 * i));
  checkEveryCut(whole, 30, 1);
}

TEST(CWaveFile, EveryCutOfAWave64FileFailsCleanlyOrReadsWhatIsThere) {
  const Bytes whole = w64(concat({w64Chunk("fmt ", fmtPayload(1, 2, 44100, 4, 16)), w64Chunk("list", Bytes(5, 1)),
                                  w64Chunk("data", pcm16Frames(25, 2))}));
  checkEveryCut(whole, 25, 2);
}

TEST(CWaveFile, SurvivesExtremeValuesInEveryHeaderByte) {
  const Bytes samples = pcm16Frames(30, 1);
  Bytes rf64 = riff(concat({chunk("ds64", ds64Payload(0, samples.size())), chunk("fmt ", fmtPayload(1, 1, 44100, 2, 16)),
                            chunk("data", samples, 0xFFFFFFFF)}),
                    0xFFFFFFFF, "RF64");
  const std::uint64_t riffSize = rf64.size() - 8;
  for (int i = 0; i < 8; ++i) rf64[20 + i] = (unsigned char)(riffSize >> (8 * i));
  const Bytes files[] = {
      riff(concat({chunk("fmt ", fmtExtensible(2, 44100, 4, 16, 22, 16, 3, subtypePCM())), chunk("data", pcm16Frames(30, 2))})),
      rf64,
      w64(concat({w64Chunk("fmt ", fmtPayload(1, 2, 44100, 4, 16)), w64Chunk("data", pcm16Frames(30, 2))})),
  };
  for (const Bytes& whole : files) {
    // samples is 60 bytes. For the two stereo files, whose data is 120 bytes, the sweep also
    // covers the first 60 bytes of sample data.
    const std::size_t headerBytes = whole.size() - samples.size();
    for (std::size_t at = 0; at < headerBytes; ++at) {
      // Six values at and around the signed and unsigned limits of a byte.
      for (int value : {0x00, 0x01, 0x7F, 0x80, 0xFE, 0xFF}) {
        Bytes bytes = whole;
        bytes[at] = (unsigned char)value;
        SCOPED_TRACE(testing::Message() << "byte " << at << " = " << value);
        Loaded f(bytes);
        if (!f.load().empty()) continue;
        // Any load that succeeds must size its buffer within the file size, or one frame.
        EXPECT_LE(f.wave.sampleBuffer.getCapacity(), std::max<int>(int(bytes.size()), f.wave.blockAlign));
        ReadAll r = readAll(f.wave, 7);
        std::size_t delivered = 0;
        for (int c : r.counts) delivered += c > 0 ? std::size_t(c) : 0;
        // The frames delivered times the frame size cannot exceed the file size.
        EXPECT_LE(delivered * std::size_t(f.wave.blockAlign), bytes.size());
        int skipped = 0;
        // Seeking back and skipping 2^30 frames must complete; the skip's result is ignored.
        ASSERT_EQ(firstLine(f.wave.setSamplePos(0)), "");
        (void)firstLine(f.wave.skipData(1 << 30, skipped));
      }
    }
  }
}

}  // namespace
}  // namespace qen
