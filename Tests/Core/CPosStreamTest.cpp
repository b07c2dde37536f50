/*
 * Tests the 32-bit getters of CPosStream on a CFixedPosStream whose size and position are set
 * directly. Values from 2^31 up fail with the same message and leave the output int unchanged.
 * Smaller values, including -1, are returned as is.
 */
#include "Core/CPosStream.h"

#include <gtest/gtest.h>

#include "StreamTestSupport.h"

namespace qen {
namespace {

struct Int32Case {
  long long value;
  bool fails;
};

TEST(CPosStream, Int32ValuesFailFrom2GB) {
  // 2147483647 is the largest value that passes and 2147483648 the first that fails. A negative
  // value is not refused.
  const Int32Case cases[] = {{0, false}, {2147483647LL, false}, {2147483648LL, true}, {-1, false}, {1LL << 40, true}};
  for (const auto& c : cases) {
    test::CFixedPosStream stream;
    stream.size = c.value;
    stream.position = c.value;
    int size = 12345, position = 12345;
    const std::string sizeMessage = test::messageOf(stream.getSizeInt32(size));
    const std::string positionMessage = test::messageOf(stream.getPositionInt32(position));
    if (c.fails) {
      EXPECT_EQ(sizeMessage, "The size of the stream is above allowed 2 GB.") << c.value;
      EXPECT_EQ(positionMessage, "The size of the stream is above allowed 2 GB.") << c.value;
      EXPECT_EQ(size, 12345);
    } else {
      EXPECT_EQ(sizeMessage, "<success>");
      EXPECT_EQ(size, int(c.value));
      EXPECT_EQ(position, int(c.value));
    }
  }
}

}  // namespace
}  // namespace qen
