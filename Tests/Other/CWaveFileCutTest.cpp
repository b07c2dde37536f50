// Reading wave files that end early or leave their last padding out, as other programs write
// them: chunks without their padding at the end of the file, recordings cut short, files
// written as a stream whose sizes were never filled in, and streams that fail while samples
// are read.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Core/CConsoleCapture.h"
#include "Other/CWaveFile.h"
#include "WaveTestData.h"

namespace qen {
namespace {

using namespace wavetest;

/// Every sample of a file read in requests of 1000 frames; error holds the first failure.
struct Samples {
  // One vector per channel, holding every frame delivered.
  std::vector<std::vector<double>> channels;
  // The first line of the first error, or empty if every read succeeded.
  std::string error;
};
// readData is called for 1000 frames at a time, and the first count of each channel is appended.
// Reading stops at the first error, or when count comes back negative, which this loop treats as
// the end of the data.
Samples readEverything(CWaveFile& wave) {
  Samples s;
  s.channels.resize(std::size_t(wave.channelCount));
  std::vector<std::vector<double>> buf(std::size_t(wave.channelCount), std::vector<double>(1000));
  std::vector<double*> ptrs;
  for (auto& b : buf) ptrs.push_back(b.data());
  for (;;) {
    int count = 0;
    s.error = firstLine(wave.readData(ptrs.data(), 1000, count));
    if (!s.error.empty() || count < 0) return s;
    for (std::size_t c = 0; c < buf.size(); ++c)
      s.channels[c].insert(s.channels[c].end(), buf[c].begin(), buf[c].begin() + count);
  }
}

/// Checks that the file loaded with exactly frames frames of the pcm16Frames pattern.
void expectFrames(CWaveFile& wave, int frames, int channels) {
  ASSERT_EQ(wave.channelCount, channels);
  ASSERT_EQ(wave.sampleCount, frames);
  // Every channel must hold exactly frames samples, each equal to pcm16Value for its frame and
  // channel.
  const Samples s = readEverything(wave);
  ASSERT_EQ(s.error, "");
  for (int c = 0; c < channels; ++c) {
    ASSERT_EQ(s.channels[std::size_t(c)].size(), std::size_t(frames));
    for (int i = 0; i < frames; ++i) ASSERT_EQ(s.channels[std::size_t(c)][std::size_t(i)], pcm16Value(i, c)) << i;
  }
}

/// The lines logged while a capture lived, joined.
std::string logText(const CConsoleCapture& log) {
  std::string all;
  for (int i = 0; i < log.getLineCount(); ++i) all += text(log.getLine(i)) + "\n";
  return all;
}

// 16-bit PCM at 44100 frames per second, with two bytes per sample per channel in each frame.
Bytes fmt16(int channels) { return fmtPayload(1, channels, 44100, 2 * channels, 16); }

// A LIST chunk of type INFO with a null-terminated INAM item holding name, followed by an ISFT
// item. For "after" its body is 4 + 14 + 12 = 30 bytes, and the whole chunk is 38.
Bytes infoList(const std::string& name) {
  Bytes body;
  putId(body, "INFO");
  Bytes item(name.begin(), name.end());
  item.push_back(0);
  append(body, chunk("INAM", item));
  append(body, chunk("ISFT", Bytes{'s', 'o', 'x', 0}));
  return chunk("LIST", body);
}

/// Writes bytes to a new file.
void writeFileBytes(const std::string& path, const Bytes& bytes) {
  // Binary mode, so the bytes reach the file unchanged.
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// ---------------------------------------------------------------------------------------------
// Padding the end of the file leaves out

TEST(CWaveFileCut, LoadsWave64WithoutPaddingAfterItsLastChunk) {
  const struct {
    const char* name;
    int channels, frames;
    bool listLast;          // an odd list chunk follows the data and ends the file
    bool sizeCountsPadding;  // the container size counts the padding the file lacks
  } cases[] = {
      {"mono, 1 frame", 1, 1, false, false},
      {"mono, 3 frames", 1, 3, false, false},
      {"stereo, 7 frames", 2, 7, false, false},
      {"three channels, 5 frames", 3, 5, false, false},
      {"mono, 4 frames: aligned", 1, 4, false, false},
      {"list chunk last", 2, 3, true, false},
      {"size counts the missing padding", 1, 3, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes chunks = concat({w64Chunk("fmt ", fmt16(c.channels)), w64Chunk("data", pcm16Frames(c.frames, c.channels))});
    if (c.listLast) append(chunks, w64Chunk("list", Bytes(13, 7)));
    Bytes file = w64(chunks);
    // Chunks in Wave64 are padded to 8 bytes. The padding after the last payload is (8 − payload %
    // 8) % 8 bytes. For example, 3 mono frames make 6 payload bytes and lose 2, 4 frames make 8
    // and lose none, and the 13-byte list loses 3.
    const std::size_t lastPayload = c.listLast ? 13 : std::size_t(c.frames * c.channels * 2);
    file.resize(file.size() - (8 - lastPayload % 8) % 8);
    // Unless the case keeps the old size, the 64-bit little-endian container size at offset 16 is
    // rewritten to match the shortened file.
    if (!c.sizeCountsPadding)
      for (int i = 0; i < 8; ++i) file[16 + std::size_t(i)] = (unsigned char)(file.size() >> (8 * i));
    CTestStream stream(file);
    CWaveFile wave;
    CConsoleCapture log;
    ASSERT_EQ(firstLine(wave.loadFile(&stream)), "");
    EXPECT_TRUE(wave.isWave64);
    expectFrames(wave, c.frames, c.channels);
    // Padding missing at the end of the file is accepted without any log line.
    EXPECT_EQ(log.getLineCount(), 0) << logText(log);  // nothing is missing
  }
}

TEST(CWaveFileCut, LoadsRiffWithoutThePadByteOfItsOddLastChunk) {
  // 8-bit mono samples at 8000 per second, one byte per frame.
  const Bytes fmt8 = chunk("fmt ", fmtPayload(1, 1, 8000, 1, 8));
  const Bytes samples = {0, 64, 128, 192, 255};
  Bytes nameItem;  // an INFO list whose odd last item has no pad byte
  putId(nameItem, "INFO");
  putId(nameItem, "INAM");
  // The INAM item declares 5 bytes, "Name" and its terminator. It is odd, so a pad byte is due and
  // never written.
  put(nameItem, 5, 4);
  append(nameItem, Bytes{'N', 'a', 'm', 'e', 0});
  const struct {
    const char* name;
    Bytes chunks;
    bool sizeCountsPad;
    const char* infoName;
  } cases[] = {
      {"odd data chunk last", concat({fmt8, chunk("data", samples)}), false, ""},
      {"odd data chunk last, its pad counted", concat({fmt8, chunk("data", samples)}), true, ""},
      {"odd unknown chunk last", concat({fmt8, chunk("data", samples), chunk("junk", Bytes(3, 1))}), false, ""},
      {"odd INFO item ending an odd list", concat({fmt8, chunk("data", samples), chunk("LIST", nameItem)}), false,
       "Name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes file = riff(c.chunks);
    file.pop_back();  // the pad byte
    // file[4] is the lowest byte of the RIFF size. Lowering it by one makes the size match the
    // shortened file; in the one case that keeps it, the size still counts the lost pad.
    if (!c.sizeCountsPad) file[4] -= 1;
    CTestStream stream(file);
    CWaveFile wave;
    CConsoleCapture log;
    ASSERT_EQ(firstLine(wave.loadFile(&stream)), "");
    ASSERT_EQ(wave.sampleCount, 5);
    std::vector<double> read(5);
    double* p = read.data();
    int count = 0;
    ASSERT_EQ(firstLine(wave.readData(&p, 5, count)), "");
    // 8-bit samples are unsigned, with 128 as zero: 0 → −1, 64 → −0.5, 128 → 0, 192 → 0.5, 255 →
    // 127/128.
    EXPECT_EQ(read, std::vector<double>({-1.0, -0.5, 0.0, 0.5, 127.0 / 128}));
    EXPECT_EQ(text(wave.infoName), c.infoName);
    EXPECT_EQ(log.getLineCount(), 0) << logText(log);
  }
}

// ---------------------------------------------------------------------------------------------
// Files cut short

/// A complete file of 1000 stereo frames: its bytes, and where its data begins.
struct Whole {
  const char* name;
  Bytes bytes;
  long long dataOffset;
};

std::vector<Whole> wholeFiles() {
  // 1000 stereo 16-bit frames are 4000 data bytes.
  const Bytes frames = pcm16Frames(1000, 2);
  Bytes rf64 = riff(concat({chunk("ds64", ds64Payload(0, frames.size())), chunk("fmt ", fmt16(2)),
                            chunk("data", frames, 0xFFFFFFFF), infoList("after")}),
                    0xFFFFFFFF, "RF64");
  const std::uint64_t riffSize = rf64.size() - 8;
  // The data size sits in ds64 and the RIFF header holds 0xFFFFFFFF. The real container size is
  // written into the first eight ds64 payload bytes, at offset 12 + 8.
  for (int i = 0; i < 8; ++i) rf64[20 + std::size_t(i)] = (unsigned char)(riffSize >> (8 * i));
  // Data offsets: 12 for the RIFF header, 24 for fmt and 8 for the data header make 44. RF64 adds
  // the 36-byte ds64 chunk. Wave64 takes a 40-byte header, a 40-byte fmt chunk and a 24-byte data
  // header.
  return {
      {"RIFF", riff(concat({chunk("fmt ", fmt16(2)), chunk("data", frames), infoList("after")})), 12 + 24 + 8},
      {"RF64", rf64, 12 + 36 + 24 + 8},
      {"Wave64", w64(concat({w64Chunk("fmt ", fmt16(2)), w64Chunk("data", frames)})), 40 + 40 + 24},
  };
}

TEST(CWaveFileCut, DataCutShortLoadsTheWholeFramesThere) {
  for (const Whole& whole : wholeFiles()) {
    // Cuts after 0, 4, 2002 and 3999 data bytes leave 0, 1, 500 and 999 whole frames. A frame's 4
    // bytes must all be present.
    for (long long frameBytes : {0LL, 4LL, 2002LL, 3999LL}) {
      const long long cut = whole.dataOffset + frameBytes;
      SCOPED_TRACE(testing::Message() << whole.name << " cut after " << frameBytes << " data bytes");
      CTestStream stream(Bytes(whole.bytes.begin(), whole.bytes.begin() + std::ptrdiff_t(cut)));
      CWaveFile wave;
      CConsoleCapture log;
      ASSERT_EQ(firstLine(wave.loadFile(&stream)), "");
      // The data size is trimmed to whole frames: 2002 becomes 2000 and 3999 becomes 3996.
      EXPECT_EQ(wave.dataSize, frameBytes / 4 * 4);
      expectFrames(wave, int(frameBytes / 4), 2);
      // The INFO list lies after the data, so in a cut file it is never reached.
      EXPECT_TRUE(wave.infoName.isEmpty());
      ASSERT_EQ(log.getLineCount(), 1);
      EXPECT_NE(logText(log).find("Wave file cut: its data chunk claims 4000 bytes, the file holds " +
                                  std::to_string(frameBytes / 4) + " whole frames"),
                std::string::npos)
          << logText(log);
    }
  }
}

TEST(CWaveFileCut, MetadataCutShortIsLeftOutAndTheSamplesLoad) {
  for (const Whole& whole : wholeFiles()) {
    if (std::string(whole.name) == "Wave64") continue;  // its lists are passed over anyway
    const long long dataEnd = whole.dataOffset + 4000;
    // In RIFF and RF64 this is the 38-byte LIST chunk that ends each file.
    const long long listBytes = (long long)whole.bytes.size() - dataEnd;
    const struct {
      const char* name;
      long long cut;
      const char* logged;
    } cuts[] = {
        {"before the list", dataEnd, "Wave file cut: it ends 38 bytes before the end of its container."},
        {"inside the list header", dataEnd + 5, "Wave file cut: it ends 38 bytes before the end of its container."},
        {"inside the list", dataEnd + 19,
         "Wave file cut: its chunk 'LIST' of 30 bytes runs past the end of the file and is left out."},
        {"one byte short", dataEnd + listBytes - 1,
         "Wave file cut: its chunk 'LIST' of 30 bytes runs past the end of the file and is left out."},
    };
    for (const auto& c : cuts) {
      SCOPED_TRACE(testing::Message() << whole.name << " cut " << c.name);
      CTestStream stream(Bytes(whole.bytes.begin(), whole.bytes.begin() + std::ptrdiff_t(c.cut)));
      CWaveFile wave;
      CConsoleCapture log;
      ASSERT_EQ(firstLine(wave.loadFile(&stream)), "");
      expectFrames(wave, 1000, 2);
      EXPECT_TRUE(wave.infoName.isEmpty());
      EXPECT_EQ(wave.infoItems.count, 0);
      EXPECT_EQ(logText(log), std::string(c.logged) + "\n");
    }
    // The uncut file still reads the name, which shows that the cuts caused the lost metadata.
    CTestStream complete(whole.bytes);
    CWaveFile wave;
    ASSERT_EQ(firstLine(wave.loadFile(&complete)), "");
    EXPECT_EQ(text(wave.infoName), "after");
  }
}

TEST(CWaveFileCut, StreamedFilesWithoutSizesReadToTheEndOfTheFile) {
  const Bytes frames = pcm16Frames(777, 2);
  const Bytes dataHeader = unsizedDataHeader();
  const Whole streamed[] = {
      {"RIFF", riff(concat({chunk("fmt ", fmt16(2)), dataHeader, frames}), 0xFFFFFFFF), 12 + 24 + 8},
      // The ds64 chunk reserved at the start holds zeros: it was never filled in.
      {"RF64",
       riff(concat({chunk("ds64", Bytes(28, 0)), chunk("fmt ", fmt16(2)), dataHeader, frames}), 0xFFFFFFFF, "RF64"),
       12 + 36 + 24 + 8},
      {"RIFF with a real container size", riff(concat({chunk("fmt ", fmt16(2)), dataHeader, frames})), 12 + 24 + 8},
  };
  for (const Whole& file : streamed) {
    // Three bytes of a begun fifth frame are not counted: only whole frames are read.
    for (int extra : {0, 3}) {  // whole frames, or a frame begun
      SCOPED_TRACE(testing::Message() << file.name << " with " << extra << " bytes of a frame begun");
      Bytes bytes = file.bytes;
      append(bytes, Bytes(std::size_t(extra), 0x55));
      CTestStream stream(bytes);
      CWaveFile wave;
      CConsoleCapture log;
      ASSERT_EQ(firstLine(wave.loadFile(&stream)), "");
      EXPECT_EQ(wave.dataOffset, file.dataOffset);
      expectFrames(wave, 777, 2);
      // Each file logs one line, whether the sizes are placeholders, ds64 holds zeros, or only the
      // data size is missing.
      EXPECT_EQ(logText(log), "Wave file without a data size (written as a stream): its 777 whole frames are read.\n");
    }
  }
}

TEST(CWaveFileCut, StreamedRiffBeyond4GiBReadsToTheEndOfTheFile) {
  Bytes bytes = riff(concat({chunk("fmt ", fmt16(1)), unsizedDataHeader()}), 0xFFFFFFFF);
  const long long frames = 2500000000LL;  // 5 GB of 16-bit mono samples, reading as silence
  CTestStream stream(bytes);
  // The stream declares 5 GB past its bytes. 2.5 billion frames exceed INT_MAX, yet sampleCount
  // and setSamplePos must hold them.
  stream.declaredSize = (long long)bytes.size() + 2 * frames;
  CWaveFile wave;
  ASSERT_EQ(firstLine(wave.loadFile(&stream)), "");
  EXPECT_EQ(wave.sampleCount, frames);
  ASSERT_EQ(firstLine(wave.setSamplePos(frames - 3)), "");
  // The buffer starts at 1.0, so a 0.0 in buf[2] shows that a frame was written there. Only 3 of
  // the 10 frames requested remain.
  std::vector<double> buf(10, 1.0);
  double* p = buf.data();
  int count = 0;
  ASSERT_EQ(firstLine(wave.readData(&p, 10, count)), "");
  EXPECT_EQ(count, 3);
  EXPECT_EQ(buf[2], 0.0);
}

TEST(CWaveFileCut, RF64WithItsDataSizeButNoContainerSizeKeepsTheDataSize) {
  // Taken to the end of the file, the data would swallow the chunk after it.
  Bytes body = concat({chunk("ds64", ds64Payload(0, 12 * 2)), chunk("fmt ", fmt16(1)),
                       chunk("data", pcm16Frames(12, 1), 0xFFFFFFFF), chunk("junk", Bytes(6, 0x77))});
  CTestStream stream(riff(body, 0xFFFFFFFF, "RF64"));
  CWaveFile wave;
  CConsoleCapture log;
  ASSERT_EQ(firstLine(wave.loadFile(&stream)), "");
  expectFrames(wave, 12, 1);
  EXPECT_EQ(log.getLineCount(), 0) << logText(log);
}

TEST(CWaveFileCut, ALaterLoadForgetsAnEarlierFilesMissingSize) {
  CTestStream streamed(riff(concat({chunk("fmt ", fmt16(1)), unsizedDataHeader(), pcm16Frames(9, 1)}), 0xFFFFFFFF));
  CTestStream complete(w64(concat({w64Chunk("fmt ", fmt16(1)), w64Chunk("data", pcm16Frames(5, 1))})));
  CWaveFile wave;
  ASSERT_EQ(firstLine(wave.loadFile(&streamed)), "");
  EXPECT_EQ(wave.sampleCount, 9);
  CConsoleCapture log;
  // A complete file loaded into the same object logs nothing, so the earlier missing size is not
  // carried over.
  ASSERT_EQ(firstLine(wave.loadFile(&complete)), "");
  expectFrames(wave, 5, 1);
  EXPECT_EQ(log.getLineCount(), 0) << logText(log);
}

TEST(CWaveFileCut, RF64PlaceholderWithoutDs64StillFails) {
  CTestStream stream(
      riff(concat({chunk("fmt ", fmt16(1)), unsizedDataHeader(), pcm16Frames(10, 1)}), 0xFFFFFFFF, "RF64"));
  CWaveFile wave;
  // With the data size a placeholder and no ds64 to give it, an RF64 file is refused.
  EXPECT_EQ(firstLine(wave.loadFile(&stream)), "File lacks recognized PCM sound data.");
}

// ---------------------------------------------------------------------------------------------
// Streams that end while samples are read

TEST(CWaveFileCut, ARequestOverACutDeliversTheFramesBeforeItThenTheError) {
  TempFolder folder;
  const std::string path = folder.file("cut.wav");
  // The file is written to disk and loaded by path, so the cut below reaches the open file.
  writeFileBytes(path, riff(concat({chunk("fmt ", fmt16(1)), chunk("data", pcm16Frames(10000, 1))})));
  CWaveFile wave;
  ASSERT_EQ(firstLine(wave.loadFile(CString(path.c_str()))), "");
  ASSERT_EQ(wave.sampleCount, 10000);
  // The file is cut after it was loaded, one byte into frame 4479.
  std::filesystem::resize_file(path, std::uintmax_t(wave.dataOffset + 4479 * 2 + 1));

  std::vector<double> buf(1000);
  double* p = buf.data();
  const std::string cutError = "The file ends before frame 4479 of its 10000 frames.";
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    std::vector<int> counts;
    int delivered = 0;
    // Frames 0 … 4478 are whole. Four requests deliver 1000 each and the fifth delivers 479, all
    // without an error.
    for (int i = 0; i < 5; ++i) {
      int count = 0;
      ASSERT_EQ(firstLine(wave.readData(&p, 1000, count)), "");
      counts.push_back(count);
      for (int k = 0; k < count; ++k) ASSERT_EQ(buf[std::size_t(k)], pcm16Value(delivered + k, 0));
      delivered += count;
    }
    EXPECT_EQ(counts, std::vector<int>({1000, 1000, 1000, 1000, 479}));
    // The next request reports the failure: a read on the first pass, a skip on the second.
    int count = -2;
    if (pass == 0)
      EXPECT_EQ(firstLine(wave.readData(&p, 1000, count)), cutError);
    else
      EXPECT_EQ(firstLine(wave.skipData(1000, count)), cutError);
    // A failing request leaves count as the caller set it.
    EXPECT_EQ(count, -2);
    // Asking again meets the end again.
    EXPECT_EQ(firstLine(wave.readData(&p, 1000, count)), cutError);
    // Rewinding makes the second pass meet the cut again, this time reported through skipData.
    ASSERT_EQ(firstLine(wave.setSamplePos(0)), "");
  }
  // Closing still succeeds after the errors.
  ASSERT_EQ(firstLine(wave.closeInFile()), "");
}

TEST(CWaveFileCut, RepositioningForgetsAFailureNotYetReported) {
  CTestStream stream(riff(concat({chunk("fmt ", fmt16(1)), chunk("data", pcm16Frames(10000, 1))})));
  CWaveFile wave;
  ASSERT_EQ(firstLine(wave.loadFile(&stream)), "");
  std::vector<double> buf(8192);
  double* p = buf.data();
  int count = 0;
  ASSERT_EQ(firstLine(wave.readData(&p, 8000, count)), "");
  stream.failNextRead = true;
  // After the injected failure this request still returns no error and delivers 192 frames; the
  // failure is held back.
  ASSERT_EQ(firstLine(wave.readData(&p, 1000, count)), "");
  EXPECT_EQ(count, 192);
  CConsoleCapture log;
  // Repositioning logs the held-back failure instead of returning it.
  ASSERT_EQ(firstLine(wave.setSamplePos(9000)), "");
  EXPECT_NE(logText(log).find("Injected read failure."), std::string::npos) << logText(log);
  ASSERT_EQ(firstLine(wave.readData(&p, 8192, count)), "");
  // From frame 9000 only 1000 of the 10000 frames remain, and they read normally.
  ASSERT_EQ(count, 1000);
  EXPECT_EQ(buf[0], pcm16Value(9000, 0));
}

}  // namespace
}  // namespace qen
