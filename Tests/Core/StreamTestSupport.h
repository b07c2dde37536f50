#pragma once
// Streams and helpers shared by the stream tests.
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Core/CErrorCode.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"
#include "Core/CPosStream.h"
#include "Core/CString.h"

namespace qen {
namespace test {

using Bytes = std::vector<unsigned char>;

/// Keeps every byte written and the size of every write; can be told to fail a given write.
class CRecordingOutput : public COutputStream {
 public:
  CErrorCode write(const void* data, int count) override {
    if (failAt == int(writes.size())) {
      writes.push_back(-1);
      return QEN_ERR({}, getFullName(), "@qenstr_Test_write_Fail Write refused.");
    }
    writes.push_back(count);
    const auto* p = static_cast<const unsigned char*>(data);
    bytes.insert(bytes.end(), p, p + count);
    return {};
  }
  Bytes bytes;
  std::vector<int> writes;
  int failAt = -1;
};

/// Delivers bytes from a vector and records the size of every read.
class CRecordingInput : public CInputStream {
 public:
  explicit CRecordingInput(Bytes data) : data(std::move(data)) {}
  CErrorCode read(void* target, int count) override {
    reads.push_back(count);
    if (count < 0 || std::size_t(count) > data.size() - position)
      return QEN_ERR({}, getFullName(), "@qenstr_Test_read_EOF End of test data.");
    for (int i = 0; i < count; ++i) static_cast<unsigned char*>(target)[i] = data[position + std::size_t(i)];
    position += std::size_t(count);
    return {};
  }
  Bytes data;
  std::size_t position = 0;
  std::vector<int> reads;
};

/// A positioned stream that only reports a given position and size.
class CFixedPosStream : public CPosStream {
 public:
  CErrorCode getPosition(long long& p) override {
    p = position;
    return {};
  }
  CErrorCode setPosition(long long p) override {
    position = p;
    return {};
  }
  CErrorCode getSize(long long& s) override {
    s = size;
    return {};
  }
  long long position = 0;
  long long size = 0;
};

/// The error's first line (its message) and whether there was an error; the error is freed.
inline std::string messageOf(CErrorCode&& err) {
  CString text;
  if (!isError(std::move(err), text, false)) return "<success>";
  std::string result;
  for (int i = 0; i < text.getLength(); ++i) result += char(text[i] & 0xFF);
  if (!result.empty() && result.back() == '\n') result.pop_back();
  return result;
}

/// All lines of the error, each followed by a line feed; the error is freed.
inline std::string linesOf(CErrorCode&& err) {
  CString text;
  if (!isError(std::move(err), text, true)) return "<success>";
  std::string result;
  for (int i = 0; i < text.getLength(); ++i) result += char(text[i] & 0xFF);
  return result;
}

/// The string's code points as UTF-8-free 8-bit text (for narrow comparisons).
inline std::string narrow(const CString& s) {
  std::string result;
  for (int i = 0; i < s.getLength(); ++i) result += char(s[i] & 0xFF);
  return result;
}

/// A source that hands out at most `chunk` bytes per readStreamed, as a pipe may, and fails
/// once dry when failWhenDry is set.
class CTrickleSource : public CInputStream {
 public:
  CTrickleSource(std::vector<unsigned char> bytes, int chunk) : bytes(std::move(bytes)), chunk(chunk) {}
  CTrickleSource(const std::string& text, int chunk) : bytes(text.begin(), text.end()), chunk(chunk) {}
  CErrorCode read(void* data, int count) override {
    int n = count;
    if (auto err = readStreamed(data, n)) return err;
    if (n != count) return QEN_ERR({}, getFullName(), "short read");
    return {};
  }
  CErrorCode readStreamed(void* data, int& count) override {
    if (failWhenDry && position == bytes.size())
      return QEN_ERR({}, getFullName(), "@qenstr_Test_readStreamed_Dry source failed");
    std::size_t n = std::min({std::size_t(count), std::size_t(chunk), bytes.size() - position});
    std::copy_n(bytes.begin() + long(position), n, static_cast<unsigned char*>(data));
    position += n;
    count = int(n);
    return {};
  }
  std::vector<unsigned char> bytes;
  int chunk;
  std::size_t position = 0;
  bool failWhenDry = false;
};

}  // namespace test
}  // namespace qen
