// The host's state stream as framework streams: whole transfers succeed, and a host that
// fails, delivers or takes fewer bytes, or does not say how many, makes the transfer fail.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "Formats/VST3/CInputStreamVST.h"
#include "Formats/VST3/COutputStreamVST.h"
#include "Core/CompressedDataBlock.h"
#include "Core/ZipTestStreams.h"
#include "kadrin-host/CHostOwnedInterface.h"
#include "pluginterfaces/base/ibstream.h"
#include "public.sdk/source/common/memorystream.h"

using namespace Steinberg;

namespace qen::test {
namespace {

// Gives bytes 1, 2, …, n, so each byte's value tells its position; n = 0 gives an empty vector.
std::vector<unsigned char> sequence(int n) {
  std::vector<unsigned char> bytes(std::size_t(n), 0);
  for (int i = 0; i < n; ++i) bytes[std::size_t(i)] = static_cast<unsigned char>(i + 1);
  return bytes;
}

struct CTransferCase {
  const char* what;
  // The host holds `available` bytes for a read, or takes at most that many in all for a write.
  int available;  // bytes the host holds (read) or takes in all (write)
  // The most bytes moved in one host call.
  int32 limit;
  // What every host call returns, whatever it moved.
  tresult result;
  // When false, the host leaves the caller's count untouched.
  bool reportsCount;
  // Added to the count the host reports, so it can claim more than it moved.
  int32 reportedExtra;
  // The first line of the expected error.
  const char* firstLine;  // "" for success
};

// A host stream over bytes that moves at most limit bytes per call (and at most capacity in
// all when writing), answers result, and reports the count moved unless told otherwise.
class CScriptedStream : public CHostOwnedInterface<IBStream> {
 public:
  // The host moves the least of the count asked, the per-call limit and the bytes left. For
  // example, 8 asked with a limit of 3 and 8 held moves 3.
  tresult PLUGIN_API read(void* buffer, int32 count, int32* done) override {
    ++calls;
    int32 n = count < limit ? count : limit;
    const auto left = int32(bytes.size() - position);
    if (n > left) n = left;
    if (n > 0) std::memcpy(buffer, bytes.data() + position, std::size_t(n));
    position += std::size_t(n);
    report(done, n);
    return result;
  }
  // Takes the least of the count, the limit and the room left under capacity. For example, 8
  // offered to a capacity of 5 takes 5.
  tresult PLUGIN_API write(void* buffer, int32 count, int32* done) override {
    ++calls;
    int32 n = count < limit ? count : limit;
    if (n > capacity - int32(bytes.size())) n = capacity - int32(bytes.size());
    const auto* from = static_cast<const unsigned char*>(buffer);
    bytes.insert(bytes.end(), from, from + n);
    report(done, n);
    return result;
  }
  // Both are refused; writing a whole state block to this stream still succeeds, so the write does
  // not depend on them.
  tresult PLUGIN_API seek(int64, int32, int64*) override { return kNotImplemented; }
  tresult PLUGIN_API tell(int64*) override { return kNotImplemented; }

  // Behaves as c says; a stream to read holds c.available bytes, one to write takes as many.
  void follow(const CTransferCase& c, bool toRead) {
    // A read replaces the held bytes. A write sets only the capacity, so bytes taken start from
    // empty.
    if (toRead)
      bytes = sequence(c.available);
    else
      capacity = c.available;
    limit = c.limit;
    result = c.result;
    reportsCount = c.reportsCount;
    reportedExtra = c.reportedExtra;
  }

  std::vector<unsigned char> bytes;
  std::size_t position = 0;
  int32 limit = INT_MAX;
  int32 capacity = INT_MAX;
  tresult result = kResultOk;
  bool reportsCount = true;
  int32 reportedExtra = 0;  // added to the count reported
  // Counts read and write calls together; the tests expect exactly one per transfer, or none.
  int calls = 0;

 private:
  void report(int32* done, int32 n) const {
    // Nothing is written when the pointer is null or counting is off. The -1 in the messages below
    // shows the reader presets the count it passes.
    if (done && reportsCount) *done = n + reportedExtra;
  }
};


TEST(InputStreamVST, ReadNeedsEveryByteFromAHostThatSucceeds) {
  // A read must get all 8 bytes from a single host call that returns kResultOk. Pieces, a short
  // stream, a failure (result 1), a missing count or an overstated count each fail after one call.
  const CTransferCase cases[] = {
      {"whole", 8, INT_MAX, kResultOk, true, 0, ""},
      {"stream ends early", 5, INT_MAX, kResultOk, true, 0, "The host stream delivered 5 of 8 bytes."},
      {"host delivers in pieces", 8, 3, kResultOk, true, 0, "The host stream delivered 3 of 8 bytes."},
      {"host fails", 8, INT_MAX, kResultFalse, true, 0, "Reading 8 bytes from the host stream failed (result 1)."},
      {"host keeps the count", 8, INT_MAX, kResultOk, false, 0, "The host stream delivered -1 of 8 bytes."},
      {"host overstates", 8, INT_MAX, kResultOk, true, 1, "The host stream delivered 9 of 8 bytes."},
  };
  for (const CTransferCase& c : cases) {
    SCOPED_TRACE(c.what);
    CScriptedStream host;
    host.follow(c, true);
    CInputStreamVST stream(&host);
    unsigned char target[8] = {};
    EXPECT_EQ(firstLine(stream.read(target, 8)), c.firstLine);
    if (*c.firstLine == 0) {
      EXPECT_EQ(std::vector<unsigned char>(target, target + 8), sequence(8));
    }
    EXPECT_EQ(host.calls, 1);
  }
}

// readStreamed accepts fewer bytes and sets count to the number delivered.
TEST(InputStreamVST, ReadStreamedTakesWhatTheHostDelivers) {
  struct Case {
    CTransferCase transfer;
    int count;  // count after the call
  } cases[] = {
      {{"whole", 8, INT_MAX, kResultOk, true, 0, ""}, 8},
      {{"stream ends inside the request", 5, INT_MAX, kResultOk, true, 0, ""}, 5},
      {{"at the stream's end", 0, INT_MAX, kResultOk, true, 0, ""}, 0},
      {{"end reported as failure with the last bytes", 3, INT_MAX, kResultFalse, true, 0, ""}, 3},
      {{"failure without bytes", 0, INT_MAX, kResultFalse, true, 0,
        "Reading 8 bytes from the host stream failed (result 1)."},
       0},
      {{"host keeps the count", 8, INT_MAX, kResultOk, false, 0,
        "The host stream reported -1 bytes read of 8 asked (result 0)."},
       0},
      {{"host overstates", 8, INT_MAX, kResultOk, true, 1,
        "The host stream reported 9 bytes read of 8 asked (result 0)."},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.transfer.what);
    CScriptedStream host;
    host.follow(c.transfer, true);
    CInputStreamVST stream(&host);
    unsigned char target[8] = {};
    int count = 8;
    EXPECT_EQ(firstLine(stream.readStreamed(target, count)), c.transfer.firstLine);
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(std::vector<unsigned char>(target, target + c.count), sequence(c.count));
  }
}

// A zero count needs no host call and is no error.
TEST(InputStreamVST, NothingToReadAsksTheHostForNothing) {
  CScriptedStream host;
  CInputStreamVST stream(&host);
  unsigned char target[1] = {};
  int count = 0;
  EXPECT_FALSE(stream.read(target, 0));
  EXPECT_FALSE(stream.readStreamed(target, count));
  EXPECT_EQ(host.calls, 0);
  // A negative count is refused before any host call, and readStreamed sets it to zero.
  count = -2;
  EXPECT_EQ(firstLine(stream.read(target, -2)), "Negative count -2 while reading the host stream.");
  EXPECT_EQ(firstLine(stream.readStreamed(target, count)), "Negative count -2 while reading the host stream.");
  EXPECT_EQ(count, 0);
  EXPECT_EQ(host.calls, 0);
}

// With no host stream every read fails and readStreamed reports zero bytes, but a zero-byte read
// still succeeds.
TEST(InputStreamVST, WithoutAHostStreamEveryReadFails) {
  CInputStreamVST stream(nullptr);
  unsigned char target[4] = {};
  int count = 4;
  EXPECT_EQ(firstLine(stream.read(target, 4)), "No host stream to read from.");
  EXPECT_EQ(firstLine(stream.readStreamed(target, count)), "No host stream to read from.");
  EXPECT_EQ(count, 0);
  EXPECT_FALSE(stream.read(target, 0));
}

TEST(OutputStreamVST, WriteNeedsEveryByteTakenByAHostThatSucceeds) {
  // The write rules mirror the read rules: one call that must take all 8 bytes and report exactly
  // 8.
  const CTransferCase cases[] = {
      {"whole", INT_MAX, INT_MAX, kResultOk, true, 0, ""},
      {"stream full", 5, INT_MAX, kResultOk, true, 0, "The host stream took 5 of 8 bytes."},
      {"host takes pieces", INT_MAX, 3, kResultOk, true, 0, "The host stream took 3 of 8 bytes."},
      {"host fails", INT_MAX, INT_MAX, kResultFalse, true, 0, "Writing 8 bytes to the host stream failed (result 1)."},
      {"host keeps the count", INT_MAX, INT_MAX, kResultOk, false, 0, "The host stream took -1 of 8 bytes."},
      {"host overstates", INT_MAX, INT_MAX, kResultOk, true, 1, "The host stream took 9 of 8 bytes."},
  };
  for (const CTransferCase& c : cases) {
    SCOPED_TRACE(c.what);
    CScriptedStream host;
    host.follow(c, false);
    COutputStreamVST stream(&host);
    const std::vector<unsigned char> bytes = sequence(8);
    EXPECT_EQ(firstLine(stream.write(bytes.data(), 8)), c.firstLine);
    EXPECT_EQ(host.calls, 1);
  }
}

TEST(OutputStreamVST, NothingToWriteAsksTheHostForNothing) {
  CScriptedStream host;
  COutputStreamVST stream(&host);
  const unsigned char byte = 1;
  EXPECT_FALSE(stream.write(&byte, 0));
  EXPECT_EQ(firstLine(stream.write(&byte, -1)), "Negative count -1 while writing the host stream.");
  EXPECT_EQ(host.calls, 0);
  // With no host stream a real write fails, but writing zero bytes still succeeds.
  COutputStreamVST none(nullptr);
  EXPECT_EQ(firstLine(none.write(&byte, 1)), "No host stream to write to.");
  EXPECT_FALSE(none.write(&byte, 0));
}

// A state block as getState writes it: 40000 bytes that do not compress, so reading it takes
// several host reads, stored in the SDK's memory stream.
class StreamVST : public ::testing::Test {
 protected:
  void SetUp() override {
    // noiseBytes supplies the 40000 bytes; after the write, `size` is what the stored block takes
    // in the stream, and the stream's position is left at its end.
    const std::vector<unsigned char> noise = noiseBytes(40000);
    ASSERT_TRUE(data.allocinit(int(noise.size())));
    std::memcpy(data.getData(), noise.data(), noise.size());
    COutputStreamVST out(stored);
    ASSERT_FALSE(out.writeCompressedData(data, CompressedDataTag::Preset));
    size = int32(stored->getSize());
  }

  CByteBuffer data;
  // owned takes over the reference the new stream starts with, so the smart pointer is its only
  // holder.
  IPtr<MemoryStream> stored = owned(new MemoryStream);
  int32 size = 0;
};

TEST_F(StreamVST, AStateBlockTravelsThroughTheHostsMemoryStream) {
  COutputStreamVST out(stored);
  // Four bytes follow the block, so reading it must not be disturbed by data after it.
  ASSERT_FALSE(out.writeDWord32LE(0x12345678));
  int64 position = -1;
  // The write left the position at the end, so it must be moved to the start before reading.
  ASSERT_EQ(stored->seek(0, IBStream::kIBSeekSet, &position), kResultOk);
  CInputStreamVST in(stored);
  CByteBuffer read;
  ASSERT_FALSE(in.readCompressedData(read, CompressedDataTag::Preset));
  ASSERT_EQ(read.getCapacity(), data.getCapacity());
  EXPECT_EQ(std::memcmp(read.getData(), data.getData(), std::size_t(data.getCapacity())), 0);
}

TEST_F(StreamVST, ACutStateBlockIsNeverReadAsWhole) {
  // The stream is cut at the start, at several small lengths, at half and one byte short. Every
  // cut must give an error and never a whole block.
  for (int32 cut : {0, 3, 12, 14, size / 2, size - 1}) {
    SCOPED_TRACE(cut);
    // The copy holds only the first `cut` bytes of the stored block.
    IPtr<MemoryStream> shorter = owned(new MemoryStream(stored->getData(), cut));
    CInputStreamVST in(shorter);
    CByteBuffer read;
    EXPECT_TRUE(isError(in.readCompressedData(read, CompressedDataTag::Preset)));
  }
}

TEST_F(StreamVST, AStateBlockTheHostCannotHoldIsNeverReportedStored) {
  for (int32 capacity : {0, 4, 12, size - 1, size}) {
    SCOPED_TRACE(capacity);
    CScriptedStream host;
    host.capacity = capacity;
    COutputStreamVST out(&host);
    // Any capacity below the block's size must give an error; a capacity of exactly `size`
    // succeeds.
    EXPECT_EQ(isError(out.writeCompressedData(data, CompressedDataTag::Preset)), capacity < size);
  }
}

}  // namespace
}  // namespace qen::test
