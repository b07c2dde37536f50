/*
 * Tests CAudioParamInfo, the description of a parameter. Its stored form reloads field by field to
 * an equal description, and a stream of another version, a damaged stream or one with forged
 * counts is rejected. Converter names and min/max texts are parsed per element position. The
 * static helpers turn CString and double lists into std::vector so gtest can compare and print
 * them, and sample builds the rich description several tests share.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Audio/CAudioParamInfo.h"
#include "AudioTestSupport.h"

namespace qen::test {
namespace {

class CAudioParamInfoTest : public AudioFixture {
 protected:
  static std::vector<std::string> texts(const CStructArray<CString, 32>& list) {
    std::vector<std::string> result;
    for (int i = 0; i < list.getItemCount(); ++i) result.push_back(narrow(list[i]));
    return result;
  }
  static std::vector<double> doubles(const CArray<double, 32>& list) {
    std::vector<double> result;
    for (int i = 0; i < list.getItemCount(); ++i) result.push_back(list[i]);
    return result;
  }
  // A group holds its element count times esize doubles, and a null value pointer yields an empty
  // vector.
  static std::vector<double> group(const CAudioParamStorage& storage, int g) {
    const double* v = storage.getGroupValues(g);
    return v ? std::vector<double>(v, v + storage.getElementCount(g) * storage.getInfo().esize) : std::vector<double>();
  }
  /// Every field of two descriptions, the defaults group by group.
  static void expectEqual(const CAudioParamInfo& a, const CAudioParamInfo& b) {
    EXPECT_EQ(a.storageInfo, b.storageInfo);
    EXPECT_EQ(a.isGlobal, b.isGlobal);
    EXPECT_EQ(a.isStorable, b.isStorable);
    EXPECT_EQ(a.isPersistent, b.isPersistent);
    EXPECT_EQ(narrow(a.visualName), narrow(b.visualName));
    EXPECT_EQ(narrow(a.name), narrow(b.name));
    EXPECT_EQ(narrow(a.registryName), narrow(b.registryName));
    EXPECT_EQ(texts(a.converterNames), texts(b.converterNames));
    ASSERT_EQ(a.converters.getItemCount(), b.converters.getItemCount());
    // Converters are compared by pointer, so equal names must resolve to the same converter
    // object.
    for (int i = 0; i < a.converters.getItemCount(); ++i) EXPECT_EQ(a.converters[i].get(), b.converters[i].get());
    EXPECT_EQ(doubles(a.minValues), doubles(b.minValues));
    EXPECT_EQ(doubles(a.maxValues), doubles(b.maxValues));
    EXPECT_EQ(texts(a.stateNames), texts(b.stateNames));
    EXPECT_EQ(texts(a.shortStateNames), texts(b.shortStateNames));
    ASSERT_EQ(a.defaultStorage.getGroupCount(), b.defaultStorage.getGroupCount());
    for (int g = 0; g < a.defaultStorage.getGroupCount(); ++g) EXPECT_EQ(group(a.defaultStorage, g), group(b.defaultStorage, g));
  }
  /// A two-position description with states and three default groups.
  void sample(CAudioParamInfo& info) {
    // Two positions per element, with three default groups separated by ';', elements by ',' and
    // positions by blanks.
    describe(info, 2, "0 -5", "10 5", "1 2,3 4;5 -5;0 0,1 1,2 2");
    info.converterNames[1] = "shared::cvt2";
    // The second name is replaced, so converters are cleared and parsed again to match the names.
    info.converters.clear();
    ASSERT_FALSE(info.parseConverterNames());
    info.isGlobal = true;
    info.isPersistent = true;
    info.visualName = "Visual";
    info.name = "audio.mod.param";
    info.registryName = "plugin.reg";
    info.stateNames.add(CString("Variation"));
    info.shortStateNames.add(CString("Var"));
    info.stateNames.add(CString("Off"));
    info.shortStateNames.add(CString("Off"));
  }
};

TEST_F(CAudioParamInfoTest, StoredAndReloadedDescriptionIsEqual) {
  CAudioParamInfo info;
  sample(info);
  const Bytes form = stored(info);
  CAudioParamInfo loaded;
  CMemoryReader reader = readerOf(form);
  CErrorCode err = loaded.load(reader);
  ASSERT_FALSE(err) << lines(err);
  expectEqual(info, loaded);
  const CAudioParamStorage& defaults = loaded.defaultStorage;
  // Group 0 holds two elements of two positions each, so its four doubles are the default
  // elements.
  ASSERT_EQ(defaults.getDefElementCount(), 2);
  EXPECT_EQ(std::vector<double>(defaults.getDefElements(), defaults.getDefElements() + 4), group(defaults, 0));
  // Storing the reloaded description reproduces the same bytes.
  EXPECT_EQ(stored(loaded), form);
}

TEST_F(CAudioParamInfoTest, StoredFormFollowsTheFieldOrder) {
  CAudioParamInfo info;
  describe(info, 1, "1", "2", "1.5");
  info.isStorable = true;
  info.name = "p";
  info.stateNames.add(CString("A"));
  info.shortStateNames.add(CString("a"));
  // The version 1 comes first, then three zeros and the three names. Next come the layout, with
  // esize 1 and dtype 0, one converter name with its min and max, the state count with each
  // state's long and short name, and last the default storage.
  EXPECT_EQ(stored(info), ByteBuilder()
                              .i32(1).i32(0).i32(1).i32(0)
                              .str("").str("p").str("")
                              .i32(1).i32(0).i32(0).i32(0)
                              .str("shared::cvt").f64(1).f64(2)
                              .i32(1).str("A").str("a")
                              .i32(1).i32(1).i32(0).i32(1).i32(1).f64(1.5)
                              .bytes);
}

TEST_F(CAudioParamInfoTest, OtherVersionChangesNothing) {
  CAudioParamInfo info;
  sample(info);
  Bytes form = stored(info);
  CAudioParamInfo target;
  sample(target);
  // The first byte holds the version, as the message below shows.
  form[0] = 2;
  CMemoryReader reader = readerOf(form);
  EXPECT_EQ(messageOf(target.load(reader)), "Unsupported data set version 2.");
  // The rejected load leaves every field of the target as it was.
  expectEqual(info, target);
}

TEST_F(CAudioParamInfoTest, ConverterNamesMustNameConverters) {
  // The empty name, "shared::plain" and "shared::missing" all fail with the same message.
  for (const char* name : {"", "shared::plain", "shared::missing"}) {
    CAudioParamInfo info;
    info.converterNames.add(CString(name));
    EXPECT_EQ(messageOf(info.parseConverterNames()), "Audio parameter converter '" + std::string(name) + "' not found.");
  }
  CAudioParamInfo two;
  two.storageInfo.esize = 2;
  two.converterNames.add(CString("shared::cvt"));
  // An esize of 2 needs two converter names, and one is not enough.
  EXPECT_EQ(messageOf(two.parseConverterNames()), "Not enough converters defined 1 (should be 2).");
  CAudioParamInfo more;
  // "cvt2" without a prefix also resolves, giving two converters.
  for (const char* name : {"shared::cvt", "cvt2"}) more.converterNames.add(CString(name));
  EXPECT_FALSE(more.parseConverterNames());
  EXPECT_EQ(more.converters.getItemCount(), 2);
}

TEST_F(CAudioParamInfoTest, RangesAreParsedPerPosition) {
  struct Case {
    int esize, dtype;
    const char *lo, *hi, *message;
    std::vector<double> mins, maxs;
  } cases[] = {
      {2, 0, "0", "1 1", "Not enough minimum values defined 1 (should be 2).", {}, {}},
      {2, 0, "0  1", "5 6 7", nullptr, {0, 1}, {5, 6}},
      {2, 0, "0 1", "5", "Not enough maximum values defined 1 (should be 2).", {0, 1}, {}},
      {1, 0, "5", "5", "Zero default min-max values difference detected in element 0.", {5}, {5}},
      {2, 0, "0 5", "1 5", "Zero default min-max values difference detected in element 1.", {0, 5}, {1, 5}},
      {1, 0, "10", "0", nullptr, {10}, {0}},
      {1, 0, "x", "1", nullptr, {0}, {1}},
      {1, 1, "", "", nullptr, {0}, {8388608.0}},
      {1, 2, "3", "3", nullptr, {0}, {8388608.0}},
      // One value, alone or between blanks, and texts without any.
      {1, 0, "7", "9", nullptr, {7}, {9}},
      {1, 0, " 7 ", "  9", nullptr, {7}, {9}},
      {1, 0, "1 2", "3 x", nullptr, {1}, {3}},
      {1, 0, "", "1", "Not enough minimum values defined 0 (should be 1).", {}, {}},
      {1, 0, "0", "   ", "Not enough maximum values defined 0 (should be 1).", {0}, {}},
      {1, 0, " 4", "4 ", "Zero default min-max values difference detected in element 0.", {4}, {4}},
  };
  for (const Case& c : cases) {
    CAudioParamInfo info;
    info.storageInfo.esize = c.esize;
    info.storageInfo.dtype = c.dtype;
    // Each position gets a converter, and these parse without error, so every case begins from a
    // description that passes that check.
    for (int i = 0; i < c.esize; ++i) info.converterNames.add(CString("shared::cvt"));
    ASSERT_FALSE(info.parseConverterNames());
    const std::string message = messageOf(info.parseMinMaxValues(c.lo, c.hi));
    EXPECT_EQ(message, c.message ? c.message : "<success>") << c.lo << "/" << c.hi;
    EXPECT_EQ(doubles(info.minValues), c.mins) << c.lo;
    EXPECT_EQ(doubles(info.maxValues), c.maxs) << c.hi;
  }
}

TEST_F(CAudioParamInfoTest, DamagedStreamLeavesTheKeeperEmpty) {
  CAudioParamInfo info;
  sample(info);
  Bytes form = stored(info);
  // Cutting off the last three bytes leaves the stream short in the middle of the default storage.
  form.resize(form.size() - 3);
  // The keeper starts with an object, so the failing load shows that it empties the keeper rather
  // than leaving the old object.
  CPtrKeeper<CAudioParamInfo*> keeper(new CAudioParamInfo);
  CMemoryReader reader = readerOf(form);
  EXPECT_NE(messageOf(CAudioParamInfo::createAndLoad(keeper, reader)), "<success>");
  EXPECT_EQ(keeper.get(), nullptr);
  const Bytes whole = stored(info);
  CMemoryReader again = readerOf(whole);
  ASSERT_FALSE(CAudioParamInfo::createAndLoad(keeper, again));
  ASSERT_TRUE(keeper.get());
  expectEqual(info, *keeper);
}

TEST_F(CAudioParamInfoTest, ForgedCountsAndLayoutsFail) {
  // The lead is version 1, three zero fields and three empty names, so each case's first field is
  // the element size.
  const Bytes lead = ByteBuilder().i32(1).i32(0).i32(0).i32(0).str("").str("").str("").bytes;
  struct Case {
    const char* what;
    Bytes bytes;
    const char* message;
  } cases[] = {
      {"no element size", ByteBuilder().raw(lead).i32(0).i32(0).i32(0).i32(0).bytes, "Invalid value layout (esize=0, dtype=0)."},
      {"negative element size", ByteBuilder().raw(lead).i32(-3).i32(0).i32(0).i32(0).bytes,
       "Invalid value layout (esize=-3, dtype=0)."},
      {"unknown type", ByteBuilder().raw(lead).i32(1).i32(3).i32(0).i32(0).bytes, "Invalid value layout (esize=1, dtype=3)."},
      {"negative state count", ByteBuilder().raw(lead).i32(1).i32(0).i32(0).i32(0).str("shared::cvt").f64(0).f64(1).i32(-1).bytes,
       "Stored count -1 is out of range (0 to 2147483647)."},
      {"huge element size", ByteBuilder().raw(lead).i32(0x7FFFFFFF).i32(0).i32(0).i32(0).str("shared::cvt").f64(0).f64(1).bytes,
       nullptr},
  };
  for (const Case& c : cases) {
    CAudioParamInfo info;
    CMemoryReader reader = readerOf(c.bytes);
    expectFailure(info.load(reader), c.message, c.what);
  }
}

}  // namespace
}  // namespace qen::test
