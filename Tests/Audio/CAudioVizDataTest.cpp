// Visualisation records: stored forms, framing, loading and copies.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "Audio/CAudioVizData.h"
#include "AudioTestSupport.h"
#include "Core/CMemoryReader.h"
#include "Core/StreamTestSupport.h"

namespace qen::test {
namespace {

// Stores the record into a fresh vector output and hands back whatever bytes were written, so a
// failed store is reported by the EXPECT but still yields a partial payload for the caller's
// comparison.
Bytes payloadOf(const CAudioVizData& record) {
  CVectorOutput out;
  CErrorCode err = record.store(out);
  EXPECT_FALSE(err) << linesOf(std::move(err));
  return out.bytes;
}

/// Type, payload length and payload, as the collector frames a record.
Bytes frameOf(const CAudioVizData& record) {
  // The payload is built first because its size becomes the second 32-bit field: a meter's 40
  // payload bytes give a 48-byte frame.
  const Bytes payload = payloadOf(record);
  return ByteBuilder().i32(record.type).i32(std::int32_t(payload.size())).raw(payload).bytes;
}

// These values mirror headerBytes field for field, so any record set up here can be compared
// against that fixed 24-byte header.
void setHeader(CAudioVizData& record) {
  record.channel = 1;
  record.group = 2;
  record.itemIndex = 3;
  record.timeStamp = 4.5;
  record.slot = -1;
}

// The 24 bytes are three 4-byte integers, an 8-byte time stamp and a 4-byte slot; the size checks
// below count on that 24.
Bytes headerBytes() { return ByteBuilder().i32(1).i32(2).i32(3).f64(4.5).i32(-1).bytes; }

void expectHeader(const CAudioVizData& record) {
  EXPECT_EQ(record.channel, 1);
  EXPECT_EQ(record.group, 2);
  EXPECT_EQ(record.itemIndex, 3);
  EXPECT_EQ(record.timeStamp, 4.5);
  EXPECT_EQ(record.slot, -1);
}

// The values run 0, 0.5, 1.0 and so on, and fftSize is 2*(n-1): n = 10 gives 18. The ASSERT only
// leaves this helper, so callers go on even if setValueCount fails.
void fillSpectrum(CAudioVizDataSpectrum& spectrum, int n) {
  ASSERT_TRUE(spectrum.setValueCount(n));
  for (int i = 0; i < n; ++i) spectrum.values[i] = 0.5 * i;
  spectrum.sampleRate = 48000.0;
  spectrum.fftSize = 2 * (n - 1);
  spectrum.spectrumMode = 2;
  spectrum.duration = 1.25;
}

// The reader's position after the load tells how many bytes the load took, which lets tests check
// that a frame is consumed exactly.
CErrorCode loadFramed(const Bytes& frame, CPtrKeeper<CAudioVizData*>& keeper, int* consumed = nullptr) {
  CMemoryReader reader = readerOf(frame);
  CErrorCode err = CAudioVizData::createAndLoad(reader, keeper);
  if (consumed) {
    long long position = 0;
    EXPECT_FALSE(reader.getPosition(position));
    *consumed = int(position);
  }
  return err;
}

}  // namespace

// The type codes run 0 for meter, 1 for info, 2 for the plain base record, 3 for spectrum and 4
// for RGB; the frames in later tests use these numbers.
TEST(CAudioVizData, ConstructorsSetTheKindAndEmptyFields) {
  EXPECT_EQ(CAudioVizDataMeter().type, 0);
  EXPECT_EQ(CAudioVizDataInfo().type, 1);
  EXPECT_EQ(CAudioVizData().type, 2);
  EXPECT_EQ(CAudioVizDataSpectrum().type, 3);
  EXPECT_EQ(CAudioVizDataRGB().type, 4);
  CAudioVizDataSpectrum spectrum;
  EXPECT_EQ(spectrum.getValueCount(), 0);
  EXPECT_EQ(spectrum.fftSize, 0);
  EXPECT_TRUE(CAudioVizDataInfo().text.isEmpty());
}

TEST(CAudioVizData, MeterStoresFortyPayloadBytesAndFramesAsFortyEight) {
  CAudioVizDataMeter meter;
  setHeader(meter);
  meter.firstValue = 0.25;
  meter.secondValue = -6.0;
  EXPECT_EQ(payloadOf(meter), ByteBuilder().raw(headerBytes()).f64(0.25).f64(-6.0).bytes);
  const Bytes frame = frameOf(meter);
  ASSERT_EQ(frame.size(), 48u);
  EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 8), ByteBuilder().i32(0).i32(40).bytes);
}

TEST(CAudioVizData, StoredFormsOfEveryKind) {
  CAudioVizDataInfo info;
  setHeader(info);
  info.text = "abc";
  info.value = 9;
  // 35 is the 24-byte header, 7 bytes for the three-character string and 4 for the value.
  EXPECT_EQ(payloadOf(info), ByteBuilder().raw(headerBytes()).str("abc").i32(9).bytes);
  EXPECT_EQ(payloadOf(info).size(), 35u);

  CAudioVizDataRGB rgb;
  setHeader(rgb);
  rgb.red = 0.1;
  rgb.green = 0.2;
  rgb.blue = 0.3;
  EXPECT_EQ(payloadOf(rgb), ByteBuilder().raw(headerBytes()).f64(0.1).f64(0.2).f64(0.3).bytes);
  // Three 8-byte colour values after the 24-byte header make 48.
  EXPECT_EQ(payloadOf(rgb).size(), 48u);

  CAudioVizData plain;
  setHeader(plain);
  EXPECT_EQ(payloadOf(plain), headerBytes());

  CAudioVizDataSpectrum spectrum;
  setHeader(spectrum);
  fillSpectrum(spectrum, 2);
  // After the header come the value count, the values, then sampleRate, fftSize, spectrumMode and
  // duration, which adds 24 fixed bytes beyond the values and count.
  EXPECT_EQ(payloadOf(spectrum),
            ByteBuilder().raw(headerBytes()).i32(2).f64(0.0).f64(0.5).f64(48000.0).i32(2).i32(2).f64(1.25).bytes);
}

TEST(CAudioVizData, SpectrumKeepsSixValuesInsideAndTakesABlockForSeven) {
  CAudioVizDataSpectrum spectrum;
  fillSpectrum(spectrum, 6);
  EXPECT_TRUE(spectrum.values.isInline());
  // 24 header + 4 count + 6*8 values + 24 fixed = 100; six is the most values kept inside the
  // record.
  EXPECT_EQ(payloadOf(spectrum).size(), 24u + 4 + 48 + 24);

  fillSpectrum(spectrum, 7);
  EXPECT_FALSE(spectrum.values.isInline());
  EXPECT_GE(CMemoryBlockPoolAllocator::blockSize(spectrum.values.getData()), 56u);
  // Seven values: 24 + 4 + 56 + 24 = 108, and the block must hold at least the 56 value bytes.
  EXPECT_EQ(payloadOf(spectrum).size(), 108u);

  // Loading seven values takes a block; loading six again goes back inside the record.
  CPtrKeeper<CAudioVizData*> keeper;
  CErrorCode err = loadFramed(frameOf(spectrum), keeper);
  ASSERT_FALSE(err) << linesOf(std::move(err));
  auto* loaded = dynamic_cast<CAudioVizDataSpectrum*>(keeper.get());
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->getValueCount(), 7);
  EXPECT_FALSE(loaded->values.isInline());
  fillSpectrum(spectrum, 6);
  const Bytes six = payloadOf(spectrum);
  CMemoryReader reader = readerOf(six);
  // The bare payload is loaded straight into an existing record with no frame, so the record has
  // to go back from a block to inline storage on its own.
  ASSERT_FALSE(isError(loaded->load(reader)));
  EXPECT_EQ(loaded->getValueCount(), 6);
  EXPECT_TRUE(loaded->values.isInline());
  EXPECT_EQ(loaded->values[5], 2.5);
}

TEST(CAudioVizData, EveryKindRoundTripsThroughItsFrame) {
  CAudioVizDataMeter meter;
  meter.firstValue = 1.5;
  meter.secondValue = 2.5;
  CAudioVizDataInfo info;
  info.text = "level \xe9";  // a Latin-1 character travels as UTF-8
  info.value = -4;
  CAudioVizDataSpectrum spectrum;
  fillSpectrum(spectrum, 9);
  CAudioVizDataRGB rgb;
  rgb.red = 1.0;
  rgb.green = 0.5;
  rgb.blue = 0.25;
  for (CAudioVizData* record : {static_cast<CAudioVizData*>(&meter), static_cast<CAudioVizData*>(&info),
                                static_cast<CAudioVizData*>(&spectrum), static_cast<CAudioVizData*>(&rgb)}) {
    setHeader(*record);
    const Bytes frame = frameOf(*record);
    CPtrKeeper<CAudioVizData*> keeper;
    int consumed = 0;
    CErrorCode err = loadFramed(frame, keeper, &consumed);
    ASSERT_FALSE(err) << linesOf(std::move(err));
    ASSERT_NE(keeper.get(), nullptr);
    EXPECT_EQ(keeper->type, record->type);
    // Comparing dynamic types proves createAndLoad built the matching subclass from the type code,
    // not just a base record with the right type field.
    EXPECT_EQ(typeid(*keeper.get()), typeid(*record));
    expectHeader(*keeper);
    EXPECT_EQ(consumed, int(frame.size()));
    EXPECT_EQ(payloadOf(*keeper), payloadOf(*record)) << "type " << record->type;
  }
}

TEST(CAudioVizData, OtherTypesAreSkippedInStepAndEmptyTheKeeper) {
  // Type 2 is skipped here like unknown codes even though a plain record has a stored form. 20
  // consumed is the 8-byte frame header plus the 12-byte payload it declares; the trailing word is
  // left unread.
  for (int type : {2, 7, -1}) {
    const Bytes frame = ByteBuilder().i32(type).i32(12).i32(1).i32(2).i32(3).i32(0x5A5A).bytes;
    CPtrKeeper<CAudioVizData*> keeper(new CAudioVizDataMeter);
    int consumed = 0;
    CErrorCode err = loadFramed(frame, keeper, &consumed);
    EXPECT_FALSE(err) << linesOf(std::move(err));
    EXPECT_EQ(consumed, 20) << "type " << type;
    EXPECT_EQ(keeper.get(), nullptr);
  }
}

TEST(CAudioVizData, AFrameCutShortFailsAndKeepsTheKeepersRecord) {
  CAudioVizDataMeter meter;
  setHeader(meter);
  Bytes frame = frameOf(meter);
  // 38 bytes keeps the 8-byte frame header and only 30 of the meter's 40 payload bytes.
  frame.resize(8 + 30);
  auto* previous = new CAudioVizDataRGB;
  CPtrKeeper<CAudioVizData*> keeper(previous);
  CErrorCode err = loadFramed(frame, keeper);
  ASSERT_TRUE(err);
  EXPECT_EQ(keeper.get(), previous);
  EXPECT_NE(linesOf(std::move(err)).find("Sources/Audio/CAudioVizData("), std::string::npos);

  // Cut inside the frame header, and inside a skipped payload.
  for (const Bytes& cut : {Bytes{0, 0, 0}, ByteBuilder().i32(0).bytes, ByteBuilder().i32(7).i32(12).i32(1).bytes}) {
    EXPECT_TRUE(isError(loadFramed(cut, keeper)));
    EXPECT_EQ(keeper.get(), previous);
  }
}

TEST(CAudioVizData, HeaderFailuresCarryALocationLineOfTheKindToo) {
  CAudioVizDataMeter meter;
  CRecordingOutput out;
  // failAt 0 makes the very first write fail, which falls inside the header.
  out.failAt = 0;
  const std::string lines = linesOf(meter.store(out));
  // The stream's line, the header's and the meter's own.
  std::size_t count = 0;
  for (std::size_t at = lines.find("Sources/Audio/CAudioVizData("); at != std::string::npos;
       at = lines.find("Sources/Audio/CAudioVizData(", at + 1))
    ++count;
  EXPECT_EQ(count, 2u) << lines;

  // A spectrum with three values is made to fail at each of its first seven writes in turn, and
  // every position has to be reported as an error.
  for (int failAt = 0; failAt < 7; ++failAt) {
    CAudioVizDataSpectrum spectrum;
    fillSpectrum(spectrum, 3);
    CRecordingOutput failing;
    failing.failAt = failAt;
    EXPECT_TRUE(isError(spectrum.store(failing))) << "write " << failAt;
  }
}

TEST(CAudioVizData, SpectrumCountsTheFrameCannotHoldFailBeforeAnyAllocation) {
  struct Case {
    const char* what;
    std::int32_t count;
    std::uint32_t length;
  };
  // The fixed fields take 52 bytes (24 header, 4 count, 8+4+4+8), so 7 values need 108 and 107 is
  // one short. 536870905 values take 4294967240 bytes, plus 52 gives 4294967292, the largest total
  // that stays under 0xFFFFFFFF.
  const Case cases[] = {
      {"negative", -1, 52},
      {"larger than the frame", 7, 107},
      {"far larger than the frame", 1000, 108},
      {"frame shorter than the fixed fields", 0, 20},
      {"whose bytes would overflow", INT_MAX, 0xFFFFFFFFu},
      {"the largest a frame could hold", 536870905, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    CRecordingInput input(ByteBuilder().i32(3).i32(std::int32_t(c.length)).raw(headerBytes()).i32(c.count)
                              .f64(1.0).f64(2.0).f64(3.0).bytes);
    auto* previous = new CAudioVizDataMeter;
    CPtrKeeper<CAudioVizData*> keeper(previous);
    CErrorCode err = CAudioVizData::createAndLoad(input, keeper);
    ASSERT_TRUE(err) << c.what;
    EXPECT_EQ(keeper.get(), previous) << c.what;
    // Values are read right after their block is taken: no read after the count, no block.
    EXPECT_EQ(input.position, 8u + 24 + 4) << c.what;
    EXPECT_EQ(input.reads.back(), 4) << c.what;
  }
}

TEST(CAudioVizData, AnUnframedSpectrumLoadTakesOnlyWhatTheStreamDelivers) {
  // 200000000 values at 8 bytes each would be 1.6 GB, while the stream carries just one value.
  CRecordingInput input(ByteBuilder().raw(headerBytes()).i32(200000000).f64(1.0).bytes);
  CAudioVizDataSpectrum spectrum;
  fillSpectrum(spectrum, 8);
  EXPECT_TRUE(isError(spectrum.load(input)));
  EXPECT_EQ(spectrum.getValueCount(), 0);
  // The block grows with the bytes that arrive: the first step asks for 64 KiB, not 1.6 GB.
  ASSERT_GE(input.reads.size(), 7u);
  // Reads 0 to 4 are the header fields and read 5 is the count, so read 6 is the first request for
  // value bytes.
  EXPECT_EQ(input.reads[6], 65536);
}

TEST(CAudioVizData, CopyOfASpectrumOwnsItsValues) {
  CAudioVizDataSpectrum source;
  setHeader(source);
  source.slot = 5;
  fillSpectrum(source, 10);
  // The copy keeps channel, group and itemIndex, but timeStamp comes back 0.0 and slot -1, not the
  // source's 4.5 and 5.
  CPtrKeeper<CAudioVizData*> made(CAudioVizData::copy(&source));
  auto* copy = dynamic_cast<CAudioVizDataSpectrum*>(made.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->type, 3);
  EXPECT_EQ(copy->channel, 1);
  EXPECT_EQ(copy->group, 2);
  EXPECT_EQ(copy->itemIndex, 3);
  EXPECT_EQ(copy->timeStamp, 0.0);
  EXPECT_EQ(copy->slot, -1);
  ASSERT_EQ(copy->getValueCount(), 10);
  // Ten values exceed the six kept inline, so both records hold blocks and those blocks must
  // differ.
  EXPECT_NE(copy->values.getData(), source.values.getData());
  EXPECT_EQ(copy->values[9], 4.5);
  EXPECT_EQ(copy->sampleRate, 48000.0);
  EXPECT_EQ(copy->fftSize, 18);
  EXPECT_EQ(copy->spectrumMode, 2);
  EXPECT_EQ(copy->duration, 1.25);
  copy->values[9] = -1.0;
  EXPECT_EQ(source.values[9], 4.5);
}

TEST(CAudioVizData, CopyKeepsEveryKindsFields) {
  CAudioVizDataInfo info;
  setHeader(info);
  info.text = CString("wide ");
  // 0x263A is above 255, which forces wide storage; the copy has to keep that form, not just equal
  // text.
  info.text += 0x263A;  // a code point above 255 makes the text wide
  info.value = 12;
  CPtrKeeper<CAudioVizData*> infoCopy(CAudioVizData::copy(&info));
  auto* copiedInfo = dynamic_cast<CAudioVizDataInfo*>(infoCopy.get());
  ASSERT_NE(copiedInfo, nullptr);
  EXPECT_TRUE(copiedInfo->text.isWideChar());
  EXPECT_EQ(copiedInfo->text, info.text);
  EXPECT_EQ(copiedInfo->value, 12);

  CAudioVizDataMeter meter;
  meter.firstValue = 3.0;
  meter.secondValue = 4.0;
  CPtrKeeper<CAudioVizData*> meterCopy(CAudioVizData::copy(&meter));
  auto* copiedMeter = dynamic_cast<CAudioVizDataMeter*>(meterCopy.get());
  ASSERT_NE(copiedMeter, nullptr);
  EXPECT_EQ(copiedMeter->secondValue, 4.0);

  CAudioVizDataRGB rgb;
  rgb.blue = 0.75;
  CPtrKeeper<CAudioVizData*> rgbCopy(CAudioVizData::copy(&rgb));
  auto* copiedRGB = dynamic_cast<CAudioVizDataRGB*>(rgbCopy.get());
  ASSERT_NE(copiedRGB, nullptr);
  EXPECT_EQ(copiedRGB->blue, 0.75);

  CAudioVizData plain;
  setHeader(plain);
  CPtrKeeper<CAudioVizData*> plainCopy(CAudioVizData::copy(&plain));
  ASSERT_NE(plainCopy.get(), nullptr);
  EXPECT_EQ(plainCopy->type, 2);
  // A plain record must be copied as the base class itself, not as one of the subclasses.
  EXPECT_EQ(typeid(*plainCopy.get()), typeid(CAudioVizData));
  EXPECT_EQ(plainCopy->group, 2);
}

TEST(CAudioVizData, SpectrumAssignCopiesEveryField) {
  CAudioVizDataSpectrum source;
  setHeader(source);
  fillSpectrum(source, 8);
  CAudioVizDataSpectrum target;
  fillSpectrum(target, 2);
  // The target starts with two inline values and must take a block for eight; unlike copy, assign
  // carries the full header, time stamp and slot included.
  ASSERT_TRUE(target.assign(source));
  expectHeader(target);
  EXPECT_EQ(payloadOf(target), payloadOf(source));
  EXPECT_NE(target.values.getData(), source.values.getData());
}

}  // namespace qen::test
