/*
 * Tests COutputBufStream against a CRecordingOutput that logs the size of each write it receives.
 * Small writes collect in a buffer of the given size and go out when it fills. A remainder at
 * least as large as the buffer skips the buffer. Pending bytes go out on flush or destruction.
 * Open is refused while bytes are pending. A failed flush discards them. A buffer the heap refuses
 * leaves the stream writing straight through, or leaves open failing with the previous target
 * kept.
 */
#include "Core/COutputBufStream.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "AllocationCounter.h"
#include "StreamTestSupport.h"

namespace qen {
namespace {

// Returns n bytes counting up from seed and wrapping at 256, so concatenated patterns can be
// compared with one longer pattern.
std::vector<unsigned char> pattern(int n, int seed) {
  std::vector<unsigned char> bytes(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) bytes[std::size_t(i)] = static_cast<unsigned char>(seed + i);
  return bytes;
}

TEST(COutputBufStream, CollectsSmallWritesAndPassesLargeRestsThrough) {
  test::CRecordingOutput target;
  std::vector<unsigned char> all;
  {
    COutputBufStream stream(target, 16);
    const auto a = pattern(10, 0), b = pattern(10, 10), c = pattern(40, 20);
    // With a 16-byte buffer: 10 bytes wait. The next 10 fill the buffer to 16, which is written,
    // and 4 stay pending.
    EXPECT_FALSE(stream.write(a.data(), 10));
    EXPECT_TRUE(target.writes.empty());
    EXPECT_FALSE(stream.write(b.data(), 10));
    EXPECT_EQ(target.writes, (std::vector<int>{16}));
    EXPECT_EQ(stream.getPendingCount(), 4);
    // 12 of the 40 bytes complete the pending 4 into a 16-byte write. The other 28 are at least
    // the buffer size, so they go out in one write.
    EXPECT_FALSE(stream.write(c.data(), 40));
    EXPECT_EQ(target.writes, (std::vector<int>{16, 16, 28}));
    EXPECT_EQ(stream.getPendingCount(), 0);
  }
  EXPECT_EQ(target.writes.size(), 3u) << "nothing was pending at destruction";
  // Bytes arrive in the order written, across buffered and direct writes.
  EXPECT_EQ(target.bytes, pattern(60, 0));
}

TEST(COutputBufStream, DestructorFlushesPendingBytes) {
  test::CRecordingOutput target;
  {
    COutputBufStream stream(target, 16);
    const auto a = pattern(5, 0);
    EXPECT_FALSE(stream.write(a.data(), 5));
  }
  // The five bytes never filled the buffer. Destruction alone writes them.
  EXPECT_EQ(target.writes, (std::vector<int>{5}));
}

TEST(COutputBufStream, OpenIsRefusedWhileBytesArePending) {
  test::CRecordingOutput first, second;
  COutputBufStream stream;
  ASSERT_FALSE(stream.open(first, 8));
  const auto a = pattern(3, 0);
  EXPECT_FALSE(stream.write(a.data(), 3));
  // Three bytes for the first target are still pending, so switching targets is refused.
  EXPECT_EQ(test::messageOf(stream.open(second, 8)), "A previously opened stream was not flushed.");
  EXPECT_FALSE(stream.flush());
  EXPECT_EQ(first.writes, (std::vector<int>{3}));
  EXPECT_FALSE(stream.open(second, 4));
  const auto b = pattern(6, 0);
  EXPECT_FALSE(stream.write(b.data(), 6));
  // With a 4-byte buffer, 6 bytes send 4 at once and leave 2 for the flush.
  EXPECT_EQ(second.writes, (std::vector<int>{4})) << "the smaller size is in use";
  EXPECT_FALSE(stream.flush());
  EXPECT_EQ(second.writes, (std::vector<int>{4, 2}));
}

TEST(COutputBufStream, FlushDropsThePendingBytesWhenTheTargetFails) {
  test::CRecordingOutput target;
  COutputBufStream stream(target, 8);
  const auto a = pattern(3, 0);
  EXPECT_FALSE(stream.write(a.data(), 3));
  // A failAt of 0 makes the target refuse its next write.
  target.failAt = 0;
  const std::string lines = test::linesOf(stream.flush());
  EXPECT_NE(lines.find("Write refused."), std::string::npos);
  EXPECT_NE(lines.find("Sources/Core/COutputBufStream( "), std::string::npos);
  // The failed bytes are dropped rather than kept, so the second flush has nothing to write and
  // succeeds.
  EXPECT_EQ(stream.getPendingCount(), 0);
  EXPECT_FALSE(stream.flush());
}

TEST(COutputBufStream, RefusesNegativeCountsAndSizes) {
  test::CRecordingOutput target;
  COutputBufStream stream(target, 8);
  const unsigned char byte = 0;
  EXPECT_EQ(test::messageOf(stream.write(&byte, -1)), "Negative write count -1.");
  EXPECT_EQ(test::messageOf(stream.open(target, -5)), "Negative buffer size -5.");
}

TEST(COutputBufStream, WritingWithoutATargetFails) {
  COutputBufStream stream;
  const auto a = pattern(3, 0);
  EXPECT_EQ(test::messageOf(stream.write(a.data(), 3)), "Output stream not specified.");
}

TEST(COutputBufStream, WithoutItsBufferEveryWriteGoesStraightToTheTarget) {
  if (!test::CSystemHeapFailure::supported()) GTEST_SKIP() << "sanitizers replace the system heap";
  test::CRecordingOutput target;
  const auto bytes = pattern(3, 1);
  {
    std::optional<COutputBufStream> stream;
    {
      // The heap refuses the 8192-byte buffer while the stream is constructed. The stream still
      // works, with no buffer.
      test::CSystemHeapFailure refuse;  // the 8192-byte buffer is a large block
      stream.emplace(target, 8192);
    }
    EXPECT_FALSE(stream->write(bytes.data(), 3));
    // Without a buffer, even 3 bytes reach the target as one immediate write and nothing is held
    // back.
    EXPECT_EQ(target.writes, (std::vector<int>{3}));
    EXPECT_EQ(stream->getPendingCount(), 0);
  }
  EXPECT_EQ(target.bytes, bytes);
}

TEST(COutputBufStream, RefusedBufferFailsOpenAndKeepsTheStream) {
  if (!test::CSystemHeapFailure::supported()) GTEST_SKIP() << "sanitizers replace the system heap";
  test::CRecordingOutput first, second;
  COutputBufStream stream(first, 16);
  CErrorCode err;
  {
    test::CSystemHeapFailure refuse;
    err = stream.open(second, 8192);
  }
  EXPECT_EQ(test::messageOf(std::move(err)), "Unable to allocate a buffer of 8192 bytes.");
  const auto bytes = pattern(20, 1);
  EXPECT_FALSE(stream.write(bytes.data(), 20));
  // The failed open kept the 16-byte buffer and the first target. 20 bytes send 16 to it and leave
  // 4 pending.
  EXPECT_EQ(first.writes, (std::vector<int>{16})) << "the old target and size stay";
  EXPECT_TRUE(second.writes.empty());
}

}  // namespace
}  // namespace qen
