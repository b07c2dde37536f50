/*
 * Exercises an inflating input stream that pulls zlib-format bytes from a reader source and hands
 * out the decompressed payload. Each call returns an error result that is false on success:
 * errorText gives its whole text, empty on success, and firstLine gives its first line. A stream
 * must be opened on a source before read or readToEnd. Close and a failed open both leave it
 * unopened, and opening again starts a fresh stream.
 */
#include "Core/CInputZipStream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <optional>
#include <vector>

#include "AllocationCounter.h"
#include "Core/CMemoryReader.h"
#include "StreamTestSupport.h"
#include "ZipTestStreams.h"

namespace qen {
namespace {

using test::CTrickleSource;
using test::errorText;
using test::firstLine;

// compressBound gives the worst-case output size, and compress writes the real size back into
// size, so the resize trims the spare tail. The result is a zlib stream with its header and
// Adler-32 trailer.
std::vector<unsigned char> zlibCompress(const std::vector<unsigned char>& payload) {
  uLongf size = compressBound(uLong(payload.size()));
  std::vector<unsigned char> out(size);
  EXPECT_EQ(compress(out.data(), &size, payload.data(), uLong(payload.size())), Z_OK);
  out.resize(size);
  return out;
}

// Even a zero-byte read reports a missing source; once a source is open, it succeeds even when
// that source is empty.
TEST(CInputZipStream, ReadOfZeroBytesNeedsAnOpenStream) {
  CInputZipStream zip;
  char byte = 0;
  EXPECT_EQ(firstLine(zip.read(&byte, 0)), "Input stream not specified.");
  CMemoryReader empty(nullptr, 0);
  // An empty source is no error for open: the shortage only shows at the first read that needs
  // bytes, as the next test checks.
  ASSERT_FALSE(zip.open(&empty));
  EXPECT_TRUE(zip.isOpen());
  EXPECT_EQ(errorText(zip.read(&byte, 0)), "");
}

TEST(CInputZipStream, EmptySourceOpensAndThenEndsPrematurely) {
  CMemoryReader empty(nullptr, 0);
  CInputZipStream zip;
  ASSERT_EQ(errorText(zip.open(&empty)), "");
  char byte = 0;
  EXPECT_EQ(firstLine(zip.read(&byte, 1)), "Premature end of file.");
}

// The header is only checked when the first read inflates, since open succeeds. zlib rejects a
// first byte whose compression method is not deflate, and -3 is its data error code.
TEST(CInputZipStream, DataThatIsNoZlibStreamFailsWithInflateError) {
  const unsigned char bytes[] = {0x00, 0x00, 0x11, 0x22};
  CMemoryReader reader(bytes, 4);
  CInputZipStream zip;
  ASSERT_FALSE(zip.open(&reader));
  char byte = 0;
  EXPECT_EQ(firstLine(zip.read(&byte, 1)), "zlib inflate error -3 (unknown compression method).");
}

TEST(CInputZipStream, NegativeCountFails) {
  const auto packed = zlibCompress({1, 2, 3});
  CMemoryReader reader(packed.data(), int(packed.size()));
  CInputZipStream zip;
  ASSERT_FALSE(zip.open(&reader));
  char byte = 0;
  EXPECT_EQ(firstLine(zip.read(&byte, -1)), "Invalid byte count -1.");
}

// piece is the byte count of each read call and chunk the source's delivery size, so reads cross
// both input and output boundaries. With piece 7 the 100000 bytes take 14286 reads, the last of 5
// bytes.
TEST(CInputZipStream, ReadsInPiecesOfAnySize) {
  const auto payload = test::textBytes(100000);
  const auto packed = zlibCompress(payload);
  for (const int piece : {1, 7, 4096, 32768, 100000}) {
    for (const int chunk : {1, 5, 32768}) {
      if (piece == 1 && chunk == 1) continue;  // slow and adds nothing
      SCOPED_TRACE(testing::Message() << "piece " << piece << " chunk " << chunk);
      CTrickleSource source(packed, chunk);
      CInputZipStream zip;
      ASSERT_FALSE(zip.open(&source));
      std::vector<unsigned char> out(payload.size());
      for (std::size_t at = 0; at < out.size(); at += std::size_t(piece)) {
        const int n = int(std::min(out.size() - at, std::size_t(piece)));
        ASSERT_EQ(errorText(zip.read(out.data() + at, n)), "");
      }
      EXPECT_EQ(out, payload);
      // Once every payload byte is out, readToEnd still has the trailer to consume and must find
      // it intact.
      EXPECT_EQ(errorText(zip.readToEnd()), "");
      EXPECT_EQ(errorText(zip.close()), "");
    }
  }
}

// Asking 11 bytes of a 10-byte payload: inflate reaches the stream end after 10. The bytes after
// the stream must not count as more payload or make the read retry forever.
TEST(CInputZipStream, ReadingPastTheStreamEndFailsInsteadOfLooping) {
  auto packed = zlibCompress({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  struct Case {
    const char* name;
    std::size_t trailing;
  } const cases[] = {{"source ends with the stream", 0}, {"bytes follow the stream", 1000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto bytes = packed;
    bytes.insert(bytes.end(), c.trailing, 0x33);
    CMemoryReader reader(bytes.data(), int(bytes.size()));
    CInputZipStream zip;
    ASSERT_FALSE(zip.open(&reader));
    unsigned char out[11];
    EXPECT_EQ(firstLine(zip.read(out, 11)), "Premature end of file.");
  }
}

TEST(CInputZipStream, ReadToEndChecksThePayloadChecksum) {
  const auto payload = test::textBytes(500);
  auto packed = zlibCompress(payload);
  packed.back() ^= 0x01;  // last byte of the Adler-32 trailer
  CMemoryReader reader(packed.data(), int(packed.size()));
  CInputZipStream zip;
  ASSERT_FALSE(zip.open(&reader));
  // All but the last byte: inflation stops before it reaches the trailer.
  std::vector<unsigned char> out(payload.size() - 1);
  ASSERT_EQ(errorText(zip.read(out.data(), int(out.size()))), "");
  // readToEnd drives inflate through the trailer, which is where zlib compares the Adler-32 sum
  // and finds the flipped byte.
  EXPECT_EQ(firstLine(zip.readToEnd()), "zlib inflate error -3 (incorrect data check).");
}

TEST(CInputZipStream, ReadToEndAfterTheLastByteSucceeds) {
  const auto payload = test::noiseBytes(70000);
  const auto packed = zlibCompress(payload);
  CMemoryReader reader(packed.data(), int(packed.size()));
  CInputZipStream zip;
  ASSERT_FALSE(zip.open(&reader));
  std::vector<unsigned char> out(payload.size());
  ASSERT_EQ(errorText(zip.read(out.data(), int(out.size()))), "");
  EXPECT_EQ(errorText(zip.readToEnd()), "");
  // A second readToEnd at the stream end succeeds again.
  EXPECT_EQ(errorText(zip.readToEnd()), "") << "the end stays the end";
}

// The empty source fails on its first request, so open already reads from it. The source's message
// comes up as the first line, a later line names this stream's source file, and close on the
// never-opened stream is no error.
TEST(CInputZipStream, SourceErrorIsPassedUpAndOpenFailureLeavesItClosed) {
  CTrickleSource source(std::vector<unsigned char>{}, 10);
  source.failWhenDry = true;
  CInputZipStream zip;
  const std::string text = errorText(zip.open(&source));
  EXPECT_EQ(text.substr(0, text.find('\n')), "source failed");
  EXPECT_NE(text.find("Sources/Core/CInputZipStream( "), std::string::npos);
  EXPECT_FALSE(zip.isOpen());
  EXPECT_EQ(errorText(zip.close()), "");
}

// After close, read behaves as on a never-opened stream, and a second close is harmless.
TEST(CInputZipStream, CloseLetsGoOfTheSourceAndCanBeRepeated) {
  const auto packed = zlibCompress({1, 2, 3});
  CMemoryReader reader(packed.data(), int(packed.size()));
  CInputZipStream zip;
  ASSERT_FALSE(zip.open(&reader));
  EXPECT_EQ(errorText(zip.close()), "");
  EXPECT_FALSE(zip.isOpen());
  EXPECT_EQ(errorText(zip.close()), "");
  char byte = 0;
  EXPECT_EQ(firstLine(zip.read(&byte, 1)), "Input stream not specified.");
}

TEST(CInputZipStream, ReopeningStartsAFreshStream) {
  const auto first = zlibCompress({1, 2, 3});
  const auto second = zlibCompress({4, 5});
  CMemoryReader a(first.data(), int(first.size()));
  CMemoryReader b(second.data(), int(second.size()));
  CInputZipStream zip;
  unsigned char out[3] = {};
  ASSERT_FALSE(zip.open(&a));
  ASSERT_FALSE(zip.read(out, 1));
  // Reopening on b while a still holds unread bytes: neither a's pending output nor its buffered
  // input may leak into b's 4, 5.
  ASSERT_FALSE(zip.open(&b));
  ASSERT_EQ(errorText(zip.read(out, 2)), "");
  EXPECT_EQ(out[0], 4);
  EXPECT_EQ(out[1], 5);
}

// The constructor must survive a refused heap, and open must then ask for the buffer itself. It
// reports the refusal, stays unopened, and gets the buffer on a later open.
TEST(CInputZipStream, RefusedInputBufferIsAskedForAgainByOpen) {
  if (!test::CSystemHeapFailure::supported()) GTEST_SKIP() << "sanitizers replace the system heap";
  std::optional<CInputZipStream> zip;
  {
    test::CSystemHeapFailure refuse;  // the 32768-byte input buffer is a large block
    zip.emplace();
  }
  const auto packed = zlibCompress({1, 2, 3});
  CMemoryReader source(packed.data(), int(packed.size()));
  {
    test::CSystemHeapFailure refuse;
    EXPECT_EQ(firstLine(zip->open(&source)), "Unable to allocate the input buffer.");
  }
  EXPECT_FALSE(zip->isOpen());
  ASSERT_EQ(errorText(zip->open(&source)), "");
  unsigned char bytes[3] = {};
  ASSERT_EQ(errorText(zip->read(bytes, 3)), "");
  EXPECT_EQ(bytes[2], 3);
}

}  // namespace
}  // namespace qen
