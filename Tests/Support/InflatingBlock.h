#pragma once
// A compressed data block such as anyone can forge: about a kilobyte per megabyte of zeros its
// zlib stream inflates to, a valid stream to its checksum, with a size field claiming whatever
// the forger likes (with that field's valid checksum).
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qen::test {

/// The zeros of one repeated step: a multiple of 65521, so that they leave a stream's
/// Adler-32 as it was (each adds nothing to the first sum and a multiple of 65521 to the second).
constexpr int ZeroStepBytes = 65521 * 16;

/// A block tagged tag claiming claimedSize bytes whose zlib stream inflates to prefix followed
/// by steps times ZeroStepBytes zeros (1024 steps: a gigabyte from about a megabyte), with the
/// Adler-32 of all of it, which is that of prefix alone. Made in milliseconds: after a full
/// flush deflate starts afresh, so every further step compresses to the same bytes, repeated.
inline std::string zeroInflatingBlock(int tag, std::uint32_t claimedSize, int steps, const std::string& prefix = {}) {
  std::string block(12, '\0');
  for (int i = 0; i < 4; ++i) {
    block[std::size_t(i)] = char(std::uint32_t(tag) >> (8 * i));
    block[std::size_t(4 + i)] = char(claimedSize >> (8 * i));
  }
  const uLong sizeCheck = adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(block.data() + 4), 4);
  for (int i = 0; i < 4; ++i) block[std::size_t(8 + i)] = char(sizeCheck >> (8 * i));

  z_stream zlib{};
  if (deflateInit(&zlib, Z_BEST_COMPRESSION) != Z_OK) {
    ADD_FAILURE() << "deflateInit failed";
    return block;
  }
  std::vector<unsigned char> zeros(ZeroStepBytes), out(65536);
  auto deflateChunk = [&](const void* data, std::size_t size, int flush) {
    std::string part;
    zlib.next_in = static_cast<Bytef*>(const_cast<void*>(data));
    zlib.avail_in = uInt(size);
    do {
      zlib.next_out = out.data();
      zlib.avail_out = uInt(out.size());
      deflate(&zlib, flush);
      part.append(reinterpret_cast<const char*>(out.data()), out.size() - zlib.avail_out);
    } while (zlib.avail_out == 0 || zlib.avail_in > 0);
    return part;
  };
  std::string first = deflateChunk(prefix.data(), prefix.size(), Z_NO_FLUSH);  // with the zlib head
  first += deflateChunk(zeros.data(), zeros.size(), Z_FULL_FLUSH);
  const std::string next = deflateChunk(zeros.data(), zeros.size(), Z_FULL_FLUSH);
  const std::string again = deflateChunk(zeros.data(), zeros.size(), Z_FULL_FLUSH);
  std::string end = deflateChunk(nullptr, 0, Z_FINISH);
  deflateEnd(&zlib);
  EXPECT_EQ(next, again) << "every step after a full flush compresses alike";
  block += first;
  for (int i = 1; i < steps; ++i) block += next;
  // zlib's trailer holds the Adler-32 of the three steps it saw, which the zeros left as the
  // prefix's: the same as that of all the steps.
  return block + end;
}

}  // namespace qen::test
