/*
 * Tests CWriteSeqBuffer, which collects written bytes in a chain of fixed-size blocks. A write
 * fills the current block before starting the next one, and a write into an empty buffer that is
 * larger than the block size gets a block of its own length. The content is either exported to a
 * stream block by block, or moved into one CByteBuffer, which leaves the buffer empty and writable
 * again. Other tests cover clear keeping one block, refusal of negative counts, and failed heap
 * allocations leaving the content and counts as they were. The StreamTestSupport helpers record or
 * fail output writes and make the system heap refuse.
 */
#include "Core/CWriteSeqBuffer.h"

#include <gtest/gtest.h>

#include <vector>

#include "AllocationCounter.h"
#include "StreamTestSupport.h"

namespace qen {
namespace {

// Returns n bytes counting up from seed, wrapping at 256 through the unsigned char cast.
// Consecutive patterns therefore join: pattern(100, 0) followed by pattern(200, 100) equals
// pattern(300, 0).
std::vector<unsigned char> pattern(int n, int seed) {
  std::vector<unsigned char> bytes(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) bytes[std::size_t(i)] = static_cast<unsigned char>(seed + i);
  return bytes;
}

// The 300 bytes exceed the 256-byte block size, so the first block is exactly 300 bytes and full.
// The next 10 bytes start a standard 256-byte block, giving two blocks and a write count of 310.
TEST(CWriteSeqBuffer, ALargeWriteGetsABlockOfItsOwnSize) {
  CWriteSeqBuffer buffer(256);
  EXPECT_EQ(buffer.getBlockCount(), 0);
  const auto first = pattern(300, 0);
  EXPECT_FALSE(buffer.write(first.data(), 300));
  EXPECT_EQ(buffer.getBlockCount(), 1);
  EXPECT_EQ(buffer.getCurrentBlockSize(), 300);
  EXPECT_EQ(buffer.getWriteCount(), 300);
  const auto second = pattern(10, 7);
  EXPECT_FALSE(buffer.write(second.data(), 10));
  EXPECT_EQ(buffer.getBlockCount(), 2);
  EXPECT_EQ(buffer.getBlockLength(0), 300);
  EXPECT_EQ(buffer.getCurrentBlockSize(), 256);
  EXPECT_EQ(buffer.getWriteCount(), 310);
}

// The second write puts 156 bytes into the first block to fill its 256, and the remaining 44 go
// into a second block. Export then issues one output write per block, with that block's filled
// length.
TEST(CWriteSeqBuffer, FillsABlockBeforeStartingTheNext) {
  CWriteSeqBuffer buffer(256);
  const auto a = pattern(100, 0), b = pattern(200, 100);
  EXPECT_FALSE(buffer.write(a.data(), 100));
  EXPECT_FALSE(buffer.write(b.data(), 200));
  EXPECT_EQ(buffer.getBlockCount(), 2);
  EXPECT_EQ(buffer.getBlockLength(0), 256);
  EXPECT_EQ(buffer.getBlockLength(1), 44);
  EXPECT_EQ(buffer.getWriteCount(), 300);

  test::CRecordingOutput out;
  EXPECT_FALSE(buffer.exportToStream(out));
  EXPECT_EQ(out.writes, (std::vector<int>{256, 44}));
  EXPECT_EQ(out.bytes, pattern(300, 0));
  EXPECT_EQ(buffer.getWriteCount(), 300) << "exporting leaves the buffer as it is";
}

// With a single block, the target's capacity becomes the 5 bytes written rather than the 256-byte
// block size. The target's earlier 100 bytes are replaced.
TEST(CWriteSeqBuffer, MoveToBufferHandsASingleBlockOver) {
  CWriteSeqBuffer buffer(256);
  const auto five = pattern(5, 1);
  EXPECT_FALSE(buffer.write(five.data(), 5));
  CByteBuffer bytes;
  bytes.allocinit(100);
  EXPECT_FALSE(buffer.moveToBuffer(bytes));
  EXPECT_EQ(bytes.getCapacity(), 5);
  EXPECT_FALSE(bytes.isInline());
  EXPECT_EQ(bytes[4], 5);
  EXPECT_EQ(buffer.getBlockCount(), 0);
  EXPECT_EQ(buffer.getWriteCount(), 0);

  // Moving from the emptied buffer leaves the target with null data and capacity 0, not its
  // earlier 3 bytes.
  CByteBuffer none;
  none.allocinit(3);
  EXPECT_FALSE(buffer.moveToBuffer(none));
  EXPECT_EQ(none.getData(), nullptr);
  EXPECT_EQ(none.getCapacity(), 0);
}

// Five 8-byte writes into 16-byte blocks fill two blocks and half of a third. The move joins them
// in order into one 40-byte buffer.
TEST(CWriteSeqBuffer, MoveToBufferJoinsSeveralBlocks) {
  CWriteSeqBuffer buffer(16);
  const auto data = pattern(40, 3);
  for (int i = 0; i < 40; i += 8) EXPECT_FALSE(buffer.write(data.data() + i, 8));
  EXPECT_EQ(buffer.getBlockCount(), 3);
  CByteBuffer bytes;
  EXPECT_FALSE(buffer.moveToBuffer(bytes));
  ASSERT_EQ(bytes.getCapacity(), 40);
  EXPECT_EQ(std::vector<unsigned char>(bytes.getData(), bytes.getData() + 40), data);
  // The buffer can be written again after the hand-over.
  EXPECT_FALSE(buffer.write(data.data(), 4));
  EXPECT_EQ(buffer.getWriteCount(), 4);
}

// Writing 16 + 16 + 10 bytes makes three blocks. After clear, one empty block remains, so the next
// 16 bytes fit without a new block. A buffer that never had a block still has zero after clear.
TEST(CWriteSeqBuffer, ClearKeepsOnlyTheLastBlockEmpty) {
  CWriteSeqBuffer buffer(16);
  const auto data = pattern(48, 0);
  EXPECT_FALSE(buffer.write(data.data(), 16));
  EXPECT_FALSE(buffer.write(data.data(), 16));
  EXPECT_FALSE(buffer.write(data.data(), 10));
  EXPECT_EQ(buffer.getBlockCount(), 3);
  EXPECT_FALSE(buffer.clear());
  EXPECT_EQ(buffer.getBlockCount(), 1);
  EXPECT_EQ(buffer.getWriteCount(), 0);
  EXPECT_FALSE(buffer.write(data.data(), 16));
  EXPECT_EQ(buffer.getBlockCount(), 1) << "the kept block is reused";
  EXPECT_EQ(buffer.getWriteCount(), 16);

  CWriteSeqBuffer empty(16);
  EXPECT_FALSE(empty.clear());
  EXPECT_EQ(empty.getBlockCount(), 0);
}

TEST(CWriteSeqBuffer, ExportOfNothingWritesNothing) {
  CWriteSeqBuffer buffer(256);
  test::CRecordingOutput out;
  EXPECT_FALSE(buffer.exportToStream(out));
  EXPECT_TRUE(out.writes.empty());
}

// With two full 4-byte blocks and failAt 0, the first output write fails. Export stops after that
// one attempt, and its error carries the output's message plus the buffer's source location.
TEST(CWriteSeqBuffer, ExportPassesTheFirstFailureUp) {
  CWriteSeqBuffer buffer(4);
  const auto data = pattern(12, 0);
  EXPECT_FALSE(buffer.write(data.data(), 4));
  EXPECT_FALSE(buffer.write(data.data(), 4));
  test::CRecordingOutput out;
  out.failAt = 0;
  const std::string lines = test::linesOf(buffer.exportToStream(out));
  EXPECT_NE(lines.find("Write refused."), std::string::npos);
  EXPECT_NE(lines.find("Sources/Core/CWriteSeqBuffer( "), std::string::npos);
  EXPECT_EQ(out.writes.size(), 1u);
}

TEST(CWriteSeqBuffer, RefusesANegativeCount) {
  CWriteSeqBuffer buffer(256);
  const unsigned char byte = 1;
  EXPECT_EQ(test::messageOf(buffer.write(&byte, -1)), "Negative write count -1.");
  EXPECT_EQ(buffer.getWriteCount(), 0);
}

// Blocks above 4080 bytes are large blocks, which come from the system heap one by one.
constexpr int LargeBlock = 8192;

// The 100 bytes leave 8092 free in the first block, so the 9000-byte write needs one more
// 8192-byte block. When the heap refuses, the error names that size and the write count stays 100.
// Once the heap works again, the same write succeeds, and export yields first followed by big.
TEST(CWriteSeqBuffer, RefusedBlockFailsTheWriteAndKeepsTheContent) {
  if (!test::CSystemHeapFailure::supported()) GTEST_SKIP() << "sanitizers replace the system heap";
  CWriteSeqBuffer buffer(LargeBlock);
  const auto first = pattern(100, 1);
  ASSERT_FALSE(buffer.write(first.data(), 100));
  const auto big = pattern(9000, 5);
  CErrorCode err;
  {
    // The refusal lasts only for this scope, so the retry and the export allocate normally.
    test::CSystemHeapFailure refuse;
    err = buffer.write(big.data(), 9000);
  }
  EXPECT_EQ(test::messageOf(std::move(err)), "Unable to allocate a block of 8192 bytes.");
  EXPECT_EQ(buffer.getBlockCount(), 1);
  EXPECT_EQ(buffer.getWriteCount(), 100) << "nothing of the refused write went in";
  ASSERT_FALSE(buffer.write(big.data(), 9000));  // with the heap back the write goes through
  test::CRecordingOutput out;
  ASSERT_FALSE(buffer.exportToStream(out));
  std::vector<unsigned char> expected = first;
  expected.insert(expected.end(), big.begin(), big.end());
  EXPECT_EQ(out.bytes, expected);
}

// The 8202 bytes get a block of their own and the next 10 bytes a second block, so the move needs
// one joined allocation of 8212 bytes. When that is refused, the target keeps its 2 bytes and the
// buffer keeps all 8212 bytes. A retry then moves everything, with the last byte equal to
// bytes[9].
TEST(CWriteSeqBuffer, RefusedJoinLeavesBothBuffersAsTheyWere) {
  if (!test::CSystemHeapFailure::supported()) GTEST_SKIP() << "sanitizers replace the system heap";
  CWriteSeqBuffer buffer(LargeBlock);
  const auto bytes = pattern(LargeBlock + 10, 3);
  ASSERT_FALSE(buffer.write(bytes.data(), int(bytes.size())));
  ASSERT_EQ(buffer.getBlockCount(), 1);
  ASSERT_FALSE(buffer.write(bytes.data(), 10));
  ASSERT_EQ(buffer.getBlockCount(), 2);
  CByteBuffer target;
  target.allocinit(2);
  target[1] = 42;
  CErrorCode err;
  {
    test::CSystemHeapFailure refuse;
    err = buffer.moveToBuffer(target);
  }
  EXPECT_EQ(test::messageOf(std::move(err)), "Unable to allocate 8212 bytes for the content.");
  ASSERT_EQ(target.getCapacity(), 2);
  EXPECT_EQ(target[1], 42);
  EXPECT_EQ(buffer.getWriteCount(), LargeBlock + 20);
  ASSERT_FALSE(buffer.moveToBuffer(target));
  EXPECT_EQ(target.getCapacity(), LargeBlock + 20);
  EXPECT_EQ(target[LargeBlock + 19], bytes[9]);
}

}  // namespace
}  // namespace qen
