// The 'aspc' data set: level codes, packing, the stored form byte for byte, version handling,
// and damaged stored sets (cut, flipped, lying counts), which fail cleanly or load.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include "../Core/StreamTestSupport.h"
#include "../Other/ResourceSetTestSupport.h"
#include "AllocationCounter.h"
#include "Core/CBoundedRead.h"
#include "Core/CMemoryReader.h"
#include "UI/CSpectrumData.h"

namespace qen::test {
namespace {

/// Little-endian bytes of a stored form, field by field.
struct StoredForm {
  Bytes bytes;
  // raw copies each value's in-memory bytes, so i32 and f64 append 4 and 8 bytes, and the result
  // is little-endian only when the host is.
  StoredForm& i32(std::int32_t v) { return raw(&v, 4); }
  StoredForm& f64(double v) { return raw(&v, 8); }
  // A text is stored as an i32 byte count followed by that many bytes with no terminator, so
  // "Mono" takes 8 bytes in all.
  StoredForm& text(const std::string& s) { return i32(std::int32_t(s.size())).raw(s.data(), s.size()); }
  StoredForm& raw(const void* p, std::size_t n) {
    bytes.insert(bytes.end(), static_cast<const unsigned char*>(p), static_cast<const unsigned char*>(p) + n);
    return *this;
  }
  // Appends literal bytes, used for packed codes and for padding after a count.
  StoredForm& add(std::initializer_list<unsigned char> b) {
    bytes.insert(bytes.end(), b);
    return *this;
  }
};

/// A record with the given values and fixed numbers.
void fillRecord(CAudioVizDataSpectrum& record, const std::vector<double>& values) {
  // ASSERT_TRUE in a void helper returns only from the helper; the calling test still records the
  // failure.
  ASSERT_TRUE(record.setValueCount(int(values.size())));
  for (std::size_t i = 0; i < values.size(); ++i) record.values[int(i)] = values[i];
  // These fixed numbers reappear in the expected byte layout and in the load-back checks below.
  record.sampleRate = 48000.0;
  record.fftSize = 8;
  record.spectrumMode = 3;
  record.duration = 1.5;
}

/// The codes of a set, unpacked.
std::vector<int> codesOf(const CSpectrumData& set) {
  std::vector<int> codes;
  const unsigned char* b = set.codes.getData();
  int i = 0;
  for (; i + 1 < set.valueCount; i += 2, b += 3) {
    // First code of a pair: byte 0 gives bits 0 to 7 and the low nibble of byte 1 gives bits 8 to
    // 11.
    codes.push_back(b[0] | ((b[1] & 0x0F) << 8));
    // Second code of a pair: the high nibble of byte 1 gives bits 0 to 3 and byte 2 gives bits 4
    // to 11.
    codes.push_back((b[1] >> 4) | (b[2] << 4));
  }
  // With an odd count the last code stands alone in two little-endian bytes; for 3 values the loop
  // stops at i = 2 with b three bytes in.
  if (i < set.valueCount) codes.push_back(b[0] | (b[1] << 8));
  return codes;
}

/// A small stored set: 5 values, "Stereo", "L,R".
Bytes sampleStoredSet() {
  CAudioVizDataSpectrum record;
  fillRecord(record, {1.0, 0.5, 1e-3, 2.0, 0.0});
  CSpectrumData set;
  // EXPECT_TRUE rather than ASSERT_TRUE, because gtest's fatal assertions need a void function and
  // this one returns bytes.
  EXPECT_TRUE(set.set(record, CString("Stereo"), CString("L,R"), true));
  return stored(set);
}

TEST(CSpectrumData, ANewSetHoldsNothing) {
  CSpectrumData set;
  EXPECT_EQ(set.sampleRate, 0.0);
  EXPECT_EQ(set.fftSize, 0);
  EXPECT_EQ(set.spectrumMode, 0);
  EXPECT_EQ(set.duration, 0.0);
  EXPECT_EQ(set.valueCount, 0);
  // A capacity of 0 means no code bytes are held until set or a load sizes them.
  EXPECT_EQ(set.codes.getCapacity(), 0);
  EXPECT_FALSE(set.hasLoadedBody());
}

TEST(CSpectrumData, TheIdSpellsAspc) {
  CSpectrumData set;
  const std::int32_t id = set.getDataSetId();
  char spelled[5] = {};
  // Copies the id's four bytes in memory order; the zeroed fifth char ends the string.
  std::memcpy(spelled, &id, 4);
  EXPECT_STREQ(spelled, "aspc");
}

TEST(CSpectrumData, LevelsBecomeCodesInStepsFromMinus180To20Decibels) {
  struct Case {
    const char* what;
    double value;
    bool linear;
    int code;
    double decoded;
  };
  // Codes span -180 dB (code 0) to +20 dB (code 4095), 4095/200 = 20.475 steps per dB; for 0 dB,
  // 180*20.475 = 3685.5 rounds away from zero to 3686, which decodes to 3686/20.475-180 = 0.0244
  // dB, a magnitude of 1.0028; every input at or below -180 dB, or NaN, gives code 0, which
  // decodes to 1e-9.
  const Case cases[] = {
      {"0 dB rounds half away from zero", 1.0, true, 3686, 1.0028},
      {"magnitude 0", 0.0, true, 0, 1e-9},
      {"negative magnitude", -2.0, true, 0, 1e-9},
      {"magnitude not a number", std::nan(""), true, 0, 1e-9},
      {"below -180 dB", 1e-10, true, 0, 1e-9},
      {"+20 dB", 10.0, true, 4095, 10.0},
      {"above +20 dB", 1e6, true, 4095, 10.0},
      {"a level of -200 dB", -200.0, false, 0, 1e-9},
      {"a level of -180 dB", -180.0, false, 0, 1e-9},
      {"a level of +20 dB", 20.0, false, 4095, 10.0},
      {"a level of 0 dB", 0.0, false, 3686, 1.0028},
      {"one dB is 20.475 steps", 1.0, false, 3706, 1.12218},
      {"a level that is not a number", std::nan(""), false, 0, 1e-9},
  };
  for (const Case& c : cases) {
    CAudioVizDataSpectrum record;
    fillRecord(record, {c.value});
    CSpectrumData set;
    // With linear true a value is a magnitude (10.0 reaches the +20 dB code); with false it is
    // already a level in dB (20.0 reaches it).
    ASSERT_TRUE(set.set(record, CString(), CString(), c.linear));
    EXPECT_EQ(codesOf(set), std::vector<int>{c.code}) << c.what;
    CAudioVizDataSpectrum back;
    CString group, channels;
    ASSERT_TRUE(set.get(back, group, channels));
    ASSERT_EQ(back.getValueCount(), 1) << c.what;
    EXPECT_NEAR(back.values[0], c.decoded, c.decoded * 1e-4) << c.what;
  }
}

TEST(CSpectrumData, ValuesPackInPairsOfThreeBytesAndAnOddLastOneInTwo) {
  struct Case {
    int count;
    int bytes;
  };
  // Each full pair takes 3 bytes and an odd last value 2 more, so 1025 values take 512*3+2 = 1538
  // bytes.
  for (const Case& c : {Case{0, 0}, Case{1, 2}, Case{2, 3}, Case{3, 5}, Case{1025, 1538}}) {
    CAudioVizDataSpectrum record;
    fillRecord(record, std::vector<double>(std::size_t(c.count), 0.25));
    CSpectrumData set;
    ASSERT_TRUE(set.set(record, CString(), CString(), true));
    EXPECT_EQ(set.valueCount, c.count);
    EXPECT_EQ(set.codes.getCapacity(), c.bytes) << c.count;
    EXPECT_EQ(CSpectrumData::packedBytes(c.count), c.bytes);
  }
}

TEST(CSpectrumData, TheStoredFormFollowsItsLayoutByteForByte) {
  CAudioVizDataSpectrum record;
  // Codes 3686 (0x E66), 0 and 4095 (0xFFF).
  fillRecord(record, {0.0, -200.0, 25.0});
  CSpectrumData set;
  ASSERT_TRUE(set.set(record, CString("Mono"), CString("M"), false));
  EXPECT_EQ(codesOf(set), (std::vector<int>{3686, 0, 4095}));
  // Layout: version, sample rate, FFT size, spectrum mode, duration, group text, channels text,
  // value count, then codes; 3686 and 0 share 66 0E 00, and 4095 stands alone as FF 0F.
  const Bytes expected = StoredForm()
                             .i32(1)
                             .f64(48000.0)
                             .i32(8)
                             .i32(3)
                             .f64(1.5)
                             .text("Mono")
                             .text("M")
                             .i32(3)
                             .add({0x66, 0x0E, 0x00, 0xFF, 0x0F})
                             .bytes;
  EXPECT_EQ(stored(set), expected);
}

TEST(CSpectrumData, AStoredSetLoadsBackWithEveryField) {
  const Bytes bytes = sampleStoredSet();
  CSpectrumData loaded;
  CErrorCode err = loadFromBytes(loaded, bytes);
  ASSERT_FALSE(err) << lines(err);
  EXPECT_TRUE(loaded.hasLoadedBody());
  // Storing the loaded set again must reproduce its input byte for byte.
  EXPECT_EQ(stored(loaded), bytes);

  CAudioVizDataSpectrum record;
  // These fields are made nonzero first so the checks below show that get overwrites them, zeroing
  // four and setting slot to -1.
  record.channel = 4;
  record.group = 5;
  record.itemIndex = 6;
  record.timeStamp = 7.0;
  record.slot = 8;
  CString group, channels;
  ASSERT_TRUE(loaded.get(record, group, channels));
  EXPECT_EQ(record.type, CAudioVizData::TypeSpectrum);
  EXPECT_EQ(record.channel, 0);
  EXPECT_EQ(record.group, 0);
  EXPECT_EQ(record.itemIndex, 0);
  EXPECT_EQ(record.timeStamp, 0.0);
  EXPECT_EQ(record.slot, -1);
  EXPECT_EQ(record.sampleRate, 48000.0);
  EXPECT_EQ(record.fftSize, 8);
  EXPECT_EQ(record.spectrumMode, 3);
  EXPECT_EQ(record.duration, 1.5);
  EXPECT_EQ(narrow(group), "Stereo");
  EXPECT_EQ(narrow(channels), "L,R");
  // The stored 0.0 comes back as 1e-9, the value of code 0.
  const double expected[] = {1.0, 0.5, 1e-3, 2.0, 1e-9};
  ASSERT_EQ(record.getValueCount(), 5);
  // Half a code step is 0.0244 dB, about 0.28 %.
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(record.values[i], expected[i], expected[i] * 0.003) << i;
}

TEST(CSpectrumData, AnotherVersionLoadsAsSuccessAndChangesNothing) {
  Bytes bytes = sampleStoredSet();
  CSpectrumData set;
  ASSERT_FALSE(isError(loadFromBytes(set, bytes)));
  const Bytes before = stored(set);
  // Byte 0 is the low byte of the version field, so the set now claims version 2.
  bytes[0] = 2;
  for (auto& b : bytes) b = b == 'S' ? 'X' : b;  // a body that would differ
  CErrorCode err = loadFromBytes(set, bytes);
  EXPECT_FALSE(err) << lines(err);
  // A set of another version reports success, keeps the body it already had and reports no loaded
  // body.
  EXPECT_FALSE(set.hasLoadedBody());
  EXPECT_EQ(stored(set), before);
}

TEST(CSpectrumData, LyingValueCountsFailBeforeTheCodesAreSized) {
  struct Case {
    const char* what;
    std::int32_t count;
    int codeBytes;
    const char* message;
  };
  // Each count is followed by fewer code bytes than it needs: 3 values need 5 bytes but get 4;
  // INT_MAX values would need 3*1073741823+2 = 3221225471 bytes, beyond int, yet the expected
  // error is the same run-past message.
  const Case cases[] = {
      {"negative", -1, 0, "Stored value count -1 is negative."},
      {"the most negative", INT_MIN, 3, "Stored value count -2147483648 is negative."},
      {"one value more than the bytes", 3, 4, "The codes of 3 stored values run past the end of the data."},
      {"far more than the bytes", 100000000, 6, "The codes of 100000000 stored values run past the end of the data."},
      {"codes beyond the int range", INT_MAX, 6, "The codes of 2147483647 stored values run past the end of the data."},
  };
  for (const Case& c : cases) {
    StoredForm form;
    form.i32(1).f64(44100.0).i32(2048).i32(0).f64(0.0).text("Mono").text("M").i32(c.count);
    for (int i = 0; i < c.codeBytes; ++i) form.add({0x11});
    CSpectrumData set;
    CAllocationCounter counter;
    CErrorCode err = loadFromBytes(set, form.bytes);
    const std::string all = linesOf(std::move(err));
    EXPECT_NE(all.find(c.message), std::string::npos) << c.what << ": " << all;
    // Every error carries a location line naming the CSpectrumData source file.
    EXPECT_NE(all.find("Sources/UI/CSpectrumData("), std::string::npos) << all;
    // A capacity of 0 shows the codes were never sized from the lying count.
    EXPECT_EQ(set.codes.getCapacity(), 0) << c.what;
    EXPECT_FALSE(set.hasLoadedBody());
    // Nothing decodes from a set whose codes are missing.
    CAudioVizDataSpectrum record;
    CString group, channels;
    // get still succeeds on such a set and yields an empty record.
    ASSERT_TRUE(set.get(record, group, channels));
    EXPECT_EQ(record.getValueCount(), 0) << c.what;
  }
}

TEST(CSpectrumData, AStreamThatCannotTellItsSizeIsReadInBoundedSteps) {
  StoredForm form;
  // The count claims 200000000 values, 300000000 code bytes, while only six bytes follow.
  form.i32(1).f64(44100.0).i32(2048).i32(0).f64(0.0).text("").text("").i32(200000000).add({1, 2, 3, 4, 5, 6});
  CRecordingInput input(form.bytes);
  CSpectrumData set;
  EXPECT_TRUE(isError(set.loadSetFromStream(&input)));
  // The count is kept as read even though loading the codes fails.
  EXPECT_EQ(set.valueCount, 200000000);
  EXPECT_EQ(set.codes.getCapacity(), 0);
  // The reader never moved past the end of its data.
  EXPECT_LE(input.position, input.data.size());
  // No single read asked for more than the first bounded step.
  for (int n : input.reads) EXPECT_LE(n, CBoundedRead::FirstStepBytes);
}

TEST(CSpectrumData, ATextLongerThanTheDataFailsBeforeItIsRead) {
  StoredForm form;
  // The group text claims 60000 bytes but only 4 follow, and the error must say the text runs past
  // the data.
  form.i32(1).f64(44100.0).i32(2048).i32(0).f64(0.0).i32(60000).raw("Mono", 4);
  CSpectrumData set;
  CErrorCode err = loadFromBytes(set, form.bytes);
  const std::string all = linesOf(std::move(err));
  EXPECT_NE(all.find("run"), std::string::npos) << all;
  EXPECT_NE(all.find("Sources/UI/CSpectrumData("), std::string::npos) << all;
}

TEST(CSpectrumData, EveryCutFailsAndLocatesItsError) {
  const Bytes bytes = sampleStoredSet();
  // Every prefix shorter than the whole, the empty one included, must fail with a located error
  // and leave no loaded body.
  for (std::size_t length = 0; length < bytes.size(); ++length) {
    CSpectrumData set;
    CErrorCode err = loadFromBytes(set, Bytes(bytes.begin(), bytes.begin() + std::ptrdiff_t(length)));
    const std::string all = linesOf(std::move(err));
    EXPECT_NE(all.find("Sources/UI/CSpectrumData("), std::string::npos) << length << ": " << all;
    EXPECT_FALSE(set.hasLoadedBody());
  }
}

TEST(CSpectrumData, FlippedBytesFailOrLoadWithinTheirInput) {
  const Bytes bytes = sampleStoredSet();
  ASSERT_LT(bytes.size(), 200u);
  // Every pooled size class is warmed up, so what reaches the system heap below is either a
  // line of the error record (each one is its own request) or a block beyond the largest
  // pooled size, far more than the input holds: only the first may happen.
  for (int size = 1; size <= int(CMemoryBlockPoolAllocator::MaxPooledSize); size += 8) {
    void* blocks[8];
    for (void*& block : blocks) block = CMemoryBlockPoolAllocator::allocmem(std::uint64_t(size));
    for (void* block : blocks) CMemoryBlockPoolAllocator::freemem(block);
  }
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    // The masks flip the low bit, a middle bit, the top bit, or the whole byte.
    for (unsigned char mask : {0x01, 0x10, 0x80, 0xFF}) {
      Bytes damaged = bytes;
      damaged[at] ^= mask;
      CSpectrumData set;
      CAllocationCounter counter;
      CErrorCode err = loadFromBytes(set, damaged);
      if (CAllocationCounter::systemHeapCounted()) {
        // Each system heap request must account for one error line, so a load without error makes
        // none.
        EXPECT_EQ(counter.systemHeapRequests(), err ? err->lines.getItemCount() : 0)
            << "flip " << int(mask) << " at " << at;
      }
      if (err) continue;
      // A flip in the version field lands here, loading as success without a body.
      if (!set.hasLoadedBody()) continue;  // another version
      // A load that passes must leave codes sized exactly for its count, and get must decode that
      // many finite values.
      EXPECT_EQ(set.codes.getCapacity(), CSpectrumData::packedBytes(set.valueCount)) << at;
      CAudioVizDataSpectrum record;
      CString group, channels;
      ASSERT_TRUE(set.get(record, group, channels));
      EXPECT_EQ(record.getValueCount(), set.valueCount);
      for (int i = 0; i < record.getValueCount(); ++i) EXPECT_TRUE(std::isfinite(record.values[i]));
    }
  }
}

}  // namespace
}  // namespace qen::test
