#pragma once
// Test helpers for file-based tests: a private scratch folder, whole-file reads and writes,
// and conversions between CString and UTF-8 std::string for expectations and messages.
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "Core/CBuffer.h"
#include "Core/CString.h"

namespace qen {
namespace testfiles {

/// A fresh folder under the test's temporary folder, removed with its files at the end.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = ::testing::TempDir() + "kadrin-XXXXXX";
    char* made = mkdtemp(pattern.data());
    EXPECT_NE(made, nullptr);
    path = pattern + "/";
  }
  ~ScratchFolder() {
    const std::string command = "rm -rf '" + path + "'";
    if (std::system(command.c_str()) != 0) ADD_FAILURE() << "cannot remove " << path;
  }
  /// The path of a file in the folder.
  std::string file(const char* name) const { return path + name; }

 private:
  std::string path;
};

inline void writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

inline std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// The string decoded from UTF-8 bytes.
inline CString fromUTF8(const std::string& bytes) {
  CString s;
  s.assignUTF8(reinterpret_cast<unsigned char const*>(bytes.c_str()));
  return s;
}

/// The string's text as UTF-8 bytes.
inline std::string toUTF8(CString const& s) {
  CByteBuffer buffer;
  s.convertToUTF8(buffer);
  return buffer.getCapacity() > 0 ? std::string(reinterpret_cast<char const*>(buffer.getData())) : std::string();
}

}  // namespace testfiles
}  // namespace qen
