/*
 * Tests CZipStateCache, which holds zlib deflate and inflate states given back by the zip streams
 * and hands them out again. The tests check three things: a reused deflate state writes exactly
 * what zlib's one-call compress2 writes at the same level, even after a large earlier stream; a
 * reused inflate state reads correctly after a stream that failed midway; and the cache keeps at
 * most KeptPerKind states and hands out only those of the requested level.
 */
#include "Core/CZipStateCache.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <vector>

#include "Core/CInputZipStream.h"
#include "Core/CMemoryReader.h"
#include "Core/COutputZipStream.h"
#include "ZipTestStreams.h"

namespace qen {
namespace {

using test::CByteSink;
using test::errorText;

// zlib's one-call compression at the given level: what a fresh deflate stream writes.
std::vector<unsigned char> freshStream(const std::vector<unsigned char>& payload, int level) {
  // compressBound is zlib's worst-case output size, so compress2 cannot run out of room. The
  // vector is then cut to the size actually written.
  std::vector<unsigned char> packed(compressBound(uLong(payload.size())));
  uLongf size = uLongf(packed.size());
  EXPECT_EQ(compress2(packed.data(), &size, payload.data(), uLong(payload.size()), level), Z_OK);
  packed.resize(size);
  return packed;
}

// Runs the payload through COutputZipStream into a byte sink and returns every byte the stream
// wrote.
std::vector<unsigned char> deflateThrough(const std::vector<unsigned char>& payload, int level) {
  CByteSink sink;
  COutputZipStream zip;
  EXPECT_EQ(errorText(zip.open(&sink, level)), "");
  EXPECT_EQ(errorText(zip.write(payload.data(), int(payload.size()))), "");
  EXPECT_EQ(errorText(zip.close()), "");
  return sink.bytes;
}

TEST(CZipStateCache, ReusedDeflateStateWritesTheBytesOfAFreshStream) {
  // A large noisy stream first leaves its window and hash chains behind in the kept state.
  const auto before = test::noiseBytes(200000, 7);
  // Each level first compresses 200000 noise bytes, then every payload size. The sizes span empty
  // input and a stream longer than deflate's 32 KiB window.
  for (const int level : {Z_DEFAULT_COMPRESSION, 1, 9}) {
    SCOPED_TRACE(level);
    (void)deflateThrough(before, level);
    for (const int size : {0, 1, 4096, 70000}) {
      SCOPED_TRACE(size);
      const auto payload = test::textBytes(size);
      EXPECT_EQ(deflateThrough(payload, level), freshStream(payload, level));
    }
  }
}

TEST(CZipStateCache, ReusedInflateStateReadsAfterADamagedStream) {
  auto damaged = freshStream(test::noiseBytes(5000, 3), Z_DEFAULT_COMPRESSION);
  // XOR-ing a middle byte damages the deflate data, so reading it reports an error.
  damaged[damaged.size() / 2] ^= 0x55;
  const auto payload = test::textBytes(3000);
  const auto packed = freshStream(payload, Z_DEFAULT_COMPRESSION);
  // Each round reads the damaged stream and then the valid one, so a valid read follows a failed
  // one three times. readToEnd confirms the valid stream ends cleanly after the payload.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    {
      CMemoryReader source(damaged.data(), int(damaged.size()));
      CInputZipStream zip;
      ASSERT_EQ(errorText(zip.open(&source)), "");
      std::vector<unsigned char> out(5000);
      EXPECT_NE(errorText(zip.read(out.data(), int(out.size()))), "");
    }
    CMemoryReader source(packed.data(), int(packed.size()));
    CInputZipStream zip;
    ASSERT_EQ(errorText(zip.open(&source)), "");
    std::vector<unsigned char> out(payload.size());
    ASSERT_EQ(errorText(zip.read(out.data(), int(out.size()))), "");
    EXPECT_EQ(out, payload);
    EXPECT_EQ(errorText(zip.readToEnd()), "");
  }
}

// Each state is set up with CInputZipStream's allocators and deflateInit at level 3. Giving back
// KeptPerKind + 2 of them forces the cache to drop two. A request for level 4 gets nothing, each
// kept state has total_in 0, and end releases it.
TEST(CZipStateCache, KeepsTheStatesGivenBackLastAndHandsOutMatchingLevels) {
  std::vector<CZipState*> made;
  for (int i = 0; i < CZipStateCache::KeptPerKind + 2; ++i) {
    auto* state = new CZipState;
    ASSERT_NE(state, nullptr);
    state->zlib.zalloc = &CInputZipStream::zliballoc;
    state->zlib.zfree = &CInputZipStream::zlibfree;
    ASSERT_EQ(deflateInit(&state->zlib, 3), Z_OK);
    state->level = 3;
    made.push_back(state);
  }
  for (CZipState* state : made) CZipStateCache::give(state);
  EXPECT_EQ(CZipStateCache::take(4), nullptr) << "another level is not handed out";
  int taken = 0;
  while (CZipState* kept = CZipStateCache::take(3)) {
    ++taken;
    EXPECT_EQ(kept->zlib.total_in, 0u);
    CZipStateCache::end(kept);
  }
  EXPECT_EQ(taken, CZipStateCache::KeptPerKind);
}

}  // namespace
}  // namespace qen
