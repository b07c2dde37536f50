#pragma once
// Streams for the zip-stream and compressed-block tests: a sink that keeps every write, a sink
// that fails after a number of bytes, and the text of an error record.
#include <string>
#include <utility>
#include <vector>

#include "Core/CErrorCode.h"
#include "Core/COutputStream.h"
#include "Core/CString.h"

namespace qen::test {

/// Keeps the bytes written and the size of each write.
class CByteSink : public COutputStream {
 public:
  CErrorCode write(const void* data, int count) override {
    if (count < 0) return QEN_ERR({}, getFullName(), "negative count");
    writes.push_back(count);
    const auto* p = static_cast<const unsigned char*>(data);
    bytes.insert(bytes.end(), p, p + count);
    return {};
  }
  std::vector<unsigned char> bytes;
  std::vector<int> writes;
};

/// Accepts `room` bytes, then fails every write with "sink full".
class CFailingSink : public COutputStream {
 public:
  explicit CFailingSink(int room) : room(room) {}
  CErrorCode write(const void*, int count) override {
    if (count > room) return QEN_ERR({}, getFullName(), "@qenstr_Test_write_Full sink full");
    room -= count;
    return {};
  }
  int room;
};

/// Every line of the record, each followed by a line feed, as UTF-8; empty on success.
inline std::string errorText(CErrorCode&& err) {
  CString text;
  if (!isError(std::move(err), text, true)) return {};
  CByteBuffer utf8;
  text.convertToUTF8(utf8);
  return std::string(reinterpret_cast<const char*>(utf8.getData()));
}

/// The first line of the record (without its line feed); empty on success.
inline std::string firstLine(CErrorCode&& err) {
  const std::string all = errorText(std::move(err));
  return all.substr(0, all.find('\n'));
}

/// count bytes from a fixed pseudo-random sequence: incompressible, the same in every run.
inline std::vector<unsigned char> noiseBytes(int count, unsigned seed = 12345) {
  std::vector<unsigned char> out(std::size_t(count > 0 ? count : 0));
  for (auto& b : out) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<unsigned char>(seed >> 16);
  }
  return out;
}

/// count bytes of repetitive text: compresses well, with matches and literals.
inline std::vector<unsigned char> textBytes(int count) {
  static const char words[] = "gain cutoff resonance drive mix attack release ";
  std::vector<unsigned char> out(std::size_t(count > 0 ? count : 0));
  for (int i = 0; i < count; ++i) out[std::size_t(i)] = static_cast<unsigned char>(words[(i * 7 + i / 13) % (sizeof words - 1)]);
  return out;
}

}  // namespace qen::test
