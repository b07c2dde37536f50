// Reading the metadata chunks of wave files: cue points, labels, regions, INFO texts and the
// sampler chunk.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/CConsoleCapture.h"
#include "Other/CWaveFile.h"
#include "WaveTestData.h"

namespace qen {
namespace {

using namespace wavetest;

// Builds a mono, 16-bit, 44100 Hz format chunk followed by four frames of samples. Every file in
// these tests therefore loads as sound, and only the metadata around it varies.
// SizeFieldsBeyondTheFileCostNoMemory relies on these four frames when it checks sampleCount.
Bytes fmtAndData() {
  return concat({chunk("fmt ", fmtPayload(1, 1, 44100, 2, 16)), chunk("data", pcm16Frames(4, 1))});
}

/// One cue point record: id, position, chunk id, then chunk start, block start, offset.
Bytes cueRecord(std::uint32_t id, std::uint32_t position, const char* chunkId = "data") {
  // Each record is six 4-byte fields, 24 bytes in all. The cue helper below counts records, not
  // bytes.
  Bytes b;
  put(b, id, 4);
  put(b, position, 4);
  putId(b, chunkId);
  put(b, 0, 4);
  put(b, 0, 4);
  // The sample offset repeats the position, so a point's position reads the same from either
  // field.
  put(b, position, 4);
  return b;
}

Bytes cue(std::initializer_list<Bytes> records) {
  Bytes body;
  // The count comes first, so in the framed chunk it sits at byte 8, right after the 8-byte
  // header. DamagedChunksFailTheLoad overwrites that byte to announce more points than the body
  // holds.
  put(body, records.size(), 4);
  for (const Bytes& r : records) append(body, r);
  return chunk("cue ", body);
}

Bytes list(const char* type, const Bytes& subChunks) {
  Bytes body;
  // The form type opens the LIST body; it can be "adtl", "INFO" or any other id. The sub-chunks
  // are appended as given, so a caller can also pass raw bytes to build a damaged list.
  putId(body, type);
  append(body, subChunks);
  return chunk("LIST", body);
}

Bytes labl(std::uint32_t id, const Bytes& text) {
  Bytes body;
  put(body, id, 4);
  // The text is appended as given with no terminator added, so each test decides whether a zero
  // byte ends it.
  append(body, text);
  return chunk("labl", body);
}

Bytes ltxt(std::uint32_t id, std::uint32_t length, const char* purpose) {
  Bytes body;
  put(body, id, 4);
  // Purpose follows the id and the sample length. The eight zero bytes fill the body to 20 bytes;
  // an 11-byte region body fails the load in DamagedChunksFailTheLoad.
  put(body, length, 4);
  putId(body, purpose);
  put(body, 0, 8);
  return chunk("ltxt", body);
}

// No terminator is added. Tests that need the zero build the string with an explicit length, as in
// std::string("first\0", 6).
Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes smplPayload(std::uint32_t firstValue, int loops, const Bytes& data) {
  Bytes b;
  // The seven header values are firstValue up to firstValue + 6. With 50 they read 50 to 56 in
  // field order, from manufacturer to smpteOffset.
  for (int i = 0; i < 7; ++i) put(b, firstValue + std::uint32_t(i), 4);
  // The loop count and then the data size land at payload bytes 28 and 32, which the damaged-chunk
  // tests patch directly.
  put(b, loops, 4);
  put(b, data.size(), 4);
  // Loop l gets the six values 100*l to 100*l + 5, so loop 1 reads cuePointId 100 up to playCount
  // 105.
  for (int l = 0; l < loops; ++l)
    for (int f = 0; f < 6; ++f) put(b, std::uint32_t(100 * l + f), 4);
  append(b, data);
  return b;
}

struct Loaded {
  // Loading runs in the constructor, so each test sees the finished result. error holds the first
  // line of the load message and stays empty on success.
  explicit Loaded(const Bytes& chunks) : stream(riff(chunks)) { error = firstLine(wave.loadFile(&stream)); }
  CTestStream stream;
  CWaveFile wave;
  std::string error;
};

TEST(CWaveFileMetadata, KeepsOnlyCuePointsInTheDataChunk) {
  // The second record points into a "slnt" chunk and is dropped. The third comes from a second cue
  // chunk, so two points remain.
  Loaded f(concat({fmtAndData(), cue({cueRecord(1, 100), cueRecord(2, 200, "slnt")}), cue({cueRecord(3, 4000000000u)})}));
  ASSERT_EQ(f.error, "");
  ASSERT_EQ(f.wave.cuePoints.getItemCount(), 2);
  EXPECT_EQ(f.wave.cuePoints[0].id, 1);
  EXPECT_EQ(f.wave.cuePoints[0].position, 100);
  EXPECT_EQ(f.wave.cuePoints[0].chunkId, 0x61746164);
  // A point without a region keeps length 0 and an empty label.
  EXPECT_EQ(f.wave.cuePoints[0].length, 0);
  EXPECT_TRUE(f.wave.cuePoints[0].label.isEmpty());
  // A second cue chunk adds its points; positions are unsigned 32-bit.
  EXPECT_EQ(f.wave.cuePoints[1].id, 3);
  EXPECT_EQ(f.wave.cuePoints[1].position, 4000000000LL);
}

TEST(CWaveFileMetadata, LabelTexts) {
  struct Case {
    const char* name;
    Bytes text;
    std::vector<std::uint32_t> expected;  // code points of the label
  };
  const Case cases[] = {
      {"only a terminator is ignored", {0}, {}},
      {"one letter", {'A', 0}, {'A'}},
      {"no terminator keeps every byte", bytesOf("abc"), {'a', 'b', 'c'}},
      {"cut at the first zero", {'a', 'b', 0, 'c', 'd'}, {'a', 'b'}},
      {"bytes are Latin-1 characters", {0xE9, 0}, {0xE9}},
      {"no UTF-8 decoding", {0xC3, 0xA9, 0}, {0xC3, 0xA9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cue id 5 and a label for id 5; the label comes after the cue chunk so that it attaches.
    Loaded f(concat({fmtAndData(), cue({cueRecord(5, 0)}), list("adtl", labl(5, c.text))}));
    ASSERT_EQ(f.error, "");
    const CString& label = f.wave.cuePoints[0].label;
    ASSERT_EQ(label.getLength(), int(c.expected.size()));
    // Each byte becomes one character of a narrow string.
    EXPECT_FALSE(label.isWideChar());
    for (std::size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(label[int(i)], c.expected[i]);
  }
}

TEST(CWaveFileMetadata, LabelsAndRegionsFindTheFirstPointWithTheirId) {
  // Ids 7, 7 and 8 sit at positions 10, 20 and 30. The adtl list adds two labels and a region for
  // 7, a "note" text for 8, a label for id 9 that has no point, and an unknown sub-chunk; none of
  // these may fail the load.
  Loaded f(concat({fmtAndData(), cue({cueRecord(7, 10), cueRecord(7, 20), cueRecord(8, 30)}),
                   list("adtl", concat({labl(7, bytesOf(std::string("first\0", 6))), labl(7, {'x', 0}),
                                        ltxt(7, 4800, "rgn "), ltxt(8, 99, "note"), labl(9, {'n', 0}),
                                        chunk("note", bytesOf("ignored"))}))}));
  ASSERT_EQ(f.error, "");
  EXPECT_EQ(text(f.wave.cuePoints[0].label), "x");  // a later label replaces the earlier one
  // The "rgn " purpose sets the sample length of the first point with id 7.
  EXPECT_EQ(f.wave.cuePoints[0].length, 4800);
  // The second point with id 7 gets neither a label nor a length.
  EXPECT_TRUE(f.wave.cuePoints[1].label.isEmpty());
  EXPECT_EQ(f.wave.cuePoints[1].length, 0);
  EXPECT_EQ(f.wave.cuePoints[2].length, 0);  // not a region
}

TEST(CWaveFileMetadata, LabelsBeforeTheirCueChunkAttachNothing) {
  // The adtl list comes before any cue chunk, so its label has no point to attach to and is not
  // kept for the later one.
  Loaded f(concat({fmtAndData(), list("adtl", labl(1, {'a', 0})), cue({cueRecord(1, 5)})}));
  ASSERT_EQ(f.error, "");
  ASSERT_EQ(f.wave.cuePoints.getItemCount(), 1);
  EXPECT_TRUE(f.wave.cuePoints[0].label.isEmpty());
}

TEST(CWaveFileMetadata, InfoItems) {
  // INAM appears twice, ICMT holds two non-ASCII bytes, and ICOP has no terminator. ISFT and the
  // lower-case icrd have no field of their own.
  Bytes items = concat({chunk("INAM", bytesOf(std::string("first\0", 6))), chunk("INAM", bytesOf(std::string("Title\0", 6))),
                        chunk("ICMT", {0xC3, 0xA9, 0}), chunk("ICOP", bytesOf("(c)")),
                        chunk("ISFT", bytesOf(std::string("tool\0", 5))), chunk("icrd", bytesOf(std::string("2026\0", 5)))});
  Loaded f(concat({fmtAndData(), list("INFO", items), list("othr", bytesOf("anything"))}));
  ASSERT_EQ(f.error, "");
  // The later INAM replaces the earlier one.
  EXPECT_EQ(text(f.wave.infoName), "Title");
  // The two bytes stay two characters, with no UTF-8 decoding.
  EXPECT_EQ(f.wave.infoComment.getLength(), 2);
  EXPECT_EQ(f.wave.infoComment[0], 0xC3u);
  EXPECT_EQ(f.wave.infoComment[1], 0xA9u);
  EXPECT_EQ(text(f.wave.infoCopyright), "(c)");
  // Only ids without a field of their own enter infoItems, keyed by the id as written, so the
  // count is 2. The "othr" list is passed over.
  ASSERT_EQ(f.wave.infoItems.count, 2);
  EXPECT_EQ(text(f.wave.infoItems[CString("ISFT")]), "tool");
  EXPECT_EQ(text(f.wave.infoItems[CString("icrd")]), "2026");
}

TEST(CWaveFileMetadata, SamplerChunkTheLastOneWins) {
  // The second chunk, with header values 50 to 56, two loops and three data bytes, replaces
  // everything from the first.
  Loaded f(concat({fmtAndData(), chunk("smpl", smplPayload(1, 1, {})), chunk("smpl", smplPayload(50, 2, {9, 8, 7}))}));
  ASSERT_EQ(f.error, "");
  ASSERT_TRUE(f.wave.sampler);
  const CWaveFile::CSamplerInfo& s = *f.wave.sampler;
  EXPECT_EQ(s.manufacturer, 50);
  EXPECT_EQ(s.product, 51);
  EXPECT_EQ(s.samplePeriod, 52);
  EXPECT_EQ(s.midiUnityNote, 53);
  EXPECT_EQ(s.midiPitchFraction, 54);
  EXPECT_EQ(s.smpteFormat, 55);
  EXPECT_EQ(s.smpteOffset, 56);
  ASSERT_EQ(s.loops.getItemCount(), 2);
  EXPECT_EQ(s.loops[1].cuePointId, 100);
  EXPECT_EQ(s.loops[1].type, 101);
  EXPECT_EQ(s.loops[1].start, 102);
  EXPECT_EQ(s.loops[1].end, 103);
  EXPECT_EQ(s.loops[1].fraction, 104);
  EXPECT_EQ(s.loops[1].playCount, 105);
  // The capacity equals the three bytes of sampler data.
  ASSERT_EQ(s.samplerData.getCapacity(), 3);
  EXPECT_EQ(s.samplerData[2], 7);
}

TEST(CWaveFileMetadata, DamagedChunksFailTheLoad) {
  // Every case must fail with a message that starts with this text.
  const std::string budget = "Data composition error";
  Bytes shortCount = cue({cueRecord(1, 0)});
  shortCount[8] = 2;  // two points announced, one there
  // 35 bytes is one short of the 36-byte fixed part: seven header values, the loop count and the
  // data size.
  Bytes shortSmpl = chunk("smpl", Bytes(35, 0));
  Bytes loopsBeyondChunk = smplPayload(0, 0, {});
  // Byte 28 is the loop count. One 24-byte loop is announced, but the payload ends after the fixed
  // part.
  loopsBeyondChunk[28] = 1;
  Bytes dataBeyondChunk = smplPayload(0, 0, {});
  // Byte 32 is the data size. Four bytes are announced and none are present.
  dataBeyondChunk[32] = 4;
  // The five bytes after the label cannot hold an 8-byte sub-chunk header.
  Bytes listTail = list("adtl", concat({labl(1, {'a', 0}), Bytes(5, 0)}));
  const struct {
    const char* name;
    Bytes chunks;
    std::string message;
  } cases[] = {
      {"cue count beyond the chunk", shortCount, budget},
      {"cue chunk without a count", chunk("cue ", {1, 0}), budget},
      {"short label", list("adtl", chunk("labl", {1, 0})), budget},
      {"short region", list("adtl", chunk("ltxt", Bytes(11, 0))), budget},
      {"list without a type", chunk("LIST", {'a', 'd'}), budget},
      {"list ends inside a header", listTail, budget},
      {"short sampler chunk", shortSmpl, budget},
      {"loops beyond the chunk", chunk("smpl", loopsBeyondChunk), budget},
      {"sampler data beyond the chunk", chunk("smpl", dataBeyondChunk), budget},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Loaded f(concat({fmtAndData(), cue({cueRecord(1, 0)}), c.chunks}));
    // rfind(message, 0) == 0 checks that the error starts with the message.
    EXPECT_EQ(f.error.rfind(c.message, 0), 0u) << f.error;
    int count = 0;
    double sample = 0;
    double* channels[] = {&sample};
    // After a failed load, readData reports no error but sets count to -1.
    EXPECT_EQ(firstLine(f.wave.readData(channels, 1, count)), "");
    EXPECT_EQ(count, -1);  // nothing readable after a failed load
  }
}

TEST(CWaveFileMetadata, SizeFieldsBeyondTheFileCostNoMemory) {
  // The container and chunk sizes claim nearly 4 GiB; the bytes are not there.
  Bytes hugeSampler = smplPayload(0, 0, {});
  // Overwrites the four-byte data size at payload offset 32 with a value far beyond the bytes
  // present.
  hugeSampler[32] = 0x00;
  hugeSampler[33] = 0xFE;
  hugeSampler[34] = 0xFF;
  hugeSampler[35] = 0xFF;  // 4 GiB less 512 bytes of sampler data
  Bytes hugeLabel;
  putId(hugeLabel, "adtl");
  putId(hugeLabel, "labl");
  // The labl sub-chunk claims 0xFFFFFE00 bytes but holds only its 4-byte id.
  put(hugeLabel, 0xFFFFFE00u, 4);
  put(hugeLabel, 1, 4);
  const struct {
    const char* name;
    Bytes chunk;
  } cases[] = {
      {"sampler data", chunk("smpl", hugeSampler, 0xFFFFFF00LL)},
      {"label", chunk("LIST", hugeLabel, 0xFFFFFF00LL)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The container size 0xFFFFFFFF and the chunk size 0xFFFFFF00 both claim far more than the
    // stream holds.
    CTestStream stream(riff(concat({fmtAndData(), cue({cueRecord(1, 0)}), c.chunk}), 0xFFFFFFFFLL));
    CWaveFile wave;
    CConsoleCapture log;
    // The chunk the end of the file cuts is left out whole; the samples load.
    ASSERT_EQ(firstLine(wave.loadFile(&stream)), "");
    EXPECT_EQ(wave.sampleCount, 4);
    EXPECT_FALSE(wave.sampler);
    ASSERT_EQ(wave.cuePoints.getItemCount(), 1);
    EXPECT_TRUE(wave.cuePoints[0].label.isEmpty());
    // Exactly one warning line is logged for the cut chunk.
    ASSERT_EQ(log.getLineCount(), 1);
    EXPECT_NE(text(log.getLine(0)).find("runs past the end of the file"), std::string::npos) << text(log.getLine(0));
  }
}

}  // namespace
}  // namespace qen
