// The colour-scheme record's check: every setting of every colour within its range, records cut
// short refused, empty records and records of other versions let through.
#include "Other/CColorSchemeRecord.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"
#include "Other/CSetStream.h"
#include "ResourceSetTestSupport.h"

namespace qen::test {
namespace {

/// A record of the version holding the entries, ended by the empty name.
Bytes recordBytes(const std::vector<CColorSchemeEntry>& entries, int version) {
  // Writes the version as a 32-bit little-endian word. Then, for each entry, it writes the name,
  // brightness, contrast and opacity as doubles and tone, tone2 and tone3 as 32-bit words, and it
  // closes with an empty name.
  CWriteSeqBuffer out(256);
  EXPECT_FALSE(out.writeDWord32LE(version));
  for (const CColorSchemeEntry& e : entries) {
    EXPECT_FALSE(out.writeString(e.name));
    for (double value : {e.brightness, e.contrast, e.opacity}) EXPECT_FALSE(CSetStream::writeDouble(out, value));
    for (int tone : {e.tone, e.tone2, e.tone3}) EXPECT_FALSE(out.writeDWord32LE(tone));
  }
  EXPECT_FALSE(out.writeString(CString()));
  CByteBuffer bytes;
  EXPECT_FALSE(out.moveToBuffer(bytes));
  return toBytes(bytes);
}

/// recordBytes checked as a whole.
CErrorCode check(const std::vector<CColorSchemeEntry>& entries, int version = CColorSchemeRecord::Version) {
  CByteBuffer bytes;
  fromBytes(recordBytes(entries, version), bytes);
  return CColorSchemeRecord::check(bytes);
}

// A valid entry; tone2 and tone3 keep their default, which reading shows to be -1.
CColorSchemeEntry panel() {
  CColorSchemeEntry entry;
  entry.name = "Panel";
  entry.contrast = 0.5;
  entry.opacity = 1.0;
  entry.tone = 0x5a5d60;
  return entry;
}

// Returns the message that isError fills in when its last argument is false, or an empty string
// when err holds no error.
std::string firstLine(CErrorCode err) {
  CString message;
  return isError(std::move(err), message, false) ? text(message) : std::string();
}

// The range ends themselves pass: brightness -100 and 100, contrast and opacity 0 and 1, and tones
// up to 0xFFFFFF = 16777215.
TEST(ColorSchemeRecord, SettingsWithinTheirRangesPass) {
  CColorSchemeEntry low = panel(), high = panel();
  low.brightness = -100;
  low.contrast = low.opacity = 0;
  high.brightness = 100;
  high.contrast = high.opacity = 1;
  high.tone = high.tone2 = high.tone3 = 0xFFFFFF;
  EXPECT_FALSE(check({low, high}));
}

// Each message names the setting and the colour and prints the value; NaN and the infinities are
// refused like any value past a bound.
TEST(ColorSchemeRecord, ASettingOutsideItsRangeIsRefusedByName) {
  struct Case {
    void (*spoil)(CColorSchemeEntry&);
    const char* message;
  };
  const Case cases[] = {
      {[](CColorSchemeEntry& e) { e.brightness = 1e300; }, "the brightness of colour 'Panel' is 1e+300, outside -100 to 100"},
      {[](CColorSchemeEntry& e) { e.brightness = -100.5; }, "the brightness of colour 'Panel' is -100.5"},
      {[](CColorSchemeEntry& e) { e.brightness = std::numeric_limits<double>::quiet_NaN(); }, "brightness of colour 'Panel' is nan"},
      {[](CColorSchemeEntry& e) { e.contrast = 1.5; }, "the contrast of colour 'Panel' is 1.5, outside 0 to 1"},
      {[](CColorSchemeEntry& e) { e.contrast = -std::numeric_limits<double>::infinity(); }, "the contrast of colour 'Panel' is -inf"},
      {[](CColorSchemeEntry& e) { e.opacity = -0.01; }, "the opacity of colour 'Panel' is -0.01"},
      {[](CColorSchemeEntry& e) { e.tone = 0x1000000; }, "the tone of colour 'Panel' is 16777216, outside -1 to 16777215"},
      {[](CColorSchemeEntry& e) { e.tone2 = -2; }, "the tone2 of colour 'Panel' is -2"},
      {[](CColorSchemeEntry& e) { e.tone3 = 0x7FFFFFFF; }, "the tone3 of colour 'Panel'"},
  };
  for (const Case& c : cases) {
    CColorSchemeEntry bad = panel();
    c.spoil(bad);
    // Each spoilt entry is checked first on its own through checkEntry, then inside a whole record
    // behind a good colour.
    const std::string message = firstLine(CColorSchemeRecord::checkEntry(bad));
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
    CColorSchemeEntry fine = panel();
    fine.name = "Text";
    // A bad colour anywhere refuses the whole record.
    EXPECT_NE(firstLine(check({fine, bad})).find(c.message), std::string::npos) << c.message;
  }
}

TEST(ColorSchemeRecord, RecordsCutShortAreRefusedEmptyOrForeignOnesPass) {
  const Bytes whole = recordBytes({panel()}, CColorSchemeRecord::Version);
  // Every prefix from one byte up to one byte short of the whole is refused; length 0 is left to
  // the empty-buffer case below, which passes.
  for (std::size_t length = 1; length < whole.size(); ++length) {
    CByteBuffer cut;
    fromBytes(Bytes(whole.begin(), whole.begin() + long(length)), cut);
    EXPECT_TRUE(isError(CColorSchemeRecord::check(cut))) << length;
  }
  EXPECT_FALSE(CColorSchemeRecord::check(CByteBuffer()));
  CColorSchemeEntry bad = panel();
  bad.brightness = 1e300;
  // A record of version 2 is not checked entry by entry, so even brightness 1e300 gets through.
  EXPECT_FALSE(check({bad}, 2)) << "another version sets no colour";
}

TEST(ColorSchemeRecord, ReadingStopsAtTheEmptyName) {
  CByteBuffer bytes;
  fromBytes(recordBytes({panel()}, CColorSchemeRecord::Version), bytes);
  CMemoryReader reader(bytes);
  // readEntry expects the reader to stand past the version word, so that word is read first.
  int version = 0;
  ASSERT_FALSE(reader.readInt32(version));
  CColorSchemeEntry entry;
  // isEnd starts true so that the first call is seen to clear it.
  bool isEnd = true;
  ASSERT_FALSE(CColorSchemeRecord::readEntry(reader, entry, isEnd));
  EXPECT_FALSE(isEnd);
  EXPECT_EQ(text(entry.name), "Panel");
  EXPECT_EQ(entry.contrast, 0.5);
  EXPECT_EQ(entry.tone, 0x5a5d60);
  EXPECT_EQ(entry.tone2, -1);
  ASSERT_FALSE(CColorSchemeRecord::readEntry(reader, entry, isEnd));
  EXPECT_TRUE(isEnd);
  EXPECT_EQ(text(entry.name), "Panel") << "left alone at the end";
}

}  // namespace
}  // namespace qen::test
