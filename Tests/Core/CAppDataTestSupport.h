#pragma once
// Helpers of the settings-store tests: private folders, item bytes and block files.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "Core/CBuffer.h"
#include "Core/CFileWriter.h"
#include "Core/CString.h"
#include "Core/CWriteSeqBuffer.h"
#include "Core/CompressedDataBlock.h"

namespace qen::test {

/// A new empty folder below the test binary's private HOME.
inline std::string makePrivateFolder() {
  std::string pattern = std::string(getenv("HOME")) + "/appdata-XXXXXX";
  EXPECT_NE(mkdtemp(pattern.data()), nullptr);
  return pattern;
}

inline CString cstr(const std::string& s) {
  CString out;
  out.assignUTF8(reinterpret_cast<const unsigned char*>(s.data()), int(s.size()));
  return out;
}

/// The text as UTF-8.
inline std::string utf8(const CString& s) {
  CByteBuffer out;
  s.convertToUTF8(out);
  return std::string(reinterpret_cast<const char*>(out.getData()));
}

inline std::string bytes(const CByteBuffer& buffer) {
  return std::string(reinterpret_cast<const char*>(buffer.getData()), std::size_t(buffer.getCapacity()));
}

inline void fill(CByteBuffer& buffer, const std::string& content) {
  CByteBuffer empty;
  buffer.moveFrom(empty);
  buffer.allocinit(int(content.size()));
  if (!content.empty()) std::memcpy(buffer.getData(), content.data(), content.size());
}

/// The payload of a text item: the text as writeString writes it.
inline std::string stringPayload(const CString& text) {
  CWriteSeqBuffer stream(256);
  EXPECT_FALSE(stream.writeString(text));
  CByteBuffer buffer;
  EXPECT_FALSE(stream.moveToBuffer(buffer));
  return bytes(buffer);
}

/// One compressed data block holding payload under tag.
inline std::string blockOf(const std::string& payload, int tag) {
  CByteBuffer data;
  fill(data, payload);
  CWriteSeqBuffer stream(256);
  EXPECT_FALSE(stream.writeCompressedData(data, tag));
  CByteBuffer out;
  EXPECT_FALSE(stream.moveToBuffer(out));
  return bytes(out);
}

/// Writes a text item's block to path, making its folders.
inline void writeItemFile(const std::string& path, const std::string& text,
                          int tag = CompressedDataTag::AppDataString) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  const std::string block = blockOf(stringPayload(cstr(text)), tag);
  CFileWriter writer;
  EXPECT_FALSE(writer.open(cstr(path), false));
  EXPECT_FALSE(writer.write(block.data(), int(block.size())));
  EXPECT_FALSE(writer.close());
}

}  // namespace qen::test
