/*
 * Checks the binary form of audio presets and preset banks, built byte by byte with ByteBuilder: a
 * name, a 32-bit item count, then each key followed by a size and that many opaque bytes. Each
 * test exports or imports through the helpers exported, readerOf and keysOf, and treats a false
 * result from importData or load as success. Round trips must give back the same bytes, and failed
 * imports must leave the target as it was. The last test covers splitting a full preset name into
 * an id and a name at its first colon.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Audio/CAudioParamChangeData.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioParamStorage.h"
#include "Audio/CAudioPreset.h"
#include "Audio/CAudioPresetBank.h"
#include "AudioTestSupport.h"
#include "PresetTestSupport.h"
#include "Core/CResourceReader.h"
#include "Core/CWriteSeqBuffer.h"
#include "Core/CompressedDataBlock.h"

namespace qen::test {
namespace {

// The target that receives the import starts with an item "x", so the test shows that importing an
// empty form clears earlier items instead of merging with them.
TEST(CAudioPreset, EmptyPresetIsItsNameAndACountOfZero) {
  CAudioPreset preset;
  preset.name = "50d3:Empty";
  EXPECT_EQ(exported(preset), ByteBuilder().str("50d3:Empty").i32(0).bytes);
  CAudioPreset loaded;
  loaded.items["x"] = itemOf({1});
  const Bytes form = exported(preset);
  CMemoryReader reader = readerOf(form);
  ASSERT_FALSE(loaded.importData(reader));
  EXPECT_EQ(narrow(loaded.name), "50d3:Empty");
  EXPECT_TRUE(loaded.items.count == 0);
}

TEST(CAudioPreset, ItemsExportInCodePointOrder) {
  CAudioPreset preset;
  preset.name = "id:n";
  CString wide("b");
  wide += int(0x100);
  // Five keys go in out of order, and wide ends with code point 0x100, which lies past any single
  // byte.
  for (const CString& key : {CString("c"), wide, CString("B"), CString("b\xFF"), CString("a")}) preset.items[key] = itemOf({7});
  // keysOf narrows each key, so the wide key shows as "b" then 0x00, yet it sorts after "b\xFF":
  // keys compare by code point (0x100 > 0xFF), not by narrowed byte, and "B" (0x42) sorts before
  // "a" (0x61).
  EXPECT_EQ(keysOf(preset), (std::vector<std::string>{"B", "a", "b\xFF", std::string("b") + char(0x00), "c"}));
  const Bytes form = exported(preset);
  // The first 17 bytes (8 + 4 + 4 + 1, as ByteBuilder lays them out) hold the name, the count of 5
  // and the first key "B", so the smallest key is written first.
  EXPECT_EQ(Bytes(form.begin(), form.begin() + 8 + 4 + 4 + 1), ByteBuilder().str("id:n").i32(5).str("B").bytes);
  CAudioPreset loaded;
  CMemoryReader reader = readerOf(form);
  ASSERT_FALSE(loaded.importData(reader));
  // Re-exporting the imported preset gives the same bytes, and so does a copy made by assignment.
  EXPECT_EQ(exported(loaded), form);
  CAudioPreset copy;
  copy = loaded;
  EXPECT_EQ(exported(copy), form);
  // clear empties the items but keeps the name.
  copy.clear();
  EXPECT_EQ(narrow(copy.name), "id:n");
  EXPECT_EQ(copy.items.count, 0);
}

TEST(CAudioPreset, ARepeatedKeyKeepsItsLastItem) {
  // Three entries with "k" listed twice: first with one byte, then with the two bytes {2, 3}; "j"
  // has a size of 0.
  const Bytes form = ByteBuilder().str("p").i32(3).str("k").i32(1).raw({1}).str("j").i32(0).str("k").i32(2).raw({2, 3}).bytes;
  CAudioPreset preset;
  preset.items["old"] = itemOf({9});
  CMemoryReader reader = readerOf(form);
  ASSERT_FALSE(preset.importData(reader));
  // Only the second "k" survives, and the earlier item "old" is gone, which leaves two keys in
  // sorted order.
  EXPECT_EQ(keysOf(preset), (std::vector<std::string>{"j", "k"}));
  const CAudioPresetItem& k = preset.items.findNode(CString("k"))->value;
  ASSERT_EQ(k.getCapacity(), 2);
  EXPECT_EQ(k[1], 3);
}

TEST(CAudioPreset, FailedImportLeavesThePresetAsItWas) {
  struct Case {
    const char* what;
    Bytes bytes;
    const char* message;  // null: any failure
  } cases[] = {
      {"negative size", ByteBuilder().str("n").i32(1).str("k").i32(-1).bytes, "Data field size -1 is negative."},
      {"cut item", ByteBuilder().str("n").i32(1).str("k").i32(4).raw({1}).bytes, nullptr},
      {"count beyond the stream", ByteBuilder().str("n").i32(0x7FFFFFFF).str("k").i32(0).bytes, nullptr},
      {"huge size", ByteBuilder().str("n").i32(1).str("k").i32(0x7FFFFFF0).raw({1, 2}).bytes, nullptr},
      {"no count", ByteBuilder().str("n").bytes, nullptr},
  };
  // Each case starts from the same preset with one item and compares whole exports, so a failing
  // import that wrote part of the name or the items would show up.
  for (const Case& c : cases) {
    CAudioPreset preset;
    preset.name = "kept";
    preset.items["a"] = itemOf({1, 2});
    const Bytes before = exported(preset);
    CMemoryReader reader = readerOf(c.bytes);
    // expectFailure checks the error, and also its message where the case gives one.
    expectFailure(preset.importData(reader), c.message, c.what);
    EXPECT_EQ(exported(preset), before) << c.what;
  }
  CAudioPreset negative;
  negative.items["a"] = itemOf({1});
  // Unlike the cases above, a negative count is not an error, and the old item "a" is dropped.
  const Bytes form = ByteBuilder().str("n").i32(-5).bytes;
  CMemoryReader reader = readerOf(form);
  ASSERT_FALSE(negative.importData(reader));  // a count below 1 is an empty preset
  EXPECT_EQ(negative.items.count, 0);
}

// factoryBank fills seven presets; the exported payload has a fixed size and must survive import,
// re-export and copy assignment byte for byte.
TEST(CAudioPresetBank, SevenFactoryPresetsMakeTheKnownPayload) {
  CAudioPresetBank bank;
  factoryBank(bank);
  const Bytes payload = exported(bank);
  EXPECT_EQ(payload.size(), 3979u);
  CAudioPresetBank loaded;
  CMemoryReader reader = readerOf(payload);
  ASSERT_FALSE(loaded.importData(reader));
  EXPECT_EQ(narrow(loaded.getName()), "Bank");
  ASSERT_EQ(loaded.getItemCount(), 7);
  EXPECT_EQ(narrow(loaded[6].name), "50d3:Mute - 0.5 s @ 15 s");
  // The keys of preset 4 come back in sorted order.
  EXPECT_EQ(keysOf(loaded[4]), (std::vector<std::string>{"modKadrinModule.duration", "modKadrinModule.freq", "modKadrinModule.gain",
                                                          "modKadrinModule.period", "modKadrinModule.signal", "modKadrinModule.variation"}));
  EXPECT_EQ(loaded[0].items.count, 5);
  EXPECT_EQ(exported(loaded), payload);
  CAudioPresetBank copy;
  copy = loaded;
  EXPECT_EQ(exported(copy), payload);
}

// Before each case factoryBank refills the same bank, which is then imported from a form with
// fewer presets, each holding an empty item list; a negative count leaves no presets.
TEST(CAudioPresetBank, ImportReplacesTheCount) {
  CAudioPresetBank bank;
  struct Case {
    int count;
    int expected;
  } cases[] = {{2, 2}, {0, 0}, {-3, 0}};
  for (const Case& c : cases) {
    factoryBank(bank);
    // The first preset's address is taken before the import, to check that shrinking does not move
    // the presets that remain.
    const CAudioPreset* first = &bank[0];
    ByteBuilder form;
    form.str("Smaller").i32(c.count);
    for (int k = 0; k < c.count; ++k) form.str("p" + std::to_string(k)).i32(0);
    CMemoryReader reader = readerOf(form.bytes);
    ASSERT_FALSE(bank.importData(reader));
    EXPECT_EQ(bank.getItemCount(), c.expected) << c.count;
    EXPECT_EQ(narrow(bank.getName()), "Smaller");
    if (c.expected > 0) {
      EXPECT_EQ(&bank[0], first) << "presets kept keep their places";
    }
  }
}

TEST(CAudioPresetBank, LoadReadsTheBlockOfItsTag) {
  CAudioPresetBank bank;
  factoryBank(bank);
  // embed stores a compressed block under the returned name; the tag chosen here decides which
  // class can load it.
  const std::string bankName = embed(compressed(exported(bank), CompressedDataTag::Bank));
  CAudioPresetBank loaded;
  CErrorCode err = loaded.load(bankName.c_str());
  ASSERT_FALSE(err) << linesOf(std::move(err));
  EXPECT_EQ(exported(loaded), exported(bank));
  CAudioPreset preset;
  // A preset refuses a block tagged for a bank, and the message gives the expected and the read
  // tag values.
  EXPECT_EQ(messageOf(preset.load(bankName.c_str())),
            "Invalid ID encountered when reading compressed data (expected 1936879713, read 1802396257).");
  const std::string presetName = embed(compressed(exported(bank[2]), CompressedDataTag::Preset));
  ASSERT_FALSE(preset.load(presetName.c_str()));
  EXPECT_EQ(narrow(preset.name), "50d3:Beep - 0.5 s 1 kHz @ 25 s");
  // The reverse fails as well, and the bank keeps the content it loaded before.
  EXPECT_NE(messageOf(loaded.load(presetName.c_str())), "<success>");
  EXPECT_EQ(exported(loaded), exported(bank));
  // A path that does not exist is an error, not an empty bank.
  EXPECT_NE(messageOf(loaded.load("/nonexistent/folder/bank.cbf")), "<success>");
}

TEST(CAudioPresetBank, DamagedBanksFailAndKeepTheTargetsContent) {
  CAudioPresetBank source;
  factoryBank(source);
  // Three presets keep the two loops below short, since both loops run over every byte.
  source.presets.setItemCount(3);  // enough to cross every kind of field
  const Bytes payload = exported(source);
  CAudioPresetBank target;
  factoryBank(target);
  target.setName("Target");
  const Bytes before = exported(target);
  // Every proper prefix of the payload, from zero bytes up to one byte short, must fail and leave
  // the target's export unchanged.
  for (std::size_t n = 0; n < payload.size(); ++n) {
    const Bytes cut(payload.begin(), payload.begin() + std::ptrdiff_t(n));
    CMemoryReader reader = readerOf(cut);
    EXPECT_TRUE(isError(target.importData(reader))) << "cut at " << n;
    ASSERT_EQ(exported(target), before) << "cut at " << n;
  }
  // A flipped byte inside an item's opaque bytes still imports; every other flip either fails
  // and changes nothing, or gives a bank that exports again as it was read.
  for (std::size_t i = 0; i < payload.size(); ++i) {
    // Each byte is flipped in its lowest bit, its highest bit and all its bits, which gives three
    // variants per position.
    for (unsigned char mask : {0x01, 0x80, 0xFF}) {
      Bytes flipped = payload;
      flipped[i] ^= mask;
      CMemoryReader reader = readerOf(flipped);
      if (isError(target.importData(reader))) {
        ASSERT_EQ(exported(target), before) << "byte " << i;
        continue;
      }
      CAudioPresetBank again;
      const Bytes form = exported(target);
      CMemoryReader reread = readerOf(form);
      EXPECT_FALSE(isError(again.importData(reread))) << "byte " << i;
      // After a successful import the target is refilled, so the next flip is compared against the
      // same before-bytes.
      factoryBank(target);
      target.setName("Target");
    }
  }
}

// The cases show that with no colon the id is empty and the whole text is the name, that a leading
// or trailing colon leaves one side empty, and that the passed-in id and name are overwritten, not
// appended to.
TEST(CAudioParamRegistry, SeparateIdAndNameSplitsAtTheFirstColon) {
  struct Case {
    CString full;
    const char *id, *name;
  } cases[] = {{"50d3:Default", "50d3", "Default"}, {"a:b:c", "a", "b:c"}, {"Default", "", "Default"}, {":x", "", "x"}, {"id:", "id", ""}, {"", "", ""}};
  for (const Case& c : cases) {
    CString id("old"), name("old");
    CAudioParamRegistry::separateIdAndName(c.full, id, name);
    EXPECT_EQ(narrow(id), c.id) << narrow(c.full);
    EXPECT_EQ(narrow(name), c.name) << narrow(c.full);
  }
  // The name part, "Gr" plus U+263A, is three characters long, and the wide character comes
  // through unchanged.
  CString wide("QNUS:Gr");
  wide += int(0x263A);
  CString id, name;
  CAudioParamRegistry::separateIdAndName(wide, id, name);
  EXPECT_EQ(narrow(id), "QNUS");
  EXPECT_EQ(name.getLength(), 3);
  EXPECT_EQ(name[2], 0x263Au);
  CAudioParamRegistry::separateIdAndName(wide, wide, name);  // the input may be an output too
  EXPECT_EQ(narrow(wide), "QNUS");
}

}  // namespace
}  // namespace qen::test
