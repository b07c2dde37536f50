/*
 * Reads and range-checks colour-scheme records. check reads the version through a memory reader,
 * then calls readEntry until the empty name that ends the record, and passes each entry to
 * checkEntry; the first read or range error is returned, wrapped with this file's name. Range
 * errors are built by outOfRange from the setting's name and its value and limits, all as text.
 */
#include "Other/CColorSchemeRecord.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "Core/CMemoryReader.h"

namespace qen {

namespace {

// "%.15g" prints up to 15 significant digits without trailing zeros, so the limit -100.0 reads
// "-100" and 0.5 reads "0.5" in the message.
CString numberText(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.15g", value);
  return CString(text);
}

CErrorCode outOfRange(const CColorSchemeEntry& entry, const char* setting, const CString& value, const CString& low,
                      const CString& high) {
  return QEN_ERR({}, getFullName(),
                 "@qenstr_CColorSchemeRecord_checkEntry_OutOfRange Colour scheme: the %1 of colour '%2' is %3, outside "
                 "%4 to %5.",
                 CString(setting), entry.name, value, low, high);
}

}  // namespace

CErrorCode CColorSchemeRecord::readEntry(CInputStream& stream, CColorSchemeEntry& entry, bool& isEnd) {
  isEnd = false;
  CString name;
  if (auto err = stream.readString(name)) return QEN_ERR(std::move(err), getFullName(), "");
  // The empty name is the record's end marker: no numbers follow it.
  if (name.isEmpty()) {
    isEnd = true;
    return {};
  }
  // Filled locally and moved out only after all six numbers were read, so a record cut short
  // leaves the caller's entry as it was.
  CColorSchemeEntry read;
  read.name = std::move(name);
  // Stream order: brightness, contrast and opacity as doubles, then tone, tone2 and tone3 as
  // 32-bit ints.
  for (double* value : {&read.brightness, &read.contrast, &read.opacity})
    if (auto err = stream.readDouble(*value)) return QEN_ERR(std::move(err), getFullName(), "");
  for (int* tone : {&read.tone, &read.tone2, &read.tone3})
    if (auto err = stream.readInt32(*tone)) return QEN_ERR(std::move(err), getFullName(), "");
  entry = std::move(read);
  return {};
}

CErrorCode CColorSchemeRecord::checkEntry(const CColorSchemeEntry& entry) {
  const struct {
    const char* setting;
    double value, low, high;
  } numbers[] = {{"brightness", entry.brightness, MinBrightness, MaxBrightness},
                 {"contrast", entry.contrast, MinFraction, MaxFraction},
                 {"opacity", entry.opacity, MinFraction, MaxFraction}};
  // Example: a contrast of 1.5 fails against the limits 0 and 1 and is reported as "1.5, outside 0
  // to 1".
  for (const auto& n : numbers)
    // Written so that a value that is no number fails too.
    if (!(n.value >= n.low && n.value <= n.high))
      return outOfRange(entry, n.setting, numberText(n.value), numberText(n.low), numberText(n.high));
  const struct {
    const char* setting;
    int value;
  } tones[] = {{"tone", entry.tone}, {"tone2", entry.tone2}, {"tone3", entry.tone3}};
  // Example: -2 is below NoTone, and 0x1000000 (16777216) is above MaxTone.
  for (const auto& t : tones)
    if (t.value < NoTone || t.value > MaxTone)
      return outOfRange(entry, t.setting, CString::itos(t.value), CString::itos(NoTone), CString::itos(MaxTone));
  return {};
}

CErrorCode CColorSchemeRecord::check(const CByteBuffer& record) {
  // An empty buffer holds no record and so has nothing to check.
  if (record.getCapacity() <= 0) return {};
  CMemoryReader reader(record);
  int version = 0;
  if (auto err = reader.readInt32(version)) return QEN_ERR(std::move(err), getFullName(), "");
  // Entries of another version are not read at all.
  if (version != Version) return {};
  // Only the empty name or an error leaves this loop, so a record without its ending name fails at
  // the read past its end.
  for (;;) {
    CColorSchemeEntry entry;
    bool isEnd = false;
    if (auto err = readEntry(reader, entry, isEnd)) return QEN_ERR(std::move(err), getFullName(), "");
    if (isEnd) return {};
    if (auto err = checkEntry(entry)) return QEN_ERR(std::move(err), getFullName(), "");
  }
}

}  // namespace qen
