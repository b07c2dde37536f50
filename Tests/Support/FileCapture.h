#pragma once
// A FILE* whose output a test reads back, for code that prints to a stream it is given.
#include <cstdio>
#include <cstdlib>
#include <string>

namespace qen::test {

/// A memory stream: hand file() to the code under test, read what it wrote with text().
class CFileCapture {
 public:
  CFileCapture() { stream = open_memstream(&buffer, &size); }
  ~CFileCapture() {
    if (stream) std::fclose(stream);
    std::free(buffer);
  }
  CFileCapture(const CFileCapture&) = delete;
  CFileCapture& operator=(const CFileCapture&) = delete;

  std::FILE* file() const { return stream; }
  /// Everything written so far.
  std::string text() {
    std::fflush(stream);
    return std::string(buffer, size);
  }

 private:
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* stream = nullptr;
};

}  // namespace qen::test
