/*
 * Tests COutputZipStream, which deflates written bytes with zlib into a destination stream in
 * 32768-byte output chunks. Each test opens with a compression level (-1 for the zlib default),
 * writes, then closes or destroys the stream to finish it. The output is checked by inflating it
 * with CInputZipStream or zlib's uncompress. Other tests cover the states around errors: failed
 * initialisation, destination failures, double close and a refused output buffer each leave a
 * closed stream that can be opened again.
 */
#include "Core/COutputZipStream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <optional>
#include <vector>

#include "AllocationCounter.h"
#include "Core/CInputZipStream.h"
#include "Core/CMemoryReader.h"
#include "ZipTestStreams.h"

namespace qen {
namespace {

using test::CByteSink;
using test::errorText;
using test::firstLine;

// Inflates a whole zlib stream of known size in one call and checks that exactly size bytes came
// out.
std::vector<unsigned char> zlibUncompress(const std::vector<unsigned char>& packed, std::size_t size) {
  std::vector<unsigned char> out(size);
  uLongf outSize = uLongf(size);
  EXPECT_EQ(uncompress(out.data(), &outSize, packed.data(), uLong(packed.size())), Z_OK);
  EXPECT_EQ(outSize, size);
  return out;
}

TEST(COutputZipStream, WritesFullChunksAndOneFinalRemainder) {
  const auto payload = test::noiseBytes(100000);
  CByteSink sink;
  COutputZipStream zip;
  ASSERT_FALSE(zip.open(&sink, -1));
  ASSERT_EQ(errorText(zip.write(payload.data(), int(payload.size()))), "");
  ASSERT_EQ(errorText(zip.close()), "");
  ASSERT_GE(sink.writes.size(), 2u);
  // Every write to the sink but the last is a full 32768-byte chunk, and the last is shorter.
  for (std::size_t i = 0; i + 1 < sink.writes.size(); ++i) EXPECT_EQ(sink.writes[i], 32768);
  EXPECT_LT(sink.writes.back(), 32768);

  CMemoryReader reader(sink.bytes.data(), int(sink.bytes.size()));
  CInputZipStream unzip;
  ASSERT_FALSE(unzip.open(&reader));
  std::vector<unsigned char> out(payload.size());
  ASSERT_EQ(errorText(unzip.read(out.data(), int(out.size()))), "");
  EXPECT_EQ(out, payload);
}

TEST(COutputZipStream, ManySmallWritesMakeOneStream) {
  const auto payload = test::textBytes(50000);
  CByteSink sink;
  COutputZipStream zip;
  ASSERT_FALSE(zip.open(&sink, 9));
  for (std::size_t at = 0; at < payload.size(); at += 3)
    ASSERT_FALSE(zip.write(payload.data() + at, int(std::min<std::size_t>(3, payload.size() - at))));
  // A zero-length write with a null pointer is accepted.
  ASSERT_FALSE(zip.write(nullptr, 0));
  ASSERT_EQ(errorText(zip.close()), "");
  EXPECT_EQ(zlibUncompress(sink.bytes, payload.size()), payload);
  // A zlib stream with the standard header starts with 0x78.
  EXPECT_EQ(sink.bytes[0], 0x78);
}

TEST(COutputZipStream, ClosingTwiceWritesNothingTheSecondTime) {
  CByteSink sink;
  COutputZipStream zip;
  ASSERT_FALSE(zip.open(&sink, -1));
  ASSERT_FALSE(zip.close());
  const auto writes = sink.writes.size();
  // The second close finds the stream already closed: no error and no more writes.
  EXPECT_EQ(errorText(zip.close()), "");
  EXPECT_EQ(sink.writes.size(), writes);
  EXPECT_FALSE(zip.isOpen());
}

TEST(COutputZipStream, DestroyingAnOpenStreamFinishesIt) {
  const auto payload = test::textBytes(1000);
  CByteSink sink;
  {
    COutputZipStream zip;
    ASSERT_FALSE(zip.open(&sink, -1));
    ASSERT_FALSE(zip.write(payload.data(), int(payload.size())));
  }
  // The destructor finished the deflate stream, so the sink holds a complete zlib stream.
  EXPECT_EQ(zlibUncompress(sink.bytes, payload.size()), payload);
}

TEST(COutputZipStream, WritingNeedsAnOpenStreamAndACountOfZeroOrMore) {
  COutputZipStream zip;
  const char byte = 1;
  EXPECT_EQ(firstLine(zip.write(&byte, 1)), "Output stream not specified.");
  CByteSink sink;
  ASSERT_FALSE(zip.open(&sink, -1));
  EXPECT_EQ(firstLine(zip.write(&byte, -1)), "Invalid byte count -1.");
  EXPECT_EQ(errorText(zip.close()), "");
}

TEST(COutputZipStream, FailedInitialisationLeavesTheStreamClosed) {
  CByteSink sink;
  COutputZipStream zip;
  const std::string line = firstLine(zip.open(&sink, 42));
  // Level 42 is outside zlib's range, so deflateInit fails with -2 (Z_STREAM_ERROR) and the
  // message starts with that code.
  EXPECT_EQ(line.rfind("zlib deflateInit error -2 (", 0), 0u) << line;
  EXPECT_FALSE(zip.isOpen());
  EXPECT_EQ(errorText(zip.close()), "") << "no zlib state to end";
  const char byte = 1;
  EXPECT_EQ(firstLine(zip.write(&byte, 1)), "Output stream not specified.");
  EXPECT_TRUE(sink.writes.empty());
}

TEST(COutputZipStream, DestinationErrorsArePassedUpAndTheStreamStillCloses) {
  const auto payload = test::noiseBytes(40000);
  // Room for nothing, for the first full chunk, and for a little more: the write fails, or
  // the final writes of close do.
  for (const int room : {0, 32768, 32868}) {
    SCOPED_TRACE(room);
    test::CFailingSink sink(room);
    COutputZipStream zip;
    ASSERT_FALSE(zip.open(&sink, -1));
    CErrorCode err = zip.write(payload.data(), int(payload.size()));
    CErrorCode closeErr = zip.close();
    // Whichever fails first is kept: the write's error, else the one from close.
    if (!err) err = std::move(closeErr);
    const std::string text = errorText(std::move(err));
    EXPECT_EQ(text.substr(0, text.find('\n')), "sink full");
    EXPECT_NE(text.find("Sources/Core/COutputZipStream( "), std::string::npos);
    // The failed run still closed the stream, so another close has nothing to do.
    EXPECT_EQ(errorText(zip.close()), "");
    EXPECT_FALSE(zip.isOpen());
  }
}

TEST(COutputZipStream, RefusedOutputBufferIsAskedForAgainByOpen) {
  if (!test::CSystemHeapFailure::supported()) GTEST_SKIP() << "sanitizers replace the system heap";
  std::optional<COutputZipStream> zip;
  {
    test::CSystemHeapFailure refuse;  // the 32768-byte output buffer is a large block
    // The 32768-byte output buffer is refused during construction. The next check shows open asks
    // for it again.
    zip.emplace();
  }
  CByteSink sink;
  {
    test::CSystemHeapFailure refuse;
    EXPECT_EQ(firstLine(zip->open(&sink, -1)), "Unable to allocate the output buffer.");
  }
  EXPECT_EQ(firstLine(zip->write("x", 1)), "Output stream not specified.") << "the stream stays closed";
  // Once the heap works again, the same object opens and compresses normally.
  ASSERT_EQ(errorText(zip->open(&sink, -1)), "");
  ASSERT_EQ(errorText(zip->write("abc", 3)), "");
  ASSERT_EQ(errorText(zip->close()), "");
  EXPECT_EQ(zlibUncompress(sink.bytes, 3), (std::vector<unsigned char>{'a', 'b', 'c'}));
}

}  // namespace
}  // namespace qen
