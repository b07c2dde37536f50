#pragma once
// Reading Kadrin's embedded colour-scheme data in tests: scheme records and embedded payloads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../Audio/ParamInterfaceTestSupport.h"
#include "Core/CMemoryReader.h"
#include "Core/CResourceReader.h"

namespace qen::test {

/// One colour of a scheme record.
struct SchemeEntry {
  std::string name;
  double brightness = 0, contrast = 0, opacity = 0;
  int tone = 0, tone2 = 0, tone3 = 0;
};

/// The colours of a scheme record (version 1, entries, empty name); fails the test on any other
/// form.
inline std::vector<SchemeEntry> readSchemeRecord(const Bytes& record) {
  std::vector<SchemeEntry> entries;
  CMemoryReader reader(record.data(), int(record.size()));
  int version = 0;
  EXPECT_FALSE(reader.readInt32(version));
  EXPECT_EQ(version, 1);
  for (;;) {
    CString name;
    if (reader.readString(name)) {
      ADD_FAILURE() << "scheme record cut off";
      break;
    }
    if (name.isEmpty()) break;
    SchemeEntry entry;
    entry.name = narrow(name);
    const bool failed = bool(reader.readDouble(entry.brightness)) || bool(reader.readDouble(entry.contrast)) ||
                        bool(reader.readDouble(entry.opacity)) || bool(reader.readInt32(entry.tone)) ||
                        bool(reader.readInt32(entry.tone2)) || bool(reader.readInt32(entry.tone3));
    if (failed) {
      ADD_FAILURE() << "scheme entry cut off: " << entry.name;
      break;
    }
    entries.push_back(entry);
  }
  long long position = 0, size = 0;
  EXPECT_FALSE(reader.getPosition(position));
  EXPECT_FALSE(reader.getSize(size));
  EXPECT_EQ(position, size) << "nothing after the end of the record";
  return entries;
}

/// The scheme record of the entries (version 1, the entries, the empty name).
inline Bytes writeSchemeRecord(const std::vector<SchemeEntry>& entries) {
  ByteBuilder record;
  record.i32(1);
  for (const SchemeEntry& e : entries)
    record.str(e.name).f64(e.brightness).f64(e.contrast).f64(e.opacity).i32(e.tone).i32(e.tone2).i32(e.tone3);
  record.str("");
  return record.bytes;
}

/// The entry of that name, or null.
inline const SchemeEntry* findEntry(const std::vector<SchemeEntry>& entries, const std::string& name) {
  for (const SchemeEntry& entry : entries)
    if (entry.name == name) return &entry;
  return nullptr;
}

/// The payload of the embedded resource's compressed block of that tag (the resources must be
/// registered).
inline Bytes embeddedPayload(const char* resource, int tag) {
  CResourceReader reader;
  CByteBuffer payload;
  EXPECT_FALSE(reader.open(CString(resource))) << resource;
  EXPECT_FALSE(reader.readCompressedData(payload, tag)) << resource;
  return bytesOf(payload);
}

}  // namespace qen::test
