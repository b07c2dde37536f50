#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "Core/CMemoryReader.h"
#include "Core/CObjectTemplateData.h"

namespace qen {
namespace {

using Bytes = std::vector<unsigned char>;

void put32(Bytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}

/// A pool of the given raw strings (each written with its ending zero), then a trailer.
Bytes pool(const std::vector<std::string>& strings, const Bytes& trailer = {0xAB}) {
  Bytes offsets, text;
  std::uint32_t position = 4 * std::uint32_t(strings.size());
  for (const auto& s : strings) {
    put32(offsets, position);
    text.insert(text.end(), s.begin(), s.end());
    text.push_back(0);
    position += std::uint32_t(s.size() + 1);
  }
  Bytes out;
  put32(out, std::uint32_t(strings.size()));
  put32(out, position);
  out.insert(out.end(), offsets.begin(), offsets.end());
  out.insert(out.end(), text.begin(), text.end());
  out.insert(out.end(), trailer.begin(), trailer.end());
  return out;
}

std::vector<std::uint32_t> codes(const CString& s) {
  std::vector<std::uint32_t> out;
  for (int i = 0; i < s.getLength(); ++i) out.push_back(s[i]);
  return out;
}

TEST(CStringMap, ReadDataDecodesEveryStringAndStopsAtTheTree) {
  const Bytes bytes = pool({"", "core:object", "\xC3\xA9", "a\xE2\x82\xAC"});
  CMemoryReader reader(bytes.data(), int(bytes.size()));
  CObject::CStringMap map;
  ASSERT_FALSE(map.readData(reader));
  ASSERT_EQ(map.getStringCount(), 4);
  EXPECT_TRUE(map.getString(0)->isEmpty());
  EXPECT_EQ(*map.getString(1), "core:object");
  EXPECT_EQ(codes(*map.getString(2)), (std::vector<std::uint32_t>{0xE9}));
  EXPECT_FALSE(map.getString(2)->isWideChar());
  EXPECT_EQ(codes(*map.getString(3)), (std::vector<std::uint32_t>{'a', 0x20AC}));
  EXPECT_TRUE(map.getString(3)->isWideChar());
  EXPECT_EQ(map.getString(4), nullptr);
  int next = 0;
  ASSERT_FALSE(reader.readByte(next));
  EXPECT_EQ(next, 0xAB);
}

TEST(CStringMap, AnEmptyPoolStillPassesBothSizes) {
  const Bytes bytes = pool({});
  CMemoryReader reader(bytes.data(), int(bytes.size()));
  CObject::CStringMap map;
  ASSERT_FALSE(map.readData(reader));
  EXPECT_EQ(map.getStringCount(), 0);
  long long position = 0;
  ASSERT_FALSE(reader.getPosition(position));
  EXPECT_EQ(position, 8);
}

TEST(CStringMap, EveryStringEndsAtItsOwnZeroWhateverItsLengthAndBytes) {
  // Texts are scanned eight bytes at a time: the zero and a byte above ASCII must be found at
  // every position of a word, also in the bytes after the last whole word.
  std::vector<std::string> strings;
  std::vector<std::vector<std::uint32_t>> expected;
  for (int length = 0; length <= 19; ++length) {
    strings.push_back(std::string(std::size_t(length), 'x'));
    expected.push_back(std::vector<std::uint32_t>(std::size_t(length), 'x'));
    for (int pos = 0; pos + 1 < length; pos += 3) {
      std::string text(std::size_t(length), 'y');
      text.replace(std::size_t(pos), 2, "\xC3\xA9");
      std::vector<std::uint32_t> codesOf(std::size_t(length - 1), 'y');
      codesOf[std::size_t(pos)] = 0xE9;
      strings.push_back(text);
      expected.push_back(codesOf);
    }
  }
  for (const bool lastWithoutTrailer : {false, true}) {
    const Bytes bytes = lastWithoutTrailer ? pool(strings, {}) : pool(strings);
    CMemoryReader reader(bytes.data(), int(bytes.size()));
    CObject::CStringMap map;
    ASSERT_FALSE(map.readData(reader));
    ASSERT_EQ(map.getStringCount(), int(strings.size()));
    for (std::size_t i = 0; i < strings.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "string " << i);
      EXPECT_EQ(codes(*map.getString(int(i))), expected[i]);
      EXPECT_FALSE(map.getString(int(i))->isWideChar());
    }
  }
  for (int length = 1; length <= 19; ++length) {
    Bytes cut = pool({std::string(std::size_t(length), 'z')}, {});
    cut.pop_back();  // the string's zero
    cut[4] -= 1;     // and the block with it
    CMemoryReader reader(cut.data(), int(cut.size()));
    CObject::CStringMap map;
    EXPECT_TRUE(isError(map.readData(reader))) << "length " << length;
  }
}

TEST(CStringMap, StrayAndCutOffBytesAreDropped) {
  struct Case {
    std::string raw;
    std::vector<std::uint32_t> expected;
  };
  const Case cases[] = {
      {"a\x80" "b", {'a', 'b'}},   // stray continuation byte
      {"a\xF8" "b", {'a', 'b'}},   // byte that starts no sequence
      {"ab\xE2\x82", {'a', 'b'}},  // sequence cut off by the ending zero
      {"\xC3", {}},                // lead byte alone
      {"a\xC0\x80" "b", {'a', 'b'}},  // an overlong zero is no character and ends nothing
  };
  for (const auto& c : cases) {
    const Bytes bytes = pool({c.raw});
    CMemoryReader reader(bytes.data(), int(bytes.size()));
    CObject::CStringMap map;
    ASSERT_FALSE(map.readData(reader)) << c.raw;
    EXPECT_EQ(codes(*map.getString(0)), c.expected) << c.raw;
  }
}

TEST(CStringMap, AssignStringAdvancesByTwoAndTakesTheWidth) {
  const Bytes bytes = pool({"", "x", "\xE2\x82\xAC"});
  CMemoryReader reader(bytes.data(), int(bytes.size()));
  CObject::CStringMap map;
  ASSERT_FALSE(map.readData(reader));
  const unsigned char indices[] = {2, 0, 1, 0, 9, 0};
  const unsigned char* cursor = indices;
  CString s;
  ASSERT_TRUE(map.assignString(s, cursor));
  EXPECT_TRUE(s.isWideChar());
  ASSERT_TRUE(map.assignString(s, cursor));
  EXPECT_EQ(s, "x");
  EXPECT_FALSE(s.isWideChar());
  EXPECT_EQ(cursor, indices + 4);
  EXPECT_FALSE(map.assignString(s, cursor)) << "index 9 is out of range";
  EXPECT_EQ(cursor, indices + 6);
}

// Reads the pool first and then the pool second into map; true when both reads succeed.
bool readOneAfterTheOther(CObject::CStringMap& map, const Bytes& first, const Bytes& second) {
  CMemoryReader r1(first.data(), int(first.size()));
  CMemoryReader r2(second.data(), int(second.size()));
  return !map.readData(r1) && !map.readData(r2);
}

TEST(CStringMap, ASecondReadWithFewerStringsFreesTheRest) {
  CObject::CStringMap map;
  ASSERT_TRUE(readOneAfterTheOther(map, pool({"\xE2\x82\xAC", "b", "c"}), pool({"a"})));
  EXPECT_EQ(map.getStringCount(), 1);
  EXPECT_EQ(*map.getString(0), "a");
  EXPECT_FALSE(map.getString(0)->isWideChar());
  EXPECT_EQ(map.getString(1), nullptr);
}

TEST(CStringMap, ASecondReadWithMoreStringsKeepsEveryString) {
  // Short strings live inside their slots: a pool read again into more slots must not carry
  // the old ones over by a byte-wise move.
  std::vector<std::string> many;
  for (int i = 0; i < 100; ++i) many.push_back(i % 3 == 0 ? std::string(40, char('a' + i % 26)) : std::to_string(i));
  CObject::CStringMap map;
  ASSERT_TRUE(readOneAfterTheOther(map, pool({"x", "\xC3\xA9"}), pool(many)));
  ASSERT_EQ(map.getStringCount(), 100);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(*map.getString(unsigned(i)), many[std::size_t(i)].c_str()) << i;
}

TEST(CStringMap, MalformedPoolsFail) {
  struct Case {
    const char* what;
    Bytes bytes;
  };
  Bytes offsetOutside = pool({"a"});
  offsetOutside[8] = 0x40;
  Bytes noZero = pool({"ab"}, {});
  noZero.pop_back();  // the last string's zero
  noZero[4] -= 1;     // and the block with it
  Bytes negative = pool({"a"});
  negative[3] = 0x80;
  Bytes tooManyOffsets = pool({"a"});
  tooManyOffsets[0] = 3;
  const Case cases[] = {
      {"cut in the count", {1, 0}},
      {"cut in the size", {1, 0, 0, 0, 8}},
      {"block longer than the stream", Bytes{1, 0, 0, 0, 0xFF, 0xFF, 0, 0, 4, 0, 0, 0}},
      {"negative count", negative},
      {"offset table larger than the block", tooManyOffsets},
      {"offset outside the block", offsetOutside},
      {"string without its zero", noZero},
  };
  for (const auto& c : cases) {
    CMemoryReader reader(c.bytes.data(), int(c.bytes.size()));
    CObject::CStringMap map;
    EXPECT_TRUE(isError(map.readData(reader))) << c.what;
  }
}

TEST(CStringMap, StringsTheHeapRefusesFailTheRead) {
  if (!test::CSystemHeapFailure::supported()) GTEST_SKIP() << "sanitizers replace the system heap";
  // So many strings that their storage is one block beyond the pool's size classes, the first
  // request of the system heap; read in place, the pool asks for nothing else.
  const Bytes bytes = pool(std::vector<std::string>(200, "a"));
  CObject::CStringMap map;
  CErrorCode err;
  {
    test::CSystemHeapFailure refuse;
    const unsigned char* cursor = nullptr;
    err = map.readInPlace(bytes.data(), bytes.data() + bytes.size(), cursor);
  }
  CString text;
  ASSERT_TRUE(isError(std::move(err), text, false));
  EXPECT_EQ(text, "Out of memory decoding the mark-up string pool.\n");
  EXPECT_EQ(map.getStringCount(), 0);
  EXPECT_EQ(map.getString(0), nullptr);
}

TEST(CStringMap, TemplateDataShareThePoolUntilTheLast) {
  auto* map = new CObject::CStringMap;
  CPtrKeeperRef<CObject::CStringMap*> loader(map);
  auto* first = new CObject::CTemplateData;
  auto* second = new CObject::CTemplateData;
  first->pool = map;
  second->pool = map;
  loader.reset();
  EXPECT_EQ(map->refCount, 2);
  delete first;
  EXPECT_EQ(map->refCount, 1);
  delete second;  // frees the pool; a leak or double free shows under the sanitizer
}

}  // namespace
}  // namespace qen
