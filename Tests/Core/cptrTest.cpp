/*
 * Tests cptr as a pointer wrapper: it converts to and from raw pointers, compares with copies and
 * raw pointers, is no larger than a pointer, and orders by address.
 */
#include "Core/cptr.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace qen {
namespace {

TEST(cptr, BorrowsAndConverts) {
  int value = 4;
  cptr<int*> empty;
  EXPECT_EQ(empty, nullptr);
  cptr<int*> ref = &value;
  int* raw = ref;
  EXPECT_EQ(raw, &value);
  EXPECT_EQ(*ref, 4);
  cptr<int*> copy = ref;
  EXPECT_TRUE(copy == ref);
  EXPECT_TRUE(copy == &value);
  EXPECT_FALSE(copy != ref);
  static_assert(sizeof(cptr<int*>) == sizeof(void*));
}

TEST(cptr, OrdersByUnsignedAddress) {
  const cptr<void*> low(reinterpret_cast<void*>(std::uintptr_t(16)));
  // Compared as signed numbers, this top-of-range address would come before 16.
  const cptr<void*> high(reinterpret_cast<void*>(~std::uintptr_t(0) - 15));
  EXPECT_TRUE(low < high);
  EXPECT_TRUE(high > low);
  EXPECT_TRUE(low <= low);
  EXPECT_TRUE(high >= low);
  EXPECT_FALSE(high < low);
}

}  // namespace
}  // namespace qen
