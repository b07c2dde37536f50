// Every stored parameter record, cut at every length and with bytes flipped across it: each
// load fails cleanly or yields a valid object, and a storage whose load failed is unchanged.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Audio/CAudioParamChangeData.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamStorage.h"
#include "AudioTestSupport.h"

namespace qen::test {
namespace {

/// Loads form cut at every length, then with each byte flipped in three ways; load returns the
/// load's error and checks what it produced.
void damage(const std::string& what, const Bytes& form, const std::function<CErrorCode(const Bytes&)>& load) {
  {
    // The untouched form must load, or the later results would mean nothing; the ASSERT ends the
    // helper right here.
    CErrorCode err = load(form);
    ASSERT_FALSE(err) << what << ": the intact form must load";
  }
  // n runs from 0 to one byte short of the full form, so every strict prefix, including the empty
  // one, must be rejected rather than read as a complete record.
  for (std::size_t n = 0; n < form.size(); ++n) {
    const Bytes cut(form.begin(), form.begin() + std::ptrdiff_t(n));
    EXPECT_TRUE(isError(load(cut))) << what << " cut at " << n;
  }
  for (std::size_t i = 0; i < form.size(); ++i) {
    // The masks flip the low bit, the high bit or all bits; a byte 0x05 becomes 0x04, 0x85 or
    // 0xFA.
    for (unsigned char mask : {0x01, 0x80, 0xFF}) {
      Bytes flipped = form;
      flipped[i] ^= mask;
      isError(load(flipped));  // either outcome; the checks run inside load
    }
  }
}

// Checks the rules a successful load must keep: the storage is defined, its info is valid, no
// group count is negative, a non-empty group has values, and for item-typed storages every value
// names an item of the storage's own table.
void expectValid(const CAudioParamStorage& storage, const std::string& what) {
  ASSERT_TRUE(storage.getIsDefined()) << what;
  ASSERT_TRUE(storage.getInfo().isValid()) << what;
  for (int g = 0; g < storage.getGroupCount(); ++g) {
    const int n = storage.getElementCount(g);
    ASSERT_GE(n, 0) << what;
    if (n == 0) continue;
    ASSERT_TRUE(storage.getGroupValues(g)) << what;
    if (!storage.getInfo().hasItems()) continue;
    for (int k = 0; k < n; ++k) {
      EXPECT_TRUE(storage.getData().hasItem(CAudioParamData::toId(storage.getGroupValues(g)[k]))) << what;
    }
  }
}

class ParamRecordDamage : public AudioFixture {
 protected:
  // Stores a source with three groups of shrinking length, then loads each damaged form into a
  // target with different contents, so a failed load that touched the target shows up as a changed
  // stored form.
  void damageStorage(const std::string& what, CAudioParamStorageInfo layout, const CAudioParamData* table,
                     const std::vector<double>& values) {
    CAudioParamStorage source;
    source.setInfo(layout);
    CAudioParamChangeData change;
    change.storageInfo = layout;
    change.count = int(values.size()) / layout.esize;
    change.values = values.data();
    change.data = table;
    change.isTruncating = true;
    // With 8 values and esize 2 the groups get 4, 3 and 2 elements; change is left at group 2 with
    // count 2.
    for (int g = 0; g < 3; ++g) {
      change.group = g;
      change.count = int(values.size()) / layout.esize - g;
      source.setElements(change);
    }
    source.setDefElements(values.data(), layout.esize, table);
    const Bytes form = stored(source);
    damage(what, form, [&](const Bytes& bytes) -> CErrorCode {
      CAudioParamStorage target;
      target.setInfo(layout);
      target.setDefElements(values.data(), layout.esize, table);
      // The target holds only group 2 besides its defaults, so it differs from the source and any
      // partial overwrite is visible.
      target.setElements(change);
      // Snapshot of the target before loading, compared after a failed load.
      const Bytes before = stored(target);
      CMemoryReader reader = readerOf(bytes);
      CErrorCode err = target.load(reader);
      if (err)
        EXPECT_EQ(stored(target), before) << what << ": a failed load must change nothing";
      else
        expectValid(target, what);
      EXPECT_EQ(target.getDefElementCount(), 1) << what;
      return err;
    });
  }
};

TEST_F(ParamRecordDamage, Storages) {
  CAudioParamStorageInfo floats;
  floats.esize = 2;
  damageStorage("float storage", floats, nullptr, {1, 2, 3, 4, 5, 6, 7, 8});
  CAudioParamData table;
  CByteBuffer bytes;
  bytes.allocinit(5);
  for (int i = 0; i < 5; ++i) bytes[i] = static_cast<unsigned char>(i);
  // Raw ids are returned by the table's add calls and stored as doubles beside the plain values.
  const std::vector<double> raws{double(table.addRawData(bytes)), double(table.addEmptyRawData()), 1, 2};
  CAudioParamStorageInfo raw;
  raw.dtype = CAudioParamStorageInfo::Raw;
  damageStorage("raw storage", raw, &table, raws);
  // The same table is reused, so these string ids follow the raw ones; an empty string is one of
  // the items.
  const std::vector<double> texts{double(table.addString("one")), double(table.addString("")), double(table.addString("three"))};
  CAudioParamStorageInfo strings;
  strings.dtype = CAudioParamStorageInfo::String;
  damageStorage("string storage", strings, &table, texts);
}

TEST_F(ParamRecordDamage, Tables) {
  CAudioParamData table;
  table.addString("alpha");
  CByteBuffer bytes;
  bytes.allocinit(3);
  bytes[0] = bytes[1] = bytes[2] = 0xEE;
  table.addRawData(bytes);
  table.addString("");
  // Three items were stored, so a successful load of a damaged table can never report more.
  damage("table", stored(table), [](const Bytes& form) -> CErrorCode {
    CAudioParamData loaded;
    CMemoryReader reader = readerOf(form);
    CErrorCode err = loaded.load(reader);
    if (!err) {
      EXPECT_LE(loaded.getItemCount(), 3);
    }
    return err;
  });
}

TEST_F(ParamRecordDamage, ChangeRecords) {
  const double floats[] = {0.5, 1.5, 2.5, 3.5};
  CAudioParamChangeData change;
  change.group = 2;
  change.first = 1;
  change.count = 2;
  change.storageInfo.esize = 2;
  change.values = floats;
  CAudioParamData table;
  const double ids[] = {double(table.addString("x")), double(table.addString("yy")), 1};
  CAudioParamChangeData strings;
  strings.count = 3;
  strings.storageInfo.dtype = CAudioParamStorageInfo::String;
  strings.values = ids;
  strings.data = &table;
  // A float record (group 2, from element 1, two elements of esize 2) and a string record whose
  // ids point into table go through the same checks.
  for (const CAudioParamChangeData* record : {&change, &strings}) {
    damage("change record", stored(*record), [](const Bytes& form) -> CErrorCode {
      CAudioParamChangeData loaded;
      CAudioParamChangeData::CLoader loader;
      CMemoryReader reader = readerOf(form);
      CErrorCode err = loader.load(reader, loaded, nullptr);
      if (err) return err;
      EXPECT_TRUE(loaded.storageInfo.isValid());
      EXPECT_GE(loaded.count, 0);
      // A loaded record has values exactly when its count is non-zero.
      EXPECT_EQ(loaded.values == nullptr, loaded.count == 0);
      for (int k = 0; loaded.storageInfo.hasItems() && k < loaded.count; ++k) {
        EXPECT_TRUE(loaded.data->hasItem(int(loaded.values[k])));
      }
      return err;
    });
  }
}

TEST_F(ParamRecordDamage, Descriptions) {
  CAudioParamInfo floats;
  describe(floats, 2, "0 0", "10 10", "1 2,3 4;5 6");
  floats.name = "audio.p";
  floats.stateNames.add(CString("A"));
  floats.shortStateNames.add(CString("a"));
  CAudioParamInfo strings;
  strings.storageInfo.dtype = CAudioParamStorageInfo::String;
  strings.converterNames.add(CString("shared::cvt"));
  // These parses must succeed before the string description is stored.
  ASSERT_FALSE(strings.parseConverterNames());
  ASSERT_FALSE(strings.parseMinMaxValues("", ""));
  ASSERT_FALSE(strings.defaultStorage.parseValues("Default;x", strings));
  for (const CAudioParamInfo* info : {&floats, &strings}) {
    damage("description", stored(*info), [](const Bytes& form) -> CErrorCode {
      CPtrKeeper<CAudioParamInfo*> keeper;
      CMemoryReader reader = readerOf(form);
      CErrorCode err = CAudioParamInfo::createAndLoad(keeper, reader);
      if (err) {
        // On failure createAndLoad must leave the keeper empty, handing back no half-built
        // description.
        EXPECT_EQ(keeper.get(), nullptr);
        return err;
      }
      const CAudioParamInfo& loaded = *keeper;
      const int esize = loaded.storageInfo.esize;
      // The converter, minimum and maximum lists each need exactly one entry per element of esize.
      EXPECT_EQ(loaded.converters.getItemCount(), esize);
      EXPECT_EQ(loaded.minValues.getItemCount(), esize);
      EXPECT_EQ(loaded.maxValues.getItemCount(), esize);
      EXPECT_EQ(loaded.stateNames.getItemCount(), loaded.shortStateNames.getItemCount());
      expectValid(loaded.defaultStorage, "description defaults");
      return err;
    });
  }
}

}  // namespace
}  // namespace qen::test
