// The factory bank the module embeds as "FactoryROM.cbf", made at build time by
// kadrin-factorybank from its table: read back and compared preset by preset and value by value;
// and the table reader's answers to faulty tables.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Core/CApplication.h"
#include "Core/CMemoryReader.h"
#include "Core/CompressedDataBlock.h"
#include "PresetTestSupport.h"
#include "factorybank/FactoryTable.h"

namespace qen::test {
namespace {

/// A preset of the table: name, period, duration, frequency, gain in dB, variation and signal
/// (-1: not stored).
struct CFactoryRow {
  // The preset name as written in the table. The bank stores it with the registry prefix, so
  // "Default" reads back as "50d3:Default".
  const char* name;
  // These are compared as stored, except gainDb, which first becomes exp(gainDb /
  // 8.685889638065037): -12 dB gives exp(-1.3816), about 0.2512.
  double period, duration, freq, gainDb, variation;
  // When not -1, "signal" is inserted at index 4, after duration, freq, gain and period, so the
  // expected keys run duration, freq, gain, period, signal, variation.
  int signal;
};

// Rows are in bank order, and row k is checked against bank[k]. Values are the exact doubles
// expected back, such as 1999.9999999999998, because items are compared byte for byte.
const CFactoryRow FactoryRows[] = {
    {"Default", 30, 0.5, 440, -12, 0.25, -1},
    {"Beep - 1 s 220 Hz @ 30 s", 30, 1, 220, -12, 0.2, -1},
    {"Beep - 0.5 s 1 kHz @ 25 s", 25, 0.5, 1000, -24, 0.1, -1},
    {"Beep - 0.1 s 330 Hz @ 5 s", 5, 0.1, 330, -24, 0.05, -1},
    {"Noise - 0.5 s @ 25 s", 25, 0.5, 1000, -12, 0.25, 1},
    {"Noise - 1 s @ 35 s", 35, 1, 1999.9999999999998, -12, 0.25, 1},
    {"Mute - 0.5 s @ 15 s", 15, 0.5, 440, -24, 0.25, 2},
};

/// The bytes of a preset item.
Bytes bytesOf(const CAudioPresetItem& item) { return Bytes(item.getData(), item.getData() + item.getCapacity()); }

/// The payload of the embedded bank.
Bytes embeddedPayload() {
  // Registers every resource block up to the row whose data is null. This must happen before the
  // read below, which looks the bank up by its name.
  for (const CApplication::CResourceRow* row = CApplication::Resources; row->data; ++row)
    CResourceReader::registerResourceBlock(CString(row->name), row->data);
  CByteBuffer payload;
  // Reads the block tagged as a bank into payload, passing MaxPayloadBytes as the size limit.
  CErrorCode err = CAudioPreset::readBlockPayload("FactoryROM.cbf", CompressedDataTag::Bank, CAudioPresetBank::MaxPayloadBytes, payload);
  // Uses EXPECT rather than ASSERT, because gtest's ASSERT cannot be used in a function that
  // returns a value. On failure the payload is still returned, and the callers' own checks fail in
  // turn.
  EXPECT_FALSE(err) << linesOf(std::move(err));
  return Bytes(payload.getData(), payload.getData() + payload.getCapacity());
}

TEST(FactoryBank, EmbeddedBankIsOneBankBlockOfTheKnownSize) {
  // An exact byte count, so any change to the table or to how the bank is encoded fails this test.
  EXPECT_EQ(embeddedPayload().size(), 3979u);
}

TEST(FactoryBank, EmbeddedBankHoldsEveryPresetValue) {
  const Bytes payload = embeddedPayload();
  CMemoryReader reader(payload.data(), int(payload.size()));
  CAudioPresetBank bank;
  CErrorCode err = bank.importData(reader);
  ASSERT_FALSE(err) << linesOf(std::move(err));
  EXPECT_EQ(narrow(bank.getName()), "Bank");
  // ASSERT, so the loop below never indexes past the bank's items.
  ASSERT_EQ(bank.getItemCount(), 7);
  for (int k = 0; k < 7; ++k) {
    const CFactoryRow& row = FactoryRows[k];
    const CAudioPreset& preset = bank[k];
    EXPECT_EQ(narrow(preset.name), std::string("50d3:") + row.name);
    std::vector<std::pair<std::string, double>> expected = {
        {"duration", row.duration}, {"freq", row.freq}, {"gain", std::exp(row.gainDb / 8.685889638065037)},
        {"period", row.period},     {"variation", row.variation}};
    if (row.signal >= 0) expected.insert(expected.begin() + 4, {"signal", double(row.signal)});
    std::vector<std::string> keys;
    for (const auto& [key, value] : expected) keys.push_back("modKadrinModule." + key);
    EXPECT_EQ(keysOf(preset), keys) << row.name;
    for (const auto& [key, value] : expected) {
      const auto* node = preset.items.findNode(CString(("modKadrinModule." + key).c_str()));
      ASSERT_TRUE(node) << row.name << " " << key;
      // Compares whole stored items, so both the stored full name
      // ("audio.modMain.modKadrinModule." plus key) and the encoded value must match what
      // storedValue writes.
      EXPECT_EQ(bytesOf(node->value), bytesOf(storedValue("audio.modMain.modKadrinModule." + key, value)))
          << row.name << " " << key;
    }
  }
}

TEST(FactoryBank, TableFaultsNameTheirLine) {
  const std::string header = "bank-name = Bank\npreset | a.b | a.c dB\n";
  const struct {
    std::string text;
    const char* fault;
  } cases[] = {
      {"bank-name = Bank\nsomething\n", "Line 2: Neither a setting nor the column line 'something'."},
      {"colour = red\n", "Line 1: Unknown setting 'colour'."},
      {header + "P | 1\n", "Line 3: Wrong number of cells in 'P | 1'."},
      {header + "P | 1 | x\n", "Line 3, preset 'P', column 'a.c': not a finite decimal number 'x'."},
      {header + " | 1 | 2\n", "Line 3: Preset without a name '| 1 | 2'."},
      {"preset | a\nP | 1\n", "Line 2: Missing setting 'bank-name'."},
      {"bank-name = Bank\n", "Line 1: Missing the column line 'preset | ...'."},
  };
  for (const auto& c : cases) {
    CAudioPresetBank bank;
    CErrorCode err = factorybank::readFactoryTable(c.text, bank);
    // ASSERT stops the test at the first table that is wrongly accepted, because the next line
    // reads err->lines[0].
    ASSERT_TRUE(err) << c.text;
    EXPECT_EQ(narrow(err->lines[0]), c.fault) << c.text;
  }
}

// Only finite decimal numbers become values: no "nan", "inf", hexadecimal or out-of-range
// numbers, and no decibels whose factor passes the largest double. The fault names the line,
// the preset and the column.
TEST(FactoryBank, TableCellsThatAreNoFiniteDecimalNumbersAreRefused) {
  const std::string header = "bank-name = Bank\npreset | a.b | a.c dB\n";
  // For the dB column, 7000 / 8.6859 is about 805.9, beyond the largest argument exp takes without
  // overflowing a double (about 709.8), so it is refused. 6000 gives about 690.8 and passes, while
  // -6000 and -1e300 only drive the factor toward zero, which stays finite.
  const struct {
    const char* cells;
    const char* fault;  // null: accepted
  } cases[] = {
      {"nan | 0", "Line 3, preset 'P', column 'a.b': not a finite decimal number 'nan'."},
      {"-inf | 0", "Line 3, preset 'P', column 'a.b': not a finite decimal number '-inf'."},
      {"infinity | 0", "Line 3, preset 'P', column 'a.b': not a finite decimal number 'infinity'."},
      {"0x10 | 0", "Line 3, preset 'P', column 'a.b': not a finite decimal number '0x10'."},
      {"1e400 | 0", "Line 3, preset 'P', column 'a.b': not a finite decimal number '1e400'."},
      {"1 | NAN", "Line 3, preset 'P', column 'a.c': not a finite decimal number 'NAN'."},
      {"1 | 0x1p3", "Line 3, preset 'P', column 'a.c': not a finite decimal number '0x1p3'."},
      {"1 | 1e", "Line 3, preset 'P', column 'a.c': not a finite decimal number '1e'."},
      {"1 | .", "Line 3, preset 'P', column 'a.c': not a finite decimal number '.'."},
      {"1 | 7000", "Line 3, preset 'P', column 'a.c': '7000' dB is no finite gain factor."},
      {"1 | 1e300", "Line 3, preset 'P', column 'a.c': '1e300' dB is no finite gain factor."},
      {"-1.5e2 | -6000", nullptr},
      {"+.5 | 6000", nullptr},
      {"7. | -1e300", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cells);
    CAudioPresetBank bank;
    // Every case is a single row for preset P, on the third line of the table.
    CErrorCode err = factorybank::readFactoryTable(header + "P | " + c.cells + "\n", bank);
    if (!c.fault) {
      EXPECT_FALSE(err) << linesOf(std::move(err));
      continue;
    }
    ASSERT_TRUE(err);
    EXPECT_EQ(narrow(err->lines[0]), c.fault);
  }
}

// registry-id sets the name prefix "50d3:", and item-prefix "x." is joined to each column key to
// form the stored full name. A "-" cell leaves that item out, so only m.g is stored; -6 dB becomes
// exp(-0.6908), about 0.5012.
TEST(FactoryBank, TableDecibelsBecomeGainFactorsAndDashesLeaveItemsOut) {
  CAudioPresetBank bank;
  CErrorCode err = factorybank::readFactoryTable(
      "bank-name = B\nregistry-id = 50d3\nitem-prefix = x.\npreset | m.g dB | m.s\nOne | -6 | -\n", bank);
  ASSERT_FALSE(err) << linesOf(std::move(err));
  ASSERT_EQ(bank.getItemCount(), 1);
  EXPECT_EQ(narrow(bank[0].name), "50d3:One");
  // keysOf gives the keys without the item prefix, here "m.g", while the full name inside the
  // stored value is "x.m.g".
  EXPECT_EQ(keysOf(bank[0]), std::vector<std::string>{"m.g"});
  EXPECT_EQ(bytesOf(bank[0].items.findNode(CString("m.g"))->value),
            bytesOf(storedValue("x.m.g", std::exp(-6 / 8.685889638065037))));
}

}  // namespace
}  // namespace qen::test
